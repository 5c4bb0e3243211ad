#include "Zr/Services/ServiceHost.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Zr/Log.h"

namespace Zr::Services {

namespace {

constexpr const char* kControlPath = "/_test/faults";

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    out.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

struct RouteEntry {
  std::string Method, Pattern;
  std::vector<std::string> Segments;
  RouteHandler Handler;

  bool Matches(std::string_view path, std::map<std::string, std::string>& parameters) const {
    const auto parts = SplitPath(path);
    if (parts.size() != Segments.size()) return false;
    std::map<std::string, std::string> found;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& s = Segments[i];
      if (s.size() > 2 && s.front() == '{' && s.back() == '}') {
        if (parts[i].empty()) return false;
        found.emplace(s.substr(1, s.size() - 2), std::string(parts[i]));
      } else if (s != parts[i]) {
        return false;
      }
    }
    parameters = std::move(found);
    return true;
  }
};

void Answer(httplib::Response& res, const ServiceResponse& answer) {
  res.status = answer.Status;
  for (const auto& [name, value] : answer.Headers.Fields())
    if (!std::string_view(name).empty()) res.set_header(name, value);
  res.set_content(answer.Body, answer.ContentType);
}

}  // namespace

ServiceResponse ServiceResponse::Text(int status, std::string body) {
  ServiceResponse r;
  r.Status = status;
  r.Body = std::move(body);
  return r;
}

ServiceResponse ServiceResponse::Json(int status, std::string body) {
  ServiceResponse r;
  r.Status = status;
  r.ContentType = "application/json; charset=utf-8";
  r.Body = std::move(body);
  return r;
}

// --- test controls ---

struct TestControls::Impl {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::map<std::pair<std::string, std::string>, std::deque<Fault>> faults;
  bool stopping = false;
};

TestControls::TestControls() : m_impl(std::make_unique<Impl>()) {}
TestControls::~TestControls() = default;

void TestControls::Inject(std::string method, std::string pattern, Fault fault, int count) {
  std::lock_guard lock(m_impl->mutex);
  auto& queue = m_impl->faults[{std::move(method), std::move(pattern)}];
  for (int i = 0; i < count; ++i) queue.push_back(fault);
}

void TestControls::Clear() {
  std::lock_guard lock(m_impl->mutex);
  m_impl->faults.clear();
}

int TestControls::Remaining(std::string_view method, std::string_view pattern) const {
  std::lock_guard lock(m_impl->mutex);
  auto it = m_impl->faults.find(std::pair<std::string, std::string>(method, pattern));
  return it == m_impl->faults.end() ? 0 : static_cast<int>(it->second.size());
}

std::optional<Fault> TestControls::Take(std::string_view method, std::string_view pattern) {
  std::lock_guard lock(m_impl->mutex);
  auto it = m_impl->faults.find(std::pair<std::string, std::string>(method, pattern));
  if (it == m_impl->faults.end() || it->second.empty()) return std::nullopt;
  Fault fault = std::move(it->second.front());
  it->second.pop_front();
  return fault;
}

bool TestControls::Wait(std::chrono::milliseconds delay) {
  std::unique_lock lock(m_impl->mutex);
  return !m_impl->wake.wait_for(lock, delay, [&] { return m_impl->stopping; });
}

void TestControls::Stopping(bool stopping) {
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopping = stopping;
  }
  m_impl->wake.notify_all();
}

// --- host ---

struct ServiceHost::Impl {
  std::string name;
  std::vector<RouteEntry> routes;
  bool controlRoute = false;
  TestControls controls;
  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  std::atomic<int> port{0};

  void Control(const httplib::Request& req, httplib::Response& res) {
    if (req.method == "DELETE") {
      controls.Clear();
      res.status = 204;
      return;
    }
    if (req.method != "POST") {
      res.status = 405;
      return;
    }
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    static const std::map<std::string, FaultKind, std::less<>> kinds = {
        {"status", FaultKind::Status},
        {"malformed", FaultKind::MalformedBody},
        {"delay", FaultKind::Delay},
        {"drop", FaultKind::DropConnection}};
    try {
      if (!body.is_object()) throw std::invalid_argument("not an object");
      Fault fault;
      auto kind = kinds.find(body.at("kind").get<std::string>());
      if (kind == kinds.end()) throw std::invalid_argument("kind");
      fault.Kind = kind->second;
      fault.Status = body.value("status", 500);
      fault.Body = body.value("body", std::string("Injected failure"));
      fault.Delay = std::chrono::milliseconds(body.value("delay_ms", 0));
      const int count = body.value("count", 1);
      if (count < 1 || fault.Status < 100 || fault.Status > 599 || fault.Delay.count() < 0)
        throw std::invalid_argument("range");
      controls.Inject(body.at("method").get<std::string>(), body.at("route").get<std::string>(), fault,
                      count);
      res.status = 204;
    } catch (const std::exception&) {
      res.status = 400;
      res.set_content(
          "Expected {\"method\", \"route\", \"kind\", \"status\", \"body\", \"delay_ms\", \"count\"}",
          "text/plain; charset=utf-8");
    }
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    if (controlRoute && req.path == kControlPath) {
      Control(req, res);
      return;
    }
    const RouteEntry* route = nullptr;
    bool otherMethod = false;
    ServiceRequest request;
    for (const RouteEntry& r : routes) {
      if (!r.Matches(req.path, request.Parameters)) continue;
      if (r.Method == req.method) {
        route = &r;
        break;
      }
      otherMethod = true;
    }
    if (!route) {
      Answer(res, ServiceResponse::Text(otherMethod ? 405 : 404,
                                        otherMethod ? "Method Not Allowed" : "Not Found"));
      return;
    }
    request.Method = req.method;
    request.Path = req.path;
    request.Body = req.body;
    for (const auto& [n, v] : req.headers) request.Headers.Add(n, v);
    for (const auto& [n, v] : req.params) request.Query.emplace(n, v);

    const std::optional<Fault> fault = controls.Take(route->Method, route->Pattern);
    if (fault && fault->Kind == FaultKind::Status) {
      Answer(res, ServiceResponse::Text(fault->Status, fault->Body));
      return;
    }
    if (fault && fault->Kind == FaultKind::MalformedBody) {
      Answer(res, ServiceResponse::Json(200, R"({"malformed": [1, 2)"));
      return;
    }
    if (fault && fault->Kind == FaultKind::Delay && !controls.Wait(fault->Delay)) {
      Answer(res, ServiceResponse::Text(503, "Service is stopping"));
      return;
    }
    ServiceResponse answer;
    try {
      answer = route->Handler(request);
    } catch (const ServiceError& e) {
      answer = ServiceResponse::Text(e.Status(), e.Message());
    } catch (const Exception& e) {
      LogError(fmt::format("{0}: {1} {2} failed: {3}: {4}", name, route->Method, route->Pattern, e.KindName(),
                           e.Message()));
      answer = ServiceResponse::Text(500, "Internal Server Error");
    } catch (const std::exception& e) {
      LogError(fmt::format("{0}: {1} {2} failed: {3}", name, route->Method, route->Pattern, e.what()));
      answer = ServiceResponse::Text(500, "Internal Server Error");
    }
    if (fault && fault->Kind == FaultKind::DropConnection) {
      // The length announced is the whole body; half of it is sent before the connection closes.
      auto body = std::make_shared<std::string>(std::move(answer.Body));
      const std::size_t length = std::max<std::size_t>(body->size(), 1);
      res.status = answer.Status;
      res.set_content_provider(length, answer.ContentType,
                               [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0 && body->size() > 1)
                                   sink.write(body->data(), body->size() / 2);
                                 return false;
                               });
      return;
    }
    Answer(res, answer);
  }
};

ServiceHost::ServiceHost(std::string name) : m_impl(std::make_unique<Impl>()) {
  m_impl->name = std::move(name);
}

ServiceHost::~ServiceHost() { Stop(); }

void ServiceHost::Route(std::string method, std::string pattern, RouteHandler handler) {
  if (m_impl->server) throw InvalidOperationException("Routes are added before the host starts");
  if (!handler) throw ArgumentNullException("handler");
  if (pattern.empty() || pattern.front() != '/') throw ArgumentException("A route pattern starts with '/'");
  RouteEntry entry{std::move(method), std::move(pattern), {}, std::move(handler)};
  for (std::string_view s : SplitPath(entry.Pattern)) entry.Segments.emplace_back(s);
  m_impl->routes.push_back(std::move(entry));
}

void ServiceHost::EnableControlRoute() { m_impl->controlRoute = true; }

void ServiceHost::Start(std::uint16_t port) {
  Impl& impl = *m_impl;
  if (impl.server) throw InvalidOperationException(fmt::format("{0} is already running", impl.name));
  auto server = std::make_unique<httplib::Server>();
  // One request per connection: an idle kept-alive connection would hold a worker (and Stop)
  // until its time-out.
  server->set_keep_alive_max_count(1);
  // Address reuse for quick restarts, but no port sharing: a second host on a taken port must fail
  // instead of splitting the requests with the first.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  server->set_read_timeout(std::chrono::seconds(5));
  server->set_write_timeout(std::chrono::seconds(5));
  // Every request reaches Serve with its body read; the routes are matched there.
  const auto serve = [&impl](const httplib::Request& req, httplib::Response& res) { impl.Serve(req, res); };
  server->Get(".*", serve).Post(".*", serve).Put(".*", serve).Patch(".*", serve).Delete(".*", serve);
  server->Options(".*", serve);
  int bound = 0;
  if (port == 0)
    bound = server->bind_to_any_port("127.0.0.1");
  else
    bound = server->bind_to_port("127.0.0.1", port) ? port : -1;
  if (bound <= 0)
    throw InvalidOperationException(fmt::format("{0} cannot listen on 127.0.0.1:{1}", impl.name, port));
  impl.controls.Stopping(false);
  impl.port = bound;
  impl.server = std::move(server);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  impl.listener = std::thread([server = impl.server.get(), ended] {
    server->listen_after_bind();
    *ended = true;
  });
  // A stop before the accept loop runs would be missed and leave it waiting forever.
  while (!impl.server->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ServiceHost::Stop() {
  Impl& impl = *m_impl;
  if (!impl.server) return;
  impl.controls.Stopping(true);
  impl.server->stop();
  if (impl.listener.joinable()) impl.listener.join();
  impl.server.reset();
  impl.port = 0;
}

bool ServiceHost::IsRunning() const { return m_impl->server != nullptr; }
std::uint16_t ServiceHost::Port() const { return static_cast<std::uint16_t>(m_impl->port.load()); }
std::string ServiceHost::BaseAddress() const { return fmt::format("http://127.0.0.1:{0}/", Port()); }
TestControls& ServiceHost::Controls() { return m_impl->controls; }
const std::string& ServiceHost::Name() const { return m_impl->name; }

std::optional<std::string> BearerToken(const ServiceRequest& request) {
  const std::optional<std::string> header = request.Headers.Get("Authorization");
  if (!header || header->size() <= 7) return std::nullopt;
  std::string scheme = header->substr(0, 7);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return std::nullopt;
  std::string token = header->substr(7);
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  if (token.empty()) return std::nullopt;
  return token;
}

TokenClaims RequireBearer(const ServiceRequest& request, const TokenValidator& validator) {
  const std::optional<std::string> token = BearerToken(request);
  if (!token) throw ServiceError(401, "Unauthorized");
  try {
    return validator.Validate(*token);
  } catch (const SecurityTokenException&) {
    throw ServiceError(401, "Unauthorized");
  }
}

ServiceArguments ParseServiceArguments(int argc, char** argv) {
  ServiceArguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if ((a == "--port" || a == "--data") && i + 1 < argc) {
      const std::string_view v = argv[++i];
      if (a == "--data") {
        args.DataDirectory = v;
        continue;
      }
      unsigned port = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port > 65535)
        throw ArgumentException(fmt::format("'{0}' is not a port", v));
      args.Port = static_cast<std::uint16_t>(port);
    } else {
      throw ArgumentException(fmt::format("Unknown argument '{0}' (use --port N, --data DIR)", a));
    }
  }
  return args;
}

int RunServiceMain(ServiceHost& host, const ServiceArguments& arguments) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before any thread starts, so only the wait below receives them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  host.EnableControlRoute();
  try {
    host.Start(arguments.Port);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
  }
  std::printf("%s listening on %s\n", host.Name().c_str(), host.BaseAddress().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  host.Stop();
  return 0;
}

}  // namespace Zr::Services
