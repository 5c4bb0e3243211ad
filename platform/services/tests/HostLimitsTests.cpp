// The service host under clients that never finish their requests, bodies larger than it takes,
// and its test routes: honest clients keep being served, large bodies are refused unread, and test
// routes answer only when turned on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Zr/Services/CurlHttpTransport.h"
#include "Zr/Services/ServiceHost.h"

using namespace Zr::Services;
using namespace std::chrono_literals;
using ServicesTest::MainThread;

namespace {

// A loopback TCP connection from `source` (any 127.x.y.z address is this machine) to the host.
int Connect(std::uint16_t port, const std::string& source = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Connections that start a request and send one more byte of it each second (or nothing, when
// idle), until the host closes them or the test ends.
class SlowClients {
 public:
  SlowClients(std::uint16_t port, int count, bool idle, const std::function<std::string(int)>& source) {
    for (int i = 0; i < count; ++i) {
      const int fd = Connect(port, source(i));
      if (fd < 0) continue;
      if (!idle) ::send(fd, "GET /echo HTTP/1.1\r\nX-Slow: ", 28, MSG_NOSIGNAL);
      m_fds.push_back(fd);
    }
    m_open = static_cast<int>(m_fds.size());
    m_trickle = std::thread([this, idle] {
      std::vector<bool> closed(m_fds.size(), false);
      while (!m_stop) {
        for (std::size_t i = 0; i < m_fds.size(); ++i) {
          if (closed[i]) continue;
          char byte = 0;
          const bool ended = ::recv(m_fds[i], &byte, 1, MSG_DONTWAIT) == 0 ||
                             (!idle && ::send(m_fds[i], "a", 1, MSG_NOSIGNAL) < 0);
          if (ended) {
            closed[i] = true;
            --m_open;
          }
        }
        for (int tick = 0; tick < 10 && !m_stop; ++tick) std::this_thread::sleep_for(100ms);
      }
    });
  }
  ~SlowClients() {
    m_stop = true;
    m_trickle.join();
    for (int fd : m_fds) ::close(fd);
  }
  int Connected() const { return static_cast<int>(m_fds.size()); }
  // Connections the host has not closed yet.
  int Open() const { return m_open; }

 private:
  std::vector<int> m_fds;
  std::atomic<int> m_open{0};
  std::atomic<bool> m_stop{false};
  std::thread m_trickle;
};

class HostLimits : public ::testing::Test {
 protected:
  void Start(ServiceHostOptions options = {}) {
    host = std::make_unique<ServiceHost>("limits", options);
    host->Route("GET", "/echo", [](const ServiceRequest&) { return ServiceResponse::Text(200, "here"); });
    host->Route("POST", "/echo", [](const ServiceRequest& r) { return ServiceResponse::Text(201, r.Body); });
    host->Route("GET", "/_test/state",
                [](const ServiceRequest&) { return ServiceResponse::Text(200, "state"); });
    host->Start();
    client = std::make_unique<HttpClient>(CreateCurlTransport(), main.Post());
    client->SetBaseAddress(host->BaseAddress());
  }
  HttpResponse Send(HttpRequest request) {
    std::optional<HttpResponse> answer;
    client->Send(std::move(request), [&](HttpResponse r) { answer = std::move(r); });
    EXPECT_TRUE(main.PumpUntil([&] { return answer.has_value(); }, 30s));
    return answer.value_or(HttpResponse{});
  }
  void TearDown() override {
    client.reset();
    if (host) host->Stop();
    main.Drain();
  }

  MainThread main;
  std::unique_ptr<ServiceHost> host;
  std::unique_ptr<HttpClient> client;
};

// What a raw request gets back within `limit` (the host closes the connection after answering).
std::string RawExchange(std::uint16_t port, const std::string& request,
                        std::chrono::milliseconds limit = 8s) {
  const int fd = Connect(port);
  if (fd < 0) return "no connection";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

}  // namespace

TEST_F(HostLimits, SlowAndIdleClientsDoNotStarveHonestOnes) {
  struct Case {
    const char* name;
    int count;
    bool idle;
    bool manyAddresses;  // one source address per connection, past the per-address limit
    std::chrono::milliseconds requestTime;
  };
  const Case cases[] = {
      {"50 slow, one address", 50, false, false, ServiceHostOptions{}.RequestTime},
      {"200 idle, one address", 200, true, false, ServiceHostOptions{}.RequestTime},
      {"50 slow, 50 addresses", 50, false, true, 1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({.RequestTime = c.requestTime});
    {
      SlowClients slow(host->Port(), c.count, c.idle, [&](int i) {
        return c.manyAddresses ? "127.0.1." + std::to_string(i + 1) : std::string("127.0.0.2");
      });
      ASSERT_EQ(slow.Connected(), c.count);
      for (int i = 0; i < 3; ++i) {
        const HttpResponse r = Send({.Method = "GET", .Url = "echo", .Timeout = 8s});
        EXPECT_EQ(r.Status, 200) << "request " << i << " starved: " << r.Error;
      }
      if (c.manyAddresses) {
        // Still sending, yet each is closed once its time is up.
        EXPECT_TRUE(main.PumpUntil([&] { return slow.Open() == 0; }, 20s)) << slow.Open() << " still open";
      }
    }
    TearDown();
  }
}

TEST_F(HostLimits, BodiesOverTheLimitAreRefusedBeforeTheyAreRead) {
  Start({.MaxBodyBytes = 64 * 1024});
  // Announced 100 MB, sent a little: the answer comes without waiting for the rest.
  const std::string head =
      "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
      "104857600\r\n";
  for (const std::string& request :
       {head + "\r\n" + std::string(1000, 'x'), head + "Expect: 100-continue\r\n\r\n"}) {
    const std::string answer = RawExchange(host->Port(), request);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 40);
  }
  // A chunked body announces no length: it is read up to the limit and no further.
  const std::string chunked =
      "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: "
      "chunked\r\n\r\n";
  const std::string small = RawExchange(host->Port(), chunked + "5\r\nhello\r\n0\r\n\r\n");
  EXPECT_EQ(small.rfind("HTTP/1.1 201", 0), 0u) << small.substr(0, 40);
  EXPECT_EQ(small.substr(small.size() - 5), "hello");
  const std::string large =
      RawExchange(host->Port(), chunked + "11170\r\n" + std::string(0x11170, 'x') + "\r\n");
  EXPECT_EQ(large.rfind("HTTP/1.1 413", 0), 0u) << large.substr(0, 40);
  // Through the client, whose body is on its way when the answer comes.
  struct Case {
    std::size_t size;
    int status;
  };
  for (const Case& c : {Case{64 * 1024, 201}, Case{64 * 1024 + 1, 413}, Case{4 * 1024 * 1024, 413}}) {
    const HttpResponse r =
        Send({.Method = "POST", .Url = "echo", .Body = std::string(c.size, 'b'), .Timeout = 10s});
    EXPECT_EQ(r.Status, c.status) << c.size << " " << r.Error;
    if (c.status == 201) {
      EXPECT_EQ(r.Body.size(), c.size);
    }
  }
}

TEST_F(HostLimits, TestRoutesAnswerOnlyWhenTurnedOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    Start({.TestRoutes = on});
    EXPECT_EQ(Send({.Method = "GET", .Url = "_test/state"}).Status, on ? 200 : 404);
    EXPECT_EQ(Send({.Method = "DELETE", .Url = "_test/faults"}).Status, on ? 204 : 404);
    EXPECT_EQ(Send({.Method = "GET", .Url = "echo"}).Status, 200);
    TearDown();
  }
  ServiceHost started("started");
  started.Start();
  EXPECT_THROW(started.EnableTestRoutes(), Zr::InvalidOperationException);
}
