// The identity states against the local identity service, under a pumped dispatcher.
#include <Zr/Services/CurlHttpTransport.h>

#include "FlowFixture.h"

namespace FlowTests {
namespace {

using LocalServices::Identity::Testing::TemporaryIdentityServer;
using Zr::Services::Fault;
using Zr::Services::FaultKind;

// "Signed In" leaves from Wait straight to "Done", while "Signed Out" goes through the guest
// sign-in. Both of the guest state's success exits also lead to "Done", so tests that care about
// the route have to look at the trace lines of Wait and Guest.
const char* kFirstRun =
    R"({"entryPoints":["Start"],"exitPoints":["Done","Failed"],"screen":"Screens/Identity",
  "entryConnections":[{"point":"Start","targets":[{"state":"Wait","entry":"Entry"}]}],
  "states":[
    {"name":"Wait","class":"ZibbleRaiders.HSM.Identity.WaitForIdentity","exits":[
      {"point":"Signed Out","targets":[{"state":"Guest","entry":"Entry"}]},
      {"point":"Signed In","targets":[{"state":"Parent","entry":"Done"}]}]},
    {"name":"Guest","class":"ZibbleRaiders.HSM.Identity.Guest.GuestSignIn","exits":[
      {"point":"Success","targets":[{"state":"Parent","entry":"Done"}]},
      {"point":"Success - Account deletion cancelled","targets":[{"state":"Parent","entry":"Done"}]},
      {"point":"Error","targets":[{"state":"Parent","entry":"Failed"}]}]}]})";

// Takes the address and key from the running server. Declare the server before the flow, so that
// it is destroyed after it and still answers while the flow shuts down.
struct ServiceFlow : Flow {
  explicit ServiceFlow(TemporaryIdentityServer& server, std::chrono::milliseconds timeout = 15s,
                       const std::filesystem::path& seed = {})
      : Flow(Zr::Services::CreateCurlTransport(), server->BaseAddress(), server->PublicKeyXml(), timeout,
             seed) {}
};

TEST(IdentityFlow, ANewDeviceWaitsForTheIdentityThenSignsInAsANewGuest) {
  TemporaryIdentityServer server;
  ServiceFlow flow(server);
  flow.Start(kFirstRun);
  // Waits for whichever exit comes, so a run that ends in "Failed" stops here at once and fails on
  // the checks below instead of using up the whole time-out.
  ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
  const auto& trace = flow.Harness->Trace();
  EXPECT_TRUE(Has(trace, "exit Root/Wait (Signed Out)"));
  EXPECT_TRUE(Has(trace, "exit Root/Guest (Success)"));
  EXPECT_TRUE(flow.Left("Done"));
  EXPECT_EQ(flow.Identity->ServiceStatus(), Api::Status::SignedIn);
  // rfind with position 0 tests for a prefix; what follows "Guest#" is up to the service.
  EXPECT_EQ(flow.Identity->GetIdentity().Username.rfind("Guest#", 0), 0u);
  std::string guid;
  ASSERT_TRUE(ZibbleRaiders::HSM::Identity::Guest::GuestSignIn::TryGetGuestCredentials(guid));
  // The text form of a GUID: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(guid.size(), 36u);
}

TEST(IdentityFlow, TheNextStartRestoresTheSessionWithoutSigningInAgain) {
  TemporaryIdentityServer server;
  LocalServices::Identity::Testing::TemporaryFolder keep;
  std::uint64_t user = 0;
  {
    ServiceFlow flow(server);
    flow.Start(kFirstRun);
    ASSERT_TRUE(flow.TickUntil([&] { return flow.Left("Done"); }));
    user = flow.Identity->GetIdentity().UserId;
    // Copied while the first flow is alive, because its temporary folder disappears with it. The
    // second flow gets a folder of its own, seeded from this copy.
    std::filesystem::copy(
        flow.Data(), keep.Path(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
  ServiceFlow flow(server, 15s, keep.Path());
  flow.Start(kFirstRun);
  ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
  EXPECT_TRUE(Has(flow.Harness->Trace(), "exit Root/Wait (Signed In)"));
  // The same user id alone would not prove a restored session, since a guest sign-in with the kept
  // guest id could give it too; the guest state must not be entered at all.
  EXPECT_FALSE(Has(flow.Harness->Trace(), "enter Root/Guest"));
  EXPECT_EQ(flow.Identity->GetIdentity().UserId, user);
}

// Each fault of the service's controls ends the guest sign-in in its "Error" exit once, with the
// status and text in the popup context; nothing hangs and nothing crashes.
TEST(IdentityFlow, ServiceFaultsEndInTheErrorExitWithTheirStatus) {
  struct Case {
    const char* name;
    const char* method;
    const char* route;
    Fault fault;
    std::string message;  // the popup's Message starts with it
  };
  // The number before the colon is the HTTP status of a refusal. It is 0 where no usable answer
  // arrived: a time-out, a dropped connection or a body that could not be read.
  const std::vector<Case> cases{
      {"500",
       "POST",
       "/api/identity/guest/signin",
       {.Kind = FaultKind::Status, .Status = 500, .Body = "Injected failure"},
       "500: Injected failure"},
      {"401",
       "POST",
       "/api/identity/guest/signin",
       {.Kind = FaultKind::Status, .Status = 401, .Body = "Who are you"},
       "401: Who are you"},
      {"time-out",
       "POST",
       "/api/identity/guest/signin",
       {.Kind = FaultKind::Delay, .Delay = 3000ms},
       "0: The sign-in service did not answer in time. Please try again."},
      {"malformed body",
       "POST",
       "/api/identity/guest/signin",
       {.Kind = FaultKind::MalformedBody},
       "0: FormatException"},
      {"connection dropped",
       "POST",
       "/api/identity/guest/signin",
       {.Kind = FaultKind::DropConnection},
       "0: Could not reach the sign-in service. Check your connection and try again."},
      {"malformed registration",
       "GET",
       "/api/identity/guest/register",
       {.Kind = FaultKind::MalformedBody},
       "0: guid not found from response"},
      {"refused registration",
       "GET",
       "/api/identity/guest/register",
       {.Kind = FaultKind::Status, .Status = 503, .Body = "Busy"},
       "503: Busy"},
  };
  TemporaryIdentityServer server;
  // A device that has a guest id already: the sign-in cases send nothing but the sign-in.
  LocalServices::Identity::Testing::TemporaryFolder knownGuest;
  {
    // Signs in once without faults to obtain a guest id. Just guest.dat is kept and not the
    // session, so the cases still pass through "Signed Out" into the guest state.
    ServiceFlow first(server);
    first.Start(kFirstRun);
    ASSERT_TRUE(first.TickUntil([&] { return first.Left("Done"); }));
    std::filesystem::copy_file(first.Data() / "guest.dat", knownGuest.Path() / "guest.dat");
  }
  for (const auto& k : cases) {
    // Registration cases start with an empty folder, which makes the guest state ask for a new id
    // and so meet the fault on that route.
    const bool signInRoute = std::string(k.route).find("signin") != std::string::npos;
    // The injected delay of 3000 ms has to exceed the client's time-out, hence 1000 ms here; the
    // other cases keep 15 s so that a slow machine does not turn them into time-outs.
    const bool timeOut = k.fault.Kind == FaultKind::Delay;
    ServiceFlow flow(server, timeOut ? 1000ms : 15s,
                     signInRoute ? knownGuest.Path() : std::filesystem::path());
    // The server is shared by all cases, so the previous fault is removed first. The new one is in
    // place before Start, ahead of the guest state's request.
    server->Controls().Clear();
    server->Controls().Inject(k.method, k.route, k.fault);
    flow.Start(kFirstRun);
    ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); })) << k.name;
    // The condition never holds, so this simply runs frames for 50 ms; its result is of no
    // interest.
    flow.TickUntil([] { return false; }, 50ms);  // a second answer would show now
    const auto& trace = flow.Harness->Trace();
    EXPECT_TRUE(flow.Left("Failed")) << k.name;
    EXPECT_EQ(Count(trace, "exit Root/Guest ("), 1) << k.name;
    EXPECT_EQ(flow.Popup().Header(), "SignInFail") << k.name;
    EXPECT_EQ(flow.Popup().Message().rfind(k.message, 0), 0u) << k.name << ": " << flow.Popup().Message();
    EXPECT_NE(flow.Identity->ServiceStatus(), Api::Status::SignedIn) << k.name;
    // Only a refused guest id is forgotten; a failed sign-in keeps it for the next try.
    EXPECT_EQ(flow.GuestFileExists(), signInRoute) << k.name;
  }
}

TEST(IdentityFlow, AnUnreachableServiceLetsTheFlowGoOnSignedOut) {
  // A port nothing listens on.
  std::string base;
  {
    // The server lives just long enough to yield an address; after this block nothing of ours
    // answers there.
    TemporaryIdentityServer gone;
    base = gone->BaseAddress();
  }
  Flow flow(Zr::Services::CreateCurlTransport(), base, "", 500ms);
  flow.Start(kFirstRun);
  ASSERT_TRUE(flow.TickUntil([&] { return flow.LeftAny(); }));
  // Wait takes "Signed Out" although the status is UnableToConnect. The guest sign-in is then
  // tried, fails as well, and its error exit leads to "Failed".
  EXPECT_TRUE(Has(flow.Harness->Trace(), "exit Root/Wait (Signed Out)"));
  EXPECT_EQ(flow.Identity->ServiceStatus(), Api::Status::UnableToConnect);
  EXPECT_TRUE(flow.Left("Failed"));
  // A reason a player can read, not the transport's text with its addresses.
  EXPECT_EQ(flow.Popup().Message(),
            "0: Could not reach the sign-in service. Check your connection and try again.");
}

}  // namespace
}  // namespace FlowTests
