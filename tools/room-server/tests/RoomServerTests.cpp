/*
 * End-to-end tests of the room server: the network tests start a RoomServer in the background and
 * talk to it over the loopback address. Clients advance while the test pumps them through
 * PumpUntil or PumpPeers, so a test issues a call, pumps until a condition holds and then checks
 * what the callbacks recorded. The callbacks write into locals of the test, which therefore have
 * to outlive the pumping. Tests of a running match wrap the client in RelayPeer, which sends and
 * reads session messages by hand. The token and wire format tests need no server and work directly
 * on strings and encoded bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <Zr/Services/Tokens.h>
#include <realtime/RealtimeClient.h>
#include <realtime/Transport.h>
#include <realtime/Wire.h>
#include <simkit/SessionProtocol.h>
#include <simkit/Settings.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>

#include "ZibbleRaiders/LocalServices/Items/ItemsService.h"
#include "Zr/Services/Tokens.h"
#include "room-server/RoomServer.h"

using namespace Realtime;
using namespace LocalServices;
namespace P = Simkit::Protocol;

namespace {

// Owns a running server for the length of a test. The tests declare it before their clients, so at
// the end of a test the clients are destroyed first, while the server still runs.
struct Server {
  std::unique_ptr<RoomServer> Instance;
  explicit Server(RoomServerOptions options = {}, bool withTokens = true) {
    // A verifier set by the caller is kept. With withTokens false the verifier stays null, which
    // is how a test gets a server that refuses every connection.
    if (withTokens && !options.Verifier) {
      auto v = std::make_shared<StaticTokenVerifier>();
      // The user ids are digits because the match result tests read them back as numbers, such as
      // 1001 for token-a.
      v->Add("token-a", "1001");
      v->Add("token-b", "1002");
      v->Add("token-c", "1003");
      options.Verifier = v;
    }
    // Settings and Auth send this same application id; a client that names another one is refused.
    if (options.AppId.empty()) options.AppId = "zr-test";
    Instance = std::make_unique<RoomServer>(options);
    Instance->RunInBackground();
  }
  // Asks the running instance for its port, so a test need not know it beforehand.
  std::string Address() const { return "127.0.0.1:" + std::to_string(Instance->Port()); }
};

// Services the clients until the condition holds; false after the time-out.
bool PumpUntil(std::initializer_list<RealtimeClient*> clients, const std::function<bool()>& done,
               int timeoutMs = 3000) {
  // The steady clock does not jump when the system time is set. The condition is asked only after
  // a round of servicing, so a time-out of 0 returns false without asking it. A condition that is
  // always false turns the call into a plain wait that keeps the clients serviced.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    for (RealtimeClient* c : clients) c->Service();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Counts how an asynchronous call ended. The callbacks capture this object's address, so it must
// neither move nor be destroyed while a call that uses them is still open.
struct Outcome {
  int Successes = 0;
  int Failures = 0;
  ErrorInfo Error;
  RealtimeClient::Done Ok() {
    return [this] { ++Successes; };
  }
  RealtimeClient::Failed Fail() {
    return [this](const ErrorInfo& e) {
      ++Failures;
      Error = e;
    };
  }
  // Turns true at the first callback of either kind. It cannot show a second callback, so a test
  // that cares adds up the two counters.
  bool Done() const { return Successes + Failures > 0; }
};

AppSettings Settings(const Server& s) {
  AppSettings a;
  a.AppIdRealtime = "zr-test";
  a.AppVersion = "1.0";
  a.Server = s.Address();
  return a;
}

// The token travels in the post data, where the server's verifier gets it from. The application id
// is sent here as well as in the settings, so a test that wants another id changes both.
AuthenticationValues Auth(const std::string& token) {
  AuthenticationValues v;
  v.PostData["token"] = token;
  v.Parameters["version"] = "1.0";
  v.Parameters["appId"] = "zr-test";
  return v;
}

// Connects and waits for the outcome before the local Outcome goes away. It uses EXPECT because
// the fatal ASSERT macros need a function that returns void; after a failed connect the test
// therefore goes on with the returned client.
std::unique_ptr<RealtimeClient> Connected(const Server& s, const std::string& token) {
  auto c = std::make_unique<RealtimeClient>();
  Outcome o;
  c->ConnectUsingSettings(Settings(s), Auth(token), o.Ok(), o.Fail());
  EXPECT_TRUE(PumpUntil({c.get()}, [&] { return o.Done(); }));
  EXPECT_EQ(o.Successes, 1) << o.Error.Message;
  return c;
}

// Options for a room that a random join may create. MM-POOL is also listed for the lobby and is
// the property that Join filters by; MAP-GUID is not part of the filter, so players who drew
// different maps can still meet.
EnterRoomParams PoolRoom(int32_t pool, int64_t map) {
  EnterRoomParams p;
  p.Options.MaxPlayers = 4;
  // The integer widths matter: the pool is stored as int32_t and the map as int64_t, and a reader
  // has to ask std::get for the same type.
  p.Options.CustomRoomProperties = {{"MM-POOL", pool}, {"MAP-GUID", map}, {"HIDE-ROOM", true}};
  p.Options.CustomRoomPropertiesForLobby = {"MM-POOL"};
  p.Options.PublishUserId = true;
  return p;
}

// Succeeds both when a room of the pool is found and when a new one is made; the map counts only
// in the second case. A failed ASSERT leaves this function but not the test that called it. Only c
// is serviced here, so other clients learn of the join later.
void Join(RealtimeClient& c, int32_t pool, int64_t map) {
  JoinRandomRoomParams j;
  j.ExpectedCustomRoomProperties = {{"MM-POOL", pool}};
  Outcome o;
  c.JoinRandomOrCreateRoom(j, PoolRoom(pool, map), o.Ok(), o.Fail());
  ASSERT_TRUE(PumpUntil({&c}, [&] { return o.Done(); }));
  ASSERT_EQ(o.Successes, 1) << o.Error.Message;
}

}  // namespace

// The client names no user id of its own, so the 1001 it ends up with can only come from the
// verifier's entry for token-a.
TEST(RoomServer, TokensAreVerifiedAndTheUserIdComesFromTheToken) {
  Server s;
  auto good = Connected(s, "token-a");
  EXPECT_EQ(good->UserId(), "1001");

  // One token the verifier does not know, and the empty token as the edge case. Both must end in
  // the failure callback with the client not connected.
  for (const char* token : {"forged", ""}) {
    RealtimeClient bad;
    Outcome o;
    bad.ConnectUsingSettings(Settings(s), Auth(token), o.Ok(), o.Fail());
    ASSERT_TRUE(PumpUntil({&bad}, [&] { return o.Done(); }));
    EXPECT_EQ(o.Successes, 0);
    EXPECT_EQ(o.Error.Code, ErrorCode::CustomAuthenticationFailed);
    EXPECT_EQ(o.Error.Kind, "CustomAuthenticationFailed");
    EXPECT_FALSE(bad.IsConnected());
  }
  // Another application id is refused as well.
  RealtimeClient other;
  Outcome o;
  AppSettings a = Settings(s);
  a.AppIdRealtime = "other";
  AuthenticationValues v = Auth("token-b");
  // The id is changed here and in the settings, so the two agree. The token itself is a known one,
  // which leaves the application id as the reason for the refusal.
  v.Parameters["appId"] = "other";
  other.ConnectUsingSettings(a, v, o.Ok(), o.Fail());
  ASSERT_TRUE(PumpUntil({&other}, [&] { return o.Done(); }));
  EXPECT_EQ(o.Failures, 1);
}

// Runs the verifier alone, without a server, so that each reason for a refusal can be tried on its
// own.
TEST(RoomServer, AccessTokensAreCheckedAgainstTheIdentityKey) {
  using namespace std::chrono;
  // Tokens are to be accepted when signed with this key; the second key produces a well-formed
  // token with the wrong signature.
  const auto key = Zr::Services::RsaKey::Generate();
  const auto other = Zr::Services::RsaKey::Generate();
  // Ten minutes ahead. The expired token below uses exp - 1200, which is 600 seconds in the past.
  const long long exp = duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + 600;
  auto claims = [&](const char* iss, long long expiry) {
    return "{\"sub\":\"1001\",\"iss\":\"" + std::string(iss) + "\",\"exp\":" + std::to_string(expiry) + "}";
  };
  const std::string good = Zr::Services::SignToken(key, claims("zr-identity", exp));
  // An unsigned token ("alg": "none").
  const std::string unsignedToken = "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0.eyJzdWIiOiIxMDAxIn0.";

  // The constructor picks the parser by looking for the XML element name in the text, so both
  // forms of the same key have to give the same answers.
  for (const std::string& publicKey : {key.ToXml(), key.ToPublicPem()}) {
    AccessTokenVerifier v(publicKey, "zr-identity");
    const auto ok = v.Verify(good);
    EXPECT_TRUE(ok.Valid);
    EXPECT_EQ(ok.UserId, "1001");
    // Each entry breaks one thing: the signing key, the issuer, the life time, the signature being
    // there at all, and finally the shape of the token, with the empty string as the extreme.
    for (const std::string& bad : {Zr::Services::SignToken(other, claims("zr-identity", exp)),
                                   Zr::Services::SignToken(key, claims("someone-else", exp)),
                                   Zr::Services::SignToken(key, claims("zr-identity", exp - 1200)),
                                   unsignedToken, std::string("garbage"), std::string()}) {
      const auto r = v.Verify(bad);
      EXPECT_FALSE(r.Valid);
      EXPECT_TRUE(r.UserId.empty());
      // The error may be logged, so it must not contain the token. Searching for an empty string
      // would match at position 0 in any text, so for the empty token a character is searched that
      // the message is not expected to hold.
      EXPECT_EQ(r.Error.find(bad.empty() ? "\x01" : bad), std::string::npos);
    }
  }
  // Without the XML element name the text goes to the PEM parser, and its exception leaves the
  // constructor. A bad key thus shows when the verifier is made, not at the first Verify, which
  // turns a Zr::Exception into a refusal.
  EXPECT_ANY_THROW(AccessTokenVerifier("not a key", "zr-identity"));
}

TEST(RoomServer, WithoutAVerifierEveryConnectionIsRefused) {
  // The false keeps the verifier null; the token sent below is one that the other servers accept.
  Server s({}, false);
  RealtimeClient c;
  Outcome o;
  c.ConnectUsingSettings(Settings(s), Auth("token-a"), o.Ok(), o.Fail());
  ASSERT_TRUE(PumpUntil({&c}, [&] { return o.Done(); }));
  EXPECT_EQ(o.Error.Code, ErrorCode::CustomAuthenticationFailed);
}

// Follows one pool through its life: matching, the master client, hiding the room and passing on
// the master role.
TEST(RoomServer, RandomJoinsMeetInTheirPoolAndPlayTheRoomsMap) {
  Server s;
  auto a = Connected(s, "token-a");
  auto b = Connected(s, "token-b");
  auto c = Connected(s, "token-c");
  // Pool 7 has no room yet, so a creates one with map 5001. b asks for the same pool and enters
  // it; c asks for pool 8, finds nothing and gets a room of its own.
  Join(*a, 7, 5001);
  Join(*b, 7, 5002);  // drew another map: plays the room's
  Join(*c, 8, 5003);
  ASSERT_TRUE(a->CurrentRoom() && b->CurrentRoom() && c->CurrentRoom());
  EXPECT_EQ(a->CurrentRoom()->Name, b->CurrentRoom()->Name);
  EXPECT_NE(a->CurrentRoom()->Name, c->CurrentRoom()->Name);
  // b offered 5002, but its room options are used only when a room has to be created.
  EXPECT_EQ(std::get<int64_t>(b->CurrentRoom()->CustomProperties.at("MAP-GUID")), 5001);
  // Master client, published user ids and the room update of the first player.
  EXPECT_TRUE(a->IsMasterClient());
  EXPECT_FALSE(b->IsMasterClient());
  // a was last serviced during its own join, before b came, so it must be pumped before it can
  // know of the second player.
  ASSERT_TRUE(PumpUntil({a.get()}, [&] { return a->CurrentRoom()->Players.size() == 2; }));
  const PlayerInfo* pb = a->CurrentRoom()->FindPlayer(b->LocalActorNumber());
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pb->UserId, "1002");

  // Only the master hides the room; a hidden room takes no random joiner.
  b->SetRoomVisible(false);
  // The condition never holds, so this just gives a wrongly accepted request 100 ms to show its
  // effect. The result is false by design and not checked.
  PumpUntil(
      {a.get(), b.get()}, [] { return false; }, 100);
  EXPECT_TRUE(a->CurrentRoom()->IsVisible);
  a->SetRoomVisible(false);
  // Waits on b's view rather than a's: b can only see the change once the server has accepted it
  // and passed it on.
  ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return !b->CurrentRoom()->IsVisible; }));
  auto d = Connected(s, "token-c");
  Join(*d, 7, 5004);
  // The only room of pool 7 is hidden now, so the join has to make a new one.
  EXPECT_NE(d->CurrentRoom()->Name, a->CurrentRoom()->Name);
  // The master leaves: the next player becomes master.
  a->LeaveRoom();
  // Only b is serviced, so the leave must reach the server without another Service of a.
  ASSERT_TRUE(PumpUntil({b.get()}, [&] { return b->IsMasterClient(); }));
}

TEST(RoomServer, CustomRoomsByCodeRefuseDuplicatesAndMissingCodes) {
  Server s;
  auto a = Connected(s, "token-a");
  auto b = Connected(s, "token-b");
  // Pool 0 is chosen on purpose: the random join further down asks for the same pool, so only the
  // room's being hidden can keep it out.
  EnterRoomParams p = PoolRoom(0, 6000);
  p.RoomName = "QX";
  p.Options.IsVisible = false;
  p.Options.CustomRoomProperties["CUSTOM-ROOM"] = true;
  Outcome created;
  a->CreateRoom(p, created.Ok(), created.Fail());
  ASSERT_TRUE(PumpUntil({a.get()}, [&] { return created.Done(); }));
  ASSERT_EQ(created.Successes, 1);

  Outcome dup;
  // Sends the very same parameters, so the name QX is taken and the call must fail instead of
  // joining the existing room.
  b->CreateRoom(p, dup.Ok(), dup.Fail());
  ASSERT_TRUE(PumpUntil({b.get()}, [&] { return dup.Done(); }));
  EXPECT_EQ(dup.Error.Code, ErrorCode::GameIdAlreadyExists);
  EXPECT_EQ(dup.Error.Kind, "GameIdAlreadyExists");

  Outcome missing;
  EnterRoomParams q;
  q.RoomName = "ZZ";
  b->JoinRoom(q, missing.Ok(), missing.Fail());
  ASSERT_TRUE(PumpUntil({b.get()}, [&] { return missing.Done(); }));
  EXPECT_EQ(missing.Error.Code, ErrorCode::GameDoesNotExist);

  // The hidden custom room is not found by a random join, but by its code.
  Join(*b, 0, 6001);
  // The random join matched the pool of QX but not its visibility, so b sits in a newly made room.
  EXPECT_NE(b->CurrentRoom()->Name, "QX");
  b->LeaveRoom();
  Outcome byCode;
  q.RoomName = "QX";
  // Follows the leave without pumping in between: a join issued right after LeaveRoom has to work.
  b->JoinRoom(q, byCode.Ok(), byCode.Fail());
  ASSERT_TRUE(PumpUntil({b.get()}, [&] { return byCode.Done(); }));
  ASSERT_EQ(byCode.Successes, 1) << byCode.Error.Message;
  EXPECT_TRUE(b->CurrentRoom()->CustomProperties.count("CUSTOM-ROOM"));
}

// The rule under test is that the success and failure counts add up to one, whatever ends the
// call: a silent server, a misuse, an address that does not answer or a disconnect.
TEST(RoomServer, EveryCallEndsInExactlyOneCallbackAlsoOnTimeOutsAndMisuse) {
  RoomServerOptions silent;
  // The server takes the connection but never answers a join, so the client has to end the call by
  // itself.
  silent.Faults.IgnoreJoins = true;
  Server s(silent);
  auto c = Connected(s, "token-a");
  // Shortened only after connecting, so that the connect keeps its normal limits and the
  // unanswered join ends well within the 2000 ms wait below.
  c->SetTimeouts(500, 300);
  Outcome dropped;
  c->JoinRandomOrCreateRoom({}, PoolRoom(1, 1), dropped.Ok(), dropped.Fail());
  // A second join while one runs fails at once (from the next Service, not inside the call).
  Outcome second;
  c->JoinRoom({}, second.Ok(), second.Fail());
  // The refusal must not run inside JoinRoom: a caller would otherwise be called back before its
  // own call has returned.
  EXPECT_FALSE(second.Done());
  ASSERT_TRUE(PumpUntil(
      {c.get()}, [&] { return dropped.Done(); }, 2000));
  EXPECT_EQ(dropped.Error.Code, ErrorCode::Timeout);
  EXPECT_EQ(second.Error.Code, ErrorCode::InvalidOperation);
  // Goes on for 400 ms after the outcome so that a late second callback would be counted by the
  // checks below.
  PumpUntil(
      {c.get()}, [] { return false; }, 400);
  EXPECT_EQ(dropped.Successes + dropped.Failures, 1);
  EXPECT_EQ(second.Successes + second.Failures, 1);

  // Nothing listens: connecting times out.
  RealtimeClient nobody;
  nobody.SetTimeouts(300, 300);
  Outcome o;
  AppSettings a = Settings(s);
  a.Server = "127.0.0.1:1";
  nobody.ConnectUsingSettings(a, Auth("token-a"), o.Ok(), o.Fail());
  ASSERT_TRUE(PumpUntil(
      {&nobody}, [&] { return o.Done(); }, 2000));
  EXPECT_EQ(o.Failures, 1);
  // A pending join fails when the client disconnects.
  Outcome pending;
  auto d = Connected(s, "token-b");
  // The server still ignores joins, so this one is certainly open when the client disconnects. The
  // code must be Disconnected, not Timeout.
  d->JoinRandomOrCreateRoom({}, PoolRoom(1, 1), pending.Ok(), pending.Fail());
  d->Disconnect();
  ASSERT_TRUE(PumpUntil({d.get()}, [&] { return pending.Done(); }));
  EXPECT_EQ(pending.Error.Code, ErrorCode::Disconnected);
}

// A leave reaches the server over a lossy line: until the server hears it, the leaver's place
// stays taken and a joiner waits on it for the game.
TEST(RoomServer, ALeaveReachesTheServerOverALossyLine) {
  RoomServerOptions lossy;
  // Applies to the whole test, so connecting and joining suffer from the loss too, not only the
  // leave.
  lossy.Transport.LossPercent = 10;
  Server s(lossy);
  // Lost packets are sent again after the line's round trip: connecting and joining take longer.
  const auto enterOnce = [&](const std::string& token) {
    auto c = std::make_unique<RealtimeClient>();
    c->SetTimeouts(10000, 10000);
    Outcome connected, joined;
    c->ConnectUsingSettings(Settings(s), Auth(token), connected.Ok(), connected.Fail());
    // Gives back null instead of failing the test, because the caller may try again with a fresh
    // client.
    if (!PumpUntil(
            {c.get()}, [&] { return connected.Done(); }, 10000) ||
        connected.Successes != 1)
      return std::unique_ptr<RealtimeClient>();
    JoinRandomRoomParams j;
    j.ExpectedCustomRoomProperties = {{"MM-POOL", 3}};
    c->JoinRandomOrCreateRoom(j, PoolRoom(3, 7001), joined.Ok(), joined.Fail());
    if (!PumpUntil(
            {c.get()}, [&] { return joined.Done(); }, 10000) ||
        joined.Successes != 1 || c->CurrentRoom() == nullptr)
      return std::unique_ptr<RealtimeClient>();
    return c;
  };
  // On a loaded machine a handshake through the loss can outlast its time-out: it is tried again.
  const auto enter = [&](const std::string& token) {
    std::unique_ptr<RealtimeClient> c;
    // Stops at the first client that got in; after four failures it returns null and the caller's
    // ASSERT reports it.
    for (int attempt = 0; attempt < 4 && c == nullptr; ++attempt) c = enterOnce(token);
    return c;
  };
  auto stays = enter("token-a");
  ASSERT_NE(stays, nullptr);
  // One round proves little. If a leave were a single packet sent once, with each loss
  // independent, all eight would arrive with a chance of 0.9 to the power of 8, about 43 percent,
  // so such a server would fail more often than not.
  for (int round = 0; round < 8; ++round) {
    auto leaver = enter("token-b");
    ASSERT_NE(leaver, nullptr) << "round " << round;
    // The second player must be seen first. Otherwise the size of 1 awaited below could be the
    // state from before the join, and the check would pass without any leave.
    ASSERT_TRUE(PumpUntil(
        {stays.get()}, [&] { return stays->CurrentRoom()->Players.size() == 2; }, 10000));
    // The leaver is not serviced afterwards, so sending the leave again cannot depend on the
    // client's own pumping.
    leaver->Disconnect();
    EXPECT_TRUE(PumpUntil(
        {stays.get()}, [&] { return stays->CurrentRoom()->Players.size() == 1; }, 5000))
        << "round " << round;
  }
}

TEST(RoomServer, EventsCarryTheSenderTheServerKnowsAndTheServerCloseReasonArrives) {
  Server s;
  auto a = Connected(s, "token-a");
  auto b = Connected(s, "token-b");
  Join(*a, 3, 1);
  Join(*b, 3, 1);
  std::vector<EventData> got;
  // Subscribed before the event is raised, so that the event cannot be missed.
  auto sub = b->SubscribeEvent([&](const EventData& e) { got.push_back(e); });
  // A player that sends event 123 is stamped with its own actor number, never the server's 0.
  a->RaiseEvent(123, {{0, std::string(R"({"UserId":1002,"MatchRewards":[]})")}});
  ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return !got.empty(); }));
  EXPECT_EQ(got[0].Code, 123);
  // The client does not state a sender, so the number comes from the server. Sender 0 marks the
  // server's own events, such as match results, which a player must not be able to imitate.
  EXPECT_EQ(got[0].Sender, a->LocalActorNumber());
  EXPECT_NE(got[0].Sender, 0);

  std::string reason;
  auto disc = b->SubscribeDisconnected([&](DisconnectCause cause, const std::string& r) {
    EXPECT_EQ(cause, DisconnectCause::ServerDisconnect);
    reason = r;
  });
  // Stopping happens outside the clients' pumping: they learn the reason only when they are
  // serviced again, which the next line does.
  s.Instance->Stop();
  ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return !reason.empty(); }));
  EXPECT_EQ(reason, "Server shutting down");
  // The reason stays readable from the client after the callback has run.
  EXPECT_EQ(b->ServerDisconnectReason(), std::optional<std::string>("Server shutting down"));
}

TEST(RoomServer, RegionsComeFromTheServer) {
  RoomServerOptions o;
  o.Regions = {"eu", "us"};
  Server s(o);
  RealtimeClient c;
  std::vector<Region> regions;
  Outcome failed;
  // Asks without connecting first and without any token. Success only fills the list, so the wait
  // below ends on a non-empty list or on a failure.
  c.GetRegions(
      Settings(s), [&](const std::vector<Region>& r) { regions = r; }, failed.Fail());
  ASSERT_TRUE(PumpUntil({&c}, [&] { return !regions.empty() || failed.Done(); }));
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[1].Code, "us");
  // Asking for the regions must not leave the client connected.
  EXPECT_FALSE(c.IsConnected());
}

namespace {
// A client that speaks the session protocol by hand.
struct RelayPeer {
  std::unique_ptr<RealtimeClient> Client;
  // Kept in the order of arrival, so the last element is taken as the newest tick.
  std::vector<P::VerifiedInputs> Verified;
  // Stays -1 until the server has assigned a slot; tests wait for a value of 0 or more before they
  // use it as an index or a shift.
  int32_t Slot = -1;
  bool Started = false;

  // Services the client once and then empties the queue of relayed messages, so a single call may
  // take in several verified sets.
  void Pump() {
    Client->Service();
    std::vector<uint8_t> m;
    while (Client->ReceiveRelay(m)) {
      switch (P::PeekType(m)) {
        case P::MessageType::GameStart:
          Started = true;
          break;
        // Each such message overwrites the slot, so this relies on the server telling a client
        // only of its own; the winners test asserts that two peers end up with different slots.
        case P::MessageType::PlayerAdded: {
          P::PlayerAdded a;
          P::Decode(m, a);
          Slot = a.Slot;
          break;
        }
        case P::MessageType::VerifiedInputs: {
          P::VerifiedInputs v;
          P::Decode(m, v);
          Verified.push_back(std::move(v));
          break;
        }
        // Other messages are ignored. The test of the joiner left alone depends on this: a peer
        // never answers a request for a snapshot.
        default:
          break;
      }
    }
  }
  // Asks for the session and then for a player in it, in that order. Both peers send the same
  // configuration, and the slot comes back later through Pump.
  void Start() {
    Simkit::SessionConfig config;
    config.InputDeadlineMs = 500;
    Simkit::BitStream s;
    config.Serialize(s);
    Client->SendRelay(P::Encode(P::StartRequest{"c", 2, s.Data(), {1, 2, 3, 4}}), true);
    Client->SendRelay(P::Encode(P::AddPlayer{0, {9}}), true);
  }
  // Fills the seven input bytes with one value, so that a test can tell from a verified set whose
  // input it holds. The slot is a free parameter so that a peer can also claim one that is not its
  // own.
  void SendInput(int32_t slot, int32_t tick, uint8_t value) {
    P::Input in;
    in.Slot = slot;
    in.Ticks.push_back({tick, std::vector<uint8_t>(7, value), {}});
    Client->SendRelay(P::Encode(in), true);
  }
  // The input of the next tick, so that the server keeps releasing ticks.
  void KeepInputComing() {
    // Nothing is sent before a slot is known. With no verified set yet it sends tick 1; after tick
    // 41 it sends tick 42. Until that tick is verified, the same input goes out again on each
    // call.
    if (Slot >= 0) SendInput(Slot, Verified.empty() ? 1 : Verified.back().Tick + 1, 1);
  }
};

// Pumps the peers until done holds; false after ms. With feed, each peer keeps its input coming.
bool PumpPeers(std::initializer_list<RelayPeer*> peers, const std::function<bool()>& done, int ms,
               bool feed) {
  // Like PumpUntil, but each peer also takes in its relayed messages. Input is fed after the pump,
  // so it follows the newest tick just received. Without feed the peers send nothing by
  // themselves, which suits tests that send exact inputs.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    for (RelayPeer* p : peers) {
      p->Pump();
      if (feed) p->KeepInputComing();
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}
}  // namespace

TEST(RoomServer, InputForAnotherSlotIsDropped) {
  Server s;
  RelayPeer a, b;
  a.Client = Connected(s, "token-a");
  b.Client = Connected(s, "token-b");
  Join(*a.Client, 9, 1);
  Join(*b.Client, 9, 1);
  a.Start();
  b.Start();
  auto pump = [&](const std::function<bool()>& done) { return PumpPeers({&a, &b}, done, 3000, false); };
  ASSERT_TRUE(pump([&] { return a.Slot >= 0 && b.Slot >= 0 && !a.Verified.empty(); }));
  // Leaves room ahead of the game: if the last verified tick is 10, next is 13, and the loop below
  // fills 11 and 12.
  const int32_t next = a.Verified.back().Tick + 3;
  // b claims a's slot: the server drops it; a's own input is what the verified set carries.
  b.SendInput(a.Slot, next, 0xEE);
  // The foreign input was sent before a's own, so a server that kept whichever came first could
  // show 0xEE in the set.
  a.SendInput(a.Slot, next, 0x11);
  b.SendInput(b.Slot, next, 0x22);
  // These peers are pumped without feed, so the ticks before next would otherwise have no input
  // from either player.
  for (int32_t t = a.Verified.back().Tick + 1; t < next; ++t) {
    a.SendInput(a.Slot, t, 0x11);
    b.SendInput(b.Slot, t, 0x22);
  }
  // The last set may already be past next, hence the comparison with >= and the search for the
  // exact tick afterwards.
  ASSERT_TRUE(pump([&] { return !b.Verified.empty() && b.Verified.back().Tick >= next; }));
  const P::VerifiedInputs* set = nullptr;
  for (const auto& v : b.Verified)
    if (v.Tick == next) set = &v;
  // The pointer leads into b.Verified, which is not added to from here on, since nothing is pumped
  // any more.
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Slots[static_cast<size_t>(a.Slot)].Input, std::vector<uint8_t>(7, 0x11));
  EXPECT_EQ(set->Slots[static_cast<size_t>(b.Slot)].Input, std::vector<uint8_t>(7, 0x22));
  EXPECT_GE(s.Instance->GetCounters().ForeignInputDropped, 1);
}

// A joiner waits for the game from a player already in it; when the last such player leaves
// first, the joiner is told so instead of waiting for ever.
TEST(RoomServer, AJoinerWithNoPlayerLeftToSendTheGameIsToldSo) {
  Server s;
  RelayPeer a, b;
  a.Client = Connected(s, "token-a");
  b.Client = Connected(s, "token-b");
  Join(*a.Client, 6, 1);
  a.Start();
  // The game has to be running before b joins; only then is b a late joiner that needs the state
  // from a player.
  ASSERT_TRUE(PumpPeers(
      {&a}, [&] { return !a.Verified.empty(); }, 3000, true));
  Join(*b.Client, 6, 1);
  b.Start();
  ASSERT_TRUE(PumpPeers(
      {&a, &b}, [&] { return b.Started; }, 3000, true));
  // a never answers the snapshot request, and leaves.
  a.Client->Disconnect();
  // Only b is pumped, and without input: the server must close the connection by itself once a has
  // gone.
  ASSERT_TRUE(PumpPeers(
      {&b}, [&] { return b.Client->ServerDisconnectReason().has_value(); }, 3000, false));
  EXPECT_EQ(*b.Client->ServerDisconnectReason(), "No player is left to send the game");
}

// A relayed message leaves when it is sent, not at the client's next service: a client whose
// frames are slow would otherwise send each tick's input a frame late, after its deadline.
TEST(RoomServer, ARelayedMessageReachesTheServerBeforeTheClientsNextService) {
  Server s;
  RelayPeer a, b;
  a.Client = Connected(s, "token-a");
  b.Client = Connected(s, "token-b");
  Join(*a.Client, 9, 1);
  Join(*b.Client, 9, 1);
  a.Start();
  b.Start();
  ASSERT_TRUE(PumpPeers(
      {&a, &b}, [&] { return a.Slot >= 0 && b.Slot >= 0; }, 3000, false));
  // Input for a's slot from b: the server counts it when it arrives; b is not serviced again.
  b.SendInput(a.Slot, 1, 0xEE);
  // Waits by reading the server's counter alone. Pumping here would service b and hide a message
  // that had been left in its queue.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (s.Instance->GetCounters().ForeignInputDropped == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Exactly one: a single foreign input was sent, and it must be counted once.
  EXPECT_EQ(s.Instance->GetCounters().ForeignInputDropped, 1);
}

namespace {
// Plays a one-second match with one player and returns the match results it received.
std::vector<EventData> PlayOneMatch(RoomServerOptions o) {
  // The options are a copy, so the caller can use its own again for another match, each time with
  // a new server.
  o.MatchSeconds = 1;
  Server s(o);
  RelayPeer a;
  a.Client = Connected(s, "token-a");
  Join(*a.Client, 4, 1);
  std::vector<EventData> got;
  // Subscribed before the match starts, so that the result cannot arrive unseen.
  auto sub = a.Client->SubscribeEvent([&](const EventData& e) { got.push_back(e); });
  a.Start();
  // The slot's input keeps coming so ticks are released.
  PumpPeers(
      {&a}, [&] { return !got.empty(); }, 6000, true);
  // Empty when no result came within 6 seconds; callers therefore check the size before they read
  // the first element.
  return got;
}

// The result event carries its JSON as text under parameter key 0. A missing key, another type or
// broken JSON throws and so fails the test.
nlohmann::json ResultJson(const EventData& e) {
  return nlohmann::json::parse(std::get<std::string>(e.Parameters.at(0)));
}
}  // namespace

TEST(RoomServer, TheMatchResultPluginSendsEachPlayerWhatTheItemsServiceGranted) {
  // The items service grants from the server's result, authorised by the room server's key.
  const auto identityKey = Zr::Services::RsaKey::Generate(2048);
  // unused
  const auto folder =
      std::filesystem::temp_directory_path() / ("zr-room-items-" + std::to_string(::getpid()));
  // An earlier process with the same id may have left data behind, and the amounts checked below
  // need an empty start.
  std::filesystem::remove_all(folder);
  Items::ItemsServiceOptions items;
  items.DataDirectory = folder;
  items.IdentityPublicKey = identityKey.PublicKey();
  // The room server has to present this same key when it reports a match; the second half of the
  // test uses another one.
  items.MatchResultKey = "room-server-key";
  Items::ItemsService service(items);
  service.Start();

  RoomServerOptions o;
  o.MatchRewards = MakeItemsServiceMatchRewards(service.BaseAddress(), "room-server-key");
  const auto got = PlayOneMatch(o);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Code, 123);
  // Sender 0 is the server, so the result cannot have come from a player.
  EXPECT_EQ(got[0].Sender, 0);
  const auto json = ResultJson(got[0]);
  EXPECT_EQ(json["UserId"], 1001);
  EXPECT_EQ(json["MatchRewards"][0]["DefId"], "item.currency.battlebond");
  EXPECT_EQ(json["MatchRewards"][0]["Properties"]["quantity"], 25);
  EXPECT_EQ(json["DailyLimits"]["item.currency.battlebond"]["Current"], 25);
  // Adds up all matching items, so the check does not depend on how the service splits an amount
  // over entries.
  std::int64_t medals = 0;
  for (const auto& item : service.InventoryOf(1001))
    if (item.DefId == "item.currency.battlebond") medals += item.GetQuantity();
  // The data folder started empty, so the 250 are what a new account holds without the match, and
  // the 25 are the reward named in the event: 275 together.
  EXPECT_EQ(medals, 250 + 25) << "what the player is told is what the service granted";

  // A wrong key grants nothing, and the player is told so instead of being left waiting.
  o.MatchRewards = MakeItemsServiceMatchRewards(service.BaseAddress(), "not-the-key");
  // A second match on a new server; only the rewards plugin differs.
  const auto refused = PlayOneMatch(o);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(ResultJson(refused[0])["MatchRewards"].is_null());
  // The service is stopped before its data folder is deleted under it.
  service.Stop();
  std::filesystem::remove_all(folder);
}

TEST(RoomServer, WithoutAnItemsServiceTheResultGrantsNothing) {
  const auto got = PlayOneMatch({});
  ASSERT_EQ(got.size(), 1u);
  const auto json = ResultJson(got[0]);
  EXPECT_EQ(json["UserId"], 1001);
  // The JSON object is const here, so the lookup needs the key to be there: the field is sent with
  // a null value.
  EXPECT_TRUE(json["MatchRewards"].is_null());
  EXPECT_TRUE(json["BonusRewards"].is_null());
  EXPECT_TRUE(json["LevelUpRewards"].empty());
}

// The match ends as soon as every client saw the game's result; one client alone cannot end it.
TEST(RoomServer, TheMatchResultFollowsTheGameResultEveryClientReports) {
  Server s;
  RelayPeer a, b;
  a.Client = Connected(s, "token-a");
  b.Client = Connected(s, "token-b");
  Join(*a.Client, 5, 1);
  Join(*b.Client, 5, 1);
  std::vector<EventData> gotA, gotB;
  auto subA = a.Client->SubscribeEvent([&](const EventData& e) { gotA.push_back(e); });
  auto subB = b.Client->SubscribeEvent([&](const EventData& e) { gotB.push_back(e); });
  a.Start();
  b.Start();
  auto pump = [&](const std::function<bool()>& done, int ms) { return PumpPeers({&a, &b}, done, ms, true); };
  ASSERT_TRUE(pump([&] { return a.Verified.size() > 5 && b.Verified.size() > 5; }, 3000));
  // The smaller of the two newest ticks is one that both clients hold: with 8 and 6 it is 6. The
  // server has therefore released it, which a report needs in order to count.
  const int32_t tick = std::min(a.Verified.back().Tick, b.Verified.back().Tick);
  a.Client->SendRelay(P::Encode(P::GameResult{tick, 2}), true);
  // Pumps for 300 ms with input still coming, so the game goes on and only the missing second
  // report can hold back the result.
  EXPECT_FALSE(pump([&] { return !gotA.empty() || !gotB.empty(); }, 300)) << "one report is not the end";
  // A report of a tick the server has not released yet is no report.
  b.Client->SendRelay(P::Encode(P::GameResult{tick + 100000, 2}), true);
  EXPECT_FALSE(pump([&] { return !gotA.empty() || !gotB.empty(); }, 200));
  // The same client reports again with a released tick. This works because its earlier report did
  // not count and so did not use up its one report.
  b.Client->SendRelay(P::Encode(P::GameResult{tick, 2}), true);
  ASSERT_TRUE(pump([&] { return !gotA.empty() && !gotB.empty(); }, 3000));
  EXPECT_EQ(gotA.size(), 1u);
  EXPECT_EQ(gotA[0].Code, 123);
  EXPECT_EQ(gotB[0].Sender, 0);
  // One result for each of the two players.
  EXPECT_EQ(s.Instance->GetCounters().MatchResultsSent, 2);
}

namespace {

// The items service's side of the plugin, recording who it was told played and who won.
class RecordingRewards final : public IMatchRewards {
 public:
  // The server runs in the background while the test reads, so both fields change together under
  // the mutex.
  void GrantMatchRewards(const std::vector<MatchPlayer>& players,
                         std::function<void(Rewards)> done) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_players = players;
      ++m_calls;
    }
    // Called after the lock is released, so whatever it runs may use Calls or Players without
    // blocking on the same mutex. The empty rewards mean that nothing is granted.
    done({});
  }
  int Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // Returns a copy, since a reference would be read after the lock is gone.
  std::vector<MatchPlayer> Players() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_players;
  }

 private:
  // Mutable because the const readers have to lock it.
  mutable std::mutex m_mutex;
  std::vector<MatchPlayer> m_players;
  int m_calls = 0;
};

}  // namespace

// A player wins through the slot the server bound to its connection, when every client's
// verified frame counts that slot among the winners; clients that disagree end nothing.
TEST(RoomServer, TheWinnersAreTheSlotsEveryClientCountsAmongThem) {
  auto rewards = std::make_shared<RecordingRewards>();
  RoomServerOptions o;
  o.MatchRewards = rewards;
  Server s(o);
  RelayPeer a, b;
  a.Client = Connected(s, "token-a");
  b.Client = Connected(s, "token-b");
  Join(*a.Client, 5, 1);
  Join(*b.Client, 5, 1);
  std::vector<EventData> gotA, gotB;
  auto subA = a.Client->SubscribeEvent([&](const EventData& e) { gotA.push_back(e); });
  auto subB = b.Client->SubscribeEvent([&](const EventData& e) { gotB.push_back(e); });
  a.Start();
  b.Start();
  auto pump = [&](const std::function<bool()>& done, int ms) { return PumpPeers({&a, &b}, done, ms, true); };
  // The slots are awaited too, because the winner masks are built by shifting by them and a shift
  // by -1 is undefined.
  ASSERT_TRUE(pump(
      [&] { return a.Verified.size() > 5 && b.Verified.size() > 5 && a.Slot >= 0 && b.Slot >= 0; }, 3000));
  ASSERT_NE(a.Slot, b.Slot);
  const int32_t tick = std::min(a.Verified.back().Tick, b.Verified.back().Tick);
  // One bit for each slot. With a in slot 0 and b in slot 1 this is 2, while a's claim for both is
  // 3, so the two reports differ.
  const uint32_t bWins = 1u << b.Slot;
  // A claims both slots won; B's frame says only B's did: no agreement, no end.
  a.Client->SendRelay(P::Encode(P::GameResult{tick, 2, bWins | (1u << a.Slot)}), true);
  b.Client->SendRelay(P::Encode(P::GameResult{tick, 2, bWins}), true);
  EXPECT_FALSE(pump([&] { return !gotA.empty() || !gotB.empty(); }, 400)) << "the winners must agree";
  EXPECT_EQ(rewards->Calls(), 0);
  // A second report of the same client does not replace its first.
  a.Client->SendRelay(P::Encode(P::GameResult{tick, 2, bWins}), true);
  // a now says exactly what b said. If the newer report replaced the older one, the two would
  // agree and the match would end here.
  EXPECT_FALSE(pump([&] { return !gotA.empty() || !gotB.empty(); }, 300));
  EXPECT_EQ(rewards->Calls(), 0);
}

// The agreed winner's account gets its daily win from the items service; the other does not.
TEST(RoomServer, AgreedWinnersArePlacedFirstAndGetTheirDailyWin) {
  const auto identityKey = Zr::Services::RsaKey::Generate(2048);
  // The name differs from that of the other items test, so the two do not share data within one
  // process.
  const auto folder = std::filesystem::temp_directory_path() / ("zr-room-wins-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  Items::ItemsServiceOptions items;
  items.DataDirectory = folder;
  items.IdentityPublicKey = identityKey.PublicKey();
  items.MatchResultKey = "room-server-key";
  Items::ItemsService service(items);
  service.Start();
  RoomServerOptions o;
  o.MatchRewards = MakeItemsServiceMatchRewards(service.BaseAddress(), "room-server-key");
  Server s(o);
  RelayPeer a, b;
  a.Client = Connected(s, "token-a");
  b.Client = Connected(s, "token-b");
  Join(*a.Client, 5, 1);
  Join(*b.Client, 5, 1);
  std::vector<EventData> gotA, gotB;
  auto subA = a.Client->SubscribeEvent([&](const EventData& e) { gotA.push_back(e); });
  auto subB = b.Client->SubscribeEvent([&](const EventData& e) { gotB.push_back(e); });
  a.Start();
  b.Start();
  auto pump = [&](const std::function<bool()>& done, int ms) { return PumpPeers({&a, &b}, done, ms, true); };
  ASSERT_TRUE(pump(
      [&] { return a.Verified.size() > 5 && b.Verified.size() > 5 && a.Slot >= 0 && b.Slot >= 0; }, 3000));
  const int32_t tick = std::min(a.Verified.back().Tick, b.Verified.back().Tick);
  // Slot 31 is nobody's: naming it wins no one anything.
  const uint32_t winners = (1u << b.Slot) | (1u << 31);
  // Both clients send the same mask, including the bit of slot 31, so they agree and the match may
  // end.
  a.Client->SendRelay(P::Encode(P::GameResult{tick, 2, winners}), true);
  b.Client->SendRelay(P::Encode(P::GameResult{tick, 2, winners}), true);
  ASSERT_TRUE(pump([&] { return !gotA.empty() && !gotB.empty(); }, 5000));
  // Counts the daily win tickets of an account in the service itself, apart from what the event
  // tells the player.
  auto dailyWins = [&](std::uint64_t user) {
    std::int64_t n = 0;
    for (const auto& item : service.InventoryOf(user))
      if (item.DefId == "item.ticket.daily.win") n += item.GetQuantity();
    return n;
  };
  // a took part but is not among the winners, so its account gets no ticket; b is user 1002.
  EXPECT_EQ(dailyWins(1001), 0);
  EXPECT_EQ(dailyWins(1002), 1);
  bool told = false;
  // The parsed result is kept in a variable: looping straight over a member of the temporary could
  // leave the loop with a destroyed object.
  const auto winnerResult = ResultJson(gotB[0]);
  for (const auto& item : winnerResult["MatchRewards"])
    told = told || item["DefId"] == "item.ticket.daily.win";
  EXPECT_TRUE(told) << "the winner is told of its daily win";
  service.Stop();
  std::filesystem::remove_all(folder);
}

TEST(RoomServer, WireMessagesRejectMalformedData) {
  Wire::OpResult r;
  r.OpId = 4;
  r.HasRoom = true;
  r.Room.Name = "QX";
  // The map is written as int64_t, and the comparison after decoding also checks that each value
  // kept its type.
  r.Room.CustomProperties = {{"MAP-GUID", int64_t{5}}, {"CUSTOM-ROOM", true}};
  r.Room.Players = {{1, "1001"}};
  const auto bytes = Wire::Encode(r);
  Wire::OpResult back;
  Wire::Decode(bytes, back);
  EXPECT_EQ(back.Room.CustomProperties, r.Room.CustomProperties);
  EXPECT_EQ(back.Room.Players[0].UserId, "1001");
  // Cut short by two bytes, the message ends before its last field is complete. Bytes left over
  // after the last field, tried next, are refused as well.
  EXPECT_THROW(Wire::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2), back), Simkit::FormatError);
  auto trailing = bytes;
  trailing.push_back(7);
  EXPECT_THROW(Wire::Decode(trailing, back), Simkit::FormatError);
  EXPECT_THROW(Wire::PeekType(std::vector<uint8_t>{200}), Simkit::FormatError);
  auto badTag = Wire::Encode(Wire::RaiseEvent{1, {{0, true}}});
  // Byte 0 is the message type, 1 the event code, 2 and 3 the number of parameters and 4 the key,
  // so the tag of the first value is byte 5.
  badTag[5] = 9;  // property type tag
  Wire::RaiseEvent e;
  EXPECT_THROW(Wire::Decode(badTag, e), Simkit::FormatError);
}

TEST(RoomServer, ConnectionsThatNeverAuthenticateCannotKeepPlayersOut) {
  RoomServerOptions o;
  // Short, so that places held by silent connections become free within the test.
  o.AuthenticationTimeoutMs = 1000;
  Server s(o);
  // More bare connections than the server's peer table holds, none of which ever authenticates.
  constexpr int kFlood = 300;
  // A single transport with room for 300 peers opens all the connections; port 0 lets the system
  // choose a free one.
  auto flood = Transport::Listen("127.0.0.1", 0, kFlood);
  ASSERT_TRUE(flood);
  // Connect gives 0 when it cannot even begin. Any other value only means that the attempt has
  // started; success arrives later as an event.
  for (int i = 0; i < kFlood; ++i) ASSERT_NE(flood->Connect("127.0.0.1", s.Instance->Port()), 0u);
  int connected = 0;
  auto pumpFlood = [&] {
    Transport::Event e;
    // Empties the event queue and counts the connections that came through. It must be called
    // again and again for the flood to make progress.
    while (flood->Poll(e))
      if (e.Type == Transport::Event::Kind::Connected) ++connected;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (connected < 256 && std::chrono::steady_clock::now() < end) {
    pumpFlood();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Of the 300 attempts 256 get a place, so the remaining 44 are still outside when the players
  // arrive.
  ASSERT_EQ(connected, 256) << "the flood fills the peer table";

  // Players connecting now still get in and meet in a room.
  std::vector<std::unique_ptr<RealtimeClient>> players;
  // Sized before any callback is handed out: the callbacks hold the addresses of the elements, and
  // a growing vector would move them.
  std::vector<Outcome> outcomes(3);
  for (size_t i = 0; i < outcomes.size(); ++i) {
    players.push_back(std::make_unique<RealtimeClient>());
    // The 8000 ms are far above the server's 1000 ms limit for authenticating, which leaves time
    // for a place to become free.
    players[i]->SetTimeouts(8000, 3000);
    players[i]->ConnectUsingSettings(Settings(s), Auth(std::string("token-") + static_cast<char>('a' + i)),
                                     outcomes[i].Ok(), outcomes[i].Fail());
  }
  // Serves as the condition for PumpUntil and keeps the flood alive on the side, so the players
  // compete with connections that are still being serviced.
  auto all = [&] {
    pumpFlood();
    return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& x) { return x.Done(); });
  };
  ASSERT_TRUE(PumpUntil({players[0].get(), players[1].get(), players[2].get()}, all, 10000));
  for (const Outcome& x : outcomes) ASSERT_EQ(x.Successes, 1) << x.Error.Message;
  for (auto& p : players) Join(*p, 11, 1);
  EXPECT_EQ(players[0]->CurrentRoom()->Name, players[2]->CurrentRoom()->Name);
  // At least 256, because attempts that were waiting may take a freed place and be dropped in
  // turn.
  EXPECT_GE(s.Instance->GetCounters().UnauthenticatedDropped, 256);
  EXPECT_EQ(s.Instance->GetCounters().Authenticated, 3);
}

namespace {
// A message written field by field: encodings that our encoders never make.
std::vector<uint8_t> Craft(const std::function<void(Simkit::BitStream&)>& write) {
  // Returns the raw bytes without any check, so a test can build forms that the decoders must
  // refuse.
  Simkit::BitStream s;
  write(s);
  return s.Data();
}
// Takes the text by value so that constants and temporaries can be passed to Serialize, which
// needs an object it can refer to.
void Put(Simkit::BitStream& s, std::string text) { s.Serialize(text); }
template <class T>
void Put(Simkit::BitStream& s, T v) {
  // The type of the argument decides the width on the wire, which is why callers spell out uint8_t
  // or uint16_t.
  s.Serialize(v);
}
// Event parameters with the given keys, each an int32 value.
std::vector<uint8_t> RaiseEventWithKeys(std::initializer_list<uint8_t> keys) {
  // The keys are written just as given, without sorting or removing repeats; {0, 0} and {1, 0}
  // give the two forms that must be refused.
  return Craft([&](Simkit::BitStream& s) {
    Put(s, uint8_t{7});  // RaiseEvent
    Put(s, uint8_t{1});
    Put(s, static_cast<uint16_t>(keys.size()));
    for (uint8_t k : keys) {
      Put(s, k);
      Put(s, uint8_t{1});  // int32
      Put(s, int32_t{5});
    }
  });
}
}  // namespace

// Each message has one encoding: any other form of it is refused, and a refused decode leaves
// the message it was given as it was.
TEST(RoomServer, WireMessagesHaveOneEncoding) {
  auto padded = Wire::Encode(Wire::SetRoomVisible{true});
  // One byte for the type and one for the flag, whose remaining bits are padding that has to be
  // zero.
  ASSERT_EQ(padded.size(), 2u);
  padded[1] |= 0x80;  // an unused bit of the last byte

  P::VerifiedInputs set;
  set.Tick = 3;
  set.Slots.resize(2);
  set.Slots[0].Present = true;
  set.Slots[0].Input = {1, 2};
  auto presence = P::Encode(set);
  presence[11] = 2;  // the first slot's present byte
  P::VerifiedInputs decodedSet;
  EXPECT_THROW(P::Decode(presence, decodedSet), Simkit::FormatError) << "a slot is present (1) or not (0)";

  // Each entry is complete in itself; its first byte tells the loop below which message to decode
  // it as, and the name labels a failure.
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } refused[] = {
      {"absent room name", Craft([](Simkit::BitStream& s) {
         Put(s, uint8_t{3});  // JoinRoom
         Put(s, uint32_t{1});
         // Where the text would stand, a single set bit marks it as absent. That is a different
         // encoding from an empty text, which the end of the test shows to be accepted.
         s.WriteBits(1, 1);
       })},
      {"absent text property", Craft([](Simkit::BitStream& s) {
         Put(s, uint8_t{7});  // RaiseEvent
         Put(s, uint8_t{1});
         Put(s, uint16_t{1});
         Put(s, uint8_t{0});
         Put(s, uint8_t{3});  // text
         s.WriteBits(1, 1);
       })},
      {"event key twice", RaiseEventWithKeys({0, 0})},
      {"event keys out of order", RaiseEventWithKeys({1, 0})},
      {"post data key twice", Craft([](Simkit::BitStream& s) {
         Put(s, uint8_t{1});  // Authenticate
         Put(s, std::string("zr-test"));
         Put(s, std::string("1.0"));
         // Two entries with the same key but different tokens: if this were accepted, it would be
         // open which token counts.
         Put(s, uint16_t{2});
         for (const char* token : {"token-a", "token-b"}) {
           Put(s, std::string("token"));
           Put(s, std::string(token));
         }
         Put(s, uint16_t{0});
       })},
      {"stray padding bit", padded},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    switch (Wire::PeekType(c.Bytes)) {
      case Wire::Type::JoinRoom: {
        // Filled with values the bytes do not contain, so that a decoder which wrote fields before
        // it noticed the error would be caught.
        Wire::JoinRoom m{9, "kept"};
        EXPECT_THROW(Wire::Decode(c.Bytes, m), Simkit::FormatError);
        EXPECT_EQ(m.OpId, 9u);
        EXPECT_EQ(m.Name, "kept");
        break;
      }
      case Wire::Type::RaiseEvent: {
        Wire::RaiseEvent m{4, {{2, true}}};
        EXPECT_THROW(Wire::Decode(c.Bytes, m), Simkit::FormatError);
        EXPECT_EQ(m.Code, 4);
        EXPECT_EQ(m.Parameters, (EventParameters{{2, true}}));
        break;
      }
      case Wire::Type::Authenticate: {
        Wire::Authenticate m;
        EXPECT_THROW(Wire::Decode(c.Bytes, m), Simkit::FormatError);
        break;
      }
      // Takes the padded message, the one entry in the table that is none of the types above.
      default: {
        Wire::SetRoomVisible m;
        EXPECT_THROW(Wire::Decode(c.Bytes, m), Simkit::FormatError);
      }
    }
  }
  // The canonical forms still decode: an empty text is present and empty.
  Wire::JoinRoom empty;
  Wire::Decode(Wire::Encode(Wire::JoinRoom{1, ""}), empty);
  EXPECT_EQ(empty.Name, "");
  Wire::RaiseEvent ordered;
  // Built by the same helper as the refused ones. That it decodes shows that the order of the keys
  // was at fault there, not the handwritten layout.
  Wire::Decode(RaiseEventWithKeys({0, 1}), ordered);
  EXPECT_EQ(ordered.Parameters.size(), 2u);
}

// The server drops a refused message as it drops any malformed one, and goes on serving.
TEST(RoomServer, AnEventWithARepeatedKeyIsNotRelayed) {
  Server s;
  auto b = Connected(s, "token-b");
  EnterRoomParams p = PoolRoom(0, 1);
  p.RoomName = "DUP";
  Outcome created;
  b->CreateRoom(p, created.Ok(), created.Fail());
  ASSERT_TRUE(PumpUntil({b.get()}, [&] { return created.Done(); }));
  std::vector<EventData> got;
  auto sub = b->SubscribeEvent([&](const EventData& e) { got.push_back(e); });

  // The sender speaks the wire by hand.
  auto raw = Transport::Client();
  ASSERT_TRUE(raw);
  // The returned id names the server in the Send calls that follow.
  const uint32_t server = raw->Connect("127.0.0.1", s.Instance->Port());
  std::vector<std::vector<uint8_t>> inbox;
  // Services b and the handwritten connection together until the newest message received is of the
  // wanted type. The login is sent from in here, as soon as the connection is up, so the first
  // wait must be the one for AuthResult.
  auto await = [&](Wire::Type type) {
    return PumpUntil({b.get()}, [&] {
      Transport::Event e;
      while (raw->Poll(e))
        if (e.Type == Transport::Event::Kind::Connected) {
          Wire::Authenticate a{"zr-test", "1.0", {{"token", "token-a"}}, {{"version", "1.0"}}};
          raw->Send(server, true, Wire::Encode(a));
        } else if (e.Type == Transport::Event::Kind::Received)
          inbox.push_back(e.Data);
      return !inbox.empty() && Wire::PeekType(inbox.back()) == type;
    });
  };
  ASSERT_TRUE(await(Wire::Type::AuthResult));
  raw->Send(server, true, Wire::Encode(Wire::JoinRoom{1, "DUP"}));
  ASSERT_TRUE(await(Wire::Type::OpResult));
  // This event has code 1 and the valid one after it has code 2, so the code alone tells which of
  // them b received.
  raw->Send(server, true, RaiseEventWithKeys({0, 0}));
  raw->Send(server, true, Wire::Encode(Wire::RaiseEvent{2, {{0, int32_t{5}}}}));
  ASSERT_TRUE(PumpUntil({b.get()}, [&] {
    Transport::Event e;
    // The raw connection is still polled to keep it going, but what it receives no longer matters.
    while (raw->Poll(e)) {}
    return !got.empty();
  }));
  // Events come in order: the first one arrived would have been the refused one.
  EXPECT_EQ(got[0].Code, 2);
}
