#pragma once
// The identity client in a test: the container with a fake transport, a manual clock for the
// workers' delays, an in-memory token store and a plain main-thread dispatcher that the test
// drains. Pump drains and moves the manual clock on whenever every worker sleeps.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Kelvora/DependencyInjection/ServiceCollection.h>
#include <Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h>
#include <Kelvora/Identity/Client/Extensions/DependencyInjection.h>
#include <Kelvora/Identity/Client/IdentityService.h>
#include <Kelvora/Identity/Client/Time.h>
#include <Zr/Services/FakeHttpTransport.h>
#include <Zr/Services/Tokens.h>

namespace IdentityTests {

using namespace std::chrono_literals;
namespace Client = Kelvora::Identity::Client;
namespace Api = Kelvora::Identity::Client::Abstractions;
namespace Threading = Kelvora::Identity::Client::Threading;
using Zr::Services::FakeHttpTransport;
using Zr::Services::HttpRequest;
using Zr::Services::HttpResponse;

// Virtual time: delays wait until the test moves the clock past them.
class ManualScheduler final : public Threading::IScheduler {
 public:
  static void Reflect(Zr::ClassBuilder<ManualScheduler>& c) {
    c.Name("IdentityTests.ManualScheduler").Base<Threading::IScheduler>().NoConstructor();
  }
  ~ManualScheduler() override {
    std::list<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
  }
  std::chrono::nanoseconds Monotonic() const override {
    std::lock_guard lock(m_mutex);
    return m_now;
  }
  void Delay(std::chrono::milliseconds delay, const Threading::CancellationToken& token) override {
    // Registered before the lock: a token cancelled already runs the callback at once.
    const auto registration = token.Register([this] {
      { std::lock_guard inner(m_mutex); }
      m_changed.notify_all();
    });
    std::unique_lock lock(m_mutex);
    const auto deadline = m_now + delay;
    m_delays.push_back(delay);
    auto it = m_deadlines.insert(deadline);
    m_changed.wait(lock, [&] { return m_now >= deadline || token.IsCancellationRequested(); });
    m_deadlines.erase(it);
    lock.unlock();
    token.Unregister(registration);
    token.ThrowIfCancellationRequested();
  }
  Threading::Task<void> Run(std::function<void()> work) override {
    Threading::TaskCompletionSource<void> done;
    std::lock_guard lock(m_mutex);
    ++m_live;
    m_threads.emplace_back([this, work = std::move(work), done]() mutable {
      Threading::RunInto(work, done);
      std::lock_guard inner(m_mutex);
      --m_live;
    });
    return done.GetTask();
  }

  // True when workers run and every one of them sleeps in a delay.
  bool AllAsleep() const {
    std::lock_guard lock(m_mutex);
    return m_live > 0 && static_cast<int>(m_deadlines.size()) == m_live;
  }
  void AdvanceToNextDeadline() {
    {
      std::lock_guard lock(m_mutex);
      if (m_deadlines.empty()) return;
      m_now = *m_deadlines.begin();
    }
    m_changed.notify_all();
  }
  void Advance(std::chrono::nanoseconds by) {
    {
      std::lock_guard lock(m_mutex);
      m_now += by;
    }
    m_changed.notify_all();
  }
  std::vector<std::chrono::milliseconds> Delays() const {
    std::lock_guard lock(m_mutex);
    return m_delays;
  }
  void ClearDelays() {
    std::lock_guard lock(m_mutex);
    m_delays.clear();
  }
  int Live() const {
    std::lock_guard lock(m_mutex);
    return m_live;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::chrono::nanoseconds m_now{std::chrono::hours(1)};
  std::multiset<std::chrono::nanoseconds> m_deadlines;
  std::vector<std::chrono::milliseconds> m_delays;
  std::list<std::thread> m_threads;
  int m_live = 0;
};

// Tokens kept in memory; every operation completes at once.
class MemoryTokenStorage final : public Client::ITokenStorage {
 public:
  static void Reflect(Zr::ClassBuilder<MemoryTokenStorage>& c) {
    c.Name("IdentityTests.MemoryTokenStorage").Base<Client::ITokenStorage>().NoConstructor();
  }
  Threading::Task<void> SaveLoginTypeAsync(Api::LoginType loginType) override {
    std::lock_guard lock(m_mutex);
    m_loginType = loginType;
    return Threading::CompletedTask();
  }
  Threading::Task<void> SaveAsync(const std::string& key, const std::string& token) override {
    std::lock_guard lock(m_mutex);
    m_values[key] = token;
    return Threading::CompletedTask();
  }
  Threading::Task<Client::TokenLoadResult> TryLoadAsync(const std::string& key) override {
    std::lock_guard lock(m_mutex);
    Client::TokenLoadResult r;
    auto it = m_values.find(key);
    if (it != m_values.end()) r.Token = it->second;
    r.Success = !r.Token.empty();
    r.LoginType = m_loginType;
    return Threading::FromResult(r);
  }
  Threading::Task<void> DeleteAsync(const std::string& key) override {
    std::lock_guard lock(m_mutex);
    m_values.erase(key);
    return Threading::CompletedTask();
  }
  bool Has(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.count(key) != 0;
  }
  std::string Get(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
  }
  void Set(const std::string& key, std::string value) {
    std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
  }
  Api::LoginType LoginType() const {
    std::lock_guard lock(m_mutex);
    return m_loginType;
  }
  void SetLoginType(Api::LoginType t) {
    std::lock_guard lock(m_mutex);
    m_loginType = t;
  }

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::string> m_values;
  Api::LoginType m_loginType = Api::LoginType::None;
};

class RecordingLogger final : public Kelvora::Logging::Abstractions::Logger {
 public:
  void Info(const std::string& m) override { Add("info: " + m); }
  void Warning(const std::string& m) override { Add("warning: " + m); }
  void Error(const std::string& m) override { Add("error: " + m); }
  void Fatal(const std::string& m) override { Add("fatal: " + m); }
  void Debug(const std::string& m) override { Add("debug: " + m); }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  bool Contains(const std::string& part) const {
    for (const auto& l : Lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  void Add(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// The module of the test doubles.
const Zr::Module& TestModule();

// One signing key per test program: making RSA keys is slow.
const Zr::Services::RsaKey& TestKey();
const Zr::Services::RsaKey& OtherKey();

// An id token with these claims, signed with TestKey().
std::string IdTokenFor(std::uint64_t userId, const std::string& username, bool googleLink = false,
                       const std::string& extraClaims = {});
// A sign-in answer body (status 0) with fresh tokens.
std::string SignInBody(const std::string& idToken, const std::string& accessToken, Api::UtcTime expiresAt,
                       const std::string& refreshToken, bool deletionCancelled = false);
std::string Iso(Api::UtcTime t);

// The core in a container, not started until Use().
class Core {
 public:
  static constexpr const char* Base = "https://identity.test/";
  static constexpr std::int64_t ServerMillis = 1'700'000'000'000;

  explicit Core(bool answerTime = true);
  ~Core();

  // UseIdentity with the test key.
  void Use();
  // Use, then wait for the clock's first synchronisation (its request is out of the way).
  void UseAndSync();
  // Drains the dispatcher until `until` holds, moving virtual time on whenever every worker
  // sleeps; false after `timeout` of real time.
  bool Pump(const std::function<bool()>& until, std::chrono::milliseconds timeout = 5s);
  // Drains for a moment of real time (lets workers reach their next wait).
  void Settle(int rounds = 20);
  std::size_t Requests(const std::string& path) const;
  Api::UtcTime ServerNow() const { return Time->UtcNow(); }

  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> Dispatcher;
  std::shared_ptr<FakeHttpTransport> Http = std::make_shared<FakeHttpTransport>();
  std::shared_ptr<ManualScheduler> Scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<MemoryTokenStorage> Storage = std::make_shared<MemoryTokenStorage>();
  std::shared_ptr<RecordingLogger> Log = std::make_shared<RecordingLogger>();
  std::shared_ptr<Kelvora::DependencyInjection::ServiceCollection> Services =
      std::make_shared<Kelvora::DependencyInjection::ServiceCollection>();
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> Provider;
  std::shared_ptr<Client::IdentityService> Identity;
  std::shared_ptr<Client::SessionHandler> Session;
  std::shared_ptr<Client::Time> Time;
  std::shared_ptr<Client::Status> Status;
};

}  // namespace IdentityTests
