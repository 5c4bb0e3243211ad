// The HTTP client against the local service host, in process: every request ends in exactly one
// completion on the main thread, whatever the service does.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "Zr/Services/CurlHttpTransport.h"
#include "Zr/Services/FakeHttpTransport.h"
#include "Zr/Services/ServiceHost.h"

using namespace Zr::Services;
using namespace std::chrono_literals;
using ServicesTest::MainThread;

namespace {

// The purchase route reads and answers this type. Its reflected field names go through the naming
// strategy, so DealId travels as deal_id and NumberOfTimes as number_of_times.
struct Purchase {
  std::string DealId;
  std::uint16_t NumberOfTimes = 0;
  static void Reflect(Zr::ClassBuilder<Purchase>& c) {
    c.Name("ServicesTest.Purchase")
        .Field<&Purchase::DealId>("DealId")
        .Field<&Purchase::NumberOfTimes>("NumberOfTimes");
  }
};
// SetUp calls this before any route reads or writes a Purchase. It runs once per test, so tests
// sharing a process define the same module name again, and the fixture relies on the registry
// accepting that.
const Zr::Module& TestModule() {
  return Zr::Registry::Instance().DefineModule("ServicesTest", {&Zr::BaseModule()},
                                               [](Zr::ModuleBuilder& m) { m.Class<Purchase>(); });
}
// The host's routes and the test's own parsing share these options; with different naming on
// either side the field names would not match.
const Zr::Json::Options kSnake = Zr::Json::Options::Wire(Zr::Json::Naming::SnakeCase);

// Counts completions per request and checks where they ran.
class Completions {
 public:
  explicit Completions(MainThread& main) : m_main(main) {}
  // The callback captures this object, so it must outlive every client and transport that may
  // still complete a request. A completion on the wrong thread is only noted here; the failure is
  // raised later by ExpectEachOnceOnMain.
  HttpCompletion For(const std::string& name) {
    return [this, name](HttpResponse response) {
      std::lock_guard lock(m_mutex);
      if (!m_main.IsCurrent()) m_offMain.push_back(name);
      ++m_count[name];
      m_last[name] = std::move(response);
    };
  }
  // The lookup inserts a zero for a name not seen yet. ExpectEachOnceOnMain then sees that entry,
  // so a name that was asked about and never completes fails the test with a count of 0.
  int Count(const std::string& name) {
    std::lock_guard lock(m_mutex);
    return m_count[name];
  }
  // Returns a copy made under the lock. A name that has not completed yields a default response,
  // and m_count is left untouched, so asking here does not make ExpectEachOnceOnMain look for that
  // name.
  HttpResponse Last(const std::string& name) {
    std::lock_guard lock(m_mutex);
    return m_last[name];
  }
  bool Arrived(const std::string& name) { return Count(name) > 0; }
  // Covers names that have completed or were asked about through Count or Arrived. A request that
  // never completes and was never asked about leaves no entry and goes unnoticed, so wait for each
  // name with Arrived.
  void ExpectEachOnceOnMain() {
    std::lock_guard lock(m_mutex);
    for (const auto& [name, count] : m_count) EXPECT_EQ(count, 1) << name;
    // The message is evaluated only when the expectation fails, which means the vector has an
    // element; front() is therefore not reached on an empty one.
    EXPECT_TRUE(m_offMain.empty()) << m_offMain.front();
  }

 private:
  MainThread& m_main;
  // Guards the three containers below. Completions are meant to run on the main thread, but one
  // that wrongly ran elsewhere would otherwise race with the test reading the results.
  std::mutex m_mutex;
  std::map<std::string, int> m_count;
  std::map<std::string, HttpResponse> m_last;
  std::vector<std::string> m_offMain;
};

// Gives each test a fresh host and a curl client pointed at it. Tests start requests under a name
// from done, pump main until the names arrive, then inspect the stored responses; TearDown checks
// the counts for all of them.
class HttpAgainstHost : public ::testing::Test {
 protected:
  void SetUp() override {
    TestModule();
    host.Route("GET", "/echo", [](const ServiceRequest& r) {
      nlohmann::json out{
          {"method", r.Method}, {"path", r.Path}, {"x_trace", r.Headers.Get("X-Trace").value_or("")}};
      // The "query" key exists only when the request had parameters, because the first assignment
      // creates it.
      for (const auto& [k, v] : r.Query) out["query"][k] = v;
      return ServiceResponse::Json(200, out.dump());
    });
    // Sends back the content type the host saw, or "none", so a test can tell whether a request
    // with an empty body still carried its header.
    host.Route("POST", "/echo", [](const ServiceRequest& r) {
      ServiceResponse answer = ServiceResponse::Text(201, r.Body);
      answer.Headers.Add("X-Content-Type", r.Headers.Get("Content-Type").value_or("none"));
      return answer;
    });
    host.Route("GET", "/items/{id}",
               [](const ServiceRequest& r) { return ServiceResponse::Text(200, r.Parameters.at("id")); });
    // Doubling the count shows that the value was parsed and written again, not just echoed: 2
    // comes back as 4. A body that does not fit the type ends in a 400, as the JSON test checks.
    host.Route("POST", "/api/shop/purchase", [](const ServiceRequest& r) {
      Purchase p = ReadJsonBody<Purchase>(r, kSnake);
      p.NumberOfTimes *= 2;
      return ServiceResponse::Json(p, kSnake);
    });
    // A missing or refused token ends the handler at RequireBearer and the client sees a 401; the
    // line after it runs only with validated claims.
    host.Route("GET", "/secure", [this](const ServiceRequest& r) {
      TokenClaims claims = RequireBearer(r, *validator);
      return ServiceResponse::Text(200, claims.GetString("sub").value_or(""));
    });
    // Routes must be in place by now, since a running host refuses new ones. Faults can still be
    // injected later, which the tests do.
    host.Start();
    transport = CreateCurlTransport();
    client = std::make_unique<HttpClient>(transport, main.Post());
    client->SetBaseAddress(host.BaseAddress());
  }
  // The order matters. Dropping the client first ends whatever is pending and posts those
  // completions, Drain then runs them, and only after that are the counts final enough to check.
  void TearDown() override {
    client.reset();
    host.Stop();
    transport.reset();
    main.Drain();
    done.ExpectEachOnceOnMain();
  }
  std::string Token(std::string_view claims) const { return SignToken(ServicesTest::SigningKey(), claims); }

  MainThread main;
  // Holds a reference to main, so it has to be declared after it; members are built in declaration
  // order and destroyed in reverse.
  Completions done{main};
  ServiceHost host{"test-service"};
  std::shared_ptr<IHttpTransport> transport;
  std::unique_ptr<HttpClient> client;
  // Accepts tokens signed with the test key whose issuer is "zr". Token signs with the same key,
  // so a test can vary the claims alone.
  std::unique_ptr<TokenValidator> validator = std::make_unique<TokenValidator>(
      ServicesTest::SigningKey().PublicKey(), TokenValidationOptions{.Issuer = "zr"});
};

}  // namespace

TEST_F(HttpAgainstHost, AnswersOfEveryStatusArriveOnceOnTheMainThread) {
  // No count is given, and the test relies on the fault applying once: the first item request gets
  // the 500, the second is answered normally.
  host.Controls().Inject("GET", "/items/{id}",
                         Fault{.Kind = FaultKind::Status, .Status = 500, .Body = "boom"});
  // Requests run side by side: the one that meets the fault goes alone.
  client->Get("items/first", done.For("500"));
  // Waiting here makes sure the fault is used up before another request to the same route starts.
  ASSERT_TRUE(main.PumpUntil([&] { return done.Arrived("500"); }));
  client->Get("items/second", done.For("200"));
  client->Get("/echo?scope=all&staySignedIn=True", done.For("echo"), {{"X-Trace", "t1"}});
  client->Post("echo", "{\"a\":1}", "application/json", done.For("post"));
  client->Post("echo", "", "application/json", done.For("empty-post"));
  client->Get("secure", done.For("401"));
  // This token and the next are signed alike and differ only in iss, so the 401 here comes from
  // the issuer check and not from the signature or the expiry.
  client->Get("secure", done.For("bad-token"),
              {{"Authorization", "Bearer " + Token(R"({"sub":"7","iss":"other","exp":4102444800})")}});
  client->Get("secure", done.For("bearer"),
              {{"Authorization", "Bearer " + Token(R"({"sub":"7","iss":"zr","exp":4102444800})")}});
  client->Get("nowhere", done.For("404"));
  client->Send({.Method = "DELETE", .Url = "echo"}, done.For("405"));
  const char* names[] = {"500", "200",       "echo",   "post", "empty-post",
                         "401", "bad-token", "bearer", "404",  "405"};
  // The requests may finish in any order, so the wait is for the whole set and not for the last
  // one sent.
  ASSERT_TRUE(main.PumpUntil([&] {
    for (const char* n : names)
      if (!done.Arrived(n)) return false;
    return true;
  }));
  EXPECT_EQ(done.Last("500").Status, 500);
  EXPECT_EQ(done.Last("500").Body, "boom");
  // A 500 is still an answer. Failure is set only when no answer came, in which case Status is 0.
  EXPECT_EQ(done.Last("500").Failure, HttpFailure::None);
  EXPECT_EQ(done.Last("200").Body, "second");
  const auto echo = nlohmann::json::parse(done.Last("echo").Body);
  EXPECT_EQ(echo["path"], "/echo");
  EXPECT_EQ(echo["x_trace"], "t1");
  EXPECT_EQ(echo["query"]["staySignedIn"], "True");
  EXPECT_EQ(done.Last("echo").Headers.Get("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(done.Last("post").Status, 201);
  EXPECT_EQ(done.Last("post").Body, "{\"a\":1}");
  EXPECT_EQ(done.Last("empty-post").Headers.Get("X-Content-Type"), "application/json");
  EXPECT_EQ(done.Last("empty-post").Body, "");
  EXPECT_EQ(done.Last("401").Status, 401);
  EXPECT_EQ(done.Last("401").Body, "Unauthorized");
  EXPECT_EQ(done.Last("bad-token").Status, 401);
  EXPECT_EQ(done.Last("bearer").Status, 200);
  EXPECT_EQ(done.Last("bearer").Body, "7");
  EXPECT_EQ(done.Last("404").Status, 404);
  EXPECT_EQ(done.Last("405").Status, 405);
  EXPECT_EQ(client->PendingCount(), 0u);
}

TEST_F(HttpAgainstHost, NoAnswerCompletesWithStatusZeroAndAReason) {
  // The host holds its answer for 5 s while the request allows 200 ms, so the client's timeout is
  // what ends it.
  host.Controls().Inject("GET", "/echo", Fault{.Kind = FaultKind::Delay, .Delay = 5s});
  host.Controls().Inject("GET", "/items/{id}", Fault{.Kind = FaultKind::DropConnection});
  host.Controls().Inject("POST", "/api/shop/purchase", Fault{.Kind = FaultKind::MalformedBody});
  client->Send({.Url = "echo", .Timeout = 200ms}, done.For("timeout"));
  client->Get("items/a-rather-long-item-name", done.For("dropped"));
  client->Post("api/shop/purchase", R"({"deal_id":"deal.a","number_of_times":2})", "application/json",
               done.For("malformed"));
  // Starting and stopping a host yields an address with a real port that nobody listens on any
  // more, so connecting to it is refused.
  ServiceHost closed("closed");
  closed.Start();
  const std::string refused = closed.BaseAddress() + "echo";
  closed.Stop();
  client->Get(refused, done.For("refused"));
  ASSERT_TRUE(main.PumpUntil([&] {
    return done.Arrived("timeout") && done.Arrived("dropped") && done.Arrived("malformed") &&
           done.Arrived("refused");
  }));
  const HttpResponse timeout = done.Last("timeout");
  EXPECT_EQ(timeout.Status, 0);
  EXPECT_EQ(timeout.Failure, HttpFailure::TimedOut);
  EXPECT_FALSE(timeout.Error.empty());
  for (const char* name : {"dropped", "refused"}) {
    const HttpResponse r = done.Last(name);
    EXPECT_EQ(r.Status, 0) << name;
    EXPECT_EQ(r.Failure, HttpFailure::Transport) << name;
    EXPECT_FALSE(r.Error.empty()) << name;
    EXPECT_TRUE(r.Body.empty()) << name;
  }
  // A malformed body is an answer; reading it as the wire type is what fails.
  const HttpResponse malformed = done.Last("malformed");
  EXPECT_EQ(malformed.Status, 200);
  EXPECT_THROW(Zr::Json::FromText<Purchase>(malformed.Body, kSnake), Zr::FormatException);
}

TEST_F(HttpAgainstHost, PendingRequestsEndWithCancelOrShutdown) {
  // The count of 5 covers each GET /echo below: one cancelled singly, two by CancelAll, one
  // through the second client and one on the bare transport. Without the delay some could be
  // answered before they are ended.
  host.Controls().Inject("GET", "/echo", Fault{.Kind = FaultKind::Delay, .Delay = 10s}, 5);
  const RequestId one = client->Get("echo", done.For("cancelled-one"));
  client->Get("echo", done.For("cancelled-all-a"));
  client->Get("echo", done.For("cancelled-all-b"));
  client->Cancel(one);
  client->Cancel(one);  // a second cancel finds nothing
  // Request one is already cancelled at this point. Ending it again would give it a second
  // completion, which TearDown would report.
  client->CancelAll();
  {
    // Shares the fixture's transport, so the end of this block destroys only the client. Its
    // request must end with Shutdown although the transport lives on.
    HttpClient other(transport, main.Post());
    other.SetBaseAddress(host.BaseAddress());
    other.Get("echo", done.For("client-shutdown"));
  }
  EXPECT_EQ(done.Count("cancelled-one"), 0) << "completions wait for the main thread";
  ASSERT_TRUE(
      main.PumpUntil([&] { return done.Arrived("client-shutdown") && done.Arrived("cancelled-all-b"); }));
  for (const char* name : {"cancelled-one", "cancelled-all-a", "cancelled-all-b"}) {
    EXPECT_EQ(done.Last(name).Status, 0) << name;
    EXPECT_EQ(done.Last(name).Failure, HttpFailure::Cancelled) << name;
    EXPECT_EQ(done.Last(name).Error, "Request was cancelled");
  }
  EXPECT_EQ(done.Last("client-shutdown").Status, 0);
  EXPECT_EQ(done.Last("client-shutdown").Failure, HttpFailure::Shutdown);

  // The transport itself ends what it still runs when it goes.
  std::atomic<int> ended{0};
  // These are atomic because no HttpClient stands between here and the transport to bring the
  // completion to the main thread; it may run on a thread of the transport.
  std::atomic<HttpFailure> failure{HttpFailure::None};
  {
    // Leaving this block must not return before the completion has run: the checks below follow
    // without any pumping, and the callback refers to locals of this test.
    auto own = CreateCurlTransport();
    HttpRequest request{.Url = host.BaseAddress() + "echo", .Timeout = 10s};
    own->Start(1, request, [&](HttpResponse r) {
      failure = r.Failure;
      ++ended;
    });
  }
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(failure, HttpFailure::Shutdown);
}

TEST_F(HttpAgainstHost, JsonBodiesUnderTheNamingStrategy) {
  client->Post("api/shop/purchase", R"({"deal_id":"deal.a","number_of_times":2})", "application/json",
               done.For("ok"));
  client->Post("api/shop/purchase", R"({"deal_id":"deal.a","number_of_times":"secret"})", "application/json",
               done.For("mistyped"));
  client->Post("api/shop/purchase", "null", "application/json", done.For("null"));
  ASSERT_TRUE(
      main.PumpUntil([&] { return done.Arrived("ok") && done.Arrived("mistyped") && done.Arrived("null"); }));
  EXPECT_EQ(done.Last("ok").Body, R"({"deal_id":"deal.a","number_of_times":4})");
  EXPECT_EQ(done.Last("mistyped").Status, 400);
  // The error has to name the field that failed but must not repeat the value that was sent, as
  // the next check shows.
  EXPECT_NE(done.Last("mistyped").Body.find("number_of_times"), std::string::npos);
  EXPECT_EQ(done.Last("mistyped").Body.find("secret"), std::string::npos);
  EXPECT_EQ(done.Last("null").Status, 400);
}

TEST_F(HttpAgainstHost, TheControlRouteInjectsFaultsFromOutside) {
  // A second host is needed because the fixture's runs without test routes, and they have to be
  // enabled before Start.
  ServiceHost service("controlled");
  service.Route("GET", "/api/country",
                [](const ServiceRequest&) { return ServiceResponse::Json(200, R"({"country":"FI"})"); });
  service.EnableTestRoutes();
  service.Start();
  const std::string faults = service.BaseAddress() + "_test/faults";
  client->Post(
      faults,
      R"({"method":"GET","route":"/api/country","kind":"status","status":503,"body":"down","count":2})",
      "application/json", done.For("inject"));
  // Has neither a route nor a status, so the control route must answer 400 and inject nothing.
  client->Post(faults, R"({"method":"GET","kind":"status"})", "application/json", done.For("incomplete"));
  ASSERT_TRUE(main.PumpUntil([&] { return done.Arrived("inject") && done.Arrived("incomplete"); }));
  EXPECT_EQ(done.Last("inject").Status, 204);
  EXPECT_EQ(done.Last("incomplete").Status, 400);
  // Calls to the control route do not use up the fault; both of its uses are still there.
  EXPECT_EQ(service.Controls().Remaining("GET", "/api/country"), 2);
  client->Get(service.BaseAddress() + "api/country", done.For("first"));
  ASSERT_TRUE(main.PumpUntil([&] { return done.Arrived("first"); }));
  // The first request used one of the two faults. Clearing drops the other, so the 200 that
  // follows comes from the clearing and not from the fault having run out.
  client->Send({.Method = "DELETE", .Url = faults}, done.For("clear"));
  ASSERT_TRUE(main.PumpUntil([&] { return done.Arrived("clear"); }));
  client->Get(service.BaseAddress() + "api/country", done.For("second"));
  ASSERT_TRUE(main.PumpUntil([&] { return done.Arrived("second"); }));
  EXPECT_EQ(done.Last("first").Status, 503);
  EXPECT_EQ(done.Last("first").Body, "down");
  EXPECT_EQ(done.Last("second").Status, 200);
  EXPECT_EQ(done.Last("second").Body, R"({"country":"FI"})");
  // Hosts without the control route do not know the path.
  client->Post(host.BaseAddress() + "_test/faults", "{}", "application/json", done.For("absent"));
  ASSERT_TRUE(main.PumpUntil([&] { return done.Arrived("absent"); }));
  EXPECT_EQ(done.Last("absent").Status, 404);
}

// --- a peer that writes any bytes ---

namespace {

// Answers each connection on 127.0.0.1 with the next canned reply once the request's header has
// arrived, then closes it: answers no HTTP library would write.
class RawPeer {
 public:
  explicit RawPeer(std::vector<std::string> replies) : m_replies(std::move(replies)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system pick a free one; getsockname then reads back the
    // choice for Url.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("Cannot listen");
    m_port = ntohs(address.sin_port);
    // Started last, when the listener and port are set. A throw above therefore never leaves a
    // running thread behind.
    m_thread = std::thread([this] { Serve(); });
  }
  // Shutting the listener down wakes a Serve still blocked in accept, so the join can finish. The
  // descriptor is closed only after the join, because the thread may use it until then.
  ~RawPeer() {
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

 private:
  // Uses one connection per reply and ends after the last, so the number of connections a test
  // makes must match its replies.
  void Serve() {
    for (const std::string& reply : m_replies) {
      const int connection = ::accept(m_listener, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[1024];
      // A header can arrive in pieces. Searching the whole text collected so far also finds a
      // blank line split between two reads.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      (void)!::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(connection);
    }
  }

  std::vector<std::string> m_replies;
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
};

}  // namespace

TEST(CurlTransport, AMalformedAnswerIsNoAnswer) {
  struct Case {
    const char* name;
    std::string reply;
    int status;  // 0: refused as a transport failure
  };
  // Length and content are correct in every case, so a refusal can only come from the status line
  // or the headers before them.
  const std::string body = "Content-Length: 2\r\n\r\nok";
  const Case cases[] = {
      {"well formed", "HTTP/1.1 200 OK\r\nX-Trace: t1\r\n" + body, 200},
      {"highest status", "HTTP/1.1 599 Odd\r\n" + body, 599},
      {"bare CR inside a value", "HTTP/1.1 200 OK\r\nX-Trace: t1\rSet-Cookie: a=b\r\n" + body, 0},
      {"bare CR ending a value", "HTTP/1.1 200 OK\r\nX-Trace: t1\r\r\n" + body, 0},
      {"bare CR in the status line", "HTTP/1.1 200 OK\rX-Trace: t1\r\n" + body, 0},
      {"status 600", "HTTP/1.1 600 Odd\r\n" + body, 0},
      {"status 999", "HTTP/1.1 999 Odd\r\n" + body, 0},
      {"status 099", "HTTP/1.1 099 Odd\r\n" + body, 0},
  };
  std::vector<std::string> replies;
  for (const Case& c : cases) replies.push_back(c.reply);
  RawPeer peer(replies);
  MainThread main;
  Completions done(main);
  {
    HttpClient client(CreateCurlTransport(), main.Post());
    // One at a time: the peer answers connections in the order of the table.
    for (const Case& c : cases) {
      client.Get(peer.Url(), done.For(c.name));
      ASSERT_TRUE(main.PumpUntil([&] { return done.Arrived(c.name); })) << c.name;
    }
  }
  // The client is gone by now, so this also runs anything it posted at its end, and a second
  // completion for a case would be counted.
  main.Drain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse r = done.Last(c.name);
    EXPECT_EQ(r.Status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(r.Failure, HttpFailure::Transport);
      EXPECT_FALSE(r.Error.empty());
      // The error may describe the problem but must not quote the header value the peer sent.
      EXPECT_EQ(r.Error.find("t1"), std::string::npos) << r.Error;
      EXPECT_TRUE(r.Body.empty());
      EXPECT_TRUE(r.Headers.Empty());
    } else {
      EXPECT_EQ(r.Failure, HttpFailure::None);
      EXPECT_EQ(r.Body, "ok");
    }
  }
  EXPECT_EQ(done.Last("well formed").Headers.Get("X-Trace"), "t1");
  done.ExpectEachOnceOnMain();
}

// --- without a network ---

TEST(HttpClient, RequestsThatCannotStartStillCompleteOnce) {
  MainThread main;
  Completions done(main);
  auto fake = std::make_shared<FakeHttpTransport>();
  {
    HttpClient client(fake, main.Post());
    client.Get("api/identity/time", done.For("no-base"));
    client.SetBaseAddress("https://identity.example/");
    client.Get("ftp://identity.example/file", done.For("scheme"));
    // The line break inside the value would start a second header on the wire, so the request has
    // to fail before it is sent.
    client.Get("api/identity/time", done.For("header"), {{"Authorization", "Bearer a\r\nX-Injected: 1"}});
    client.Get("api/identity/time", done.For("name"), {{"Bad Name", "v"}});
    client.Send({.Method = "GET /x", .Url = "api"}, done.For("method"));
    // Even a request that fails at once is completed by a post to the main thread, never from
    // inside Get, so callers need not expect their callback during the call.
    EXPECT_EQ(done.Count("no-base"), 0);
  }
  main.Drain();
  for (const char* name : {"no-base", "scheme", "header", "name", "method"}) {
    EXPECT_EQ(done.Last(name).Status, 0) << name;
    EXPECT_EQ(done.Last(name).Failure, HttpFailure::Transport) << name;
  }
  // All five were stopped in the client; none reached the transport.
  EXPECT_TRUE(fake->Requests().empty());
  done.ExpectEachOnceOnMain();
  EXPECT_THROW(HttpClient(fake, main.Post()).SetBaseAddress("identity.example"), Zr::ArgumentException);
  EXPECT_THROW(HttpClient(nullptr, main.Post()), Zr::ArgumentNullException);
  EXPECT_THROW(HttpClient(fake, nullptr), Zr::ArgumentNullException);
}

TEST(HttpClient, UrlsResolveAgainstTheBaseAddress) {
  struct Case {
    const char* base;
    const char* reference;
    const char* url;
  };
  // Resolution follows the usual URL rules. A leading slash replaces the base's whole path, and a
  // base without a closing slash loses its last segment: /game/ keeps "game", /game does not. An
  // empty result means the reference is unusable, being relative without a base or of a scheme
  // other than HTTP.
  const Case cases[] = {
      {"https://items.example/game/v1/", "/api/inventory/", "https://items.example/api/inventory/"},
      {"https://id.example/game/", "api/identity/time", "https://id.example/game/api/identity/time"},
      {"https://id.example/game", "api/identity/time", "https://id.example/api/identity/time"},
      {"http://127.0.0.1:8080/", "api/identity/kv/verify/abc",
       "http://127.0.0.1:8080/api/identity/kv/verify/abc"},
      {"https://id.example/", "https://other.example/x", "https://other.example/x"},
      {"", "http://127.0.0.1:1/a?b=c", "http://127.0.0.1:1/a?b=c"},
      {"", "api/relative", ""},
      {"https://id.example/", "file:///etc/passwd", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HttpClient::ResolveUrl(c.base, c.reference), c.url) << c.base << " + " << c.reference;
}

TEST(FakeHttpTransport, AnswersByRouteHoldsOnRequestAndRecords) {
  MainThread main;
  Completions done(main);
  auto fake = std::make_shared<FakeHttpTransport>();
  fake->On("GET", "/api/inventory/", [](const HttpRequest& r) {
    return FakeHttpTransport::Json(200, R"({"auth":")" + r.Headers.Get("Authorization").value_or("") + "\"}");
  });
  fake->On("GET", "/api/country", [](const HttpRequest&) {
    return HttpResponse::NoAnswer(HttpFailure::Transport, "Could not resolve host");
  });
  // None of the requests below sets a timeout, so the 7 s recorded by the transport must come from
  // this default.
  auto client = std::make_unique<HttpClient>(fake, main.Post(), HttpClientOptions{.DefaultTimeout = 7s});
  client->SetBaseAddress("https://items.example/base/");
  client->Get("/api/inventory/", done.For("inventory"), {{"Authorization", "Bearer abc"}});
  client->Get("/api/country", done.For("country"));
  client->Get("/api/unknown", done.For("unknown"));
  main.Drain();
  EXPECT_EQ(done.Last("inventory").Body, R"({"auth":"Bearer abc"})");
  EXPECT_EQ(done.Last("country").Status, 0);
  EXPECT_EQ(done.Last("country").Error, "Could not resolve host");
  EXPECT_EQ(done.Last("unknown").Status, 404);
  const auto requests = fake->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Url, "https://items.example/api/inventory/");
  EXPECT_EQ(requests[0].Timeout, 7s);

  // While holding, the fake keeps requests unanswered until Release. Three are started and one is
  // cancelled, so two remain held and Release reports 2.
  fake->Hold(true);
  client->Get("/api/inventory/", done.For("held-a"));
  const RequestId b = client->Get("/api/inventory/", done.For("held-b"));
  client->Get("/api/inventory/", done.For("held-c"));
  client->Cancel(b);
  main.Drain();
  EXPECT_FALSE(done.Arrived("held-a"));
  EXPECT_EQ(done.Last("held-b").Failure, HttpFailure::Cancelled);
  EXPECT_EQ(fake->HeldCount(), 2u);
  EXPECT_EQ(fake->Release(), 2u);
  main.Drain();
  EXPECT_EQ(done.Last("held-a").Status, 200);
  EXPECT_EQ(done.Last("held-c").Status, 200);

  // Holding is still on, so this request stays pending until the client is destroyed, which ends
  // it with Shutdown.
  client->Get("/api/inventory/", done.For("pending-at-end"));
  client.reset();
  fake.reset();
  main.Drain();
  EXPECT_EQ(done.Last("pending-at-end").Failure, HttpFailure::Shutdown);
  done.ExpectEachOnceOnMain();
}

TEST(ServiceHost, ExecutableArgumentsAndRouteRules) {
  auto parse = [](std::vector<std::string> args) {
    // The pointers refer into args, which lives until the call returns. No closing null pointer is
    // added, so the parser has to go by the count.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return ParseServiceArguments(static_cast<int>(argv.size()), argv.data());
  };
  const ServiceArguments args = parse({"identity", "--port", "8081", "--data", "/tmp/zr"});
  EXPECT_EQ(args.Port, 8081);
  EXPECT_EQ(args.DataDirectory, "/tmp/zr");
  EXPECT_EQ(parse({"identity"}).Port, 0);
  EXPECT_FALSE(args.TestRoutes);
  EXPECT_TRUE(parse({"identity", "--test-routes", "--port", "1"}).TestRoutes);
  // In turn: a port above 65535, digits followed by a letter, an option without its value, and an
  // unknown option.
  for (std::vector<std::string> bad : {std::vector<std::string>{"x", "--port", "70000"},
                                       {"x", "--port", "80a"},
                                       {"x", "--port"},
                                       {"x", "--verbose"}})
    EXPECT_THROW(parse(bad), Zr::ArgumentException) << bad.back();

  // A zero limit is refused by the constructor, before any port is opened.
  for (const ServiceHostOptions& none :
       {ServiceHostOptions{.RequestTime = 0ms}, ServiceHostOptions{.ConnectionsPerAddress = 0},
        ServiceHostOptions{.Workers = 0}})
    EXPECT_THROW(ServiceHost("none", none), Zr::ArgumentException);
  ServiceHost host("rules");
  EXPECT_THROW(host.Route("GET", "no-slash", [](const ServiceRequest&) { return ServiceResponse{}; }),
               Zr::ArgumentException);
  EXPECT_THROW(host.Route("GET", "/x", nullptr), Zr::ArgumentNullException);
  host.Route("GET", "/x", [](const ServiceRequest&) { return ServiceResponse{}; });
  host.Start();
  EXPECT_TRUE(host.IsRunning());
  EXPECT_THROW(host.Start(), Zr::InvalidOperationException);
  EXPECT_THROW(host.Route("GET", "/y", [](const ServiceRequest&) { return ServiceResponse{}; }),
               Zr::InvalidOperationException);
  ServiceHost taken("taken");
  // The port belongs to the running host, so a second host asking for it must throw and not share
  // it.
  EXPECT_THROW(taken.Start(host.Port()), Zr::InvalidOperationException);
  host.Stop();
  // Stopping a host that has already stopped is allowed and changes nothing.
  host.Stop();
  EXPECT_FALSE(host.IsRunning());
}
