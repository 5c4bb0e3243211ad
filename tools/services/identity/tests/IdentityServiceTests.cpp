// The identity client against the local identity service, in process over loopback HTTP.
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <Engine/DataFolder.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h>
#include <Kelvora/Identity/Client/Engine/EngineIdentityService.h>
#include <Kelvora/Identity/Client/Engine/EngineTokenStorage.h>
#include <Kelvora/Identity/Client/HttpClientProvider.h>
#include <Kelvora/Identity/Client/SessionHandler.h>
#include <Zr/Files.h>
#include <Zr/Services/CurlHttpTransport.h>
#include <Zr/SignIn/TestSignInProvider.h>

#include "LocalServices/Identity/Testing.h"

namespace {

using namespace std::chrono_literals;
namespace Client = Kelvora::Identity::Client;
namespace Api = Kelvora::Identity::Client::Abstractions;
using LocalServices::Identity::IdentityServerOptions;
using LocalServices::Identity::Testing::TemporaryFolder;
using LocalServices::Identity::Testing::TemporaryIdentityServer;
using Zr::Services::HttpResponse;

// The client as the game builds it (engine adapter, token files, libcurl), drained by the test.
class ClientStack {
 public:
  // Builds the client in the order it needs: the data folder is set first, then the services are
  // registered, then the provider is built and pointed at the server. Passing the same folder to a
  // second ClientStack is how a test restarts the client, because the token files left by the
  // first are found there again.
  ClientStack(TemporaryIdentityServer& server, const std::filesystem::path& data) {
    Client::Engine::Module();
    Zr::Engine::SetPersistentDataPath(data);
    Kelvora::DependencyInjection::EngineServiceCollection services(&m_world);
    using Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher;
    using Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;
    // The factory returns the Dispatcher member itself, so callbacks that the client queues land
    // in the object that Pump drains. A second instance would collect them and nobody would run
    // them.
    services.AddSingleton<IMainThreadDispatcher, MainThreadDispatcher>([d = Dispatcher](auto&) { return d; });
    services.AddSingleton<Zr::Services::IHttpTransport, Zr::Services::IHttpTransport>(
        [t = m_transport](auto&) { return t; });
    Client::Engine::AddEngineIdentity(services);
    m_provider = services.BuildProvider();
    // This is shorter than Pump's default of 20 seconds, so a request that hangs for 15 seconds
    // ends with its own failure before the waiting test gives up.
    m_provider->Resolve<Client::HttpClientProvider>()->SetRequestTimeout(15s);
    Client::Engine::UseEngineIdentity(*m_provider, server->BaseAddress(), "zibbleraiders",
                                      server->PublicKeyXml());
    // The service is resolved from the same provider only after UseEngineIdentity has given it the
    // server's address and public key.
    Identity = m_provider->Resolve<Client::Engine::EngineIdentityService>();
  }
  // The session handler and the clock are disposed while the provider, the world and the
  // dispatcher still exist. Identity is declared before the provider, so without the reset it
  // would be destroyed after it; the reset lets go of it first.
  ~ClientStack() {
    m_provider->Resolve<Client::SessionHandler>()->Dispose();
    m_provider->Resolve<Client::Time>()->Dispose();
    Identity.reset();
  }

  // Runs the queued callbacks on the test's own thread and then tests the condition, about once a
  // millisecond. Callbacks posted to the dispatcher run here and nowhere else, so a test that
  // waits without Pump would never see its answer.
  bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      Dispatcher->Drain();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    // Checks once more after the deadline, so a condition that came true during the last sleep
    // still counts.
    return done();
  }
  Api::Status Status() const { return Identity->ServiceStatus(); }
  // Any other status counts as start-up still in progress. UnableToConnect is an end state as
  // well, so a test that needs a connection has to check the status itself.
  bool Settled() const {
    const auto s = Status();
    return s == Api::Status::SignedIn || s == Api::Status::SignedOut || s == Api::Status::UnableToConnect;
  }
  std::shared_ptr<Client::SessionHandler> Session() { return m_provider->Resolve<Client::SessionHandler>(); }

  // Signs in with a new guest once the start-up has settled, as the app flow does; the new
  // guest id.
  std::string NewGuest() {
    // Registration waits for the start-up to finish, so that the guest's sign-in does not overlap
    // with the client's own attempt to restore a session.
    EXPECT_TRUE(Pump([&] { return Settled(); }));
    std::string guid, failure;
    Identity->Guest()->Register(
        [&](const std::string& g) { guid = g; },
        [&](std::int64_t s, const std::string& t) { failure = fmt::format("{0} {1}", s, t); });
    // Either callback ends the wait, so a refusal shows its status and text at once instead of
    // running into the timeout.
    EXPECT_TRUE(Pump([&] { return !guid.empty() || !failure.empty(); }));
    EXPECT_EQ(failure, "");
    bool done = false;
    // Both callbacks set the same flag, so this only proves that the sign-in was answered. Callers
    // check the status or the identity when they need it to have succeeded.
    Identity->Guest()->SignIn(
        guid, [&](bool) { done = true; }, [&](auto) { done = true; });
    EXPECT_TRUE(Pump([&] { return done; }));
    return guid;
  }

  // Created before the constructor body runs, which hands it to the provider, and destroyed after
  // the other members, since members go in reverse order of declaration.
  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> Dispatcher =
      std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
  std::shared_ptr<Client::Engine::EngineIdentityService> Identity;

 private:
  Zr::Engine::World m_world;
  std::shared_ptr<Zr::Services::IHttpTransport> m_transport = Zr::Services::CreateCurlTransport();
  std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> m_provider;
};

// Completes a compact token: takes "header.payload", computes HMAC-SHA256 over exactly that text
// and appends "." and the encoded 32-byte result. The header is the caller's business, so a test
// can claim any algorithm in it.
std::string HmacToken(const std::string& signingInput, const std::string& secret) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac, &length);
  return signingInput + "." +
         Zr::Services::Base64Encode(std::string(reinterpret_cast<char*>(mac), length), true);
}

// Turns the four kinds of sign-in failure into one text that tests can compare, for example "id 7"
// for an address still to be verified or "error 400 Bad" for a status with a message. The
// callbacks write to a local variable, so ProvideFailure has to call one of them before it
// returns.
std::string Describe(const std::shared_ptr<Api::Providers::ISignInFailureProvider>& f) {
  std::string text;
  f->ProvideFailure([&] { text = "invalid"; }, [&] { text = "verify"; },
                    [&](const std::string& id) { text = "id " + id; },
                    [&](std::int64_t s, const std::string& t) { text = fmt::format("error {0} {1}", s, t); });
  return text;
}

// Two client stacks run one after the other on the same data folder. The first leaves its tokens
// there, and its scope ends before the second starts, as when the game is closed and opened again.
TEST(LocalIdentityService, GuestSignInRefreshesOnTheNextStartAndSignsOut) {
  TemporaryIdentityServer server;
  TemporaryFolder data;
  std::uint64_t userId = 0;
  std::string firstRefreshToken;
  {
    ClientStack client(server, data.Path());
    ASSERT_TRUE(client.Pump([&] { return client.Settled(); }));
    // The folder is empty on the first start, so there is no session to restore and the client
    // settles as signed out.
    EXPECT_EQ(client.Status(), Api::Status::SignedOut);
    client.NewGuest();
    EXPECT_EQ(client.Status(), Api::Status::SignedIn);
    const auto identity = client.Identity->GetIdentity();
    userId = identity.UserId;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the rest of the name is not fixed.
    EXPECT_EQ(identity.Username.rfind("Guest#", 0), 0u) << identity.Username;
    EXPECT_EQ(client.Identity->GetLoginType(), Api::LoginType::Guest);
    // Other services take the access token: RS256, issuer and lifetime checked.
    const auto claims = server->AccessTokenValidator().Validate(client.Identity->GetAccessToken().RawToken());
    // A missing claim becomes an empty text, which fails the comparison with a readable message.
    EXPECT_EQ(claims.GetString("sub").value_or(""), std::to_string(userId));
    // Kept so that the second half can send it again after the client has exchanged it for a new
    // one.
    firstRefreshToken = client.Session()->GetRefreshToken();
  }
  {
    ClientStack client(server, data.Path());
    int signedIn = 0;
    // Subscribed before the first Pump, so the sign-in from the stored token is still to be
    // delivered. The test itself never signs in during this half.
    client.Identity->SubscribeSignedIn(Api::EventHandler([&] { ++signedIn; }));
    ASSERT_TRUE(client.Pump([&] { return signedIn == 1; }));
    EXPECT_EQ(client.Identity->GetIdentity().UserId, userId);
    EXPECT_EQ(client.Identity->GetLoginType(), Api::LoginType::Guest);
    // The refresh token rotated: the spent one is refused.
    EXPECT_NE(client.Session()->GetRefreshToken(), firstRefreshToken);
    // A plain client beside the identity client, posting through the same dispatcher, so that one
    // Pump call delivers the answers of both.
    auto http = std::make_shared<Zr::Services::HttpClient>(Zr::Services::CreateCurlTransport(),
                                                           Zr::Services::PostThrough(client.Dispatcher));
    http->SetBaseAddress(server->BaseAddress());
    // Stands for "no answer yet"; the wait below ends as soon as the callback writes a status in
    // its place.
    int status = -1;
    http->Post("api/identity/refresh", fmt::format(R"({{"refresh_token":"{0}"}})", firstRefreshToken),
               "application/json", [&](HttpResponse r) { status = r.Status; });
    ASSERT_TRUE(client.Pump([&] { return status != -1; }));
    EXPECT_EQ(status, 403);

    // The status and the identity are read straight after the call with no Pump between, so
    // signing out has to take effect at once on the client. Only the removal of the files is
    // waited for.
    client.Identity->SignOut();
    EXPECT_EQ(client.Status(), Api::Status::SignedOut);
    EXPECT_EQ(client.Identity->GetIdentity().UserId, 0u);
    ASSERT_TRUE(client.Pump([&] {
      return !std::filesystem::exists(data.Path() /
                                      Client::Engine::EngineTokenStorage::FileName("refreshToken"));
    }));
    // Checked without another wait: the id token's file has to be gone by the time the refresh
    // token's file is.
    EXPECT_FALSE(
        std::filesystem::exists(data.Path() / Client::Engine::EngineTokenStorage::FileName("idToken")));
  }
}

// Follows one account through registration, a refused duplicate, a wrong password, a right
// password before verification, the verification itself and at last a successful sign-in. Each
// step depends on the state the one before it left on the server.
TEST(LocalIdentityService, EmailAccountsVerifyTheirAddressBeforeSigningIn) {
  TemporaryIdentityServer server;
  TemporaryFolder data;
  ClientStack client(server, data.Path());
  auto& account = *client.Identity->Kelvora();
  std::string registered, failure;
  account.Register(
      "Ann@Example.com", "Ann", "correct-horse", [&](const std::string& text) { registered = text; },
      [&](std::int64_t s, const std::string& t) { failure = fmt::format("{0} {1}", s, t); });
  ASSERT_TRUE(client.Pump([&] { return !registered.empty() || !failure.empty(); }));
  ASSERT_EQ(failure, "");
  // The same address again is refused.
  account.Register("ann@example.com", "Ann", "correct-horse", {},
                   [&](std::int64_t s, const std::string& t) { failure = fmt::format("{0} {1}", s, t); });
  // The failure text was asserted empty just above, so a text here can only come from the second
  // registration. The two addresses differ in case alone, which shows that they count as the same
  // one.
  ASSERT_TRUE(client.Pump([&] { return !failure.empty(); }));
  // The text is built as status, space, message, so its first three characters are the HTTP
  // status.
  EXPECT_EQ(failure.substr(0, 3), "409");

  std::string outcome;
  // Clears the outcome first, so that the wait ends on this attempt's answer and not on the one
  // before.
  auto signIn = [&](const std::string& password) {
    outcome.clear();
    account.SignIn(
        "ann@example.com", password, true, [&](bool) { outcome = "signed in"; },
        [&](auto f) { outcome = Describe(f); });
    EXPECT_TRUE(client.Pump([&] { return !outcome.empty(); }));
  };
  // The address is not verified yet either, but the wrong password decides the answer: the
  // verification id is given only to someone who knows the password.
  signIn("wrong-password");
  EXPECT_EQ(outcome, "invalid");
  signIn("correct-horse");
  // Asserted rather than expected, because the next line cuts off the three characters of "id "
  // and would take a wrong id from any other outcome.
  ASSERT_EQ(outcome.rfind("id ", 0), 0u) << outcome;
  const std::string verificationId = outcome.substr(3);
  bool verified = false;
  // A refusal leaves the flag false and puts its text in the outcome, so the wait below then fails
  // by running out of time.
  account.VerifyEmail(
      verificationId, [&] { verified = true; }, [&](const std::string& t) { outcome = t; });
  ASSERT_TRUE(client.Pump([&] { return verified; }));
  signIn("correct-horse");
  EXPECT_EQ(outcome, "signed in");
  EXPECT_EQ(client.Identity->GetLoginType(), Api::LoginType::Kelvora);
  EXPECT_EQ(client.Identity->GetIdentity().Username.rfind("Ann#", 0), 0u);
}

TEST(LocalIdentityService, PlatformAccountsSignInAndLinkThroughTheStandIn) {
  TemporaryIdentityServer server;
  TemporaryFolder data;
  ClientStack client(server, data.Path());
  // Makes a source of credentials for one platform account. The subject decides which account it
  // is, so two sources with the same subject speak for the same player.
  auto credentials = [&](const std::string& subject) {
    return Zr::SignIn::FromProvider(server->SignInProvider(), {subject, "Player"});
  };
  Zr::SignIn::StandInGamesSignIn games(credentials("google-1"));
  std::string code;
  games.ManuallyAuthenticate(
      [](Zr::SignIn::SignInStatus s) { EXPECT_EQ(s, Zr::SignIn::SignInStatus::Success); });
  games.RequestServerSideAccess(true, [&](const std::string& c) { code = c; });
  ASSERT_FALSE(code.empty());

  std::string outcome;
  client.Identity->Google()->SignIn(
      code, true, [&](bool) { outcome = "signed in"; }, [&](auto f) { outcome = Describe(f); });
  ASSERT_TRUE(client.Pump([&] { return !outcome.empty(); }));
  EXPECT_EQ(outcome, "signed in");
  // Copied before the later sign-out and the guest's sign-in change the current identity.
  const auto googleUser = client.Identity->GetIdentity();
  EXPECT_TRUE(googleUser.GoogleLink);
  EXPECT_EQ(client.Identity->GetLoginType(), Api::LoginType::Google);

  // A server auth code is good for one sign-in only.
  outcome.clear();
  client.Identity->Google()->SignIn(
      code, true, [&](bool) { outcome = "signed in"; }, [&](auto f) { outcome = Describe(f); });
  ASSERT_TRUE(client.Pump([&] { return !outcome.empty(); }));
  EXPECT_EQ(outcome, "invalid");

  // A guest links an Apple account of its own, then tries Google's account of another player.
  client.Identity->SignOut();
  // The sign-out leaves the client in a settled state, so NewGuest goes straight on to register.
  client.NewGuest();
  const std::uint64_t guest = client.Identity->GetIdentity().UserId;
  std::string apple;
  credentials("apple-7")(Zr::SignIn::CredentialKind::AppleIdToken, [&](const std::string& t) { apple = t; });
  outcome.clear();
  // Works for the Apple and the Google account alike, and sorts the answer into linked, invalid
  // credential, already linked to another player, or an error with its status.
  auto link = [&](const auto& account, const std::string& credential) {
    outcome.clear();
    account->Link(
        credential, [&] { outcome = "linked"; },
        [&](std::shared_ptr<Api::Providers::IAccountLinkFailureProvider> f) {
          f->ProvideFailure(
              [&] { outcome = "invalid"; }, [&] { outcome = "elsewhere"; },
              [&](std::int64_t s, const std::string& t) { outcome = fmt::format("error {0} {1}", s, t); });
        });
    EXPECT_TRUE(client.Pump([&] { return !outcome.empty(); }));
  };
  link(client.Identity->Apple(), apple);
  EXPECT_EQ(outcome, "linked");
  EXPECT_TRUE(client.Identity->GetIdentity().AppleLink);
  // Linking adds the Apple account to the guest and does not move the client to another user.
  EXPECT_EQ(client.Identity->GetIdentity().UserId, guest);
  std::string otherCode;
  // A fresh code for the same Google subject, because the first one is spent. With the old code
  // the answer would be "invalid" and would say nothing about who owns the account.
  credentials("google-1")(Zr::SignIn::CredentialKind::GoogleServerAuthCode,
                          [&](const std::string& c) { otherCode = c; });
  link(client.Identity->Google(), otherCode);
  EXPECT_EQ(outcome, "elsewhere");
  // A credential the stand-in did not sign is refused.
  link(client.Identity->Google(),
       Zr::Services::SignToken(Zr::Services::RsaKey::Generate(2048), R"({"sub":"x"})"));
  EXPECT_EQ(outcome, "invalid");
}

// The status of one request to `server`, drained on this thread.
HttpResponse Exchange(TemporaryIdentityServer& server, Zr::Services::HttpRequest request) {
  // The request has a dispatcher of its own, so the helper needs no ClientStack and leaves no
  // callback behind in a queue that a test shares.
  auto dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
  Zr::Services::HttpClient http(Zr::Services::CreateCurlTransport(), Zr::Services::PostThrough(dispatcher));
  http.SetBaseAddress(server->BaseAddress());
  std::optional<HttpResponse> answer;
  http.Send(std::move(request), [&](HttpResponse r) { answer = std::move(r); });
  // At one millisecond or more per round this waits at least ten seconds for an answer. If none
  // comes, the caller gets a default response and its status check fails.
  for (int i = 0; i < 10000 && !answer; ++i) {
    dispatcher->Drain();
    std::this_thread::sleep_for(1ms);
  }
  return answer.value_or(HttpResponse{});
}

TEST(LocalIdentityService, TheStandInAnswersOverHttpOnlyWithTestRoutes) {
  {
    TemporaryIdentityServer server;
    // The default options leave the test routes out, so these paths are unknown to the server and
    // answer 404 rather than a refusal.
    EXPECT_EQ(Exchange(server, {.Method = "POST", .Url = "_test/signin/google?subject=g-42"}).Status, 404);
    EXPECT_EQ(Exchange(server, {.Method = "DELETE", .Url = "_test/faults"}).Status, 404);
  }
  TemporaryIdentityServer server(IdentityServerOptions{.Host = {.TestRoutes = true}});
  auto dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
  auto http = std::make_shared<Zr::Services::HttpClient>(Zr::Services::CreateCurlTransport(),
                                                         Zr::Services::PostThrough(dispatcher));
  http->SetBaseAddress(server->BaseAddress());
  // Fetches its credentials over HTTP instead of from the provider object, so the code arrives
  // only once the dispatcher below is drained.
  auto source = Zr::SignIn::FromService(http, {"g-42", "Remote"});
  std::string code;
  source(Zr::SignIn::CredentialKind::GoogleServerAuthCode, [&](const std::string& c) { code = c; });
  for (int i = 0; i < 5000 && code.empty(); ++i) {
    dispatcher->Drain();
    std::this_thread::sleep_for(1ms);
  }
  const auto claims =
      Zr::Services::TokenValidator(
          server->SignInProvider()->PublicKey(),
          Zr::SignIn::TestSignInProvider::ValidationOptions(Zr::SignIn::CredentialKind::GoogleServerAuthCode))
          .Validate(code);
  EXPECT_EQ(claims.GetString("sub").value_or(""), "g-42");
}

TEST(LocalIdentityService, BearerRoutesRefuseForgedAndExpiredTokens) {
  TemporaryIdentityServer server;
  // User 100001 exists: tokens that merely start with its id must not reach it.
  ASSERT_EQ(Exchange(server, {.Url = "api/identity/guest/register"}).Status, 200);
  // One key the service does not know and, below, the service's own key read from its folder.
  // Tokens signed with the real key pass the signature check, so only their claims can get them
  // refused.
  const auto key = Zr::Services::RsaKey::Generate(2048);
  std::ifstream pem(server.Folder() / "identity-key.pem");
  const auto serviceKey = Zr::Services::RsaKey::FromPem(std::string(std::istreambuf_iterator<char>(pem), {}));
  // The expiry is in seconds since 1970 and falls on 1 January 2100, so these tokens are not
  // refused for their age.
  const std::string claims = R"({"iss":"zr-identity","sub":"100001","exp":4102444800})";
  const std::string payload = Zr::Services::Base64Encode(claims, true);
  // Everything but the subject is valid here, so a refusal of such a token can only be due to the
  // subject.
  auto withSub = [&](const std::string& sub) {
    return Zr::Services::SignToken(serviceKey,
                                   R"({"iss":"zr-identity","sub":")" + sub + R"(","exp":4102444800})");
  };
  // Each row spoils one thing and is named for it. The "none" row ends in a dot with an empty
  // signature; the HS256 row passes only if a validator believes the header's algorithm and uses
  // the public key's text as the shared secret.
  const std::vector<std::pair<const char*, std::string>> forged{
      {"other key", Zr::Services::SignToken(key, claims)},
      {"none", Zr::Services::Base64Encode(R"({"alg":"none"})", true) + "." + payload + "."},
      {"HS256 keyed with the public key",
       HmacToken(Zr::Services::Base64Encode(R"({"alg":"HS256","typ":"JWT"})", true) + "." + payload,
                 server->PublicKey().ToPublicPem())},
      {"no token", ""},
      {"expired", Zr::Services::SignToken(serviceKey, R"({"iss":"zr-identity","sub":"100001","exp":1000})")},
      {"other issuer",
       Zr::Services::SignToken(serviceKey, R"({"iss":"elsewhere","sub":"100001","exp":4102444800})")},
      {"sub with letters after", withSub("100001abc")},
      {"sub with a leading zero", withSub("0100001")},
      {"sub with a sign", withSub("+100001")},
      {"sub with a space", withSub("100001 ")},
      {"sub as a number",
       Zr::Services::SignToken(serviceKey, R"({"iss":"zr-identity","sub":100001,"exp":4102444800})")},
  };
  // Sends the token as the Authorization header to a route that acts on the account the token
  // names.
  auto status = [&](const std::string& token) {
    Zr::Services::HttpRequest request{.Url = "api/identity/delete"};
    request.Headers.Add("Authorization", "Bearer " + token);
    return Exchange(server, std::move(request)).Status;
  };
  for (const auto& [name, token] : forged) EXPECT_EQ(status(token), 401) << name;
  // The counterpart of the table: the same key and claims with the exact id are accepted. It comes
  // last because it asks for the deletion of the account that the rows before it name.
  EXPECT_EQ(status(withSub("100001")), 200);
}

TEST(LocalIdentityService, ItsFolderIsTheOwnersAndLargeBodiesAreRefused) {
  namespace fs = std::filesystem;
  TemporaryFolder parent;
  // Only the parent exists, so the server has to create this folder itself and its permissions are
  // the server's choice.
  const fs::path folder = parent.Path() / "identity";
  LocalServices::Identity::IdentityServer server({.DataDirectory = folder, .PasswordIterations = 1000});
  server.Start();
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(folder), fs::perms::owner_all);
  // SQLite keeps the -wal and -shm files beside an open database, so this runs while the server is
  // still up.
  for (const char* file : {"identity.db", "identity.db-wal", "identity.db-shm", "identity-key.pem"})
    EXPECT_EQ(mode(folder / file), fs::perms::owner_read | fs::perms::owner_write) << file;

  auto dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
  Zr::Services::HttpClient http(Zr::Services::CreateCurlTransport(), Zr::Services::PostThrough(dispatcher));
  std::optional<HttpResponse> answer;
  // A body of 2,097,152 spaces. No base address is set on this client, so the full address is
  // given.
  http.Post(server.BaseAddress() + "api/identity/guest/register", std::string(2 * 1024 * 1024, ' '),
            "application/json", [&](HttpResponse r) { answer = std::move(r); });
  for (int i = 0; i < 10000 && !answer; ++i) {
    dispatcher->Drain();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Status, 413);
}

// The published public key is rewritten only when it is not the key's: a start leaves a right
// file as it is, and puts back one that was changed.
TEST(LocalIdentityService, ThePublishedPublicKeyIsKeptOrRepaired) {
  namespace fs = std::filesystem;
  TemporaryFolder parent;
  const fs::path folder = parent.Path() / "identity";
  const fs::path file = folder / "identity-public-key.xml";
  auto read = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::string xml;
  {
    // Constructing the server is enough to write the file; it is never started. The scope closes
    // it before the file is read.
    LocalServices::Identity::IdentityServer first({.DataDirectory = folder, .PasswordIterations = 1000});
    xml = first.PublicKeyXml();
  }
  EXPECT_EQ(read(), xml);
  // Replacing a file with a new one changes its inode number even when the text is the same, which
  // a comparison of contents could not show.
  const auto inode = [&] {
    struct stat s {};
    ::stat(file.c_str(), &s);
    return s.st_ino;
  };
  const auto before = inode();
  { LocalServices::Identity::IdentityServer again({.DataDirectory = folder, .PasswordIterations = 1000}); }
  EXPECT_EQ(inode(), before);
  // The temporary stream is closed at the end of this statement, so the changed text is on disk
  // before the next server starts.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "<RSAKeyValue>other</RSAKeyValue>";
  { LocalServices::Identity::IdentityServer repaired({.DataDirectory = folder, .PasswordIterations = 1000}); }
  EXPECT_EQ(read(), xml);
  // Now the text is right and only the permissions are too narrow, so the next start has to mend
  // the mode alone.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  { LocalServices::Identity::IdentityServer opened({.DataDirectory = folder, .PasswordIterations = 1000}); }
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(Zr::Files::Shared));
}

TEST(LocalIdentityService, ProfanityAndSpecialCharactersAreRefusedAsTheClientExpects) {
  TemporaryIdentityServer server;
  TemporaryFolder data;
  ClientStack client(server, data.Path());
  client.NewGuest();
  struct Case {
    const char* name;
    const char* expected;
  };
  // The two refused names come first and the accepted one last, so that the check after the loop
  // sees the name the last case set.
  for (const Case& k :
       {Case{"HeckRaiser", "profanity"}, Case{"Ann Lee", "error 400 Special characters are not allowed"},
        Case{"Neo", "renamed"}}) {
    std::string outcome;
    client.Identity->ChangeUsername(
        k.name, [&] { outcome = "renamed"; }, [&] { outcome = "profanity"; },
        [&](std::int64_t s, const std::string& t) { outcome = fmt::format("error {0} {1}", s, t); });
    ASSERT_TRUE(client.Pump([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, k.expected) << k.name;
  }
  EXPECT_EQ(client.Identity->GetIdentity().Username.rfind("Neo#", 0), 0u);
  // The directory finds the new name.
  std::uint64_t id = 0;
  // The whole name is looked up, with the part after "#" that the service added. No failure
  // callback is given, so a failed lookup shows as a timeout.
  client.Identity->GetUserId(client.Identity->GetIdentity().Username, [&](std::uint64_t v) { id = v; }, {});
  ASSERT_TRUE(client.Pump([&] { return id != 0; }));
  EXPECT_EQ(id, client.Identity->GetIdentity().UserId);
}

TEST(LocalIdentityService, SigningInAgainCancelsAPendingDeletion) {
  TemporaryIdentityServer server;
  TemporaryFolder data;
  ClientStack client(server, data.Path());
  // Kept because the deletion signs the client out, and this id is what signs the same guest in
  // again.
  const std::string guid = client.NewGuest();
  bool deleted = false;
  std::string error;
  client.Identity->DeleteAccount(
      [&](Api::UtcTime) { deleted = true; },
      [&](std::int64_t s, const std::string& t) { error = fmt::format("{0} {1}", s, t); });
  ASSERT_TRUE(client.Pump([&] { return deleted || !error.empty(); }));
  ASSERT_EQ(error, "");
  EXPECT_EQ(client.Status(), Api::Status::SignedOut);
  // Empty until the sign-in is answered, which keeps "no answer" apart from an answer that nothing
  // was cancelled.
  std::optional<bool> cancelled;
  client.Identity->Guest()->SignIn(
      guid, [&](bool c) { cancelled = c; }, [&](auto f) { ADD_FAILURE() << Describe(f); });
  ASSERT_TRUE(client.Pump([&] { return cancelled.has_value(); }));
  EXPECT_TRUE(*cancelled);
}

}  // namespace
