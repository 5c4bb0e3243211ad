/*
 * Each flow state here is a self-contained step: the graph enters it through an entry point,
 * OnStateEnter does the work with the managers it holds, and the exit point taken carries the
 * outcome back to the graph. States that keep a handler, subscription or routine for the length of
 * their stay also override OnStateExit, which gives one place to take it down whichever exit is
 * used. GameModeContext stands beside the graphs and holds the chosen mode between them. PauseMenu
 * and ServerMessageHandler are not steps: they supply texts to a popup and to the menu.
 */
#pragma once
// The small states of the road of a match: pick the game mode, join a random room or the practice
// match, wait for the session, the local team and the character, force a spawn when the match
// prescribes the class, react to game-mode states, watch for disconnection and authentication
// failures, leave the game and route the menu by the match result. Each does one step and leaves
// through one of its named exits; the graph decides where each leads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZibbleRaiders/HSM/Flow/FlowStateBase.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"

#include <Engine/UI/Text.h>

#include <Engine/Routine.h>
#include <Kelvora/HSM/Runtime/Context/Context.h>
#include <ZibbleRaiders/Settings/MatchSetup.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <simkit/Subscription.h>

namespace Zr::Engine {
// Forward declarations are enough for this header: the types appear as shared_ptr members, which
// do not need the complete type here, or as reference parameters. A source file that calls into
// them must include their full headers.
class Localization;
}
namespace Kelvora::Engine::RoutineRunner::Abstractions {
class IRoutineRunner;
}
namespace ZibbleRaiders::Managers {
class IServerManager;
class IGameplayManager;
}  // namespace ZibbleRaiders::Managers
namespace ZibbleRaiders::Events {
class EventSimCustomAuthenticationFailed;
class EventSimGameDisconnected;
class EventLocalCharacterCreated;
class EventLocalCharacterDestroyed;
}  // namespace ZibbleRaiders::Events

namespace ZibbleRaiders::HSM {

// The menu's game modes and the selected one, stored under "SelectedGameMode". The authored modes
// are text assets (the game-mode record's JSON) named by their addresses; a mode's name is the last
// part of its address.
class GameModeContext final : public Zr::Engine::Behaviour,
                              public Kelvora::HSM::IHSMContext,
                              public Kelvora::HSM::IHSMContextBinding {
 public:
  static constexpr const char* SelectedGameModeKey = "SelectedGameMode";
  // Holds addresses, not names. The order matters, since the first entry is the default when
  // nothing is stored; an empty list leaves no mode to fall back on.
  std::vector<std::string> m_gameModes;

  // The stored mode, by default the first authored one; none when no authored mode has its name.
  std::shared_ptr<const GameModeDef> SelectedGameMode();
  // Takes a mode's name, while m_gameModes and the picker widgets hold addresses. Both are plain
  // strings, so the compiler does not catch one passed for the other.
  void SetSelectedGameMode(const std::string& name);
  // The record is returned as pointer to const: a caller can keep it alive but cannot change the
  // authored mode through it.
  std::shared_ptr<const GameModeDef> GetGameMode(const std::string& name);
  // Registers the component under its concrete type, so a lookup has to ask for GameModeContext
  // itself and not for one of its base interfaces.
  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<GameModeContext>(), Kelvora::HSM::ContextOf<GameModeContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<GameModeContext>& c);

 private:
  // Bridges the two ways of identifying a mode, from the listed address to the name used for
  // storing and lookup. Two addresses that end in the same part yield the same name and cannot be
  // told apart by it, so authored names have to be unique.
  static std::string NameOf(const std::string& address);
};

class GameModeSelection final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<GameModeSelection>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  bool m_noContext = false;
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
};

// A failed join has its own exit, so the graph can show an error or retry without asking the
// server manager again.
class JoinRandomRoom final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<JoinRandomRoom>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_connected, m_error;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
};

// Has a single exit, unlike JoinRandomRoom, so the graph cannot branch here on how the join went.
class JoinPracticeMatch final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<JoinPracticeMatch>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_next;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
};

// The reason for leaving is given by the entry point: the graph picks m_userLeft or m_matchEnded,
// and both roads meet again in the one exit.
class LeaveGame final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<LeaveGame>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_userLeft, m_matchEnded;
  std::shared_ptr<IExitPoint> m_exit;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
};

// Practice has an exit of its own, so that the menu routing does not have to read a practice match
// as either of the two ordinary results.
class CheckMatchResult final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckMatchResult>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_true, m_false, m_practice;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
};

class MatchResultHandledListener final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<MatchResultHandledListener>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  // Leads to the state's exit, so it must not stay attached after OnStateExit: a late call would
  // try to leave a state that the graph has already left.
  void OnMatchResultHandled();
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_matchResultHandled;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
};

class CustomAuthenticationListener final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<CustomAuthenticationListener>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  void OnAuthenticationFailed(Events::EventSimCustomAuthenticationFailed& e);
  std::shared_ptr<IEntryPoint> Entry;
  // Two separate exits let the graph answer an outdated client differently from other
  // authentication failures.
  std::shared_ptr<IExitPoint> Failure, OutOfDate;
  std::shared_ptr<IMessagePopupContext> m_messagePopupContext;
};

class ServerConnectionCheck final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<ServerConnectionCheck>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  // Offline mode is a third answer beside connected and not connected, so a graph that wires this
  // state has to decide where it leads as well.
  std::shared_ptr<IExitPoint> m_exitConnected, m_exitNotConnected, m_exitOfflineMode;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

class ServerDisconnectionListener final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<ServerDisconnectionListener>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  void OnDisconnected(Events::EventSimGameDisconnected& e);
  std::shared_ptr<IEntryPoint> m_entry;
  // The exit separates an expected end of the connection from an error, so the graph can route the
  // two differently.
  std::shared_ptr<IExitPoint> m_normalDisconnected, m_errorDisconnected;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

}  // namespace ZibbleRaiders::HSM

namespace ZibbleRaiders::HSM::Gameplay {

class SimGameStartListener final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<SimGameStartListener>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
};

class WaitLocalPlayerTeamAssigned final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<WaitLocalPlayerTeamAssigned>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  // A member because the subscription has to outlive OnStateEnter: the team may be assigned some
  // updates later. It must end with the state, or a later view update would still run the check.
  Simkit::CallbackSubscription m_everyViewUpdate;
};

class CheckGameType final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckGameType>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  // The unknown exit keeps an undetermined game type from being taken for a normal or a practice
  // match.
  std::shared_ptr<IExitPoint> m_normalMatch, m_practiceMatch, m_unknown;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
};

// Answers for the moment of entry. It complements the two character listeners below, because a
// listener hears nothing of an event raised before it was entered.
class CheckLocalPlayerCharacterExists final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckLocalPlayerCharacterExists>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_true, m_false;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
};

// Ends in one of two ways: the character is spawned without asking, or the player is sent to the
// class selection. The decision may have to wait for the game mode, hence the routine.
class ForcedCharacterSpawn final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<ForcedCharacterSpawn>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  // Const, so asking has no effect on this state's own fields and can be repeated while waiting;
  // the spawning itself is kept apart in Spawn.
  bool SpawnPossible() const;
  void Spawn();
  Zr::Engine::Routine WaitForGameMode();
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_forced, m_classSelection;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Kelvora::Engine::RoutineRunner::Abstractions::IRoutineRunner> m_routineRunner;
  // Empty while no wait has been started, so OnStateExit can tell whether there is a routine to
  // stop. One left running could still act after the state was left.
  std::optional<Zr::Engine::RoutineHandle> m_waitForGameMode;
};

// Instance data: the game-mode state to wait for (a name, ignoring case; not None).
class GameModeStateChangedListener final : public FlowState {
 public:
  // Reads None until OnInitialize has parsed the instance data.
  Simulation::GameModeState TargetState() const noexcept { return m_targetState; }
  static void Reflect(Zr::ClassBuilder<GameModeStateChangedListener>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
  Simulation::GameModeState m_targetState = Simulation::GameModeState::None;
  // Plain numeric handles: destroying or clearing the vector releases nothing by itself, so each
  // one has to be handed back explicitly before the list is emptied.
  std::vector<uint64_t> m_disposables;
};

class LocalPlayerCharacterInitListener final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<LocalPlayerCharacterInitListener>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  // Runs from the event and not from the graph, so it may be called at any point between entry and
  // exit.
  void OnCreated(Events::EventLocalCharacterCreated& e);
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
};

class LocalPlayerCharacterDestroyedListener final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<LocalPlayerCharacterDestroyedListener>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  void OnDestroyed(Events::EventLocalCharacterDestroyed& e);
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
};

}  // namespace ZibbleRaiders::HSM::Gameplay

namespace ZibbleRaiders {

// The in-match pause popup: prepares the leave confirmation's texts.
class PauseMenu final : public Kelvora::HSM::StateHandlers::EngineStateBinding {
 public:
  static void Reflect(Zr::ClassBuilder<PauseMenu>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  // PauseMenu does not list IInject, unlike GenericConfirmationPopup. The context is therefore to
  // be found during initialisation, before OnStateEntered writes the texts into it.
  std::shared_ptr<HSM::IMessagePopupContext> m_messagePopupContext;
};

// The menu's server message: the disconnect reason of the last match, or its authored text.
class ServerMessageHandler final : public Zr::Engine::Behaviour,
                                   public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_message;
  void OnJoinGameButtonClicked();
  static void Reflect(Zr::ClassBuilder<ServerMessageHandler>& c);

 protected:
  // The engine calls Awake before the first OnEnable, which makes it the place to save the
  // authored text before a disconnect reason can overwrite it.
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnDisconnected(Events::EventSimGameDisconnected& e);
  std::string Localized(const std::string& key) const;
  // The fallback text. Once m_message shows a disconnect reason, this copy is what remains of the
  // authored wording.
  std::string m_originalMessage;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

}  // namespace ZibbleRaiders
