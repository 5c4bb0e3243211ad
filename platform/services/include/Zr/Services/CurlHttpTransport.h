#pragma once
// The client's transport: libcurl's multi interface on one worker thread, shared by every
// HttpClient of the process. TLS peers and host names are verified; redirects are not followed;
// only http and https are spoken. An answer with a status outside 100..599 or a CR inside a header
// line is no answer (Transport). Destroying it ends what is still running with Shutdown.
#include <chrono>
#include <memory>

#include "Zr/Services/Http.h"

namespace Zr::Services {

struct CurlTransportOptions {
  // The connection phase alone may take this long (never longer than the request's time-out).
  std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(10)};
};

std::shared_ptr<IHttpTransport> CreateCurlTransport(CurlTransportOptions options = {});

}  // namespace Zr::Services
