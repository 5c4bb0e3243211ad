/*
 * Remembers the player who last tagged a target, so a death can be credited to that player later.
 * A newer tag replaces the older one and restarts its time.
 */
#include <ZibbleRaiders/Simulation/Systems/Modes/KillAssistSystem.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

namespace ZibbleRaiders::Simulation {

void KillAssistSystem::TagTarget(Frame& frame, EntityRef target, EntityRef player) {
  if (!frame.Exists(target)) return;
  frame.Set<KillAssist>(target, KillAssist{frame.Number(), player});
}

bool KillAssistSystem::CheckKillAssist(Frame& frame, EntityRef target, EntityRef& player) {
  KillAssist* tag = nullptr;
  player = frame.TryGetPointer<KillAssist>(target, tag) ? tag->Player : EntityRef::None;
  // Fails for an untagged target and for a tag whose player has gone.
  return frame.Exists(player);
}

void KillAssistSystem::Update(Frame& frame) {
  const ScoreConfig* config = ScoreSystem::GetScoreConfig(frame);
  if (config == nullptr) return;
  for (auto [entity, tag] : frame.Filter<KillAssist>())
    if (frame.DeltaTime() * (frame.Number() - tag->TagFrame) > config->AssistTagDuration)
      frame.Remove<KillAssist>(entity);
}

}  // namespace ZibbleRaiders::Simulation
