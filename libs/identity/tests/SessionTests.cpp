// The session handler's refresh loop, the server clock and the sign-in processing, over a fake
// transport and virtual time.
#include <atomic>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "IdentityTestSupport.h"

namespace IdentityTests {
namespace {

using Api::Status;

// A token "signed" with HMAC-SHA256 keyed by `secret`: what an attacker who knows the public key
// can make.
std::string HmacToken(const std::string& signingInput, const std::string& secret) {
  // EVP_MAX_MD_SIZE fits the largest digest, while HMAC writes the real size to length (32 bytes
  // for SHA-256). Only that many bytes may be encoded, as the rest of the buffer is uninitialised.
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac, &length);
  return signingInput + "." +
         Zr::Services::Base64Encode(std::string(reinterpret_cast<char*>(mac), length), true);
}

std::string RefreshBody(const std::string& access, Api::UtcTime expires, const std::string& refresh) {
  // The expires_at placeholder stands without quotes because Iso returns the date already quoted.
  return fmt::format(R"({{"access_token":"{0}","refresh_token":"{1}","expires_at":{2}}})", access, refresh,
                     Iso(expires));
}

// Expiry times in the tests start from this instant, the one the fake time endpoint reports, and
// not from the machine's clock.
Api::UtcTime ServerStart() { return Api::UtcTime(std::chrono::milliseconds(Core::ServerMillis)); }

// A core with a stored session: refresh token "r0", id token of user 42, login type Google.
struct Restored : Core {
  // Atomic because the handlers raise the counters while the test's thread reads them in its Pump
  // conditions.
  std::atomic<int> signedIn{0};
  std::atomic<int> signedOut{0};
  // The base constructor has built the container but not started it, so the stored session and
  // both subscriptions are in place before Use can restore anything.
  Restored() {
    Storage->Set(Client::Tokens::RefreshTokenKey, "r0");
    Storage->Set(Client::Tokens::IdTokenKey, IdTokenFor(42, "Alpha#1234", true));
    Storage->SetLoginType(Api::LoginType::Google);
    Identity->SubscribeSignedIn(Api::EventHandler([this] { ++signedIn; }));
    Identity->SubscribeSignedOut(Api::EventHandler([this] { ++signedOut; }));
  }
};

TEST(SessionRestore, NoStoredRefreshTokenSignsOutWithoutARequest) {
  Core c;
  c.Use();
  ASSERT_TRUE(c.Pump([&] { return c.Status->ServiceStatus() == Status::SignedOut; }));
  // Gives a stray request time to go out; without this wait a count of 0 might only mean that the
  // test looked too early.
  c.Settle();
  EXPECT_EQ(c.Requests("/api/identity/refresh"), 0u);
  EXPECT_TRUE(c.Time->IsSynchronized());
}

// The refresh answer has no id token, so user 42, the name and the Google link can only come from
// the stored one. Access and refresh tokens come from the answer.
TEST(SessionRestore, StoredRefreshTokenRefreshesOnceAndSignsIn) {
  Restored c;
  c.Http->On("POST", "/api/identity/refresh", [](const HttpRequest& r) {
    EXPECT_EQ(r.Body, R"({"refresh_token":"r0"})");
    return FakeHttpTransport::Json(200, RefreshBody("a1", ServerStart() + 1h, "r1"));
  });
  c.Use();
  ASSERT_TRUE(c.Pump([&] { return c.signedIn == 1; }));
  // Settle does not move virtual time, so the one-hour token stays far from its next refresh and
  // the request count must remain 1.
  c.Settle();
  EXPECT_EQ(c.signedIn, 1);
  EXPECT_EQ(c.Status->ServiceStatus(), Status::SignedIn);
  EXPECT_EQ(c.Requests("/api/identity/refresh"), 1u);
  EXPECT_EQ(c.Identity->GetIdentity().UserId, 42u);
  EXPECT_EQ(c.Identity->GetIdentity().Username, "Alpha#1234");
  EXPECT_TRUE(c.Identity->GetIdentity().GoogleLink);
  EXPECT_EQ(c.Identity->GetLoginType(), Api::LoginType::Google);
  EXPECT_EQ(c.Identity->GetAccessToken().RawToken(), "a1");
  EXPECT_EQ(c.Storage->Get(Client::Tokens::RefreshTokenKey), "r1");  // the rotated token is kept
}

// An answer of 403 ends the session for good: both tokens and the login type go. The next test
// shows the contrast, where no answer at all leaves the stored session in place.
TEST(SessionRestore, RefusedRefreshClearsTheStoredSession) {
  Restored c;
  c.Http->On("POST", "/api/identity/refresh",
             [](const HttpRequest&) { return FakeHttpTransport::Text(403, "no"); });
  c.Use();
  ASSERT_TRUE(c.Pump([&] { return c.signedOut == 1; }));
  EXPECT_EQ(c.Status->ServiceStatus(), Status::SignedOut);
  EXPECT_FALSE(c.Storage->Has(Client::Tokens::RefreshTokenKey));
  EXPECT_FALSE(c.Storage->Has(Client::Tokens::IdTokenKey));
  EXPECT_EQ(c.Storage->LoginType(), Api::LoginType::None);
}

TEST(SessionRestore, UnreachableServiceKeepsTheSessionAndRetriesEvery19Seconds) {
  Restored c;
  std::atomic<int> attempts{0};
  c.Http->On("POST", "/api/identity/refresh", [&](const HttpRequest&) {
    // Attempts 1 and 2 get no answer and attempt 3 succeeds, which is why exactly two 19-second
    // delays are expected below.
    return ++attempts < 3
               ? HttpResponse::NoAnswer(Zr::Services::HttpFailure::Transport, "Couldn't connect to server")
               : FakeHttpTransport::Json(200, RefreshBody("a1", ServerStart() + 2h, "r1"));
  });
  c.Use();
  ASSERT_TRUE(c.Pump([&] { return c.Status->ServiceStatus() == Status::UnableToConnect; }));
  EXPECT_TRUE(c.Storage->Has(Client::Tokens::RefreshTokenKey));
  EXPECT_TRUE(c.Log->Contains("error: Couldn't connect to server"));
  ASSERT_TRUE(c.Pump([&] { return c.signedIn == 1; }));
  int retries = 0;
  // The comparison adds 1 for a match and 0 otherwise. The delays are the virtual ones the client
  // asked for, so none of them is waited out in real time.
  for (auto d : c.Scheduler->Delays()) retries += d == 19s;
  EXPECT_EQ(retries, 2);
}

TEST(SessionRestore, UnexpectedFailuresBackOffOneSecondMoreEachTimeUpTo16) {
  Restored c;
  std::atomic<int> attempts{0};
  c.Http->On("POST", "/api/identity/refresh", [&](const HttpRequest&) {
    // Eighteen failures carry the wait past its cap: 1 s, 2 s and so on up to 16 s for the
    // sixteenth, then 16 s twice more.
    return ++attempts <= 18 ? FakeHttpTransport::Text(500, "boom")
                            : FakeHttpTransport::Json(200, RefreshBody("a1", ServerStart() + 2h, "r1"));
  });
  c.Use();
  // The waits add up to 168 s of virtual time (136 s for 1 to 16, plus 32 s), which Pump has to
  // cross within 10 s of real time.
  ASSERT_TRUE(c.Pump([&] { return c.signedIn == 1; }, 10s));
  // The range drops the 100 ms polls for the clock, which are recorded in the same list. What
  // remains is in the order the delays were requested, so the index gives the failure's number.
  std::vector<std::chrono::milliseconds> backoff;
  for (auto d : c.Scheduler->Delays())
    if (d >= 1s && d <= 16s) backoff.push_back(d);
  ASSERT_GE(backoff.size(), 18u);  // then the 5-second poll of the live session
  for (int i = 0; i < 18; ++i) EXPECT_EQ(backoff[i], std::chrono::seconds(std::min(16, i + 1))) << i;
  EXPECT_TRUE(c.Log->Contains("InternalServerError - boom"));
}

TEST(SessionRestore, ASignInThatCameFirstKeepsItsSessionAgainstTheStoredOne) {
  Restored c;
  // While this is false the time endpoint answers 503, so restoring the stored session has to wait
  // and the guest sign-in gets in first.
  std::atomic<bool> clock{false};
  c.Http->On("GET", "/api/identity/time", [&](const HttpRequest&) {
    return clock ? FakeHttpTransport::Text(200, std::to_string(Core::ServerMillis))
                 : FakeHttpTransport::Text(503, "later");
  });
  c.Http->On("POST", "/api/identity/guest/signin", [](const HttpRequest&) {
    return FakeHttpTransport::Json(
        200, SignInBody(IdTokenFor(77, "Fresh#0077"), "a-new", ServerStart() + 2h, "r-new"));
  });
  c.Use();
  bool signedIn = false;
  c.Identity->Guest()->SignIn("g", [&](bool) { signedIn = true; }, {});
  ASSERT_TRUE(c.Pump([&] { return signedIn; }));
  // Only now can the restore go on. It must notice the newer session and leave "r0" unused, or
  // user 42 would replace user 77.
  clock = true;
  ASSERT_TRUE(c.Pump([&] { return c.Time->IsSynchronized(); }));
  c.Settle();
  // A condition that never holds makes Pump run its full 200 ms and move virtual time, so a late
  // restore would show. At three rounds of 100 us per step that is at most some 660 steps; with
  // 5-second polls about 55 minutes pass, well short of the 100 minutes after which a two-hour
  // token is due.
  c.Pump([] { return false; }, 200ms);
  EXPECT_EQ(c.Status->ServiceStatus(), Status::SignedIn);
  EXPECT_EQ(c.Identity->GetIdentity().UserId, 77u);
  EXPECT_EQ(c.Session->GetRefreshToken(), "r-new");
  EXPECT_EQ(c.Requests("/api/identity/refresh"), 0u);
}

TEST(SessionRefresh, ATokenDueIn30MinutesIsRefreshedInTheLastFiveSecondsBeforeTwentyMinutesLeft) {
  Restored c;
  std::vector<Api::UtcTime> refreshedAt;
  std::mutex m;
  // The handler and the Pump condition below can touch the list from different threads, hence the
  // mutex on both sides.
  c.Http->On("POST", "/api/identity/refresh", [&](const HttpRequest&) {
    std::lock_guard lock(m);
    // Reading the server time here relies on the loop waiting for the clock before it sends a
    // refresh; UtcNow throws until the first synchronisation.
    refreshedAt.push_back(c.ServerNow());
    // The first answer lives 30 minutes, the second much longer.
    const auto expires = refreshedAt.size() == 1 ? c.ServerNow() + 30min : c.ServerNow() + 24h;
    return FakeHttpTransport::Json(200, RefreshBody("a", expires, "r"));
  });
  c.Use();
  ASSERT_TRUE(c.Pump([&] {
    std::lock_guard lock(m);
    return refreshedAt.size() == 2;
  }));
  // A 30-minute token reaches twenty minutes left after 10 minutes. The loop looks every 5
  // seconds, so if it just misses that point it acts at the next look, at most 5 seconds later.
  // The difference is in virtual time: 120 polls take only a fraction of a second to pump through.
  const auto early = refreshedAt[1] - refreshedAt[0];
  EXPECT_GE(early, 10min);
  EXPECT_LE(early, 10min + 5s);
}

TEST(SessionAccessToken, AnExpiredTokenIsReturnedAndRestartsAnEndedLoop) {
  Core c;
  c.Use();
  ASSERT_TRUE(c.Pump([&] { return c.Status->ServiceStatus() == Status::SignedOut; }));
  c.Session->ServiceStop();
  // The first loop must really be over; otherwise the last check would pass on the old task
  // without proving a restart.
  ASSERT_TRUE(c.Pump([&] { return c.Session->RefreshTask().IsCompleted(); }));
  // One minute in the past by the server's clock, so the token counts as expired as soon as it is
  // set.
  c.Session->SetAccessToken("old", c.ServerNow() - 1min);
  EXPECT_EQ(c.Identity->GetAccessToken().RawToken(), "old");
  // An unfinished task here means that GetAccessToken put a new loop in place of the completed
  // one.
  EXPECT_FALSE(c.Session->RefreshTask().IsCompleted());
}

TEST(SessionAccessToken, BeforeTheFirstClockSyncTheTokenIsReturnedAndTheLoopWaitsForTheClock) {
  // Without the default time answer, the test's own handler decides when the clock becomes
  // available.
  Core c(false);
  std::atomic<bool> timeUp{false};
  c.Http->On("GET", "/api/identity/time", [&](const HttpRequest&) {
    return timeUp ? FakeHttpTransport::Text(200, std::to_string(Core::ServerMillis))
                  : FakeHttpTransport::Text(503, "starting");
  });
  c.Use();
  ASSERT_TRUE(c.Pump([&] { return c.Status->ServiceStatus() == Status::UnableToConnect; }));
  ASSERT_FALSE(c.Time->IsSynchronized());
  // An expiry cannot be judged before the clock is known. The next line shows that UtcNow throws
  // in this state, and that exception must not reach callers who only ask for the token.
  EXPECT_NO_THROW(EXPECT_EQ(c.Identity->GetAccessToken().RawToken(), ""));
  EXPECT_THROW(c.Time->UtcNow(), Zr::InvalidOperationException);
  timeUp = true;
  // This core has no stored refresh token, so once the clock answers the loop has nothing to
  // restore and settles on SignedOut.
  ASSERT_TRUE(c.Pump([&] { return c.Status->ServiceStatus() == Status::SignedOut; }));
}

// Restoring waits for the clock, and goes on with its answer, not at its next 100 ms poll.
TEST(SessionRestore, TheClocksAnswerEndsTheWaitForItAtOnce) {
  Restored c;
  std::atomic<bool> answer{false};
  // The handler blocks in real time and not in a scheduler delay. Its worker therefore does not
  // count as asleep, AllAsleep stays false while the request is out, and Pump cannot move the
  // clock past the poll.
  c.Http->On("GET", "/api/identity/time", [&](const HttpRequest&) {
    while (!answer) std::this_thread::sleep_for(1ms);
    return FakeHttpTransport::Text(200, std::to_string(Core::ServerMillis));
  });
  c.Use();
  // The loop sleeps on its poll while the clock's request is out.
  ASSERT_TRUE(c.Pump([&] {
    // Delays returns a copy, so both iterators have to come from this one local vector.
    const auto d = c.Scheduler->Delays();
    return std::find(d.begin(), d.end(), 100ms) != d.end();
  }));
  const auto before = c.Scheduler->Monotonic();
  answer = true;
  // No virtual time passes: only the clock's answer can wake the loop.
  const auto end = std::chrono::steady_clock::now() + 10s;
  // Drains by hand because Pump would advance the clock once every worker sleeps. The 100 ms poll
  // could then end by itself and hide a missing wake-up.
  while (c.Status->ServiceStatus() != Status::RefreshingAccessToken &&
         std::chrono::steady_clock::now() < end) {
    c.Dispatcher->Drain();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(c.Status->ServiceStatus(), Status::RefreshingAccessToken);
  // An unchanged clock proves that the wait ended through the answer and not through its deadline.
  EXPECT_EQ(c.Scheduler->Monotonic(), before);
}

TEST(ServerClock, RetriesWithGrowingWaitsUntilTheTimeArrives) {
  Core c(false);
  std::atomic<int> calls{0};
  c.Http->On("GET", "/api/identity/time", [&](const HttpRequest&) {
    // Calls 1 to 3 fail and call 4 brings the time, so three waits lie between them.
    return ++calls <= 3 ? FakeHttpTransport::Text(503, "busy")
                        : FakeHttpTransport::Text(200, "1700000000000");
  });
  c.Use();
  ASSERT_TRUE(c.Pump([&] { return c.Time->IsSynchronized(); }));
  std::vector<std::chrono::milliseconds> waits;
  // Waits under a second belong to the session loop, which polls for the clock every 100 ms at the
  // same time.
  for (auto d : c.Scheduler->Delays())
    if (d >= 1s) waits.push_back(d);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 3s}));
  // UnableToConnect stands until the session loop writes its own status.
  EXPECT_EQ(c.Time->UtcNow(), ServerStart());
  // Six virtual seconds went by in the retries, yet the time read just above is exactly the
  // server's: it counts from the answer. From there it follows the scheduler's clock, so 1500 ms
  // more there is 1500 ms more here.
  c.Scheduler->Advance(1500ms);
  EXPECT_EQ(c.Time->UtcNow(), ServerStart() + 1500ms);
}

TEST(ServerClock, ASynchronisationStartedWhileOneRunsDoesNothing) {
  Core c;
  // Holding the answer back keeps the synchronisation begun by Use running while the two further
  // calls arrive. If it could finish first, those calls would be free to start new ones.
  c.Http->Hold(true);
  c.Use();
  c.Time->SynchronizeTime();
  c.Time->SynchronizeTime();
  // The request goes out from a worker: wait for it, then a moment for a second one.
  ASSERT_TRUE(c.Pump([&] { return c.Http->HeldCount() >= 1; }));
  c.Settle();
  EXPECT_EQ(c.Http->HeldCount(), 1u);
  c.Http->Hold(false);
  c.Http->Release();
  ASSERT_TRUE(c.Pump([&] { return c.Time->IsSynchronized(); }));
}

TEST(ServerClock, AnUnreadableTimeIsRetriedWithoutClaimingTheServiceIsUnreachable) {
  Core c(false);
  std::atomic<int> calls{0};
  c.Http->On("GET", "/api/identity/time", [&](const HttpRequest&) {
    // The first answer is a 200 whose text is no number. The service was reached, so the client
    // has to retry without the UnableToConnect status that a 503 brings.
    return ++calls == 1 ? FakeHttpTransport::Text(200, "soon")
                        : FakeHttpTransport::Text(200, "1700000000000");
  });
  c.Use();
  ASSERT_TRUE(c.Pump([&] { return c.Time->IsSynchronized(); }));
  EXPECT_NE(c.Status->ServiceStatus(), Status::UnableToConnect);
}

// --- id tokens ------------------------------------------------------------------------------------

TEST(SessionIdentity, OnlyRs256SignaturesOfTheConfiguredKeyAreAccepted) {
  Core c;
  c.Use();
  // This header names no algorithm at all; joined with the claims and a trailing dot it makes a
  // token whose signature part is empty.
  const std::string header = Zr::Services::Base64Encode(R"({"alg":"none","typ":"JWT"})", true);
  const std::string claims = Zr::Services::Base64Encode(R"({"sub":7,"username":"Mallory"})", true);
  struct Case {
    const char* name;
    std::string token;
  };
  const std::string hmacHeader = Zr::Services::Base64Encode(R"({"alg":"HS256","typ":"JWT"})", true);
  // The claims are readable in every case but the last, so what must fail is the signature. The
  // two HS256 tokens use the key's own text as the shared secret: they would pass a verifier that
  // let the token's header choose the algorithm and fed it the configured key.
  const std::vector<Case> forged{
      {"other key", Zr::Services::SignToken(OtherKey(), R"({"sub":7,"username":"Mallory"})")},
      {"none", header + "." + claims + "."},
      {"HS256 keyed with the public key", HmacToken(hmacHeader + "." + claims, TestKey().ToPublicPem())},
      {"HS256 keyed with the key's XML", HmacToken(hmacHeader + "." + claims, TestKey().ToXml())},
      {"garbage", "not-a-token"},
  };
  for (const auto& f : forged) {
    // Passing true asks for the token to be stored as well. The exception has to come before any
    // change, so the user id stays 0 and, as checked after the loop, nothing is saved.
    EXPECT_THROW(c.Session->SetIdentity(f.token, true), Zr::Services::SecurityTokenException) << f.name;
    EXPECT_EQ(c.Identity->GetIdentity().UserId, 0u) << f.name;
  }
  EXPECT_FALSE(c.Storage->Has(Client::Tokens::IdTokenKey));
}

TEST(SessionIdentity, TheKeySettingIsCheckedAtStartAndTheShippedKeyPasses) {
  {
    // No setting: the deployment's own key, which the test key's tokens do not match.
    Core c;
    Client::Extensions::DependencyInjection::UseIdentity(*c.Provider, c.Base, "zibbleraiders", "", c.Log);
    EXPECT_THROW(c.Session->SetIdentity(IdTokenFor(42, "Alpha#1234", false), false),
                 Zr::Services::SecurityTokenException);
  }
  // A damaged setting stops the start instead of refusing every id token later.
  const std::string xml = TestKey().PublicKey().ToXml();
  // Keeps the XML up to the exponent element and puts another exponent in its place. The document
  // keeps its shape and only the value is bad, so checking the tags alone would not catch it.
  const std::string exponentZero =
      xml.substr(0, xml.find("<Exponent>")) + "<Exponent>AA==</Exponent></RSAKeyValue>";
  Core c;
  // The exception comes from UseIdentity itself, before any token is looked at.
  EXPECT_THROW(Client::Extensions::DependencyInjection::UseIdentity(*c.Provider, c.Base, "zibbleraiders",
                                                                    exponentZero, c.Log),
               Zr::FormatException);
}

TEST(SessionIdentity, AnExpiredButSignedIdTokenIsAcceptedAndItsClaimsRead) {
  Core c;
  c.Use();
  // The user id is the largest 64-bit unsigned value, 2^64 - 1, which a detour through a signed
  // integer or a double would change. An exp of 1000 lies 1000 seconds after the start of 1970, so
  // the token is long expired.
  c.Session->SetIdentity(IdTokenFor(18446744073709551615ull, "Max#0001", false, R"(,"exp":1000)"), true);
  EXPECT_EQ(c.Identity->GetIdentity().UserId, 18446744073709551615ull);
  // The createdAt claim that IdTokenFor writes counts seconds, unlike the time endpoint, which
  // answers in milliseconds.
  EXPECT_EQ(c.Identity->GetIdentity().CreatedAt, Api::UtcTime(std::chrono::seconds(1600000000)));
  EXPECT_TRUE(c.Storage->Has(Client::Tokens::IdTokenKey));
  // The user id may come as a string of digits.
  c.Session->SetIdentity(Zr::Services::SignToken(TestKey(), R"({"sub":"99","username":"S"})"), false);
  EXPECT_EQ(c.Identity->GetIdentity().UserId, 99u);
  // The signature is good but the id is negative and cannot be an unsigned number, so the error is
  // a FormatException and not a SecurityTokenException.
  EXPECT_THROW(c.Session->SetIdentity(Zr::Services::SignToken(TestKey(), R"({"sub":"-1"})"), false),
               Zr::FormatException);
  c.Session->SetIdentity("", true);
  EXPECT_EQ(c.Identity->GetIdentity(), Api::Models::Identity{});
  EXPECT_FALSE(c.Storage->Has(Client::Tokens::IdTokenKey));
}

// --- name change and deletion ---------------------------------------------------------------------

TEST(SessionAccount, NameChangeAnswersReachExactlyOneCallback) {
  // A status of 0 stands for a transport failure without any HTTP answer; the handler below turns
  // it into NoAnswer.
  struct Case {
    int status;
    std::string body;
    const char* expected;
  };
  // A 400 splits by its text: the profanity message has its own callback, other texts go to the
  // error callback with code 400. Code 0 marks failures that are not an HTTP error status: an
  // unreadable body, an id token of the wrong key, or no answer.
  const std::vector<Case> cases{
      {200, R"({"id_token":")" + IdTokenFor(5, "Neo#0042") + R"("})", "success"},
      {400, "The name contains profanity", "profanity"},
      {400, "Special characters are not allowed", "error 400 Special characters are not allowed"},
      {200, "null", "error 0 Failed to deserialize 'ChangeNameResponseBody'"},
      {200, R"({"id_token":")" + Zr::Services::SignToken(OtherKey(), "{}") + R"("})", "error 0"},
      {0, "", "error 0 Injected"},
  };
  for (const auto& k : cases) {
    // A fresh core for each case keeps handlers, tokens and identity from carrying over into the
    // next one.
    Core c;
    c.Use();
    // ServerNow below throws until the clock is synchronised.
    ASSERT_TRUE(c.Pump([&] { return c.Time->IsSynchronized(); }));
    c.Session->SetAccessToken("bearer-1", c.ServerNow() + 1h);
    c.Http->On("POST", "/api/identity/username", [&](const HttpRequest& r) {
      EXPECT_EQ(r.Headers.Get("Authorization").value_or(""), "Bearer bearer-1");
      EXPECT_EQ(r.Body, R"({"new_username":"Neo"})");
      return k.status == 0 ? HttpResponse::NoAnswer(Zr::Services::HttpFailure::Transport, "Injected")
                           : FakeHttpTransport::Text(k.status, k.body);
    });
    std::vector<std::string> calls;
    c.Identity->ChangeUsername(
        "Neo", [&] { calls.push_back("success"); }, [&] { calls.push_back("profanity"); },
        [&](std::int64_t s, const std::string& t) { calls.push_back(fmt::format("error {0} {1}", s, t)); });
    ASSERT_TRUE(c.Pump([&] { return !calls.empty(); })) << k.body;
    // Leaves room for a wrong second callback to arrive before the calls are counted.
    c.Settle(5);
    ASSERT_EQ(calls.size(), 1u) << k.body;
    // rfind from position 0 compares only the start, so "error 0" accepts any message after the
    // code while "error 0 Injected" also fixes its text.
    EXPECT_EQ(calls[0].rfind(k.expected, 0), 0u) << calls[0];
    if (std::string(k.expected) == "success") {
      EXPECT_EQ(c.Identity->GetIdentity().Username, "Neo#0042");
    }
  }
}

TEST(SessionAccount, ConfirmedDeletionReportsTheDateAndSignsOut) {
  Core c;
  c.Use();
  // Lets the sign-out at start pass before the handlers are attached, so the "signed out" recorded
  // below can only come from the deletion.
  ASSERT_TRUE(c.Pump([&] { return c.Status->ServiceStatus() == Status::SignedOut; }));
  c.Session->SetAccessToken("bearer-1", c.ServerNow() + 1h);
  c.Session->SetRefreshToken("r1");
  c.Http->On("GET", "/api/identity/delete", [](const HttpRequest&) {
    return FakeHttpTransport::Json(200, R"({"deletion_date":"2030-01-02T03:04:05Z"})");
  });
  std::vector<std::string> order;
  c.Identity->SubscribeAccountMarkedToBeDeleted(
      Api::DateTimeHandler([&](Api::UtcTime) { order.push_back("event"); }));
  c.Identity->SubscribeSignedOut(Api::EventHandler([&] { order.push_back("signed out"); }));
  c.Identity->DeleteAccount(
      [&](Api::UtcTime date) {
        order.push_back("success");
        // The inner quotes belong to the expected text because Iso keeps them around the date.
        EXPECT_EQ(Iso(date), "\"2030-01-02T03:04:05Z\"");
      },
      [&](std::int64_t, const std::string&) { order.push_back("error"); });
  ASSERT_TRUE(c.Pump([&] { return order.size() == 3; }));
  // The order is part of the contract: the caller's callback first, then the deletion event, and
  // the sign-out last.
  EXPECT_EQ(order, (std::vector<std::string>{"success", "event", "signed out"}));
  EXPECT_FALSE(c.Storage->Has(Client::Tokens::RefreshTokenKey));
}

// --- sign-in processing ---------------------------------------------------------------------------

struct SignInOutcome {
  std::vector<std::string> Calls;
  int FailedEvents = 0;
};

// Runs one guest sign-in against a fixed answer and records each callback as text. A failure
// arrives as a provider, and ProvideFailure picks which of its four callbacks to run.
SignInOutcome GuestSignIn(Core& c, HttpResponse answer) {
  SignInOutcome out;
  c.Http->On("POST", "/api/identity/guest/signin", [answer](const HttpRequest&) { return answer; });
  c.Identity->SubscribeSignInFailed(Api::SignInFailedHandler([&out](const auto&) { ++out.FailedEvents; }));
  c.Identity->Guest()->SignIn(
      "guid-1", [&](bool cancelled) { out.Calls.push_back(cancelled ? "cancelled" : "success"); },
      [&](std::shared_ptr<Api::Providers::ISignInFailureProvider> f) {
        f->ProvideFailure([&] { out.Calls.push_back("invalid"); }, [&] { out.Calls.push_back("verify"); },
                          [&](const std::string& id) { out.Calls.push_back("id " + id); },
                          [&](std::int64_t s, const std::string& t) {
                            out.Calls.push_back(fmt::format("error {0} {1}", s, t));
                          });
      });
  // The result of Pump is not needed: after a timeout the list is empty and the caller's size
  // check fails.
  c.Pump([&] { return !out.Calls.empty(); });
  c.Settle(5);
  return out;
}

TEST(SignInProcessing, EveryAnswerEndsInOneCallback) {
  struct Case {
    HttpResponse answer;
    std::string expected;
  };
  const auto ok = SignInBody(IdTokenFor(7, "Guest#0007"), "a1", ServerStart() + 1h, "r1");
  // With HTTP 200 the body's own status decides. Status 0 needs complete data with a valid id
  // token, otherwise the result is error 0. Status 1 asks for verification and reports the id if
  // there is one: "v-9" gives "id v-9", and without data the plain verify callback runs.
  const std::vector<Case> cases{
      {FakeHttpTransport::Json(200, ok), "success"},
      {FakeHttpTransport::Json(200, SignInBody(IdTokenFor(7, "G"), "a", ServerStart() + 1h, "r", true)),
       "cancelled"},
      {FakeHttpTransport::Text(403, "no"), "invalid"},
      {FakeHttpTransport::Text(500, "down"), "error 500 down"},
      {FakeHttpTransport::Json(200, R"({"status":1,"data":{"verification_id":"v-9"}})"), "id v-9"},
      {FakeHttpTransport::Json(200, R"({"status":1})"), "verify"},
      {FakeHttpTransport::Json(200, R"({"status":0,"data":{"id_token":"x.y.z"}})"), "error 0"},
      {FakeHttpTransport::Json(200, R"({"status":0)"), "error 0"},
      {FakeHttpTransport::Json(200, R"({"status":0})"), "error 0 FormatException: TokenData was null"},
      {HttpResponse::NoAnswer(Zr::Services::HttpFailure::TimedOut, "Timeout was reached"),
       "error 0 Timeout was reached"},
  };
  for (const auto& k : cases) {
    Core c;
    c.Use();
    const SignInOutcome out = GuestSignIn(c, k.answer);
    ASSERT_EQ(out.Calls.size(), 1u) << k.expected;
    EXPECT_EQ(out.Calls[0].rfind(k.expected, 0), 0u) << out.Calls[0];
    // Here "cancelled" means that a pending account deletion was cancelled by signing in, so it
    // counts as a successful sign-in.
    const bool signedIn = k.expected == "success" || k.expected == "cancelled";
    // The failure event has to agree with the callback: none after a sign-in, exactly one after a
    // failure of whatever kind.
    EXPECT_EQ(out.FailedEvents, signedIn ? 0 : 1) << k.expected;
    EXPECT_EQ(c.Status->ServiceStatus() == Status::SignedIn, signedIn) << k.expected;
    if (k.expected == "success") {
      EXPECT_EQ(c.Identity->GetIdentity().UserId, 7u);
      EXPECT_EQ(c.Storage->Get(Client::Tokens::RefreshTokenKey), "r1");
      EXPECT_EQ(c.Storage->LoginType(), Api::LoginType::Guest);
    }
  }
}

TEST(SignInProcessing, SignOutWhileSignedOutStillRaisesSignedOut) {
  Core c;
  c.Use();
  int signedOut = 0;
  c.Identity->SubscribeSignedOut(Api::EventHandler([&] { ++signedOut; }));
  c.Identity->SignOut();
  c.Identity->SignOut();
  // Nothing drains the dispatcher in between, so SignOut must have raised the event by the time it
  // returns. Two calls give two events, even though the second finds the user already signed out.
  EXPECT_EQ(signedOut, 2);
  EXPECT_EQ(c.Status->ServiceStatus(), Status::SignedOut);
}

}  // namespace
}  // namespace IdentityTests
