#pragma once
// An in-memory transport for unit tests of service clients: answers come from handlers by method
// and path, or are held until the test releases them. Requests are recorded in order.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Zr/Services/Http.h"

namespace Zr::Services {

class FakeHttpTransport final : public IHttpTransport {
 public:
  // Answers with a body; HttpResponse::NoAnswer stands for no answer at all.
  static HttpResponse Json(int status, std::string body);
  static HttpResponse Text(int status, std::string body);
  using Handler = std::function<HttpResponse(const HttpRequest& request)>;

  ~FakeHttpTransport() override;  // held requests end with Shutdown

  // Answers requests of `method` whose URL path (without the query) is `path`. A later handler
  // for the same route replaces the earlier one. Unrouted requests get 404.
  void On(std::string method, std::string path, Handler handler);
  // Answers start held until Release: for tests of pending, cancelled and shut-down requests.
  void Hold(bool hold);
  // Answers the held requests, oldest first; returns how many.
  std::size_t Release();

  // Every request started so far, in order (absolute URL, headers and body as sent).
  std::vector<HttpRequest> Requests() const;
  std::size_t HeldCount() const;

  // The path of an absolute URL ("/api/inventory/"); empty when it has none.
  static std::string PathOf(std::string_view url);

  void Start(RequestId id, HttpRequest request, std::function<void(HttpResponse)> done) override;
  void Cancel(RequestId id) override;

 private:
  struct Route {
    std::string Method, Path;
    Handler Answer;
  };
  struct Held {
    RequestId Id;
    HttpRequest Request;
    std::function<void(HttpResponse)> Done;
  };
  HttpResponse Answer(const HttpRequest& request) const;

  mutable std::mutex m_mutex;
  std::vector<Route> m_routes;
  std::vector<HttpRequest> m_requests;
  std::vector<Held> m_held;
  bool m_hold = false;
};

}  // namespace Zr::Services
