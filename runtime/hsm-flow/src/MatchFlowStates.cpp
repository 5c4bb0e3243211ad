/*
 * States of a flow machine that take the player from choosing a mode through joining, spawning and
 * the match result to leaving, plus two handlers for menu messages. A state either decides on
 * entry and calls Exit with one of its out points, or listens for an event or callback and exits
 * when it arrives. Event listeners are dropped in OnStateExit, so the two must stay paired.
 * Callbacks that could arrive after a state is left are wrapped in WhileEntered. States share data
 * through services: the server and gameplay managers, saved preferences and the message popup
 * context.
 */
#include "ZibbleRaiders/HSM/Flow/MatchFlowStates.h"

#include <algorithm>
#include <cctype>

#include <Engine/Localization.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <Kelvora/Engine/RoutineRunner/Abstractions/IRoutineRunner.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>
#include <Zr/Log.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::HSM {

using Managers::EventManager;
using Managers::LeaveGameType;
// Registering and unregistering each build their handler anew with Bind, so both calls must name
// the same event, method and object for the removal to match what was added.
template <class E>
using Handler = typename Kelvora::Events::Abstractions::EventHandlers<E>::Handler;

namespace {
std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, and a plain char can be
  // negative, so each byte goes through unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string General(const std::shared_ptr<Zr::Engine::Localization>& localization, const std::string& key) {
  return localization ? localization->GetLocalizedString("General", key) : key;
}
}  // namespace

// --- game modes ----------------------------------------------------------------------------------

std::string GameModeContext::NameOf(const std::string& address) {
  // Keeps the part after the last slash: "Modes/Arena" becomes "Arena", and an address without a
  // slash is returned whole. Saved choices are looked up by this short form.
  const auto slash = address.find_last_of('/');
  return slash == std::string::npos ? address : address.substr(slash + 1);
}

// Walks the listed addresses and loads the first whose short name matches, so if two folders hold
// the same name the earlier entry wins. The asset is loaded and parsed on every matching call and
// each caller gets a new object, so results must be compared by content. An unknown name, such as
// a saved choice whose mode has left the list, gives null.
std::shared_ptr<const GameModeDef> GameModeContext::GetGameMode(const std::string& name) {
  for (const std::string& address : m_gameModes) {
    if (NameOf(address) != name) continue;
    auto text = GetWorld().Assets().Load<Zr::Engine::TextAsset>(address);
    return std::make_shared<const GameModeDef>(MatchSetupJson::ReadGameModeDef(text->Text()));
  }
  return nullptr;
}

std::shared_ptr<const GameModeDef> GameModeContext::SelectedGameMode() {
  // The first listed mode is the default when no choice is saved. The front is read only from a
  // non-empty list; with an empty one GetGameMode has nothing to walk and returns null.
  const std::string fallback = m_gameModes.empty() ? std::string() : NameOf(m_gameModes.front());
  return GetGameMode(Utils::PreferencesHelper::GetString(SelectedGameModeKey, fallback));
}

void GameModeContext::SetSelectedGameMode(const std::string& name) {
  Utils::PreferencesHelper::SetString(SelectedGameModeKey, name);
}

void GameModeContext::Reflect(Zr::ClassBuilder<GameModeContext>& c) {
  c.Name("ZibbleRaiders.HSM.GameModeContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContext>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Constructor<>()
      .Field<&GameModeContext::m_gameModes>("m_gameModes");
}

void GameModeSelection::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  // With no mode context there is nothing to choose from, so the state asks to be left while it is
  // still being set up. Otherwise it stays open, since OnStateEnter does nothing, and waits to be
  // left from outside.
  m_noContext = FindContext<GameModeContext>() == nullptr;
  if (m_noContext) StateBinding()->RequestExit(m_exit.get());
}

void GameModeSelection::OnStateEnter(IEntryPoint*) {}

void GameModeSelection::Reflect(Zr::ClassBuilder<GameModeSelection>& c) {
  c.Name("ZibbleRaiders.HSM.GameModeSelection")
      .Base<FlowState>()
      .Point<&GameModeSelection::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&GameModeSelection::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

// --- joining and leaving -----------------------------------------------------------------------------

void JoinRandomRoom::OnStateEnter(IEntryPoint*) {
  auto context = FindContext<GameModeContext>();
  std::shared_ptr<const GameModeDef> mode = context ? context->SelectedGameMode() : nullptr;
  if (!mode) {
    Exit(m_error);
    return;
  }
  // The join ends later through one of two callbacks. WhileEntered makes them do nothing once the
  // state has been left, so a late answer cannot disturb the flow. The error text is dropped here;
  // only the exit taken tells that the join failed.
  m_serverManager->JoinRandomRoom(*mode, WhileEntered([this] { Exit(m_connected); }),
                                  WhileEntered([this](const std::string&) { Exit(m_error); }));
}

void JoinRandomRoom::Reflect(Zr::ClassBuilder<JoinRandomRoom>& c) {
  c.Name("ZibbleRaiders.HSM.JoinRandomRoom")
      .Base<FlowState>()
      .Inject<&JoinRandomRoom::m_serverManager>("m_serverManager")
      .Point<&JoinRandomRoom::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&JoinRandomRoom::m_connected>("m_connected", Points::StateOutPoint, {"Connected"})
      .Point<&JoinRandomRoom::m_error>("m_error", Points::StateOutPoint, {"Error"});
}

void JoinPracticeMatch::OnStateEnter(IEntryPoint*) {
  // Unlike JoinRandomRoom, this passes no callbacks: the state moves on as soon as the call
  // returns, without learning whether the match is up.
  m_serverManager->JoinPracticeMatch();
  Exit(m_next);
}

void JoinPracticeMatch::Reflect(Zr::ClassBuilder<JoinPracticeMatch>& c) {
  c.Name("ZibbleRaiders.HSM.JoinPracticeMatch")
      .Base<FlowState>()
      .Inject<&JoinPracticeMatch::m_serverManager>("m_serverManager")
      .Point<&JoinPracticeMatch::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&JoinPracticeMatch::m_next>("m_next", Points::StateOutPoint, {"Next"});
}

void LeaveGame::OnStateEnter(IEntryPoint* entryPoint) {
  // The entry point the flow came in by tells why the game is left, and it is compared by pointer.
  // Anything but m_matchEnded counts as the user leaving, so a new entry for another reason needs
  // its own case here.
  m_serverManager->LeaveGame(entryPoint == m_matchEnded.get() ? LeaveGameType::MatchEnded
                                                              : LeaveGameType::UserInitiated);
  Exit(m_exit);
}

void LeaveGame::Reflect(Zr::ClassBuilder<LeaveGame>& c) {
  c.Name("ZibbleRaiders.HSM.LeaveGame")
      .Base<FlowState>()
      .Inject<&LeaveGame::m_serverManager>("m_serverManager")
      .Point<&LeaveGame::m_userLeft>("m_userLeft", Points::StateInPoint, {"UserLeft"})
      .Point<&LeaveGame::m_matchEnded>("m_matchEnded", Points::StateInPoint, {"MatchEnded"})
      .Point<&LeaveGame::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

// --- the result ----------------------------------------------------------------------------------------

void CheckMatchResult::OnStateEnter(IEntryPoint*) {
  // The practice flag is tested before any match result and cleared as it is read, so it steers
  // one pass only. Left set, it would send the next ordinary match through the practice exit too.
  if (Settings::TutorialSettings::PracticeMatchStarted) {
    Settings::TutorialSettings::PracticeMatchStarted = false;
    Exit(m_practice);
    return;
  }
  auto result = m_serverManager->GetMatchResult();
  // A missing result and one not marked as new both take the False exit.
  Exit(result && result->IsNew ? m_true : m_false);
}

void CheckMatchResult::Reflect(Zr::ClassBuilder<CheckMatchResult>& c) {
  c.Name("ZibbleRaiders.HSM.CheckMatchResult")
      .Base<FlowState>()
      .Inject<&CheckMatchResult::m_serverManager>("m_serverManager")
      .Point<&CheckMatchResult::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckMatchResult::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckMatchResult::m_false>("m_false", Points::StateOutPoint, {"False"})
      .Point<&CheckMatchResult::m_practice>("m_practice", Points::StateOutPoint, {"Practice"});
}

void MatchResultHandledListener::OnStateEnter(IEntryPoint*) {
  // The flag is tested before subscribing, since a result handled before entry has already raised
  // its event and the state would wait for another.
  if (m_serverManager->IsMatchResultHandled()) {
    Exit(m_matchResultHandled);
    return;
  }
  m_serverManager->MatchResultHandled() +=
      Zr::Delegate<void()>::Bind<&MatchResultHandledListener::OnMatchResultHandled>(this);
}

void MatchResultHandledListener::OnMatchResultHandled() { Exit(m_matchResultHandled); }

void MatchResultHandledListener::OnStateExit(IExitPoint*) {
  m_serverManager->MatchResultHandled() -=
      Zr::Delegate<void()>::Bind<&MatchResultHandledListener::OnMatchResultHandled>(this);
}

void MatchResultHandledListener::Reflect(Zr::ClassBuilder<MatchResultHandledListener>& c) {
  c.Name("ZibbleRaiders.HSM.MatchResultHandledListener")
      .Base<FlowState>()
      .Inject<&MatchResultHandledListener::m_serverManager>("m_serverManager")
      .Point<&MatchResultHandledListener::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&MatchResultHandledListener::m_matchResultHandled>("m_matchResultHandled", Points::StateOutPoint,
                                                                {"OnMatchResultHandled"});
}

// --- connection ------------------------------------------------------------------------------------------

void CustomAuthenticationListener::OnStateEnter(IEntryPoint*) {
  EventManager::RegisterHandler<Events::EventSimCustomAuthenticationFailed>(
      Handler<Events::EventSimCustomAuthenticationFailed>::Bind<
          &CustomAuthenticationListener::OnAuthenticationFailed>(this));
  m_messagePopupContext = FindContext<IMessagePopupContext>();
  // The popup context is required here, unlike in the connection states below, which just skip the
  // popup text when there is none.
  if (!m_messagePopupContext) throw Zr::Exception("Unable to retrieve IMessagePopupContext");
}

void CustomAuthenticationListener::OnAuthenticationFailed(Events::EventSimCustomAuthenticationFailed& e) {
  if (m_messagePopupContext) {
    m_messagePopupContext->SetHeader("AuthFailed");
    m_messagePopupContext->SetMessage(e.Message);
  }
  // The kind of failure is read from the message with a case-sensitive search: "Client is out of
  // date" takes the OutOfDate exit, while "Client Out Of Date" takes Failure. The choice of exit
  // therefore depends on that exact phrase staying in the message.
  Exit(e.Message.find("out of date") != std::string::npos ? OutOfDate : Failure);
}

void CustomAuthenticationListener::OnStateExit(IExitPoint*) {
  EventManager::UnregisterHandler<Events::EventSimCustomAuthenticationFailed>(
      Handler<Events::EventSimCustomAuthenticationFailed>::Bind<
          &CustomAuthenticationListener::OnAuthenticationFailed>(this));
}

void CustomAuthenticationListener::Reflect(Zr::ClassBuilder<CustomAuthenticationListener>& c) {
  c.Name("ZibbleRaiders.HSM.CustomAuthenticationListener")
      .Base<FlowState>()
      .Point<&CustomAuthenticationListener::Entry>("Entry", Points::StateInPoint, {"Entry"})
      .Point<&CustomAuthenticationListener::Failure>("Failure", Points::StateOutPoint, {"Failure"})
      .Point<&CustomAuthenticationListener::OutOfDate>("OutOfDate", Points::StateOutPoint,
                                                       {"Client out of date"});
}

void ServerConnectionCheck::OnStateEnter(IEntryPoint*) {
  // Offline mode is tested first because offline play need not be in a room; in the other order it
  // could be reported as a lost connection.
  if (m_serverManager->OfflineMode()) {
    Exit(m_exitOfflineMode);
    return;
  }
  if (m_serverManager->IsInRoom()) {
    Exit(m_exitConnected);
    return;
  }
  // The popup is filled before Exit, so its text is in place for whatever state comes next. A
  // missing context costs only the text, not the exit.
  if (auto popup = FindContext<IMessagePopupContext>()) {
    popup->SetHeader(General(m_localization, "Disconnected"));
    popup->SetMessage(General(m_localization, "ConnectionLost"));
  }
  Exit(m_exitNotConnected);
}

void ServerConnectionCheck::Reflect(Zr::ClassBuilder<ServerConnectionCheck>& c) {
  c.Name("ZibbleRaiders.HSM.ServerConnectionCheck")
      .Base<FlowState>()
      .Inject<&ServerConnectionCheck::m_serverManager>("m_serverManager")
      .Inject<&ServerConnectionCheck::m_localization>("m_localization")
      .Point<&ServerConnectionCheck::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&ServerConnectionCheck::m_exitConnected>("m_exitConnected", Points::StateOutPoint, {"Connected"})
      .Point<&ServerConnectionCheck::m_exitNotConnected>("m_exitNotConnected", Points::StateOutPoint,
                                                         {"Not Connected"})
      .Point<&ServerConnectionCheck::m_exitOfflineMode>("m_exitOfflineMode", Points::StateOutPoint,
                                                        {"Offline"});
}

void ServerDisconnectionListener::OnStateEnter(IEntryPoint*) {
  EventManager::RegisterHandler<Events::EventSimGameDisconnected>(
      Handler<Events::EventSimGameDisconnected>::Bind<&ServerDisconnectionListener::OnDisconnected>(this));
}

void ServerDisconnectionListener::OnDisconnected(Events::EventSimGameDisconnected& e) {
  // An empty error counts as a normal disconnect and leaves the popup untouched. Any other text
  // leads to the error exit, but the popup gets a general localized message and not the error
  // itself.
  if (e.Error.empty()) {
    Exit(m_normalDisconnected);
    return;
  }
  if (auto popup = FindContext<IMessagePopupContext>()) {
    popup->SetHeader(General(m_localization, "Disconnected"));
    popup->SetMessage(General(m_localization, "DisconnectedFromServer"));
  }
  Exit(m_errorDisconnected);
}

void ServerDisconnectionListener::OnStateExit(IExitPoint*) {
  EventManager::UnregisterHandler<Events::EventSimGameDisconnected>(
      Handler<Events::EventSimGameDisconnected>::Bind<&ServerDisconnectionListener::OnDisconnected>(this));
}

void ServerDisconnectionListener::Reflect(Zr::ClassBuilder<ServerDisconnectionListener>& c) {
  c.Name("ZibbleRaiders.HSM.ServerDisconnectionListener")
      .Base<FlowState>()
      .Inject<&ServerDisconnectionListener::m_localization>("m_localization")
      .Point<&ServerDisconnectionListener::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&ServerDisconnectionListener::m_normalDisconnected>("m_normalDisconnected",
                                                                 Points::StateOutPoint, {"NormalDisconnect"})
      .Point<&ServerDisconnectionListener::m_errorDisconnected>("m_errorDisconnected", Points::StateOutPoint,
                                                                {"ErrorDisconnect"});
}

}  // namespace ZibbleRaiders::HSM

namespace ZibbleRaiders::HSM::Gameplay {

namespace Sim = ::ZibbleRaiders::Simulation;

void SimGameStartListener::OnStateEnter(IEntryPoint*) {
  // Covers entry after the game is already up; otherwise the next view update is taken as the sign
  // that it runs.
  if (m_gameplayManager->Game() != nullptr) {
    Exit(m_exit);
    return;
  }
  // One view update, then the subscription removes itself; a state left meanwhile ignores it.
  auto once = std::make_shared<Simkit::CallbackSubscription>();
  *once = Simkit::SessionCallbacks::SubscribeUpdateView(
      [once, exit = WhileEntered([this] { Exit(m_exit); })](Simkit::SessionRunner&) mutable {
        // The callback holds its own subscription, and disposing of that may destroy the callback
        // along with its captures. The local copy keeps the subscription alive until Dispose
        // returns.
        auto keep = once;
        exit();
        keep->Dispose();
      });
}

void SimGameStartListener::Reflect(Zr::ClassBuilder<SimGameStartListener>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.SimGameStartListener")
      .Base<FlowState>()
      .Inject<&SimGameStartListener::m_gameplayManager>("m_gameplayManager")
      .Point<&SimGameStartListener::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&SimGameStartListener::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

void WaitLocalPlayerTeamAssigned::OnStateEnter(IEntryPoint*) {
  // Subscribing comes before the first look at the team, so an assignment cannot slip in between
  // the check and the subscription. If the check succeeds at once, OnStateExit takes the
  // subscription down again.
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventTeamJoined>(
      this, [this](const Sim::EventTeamJoined& e, const Simkit::EventInfo&) {
        // Other players join teams too, so the event counts only for the local player's entity.
        if (e.PlayerEntity == m_gameplayManager->LocalPlayerEntity()) Exit(m_exit);
      });
  int32_t team = 0;
  if (m_gameplayManager->TryGetLocalTeamId(team)) {
    Exit(m_exit);
    return;
  }
  // The event can come before this state is entered, or before the local player is known, with the
  // team reaching the verified frame later: look again after every view update.
  m_everyViewUpdate = Simkit::SessionCallbacks::SubscribeUpdateView(
      [this, exit = WhileEntered([this] { Exit(m_exit); })](Simkit::SessionRunner&) mutable {
        int32_t id = 0;
        if (m_gameplayManager->TryGetLocalTeamId(id)) exit();
      });
}

void WaitLocalPlayerTeamAssigned::OnStateExit(IExitPoint*) {
  // Both sources are dropped together, whichever of them caused the exit. The event subscription
  // is removed by listener, which is why this was passed when subscribing.
  m_everyViewUpdate.Dispose();
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

void WaitLocalPlayerTeamAssigned::Reflect(Zr::ClassBuilder<WaitLocalPlayerTeamAssigned>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.WaitLocalPlayerTeamAssigned")
      .Base<FlowState>()
      .Inject<&WaitLocalPlayerTeamAssigned::m_gameplayManager>("m_gameplayManager")
      .Point<&WaitLocalPlayerTeamAssigned::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&WaitLocalPlayerTeamAssigned::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

void CheckGameType::OnStateEnter(IEntryPoint*) {
  // The three room types share one exit. There is no default case: a value outside the list falls
  // out of the switch and takes the Unknown exit, so a new play type ends there until it gets a
  // case.
  switch (m_serverManager->GetPlayParameters().PlayType) {
    case PlayType::PracticeMatch:
      Exit(m_practiceMatch);
      return;
    case PlayType::JoinRandomRoom:
    case PlayType::JoinCustomRoom:
    case PlayType::CreateCustomRoom:
      Exit(m_normalMatch);
      return;
  }
  Exit(m_unknown);
}

void CheckGameType::Reflect(Zr::ClassBuilder<CheckGameType>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.CheckGameType")
      .Base<FlowState>()
      .Inject<&CheckGameType::m_serverManager>("m_serverManager")
      .Point<&CheckGameType::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckGameType::m_normalMatch>("m_normalMatch", Points::StateOutPoint, {"NormalMatch"})
      .Point<&CheckGameType::m_practiceMatch>("m_practiceMatch", Points::StateOutPoint, {"PracticeMatch"})
      .Point<&CheckGameType::m_unknown>("m_unknown", Points::StateOutPoint, {"Unknown"});
}

void CheckLocalPlayerCharacterExists::OnStateEnter(IEntryPoint*) {
  // The verified frame is asked for only while there is a game. Without a frame, without a Player
  // component on the local entity, or when the controlled character does not exist, the answer is
  // False.
  Simkit::Frame* frame = m_gameplayManager->Game() != nullptr ? m_gameplayManager->Verified() : nullptr;
  bool exists = false;
  Sim::Player player{};
  if (frame != nullptr && frame->TryGet<Sim::Player>(m_gameplayManager->LocalPlayerEntity(), player))
    exists = frame->Exists(player.ControlledCharacter);
  Exit(exists ? m_true : m_false);
}

void CheckLocalPlayerCharacterExists::Reflect(Zr::ClassBuilder<CheckLocalPlayerCharacterExists>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.CheckLocalPlayerCharacterExists")
      .Base<FlowState>()
      .Inject<&CheckLocalPlayerCharacterExists::m_gameplayManager>("m_gameplayManager")
      .Point<&CheckLocalPlayerCharacterExists::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckLocalPlayerCharacterExists::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckLocalPlayerCharacterExists::m_false>("m_false", Points::StateOutPoint, {"False"});
}

void ForcedCharacterSpawn::OnStateEnter(IEntryPoint*) {
  Simkit::SessionRunner* game = m_gameplayManager->Game();
  const auto* config =
      game != nullptr ? static_cast<const Sim::RuntimeConfig*>(game->RuntimeConfig()) : nullptr;
  // A forced class id of 0 means that none is set, and the player goes to class selection instead.
  // The same exit serves when there is no game or no runtime config, so past this point both were
  // found.
  if (config == nullptr || config->ForcedClass.Id == 0) {
    Exit(m_classSelection);
    return;
  }
  if (SpawnPossible()) {
    Spawn();
    return;
  }
  m_waitForGameMode = m_routineRunner->StartRoutine(WaitForGameMode());
}

// Reads the mode state anew from the verified frame on each call. Only Match and Overtime allow a
// spawn, so Start or Ready gives false, as does a frame with no game mode in it.
bool ForcedCharacterSpawn::SpawnPossible() const {
  Simkit::Frame* frame = m_gameplayManager->Verified();
  Sim::GameModeComponent* mode = nullptr;
  if (frame == nullptr || !frame->TryGetSingleton(mode) || mode == nullptr) return false;
  return mode->GameModeState == Sim::GameModeState::Match ||
         mode->GameModeState == Sim::GameModeState::Overtime;
}

// Needs a running game with a runtime config: OnStateEnter has found the config, and
// WaitForGameMode looks for the game again just before calling. Each local player slot gets its
// own command, so two local players send two. The state exits once the commands are sent, without
// waiting for a character to appear.
void ForcedCharacterSpawn::Spawn() {
  Simkit::SessionRunner* game = m_gameplayManager->Game();
  const auto* config = static_cast<const Sim::RuntimeConfig*>(game->RuntimeConfig());
  for (int32_t slot : game->LocalPlayers()) {
    Sim::RequestSpawnCommand command;
    command.ClassConfig = config->ForcedClass;
    command.Weapon = config->ForcedWeapon;
    command.Utility = config->ForcedUtility;
    command.HatItemId = std::string();
    command.ShoulderPadsItemId = std::string();
    command.OutfitItemId = std::string();
    game->SendCommand(slot, command);
  }
  Exit(m_forced);
}

Zr::Engine::Routine ForcedCharacterSpawn::WaitForGameMode() {
  co_await Zr::Engine::NextFrame{};
  for (;;) {
    // The game can go away while the routine waits, so it is looked up again each frame and not
    // carried over from entry.
    if (m_gameplayManager->Game() != nullptr && SpawnPossible()) {
      // Cleared before Spawn, because Spawn exits the state and OnStateExit would otherwise try to
      // stop the routine that is running this very code.
      m_waitForGameMode.reset();
      Spawn();
      co_return;
    }
    co_await Zr::Engine::NextFrame{};
  }
}

void ForcedCharacterSpawn::OnStateExit(IExitPoint*) {
  // Empty when no wait was started or when the routine has already reached its spawn.
  if (m_waitForGameMode) m_routineRunner->StopRoutine(*m_waitForGameMode);
  m_waitForGameMode.reset();
}

void ForcedCharacterSpawn::Reflect(Zr::ClassBuilder<ForcedCharacterSpawn>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.ForcedCharacterSpawn")
      .Base<FlowState>()
      .Inject<&ForcedCharacterSpawn::m_gameplayManager>("m_gameplayManager")
      .Inject<&ForcedCharacterSpawn::m_routineRunner>("m_routineRunner")
      .Point<&ForcedCharacterSpawn::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&ForcedCharacterSpawn::m_forced>("m_forced", Points::StateOutPoint, {"Forced"})
      .Point<&ForcedCharacterSpawn::m_classSelection>("m_classSelection", Points::StateOutPoint,
                                                      {"ClassSelection"});
}

void GameModeStateChangedListener::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  static const std::pair<const char*, Sim::GameModeState> names[] = {
      {"start", Sim::GameModeState::Start},     {"match", Sim::GameModeState::Match},
      {"winlose", Sim::GameModeState::WinLose}, {"end", Sim::GameModeState::End},
      {"quit", Sim::GameModeState::Quit},       {"overtime", Sim::GameModeState::Overtime},
      {"ready", Sim::GameModeState::Ready}};
  // The state to wait for comes as text in the instance data and is matched without regard to
  // case, so "WinLose" becomes "winlose" and selects GameModeState::WinLose. The whole text must
  // match; spaces around it are not trimmed.
  const std::string wanted = Lower(instanceData);
  std::optional<Sim::GameModeState> state;
  for (const auto& [name, value] : names)
    if (wanted == name) state = value;
  // Throws while the state is being set up, so a misspelt name shows at once and not as a listener
  // that never fires.
  if (!state) throw Zr::AssertionFailedException("Invalid game mode state requested");
  m_targetState = *state;
}

void GameModeStateChangedListener::OnStateEnter(IEntryPoint*) {
  m_disposables.clear();
  m_disposables.push_back(Simkit::SessionCallbacks::Events().Subscribe<Sim::EventGameModeStateChanged>(
      this, [this](const Sim::EventGameModeStateChanged& e, const Simkit::EventInfo&) {
        // Only a change reported after entry counts. The current state is not read, so entering
        // when the game is already in the target state waits for the next change to it.
        if (e.NextState == m_targetState) Exit(m_exit);
      }));
}

void GameModeStateChangedListener::OnStateExit(IExitPoint*) {
  for (uint64_t id : m_disposables) Simkit::SessionCallbacks::Events().Unsubscribe(id);
  m_disposables.clear();
}

void GameModeStateChangedListener::Reflect(Zr::ClassBuilder<GameModeStateChangedListener>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.GameModeStateChangedListener")
      .Base<FlowState>()
      .Point<&GameModeStateChangedListener::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&GameModeStateChangedListener::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

// Exits on the first creation event after entry. A character created earlier is not noticed here;
// CheckLocalPlayerCharacterExists is the state that tests for one.
void LocalPlayerCharacterInitListener::OnStateEnter(IEntryPoint*) {
  EventManager::RegisterHandler<Events::EventLocalCharacterCreated>(
      Handler<Events::EventLocalCharacterCreated>::Bind<&LocalPlayerCharacterInitListener::OnCreated>(this));
}
void LocalPlayerCharacterInitListener::OnCreated(Events::EventLocalCharacterCreated&) { Exit(m_exit); }
void LocalPlayerCharacterInitListener::OnStateExit(IExitPoint*) {
  EventManager::UnregisterHandler<Events::EventLocalCharacterCreated>(
      Handler<Events::EventLocalCharacterCreated>::Bind<&LocalPlayerCharacterInitListener::OnCreated>(this));
}
void LocalPlayerCharacterInitListener::Reflect(Zr::ClassBuilder<LocalPlayerCharacterInitListener>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.LocalPlayerCharacterInitListener")
      .Base<FlowState>()
      .Point<&LocalPlayerCharacterInitListener::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&LocalPlayerCharacterInitListener::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

void LocalPlayerCharacterDestroyedListener::OnStateEnter(IEntryPoint*) {
  EventManager::RegisterHandler<Events::EventLocalCharacterDestroyed>(
      Handler<Events::EventLocalCharacterDestroyed>::Bind<
          &LocalPlayerCharacterDestroyedListener::OnDestroyed>(this));
}
void LocalPlayerCharacterDestroyedListener::OnDestroyed(Events::EventLocalCharacterDestroyed&) {
  Exit(m_exit);
}
void LocalPlayerCharacterDestroyedListener::OnStateExit(IExitPoint*) {
  EventManager::UnregisterHandler<Events::EventLocalCharacterDestroyed>(
      Handler<Events::EventLocalCharacterDestroyed>::Bind<
          &LocalPlayerCharacterDestroyedListener::OnDestroyed>(this));
}
void LocalPlayerCharacterDestroyedListener::Reflect(
    Zr::ClassBuilder<LocalPlayerCharacterDestroyedListener>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.LocalPlayerCharacterDestroyedListener")
      .Base<FlowState>()
      .Point<&LocalPlayerCharacterDestroyedListener::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&LocalPlayerCharacterDestroyedListener::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

}  // namespace ZibbleRaiders::HSM::Gameplay

namespace ZibbleRaiders {

void PauseMenu::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                   const std::string&) {
  std::shared_ptr<HSM::IMessagePopupContext> context;
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(context);
  // The context is required at set-up, so OnStateEntered can use it without a test. A missing
  // provider and one without such a context end in the same exception.
  if (!context) throw Zr::AssertionFailedException("Unable to retrieve IMessagePopupContext");
  m_messagePopupContext = context;
}

void PauseMenu::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  // Written on each entry, because the popup context is shared and another state may have put its
  // own text there meanwhile.
  m_messagePopupContext->SetHeader("LeaveGame");
  m_messagePopupContext->SetMessage("AreYouSureLeaveGame");
}

void PauseMenu::Reflect(Zr::ClassBuilder<PauseMenu>& c) {
  c.Name("ZibbleRaiders.PauseMenu").Base<Kelvora::HSM::StateHandlers::EngineStateBinding>().Constructor<>();
}

std::string ServerMessageHandler::Localized(const std::string& key) const {
  return m_localization ? m_localization->GetLocalizedString("General", key) : key;
}

void ServerMessageHandler::Awake() {
  // The text found on the component is taken as a localization key and saved before OnEnable
  // overwrites it with the translation. Without the copy, a second enable would look up the
  // translated text or the last error as a key.
  if (auto* text = m_message.Get()) m_originalMessage = text->GetText();
}

void ServerMessageHandler::OnEnable() {
  Managers::EventManager::RegisterHandler<Events::EventSimGameDisconnected>(
      HSM::Handler<Events::EventSimGameDisconnected>::Bind<&ServerMessageHandler::OnDisconnected>(this));
  // Puts the starting message back on each enable, replacing a disconnect error or joining text
  // left from before.
  if (!m_originalMessage.empty())
    if (auto* text = m_message.Get()) text->SetText(Localized(m_originalMessage));
}

void ServerMessageHandler::OnDisconnected(Events::EventSimGameDisconnected& e) {
  if (auto* text = m_message.Get()) text->SetText(e.Error);
}

// Registered as a method in Reflect so that it can be reached by name. The text stays until a
// disconnect or the next enable replaces it.
void ServerMessageHandler::OnJoinGameButtonClicked() {
  if (auto* text = m_message.Get()) text->SetText(Localized("JoiningGame"));
}

void ServerMessageHandler::OnDisable() {
  // Pairs with OnEnable, so a disabled handler gets no disconnect events and enabling it again
  // does not register it twice.
  Managers::EventManager::UnregisterHandler<Events::EventSimGameDisconnected>(
      HSM::Handler<Events::EventSimGameDisconnected>::Bind<&ServerMessageHandler::OnDisconnected>(this));
}

void ServerMessageHandler::Reflect(Zr::ClassBuilder<ServerMessageHandler>& c) {
  c.Name("ZibbleRaiders.ServerMessageHandler")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ServerMessageHandler::m_message>("m_message")
      .Inject<&ServerMessageHandler::m_localization>("m_localization")
      .Method<&ServerMessageHandler::OnJoinGameButtonClicked>("OnJoinGameButtonClicked");
}

}  // namespace ZibbleRaiders
