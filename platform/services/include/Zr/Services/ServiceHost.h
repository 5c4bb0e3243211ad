#pragma once
// The host of a local service (tools/services/<name>): routes served over HTTP on 127.0.0.1, in
// process (a test or the client starts and stops it) or as an executable's main. Every service
// gets the same test controls: an injected status, a malformed body, a delay or a dropped
// connection for the next N requests of a route.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"
#include "Zr/Services/Http.h"
#include "Zr/Services/Tokens.h"

namespace Zr::Services {

struct ServiceRequest {
  std::string Method{};
  std::string Path{};  // decoded, without the query
  HttpHeaders Headers{};
  std::string Body{};
  std::map<std::string, std::string> Query{};       // decoded; the first value of each name
  std::map<std::string, std::string> Parameters{};  // the route's "{name}" segments
};

struct ServiceResponse {
  int Status = 200;
  HttpHeaders Headers{};  // Content-Type is set from ContentType
  std::string ContentType = "text/plain; charset=utf-8";
  std::string Body{};

  static ServiceResponse Text(int status, std::string body);
  static ServiceResponse Json(int status, std::string body);
  // `body` as JSON text under `options`.
  template <class T>
  static ServiceResponse Json(const T& body, const Zr::Json::Options& options, int status = 200) {
    return Json(status, Zr::Json::ToText(body, options));
  }
};

// Thrown by a route to answer with `Status` and the message as a text body.
class ServiceError : public Exception {
 public:
  ServiceError(int status, std::string message) : Exception(std::move(message)), m_status(status) {}
  int Status() const noexcept { return m_status; }
  const char* KindName() const noexcept override { return "ServiceError"; }

 private:
  int m_status;
};

// Runs on one of the host's worker threads; several at once.
using RouteHandler = std::function<ServiceResponse(const ServiceRequest& request)>;

enum class FaultKind {
  Status,          // answer Status and Body instead of running the route
  MalformedBody,   // answer 200 with a JSON body cut short, instead of running the route
  Delay,           // wait Delay, then run the route
  DropConnection,  // run the route, send half of its body and close the connection
};

struct Fault {
  FaultKind Kind = FaultKind::Status;
  int Status = 500;
  std::string Body = "Injected failure";
  std::chrono::milliseconds Delay{0};
};

class TestControls {
 public:
  TestControls();
  ~TestControls();
  TestControls(const TestControls&) = delete;
  TestControls& operator=(const TestControls&) = delete;

  // The next `count` requests of the route registered as (`method`, `pattern`) meet `fault`.
  // Faults of one route queue up in order. Any thread.
  void Inject(std::string method, std::string pattern, Fault fault, int count = 1);
  void Clear();
  // Faults still waiting for the route.
  int Remaining(std::string_view method, std::string_view pattern) const;

  // For the host: the fault the next request of the route meets, if any.
  std::optional<Fault> Take(std::string_view method, std::string_view pattern);
  // Waits `delay`, or less when the host stops; false when it stopped.
  bool Wait(std::chrono::milliseconds delay);
  void Stopping(bool stopping);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// What a host allows its clients. The defaults keep honest clients served while slow or idle
// ones come and go: a connection that has not sent its whole request in time is closed, and one
// client address holds only so many connections at once.
struct ServiceHostOptions {
  // Serves every "/_test/..." route (the control route among them); off, they answer 404 like
  // unknown paths. Only tests turn it on.
  bool TestRoutes = false;
  // A request announcing a larger body is answered 413 before its body is read; a chunked body is
  // read up to it, then answered 413.
  std::size_t MaxBodyBytes = 1024 * 1024;
  // From the start of a connection to its whole request read, and again for its answer to be
  // written; the route's own work does not count.
  std::chrono::milliseconds RequestTime{std::chrono::seconds(10)};
  // Connections one client address holds at once; further ones are closed unanswered.
  int ConnectionsPerAddress = 12;
  // Connections served at once.
  int Workers = 24;
};

class ServiceHost {
 public:
  // `name` shows in the log lines of the host. Throws ArgumentException for options that would
  // serve no one (no worker, no connection per address, no time).
  explicit ServiceHost(std::string name, ServiceHostOptions options = {});
  ~ServiceHost();  // stops
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;

  // A route: a method and a path whose segments are literal or "{name}" (one non-empty segment,
  // found in Parameters). Register before Start. Unknown paths answer 404, other methods 405.
  void Route(std::string method, std::string pattern, RouteHandler handler);
  // Turns on `ServiceHostOptions::TestRoutes` (before Start). Among the test routes is the
  // control route: "POST /_test/faults" (JSON: method, route, kind "status" | "malformed" |
  // "delay" | "drop", status, body, delay_ms, count) and "DELETE /_test/faults" (clears), for tests
  // that run the service as its own process. The host listens on loopback only.
  void EnableTestRoutes();
  const ServiceHostOptions& Options() const;

  // Listens on 127.0.0.1 at `port`, or a free port when 0. Throws InvalidOperationException when
  // it cannot.
  void Start(std::uint16_t port = 0);
  // Stops listening, cuts injected delays short and waits for running requests. Idempotent.
  void Stop();
  bool IsRunning() const;
  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>/".
  std::string BaseAddress() const;

  TestControls& Controls();
  const std::string& Name() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The request body as a T under `options`; a malformed or mistyped body answers 400 with the
// reading error (which names the member, never its value).
template <class T>
T ReadJsonBody(const ServiceRequest& request, const Zr::Json::Options& options) {
  std::shared_ptr<T> body;
  try {
    body = Zr::Json::FromText<T>(request.Body, options);
  } catch (const FormatException& e) {
    throw ServiceError(400, e.Message());
  }
  if (!body) throw ServiceError(400, "The body is empty");
  return std::move(*body);
}

// The token of an "Authorization: Bearer <token>" header; nothing when there is none.
std::optional<std::string> BearerToken(const ServiceRequest& request);
// The verified claims of the request's bearer token; 401 when it is missing or fails.
TokenClaims RequireBearer(const ServiceRequest& request, const TokenValidator& validator);

// Creates `folder` and the missing folders above it owner-only (0700) and returns it; folders
// that exist keep their permissions. A service's data folder holds keys and accounts.
const std::filesystem::path& CreateDataFolder(const std::filesystem::path& folder);

// An executable's main: "--port N" (default 0, a free port), "--data DIR" and "--test-routes"
// are read by the caller through `ParseServiceArguments`; this starts the host (with the test
// routes when asked), prints "<name> listening on <address>" and serves until SIGINT or SIGTERM.
struct ServiceArguments {
  std::uint16_t Port = 0;
  std::string DataDirectory{};
  bool TestRoutes = false;
};
// Throws ArgumentException for an unknown or malformed argument.
ServiceArguments ParseServiceArguments(int argc, char** argv);
int RunServiceMain(ServiceHost& host, const ServiceArguments& arguments);

}  // namespace Zr::Services
