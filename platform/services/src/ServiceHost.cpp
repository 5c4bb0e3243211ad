/*
 * Runs a small HTTP service on the loopback address, on top of cpp-httplib. BoundedServer counts a
 * connection against its client address, reads and writes it through a ConnectionStream under the
 * time limits in Connection, and passes the request to ServiceHost::Impl, which matches the
 * routes, applies a queued test fault and calls the handler. Routes and test routes are set before
 * Start, because the workers read them without a lock; Stop wakes delayed requests, ends the
 * accept loop and joins its thread. Helpers parse arguments, check bearer tokens, create the data
 * folder and run the service until a signal arrives.
 */
#include "Zr/Services/ServiceHost.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Zr/Log.h"

namespace Zr::Services {

namespace {

constexpr const char* kControlPath = "/_test/faults";
constexpr std::string_view kTestPrefix = "/_test/";

using Clock = std::chrono::steady_clock;

// The parts are views into `path`, which must outlive them. "/a/b" gives "", "a", "b", and "/a/"
// gives "", "a", "", so a trailing slash counts as a segment and "/a" does not match "/a/".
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

  // Compares segment by segment: "/items/{id}" against "/items/7" yields id = 7. `parameters` is
  // changed only on a full match, so a failed attempt leaves no partial values behind.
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

// The address and port of a socket's peer (getpeername) or its own (getsockname); empty when the
// socket has none.
void SocketAddress(int (*get)(int, sockaddr*, socklen_t*), socket_t sock, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  char text[INET_ADDRSTRLEN] = {};
  if (get(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
      !::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) {
    ip.clear();
    port = 0;
    return;
  }
  ip = text;
  port = ntohs(address.sin_port);
}

// One connection on a worker: its time runs while its request is read and while its answer is
// written, never while the route works.
class Connection {
 public:
  Connection(socket_t sock, Clock::duration requestTime) : m_sock(sock), m_requestTime(requestTime) {
    m_deadline = Clock::now() + requestTime;
  }
  socket_t Socket() const { return m_sock; }
  // The request's body was refused unread: the client may still be sending it.
  void RefusedBody() { m_refusedBody = true; }
  bool HasRefusedBody() const { return m_refusedBody; }
  void RouteStarted() { m_inRoute = true; }
  // The answer gets a full request time of its own, however much of it reading the request used
  // up.
  void RouteEnded() {
    m_inRoute = false;
    m_deadline = Clock::now() + m_requestTime;
  }
  // Until the connection's time is up, its read or write time-out passes or the host stops.
  bool Wait(short events, Clock::duration timeout, const std::atomic<socket_t>& listening) const {
    // The earlier limit wins: with a five-second time-out and two seconds left on the deadline,
    // the wait ends after two. While the route works the deadline does not apply.
    const Clock::time_point end =
        std::min(Clock::now() + timeout, m_inRoute ? Clock::time_point::max() : m_deadline);
    for (;;) {
      // cpp-httplib sets its listening socket to INVALID_SOCKET when the server stops.
      if (listening == INVALID_SOCKET) return false;
      const Clock::time_point now = Clock::now();
      if (now >= end) return false;
      // Short slices, so that a stopping host is noticed.
      const auto slice = std::min<Clock::duration>(end - now, std::chrono::milliseconds(100));
      pollfd p{m_sock, events, 0};
      // Rounded up, since a remainder under a millisecond would become 0 and the loop would spin
      // without sleeping.
      const int ready =
          ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
      // An error or hang-up also counts as ready; the recv or send that follows reports it.
      if (ready > 0) return true;
      // Zero is a slice that passed and EINTR an interrupted one; both go round to check the
      // limits again.
      if (ready < 0 && errno != EINTR) return false;
    }
  }

 private:
  socket_t m_sock;
  Clock::duration m_requestTime;
  Clock::time_point m_deadline;
  bool m_inRoute = false;
  bool m_refusedBody = false;
};

// The connection the current worker serves, for the route to stop and restart its clock.
thread_local Connection* t_connection = nullptr;

// Buffers input so that the library's small reads do not each cost a poll and a recv. It keeps
// references to the connection and the listening socket, which must outlive it.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, const std::atomic<socket_t>& listening,
                   Clock::duration readTimeout, Clock::duration writeTimeout)
      : m_connection(connection),
        m_listening(listening),
        m_readTimeout(readTimeout),
        m_writeTimeout(writeTimeout) {}

  bool is_readable() const override {
    // Buffered bytes count as readable: the socket itself may have nothing more to offer, and
    // waiting on it would time out with data at hand.
    return m_next < m_end || m_connection.Wait(POLLIN, m_readTimeout, m_listening);
  }
  bool is_writable() const override { return m_connection.Wait(POLLOUT, m_writeTimeout, m_listening); }

  ssize_t read(char* ptr, size_t size) override {
    if (m_next == m_end) {
      if (!m_connection.Wait(POLLIN, m_readTimeout, m_listening)) return -1;
      ssize_t n = 0;
      do n = ::recv(m_connection.Socket(), m_buffer, sizeof m_buffer, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      m_next = 0;
      m_end = static_cast<std::size_t>(n);
    }
    // May return less than asked: with 10 bytes buffered, a read of 16 gets 10, and the next call
    // refills the buffer.
    const std::size_t count = std::min(size, m_end - m_next);
    std::memcpy(ptr, m_buffer + m_next, count);
    m_next += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would by
    // default end the process. The result may be less than `size`.
    do n = ::send(m_connection.Socket(), ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    SocketAddress(::getpeername, m_connection.Socket(), ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    SocketAddress(::getsockname, m_connection.Socket(), ip, port);
  }
  socket_t socket() const override { return m_connection.Socket(); }

 private:
  Connection& m_connection;
  const std::atomic<socket_t>& m_listening;
  Clock::duration m_readTimeout, m_writeTimeout;
  char m_buffer[4096];
  // Unread bytes are those from m_next up to m_end; equal values mean an empty buffer.
  std::size_t m_next = 0, m_end = 0;
};

// cpp-httplib's server, with each connection read through a ConnectionStream and counted against
// its client address.
class BoundedServer final : public httplib::Server {
 public:
  explicit BoundedServer(const ServiceHostOptions& options) : m_options(options) {
    const auto workers = static_cast<std::size_t>(std::max(1, options.Workers));
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  }

 private:
  // Runs on a pool worker for one accepted socket. A client over its limit is disconnected without
  // an answer, and the socket is closed here on either path.
  bool process_and_close_socket(socket_t sock) override {
    std::string address;
    int port = 0;
    SocketAddress(::getpeername, sock, address, port);
    bool served = false;
    if (Admit(address)) {
      Connection connection(sock, m_options.RequestTime);
      ConnectionStream stream(connection, svr_sock_, std::chrono::seconds(5), std::chrono::seconds(5));
      // Set only around process_request, so the handlers it calls can reach the clock of the
      // connection they serve. The pointer refers to a local and must be cleared before that goes.
      t_connection = &connection;
      bool closed = false;
      served = process_request(stream, true, closed, nullptr);
      t_connection = nullptr;
      // The flag covers a client that has yet to send its body, the peek one whose bytes have
      // already arrived.
      if (connection.HasRefusedBody() || HasUnreadInput(sock)) Drain(connection);
      Leave(address);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
  }

  static bool HasUnreadInput(socket_t sock) {
    char byte = 0;
    return ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  // After an answer that left the request unread (a refused body, a malformed request), what the
  // client still sends is read and dropped for a moment: closing with it unread would reset the
  // connection before the client read the answer.
  void Drain(const Connection& connection) {
    ::shutdown(connection.Socket(), SHUT_WR);
    // One limit for the whole loop: a client that keeps sending gets a shrinking wait instead of a
    // fresh second for each piece.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
    char sink[4096];
    while (connection.Wait(POLLIN, end - Clock::now(), svr_sock_) &&
           ::recv(connection.Socket(), sink, sizeof sink, 0) > 0) {}
  }

  bool Admit(const std::string& address) {
    std::lock_guard lock(m_mutex);
    // A new address starts at 0. With a limit of 2 the first two connections pass and the third is
    // refused until one leaves. A refusal means the count was already positive, so it leaves no
    // idle entry, given a limit of at least 1 as ServiceHost demands.
    int& count = m_connections[address];
    if (count >= m_options.ConnectionsPerAddress) return false;
    ++count;
    return true;
  }
  void Leave(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(address);
    if (it != m_connections.end() && --it->second <= 0) m_connections.erase(it);
  }

  ServiceHostOptions m_options;
  std::mutex m_mutex;
  std::map<std::string, int> m_connections;
};

// The route's work does not count against the connection's time.
class RouteClock {
 public:
  RouteClock() {
    if (t_connection) t_connection->RouteStarted();
  }
  // In the destructor, so each way out of Serve starts the time for writing the answer.
  ~RouteClock() {
    if (t_connection) t_connection->RouteEnded();
  }
  RouteClock(const RouteClock&) = delete;
  RouteClock& operator=(const RouteClock&) = delete;
};

// Gives no value for a missing or malformed length such as "12x" or "-1". One too big for size_t
// becomes the largest size_t, so the size check sees a huge body rather than none.
std::optional<std::size_t> ContentLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  std::size_t length = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  // An unreadable length is left to cpp-httplib, which refuses it.
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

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
  // Keyed by method and route pattern, such as "/items/{id}", not by the requested path. A queue
  // is used up from the front, one fault per request.
  std::map<std::pair<std::string, std::string>, std::deque<Fault>> faults;
  bool stopping = false;
};

TestControls::TestControls() : m_impl(std::make_unique<Impl>()) {}
TestControls::~TestControls() = default;

// Faults queue up behind earlier ones: two of one kind and then one of another hit the first,
// second and third matching requests. A count of zero or less adds none.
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

// True when the whole delay passed, false when the host is stopping. The lock is released during
// the wait, so other requests can still take faults.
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
  ServiceHostOptions options;
  std::vector<RouteEntry> routes;
  TestControls controls;
  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  std::atomic<int> port{0};

  // DELETE clears the queued faults and POST adds some. A body of just method, route and kind
  // "status" queues one 500 answer with "Injected failure".
  void Control(const httplib::Request& req, const std::string& requestBody, httplib::Response& res) {
    if (req.method == "DELETE") {
      controls.Clear();
      res.status = 204;
      return;
    }
    if (req.method != "POST") {
      res.status = 405;
      return;
    }
    // Parsing without exceptions yields a discarded value for bad JSON; it is no object, so it
    // takes the same 400 path as a wrong field.
    const nlohmann::json body = nlohmann::json::parse(requestBody, nullptr, false);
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

  // Before the body is read: one announced too large is refused unread.
  bool RefuseLargeBody(const httplib::Request& req, httplib::Response& res) const {
    const std::optional<std::size_t> length = ContentLength(req);
    // A length equal to the limit passes: with a limit of 100, 100 is read and 101 refused.
    if (!length || *length <= options.MaxBodyBytes) return false;
    if (t_connection) t_connection->RefusedBody();
    Answer(res, ServiceResponse::Text(413, "The body is too large"));
    return true;
  }

  // A body read through `reader`, never past the limit: a chunked body announces no length.
  void ServeWithBody(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) {
      if (t_connection) t_connection->RefusedBody();
      Answer(res, ServiceResponse::Text(415, "Unsupported Media Type"));
      return;
    }
    std::string body;
    bool tooLarge = false;
    // `read` is false both when the callback stops and when the connection fails; tooLarge tells
    // the two apart and is tested first.
    const bool read = reader([&](const char* data, std::size_t length) {
      // body.size() never exceeds the limit, so the subtraction cannot wrap, as adding the two
      // sizes could. With a limit of 10 and 8 bytes read, a piece of 2 fits and one of 3 does not.
      if (length > options.MaxBodyBytes - body.size()) {
        tooLarge = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (tooLarge) {
      if (t_connection) t_connection->RefusedBody();
      Answer(res, ServiceResponse::Text(413, "The body is too large"));
      return;
    }
    if (!read) {
      Answer(res, ServiceResponse::Text(400, "The body could not be read"));
      return;
    }
    Serve(req, std::move(body), res);
  }

  void Serve(const httplib::Request& req, std::string requestBody, httplib::Response& res) {
    const RouteClock clock;
    if (std::string_view(req.path).substr(0, kTestPrefix.size()) == kTestPrefix && !options.TestRoutes) {
      Answer(res, ServiceResponse::Text(404, "Not Found"));
      return;
    }
    if (req.path == kControlPath) {
      Control(req, requestBody, res);
      return;
    }
    const RouteEntry* route = nullptr;
    bool otherMethod = false;
    ServiceRequest request;
    for (const RouteEntry& r : routes) {
      // A match under another method fills Parameters too, but a later match replaces the whole
      // map.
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
    request.Body = std::move(requestBody);
    for (const auto& [n, v] : req.headers) request.Headers.Add(n, v);
    for (const auto& [n, v] : req.params) request.Query.emplace(n, v);

    // Taken after the route is known, so a 404 or 405 for an unmatched request uses up no fault.
    // Status and malformed faults replace the handler, a delay runs before it and a drop after it.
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
      // A ServiceError picks the client's status and text. The other exceptions caught here are
      // logged with the route, and the client gets a bare 500 without their details.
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
      // At least 1, so that even an empty body announces a byte that does not arrive.
      const std::size_t length = std::max<std::size_t>(body->size(), 1);
      res.status = answer.Status;
      res.set_content_provider(length, answer.ContentType,
                               [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // A 10-byte body sends 5 bytes and then fails. The provider runs
                                 // after Serve has returned, which is why it shares ownership of
                                 // the body.
                                 if (offset == 0 && body->size() > 1)
                                   sink.write(body->data(), body->size() / 2);
                                 return false;
                               });
      return;
    }
    Answer(res, answer);
  }
};

ServiceHost::ServiceHost(std::string name, ServiceHostOptions options) : m_impl(std::make_unique<Impl>()) {
  if (options.Workers < 1 || options.ConnectionsPerAddress < 1 || options.RequestTime.count() <= 0)
    throw ArgumentException(
        "A host needs at least one worker, one connection per address and some time per request");
  m_impl->name = std::move(name);
  m_impl->options = options;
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

void ServiceHost::EnableTestRoutes() {
  if (m_impl->server) throw InvalidOperationException("Test routes are turned on before the host starts");
  m_impl->options.TestRoutes = true;
}

const ServiceHostOptions& ServiceHost::Options() const { return m_impl->options; }

// Port 0 lets the system choose a free port. impl.server is set only after the bind succeeds, so a
// Start that cannot bind leaves the host stopped and free to try again.
void ServiceHost::Start(std::uint16_t port) {
  Impl& impl = *m_impl;
  if (impl.server) throw InvalidOperationException(fmt::format("{0} is already running", impl.name));
  // One request per connection, each read within the host's time and counted against its
  // client's address.
  auto server = std::make_unique<BoundedServer>(impl.options);
  // Address reuse for quick restarts, but no port sharing: a second host on a taken port must fail
  // instead of splitting the requests with the first.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  server->set_payload_max_length(impl.options.MaxBodyBytes);
  // A client that sent "Expect: 100-continue" is refused before it sends the body; the pre-routing
  // handler below catches the others.
  server->set_expect_100_continue_handler([&impl](const httplib::Request& req, httplib::Response& res) {
    return impl.RefuseLargeBody(req, res) ? 413 : 100;
  });
  server->set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response& res) {
    return impl.RefuseLargeBody(req, res) ? httplib::Server::HandlerResponse::Handled
                                          : httplib::Server::HandlerResponse::Unhandled;
  });
  // Every request reaches Serve with its body read; the routes are matched there.
  const auto serve = [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.Serve(req, {}, res);
  };
  const auto serveWithBody = [&impl](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
    impl.ServeWithBody(req, res, reader);
  };
  server->Get(".*", serve).Post(".*", serveWithBody).Put(".*", serveWithBody).Patch(".*", serveWithBody);
  // DELETE is registered in both forms, since it may come with a body or without.
  server->Delete(".*", serveWithBody).Delete(".*", serve).Options(".*", serve);
  int bound = 0;
  if (port == 0)
    bound = server->bind_to_any_port("127.0.0.1");
  else
    bound = server->bind_to_port("127.0.0.1", port) ? port : -1;
  if (bound <= 0)
    throw InvalidOperationException(fmt::format("{0} cannot listen on 127.0.0.1:{1}", impl.name, port));
  // Clears the flag a former Stop left; with it set, delay faults after a restart would end at
  // once with 503.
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

// The order matters: delayed requests are woken first, or the join would sit out their delays. The
// server is destroyed after the join, because the listener thread uses it through a raw pointer. A
// host that is not running is left as it is, so the destructor may follow a Stop.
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

// "Bearer abc" gives "abc". The scheme matches in upper or lower case and extra spaces before the
// token are skipped; a header without a token gives no value.
std::optional<std::string> BearerToken(const ServiceRequest& request) {
  const std::optional<std::string> header = request.Headers.Get("Authorization");
  if (!header || header->size() <= 7) return std::nullopt;
  std::string scheme = header->substr(0, 7);
  // The cast matters: std::tolower is undefined for most negative values, which a plain char can
  // hold.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return std::nullopt;
  std::string token = header->substr(7);
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  if (token.empty()) return std::nullopt;
  return token;
}

// A missing token and a rejected one give the same 401, which Serve turns into the answer when
// this is called from a handler.
TokenClaims RequireBearer(const ServiceRequest& request, const TokenValidator& validator) {
  const std::optional<std::string> token = BearerToken(request);
  if (!token) throw ServiceError(401, "Unauthorized");
  try {
    return validator.Validate(*token);
  } catch (const SecurityTokenException&) {
    throw ServiceError(401, "Unauthorized");
  }
}

// Returns its own argument by reference, so the caller's path must outlive the result. Only
// folders made here get mode 0700; existing ones keep theirs.
const std::filesystem::path& CreateDataFolder(const std::filesystem::path& folder) {
  if (folder.empty()) throw ArgumentException("A data folder is needed");
  std::vector<std::filesystem::path> missing;
  // Collected from the deepest up and created in reverse: if only "/a" exists, "/a/b/c" collects c
  // then b, and makes b then c.
  for (std::filesystem::path p = std::filesystem::absolute(folder); !p.empty() && !std::filesystem::exists(p);
       p = p.parent_path())
    missing.push_back(p);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is no failure: another process may have been quicker, or the path ended in a slash
    // and its last folder appears twice.
    if (::mkdir(it->c_str(), 0700) == 0 || errno == EEXIST) continue;
    // Saved at once, since building the message may change errno.
    const int error = errno;
    throw InvalidOperationException(
        fmt::format("Cannot create the folder '{0}': {1}", it->string(), std::strerror(error)));
  }
  if (!std::filesystem::is_directory(folder))
    throw InvalidOperationException(fmt::format("'{0}' is not a folder", folder.string()));
  return folder;
}

// Reads from index 1, past the program name. An option given twice keeps its last value, and a
// "--port" or "--data" without a value is reported as unknown.
ServiceArguments ParseServiceArguments(int argc, char** argv) {
  ServiceArguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--test-routes") {
      args.TestRoutes = true;
    } else if ((a == "--port" || a == "--data") && i + 1 < argc) {
      const std::string_view v = argv[++i];
      if (a == "--data") {
        args.DataDirectory = v;
        continue;
      }
      unsigned port = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      // Trailing characters and numbers over 65535 are refused: "80x" and "65536" both fail, while
      // 0 passes and lets Start choose a port.
      if (ec != std::errc() || end != v.data() + v.size() || port > 65535)
        throw ArgumentException(fmt::format("'{0}' is not a port", v));
      args.Port = static_cast<std::uint16_t>(port);
    } else {
      throw ArgumentException(
          fmt::format("Unknown argument '{0}' (use --port N, --data DIR, --test-routes)", a));
    }
  }
  return args;
}

// Blocks until SIGINT or SIGTERM and returns the process exit code: 0 after a stop, 1 when the
// host could not start.
int RunServiceMain(ServiceHost& host, const ServiceArguments& arguments) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before any thread starts, so only the wait below receives them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (arguments.TestRoutes) host.EnableTestRoutes();
  try {
    host.Start(arguments.Port);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
  }
  std::printf("%s listening on %s\n", host.Name().c_str(), host.BaseAddress().c_str());
  // Output to a pipe is held back in a buffer; without the flush a program waiting for this line
  // would not see it.
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  host.Stop();
  return 0;
}

}  // namespace Zr::Services
