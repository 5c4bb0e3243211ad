// The identity, platform and profile states over the engine adapter and a fake transport.
#include <atomic>

#include <fmt/format.h>

#include <Zr/Services/FakeHttpTransport.h>
#include <Zr/Services/Tokens.h>
#include <Zr/SignIn/PlatformSignIn.h>
#include <Zr/SignIn/TestSignInProvider.h>

#include "FlowFixture.h"

#include <ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h>
#include <Zr/Services/Platform/CrashReportingService.h>

namespace FlowTests {
namespace {

using Zr::Services::FakeHttpTransport;
using Zr::Services::HttpRequest;

// Runs states of the flow graph with HTTP answered in-process by a fake transport, then checks the
// exit taken, the popup text and the session status. A test builds a flow fixture, signs in if the
// state needs a session, installs the service's answers, starts a graph and ticks frames until the
// graph is left. Identity tokens in those answers are signed with the key held here, and the flows
// receive its public half, so both sides must share one key. The platform sign-ins and the crash
// reporter are reached through static setters, so what a test installs there has to be taken out
// again.
const Zr::Services::RsaKey& Key() {
  // Being a function-local static, the key is generated on the first call and reused afterwards. A
  // fresh key per call would leave tokens that do not verify against the public key a flow was
  // built with.
  static const Zr::Services::RsaKey key = Zr::Services::RsaKey::Generate(2048);
  return key;
}

// Doubled braces are fmt's escape for literal ones, so "Neo#0001" with no link becomes
// {"sub":11,"username":"Neo#0001","createdAt":1600000000,"googleLink":false} before signing. The
// name goes in unescaped, so it must not hold quotes or backslashes.
std::string IdToken(const std::string& name, bool googleLink = false) {
  return Zr::Services::SignToken(
      Key(), fmt::format(R"({{"sub":11,"username":"{0}","createdAt":1600000000,"googleLink":{1}}})", name,
                         googleLink ? "true" : "false"));
}

// Wraps a signed token in the sign-in reply. The token is built without a link argument, so an
// account signed in through this answer has googleLink false whatever the caller wants;
// FakeFlow::SignIn makes up for that afterwards.
std::string SignInAnswer(const std::string& name, bool deletionCancelled = false) {
  return fmt::format(
      R"({{"status":0,"account_deletion_cancelled":{0},"data":{{"id_token":"{1}","access_token":"a","expires_at":"2099-01-01T00:00:00Z","refresh_token":"r"}}}})",
      deletionCancelled ? "true" : "false", IdToken(name));
}

struct FakeFlow : Flow {
  std::shared_ptr<FakeHttpTransport> Http;
  // The Flow base is initialised before the Http member, so the routes are installed through the
  // parameter. The member then keeps the same transport, which lets tests add routes and count
  // requests later.
  explicit FakeFlow(std::shared_ptr<FakeHttpTransport> http = std::make_shared<FakeHttpTransport>())
      : Flow(Answering(http), "https://identity.test/", Key().PublicKey().ToXml()), Http(http) {
    // Waiting here means a test body starts with the start-up exchange behind it. A constructor
    // cannot use the ASSERT macros, because they return from the function, so a flow that does not
    // settle is recorded as a failure and the body still runs.
    EXPECT_TRUE(TickUntil([&] { return Settled(); }));
  }
  // Static because it runs while the base class is still being initialised, before the fixture's
  // own members exist. It hands back the pointer it was given so that the call can sit inside the
  // initialiser, with the time route in place before the Flow is built.
  static std::shared_ptr<FakeHttpTransport> Answering(std::shared_ptr<FakeHttpTransport> http) {
    http->On("GET", "/api/identity/time",
             [](const HttpRequest&) { return FakeHttpTransport::Text(200, "1700000000000"); });
    return http;
  }
  // A signed-in session (a guest sign-in answered by the fake).
  void SignIn(const std::string& name = "Guest#0011", bool googleLink = false) {
    // The name is captured by value, since the handler stays in the transport after this method
    // has returned.
    Http->On("POST", "/api/identity/guest/signin",
             [=](const HttpRequest&) { return FakeHttpTransport::Json(200, SignInAnswer(name)); });
    bool done = false;
    // Success and failure both end the wait, so a refused sign-in shows up at once in the status
    // check below instead of using up the tick limit.
    Identity->Guest()->SignIn(
        "g", [&](bool) { done = true; }, [&](auto) { done = true; });
    ASSERT_TRUE(TickUntil([&] { return done; }));
    ASSERT_EQ(Identity->ServiceStatus(), Api::Status::SignedIn);
    // The answer above carries a token without the link, so a linked account is made by replacing
    // the session's identity with a second token for the same name.
    if (googleLink)
      Harness->Provider()->Resolve<Client::SessionHandler>()->SetIdentity(IdToken(name, true), false);
  }
  // Counts exact path matches, adding 0 or 1 per recorded request. Asking for
  // "/api/identity/guest" would therefore not count "/api/identity/guest/signin".
  std::size_t Requests(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : Http->Requests()) n += FakeHttpTransport::PathOf(r.Url) == path;
    return n;
  }
};

// --- identity app states --------------------------------------------------------------------------

TEST(WaitForIdentity, LeavesAtOnceWhenTheStatusIsKnownAndWaitsFramesOtherwise) {
  {
    FakeFlow flow;
    flow.SignIn();
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.WaitForIdentity", {"Signed In", "Signed Out"}));
    EXPECT_TRUE(flow.Left("Signed In"));  // within the frame that entered it
  }
  {
    // A plain Flow is used because FakeFlow's constructor ticks until the flow settles, and it
    // would be waiting for the very answer that is held back here.
    auto http = std::make_shared<FakeHttpTransport>();
    http->Hold(true);  // the clock's first answer waits: the status stays SynchronizingTime
    Flow flow(FakeFlow::Answering(http), "https://identity.test/", Key().PublicKey().ToXml());
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.WaitForIdentity", {"Signed In", "Signed Out"}));
    // The waiting status has to be reached first; otherwise the five frames below could pass
    // before the clock request is under way and prove nothing about that status.
    ASSERT_TRUE(
        flow.TickUntil([&] { return flow.Identity->ServiceStatus() == Api::Status::SynchronizingTime; }));
    flow.Harness->Tick(5);
    EXPECT_FALSE(flow.LeftAny());
    http->Hold(false);
    http->Release();
    ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
    // This flow made no sign-in, so once the time is known the answer is Signed Out.
    EXPECT_TRUE(flow.Left("Signed Out"));
  }
}

TEST(IdentitySignOutListener, LeavesOnSignOutButNotOnUnableToConnect) {
  FakeFlow flow;
  flow.SignIn();
  flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.IdentitySignOutListener", {"Signed Out"}));
  flow.Harness->Tick(3);
  EXPECT_FALSE(flow.LeftAny());
  // Sets the status directly in the container, so no failing request is needed. Losing the service
  // does not end the session, and the listener must stay where it is.
  flow.Harness->Provider()->Resolve<Client::Status>()->Set(Api::Status::UnableToConnect);
  flow.Harness->Tick(3);
  EXPECT_FALSE(flow.LeftAny());
  flow.Identity->SignOut();
  ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
  EXPECT_TRUE(flow.Left("Signed Out"));
}

TEST(DeleteAccount, ARefusalKeepsThePlayerSignedInAndAnAcceptanceSignsOutFirst) {
  {
    // The test keeps its own pointer to the service so that it can read back the breadcrumbs the
    // state leaves.
    auto crash = std::make_shared<Zr::Services::DesktopCrashReportingService>();
    ZibbleRaiders::CrashCloud::CrashCloudCrashReporter::SetService(crash);
    FakeFlow flow;
    flow.SignIn();
    // Routes go in before Start, because a state may act within the frame that enters it.
    flow.Http->On("GET", "/api/identity/delete",
                  [](const HttpRequest&) { return FakeHttpTransport::Text(401, "Expired"); });
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.DeleteAccount", {"Success", "Error"}));
    ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
    EXPECT_TRUE(flow.Left("Error"));
    // The text is the status code and the body of the answer, 401 and "Expired", behind the
    // popup's title.
    EXPECT_EQ(flow.PopupText(), "Failure | 401: Expired");
    EXPECT_EQ(flow.Identity->ServiceStatus(), Api::Status::SignedIn);
    EXPECT_TRUE(Has(crash->Breadcrumbs(), "DeleteAccount: OnError"));
    // The reporter is set through a static function and outlives this block, so the service is
    // taken out before the next flow is built.
    ZibbleRaiders::CrashCloud::CrashCloudCrashReporter::SetService(nullptr);
  }
  {
    FakeFlow flow;
    flow.SignIn();
    flow.Http->On("GET", "/api/identity/delete", [](const HttpRequest&) {
      return FakeHttpTransport::Json(200, R"({"deletion_date":"2030-01-01T00:00:00Z"})");
    });
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.DeleteAccount", {"Success", "Error"}));
    ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
    EXPECT_TRUE(flow.Left("Success"));
    // Read with no further tick after the exit, so the sign-out must already be done when Success
    // is taken.
    EXPECT_EQ(flow.Identity->ServiceStatus(), Api::Status::SignedOut);
  }
  {
    FakeFlow flow;  // signed out: nothing is sent
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.DeleteAccount", {"Success", "Error"}));
    // There is no request to wait for, so the exit is expected as soon as Start returns.
    EXPECT_TRUE(flow.Left("Error"));
    EXPECT_EQ(flow.PopupText(), "Failure | SignInToDeleteAccount");
    EXPECT_EQ(flow.Requests("/api/identity/delete"), 0u);
  }
}

TEST(AccountStates, SignOutAndTheDeletionQuestion) {
  FakeFlow flow;
  flow.SignIn();
  // Ask leads to Out, and a target named Parent stands for an exit point of the graph itself, here
  // Done. Both states finish within Start, which is why no frames are ticked before the checks.
  flow.Start(R"({"entryPoints":["Start"],"exitPoints":["Done"],"screen":"Screens/Identity",
    "entryConnections":[{"point":"Start","targets":[{"state":"Ask","entry":"Entry"}]}],
    "states":[
      {"name":"Ask","class":"ZibbleRaiders.HSM.Identity.SetDeleteAccountConfirmationContext","exits":[
        {"point":"Exit","targets":[{"state":"Out","entry":"Entry"}]}]},
      {"name":"Out","class":"ZibbleRaiders.HSM.Identity.SignOut","exits":[
        {"point":"Success","targets":[{"state":"Parent","entry":"Done"}]}]}]})");
  EXPECT_TRUE(flow.Left("Done"));
  // The question is still there after the sign-out state has run, so that state must not overwrite
  // the popup's text.
  EXPECT_EQ(flow.PopupText(), "AreYouSure | AccountDeletionNotice");
  EXPECT_EQ(flow.Identity->ServiceStatus(), Api::Status::SignedOut);
}

// --- guest sign-in --------------------------------------------------------------------------------

TEST(GuestSignIn, TheStoredIdIsUsedAndARefusedOneIsForgotten) {
  FakeFlow flow;
  // With an id already stored, the state must sign in with it and not register a new guest; the
  // register count of 0 at the end checks this.
  ZibbleRaiders::HSM::Identity::Guest::GuestSignIn::SaveGuestCredentials("stored-guid");
  std::string sent;
  flow.Http->On("POST", "/api/identity/guest/signin", [&](const HttpRequest& r) {
    sent = r.Body;
    return FakeHttpTransport::Text(403, "Invalid credentials");
  });
  flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.Guest.GuestSignIn",
                           {"Success", "Success - Account deletion cancelled", "Error"}));
  ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
  // The whole body is compared, so the order of the fields and the scope matter as well as the id.
  EXPECT_EQ(sent, R"({"guid":"stored-guid","scope":"zibbleraiders"})");
  EXPECT_TRUE(flow.Left("Error"));
  EXPECT_EQ(flow.PopupText(), "SignInFail! | InvalidCredentials");
  // A refused id must not stay on disk, or the next attempt would send it again.
  EXPECT_FALSE(flow.GuestFileExists());
  EXPECT_EQ(flow.Requests("/api/identity/guest/register"), 0u);
}

TEST(GuestSignIn, ACancelledDeletionHasItsOwnExitAndSignedInPlayersPassThrough) {
  {
    FakeFlow flow;
    // No id is saved in this block, so the state first asks for one and then signs in with it.
    // Both routes are needed.
    flow.Http->On("GET", "/api/identity/guest/register",
                  [](const HttpRequest&) { return FakeHttpTransport::Json(200, R"({"guid":"new-guid"})"); });
    flow.Http->On("POST", "/api/identity/guest/signin", [](const HttpRequest&) {
      return FakeHttpTransport::Json(200, SignInAnswer("Guest#0001", true));
    });
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.Guest.GuestSignIn",
                             {"Success", "Success - Account deletion cancelled", "Error"}));
    ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
    EXPECT_TRUE(flow.Left("Success - Account deletion cancelled"));
    EXPECT_EQ(flow.PopupText(), "AccountDeletionCancel | AccountDeletionCancelNotice");
    std::string guid;
    // The new id must be stored on this exit too, not just on the plain Success one.
    ASSERT_TRUE(ZibbleRaiders::HSM::Identity::Guest::GuestSignIn::TryGetGuestCredentials(guid));
    EXPECT_EQ(guid, "new-guid");
  }
  {
    FakeFlow flow;
    flow.SignIn();
    // Counted after SignIn, which sends requests of its own. An unchanged count shows that the
    // state passed a signed-in player through without contacting the service.
    const auto before = flow.Http->Requests().size();
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.Guest.GuestSignIn",
                             {"Success", "Success - Account deletion cancelled", "Error"}));
    EXPECT_TRUE(flow.Left("Success"));
    EXPECT_EQ(flow.Http->Requests().size(), before);
  }
}

// --- platform accounts ----------------------------------------------------------------------------

struct PlatformFlow : FakeFlow {
  // Must stay declared ahead of Games, whose initialiser uses it, as members are initialised in
  // declaration order. It has a key of its own, so platform credentials are checked against this
  // provider's public key and not the one from Key().
  std::shared_ptr<Zr::SignIn::TestSignInProvider> Provider =
      std::make_shared<Zr::SignIn::TestSignInProvider>(Zr::Services::RsaKey::Generate(2048));
  std::shared_ptr<Zr::SignIn::StandInGamesSignIn> Games =
      std::make_shared<Zr::SignIn::StandInGamesSignIn>(Zr::SignIn::FromProvider(Provider, {"google-5", "P"}));
  std::atomic<int> PlatformCalls{0};
  // Installs both platform sign-ins for the whole process. Games signs in as "google-5", while
  // Apple's is built as unavailable, which is what leads to the "Invalid platform" texts.
  PlatformFlow() {
    Zr::SignIn::SetGamesSignIn(Games);
    Zr::SignIn::SetAppleSignIn(std::make_shared<Zr::SignIn::StandInAppleSignIn>(false, nullptr));
  }
  ~PlatformFlow() {
    Zr::SignIn::SetGamesSignIn(nullptr);
    Zr::SignIn::SetAppleSignIn(nullptr);
  }
};

TEST(GoogleSignIn, SignsInWithTheCodeAndEndsTheGuestEra) {
  PlatformFlow flow;
  // Stored only so that the test can see it disappear once the Google sign-in succeeds.
  ZibbleRaiders::HSM::Identity::Guest::GuestSignIn::SaveGuestCredentials("old-guest");
  std::string credential;
  flow.Http->On("GET", "/api/identity/google/signin", [&](const HttpRequest& r) {
    credential = r.Headers.Get("Authorization").value_or("");
    return FakeHttpTransport::Json(200, SignInAnswer("Player#0005"));
  });
  flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.Google.GoogleSignIn",
                           {"Success", "Success - Account deletion cancelled", "Error"}));
  ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
  EXPECT_TRUE(flow.Left("Success"));
  // Proves that the header carried the platform's own code: it must verify with the provider's key
  // under the rules for a server auth code, and name the player that the fixture signed in.
  const Zr::Services::TokenValidator platform(
      flow.Provider->PublicKey(),
      Zr::SignIn::TestSignInProvider::ValidationOptions(Zr::SignIn::CredentialKind::GoogleServerAuthCode));
  EXPECT_EQ(platform.Validate(credential).GetString("sub").value_or(""), "google-5");
  EXPECT_FALSE(flow.GuestFileExists());
  EXPECT_EQ(flow.Identity->GetLoginType(), Api::LoginType::Google);
}

TEST(GoogleSignIn, PlatformOutcomesReachThePopup) {
  struct Case {
    const char* name;
    // Runs after the fixture is built and before the graph starts, so it can change the platform's
    // next result or the service's route.
    std::function<void(PlatformFlow&)> arrange;
    const char* exit;
    std::string popup;
  };
  // The first two rows make the platform sign-in itself fail; the other three leave it working and
  // vary the service's answer.
  const std::vector<Case> cases{
      {"cancelled by the player",
       [](PlatformFlow& f) { f.Games->SetNextStatus(Zr::SignIn::SignInStatus::Canceled); }, "Error",
       "Failure | Canceled"},
      {"platform error",
       [](PlatformFlow& f) { f.Games->SetNextStatus(Zr::SignIn::SignInStatus::InternalError); }, "Error",
       "Failure | Google Play Games internal error"},
      {"refused code",
       [](PlatformFlow& f) {
         // A 403 gets a fixed text and its body "no" is dropped, unlike the 500 below, which shows
         // as "500: down".
         f.Http->On("GET", "/api/identity/google/signin",
                    [](const HttpRequest&) { return FakeHttpTransport::Text(403, "no"); });
       },
       "Error", "Failure | Invalid credentials"},
      {"service error",
       [](PlatformFlow& f) {
         f.Http->On("GET", "/api/identity/google/signin",
                    [](const HttpRequest&) { return FakeHttpTransport::Text(500, "down"); });
       },
       "Error", "Failure | 500: down"},
      {"no answer",
       [](PlatformFlow& f) {
         // With no answer there is no status code, so the popup shows the failure's text without a
         // number in front.
         f.Http->On("GET", "/api/identity/google/signin", [](const HttpRequest&) {
           return Zr::Services::HttpResponse::NoAnswer(Zr::Services::HttpFailure::Transport,
                                                       "Connection refused");
         });
       },
       "Error", "Failure | Connection refused"},
  };
  for (const auto& k : cases) {
    // A new fixture per row keeps a planned platform status or a replaced route from reaching the
    // next one.
    PlatformFlow flow;
    k.arrange(flow);
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.Google.GoogleSignIn",
                             {"Success", "Success - Account deletion cancelled", "Error"}));
    ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); })) << k.name;
    EXPECT_TRUE(flow.Left(k.exit)) << k.name;
    EXPECT_EQ(flow.PopupText(), k.popup) << k.name;
    // Converted to std::string so that the text is compared; two const char pointers would compare
    // addresses.
    if (std::string(k.name) == "cancelled by the player") {
      EXPECT_TRUE(
          Has(flow.Harness->Logs(), "warning: Google authentication was not processed. Status: Canceled"));
    }
  }
}

TEST(PlatformLinks, LinkRefusalsUseEachPlatformsTexts) {
  struct Case {
    const char* state;
    bool signedIn;
    // The service's answer to the link request. It is 0 in the rows whose popup text comes from an
    // earlier check, such as a missing session or platform.
    int status;
    std::string popup;
  };
  const std::vector<Case> cases{
      {"ZibbleRaiders.HSM.Identity.Google.GoogleLink", true, 409,
       "Failure | One of the accounts is already linked to a different account"},
      {"ZibbleRaiders.HSM.Identity.Google.GoogleLink", true, 401, "Failure | Invalid credentials"},
      {"ZibbleRaiders.HSM.Identity.Google.GoogleLink", false, 0,
       "Failure | User has to be signed in to be able to account link"},
      {"ZibbleRaiders.HSM.Identity.Apple.AppleLink", true, 0, "AppleLinkFail | Invalid platform"},
      {"ZibbleRaiders.HSM.Identity.Apple.AppleLink", false, 0, "Failure | SignInToLinkAccount"},
  };
  for (const auto& k : cases) {
    PlatformFlow flow;
    if (k.signedIn) flow.SignIn();
    // Capturing k by reference is fine here because the flow that owns the handler is destroyed at
    // the end of the same iteration.
    flow.Http->On("POST", "/api/identity/google/link",
                  [&](const HttpRequest&) { return FakeHttpTransport::Text(k.status, "x"); });
    // The graph has to offer the exits of the state under test. The Apple link has a Cancel exit
    // that the Google link lacks.
    flow.Start(OneStateGraph(k.state, std::string(k.state).find("Apple") != std::string::npos
                                          ? std::vector<std::string>{"Success", "Error", "Cancel"}
                                          : std::vector<std::string>{"Success", "Error"}));
    ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); })) << k.popup;
    EXPECT_TRUE(flow.Left("Error")) << k.popup;
    EXPECT_EQ(flow.PopupText(), k.popup);
  }
}

TEST(AppleSignIn, WithoutApplesSignInOnlyAlreadySignedInPlayersPass) {
  {
    PlatformFlow flow;
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.Apple.AppleSignIn",
                             {"Success", "Success - Account deletion cancelled", "Error", "Cancel"}));
    EXPECT_TRUE(flow.Left("Error"));
    EXPECT_EQ(flow.PopupText(), "AppleSignInFail | Invalid platform");
  }
  {
    PlatformFlow flow;
    // The existing session decides before the platform is looked at, so Success is reached even
    // though this fixture's Apple sign-in is unavailable.
    flow.SignIn();
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.Apple.AppleSignIn",
                             {"Success", "Success - Account deletion cancelled", "Error", "Cancel"}));
    EXPECT_TRUE(flow.Left("Success"));
  }
  {
    // Where the platform has it, the player may back out.
    PlatformFlow flow;
    auto apple = std::make_shared<Zr::SignIn::StandInAppleSignIn>(true, nullptr);
    // The outcome is planned before Start because the state asks for the sign-in as it is entered,
    // and the exit is checked without ticking.
    apple->SetNextOutcome(Zr::SignIn::StandInAppleSignIn::Outcome::Cancelled);
    Zr::SignIn::SetAppleSignIn(apple);
    flow.Start(OneStateGraph("ZibbleRaiders.HSM.Identity.Apple.AppleSignIn",
                             {"Success", "Success - Account deletion cancelled", "Error", "Cancel"}));
    EXPECT_TRUE(flow.Left("Cancel"));
  }
}

TEST(AppleSignIn, TheManagerAndPlatformElementsFollowTheBuild) {
  PlatformFlow flow;
  auto& world = flow.Harness->World();
  auto& manager = world.CreateGameObject("AppleManager");
  manager.AddComponent<ZibbleRaiders::HSM::Identity::Apple::SignInWithAppleManager>();
  auto& button = world.CreateGameObject("AppleButton");
  auto& element = button.AddComponent<ZibbleRaiders::HSM::Identity::Apple::PlatformSpecificElement>();
  (void)element;
  flow.Harness->Tick(2);
  EXPECT_EQ(world.Find("AppleManager"), nullptr);  // no Apple sign-in here: it removes itself
  EXPECT_FALSE(ZibbleRaiders::HSM::Identity::Apple::SignInWithAppleManager::HasManager());
  EXPECT_TRUE(button.ActiveSelf());  // m_android defaults to shown
  // Where the platform has it: one manager, updated every frame; a second removes itself.
  auto apple = std::make_shared<Zr::SignIn::StandInAppleSignIn>(true, nullptr);
  Zr::SignIn::SetAppleSignIn(apple);
  world.CreateGameObject("First").AddComponent<ZibbleRaiders::HSM::Identity::Apple::SignInWithAppleManager>();
  // This frame lets the first manager settle in before the second is created, so it is certain
  // which of the two has to go.
  flow.Harness->Tick(1);
  world.CreateGameObject("Second")
      .AddComponent<ZibbleRaiders::HSM::Identity::Apple::SignInWithAppleManager>();
  flow.Harness->Tick(3);
  EXPECT_NE(world.Find("First"), nullptr);
  EXPECT_EQ(world.Find("Second"), nullptr);
  // Four frames have been ticked since First was created, 1 and then 3. Asking for at least 3
  // allows for one frame without an update.
  EXPECT_GE(apple->Updates(), 3);
  auto& hidden = world.CreateGameObject("IosOnly");
  // The object is inactive while the component is added, so m_android can be changed before the
  // element acts on it. Activating the object then makes the element hide it again at once, with
  // no tick in between.
  hidden.SetActive(false);
  hidden.AddComponent<ZibbleRaiders::HSM::Identity::Apple::PlatformSpecificElement>().m_android = false;
  hidden.SetActive(true);
  EXPECT_FALSE(hidden.ActiveSelf());
}

// --- profile --------------------------------------------------------------------------------------

TEST(ProfileChecks, BranchOnTheAccount) {
  struct Case {
    const char* state;
    std::string name;
    bool googleLink;
    const char* exit;
  };
  // The default-name check drops the postfix and ignores case: "Guest#4711" becomes "Guest" and
  // "GUEST" matches too, while "Guest1#4711" becomes "Guest1" and does not. The link rows differ
  // only in the token's googleLink flag.
  const std::vector<Case> cases{
      {"ZibbleRaiders.HSM.CheckHasDefaultName", "Guest#4711", false, "True"},
      {"ZibbleRaiders.HSM.CheckHasDefaultName", "GUEST", false, "True"},
      {"ZibbleRaiders.HSM.CheckHasDefaultName", "Guest1#4711", false, "False"},
      {"ZibbleRaiders.HSM.CheckGoogleAccountLink", "Neo#0001", true, "True"},
      {"ZibbleRaiders.HSM.CheckAccountLinks", "Neo#0001", false, "False"},
      {"ZibbleRaiders.HSM.CheckAccountLinks", "Neo#0001", true, "True"},
  };
  for (const auto& k : cases) {
    FakeFlow flow;
    flow.SignIn(k.name, k.googleLink);
    flow.Start(OneStateGraph(k.state, {"True", "False"}));
    EXPECT_TRUE(flow.Left(k.exit)) << k.state << " " << k.name;
  }
  // Only the part from the last # is cut, so "Alpha#12#34" keeps "#12". A # in first place stays,
  // as cutting there would leave an empty name.
  EXPECT_EQ(ZibbleRaiders::HSM::WithoutPostFix("Alpha#12#34"), "Alpha#12");
  EXPECT_EQ(ZibbleRaiders::HSM::WithoutPostFix("#123"), "#123");
}

TEST(RequestNameChange, EveryOutcomeLeavesALocalisedResult) {
  struct Case {
    std::string newName;
    int status;  // the service's answer; 0: no request is expected
    std::string body;
    const char* exit;
    std::string result;
  };
  // The player is signed in as "Neo#0001", so "Neo" counts as unchanged once the postfix is left
  // out. Two refusal bodies have texts of their own; any other, like "Too long", falls back to the
  // general text with the code 400.
  const std::vector<Case> cases{
      {"", 0, "", "Error", "Pick a name"},
      {"Neo", 0, "", "Error", "That is your name"},
      {"Trin", 200, R"({"id_token":")" + IdToken("Trin#0002") + R"("})", "Success", ""},
      {"Heck", 400, "The name contains profanity", "Error", "Not that name"},
      {"AB", 400, "Special characters are not allowed", "Error", "Letters and digits only"},
      {"Morph", 400, "Too long", "Error", "Something went wrong (400)"},
  };
  // A gate state holds the flow until the test has put the name into the context, as the
  // popup does before the request runs.
  const char* graph =
      R"({"entryPoints":["Start"],"exitPoints":["Success","Error"],"screen":"Screens/Identity",
    "entryConnections":[{"point":"Start","targets":[{"state":"Gate","entry":"Entry"}]}],
    "states":[
      {"name":"Gate","class":"ZibbleRaiders.HSM.Identity.IdentitySignOutListener","exits":[
        {"point":"Signed Out","targets":[{"state":"Request","entry":"Entry"}]}]},
      {"name":"Request","class":"ZibbleRaiders.HSM.RequestNameChange","exits":[
        {"point":"Success","targets":[{"state":"Parent","entry":"Success"}]},
        {"point":"Error","targets":[{"state":"Parent","entry":"Error"}]}]}]})";
  for (const auto& k : cases) {
    FakeFlow flow;
    flow.SignIn("Neo#0001");
    // Installed for the rows with status 0 as well. There the request count at the end, not a
    // missing route, shows that the name was turned down locally.
    flow.Http->On("POST", "/api/identity/username",
                  [&](const HttpRequest&) { return FakeHttpTransport::Text(k.status, k.body); });
    flow.Start(graph);
    flow.NameChange().SetNewName(k.newName);
    // A leftover message makes the empty result of the Success row meaningful: the state has to
    // clear it, not merely leave it alone.
    flow.NameChange().SetResultMessage("stale");
    // Takes the gate's exit by hand. The player is not really signed out, so the request state
    // still finds a session.
    ASSERT_TRUE(flow.Harness->RequestExit("Root/Gate", "Signed Out"));
    ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); })) << k.newName;
    EXPECT_TRUE(flow.Left(k.exit)) << k.newName;
    EXPECT_EQ(flow.NameChange().ResultMessage(), k.result) << k.newName;
    // A row with an answer expects exactly one request, so a 400 must not be retried.
    EXPECT_EQ(flow.Requests("/api/identity/username"), k.status == 0 ? 0u : 1u) << k.newName;
  }
}

}  // namespace
}  // namespace FlowTests
