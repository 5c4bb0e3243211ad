/*
 * Runs flow states in small generated graphs and checks which exit each one takes. Flow builds a
 * harness around a fake server manager and in-memory preferences, Start writes and starts a graph
 * with a single state, and TakenExit reads the result from the harness trace. Markers, timers, the
 * clock, preferences and the practice flag live outside any one Flow, so tests reset or replace
 * them where the outcome depends on them.
 */
#include <gtest/gtest.h>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include <Kelvora/HSM/Runtime/HSM.h>
#include <Kelvora/HSM/Testing/HSMHarness.h>

#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/App/CompositionRoot.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Managers/AppManagerServices.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Match/InputManager.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <Zr/Preferences.h>

#include "ZibbleRaiders/HSM/Flow/FlowStates.h"
#include "ZibbleRaiders/HSM/Flow/MatchFlowStates.h"
#include "ZibbleRaiders/HSM/Flow/MessagePopups.h"

using namespace ZibbleRaiders;
using Kelvora::HSM::Testing::HSMHarness;

namespace {

// Stands in for the server manager: tests set its public fields to steer a state, and the
// practice, random and leave calls are recorded in Calls in order. Callbacks passed to it are
// dropped, so a state that waits for an answer to a join or region request gets none.
class FakeServerManager : public Managers::IServerManager {
 public:
  Zr::MulticastDelegate<void()> Handled;
  bool ResultHandled = true;
  // Shared with the states through GetMatchResult, so a change the test makes to the object is
  // visible on the next run.
  std::shared_ptr<MatchResult> Result;
  PlayParameters Play;
  bool InRoom = false;
  std::vector<std::string> Calls;
  Zr::MulticastDelegate<void()>& MatchResultHandled() override { return Handled; }
  bool IsMatchResultHandled() const override { return ResultHandled; }
  std::shared_ptr<MatchResult> GetMatchResult() const override { return Result; }
  void SetMatchResult(const Managers::UserReward&, int32_t) override {}
  PlayParameters GetPlayParameters() const override { return Play; }
  // Derived from Play, which keeps the two consistent: setting PlayType to PracticeMatch also
  // makes the fake offline.
  bool OfflineMode() const override { return Play.PlayType == PlayType::PracticeMatch; }
  bool IsInRoom() const override { return InRoom; }
  bool IsInCustomRoom() const override { return false; }
  std::string GetCustomRoomCode() const override { return {}; }
  std::string GetCurrentRoomName() const override { return "Offline"; }
  void JoinPracticeMatch() override { Calls.push_back("practice"); }
  void JoinRandomRoom(const GameModeDef&, std::function<void()>,
                      std::function<void(const std::string&)>) override {
    Calls.push_back("random");
  }
  void JoinCustomRoom(const std::string&, std::function<void()>,
                      std::function<void(const std::string&)>) override {}
  void CreateCustomRoom(const Simulation::RuntimeConfig&, std::function<void()>,
                        std::function<void(const std::string&)>) override {}
  Simkit::SessionRunner* StartSimGame() override { return nullptr; }
  void LeaveGame(Managers::LeaveGameType type) override {
    Calls.push_back(std::string("leave ") + Managers::ToString(type));
  }
  void GetRegionList(std::function<void(const std::vector<Realtime::Region>&)>,
                     std::function<void()>) override {}
};

// One harness with its own services. Server is declared before Harness and so is destroyed after
// it. Passing the same preferences to a second Flow imitates a restart of the application.
struct Flow {
  std::shared_ptr<Zr::InMemoryPreferences> Prefs;
  std::shared_ptr<FakeServerManager> Server = std::make_shared<FakeServerManager>();
  std::unique_ptr<HSMHarness> Harness;
  explicit Flow(std::shared_ptr<Zr::InMemoryPreferences> prefs = std::make_shared<Zr::InMemoryPreferences>())
      : Prefs(std::move(prefs)) {
    // Replaces the process-wide preferences before the services are built, so that nothing made by
    // them sees an earlier store. The most recently constructed Flow therefore decides which store
    // is in use.
    Zr::SetPreferences(Prefs);
    // The nested lambdas capture this copy, so they share ownership of the fake and do not depend
    // on the Flow object itself.
    auto server = Server;
    Harness = std::make_unique<HSMHarness>(
        [server](Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input) {
          return App::BuildServices(
              world, input, [server](Kelvora::DependencyInjection::EngineServiceCollection& services) {
                // The factory hands out the same instance that the test holds, which is how
                // changes to Server reach the running state.
                services.AddSingleton<Managers::IServerManager>(
                    [server](auto&) -> std::shared_ptr<Managers::IServerManager> { return server; });
              });
        });
    // This screen supplies the message context that popup-related states look up. It holds no
    // game-mode context and no transition binder, which later tests rely on.
    Harness->AddText("screens/Popup", R"({"name": "Popup", "components": [
            {"type": "Kelvora.HSM.StateHandlers.EngineStateBinding", "fields": {"m_toggleSceneObject": false}},
            {"type": "ZibbleRaiders.HSM.MessagePopupContext"}]})");
  }
  // A graph "Test.hsm" with one state of `cls` (and `data`), entered through `entry`; each of
  // `exits` leads out of the graph through an exit of the same name.
  void Start(const std::string& cls, const std::string& data, const std::string& entry,
             const std::vector<std::string>& exits, bool withScreen = true) {
    // Builds two JSON fragments in step. For the exits True and False, exitList becomes "True",
    // "False", and routes gets one entry per exit that leads to the Parent entry of the same name.
    std::string exitList, routes;
    for (const std::string& e : exits) {
      exitList += std::string(exitList.empty() ? "" : ", ") + "\"" + e + "\"";
      routes += std::string(routes.empty() ? "" : ", ") + R"({"point": ")" + e +
                R"(", "targets": [{"state": "Parent", "entry": ")" + e + R"("}]})";
    }
    // The data text is pasted in as raw JSON, so callers must pass an object or an already quoted
    // string. Plain text has to go through Quoted first.
    Harness->AddText(
        "Test.hsm", R"({"entryPoints": ["Start"], "exitPoints": [)" + exitList + "]" +
                        (withScreen ? R"(, "screen": "screens/Popup")" : "") +
                        R"(, "entryConnections": [{"point": "Start", "targets": [{"state": "S", "entry": ")" +
                        entry + R"("}]}], "states": [{"name": "S", "class": ")" + cls + R"(", "data": )" +
                        data + R"(, "exits": [)" + routes + "]}]}");
    Harness->Start("Test.hsm", "Start");
  }
  // The exit the state took, or "" while it is still in.
  std::string TakenExit() const {
    // The prefix is 13 characters long and the line ends in a bracket, hence the 14. For "exit
    // Root/S (True)", 18 characters, this takes 4 from position 13 and yields True. The first
    // match wins, so older lines must be cleared before a new run.
    for (const std::string& line : Harness->Trace())
      if (line.rfind("exit Root/S (", 0) == 0) return line.substr(13, line.size() - 14);
    return {};
  }
  std::string Run(const std::string& cls, const std::string& data, const std::vector<std::string>& exits,
                  const std::string& entry = "Entry") {
    // Without this, TakenExit would find the exit of the previous run. An empty result means that
    // the state is still waiting, and the caller may trigger an event and ask TakenExit again.
    Harness->ClearTrace();
    Start(cls, data, entry, exits);
    return TakenExit();
  }
};

// Adds quotes without escaping, so the text must not contain quotes or backslashes.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

TEST(FlowStates, OnceMarkersCountersAndFlagsLastTheRun) {
  // The tables outlive a graph and a Flow, so leftovers from another test would change the first
  // answers here.
  HSM::ResetFlowTables();
  Flow f;
  const std::vector<std::string> tf{"True", "False"};
  // The first pass answers False and leaves the marker behind; the next graph finds it and answers
  // True.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckDoneOnce", R"({"m_name": "intro"})", tf), "False");
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckDoneOnce", R"({"m_name": "intro"})", tf),
            "True");  // another graph instance
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckDoneOnce", "\"\"", tf), "False");
  // Every second entry, with and without skipping the first.
  for (const char* skip : {"false", "true"}) {
    std::vector<std::string> seen;
    // The skip value is part of the name, giving the counters "adfalse" and "adtrue", so the
    // second round does not continue the count of the first.
    for (int i = 0; i < 4; ++i)
      seen.push_back(f.Run(
          "ZibbleRaiders.HSM.Interval",
          std::string(R"({"m_name": "ad)") + skip + R"(", "m_interval": 2, "m_skipFirst": )" + skip + "}",
          tf));
    EXPECT_EQ(seen, (std::vector<std::string>{"False", "True", "False", "True"})) << skip;
  }
  // The flag is written by one state and read by another in a separate graph, which shows that it
  // is kept outside the state objects.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckBoolean", R"({"m_name": "seen"})", tf), "False");
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.SetBoolean", R"({"m_name": "seen", "m_value": true})", {"Exit"}),
            "Exit");
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckBoolean", R"({"m_name": "seen"})", tf), "True");
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckIsDebug", "\"\"", tf), "False");
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckPlatform", "\"\"", {"iOS", "Android"}), "Android");
}

TEST(FlowStates, TimersAccumulateRunsOnTheClock) {
  HSM::ResetFlowTables();
  // Time moves only when the test adds to this variable, so the expected seconds are exact.
  auto now = std::chrono::steady_clock::time_point{};
  HSM::CheckTimer::SetClock([&now] { return now; });
  HSM::CheckTimer::StartTimer("t");
  now += std::chrono::seconds(5);
  HSM::CheckTimer::StopTimer("t");
  HSM::CheckTimer::StartTimer("t");
  now += std::chrono::seconds(3);
  // The stopped stretch of 5 seconds is kept and the running one adds 3, which makes 8.
  EXPECT_FLOAT_EQ(HSM::CheckTimer::GetTimerValue("t"), 8.0f);
  HSM::CheckTimer::ResetTimer("t");  // the running part stays
  EXPECT_FLOAT_EQ(HSM::CheckTimer::GetTimerValue("t"), 3.0f);
  Flow f;
  // The timer stands at exactly 3 seconds and the limit is 3, so reaching the limit already counts
  // as passed.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckTimer", R"({"m_timerName": "t", "m_secondsPassed": 3})",
                  {"True", "False"}),
            "True");
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.HSMTimer", R"({"m_name": "t", "m_action": 1})", {"Exit"}),
            "Exit");  // Stop
  // These 10 seconds fall while the timer is stopped, so it stays at 3 and misses the limit of
  // 3.5. A timer still running would show 13 and answer True.
  now += std::chrono::seconds(10);
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckTimer", R"({"m_timerName": "t", "m_secondsPassed": 3.5})",
                  {"True", "False"}),
            "False");
  // The clock lambda refers to the local variable now, so it has to be replaced before this
  // function returns.
  HSM::CheckTimer::SetClock([] { return std::chrono::steady_clock::now(); });
}

TEST(FlowStates, InstanceTextIsCheckedWhenTheStateIsMade) {
  Flow f;
  // Flags are stored as integers, so 0 is a saved false, which is different from a missing key.
  f.Prefs->SetInt("Seen", 0);
  // With no stored value the default after the semicolon applies, and the spaces and capitals
  // around TRUE do not matter.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.GetPreferencesBool", Quoted("Missing; TRUE "), {"True", "False"}),
            "True");
  // The stored 0 wins over the default of true.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.GetPreferencesBool", Quoted("Seen;true"), {"True", "False"}), "False");
  // The entry point carries the value to store: entering through True writes 1.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.SetPreferencesBool", Quoted("Seen"), {"Exit"}, "True"), "Exit");
  EXPECT_EQ(f.Prefs->GetInt("Seen", 0), 1);
  struct Bad {
    const char* Class;
    const char* Data;
    const char* Message;
  };
  // The first three rows cover the key;default format: a missing default, a part too many and a
  // blank key. The others are names that the state in question does not accept.
  for (const Bad& bad :
       {Bad{"ZibbleRaiders.HSM.GetPreferencesBool", "Seen", "Invalid instance data in GetPreferencesBool!"},
        Bad{"ZibbleRaiders.HSM.GetPreferencesBool", "Seen;a;b",
            "Invalid instance data in GetPreferencesBool!"},
        Bad{"ZibbleRaiders.HSM.GetPreferencesBool", " ;true", "Invalid instance data in GetPreferencesBool!"},
        Bad{"ZibbleRaiders.HSM.SwitchAppState", "Start", "Invalid app state requested"},
        Bad{"ZibbleRaiders.HSM.SwitchAppState", "Lobby", "Invalid app state requested"},
        Bad{"ZibbleRaiders.HSM.SelectActionContext", "Pause", "Invalid action context state requested"},
        Bad{"ZibbleRaiders.HSM.Gameplay.GameModeStateChangedListener", "None",
            "Invalid game mode state requested"},
        Bad{"ZibbleRaiders.HSM.Gameplay.GameModeStateChangedListener", "Finale",
            "Invalid game mode state requested"}}) {
    // A fresh harness for each row keeps the logs of one failure from satisfying the next check.
    Flow g;
    std::string error;
    try {
      // Bad data may surface as an exception or as a log line, so both are gathered into error and
      // compared once.
      g.Start(bad.Class, Quoted(bad.Data), "Entry", {"Exit"});
    } catch (const Zr::AssertionFailedException& e) {
      error = e.Message();
    }
    // The block reports a state that fails to initialise and leaves it out.
    for (const std::string& line : g.Harness->Logs())
      if (line.find(bad.Message) != std::string::npos) error = bad.Message;
    EXPECT_EQ(error, bad.Message) << bad.Class << " " << bad.Data << "\n" << g.Harness->Logs().size();
    // A state with bad data must not carry the graph on through an exit.
    EXPECT_EQ(g.TakenExit(), "");
  }
  // Names are read ignoring case.
  Flow g;
  g.Start("ZibbleRaiders.HSM.Gameplay.GameModeStateChangedListener", Quoted("winlose"), "Entry", {"Exit"});
  auto* listener = dynamic_cast<HSM::Gameplay::GameModeStateChangedListener*>(g.Harness->FindState("Root/S"));
  // Must stop the test on failure, because the next line dereferences the pointer.
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(listener->TargetState(), Simulation::GameModeState::WinLose);
  Flow h;
  h.Start("ZibbleRaiders.HSM.SelectActionContext", Quoted("gameplay"), "Entry", {"Exit"});
  EXPECT_EQ(h.TakenExit(), "Exit");
  // Resolves the input manager from the harness's own provider to see the effect of the state,
  // beyond the exit it took.
  EXPECT_EQ(h.Harness->Provider()->Resolve<Managers::IInputManager>()->CurrentActionContext(),
            Kelvora::Engine::Input::ActionContext::Gameplay);
}

TEST(MatchFlowStates, TheResultRoutesTheMenu) {
  Flow f;
  const std::vector<std::string> exits{"True", "False", "Practice"};
  // A static flag that the state uses up: the first run takes Practice and clears it, so the
  // second falls through to the match result.
  Settings::TutorialSettings::PracticeMatchStarted = true;
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckMatchResult", "\"\"", exits), "Practice");
  EXPECT_FALSE(Settings::TutorialSettings::PracticeMatchStarted);
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckMatchResult", "\"\"", exits), "False");  // no result ever
  f.Server->Result = std::make_shared<Managers::IServerManager::MatchResult>();
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckMatchResult", "\"\"", exits), "True");
  // The result still exists but is no longer new, so it is treated like having none.
  f.Server->Result->IsNew = false;
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.CheckMatchResult", "\"\"", exits), "False");

  // Already handled: at once; awaited: when the event comes.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.MatchResultHandledListener", "\"\"", {"OnMatchResultHandled"}),
            "OnMatchResultHandled");
  f.Server->ResultHandled = false;
  // An empty answer means the listener is still in its state. The trace is not cleared after this,
  // so TakenExit below sees the exit caused by the event.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.MatchResultHandledListener", "\"\"", {"OnMatchResultHandled"}), "");
  f.Server->Handled.Invoke();
  EXPECT_EQ(f.TakenExit(), "OnMatchResultHandled");
  EXPECT_TRUE(f.Server->Handled.IsEmpty());  // unsubscribed on exit
}

TEST(MatchFlowStates, ConnectionAndDisconnection) {
  Flow f;
  // Offline is reported before the room is considered; with another play type, InRoom decides
  // between the two remaining exits.
  f.Server->Play.PlayType = PlayType::PracticeMatch;
  const std::vector<std::string> check{"Connected", "Not Connected", "Offline"};
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.ServerConnectionCheck", "\"\"", check), "Offline");
  f.Server->Play.PlayType = PlayType::JoinRandomRoom;
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.ServerConnectionCheck", "\"\"", check), "Not Connected");
  f.Server->InRoom = true;
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.ServerConnectionCheck", "\"\"", check), "Connected");
  EXPECT_EQ(
      f.Run("ZibbleRaiders.HSM.Gameplay.CheckGameType", "\"\"", {"NormalMatch", "PracticeMatch", "Unknown"}),
      "NormalMatch");

  const std::vector<std::string> disconnect{"NormalDisconnect", "ErrorDisconnect"};
  // The return value is ignored because the listener waits for an event. The reason sent with it
  // picks the exit: empty is a normal disconnect, any text is an error.
  f.Run("ZibbleRaiders.HSM.ServerDisconnectionListener", "\"\"", disconnect);
  Managers::EventManager::Send(Events::EventSimGameDisconnected::Create(""));
  EXPECT_EQ(f.TakenExit(), "NormalDisconnect");
  f.Run("ZibbleRaiders.HSM.ServerDisconnectionListener", "\"\"", disconnect);
  Managers::EventManager::Send(Events::EventSimGameDisconnected::Create("Room closed"));
  EXPECT_EQ(f.TakenExit(), "ErrorDisconnect");

  // The words "out of date" in lower case only.
  for (auto [message, exit] :
       {std::pair{"Client version is out of date", "Client out of date"},
        std::pair{"Client OUT OF DATE", "Failure"}, std::pair{"Bad token", "Failure"}}) {
    // The listener leaves on its first event, so each message needs a new run.
    f.Run("ZibbleRaiders.HSM.CustomAuthenticationListener", "\"\"", {"Failure", "Client out of date"});
    Managers::EventManager::Send(Events::EventSimCustomAuthenticationFailed::Create(message));
    EXPECT_EQ(f.TakenExit(), exit) << message;
  }
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.LeaveGame", "\"\"", {"Exit"}, "UserLeft"), "Exit");
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.LeaveGame", "\"\"", {"Exit"}, "MatchEnded"), "Exit");
  // The entry point selects the kind of leave: UserLeft becomes UserInitiated. Comparing the whole
  // list also proves that the earlier states in this test made no recorded call.
  EXPECT_EQ(f.Server->Calls, (std::vector<std::string>{"leave UserInitiated", "leave MatchEnded"}));
  // Without a game-mode context a random join is an error at once, and nothing is joined.
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.JoinRandomRoom", "\"\"", {"Connected", "Error"}), "Error");
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.JoinPracticeMatch", "\"\"", {"Next"}), "Next");
  EXPECT_EQ(f.Server->Calls.back(), "practice");
}

TEST(MessagePopups, ConsentIsAskedOncePerInstallation) {
  // Held outside the inner block so that the stored flag survives the first Flow.
  auto prefs = std::make_shared<Zr::InMemoryPreferences>();
  {
    Flow f(prefs);
    EXPECT_EQ(f.Run("ZibbleRaiders.HSM.ShouldShowNotificationConsent", "\"\"", {"True", "False"}), "True");
    // The first run has already saved the flag, although no popup was opened or answered.
    EXPECT_EQ(f.Run("ZibbleRaiders.HSM.ShouldShowNotificationConsent", "\"\"", {"True", "False"}), "False");
  }
  Flow restarted(prefs);
  EXPECT_EQ(restarted.Run("ZibbleRaiders.HSM.ShouldShowNotificationConsent", "\"\"", {"True", "False"}),
            "False");
  // The @ of the address stays as it is, while spaces and the colon in subject and body are
  // escaped as %20 and %3A.
  EXPECT_EQ(HSM::OpenSupport::MailLink("help@zr.example"),
            "mailto:help@zr.example?subject=Zibble%20Raiders%20support%20request&body=Description%20of%20the%"
            "20issue%3A%20");
}

TEST(MessagePopups, TransitionsWaitForTheirBinders) {
  Flow f;
  EXPECT_EQ(f.Run("ZibbleRaiders.HSM.GetPreferencesBool", Quoted("k;false"), {"True", "False"}), "False");
  // The data is a pattern for binder names, and the screen has no binder that could match it. The
  // controller then has nothing to wait for and should finish during Start.
  f.Harness->AddText("T.hsm", R"({"entryPoints": ["Start"], "exitPoints": ["Done"], "screen": "screens/Popup",
        "entryConnections": [{"point": "Start", "targets": [{"state": "C", "entry": "InTransition"}]}],
        "states": [{"name": "C", "asset": "ZibbleRaiders.HSM.TransitionController", "data": "^NoBinder$",
                    "exits": [{"point": "Finished", "targets": [{"state": "Parent", "entry": "Done"}]}]}]})");
  f.Harness->ClearTrace();
  f.Harness->Start("T.hsm", "Start");
  // The state is called C here, so TakenExit, which looks for Root/S, cannot be used and the trace
  // is searched directly.
  EXPECT_NE(f.Harness->TraceText().find("exit Root/C (Finished)"), std::string::npos)
      << f.Harness->TraceText();
}
