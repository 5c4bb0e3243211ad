/*
 * Drives the match through its states, leaving the rules of each state to a service chosen by the
 * game mode config. A state's behaviour proposes the next state from the regular update or in
 * reply to a capture point change, and ChangeState carries out the move and announces it. Deaths
 * and map resets are passed to the service if it implements the matching signal interface.
 */
#include <ZibbleRaiders/Simulation/Systems/Modes/GameModeSystem.h>

#include <simkit/Events.h>

#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>

namespace ZibbleRaiders::Simulation {

// Can return null when the config asset is not found, so callers must allow for a mode without a
// service.
IGameModeStateBehaviourService* GameModeSystem::GetService(Frame& frame, const GameModeComponent& component) {
  const GameModeConfig* config = frame.FindAsset(component.GameModeConfig);
  return config == nullptr ? nullptr : FindGameModeService(config->GameMode);
}

void GameModeSystem::ChangeState(Frame& frame, GameModeView& view,
                                 const IGameModeStateBehaviourService& service, GameModeState next) {
  if (view.Component->GameModeState != GameModeState::None)
    service.GetBehaviour(view.Component->GameModeState).Exit(frame, view);
  // Enter runs while the component still holds the previous state, so code reading GameModeState
  // there sees the old value. The signal and event come after the new state is stored.
  service.GetBehaviour(next).Enter(frame, view);
  view.Component->GameModeState = next;
  frame.Signal(&ISignalGameModeStateChanged::GameModeStateChanged, next);
  frame.Events().Raise<EventGameModeStateChanged>(next);
  // The session and the room's match-result plugin learn the end of the match from this: the
  // winning team, and which players' slots were on it.
  if (next == GameModeState::WinLose) {
    // WinningTeamId must be set by the time Enter of WinLose returns, because it is read here.
    const std::int32_t winner = view.Component->WinningTeamId;
    std::uint32_t winnerSlots = 0;
    for (auto [entity, player, link] : frame.Filter<Player, PlayerLink>()) {
      std::int32_t team = 0;
      const std::int32_t slot = link->Player.Slot();
      // Slots from 32 up are left out, as shifting a 32-bit value that far is undefined. Winners
      // in slots 0 and 3 give the mask 1001, which is 9. A winner of 0 leaves the mask empty, and
      // the result is still raised.
      if (winner != 0 && link->Player.IsValid() && slot < 32 && TryGetTeamId(frame, entity, team) &&
          team == winner)
        winnerSlots |= std::uint32_t{1} << slot;
    }
    frame.Events().Raise<Simkit::EventGameResult>(winner, winnerSlots);
  }
}

void GameModeSystem::Update(Frame& frame, EntityRef entity, GameModeComponent* component) {
  const IGameModeStateBehaviourService* service = GetService(frame, *component);
  if (service == nullptr || component->GameModeState == GameModeState::None) return;
  GameModeView view{entity, component};
  const GameModeState next = service->GetBehaviour(component->GameModeState).Update(frame, view);
  if (next != component->GameModeState) ChangeState(frame, view, *service, next);
}

void GameModeSystem::CapturePointStateChanged(Frame& frame, EntityRef entity, CapturePointState nextState) {
  GameModeComponent* component = nullptr;
  if (!frame.TryGetSingleton<GameModeComponent>(component) || component->GameModeState == GameModeState::None)
    return;
  const IGameModeStateBehaviourService* service = GetService(frame, *component);
  if (service == nullptr) return;
  // Listening is optional for each state: a behaviour without this interface ignores capture
  // points while it is active.
  const auto* listener =
      dynamic_cast<const ICapturePointStateListener*>(&service->GetBehaviour(component->GameModeState));
  if (listener == nullptr) return;
  GameModeView view{frame.GetSingletonEntity<GameModeComponent>(), component};
  const GameModeState next = listener->OnCapturePointStateChanged(frame, view, entity, nextState);
  if (next != component->GameModeState) ChangeState(frame, view, *service, next);
}

void GameModeSystem::EntityDied(Frame& frame, DamageInfo& damageInfo) {
  GameModeComponent* component = nullptr;
  if (!frame.TryGetSingleton<GameModeComponent>(component)) return;
  // A dynamic_cast of a null pointer yields null, so a missing service needs no check of its own.
  if (auto* handler = dynamic_cast<ISignalEntityDied*>(GetService(frame, *component)))
    handler->EntityDied(frame, damageInfo);
}

void GameModeSystem::ResetMap(Frame& frame) {
  GameModeComponent* component = nullptr;
  if (!frame.TryGetSingleton<GameModeComponent>(component)) return;
  if (auto* handler = dynamic_cast<ISignalResetMap*>(GetService(frame, *component))) handler->ResetMap(frame);
}

void GameModeSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, AttackAndDefend* component) {
  // The list must be released with the component that refers to it; an invalid handle means there
  // is nothing to free.
  if (component->CapturePointEntities.IsValid()) frame.FreeList(component->CapturePointEntities);
}

void GameModeSystem::OnAdded(Frame& frame, EntityRef entity, GameModeComponent* component) {
  const IGameModeStateBehaviourService* service = GetService(frame, *component);
  if (service == nullptr) return;
  GameModeView view{entity, component};
  // Starts the mode in Ready. Coming from None, no Exit is run.
  ChangeState(frame, view, *service, GameModeState::Ready);
}

}  // namespace ZibbleRaiders::Simulation
