/*
 * Exercises the match client against a room server in the same process, and offline for practice
 * matches. Room starts the server; Fixture builds a ServerManager and a GameplayManager on the
 * doubles. The client's network work is done by pumping UpdateAlways, so a test that joins starts
 * the operation, pumps until a callback has run and then compares state. The client connection,
 * the event handlers and the log handler are shared by the whole process, so a test has to take
 * back what it registers. The last tests check the name, id and configuration helpers, partly on
 * frames from such a match.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <room-server/RoomServer.h>
#include "ZibbleRaiders/Match/MatchExtensions.h"

#include "ManagersSupport.h"
#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Match/GameplayManager.h"
#include "ZibbleRaiders/Match/ServerManager.h"
#include "ZibbleRaiders/Match/SimulationGame.h"
#include "ZibbleRaiders/Match/UsernameHelper.h"

using namespace ManagersSupport;
using namespace ZibbleRaiders;
using namespace ZibbleRaiders::Managers;
namespace ExtensionMethods = ZibbleRaiders::Utils::Extensions::ExtensionMethods;

namespace {

// Create it before the Fixture that connects to it: the fixture reads the port in its constructor,
// and the reverse order of destruction then takes the client down before the server.
struct Room {
  std::unique_ptr<LocalServices::RoomServer> Server;
  // `userA`: the account the server finds behind token-a, the fixture's identity.
  explicit Room(LocalServices::RoomServerOptions o = {}, const std::string& userA = "1001") {
    // Only these two tokens are known; another one, such as "stolen", fails authentication.
    auto v = std::make_shared<LocalServices::StaticTokenVerifier>();
    v->Add("token-a", userA);
    v->Add("token-b", "1002");
    o.Verifier = v;
    o.AppId = "zr";
    Server = std::make_unique<LocalServices::RoomServer>(o);
    Server->RunInBackground();
  }
};

// Collects how a join ended. The callbacks hold a pointer to this object, so it has to stay in
// place until one of them has run.
struct JoinOutcome {
  int Ok = 0;
  std::vector<std::string> Failures;
  std::function<void()> Success() {
    return [this] { ++Ok; };
  }
  std::function<void(const std::string&)> Failure() {
    return [this](const std::string& f) { Failures.push_back(f); };
  }
  // True after either callback. The separate counts also show a callback that ran twice.
  bool Done() const { return Ok + static_cast<int>(Failures.size()) > 0; }
};

// A server manager with its doubles, optionally pointed at a room server.
struct Fixture {
  std::shared_ptr<FakeIdentity> Identity = std::make_shared<FakeIdentity>();
  std::shared_ptr<FakeServices> Services = std::make_shared<FakeServices>(ZR_CONTENT_DIR);
  std::shared_ptr<FakeInput> Input = std::make_shared<FakeInput>();
  std::shared_ptr<GameplayManager> Gameplay = std::make_shared<GameplayManager>(Identity, Input);
  FakeViews Views;
  std::unique_ptr<ServerManager> Manager;

  explicit Fixture(const Room* room = nullptr, int32_t timeoutMs = 3000) {
    // Has to come first: it gives AppConfig the source that JoinNewbieRoom and the tests read
    // through Instance().
    Content(ZR_CONTENT_DIR);
    ServerManagerOptions o;
    o.RealtimeSettings.AppIdRealtime = "zr";
    o.RealtimeSettings.AppVersion = "0.1.0";
    // Without a room the address keeps its default; such tests play offline or hand events
    // straight to the manager.
    if (room != nullptr) o.RealtimeSettings.Server = "127.0.0.1:" + std::to_string(room->Server->Port());
    // One limit serves both connecting and room operations, so a test can make either run out
    // quickly.
    o.ConnectTimeoutMs = timeoutMs;
    o.OperationTimeoutMs = timeoutMs;
    Manager = std::make_unique<ServerManager>(Identity, Services, Gameplay, o);
    Manager->Init();
    Gameplay->Init(&Views);
  }
  // The body runs before the members go, so Views, which Gameplay holds by raw pointer, is still
  // alive while both managers shut down.
  ~Fixture() {
    Gameplay->Destroy();
    Manager->Destroy();
  }
  // A random join in the newbie mode, serviced until it ended (or the time-out passed).
  JoinOutcome JoinNewbieRoom(int timeoutMs = 4000) {
    JoinOutcome j;
    Manager->JoinRandomRoom(Settings::AppConfig::Instance()->NewbieGameMode, j.Success(), j.Failure());
    Pump([&] { return j.Done(); }, timeoutMs);
    return j;
  }
  // Updates before it asks, so the condition sees the newest state. A condition that is always
  // false makes this a wait of fixed length that returns false, which several tests use to show
  // that something does not happen.
  bool Pump(const std::function<bool()>& done, int timeoutMs = 4000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      Manager->UpdateAlways();
      if (done()) return true;
      // The pause leaves time to the server's background thread.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

// Listens for as long as it lives. The destructor binds the same methods and object again to find
// the registrations; if it did not, the event manager would go on calling a destroyed object.
struct DisconnectListener {
  std::vector<std::string> Errors;
  std::vector<std::string> AuthFailures;
  void OnDisconnected(Events::EventSimGameDisconnected& e) { Errors.push_back(e.Error); }
  void OnAuth(Events::EventSimCustomAuthenticationFailed& e) { AuthFailures.push_back(e.Message); }
  DisconnectListener() {
    EventManager::RegisterHandler<Events::EventSimGameDisconnected>(
        Kelvora::Events::Abstractions::EventHandlers<Events::EventSimGameDisconnected>::Handler::Bind<
            &DisconnectListener::OnDisconnected>(this));
    EventManager::RegisterHandler<Events::EventSimCustomAuthenticationFailed>(
        Kelvora::Events::Abstractions::EventHandlers<
            Events::EventSimCustomAuthenticationFailed>::Handler::Bind<&DisconnectListener::OnAuth>(this));
  }
  ~DisconnectListener() {
    EventManager::UnregisterHandler<Events::EventSimGameDisconnected>(
        Kelvora::Events::Abstractions::EventHandlers<Events::EventSimGameDisconnected>::Handler::Bind<
            &DisconnectListener::OnDisconnected>(this));
    EventManager::UnregisterHandler<Events::EventSimCustomAuthenticationFailed>(
        Kelvora::Events::Abstractions::EventHandlers<
            Events::EventSimCustomAuthenticationFailed>::Handler::Bind<&DisconnectListener::OnAuth>(this));
  }
};

// Mixes the spellings "DefId" and "defid", "Properties" and "properties", and adds entries the
// reader has to pass over: another currency, an unknown class and an extra field.
const char* kResult = R"({"userid": 1001,
  "MatchRewards": [{"DefId": "item.currency.gold", "Properties": {"quantity": 9}},
                   {"defid": "item.currency.battlebond", "properties": {"quantity": 30}}],
  "BonusRewards": {"Rewards": [{"DefId": "item.currency.battlebond"}]},
  "DailyLimits": {"item.currency.battlebond": {"Current": 55, "Max": 300}},
  "LevelUpRewards": {"item.characterclass.scout": {"Level": 4, "Experience": 1200, "RewardsByLevel": {}},
                     "item.characterclass.unknown": {"Level": 9, "Experience": 1}},
  "Extra": 5})";

// Sender 0 is the server; a player's event carries that player's actor number. The JSON travels as
// a string under parameter 0.
Realtime::EventData ResultEvent(int32_t sender, const std::string& json) {
  Realtime::EventData e;
  e.Code = RelayEventCode::MatchResult;
  e.Sender = sender;
  e.Parameters[0] = json;
  return e;
}

}  // namespace

TEST(MatchResult, IsReadFromTheServersEventWithoutRegardToCase) {
  Fixture f;
  int raised = 0;
  struct Counter {
    int* N;
    void On() { ++*N; }
  } counter{&raised};
  f.Manager->MatchResultHandled() += Zr::Delegate<void()>::Bind<&Counter::On>(&counter);
  // Handed over directly, so neither a server nor a room is needed.
  f.Manager->OnEvent(ResultEvent(0, kResult));
  auto r = f.Manager->GetMatchResult();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->IsNew);
  // Only the battlebond entry counts; the 9 gold are not added to the 30.
  EXPECT_EQ(r->MayhemMedalReward, 30);
  EXPECT_EQ(r->BonusMayhemMedalReward, 1);  // no "quantity": counts 1
  EXPECT_EQ(r->DailyProgress, 55);
  EXPECT_EQ(r->DailyMax, 300);
  ASSERT_EQ(r->CharacterResults.size(), 1u);  // the unknown class is ignored
  EXPECT_EQ(r->CharacterResults.at("item.characterclass.scout").LevelAfter, 4);
  EXPECT_TRUE(f.Manager->IsMatchResultHandled());
  EXPECT_EQ(raised, 1);
  // A second result replaces the first and is announced again.
  f.Manager->OnEvent(ResultEvent(0, R"({"MatchRewards": []})"));
  // An empty reward list gives 0, so nothing of the first result's 30 is carried over.
  EXPECT_EQ(f.Manager->GetMatchResult()->MayhemMedalReward, 0);
  EXPECT_EQ(raised, 2);
}

TEST(MatchResult, APlayerCannotSendTheMatchResultAndMalformedResultsAreLogged) {
  Fixture f;
  // A peer's forged event 123 grants nothing.
  f.Manager->OnEvent(ResultEvent(2, kResult));
  EXPECT_EQ(f.Manager->GetMatchResult(), nullptr);
  std::vector<std::string> errors;
  // The handler writes into a local vector, so it has to be replaced before this test returns.
  Zr::SetLogHandler([&](Zr::LogLevel l, std::string_view t) {
    if (l == Zr::LogLevel::Error) errors.emplace_back(t);
  });
  f.Manager->OnEvent(ResultEvent(0, "{not json"));
  Realtime::EventData noText;
  noText.Code = 123;
  // A number where text is expected counts as missing data, which is a different message from text
  // that does not parse.
  noText.Parameters[0] = int32_t{5};
  f.Manager->OnEvent(noText);
  Zr::SetLogHandler({});
  EXPECT_EQ(f.Manager->GetMatchResult(), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Failed to parse MatchResult data, json: \n{not json");
  EXPECT_EQ(errors[1], "MatchResult data not found");
}

TEST(MatchResult, AForgedResultFromAnotherPlayerInTheRoomIsIgnored) {
  Room room;
  Fixture f(&room);
  const JoinOutcome j = f.JoinNewbieRoom();
  ASSERT_TRUE(j.Done());
  ASSERT_EQ(j.Ok, 1);
  // A cheating player joins the same room and claims rewards for everybody.
  Realtime::RealtimeClient cheat;
  Realtime::AppSettings settings;
  settings.AppIdRealtime = "zr";
  settings.Server = "127.0.0.1:" + std::to_string(room.Server->Port());
  Realtime::AuthenticationValues auth;
  auth.PostData["token"] = "token-b";
  auth.Parameters["version"] = "0.1.0";
  auth.Parameters["appId"] = "zr";
  bool joined = false;
  cheat.ConnectUsingSettings(
      settings, auth,
      [&] {
        Realtime::JoinRandomRoomParams join;
        // The same pool as the newbie mode, so the random join finds the room the fixture is in.
        join.ExpectedCustomRoomProperties["MM-POOL"] = 1;
        cheat.JoinRandomOrCreateRoom(
            join, {}, [&] { joined = true; }, nullptr);
      },
      nullptr);
  // Two clients run on one thread: Pump services the manager and the condition services the other
  // client. Without the Service call its join would never finish.
  ASSERT_TRUE(f.Pump([&] {
    cheat.Service();
    return joined;
  }));
  // Without this check the test would also pass if the two had landed in different rooms and the
  // event had never come near the manager.
  ASSERT_EQ(cheat.CurrentRoom()->Name, ServerManager::Client->CurrentRoom()->Name);
  cheat.RaiseEvent(RelayEventCode::MatchResult, {{0, std::string(kResult)}});
  // Gives the event 300 ms to arrive; the false that Pump returns is expected.
  f.Pump(
      [&] {
        cheat.Service();
        return false;
      },
      300);
  EXPECT_EQ(f.Manager->GetMatchResult(), nullptr);
  EXPECT_FALSE(f.Manager->IsMatchResultHandled());
}

TEST(MatchResult, AnAwaitedResultThatNeverComesTimesOut) {
  Room room;
  Fixture f(&room);
  const JoinOutcome j = f.JoinNewbieRoom();
  ASSERT_TRUE(j.Done());
  ASSERT_EQ(j.Ok, 1);
  // After a random join a result is still owed. Custom rooms and practice matches start with this
  // flag true.
  EXPECT_FALSE(f.Manager->IsMatchResultHandled());
  int results = 0, timeouts = 0;
  // The 150 ms limit lies well inside the 300 ms pumped below, so the time-out has room to fire,
  // and a second firing would show in the count.
  f.Manager->AwaitMatchResult(
      150, [&] { ++results; }, [&] { ++timeouts; });
  f.Pump([] { return false; }, 300);
  EXPECT_EQ(results, 0);
  EXPECT_EQ(timeouts, 1);
}

TEST(ServerManager, JoinsARandomRoomOfThePoolWithTheTokenAndPlaysTheRoomsMap) {
  Room room;
  Fixture f(&room);
  f.Services->SkillLevel = 0;  // a new player: the newbie mode, whatever was chosen
  GameModeDef chosen;
  // Pool 99 and map 7777 are what the caller asks for; the room found below has pool 1 instead,
  // which shows that the choice was overridden.
  chosen.MatchmakingPool = 99;
  chosen.Maps.Maps.push_back({"X", "", "", MapRef{7777}, {}});
  JoinOutcome j;
  f.Manager->JoinRandomRoom(chosen, j.Success(), j.Failure());
  // A second request while one runs is dropped.
  JoinOutcome again;
  f.Manager->JoinRandomRoom(chosen, again.Success(), again.Failure());
  ASSERT_TRUE(f.Pump([&] { return j.Done(); }));
  ASSERT_EQ(j.Ok, 1) << (j.Failures.empty() ? "" : j.Failures[0]);
  // A dropped request calls neither callback, so a caller must not wait for it.
  EXPECT_FALSE(again.Done());
  ASSERT_TRUE(f.Manager->IsInRoom());
  const auto* r = ServerManager::Client->CurrentRoom();
  EXPECT_EQ(std::get<int32_t>(r->CustomProperties.at("MM-POOL")), 1);
  EXPECT_TRUE(std::get<bool>(r->CustomProperties.at("HIDE-ROOM")));
  EXPECT_EQ(r->CustomProperties.count("CUSTOM-ROOM"), 0u);
  const auto params = f.Manager->GetPlayParameters();
  EXPECT_EQ(params.PlayType, PlayType::JoinRandomRoom);
  // The map comes from the room's property, not from the caller's mode, so that clients in one
  // room play the same map.
  EXPECT_EQ(static_cast<int64_t>(params.RuntimeConfig->Map.Id),
            std::get<int64_t>(r->CustomProperties.at("MAP-GUID")));
  EXPECT_EQ(params.RuntimeConfig->ForcedPlayerTeam, 1);  // -1 becomes team 1
  EXPECT_NE(f.Manager->GetCurrentRoomName(), "Offline");
  EXPECT_FALSE(f.Manager->IsInCustomRoom());
  EXPECT_EQ(ServerManager::Client->UserId(), "1001");
  EXPECT_TRUE(f.Services->NonFatal.empty());
}

// The first half creates a room by code; the second uses another manager to try a blank code and
// one that no room has.
TEST(ServerManager, CustomRoomsAreCreatedByCodeAndJoinFailuresEndInOnFailure) {
  Room room;
  Fixture f(&room);
  JoinOutcome created;
  f.Manager->CreateCustomRoom(Settings::AppConfig::Instance()->CustomGameConfig, created.Success(),
                              created.Failure());
  ASSERT_TRUE(f.Pump([&] { return created.Done(); }));
  ASSERT_EQ(created.Ok, 1);
  EXPECT_TRUE(f.Manager->IsInCustomRoom());
  const std::string code = f.Manager->GetCustomRoomCode();
  EXPECT_EQ(code.size(), 2u);
  // The validator returns a valid code unchanged, so a generated code can be typed in as it is
  // shown.
  EXPECT_EQ(RoomCodeHelper::ValidateRoomCode(code), code);
  EXPECT_FALSE(ServerManager::Client->CurrentRoom()->IsVisible);
  // Nothing is awaited from the server in a custom room, so the result counts as handled from the
  // start.
  EXPECT_TRUE(f.Manager->IsMatchResultHandled());

  Fixture g(&room);
  JoinOutcome blank, missing;
  // Blanks alone count as empty. The assertion does not reach the caller as an exception; it
  // arrives in the failure callback as text that begins with the exception's name.
  g.Manager->JoinCustomRoom("   ", blank.Success(), blank.Failure());
  ASSERT_TRUE(g.Pump([&] { return blank.Done(); }));
  ASSERT_EQ(blank.Failures.size(), 1u);
  EXPECT_EQ(blank.Failures[0], "AssertionFailedException: JoinCustomRoom: Room name is empty");
  // If the room above happened to get "ZZ", "YY" is used, so the code is sure to be missing.
  g.Manager->JoinCustomRoom("ZZ" == code ? "YY" : "ZZ", missing.Success(), missing.Failure());
  ASSERT_TRUE(g.Pump([&] { return missing.Done(); }));
  ASSERT_EQ(missing.Failures.size(), 1u);
  // Only the error name in front is compared; what follows is free text.
  EXPECT_EQ(missing.Failures[0].rfind("GameDoesNotExist: ", 0), 0u) << missing.Failures[0];
}

TEST(ServerManager, AFailedAuthenticationIsAnnouncedAndReported) {
  Room room;
  Fixture f(&room);
  DisconnectListener l;
  f.Identity->Token = "stolen";
  const JoinOutcome j = f.JoinNewbieRoom();
  ASSERT_TRUE(j.Done());
  ASSERT_EQ(j.Failures.size(), 1u);
  // The join failure carries the error name and the message, while the event below carries the
  // message alone.
  EXPECT_EQ(j.Failures[0], "CustomAuthenticationFailed: Invalid token");
  EXPECT_EQ(l.AuthFailures, std::vector<std::string>{"Invalid token"});
  EXPECT_FALSE(f.Manager->IsInRoom());
  // The token never reaches the log lines the connection writes.
  for (const auto& line : f.Services->Crash) EXPECT_EQ(line.find("stolen"), std::string::npos);
}

TEST(ServerManager, ADroppedJoinEndsWithATimeOut) {
  LocalServices::RoomServerOptions o;
  o.Faults.IgnoreJoins = true;
  Room room(o);
  // The manager gives up after 300 ms while the pump waits up to 3000, so it is the manager that
  // ends the join and not the test.
  Fixture f(&room, 300);
  const JoinOutcome j = f.JoinNewbieRoom(3000);
  ASSERT_TRUE(j.Done());
  ASSERT_EQ(j.Failures.size(), 1u);
  EXPECT_EQ(j.Failures[0].rfind("Timeout: ", 0), 0u) << j.Failures[0];
  // The next join may run.
  const JoinOutcome k = f.JoinNewbieRoom(3000);
  ASSERT_TRUE(k.Done());
}

TEST(ServerManager, ARoomWhoseGameNeverStartsEndsTheMatchWithAMessage) {
  LocalServices::RoomServerOptions o;
  o.Faults.IgnoreStart = true;
  Room room(o);
  Fixture f(&room);
  DisconnectListener l;
  const JoinOutcome j = f.JoinNewbieRoom();
  ASSERT_TRUE(j.Done());
  // The runner is returned at once, before the server has started the game, so a non-null runner
  // does not mean that the match runs.
  Simkit::SessionRunner* runner = f.Manager->StartSimGame();
  ASSERT_NE(runner, nullptr);
  // The kit waits ten seconds for the start; let the clock pass it by stopping the session
  // the way the time-out does.
  runner->Shutdown(Simkit::ShutdownCause::StartTimeout, "The game did not start in time");
  // The shutdown message reaches listeners unchanged, as the event's error.
  EXPECT_EQ(l.Errors, std::vector<std::string>{"The game did not start in time"});
  EXPECT_FALSE(f.Manager->IsInRoom());
  // The time-out has already ended the match and left the room, so there is nothing left to leave.
  EXPECT_THROW(f.Manager->LeaveGame(LeaveGameType::UserInitiated), Zr::AssertionFailedException);
}

// Content the match cannot run on ends the start before a session exists, online without keeping
// the room.
TEST(ServerManager, AMatchOnFaultyContentDoesNotStartAndLeavesTheRoom) {
  Room room;
  Fixture f(&room);
  Simulation::RuntimeConfig config = Settings::AppConfig::Instance()->CustomGameConfig;
  // An id that no map in the content has; creating the room still succeeds, and only the start
  // looks at it.
  config.Map.Id = 424242;
  JoinOutcome created;
  f.Manager->CreateCustomRoom(config, created.Success(), created.Failure());
  ASSERT_TRUE(f.Pump([&] { return created.Done(); }));
  ASSERT_EQ(created.Ok, 1);
  // The second start begins when the first has already left the room. It has to fail with the same
  // message and must not depend on being in a room.
  for (int start = 0; start < 2; ++start) {
    try {
      f.Manager->StartSimGame();
      ADD_FAILURE() << "started on faulty content";
    } catch (const Zr::Exception& e) {
      EXPECT_STREQ(e.what(), "The match content is faulty: The match's map 424242 is no map");
    }
    EXPECT_FALSE(f.Manager->IsInRoom());
  }
  EXPECT_EQ(f.Services->Crash.back(), "The match content is faulty: The match's map 424242 is no map");
}

TEST(ServerManager, PracticeMatchRunsOfflineWithTheLocalPlayerAndLeaves) {
  Fixture f;
  DisconnectListener l;
  // Needs no server and no pumping: its effects can be checked as soon as it returns.
  f.Manager->JoinPracticeMatch();
  EXPECT_EQ(f.Services->GameplayStates, 1);
  EXPECT_TRUE(f.Services->PracticeStarted);
  EXPECT_EQ(f.Services->Onboarding, std::vector<std::string>{"PracticeMatch/20/Start/0"});
  EXPECT_TRUE(f.Manager->OfflineMode());
  EXPECT_TRUE(f.Manager->IsMatchResultHandled());
  EXPECT_EQ(f.Manager->GetCurrentRoomName(), "Offline");
  Simkit::SessionRunner* runner = f.Manager->StartSimGame();
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->Mode(), Simkit::SessionMode::Local);
  EXPECT_EQ(runner->GameFlags(), 4);
  // A local session too advances only while it is pumped.
  ASSERT_TRUE(f.Pump([&] { return runner->Verified()->Number() >= 5; }));
  EXPECT_TRUE(runner->IsLocalPlayer(0));
  f.Manager->LeaveGame(LeaveGameType::UserInitiated);
  ASSERT_EQ(f.Services->Onboarding.size(), 2u);
  // Leaving an unfinished practice match reports it as skipped and also saves it as completed. The
  // last part is the seconds, 0 for a match this short.
  EXPECT_EQ(f.Services->Onboarding[1], "PracticeMatch/20/Skipped/0");
  EXPECT_EQ(f.Services->Saves, 1);
  // An ordinary leave raises the same event as a failure, but with an empty error; listeners tell
  // the two apart by that.
  EXPECT_EQ(l.Errors, std::vector<std::string>{""});
  EXPECT_EQ(f.Gameplay->Game(), nullptr);
}

TEST(ServerManager, LeavingACompletedPracticeMatchReportsNothing) {
  Fixture f;
  // Set before joining, because the start report is already made during JoinPracticeMatch.
  f.Services->PracticeCompleted = true;
  f.Manager->JoinPracticeMatch();
  ASSERT_NE(f.Manager->StartSimGame(), nullptr);
  // Lets the session run for 50 ms, so that a running match is left and not one that has just been
  // made.
  f.Pump([] { return false; }, 50);
  f.Manager->LeaveGame(LeaveGameType::MatchEnded);
  EXPECT_TRUE(f.Services->Onboarding.empty());
  EXPECT_EQ(f.Services->Saves, 0);
}

TEST(ServerManager, ASessionThatFailsInATickEndsTheMatchForThisClient) {
  Fixture f;
  DisconnectListener l;
  f.Services->PracticeCompleted = true;
  f.Manager->JoinPracticeMatch();
  Simkit::SessionRunner* runner = f.Manager->StartSimGame();
  f.Pump([&] { return runner->Verified()->Number() > 3; });
  // What the runner does when a tick throws (the kit's tests show the tick side).
  runner->Shutdown(Simkit::ShutdownCause::SimulationError, "Simulation error in frame 4 (Verified): boom");
  EXPECT_EQ(l.Errors, std::vector<std::string>{"Simulation error in frame 4 (Verified): boom"});
  ASSERT_FALSE(f.Services->Crash.empty());
  EXPECT_NE(f.Services->Crash.back().find("boom"), std::string::npos);
  // A few more updates follow the shutdown before the gameplay manager is checked for having let
  // go of the game.
  f.Pump([] { return false; }, 20);
  EXPECT_EQ(f.Gameplay->Game(), nullptr);
}

TEST(ServerManager, RoomVisibilityFollowsTheGameMode) {
  const auto& assets = Content(ZR_CONTENT_DIR);
  Simulation::RuntimeConfig rc;
  Simkit::FrameContext ctx;
  // The context only points at the assets and the configuration, so both are declared before the
  // frame and outlive it.
  ctx.Assets = &assets;
  ctx.RuntimeConfig = &rc;
  Simulation::RegisterGameTypes();
  Simkit::Frame frame(Simulation::MakeFrameConfig(), ctx);
  // The last argument is the room's present visibility, which is returned as it is while the frame
  // has no game mode; the second says whether the room is a custom one.
  EXPECT_TRUE(ServerManager::ShouldRoomBeVisible(frame, false, true));  // no game mode: unchanged
  EXPECT_FALSE(ServerManager::ShouldRoomBeVisible(frame, false, false));
  EXPECT_FALSE(ServerManager::ShouldRoomBeVisible(frame, true, true));  // custom rooms never
  Simulation::GameModeComponent mode{};
  mode.GameModeConfig = Simkit::AssetRef<Simulation::GameModeConfig>{1400};  // 120 s open time left
  // Replaces the one game mode in the frame and asks for a room that is not custom and is visible
  // now, so a false comes from the mode alone.
  auto set = [&](Simulation::GameModeState state, int seconds) {
    mode.GameModeState = state;
    mode.TimeRemaining = Simkit::FP::FromInt(seconds);
    frame.SetSingleton(mode);
    return ServerManager::ShouldRoomBeVisible(frame, false, true);
  };
  EXPECT_TRUE(set(Simulation::GameModeState::Start, 0));
  EXPECT_TRUE(set(Simulation::GameModeState::Ready, 0));
  // The limit itself still counts as open: 120 s left is visible, 119 s is not.
  EXPECT_TRUE(set(Simulation::GameModeState::Match, 120));
  EXPECT_FALSE(set(Simulation::GameModeState::Match, 119));
  // 500 s would be more than enough during the match, so here the state decides and not the time.
  EXPECT_FALSE(set(Simulation::GameModeState::Overtime, 500));
  EXPECT_FALSE(set(Simulation::GameModeState::End, 500));
}

TEST(GameplayManager, InputDelayFromPing) {
  // Only the first argument differs from the next call. A ping of 100 adds six frames, as 100 ms
  // at 60 frames a second would; at zero ping two frames remain.
  EXPECT_EQ(GameplayManager::InputDelayFrames(100, 60, 100, 1), 8);
  EXPECT_EQ(GameplayManager::InputDelayFrames(0, 60, 100, 1), 2);
}

TEST(GameplayManager, FollowsTheLocalPlayerAndAnnouncesItsCharacter) {
  Fixture f;
  f.Services->PracticeCompleted = true;
  f.Manager->JoinPracticeMatch();
  Simkit::SessionRunner* runner = f.Manager->StartSimGame();
  // Waits for both: the gameplay manager must have taken up the runner, and the player's data and
  // entity need a few ticks to reach the verified frame.
  ASSERT_TRUE(f.Pump([&] { return f.Gameplay->Game() == runner && runner->Verified()->Number() > 2; }));
  // The player record reached the frame.
  auto data = SimulationGame::GetPlayerData(*runner->Verified(), 0);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Player.Username, "Alpha#123");
  EXPECT_EQ(data->Player.UserId, 1001u);
  // The player system made the slot's player entity and put it in a team.
  Simkit::EntityRef player{};
  ASSERT_TRUE(Simulation::FindPlayerEntity(*runner->Verified(), Simkit::PlayerRef::FromSlot(0), player));
  EXPECT_EQ(f.Gameplay->GetLocalTeamId(), Simulation::GetTeamId(*runner->Verified(), player));

  struct Listener {
    std::vector<std::string> Seen;
    void Created(Events::EventLocalCharacterCreated& e) {
      // The double returns a non-null view, so "created-without-view" would mean that the event
      // was raised without asking for one.
      Seen.push_back(e.CharacterView != nullptr ? "created" : "created-without-view");
    }
    void Destroyed(Events::EventLocalCharacterDestroyed&) { Seen.push_back("destroyed"); }
  } l;
  using HC = Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterCreated>::Handler;
  using HD = Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterDestroyed>::Handler;
  EventManager::RegisterHandler<Events::EventLocalCharacterCreated>(HC::Bind<&Listener::Created>(&l));
  EventManager::RegisterHandler<Events::EventLocalCharacterDestroyed>(HD::Bind<&Listener::Destroyed>(&l));

  // A character for the player entity, in team 2.
  Simkit::Frame& v = *runner->Verified();
  // The test writes into the verified frame directly, in place of the systems that would spawn a
  // character. Team 2 is set here so that the later check shows the team being read again.
  v.Get<Simulation::Team>(player).TeamId = 2;
  const Simkit::EntityRef character = v.Create();
  Simulation::Character ch{};
  ch.ClassConfig = Simkit::AssetRef<Simulation::ClassConfig>{1203};
  v.Add(character, ch);
  // This link is what the gameplay manager follows from the player to the character, so it is set
  // after the character has its component.
  v.Get<Simulation::Player>(player).ControlledCharacter = character;
  f.Manager->UpdateAlways();
  // The second update must not announce the character again; a repeat would show as another
  // "created" in Seen.
  f.Manager->UpdateAlways();
  EXPECT_EQ(f.Gameplay->LocalPlayerEntity(), player);
  EXPECT_EQ(f.Gameplay->LocalCharacterEntity(), character);
  EXPECT_EQ(f.Gameplay->LocalCharacterClass(), Simulation::Class::Scout);
  EXPECT_EQ(f.Gameplay->GetLocalTeamId(), 2);
  EXPECT_EQ(Utils::UsernameHelper::GetUsername(v, player), "Alpha#123");
  EXPECT_EQ(Utils::UsernameHelper::WithoutPostFix(Utils::UsernameHelper::GetUsername(v, player)), "Alpha");
  // The character goes: destroyed once, and nothing on later frames.
  runner->Verified()->Get<Simulation::Player>(player).ControlledCharacter = Simkit::EntityRef::None;
  f.Manager->UpdateAlways();
  f.Manager->UpdateAlways();
  // Removed before the checks below, because a failing ASSERT returns at once and would leave
  // handlers bound to a destroyed listener.
  EventManager::UnregisterHandler<Events::EventLocalCharacterCreated>(HC::Bind<&Listener::Created>(&l));
  EventManager::UnregisterHandler<Events::EventLocalCharacterDestroyed>(HD::Bind<&Listener::Destroyed>(&l));
  EXPECT_EQ(l.Seen, (std::vector<std::string>{"created", "destroyed"}));
  // The view update runs its steps in order; practice games never touch prediction.
  const auto& calls = f.Views.Calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"UpdateViews", "UpdateCamera", "InvokeUpdate"}));
  EXPECT_EQ(runner->LocalConfig().MinInputDelay, 0);
  EXPECT_GT(f.Views.Simulated, 0);
}

TEST(MatchData, BotsAreNamedByTheirConfiguration) {
  Fixture f;
  f.Services->PracticeCompleted = true;
  f.Manager->JoinPracticeMatch();
  Simkit::SessionRunner* runner = f.Manager->StartSimGame();
  ASSERT_TRUE(f.Pump([&] { return runner->Verified()->Number() > 2; }));
  Simkit::Frame& v = *runner->Verified();
  // Puts a bot with the given configuration id into the frame and returns its entity. The id need
  // not exist in the content, which the second check relies on.
  auto botWith = [&](uint64_t configId) {
    const Simkit::EntityRef e = v.Create();
    Simulation::Bot bot{};
    bot.Config = Simkit::AssetRef<Simulation::BotPlayerConfig>{configId};
    v.Add(e, bot);
    return e;
  };
  // The content's first bot has the name override "Ash"; a configuration the match lacks names nobody.
  EXPECT_EQ(Utils::UsernameHelper::GetUsername(v, botWith(1901)), "Ash");
  EXPECT_EQ(Utils::UsernameHelper::GetUsername(v, botWith(1)), "BotUnknown");
  f.Manager->LeaveGame(LeaveGameType::UserInitiated);
}

TEST(MatchData, HelpersOfEventsClassesAndNames) {
  // 9 is 1 + 8, two bits of the class mask, so two classes come back.
  EXPECT_EQ(ExtensionMethods::ToArray(static_cast<Simulation::Class>(9)),
            (std::vector<Simulation::Class>{Simulation::Class::Assault, Simulation::Class::Scout}));
  EXPECT_TRUE(ExtensionMethods::ToArray(Simulation::Class::None).empty());
  // Only the last "#" and what follows it are cut.
  EXPECT_EQ(Utils::UsernameHelper::WithoutPostFix("a#b#c"), "a#b");
  // A "#" in first place is left alone; cutting there would leave an empty name.
  EXPECT_EQ(Utils::UsernameHelper::WithoutPostFix("#123"), "#123");
  EXPECT_EQ(Utils::UsernameHelper::WithoutPostFix(""), "");
  // An event without a game. The assertion puts the name passed by the caller into its message, so
  // the log shows which callback was affected.
  Simkit::EventInfo noGame;
  try {
    ExtensionMethods::GetFrame(noGame, "EventCharacterKilled");
    FAIL();
  } catch (const Zr::AssertionFailedException& e) {
    EXPECT_EQ(e.Message(), "Game in EventCharacterKilled callback is not type of SimGame!");
  }
  Simulation::RuntimeConfig c;
  c.Seed = 3;
  EXPECT_EQ(ExtensionMethods::Clone(c).Seed, 3);
  // The session-start form of a runtime configuration reads back the same; bad bytes do not.
  c.DownedTimer = Simkit::FP::FromRaw(12345);
  // Setting a raw value makes the comparison exact, with no rounding between the two forms.
  const auto bytes = SimulationGame::EncodeRuntimeConfig(c);
  EXPECT_EQ(SimulationGame::DecodeRuntimeConfigRecord(bytes).DownedTimer.RawValue, 12345);
  // Four bytes short: the reader throws instead of returning a record that is only partly filled.
  EXPECT_THROW(
      SimulationGame::DecodeRuntimeConfigRecord(std::vector<uint8_t>(bytes.begin(), bytes.end() - 4)),
      Simkit::FormatError);
}

namespace {
// A frame whose slot 0 is this client's actor in its room.
struct LocalSlotFrame {
  Simulation::RuntimeConfig Runtime;
  Simkit::FrameContext Context;
  std::unique_ptr<Simkit::Frame> Frame;
  LocalSlotFrame() {
    Context.Assets = &Content(ZR_CONTENT_DIR);
    Context.RuntimeConfig = &Runtime;
    Simulation::RegisterGameTypes();
    Frame = std::make_unique<Simkit::Frame>(Simulation::MakeFrameConfig(), Context);
    Frame->SetPlayerData(0, ServerManager::Client->LocalActorNumber(), {});
  }
};
}  // namespace

// The user id text is the room's: what is no unsigned 64-bit number there is an error, never a
// made-up id (0 for a room that does not publish ids, a wrapped one for a number too large).
TEST(MatchData, PlayerToUserIdReadsTheRoomsIdAndRefusesWhatIsNoUnsigned64BitNumber) {
  // The largest 64-bit number, the next one, which would wrap to 0, and one far beyond.
  for (const std::string id : {"18446744073709551615", "18446744073709551616", "99999999999999999999999"}) {
    // Each id gets a server of its own, which reports it as the account behind the fixture's
    // token.
    Room room({}, id);
    Fixture f(&room);
    const JoinOutcome j = f.JoinNewbieRoom();
    ASSERT_EQ(j.Ok, 1) << id;
    LocalSlotFrame frame;
    if (id == "18446744073709551615") {
      EXPECT_EQ(ExtensionMethods::PlayerToUserId(*frame.Frame, Simkit::PlayerRef::FromSlot(0)), UINT64_MAX);
      continue;
    }
    EXPECT_THROW(ExtensionMethods::PlayerToUserId(*frame.Frame, Simkit::PlayerRef::FromSlot(0)),
                 Zr::FormatException)
        << id;
  }
  // A room made by a client that does not publish user ids: the id text is empty.
  Room room;
  Realtime::RealtimeClient creator;
  Realtime::AppSettings settings;
  settings.AppIdRealtime = "zr";
  settings.AppVersion = "0.1.0";
  settings.Server = "127.0.0.1:" + std::to_string(room.Server->Port());
  Realtime::AuthenticationValues auth;
  auth.PostData["token"] = "token-b";
  auth.Parameters["version"] = "0.1.0";
  auth.Parameters["appId"] = "zr";
  bool created = false;
  creator.ConnectUsingSettings(
      settings, auth,
      [&] {
        // The options leave the publishing of user ids unset, which is what makes the id text
        // empty for the others in this room.
        Realtime::EnterRoomParams create;
        create.Options.MaxPlayers = 20;
        // Pool 1 is the one the newbie mode searches, so the fixture's random join lands in this
        // room and does not create another.
        create.Options.CustomRoomProperties["MM-POOL"] = int32_t{1};
        create.Options.CustomRoomProperties["MAP-GUID"] = int64_t{2100};
        create.Options.CustomRoomPropertiesForLobby = {"MM-POOL"};
        creator.CreateRoom(
            create, [&] { created = true; }, nullptr);
      },
      nullptr);
  Fixture f(&room);
  // The fixture only lends its loop here; the room is made by the creator, which moves only when
  // it is serviced.
  ASSERT_TRUE(f.Pump([&] {
    creator.Service();
    return created;
  }));
  JoinOutcome j;
  f.Manager->JoinRandomRoom(Settings::AppConfig::Instance()->NewbieGameMode, j.Success(), j.Failure());
  ASSERT_TRUE(f.Pump([&] {
    creator.Service();
    return j.Done();
  }));
  ASSERT_EQ(j.Ok, 1);
  // In a room of the manager's own making the ids would be published and the check below would
  // test nothing.
  ASSERT_EQ(ServerManager::Client->CurrentRoom()->Name, creator.CurrentRoom()->Name);
  LocalSlotFrame frame;
  EXPECT_THROW(ExtensionMethods::PlayerToUserId(*frame.Frame, Simkit::PlayerRef::FromSlot(0)),
               Zr::FormatException);
  // A slot without an actor in the room.
  frame.Frame->SetPlayerData(1, 4242, {});
  try {
    ExtensionMethods::PlayerToUserId(*frame.Frame, Simkit::PlayerRef::FromSlot(1));
    FAIL();
  } catch (const Zr::AssertionFailedException& e) {
    EXPECT_EQ(e.Message(), "RuntimePlayer data doesn't exist for 1!");
  }
}
