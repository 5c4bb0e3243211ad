/*
 * Defines what burn, turbo boost and shield do when they are added, stacked, updated and removed.
 * Their settings come from the config asset named in the StatusEffectInfo, and the same struct
 * holds the remaining time and the source. An update reports false once the time is used up. Turbo
 * boost and shield also change the target itself, so their removal has to undo exactly what adding
 * did.
 */
#include <ZibbleRaiders/Simulation/StatusEffects/StatusEffectBehaviours.h>

#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/DamageReductionSystem.h>

namespace ZibbleRaiders::Simulation {

namespace {

template <typename TConfig>
const TConfig* Config(const Frame& frame, const StatusEffectInfo& info) {
  // Null when there is no asset database, so callers need a single check for both cases.
  return frame.Context().Assets != nullptr ? frame.Context().Assets->Find<TConfig>(info.Config.Id) : nullptr;
}

// The time left runs down; the effect lasts while some is left.
bool RunDown(const Frame& frame, StatusEffectInfo& info) {
  info.DurationTimer = info.DurationTimer - frame.DeltaTime();
  return info.DurationTimer > FP::Zero;
}

// The shares a turbo boost adds under the vehicle's current configuration.
bool BoostShares(const Frame& frame, EntityRef target, const StatusEffectInfo& info,
                 HoverVehicleStateComponent*& state, FP& maxSpeed, FP& acceleration) {
  const auto* boost = Config<TurboBoostStatusEffectConfig>(frame, info);
  state = nullptr;
  // The cast is needed because the pointer lookup is not const; the callers that change the state
  // hold a mutable frame themselves.
  if (boost == nullptr || !const_cast<Frame&>(frame).TryGetPointer<HoverVehicleStateComponent>(target, state))
    return false;
  const HoverVehicleConfig* vehicle = frame.FindAsset(state->Config);
  if (vehicle == nullptr) return false;
  // Derived from the vehicle's config and not from its current speed: a base of 20 with a bonus of
  // 0.5 gives 10, whatever else has changed the state. Removal can thus subtract the same amount,
  // provided the vehicle keeps its config while the boost lasts.
  maxSpeed = vehicle->ForwardMaxSpeed * boost->ForwardMaxSpeedBonus;
  acceleration = vehicle->ForwardAcceleration * boost->ForwardAccelerationBonus;
  return true;
}

}  // namespace

// ---- burn ----

bool BurnStatusEffectBehaviour::OnAdded(Frame& frame, EntityRef /*target*/, StatusEffectInfo& info) {
  const auto* config = Config<BurnStatusEffectConfig>(frame, info);
  if (config == nullptr) return false;
  info.DurationTimer = config->Duration;
  return true;
}

bool BurnStatusEffectBehaviour::OnStacked(Frame& frame, EntityRef /*target*/, const StatusEffectInfo& newInfo,
                                          StatusEffectInfo& current) {
  const auto* config = Config<BurnStatusEffectConfig>(frame, current);
  if (config == nullptr) return false;
  // Stacking restarts the time instead of adding to it, and later damage is credited to the newest
  // source.
  current.DurationTimer = config->Duration;
  current.SourceEntity = newInfo.SourceEntity;
  current.SourcePlayer = newInfo.SourcePlayer;
  current.SourceTeamId = newInfo.SourceTeamId;
  return true;
}

// Damage is dealt in the frame the time runs out as well.
bool BurnStatusEffectBehaviour::OnUpdated(Frame& frame, EntityRef target, StatusEffectInfo& info) {
  // Decided before the damage signal, so the info is not read again after the handlers have run.
  // The damage is per update and not scaled by the time step: a duration of 1 with steps of 0.25
  // deals it four times, the last time as the timer reaches 0.
  const bool keep = RunDown(frame, info);
  if (const auto* config = Config<BurnStatusEffectConfig>(frame, info)) {
    DamageInfo damage = DamageInfo::Create(frame, target, target, info.SourcePlayer, info.SourceTeamId,
                                           config->DamagePerUpdate, DamageType::BurnStatusEffect, 0, false);
    frame.Signal(&ISignalDealDamage::DealDamage, damage);
  }
  return keep;
}

bool BurnStatusEffectBehaviour::OnRemoved(Frame& /*frame*/, EntityRef /*target*/,
                                          const StatusEffectInfo& /*info*/) {
  // Nothing to undo, since burn keeps its state in the info alone.
  return true;
}

// ---- turbo boost ----

bool TurboBoostStatusEffectBehaviour::OnAdded(Frame& frame, EntityRef target, StatusEffectInfo& info) {
  HoverVehicleStateComponent* state = nullptr;
  FP maxSpeed{}, acceleration{};
  // Meant for hover vehicles: anything else does not take it.
  if (!BoostShares(frame, target, info, state, maxSpeed, acceleration)) return false;
  // The config is used without a check because BoostShares succeeds just when it was found.
  info.DurationTimer = Config<TurboBoostStatusEffectConfig>(frame, info)->Duration;
  state->ForwardMaxSpeed = state->ForwardMaxSpeed + maxSpeed;
  state->ForwardAcceleration = state->ForwardAcceleration + acceleration;
  return true;
}

bool TurboBoostStatusEffectBehaviour::OnStacked(Frame& frame, EntityRef /*target*/,
                                                const StatusEffectInfo& /*newInfo*/,
                                                StatusEffectInfo& current) {
  const auto* config = Config<TurboBoostStatusEffectConfig>(frame, current);
  if (config == nullptr) return false;
  // Restarts the time and leaves the speed values alone. Adding the shares again would leave a
  // permanent surplus, since removal subtracts them once.
  current.DurationTimer = config->Duration;
  return true;
}

bool TurboBoostStatusEffectBehaviour::OnUpdated(Frame& frame, EntityRef /*target*/, StatusEffectInfo& info) {
  return RunDown(frame, info);
}

bool TurboBoostStatusEffectBehaviour::OnRemoved(Frame& frame, EntityRef target,
                                                const StatusEffectInfo& info) {
  HoverVehicleStateComponent* state = nullptr;
  FP maxSpeed{}, acceleration{};
  // If the target has lost its vehicle state or a config cannot be found, nothing is subtracted
  // and the removal still reports success.
  if (BoostShares(frame, target, info, state, maxSpeed, acceleration)) {
    state->ForwardMaxSpeed = state->ForwardMaxSpeed - maxSpeed;
    state->ForwardAcceleration = state->ForwardAcceleration - acceleration;
  }
  return true;
}

// ---- shield ----

bool ShieldStatusEffectBehaviour::OnAdded(Frame& frame, EntityRef target, StatusEffectInfo& info) {
  const auto* config = Config<ShieldStatusEffectConfig>(frame, info);
  if (config == nullptr) return false;
  info.DurationTimer = config->Duration;
  // The modifier is registered under the source entity, which is the key OnRemoved uses to take it
  // away again.
  DamageReductionSystem::Add(frame, target, DamageModifier::Create(info.SourceEntity, FP::Zero, 0));
  return true;
}

bool ShieldStatusEffectBehaviour::OnStacked(Frame& /*frame*/, EntityRef /*target*/,
                                            const StatusEffectInfo& /*newInfo*/,
                                            StatusEffectInfo& /*current*/) {
  // A running shield keeps its time and its source. Replacing the source, as burn does, would make
  // the removal miss the modifier stored under the old one.
  return false;
}

bool ShieldStatusEffectBehaviour::OnUpdated(Frame& frame, EntityRef /*target*/, StatusEffectInfo& info) {
  return RunDown(frame, info);
}

bool ShieldStatusEffectBehaviour::OnRemoved(Frame& frame, EntityRef target, const StatusEffectInfo& info) {
  DamageReductionSystem::RemoveAllFrom(frame, target, info.SourceEntity);
  return true;
}

}  // namespace ZibbleRaiders::Simulation
