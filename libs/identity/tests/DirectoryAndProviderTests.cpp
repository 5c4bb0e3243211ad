// The user directory, the account providers' own answers and the registration of the core.
#include <atomic>

#include <fmt/format.h>

#include <Kelvora/Identity/Requests/Module.h>
#include <Kelvora/Identity/Requests/Requests.h>
#include <Kelvora/Identity/Requests/Responses.h>

#include "IdentityTestSupport.h"

namespace IdentityTests {
namespace {

// --- user directory -------------------------------------------------------------------------------

// The ids lookup answered from a table of known users: 2xx when all are known, else 404.
FakeHttpTransport::Handler IdsFrom(std::map<std::string, std::uint64_t> known,
                                   std::vector<std::string>* asked = nullptr) {
  // The table is copied into the handler, which outlives this call. The log is held as a raw
  // pointer, so the caller's vector must live as long as the handler can run.
  return [known, asked](const HttpRequest& r) {
    auto body = Zr::Json::FromText<Kelvora::Identity::Requests::UserIdsRequestBody>(
        r.Body, Kelvora::Identity::Requests::WireOptions());
    Kelvora::Identity::Requests::Responses::UserIdsResponseBody::Failure f;
    for (const auto& n : body->Usernames) {
      if (asked) asked->push_back(n);
      if (auto it = known.find(n); it != known.end())
        f.FoundUsers[n] = it->second;
      else
        f.NotFoundUsers.push_back(n);
    }
    // One unknown name turns the whole answer into a 404, but the names that were found still
    // travel in its body. With A and C known, a request for C and D gives 404 with C found and D
    // not found.
    if (!f.NotFoundUsers.empty())
      return FakeHttpTransport::Json(404, Zr::Json::ToText(f, Kelvora::Identity::Requests::WireOptions()));
    Kelvora::Identity::Requests::Responses::UserIdsResponseBody::Success s{f.FoundUsers};
    return FakeHttpTransport::Json(200, Zr::Json::ToText(s, Kelvora::Identity::Requests::WireOptions()));
  };
}

// Follows one name through three states: in flight, cached and cleared. The request count at each
// stage tells which of them answered.
TEST(UserDirectory, CachedNamesAnswerAtOnceAndQueriesInFlightAreJoined) {
  Core c;
  c.UseAndSync();
  c.Http->On("POST", "/api/identity/ids", IdsFrom({{"Ann", 1}}));
  // Holding the transport keeps the first request unanswered, so the second call is sure to meet a
  // query in flight.
  c.Http->Hold(true);
  std::vector<std::string> order;
  c.Identity->GetUserId("Ann", [&](std::uint64_t id) { order.push_back(fmt::format("first {0}", id)); }, {});
  c.Identity->GetUserId("Ann", [&](std::uint64_t id) { order.push_back(fmt::format("second {0}", id)); }, {});
  // Two callers but one held request: the second call was joined to the first instead of sending
  // its own.
  EXPECT_EQ(c.Http->HeldCount(), 1u);
  c.Http->Hold(false);
  c.Http->Release();
  ASSERT_TRUE(c.Pump([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"first 1", "second 1"}));
  // Cached now: the answer comes before the call returns, without a request.
  bool now = false;
  c.Identity->GetUserId("Ann", [&](std::uint64_t) { now = true; }, {});
  EXPECT_TRUE(now);
  EXPECT_EQ(c.Requests("/api/identity/ids"), 1u);
  // Clearing the id forgets both directions; asking again sends again.
  c.Identity->ClearUsernameCache({1});
  // The name was looked up but the id was cleared, so a new request here proves that the entry
  // from name to id went too.
  c.Identity->GetUserId("Ann", [&](std::uint64_t) { order.push_back("third"); }, {});
  ASSERT_TRUE(c.Pump([&] { return order.size() == 3; }));
  EXPECT_EQ(c.Requests("/api/identity/ids"), 2u);
}

// Puts each of three names in a different state before the batch: A is cached, B is in flight and
// C is unknown. Only C may cause a request from the batch itself.
TEST(UserDirectory, ABatchAsksOnlyForWhatIsNeitherCachedNorPending) {
  Core c;
  c.UseAndSync();
  std::vector<std::string> asked;
  c.Http->On("POST", "/api/identity/ids", IdsFrom({{"A", 1}, {"B", 2}, {"C", 3}}, &asked));
  bool cached = false;
  c.Identity->GetUserId("A", [&](std::uint64_t) { cached = true; }, {});
  ASSERT_TRUE(c.Pump([&] { return cached; }));
  c.Http->Hold(true);
  // Empty callbacks are accepted here; the call serves only to leave B pending.
  c.Identity->GetUserId("B", {}, {});
  std::map<std::string, std::uint64_t> found;
  c.Identity->GetUserIds({"A", "B", "C"}, [&](const auto& users) { found = users; }, {});
  c.Http->Hold(false);
  c.Http->Release();
  // The success callback must deliver the cached, joined and newly fetched names together in one
  // map, since the wait ends at the first non-empty result.
  ASSERT_TRUE(c.Pump([&] { return !found.empty(); }));
  EXPECT_EQ(found, (std::map<std::string, std::uint64_t>{{"A", 1}, {"B", 2}, {"C", 3}}));
  // A second A would mean that the cache was missed, and a second B that the pending query was not
  // joined.
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B", "C"}));  // one name per request
}

// Mixes a cached name, a name found by the request and an unknown one. The failure must report A
// and C as found although the 404 body speaks only of the names that were sent.
TEST(UserDirectory, ANotFoundAnswerTeachesTheCacheWhatItFound) {
  Core c;
  c.UseAndSync();
  c.Http->On("POST", "/api/identity/ids", IdsFrom({{"A", 1}, {"C", 3}}));
  bool warmed = false;
  c.Identity->GetUserId("A", [&](std::uint64_t) { warmed = true; }, {});
  ASSERT_TRUE(c.Pump([&] { return warmed; }));
  std::map<std::string, std::uint64_t> found;
  std::vector<std::string> missing;
  bool done = false;
  c.Identity->GetUserIds(
      {"A", "C", "D"}, {}, [&](std::shared_ptr<Api::Providers::IUserIdsFailureProvider> f) {
        // Both branches set done, so a wrong branch ends the wait and shows up in the comparisons
        // below instead of as a timeout.
        f->ProvideFailure([&](const auto& fu, const auto& nf) { found = fu, missing = nf, done = true; },
                          [&](std::int64_t, const std::string&) { done = true; });
      });
  ASSERT_TRUE(c.Pump([&] { return done; }));
  EXPECT_EQ(found, (std::map<std::string, std::uint64_t>{{"A", 1}, {"C", 3}}));
  EXPECT_EQ(missing, (std::vector<std::string>{"D"}));
}

// The batch depends on two requests that fail in different ways: 7 gets no answer at all and 8
// gets a 404. The transport failure wins, because a not-found report would claim to know something
// about 7.
TEST(UserDirectory, AJoinedTransportFailureMakesTheBatchAnErrorWithStatusZero) {
  Core c;
  c.UseAndSync();
  std::atomic<int> calls{0};
  // The first request is the one for 7, sent alone before the batch; the later one asks for 8.
  c.Http->On("POST", "/api/identity/names", [&](const HttpRequest&) {
    return ++calls == 1 ? HttpResponse::NoAnswer(Zr::Services::HttpFailure::Transport, "Connection refused")
                        : FakeHttpTransport::Json(404, R"({"found_users":{},"not_found_users":[8]})");
  });
  c.Http->Hold(true);
  c.Identity->GetUsername(7, {}, {}, true);
  std::string outcome;
  // The last argument skips the cache but not the queries in flight, so 7 still joins the pending
  // request and shares its failure.
  c.Identity->GetUsernames(
      {7, 8}, {},
      [&](std::shared_ptr<Api::Providers::IUsernamesFailureProvider> f) {
        f->ProvideFailure(
            [&](const auto&, const auto&) { outcome = "not found"; },
            [&](std::int64_t s, const std::string& t) { outcome = fmt::format("{0} {1}", s, t); });
      },
      true);
  c.Http->Hold(false);
  c.Http->Release();
  ASSERT_TRUE(c.Pump([&] { return !outcome.empty(); }));
  // Status 0 stands for a request without an HTTP answer; the text is the transport's own message.
  EXPECT_EQ(outcome, "0 Connection refused");
}

// Three calls for the same id, the first two skipping the cache. The second must send although the
// first has already filled the cache, and the third may use what is there, hence three names from
// two requests.
TEST(UserDirectory, NamesSkipTheCacheWhenAskedTo) {
  Core c;
  c.UseAndSync();
  c.Http->On("POST", "/api/identity/names", [](const HttpRequest&) {
    return FakeHttpTransport::Json(200, R"({"users":{"12":"Zed#0001"}})");
  });
  std::vector<std::string> names;
  c.Identity->GetUsername(
      12, [&](const std::string& n) { names.push_back(n); }, {}, true);
  ASSERT_TRUE(c.Pump([&] { return names.size() == 1; }));
  c.Identity->GetUsername(
      12, [&](const std::string& n) { names.push_back(n); }, {}, true);
  c.Identity->GetUsername(
      12, [&](const std::string& n) { names.push_back(n); }, {}, false);
  ASSERT_TRUE(c.Pump([&] { return names.size() == 3; }));
  EXPECT_EQ(c.Requests("/api/identity/names"), 2u);
  EXPECT_EQ(names[0], "Zed#0001");
}

// --- providers ------------------------------------------------------------------------------------

TEST(GuestAccount, RegistrationAnswersWithoutAGuidFailAndTheEventComesFirst) {
  // Pairs an HTTP answer with the calls it must cause, joined by a bar in the order in which they
  // arrive.
  struct Case {
    HttpResponse answer;
    std::string expected;
  };
  // A wrong key, an array and cut-off JSON all come with status 200, so they are reported with
  // status 0 and one common text. The 503 keeps its own status and body.
  const std::vector<Case> cases{
      {FakeHttpTransport::Json(200, R"({"guid":"g-1"})"), "event g-1|success g-1"},
      {FakeHttpTransport::Json(200, R"({"id":"g-1"})"),
       "failed 0 guid not found from response|error 0 guid not found from response"},
      {FakeHttpTransport::Json(200, R"(["g-1"])"),
       "failed 0 guid not found from response|error 0 guid not found from response"},
      {FakeHttpTransport::Json(200, R"({"guid":)"),
       "failed 0 guid not found from response|error 0 guid not found from response"},
      {FakeHttpTransport::Text(503, "busy"), "failed 503 busy|error 503 busy"},
  };
  for (const auto& k : cases) {
    // A fresh core for each case keeps the handlers and results of one case out of the next.
    Core c;
    c.Use();
    c.Http->On("GET", "/api/identity/guest/register", [&](const HttpRequest&) { return k.answer; });
    std::vector<std::string> calls;
    // The event handlers and the callbacks below write to the same list, which is what makes their
    // relative order visible.
    c.Identity->Guest()->SubscribeRegistered(
        Api::TextHandler([&](const std::string& g) { calls.push_back("event " + g); }));
    c.Identity->Guest()->SubscribeRegistrationFailed(Api::ErrorHandler(
        [&](std::int64_t s, const std::string& t) { calls.push_back(fmt::format("failed {0} {1}", s, t)); }));
    c.Identity->Guest()->Register(
        [&](const std::string& g) { calls.push_back("success " + g); },
        [&](std::int64_t s, const std::string& t) { calls.push_back(fmt::format("error {0} {1}", s, t)); });
    // Two entries are expected for each case: one event and one callback.
    ASSERT_TRUE(c.Pump([&] { return calls.size() == 2; })) << k.expected;
    EXPECT_EQ(calls[0] + "|" + calls[1], k.expected);
  }
}

// Covers two preconditions: a sign-in needs the scope that Use sets, and a link needs an access
// token. Both raise an exception in the call itself and do not go through the failure callback.
TEST(Providers, CallerErrorsAreRaisedBeforeAnythingIsSent) {
  Core c;
  // Before UseIdentity there is no scope.
  EXPECT_THROW(c.Identity->Guest()->SignIn("g", {}, {}), Zr::InvalidOperationException);
  EXPECT_THROW(c.Identity->Kelvora()->SignIn("a@b.c", "pw", true, {}, {}), Zr::InvalidOperationException);
  EXPECT_THROW(c.Identity->Google()->SignIn("code", true, {}, {}), Zr::InvalidOperationException);
  c.Use();
  // Written out instead of EXPECT_THROW because the message is checked as well. ADD_FAILURE marks
  // the case where nothing was thrown.
  try {
    c.Identity->Google()->Link("code", {}, {});
    ADD_FAILURE() << "a link without an access token went out";
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), "AccessToken is not present");
  }
  // Clock requests may go out once the core is in use, so they are taken off the total. One
  // request in all with one of them for the time leaves 0.
  EXPECT_EQ(c.Http->Requests().size() - c.Requests("/api/identity/time"), 0u);
}

TEST(Providers, PlatformSignInCarriesTheCredentialAndTheScopeInItsQuery) {
  Core c;
  c.Use();
  std::vector<std::string> seen;
  c.Http->On("GET", "/api/identity/apple/signin", [&](const HttpRequest& r) {
    // The dash stands in for an absent header, so a missing credential shows up as a plain
    // mismatch in the comparison.
    seen.push_back(r.Url + " " + r.Headers.Get("Authorization").value_or("-"));
    return FakeHttpTransport::Text(403, "no");
  });
  int failures = 0;
  c.Identity->Apple()->SignIn("apple-token", false, {}, [&](auto) { ++failures; });
  ASSERT_TRUE(c.Pump([&] { return failures == 1; }));
  // The credential is the whole header value, without a scheme word before it, and the flag is
  // written as False with a capital letter.
  EXPECT_EQ(seen, (std::vector<std::string>{"https://identity.test/api/identity/apple/"
                                            "signin?scope=zibbleraiders&staySignedIn=False apple-token"}));
}

// Checks that each status reaches exactly one of the four outcomes, and what a successful link
// changes in the session.
TEST(Providers, LinkAnswersReachTheirBranch) {
  struct Case {
    HttpResponse answer;
    std::string expected;
  };
  // 401 and 403 share the invalid branch, 409 means linked elsewhere, and 500 goes to the error
  // branch with its status and body. The JSON text null is a valid 200 that yields no object, so
  // it becomes an error with status 0 and the exception's text.
  const std::vector<Case> cases{
      {FakeHttpTransport::Json(200, R"({"id_token":")" + IdTokenFor(9, "Linked#0009", true) + R"("})"),
       "success"},
      {FakeHttpTransport::Text(401, "who"), "invalid"},
      {FakeHttpTransport::Text(403, "no"), "invalid"},
      {FakeHttpTransport::Text(409, "taken"), "elsewhere"},
      {FakeHttpTransport::Text(500, "down"), "error 500 down"},
      {FakeHttpTransport::Json(200, "null"), "error 0 FormatException: Failed to deserialize response"},
  };
  for (const auto& k : cases) {
    Core c;
    c.Use();
    // The expiry set next is counted from the server's time, so the clock has to be synchronised
    // first.
    ASSERT_TRUE(c.Pump([&] { return c.Time->IsSynchronized(); }));
    // Without an access token Link would throw before sending, as the caller error test above
    // shows.
    c.Session->SetAccessToken("bearer-9", c.ServerNow() + 1h);
    c.Http->On("POST", "/api/identity/google/link", [&](const HttpRequest& r) {
      // Two credentials travel apart: the session's token in the body and the platform's code in
      // the Authorization header.
      EXPECT_EQ(r.Body, R"({"identity_access_token":"bearer-9"})");
      EXPECT_EQ(r.Headers.Get("Authorization").value_or(""), "code-9");
      return k.answer;
    });
    std::vector<std::string> calls;
    c.Identity->Google()->Link(
        "code-9", [&] { calls.push_back("success"); },
        [&](std::shared_ptr<Api::Providers::IAccountLinkFailureProvider> f) {
          f->ProvideFailure([&] { calls.push_back("invalid"); }, [&] { calls.push_back("elsewhere"); },
                            [&](std::int64_t s, const std::string& t) {
                              calls.push_back(fmt::format("error {0} {1}", s, t));
                            });
        });
    ASSERT_TRUE(c.Pump([&] { return !calls.empty(); })) << k.expected;
    // Keeps pumping after the first callback, so that a second one would be caught by the size
    // check.
    c.Settle(5);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], k.expected);
    if (k.expected == "success") {
      // The id token in the answer updates the identity, and the login type becomes Google, while
      // the access token set before the link stays in use.
      EXPECT_TRUE(c.Identity->GetIdentity().GoogleLink);
      EXPECT_EQ(c.Identity->GetLoginType(), Api::LoginType::Google);
      EXPECT_EQ(c.Identity->GetAccessToken().RawToken(), "bearer-9");
    }
  }
}

TEST(KelvoraAccount, RegistrationRefusalsAndVerificationReachEventsFirst) {
  Core c;
  c.Use();
  c.Http->On("POST", "/api/identity/kv/register", [](const HttpRequest& r) {
    EXPECT_EQ(r.Body, R"({"email":"a@b.c","username":"Ann","password":"secret-1"})");
    return FakeHttpTransport::Text(409, "already registered");
  });
  // The id v/1 must arrive with its slash escaped; a bare slash would split it into two path
  // segments and miss this route.
  c.Http->On("GET", "/api/identity/kv/verify/v%2F1",
             [](const HttpRequest&) { return FakeHttpTransport::Text(404, "unknown id"); });
  std::vector<std::string> calls;
  auto& account = *c.Identity->Kelvora();
  account.SubscribeRegistrationFailed(Api::ErrorHandler(
      [&](std::int64_t s, const std::string& t) { calls.push_back(fmt::format("event {0} {1}", s, t)); }));
  account.SubscribeEmailVerificationFailed(
      Api::TextHandler([&](const std::string& t) { calls.push_back("event " + t); }));
  account.Register("a@b.c", "Ann", "secret-1", {}, [&](std::int64_t s, const std::string& t) {
    calls.push_back(fmt::format("failure {0} {1}", s, t));
  });
  account.VerifyEmail(
      "v/1", [&] { calls.push_back("verified"); },
      [&](const std::string& t) { calls.push_back("failure " + t); });
  // Each of the two failing requests gives one event and one callback, four entries together.
  ASSERT_TRUE(c.Pump([&] { return calls.size() == 4; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"event 409 already registered", "failure 409 already registered",
                                             "event unknown id", "failure unknown id"}));
}

// --- wire forms -----------------------------------------------------------------------------------

TEST(WireBodies, RequestsKeepTheirNamesAndOrder) {
  namespace R = Kelvora::Identity::Requests;
  Client::Module();
  const auto& o = R::WireOptions();
  // The bodies are compared as exact text, so renaming a field or changing the order of the
  // members fails here.
  EXPECT_EQ(Zr::Json::ToText(R::SigninKVAccountRequestBody{"e", "p", true, "s"}, o),
            R"({"email":"e","password":"p","stay_signed_in":true,"scope":"s"})");
  // An unset token is written as null; the key is not left out.
  EXPECT_EQ(Zr::Json::ToText(R::RefreshRequestBody{}, o), R"({"refresh_token":null})");
  EXPECT_EQ(Zr::Json::ToText(R::UsernamesRequestBody{{12, 13}}, o), R"({"user_ids":[12,13]})");
  // JSON object keys are strings, so the id 12 arrives quoted in the map but 13 is a plain number
  // in the list. Both must end up as integers.
  auto names = Zr::Json::FromText<R::Responses::NamesResponseBody::Failure>(
      R"({"found_users":{"12":"A"},"not_found_users":[13]})", o);
  EXPECT_EQ(names->FoundUsers.at(12), "A");
  EXPECT_EQ(names->NotFoundUsers, (std::vector<std::uint64_t>{13}));
}

// --- registration ---------------------------------------------------------------------------------

TEST(Registration, TheFacesResolveToTheSameObjects) {
  Core c;
  auto& p = *c.Provider;
  // Resolving twice must give the same pointer; a service created per call would split the session
  // state between its users.
  EXPECT_EQ(p.Resolve<Api::IIdentityService>(), p.Resolve<Api::IIdentityService>());
  // The cast to the interface comes before the comparison because a base part may lie at another
  // address than the whole object.
  EXPECT_EQ(p.Resolve<Api::IIdentityService>().get(), static_cast<Api::IIdentityService*>(c.Identity.get()));
  EXPECT_EQ(p.Resolve<Api::IIdentity>().get(), static_cast<Api::IIdentity*>(c.Session.get()));
  EXPECT_EQ(p.Resolve<Api::IStatus>().get(), static_cast<Api::IStatus*>(c.Status.get()));
  EXPECT_EQ(p.Resolve<Api::ISignIn>(), p.Resolve<Api::ISignIn>());
  EXPECT_EQ(p.Resolve<Api::IIdentities>(), p.Resolve<Api::IIdentities>());
}

// Leaves out one required service and checks that the start fails with a message naming it, before
// any work has been scheduled.
TEST(Registration, StartWithoutATokenStorageFailsFirstAndStartsNothing) {
  TestModule();
  auto services = std::make_shared<Kelvora::DependencyInjection::ServiceCollection>();
  Client::Extensions::DependencyInjection::AddIdentity(*services);
  // Kept by the test as well as by the container, so its job count can be read after the failed
  // start.
  auto scheduler = std::make_shared<ManualScheduler>();
  services->AddSingleton<Threading::IScheduler, ManualScheduler>([scheduler](auto&) { return scheduler; });
  auto provider = services->Build();
  try {
    Client::Extensions::DependencyInjection::UseIdentity(*provider, Core::Base, "zibbleraiders", "", nullptr);
    ADD_FAILURE() << "started without a token storage";
  } catch (const Zr::Exception& e) {
    EXPECT_NE(e.Message().find("ITokenStorage"), std::string::npos) << e.Message();
  }
  // No live job means that the check for the storage ran before the clock or the refresh was
  // scheduled.
  EXPECT_EQ(scheduler->Live(), 0);
  provider->Dispose();
}

}  // namespace
}  // namespace IdentityTests
