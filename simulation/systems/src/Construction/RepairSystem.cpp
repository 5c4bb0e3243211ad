/*
 * Applies repair ticks from a source entity to the entity in its TargetReference. Update runs the
 * source's timer and, on a tick, heals an allied or neutral target and hands the build amount to
 * RepairBuildable, which advances a building site through BuildSystem and books the score. A
 * source whose target is gone is destroyed.
 */
#include <ZibbleRaiders/Simulation/Systems/Construction/RepairSystem.h>

#include <vector>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/GameModeHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/RevitalizeSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Construction/BuildSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

namespace ZibbleRaiders::Simulation {

void RepairSystem::Update(Frame& frame) {
  for (auto [source, repair] : frame.Filter<RepairTarget>()) {
    TargetReference reference{};
    if (!frame.TryGet<TargetReference>(source, reference) || !frame.Exists(reference.TargetEntity)) {
      frame.Destroy(source);
      continue;
    }
    repair->Timer = repair->Timer + frame.DeltaTime();
    if (repair->Timer < repair->Interval) continue;
    // The remainder is kept: with an interval of 0.5, a timer of 0.52 carries 0.02 into the next
    // tick.
    repair->Timer = repair->Timer - repair->Interval;
    // Copied so that the amounts and the interval stay readable if the calls below change or
    // remove the component.
    const RepairTarget tick = *repair;
    const EntityRef target = reference.TargetEntity;
    if (GameModeHelper::ValidateTargetTeam(GetTeamId(frame, source), GetTeamId(frame, target),
                                           TargetTypes::Allies | TargetTypes::Neutral)) {
      const EntityRef player = GetOwningPlayer(frame, source);
      RevitalizeSystem::RevitalizeHealth(frame, source, player, target, tick.RepairHealthAmount,
                                         RevitalizeType::Repair);
      RepairBuildable(frame, source, player, target, tick.BuildAmount);
    }
    // One tick only.
    if (tick.Interval == FP::Zero && frame.Has<RepairTarget>(source)) frame.Remove<RepairTarget>(source);
  }
}

void RepairSystem::RepairBuildable(Frame& frame, EntityRef /*source*/, EntityRef player, EntityRef site,
                                   std::int32_t buildAmount) {
  Buildable* buildable = nullptr;
  if (!frame.TryGetPointer<Buildable>(site, buildable) || frame.Exists(buildable->BuiltEntity)) return;
  // AddProgress lowers this to what fitted, so the event and the score count real progress: 25
  // offered with room for 10 scores 10.
  std::int32_t added = buildAmount;
  const EntityRef structure = BuildSystem::AddProgress(frame, site, *buildable, added);
  frame.Events().Raise<EventBuildableProgressChanged>(site, player, added);
  // A site on team 0 still progresses and raises the event, but earns no score.
  if (GetTeamId(frame, site) == 0) return;
  ScoreSystem::AddPlayerScore(frame, player, ScoreType::Repair, added);
  // The structure is returned only by the call that completes the site, so the bonus is given once
  // per building.
  if (frame.Exists(structure)) ScoreSystem::AddPlayerScore(frame, player, ScoreType::BuildingComplete, 1);
}

}  // namespace ZibbleRaiders::Simulation
