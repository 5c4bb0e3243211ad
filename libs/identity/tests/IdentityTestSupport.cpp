/*
 * Builds what the identity tests share: signed id tokens, sign-in answer bodies, and a container
 * that joins the real client to fakes. Core's constructor registers the fakes and resolves the
 * services, and Use then starts them with the test key's public half. From there the test's own
 * thread drives everything: Pump drains the dispatcher and moves virtual time until a condition
 * holds, while Settle only drains. Tokens from IdTokenFor verify because they carry the signature
 * of that same key.
 */
#include "IdentityTestSupport.h"

#include <fmt/format.h>

#include <Kelvora/Identity/Requests/Module.h>
#include <Kelvora/Identity/Requests/Responses.h>

namespace IdentityTests {

const Zr::Services::RsaKey& TestKey() {
  static const Zr::Services::RsaKey key = Zr::Services::RsaKey::Generate(2048);
  return key;
}
const Zr::Services::RsaKey& OtherKey() {
  static const Zr::Services::RsaKey key = Zr::Services::RsaKey::Generate(2048);
  return key;
}

std::string IdTokenFor(std::uint64_t userId, const std::string& username, bool googleLink,
                       const std::string& extraClaims) {
  // Doubled braces are fmt's escape for one brace. The extra claims land directly after the last
  // value, so they must bring their own leading comma, as in ,"exp":1000.
  return Zr::Services::SignToken(
      TestKey(),
      fmt::format(R"({{"sub":{0},"username":"{1}","iat":1700000000,"createdAt":1600000000,"googleLink":{2},)"
                  R"("appleLink":false{3}}})",
                  userId, username, googleLink ? "true" : "false", extraClaims));
}

std::string Iso(Api::UtcTime t) {
  Kelvora::Identity::Requests::Module();  // may come before any core of the test
  Kelvora::Identity::Requests::Responses::DeleteAccountResponseBody body{t};
  // Cuts the value out with its quotes: for {"d":"x"} the size is 9 and the colon sits at 4, so 3
  // characters from index 5 give "x" in quotes. Callers must therefore not add quotes.
  const std::string json = Zr::Json::ToText(body, Kelvora::Identity::Requests::WireOptions());
  // {"deletion_date":"..."}
  return json.substr(json.find(':') + 1, json.size() - json.find(':') - 2);
}

std::string SignInBody(const std::string& idToken, const std::string& accessToken, Api::UtcTime expiresAt,
                       const std::string& refreshToken, bool deletionCancelled) {
  return fmt::format(
      R"({{"status":0,"account_deletion_cancelled":{0},"data":{{"id_token":"{1}","access_token":"{2}","expires_at":{3},"refresh_token":"{4}"}}}})",
      deletionCancelled ? "true" : "false", idToken, accessToken, Iso(expiresAt), refreshToken);
}

const Zr::Module& TestModule() {
  return Zr::Registry::Instance().DefineModule(
      "IdentityTests", {&Client::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<ManualScheduler>().Class<MemoryTokenStorage>(); });
}

Core::Core(bool answerTime) {
  TestModule();
  Dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
  if (answerTime)
    Http->On("GET", "/api/identity/time",
             [](const HttpRequest&) { return FakeHttpTransport::Text(200, std::to_string(ServerMillis)); });
  namespace DI = Client::Extensions::DependencyInjection;
  auto builder = DI::AddIdentity(*Services);
  // The factories hand out the instances Core already holds, so a test that reads Storage or
  // Scheduler sees the client's own.
  Services->AddSingleton<Client::ITokenStorage, MemoryTokenStorage>([s = Storage](auto&) { return s; });
  using Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;
  Services->AddSingleton<IMainThreadDispatcher, Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>(
      [d = Dispatcher](auto&) { return d; });
  Services->AddSingleton<Zr::Services::IHttpTransport, Zr::Services::IHttpTransport>(
      [h = Http](auto&) -> std::shared_ptr<Zr::Services::IHttpTransport> { return h; });
  Services->AddSingleton<Threading::IScheduler, ManualScheduler>([s = Scheduler](auto&) { return s; });
  Provider = Services->Build();
  Identity = Provider->Resolve<Client::IdentityService>();
  Session = Provider->Resolve<Client::SessionHandler>();
  Time = Provider->Resolve<Client::Time>();
  Status = Provider->Resolve<Client::Status>();
}

Core::~Core() {
  // Members are destroyed only after this body, so the fakes still exist while session and clock
  // shut down.
  Session->Dispose();
  Time->Dispose();
  Provider->Dispose();
}

void Core::Use() {
  Client::Extensions::DependencyInjection::UseIdentity(*Provider, Base, "zibbleraiders",
                                                       TestKey().PublicKey().ToXml(), Log);
}

void Core::UseAndSync() {
  Use();
  // ASSERT_TRUE returns from this function only; the calling test goes on after a timeout.
  ASSERT_TRUE(Pump([&] { return Time->IsSynchronized() && Time->SyncTask().IsCompleted(); }));
}

bool Core::Pump(const std::function<bool()>& until, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int quiet = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::size_t ran = Dispatcher->Drain();
    if (until()) return true;
    // Every worker sleeping for a few rounds in a row with nothing to drain: time moves on.
    quiet = (ran == 0 && Scheduler->AllAsleep()) ? quiet + 1 : 0;
    // One busy round resets the count, so a worker between two waits holds the clock still. A 19 s
    // delay then costs about three rounds of 100 us.
    if (quiet >= 3) {
      Scheduler->AdvanceToNextDeadline();
      quiet = 0;
    }
    std::this_thread::sleep_for(100us);
  }
  return until();
}

// Leaves virtual time alone; the default 20 rounds take at least 4 ms.
void Core::Settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    Dispatcher->Drain();
    std::this_thread::sleep_for(200us);
  }
}

std::size_t Core::Requests(const std::string& path) const {
  std::size_t n = 0;
  for (const auto& r : Http->Requests())
    if (FakeHttpTransport::PathOf(r.Url) == path) ++n;
  return n;
}

}  // namespace IdentityTests
