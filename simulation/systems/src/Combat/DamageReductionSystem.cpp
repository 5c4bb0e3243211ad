/*
 * Keeps a list of damage modifiers on an entity and folds them into an incoming hit. The
 * multipliers are multiplied together and the flat amounts summed, so the order of the entries
 * hardly matters. The list lives in frame memory: the first modifier allocates it, and removing
 * the component frees it.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/DamageReductionSystem.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Utils/SaturatingMath.h>

namespace ZibbleRaiders::Simulation {

void DamageReductionSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, DamageReduction* component) {
  if (component->Modifiers.IsValid()) frame.FreeList(component->Modifiers);
}

void DamageReductionSystem::Add(Frame& frame, EntityRef entity, const DamageModifier& modifier) {
  if (!frame.Has<DamageReduction>(entity)) frame.Add<DamageReduction>(entity);
  DamageReduction* reduction = frame.GetPointer<DamageReduction>(entity);
  if (!reduction->Modifiers.IsValid()) reduction->Modifiers = frame.AllocateList<DamageModifier>();
  frame.ResolveList(reduction->Modifiers).Add(modifier);
}

void DamageReductionSystem::RemoveAllFrom(Frame& frame, EntityRef entity, EntityRef source) {
  DamageReduction* reduction = nullptr;
  if (!frame.TryGetPointer<DamageReduction>(entity, reduction)) return;
  FrameList<DamageModifier> modifiers;
  if (frame.TryResolveList(reduction->Modifiers, modifiers)) {
    // Walked from the end, so a removal at i cannot move an entry that is still to be checked.
    for (std::int32_t i = modifiers.Count() - 1; i >= 0; --i)
      if (modifiers[i].Source == source) modifiers.RemoveAt(i);
    if (modifiers.Count() > 0) return;
  }
  frame.Remove<DamageReduction>(entity);
}

void DamageReductionSystem::ApplyModifiers(Frame& frame, DamageInfo& info) {
  DamageReduction* reduction = nullptr;
  FrameList<DamageModifier> modifiers;
  if (!frame.TryGetPointer<DamageReduction>(info.TargetEntity, reduction) ||
      !frame.TryResolveList(reduction->Modifiers, modifiers))
    return;
  FP product = FP::One;
  std::int32_t sum = 0;
  for (const DamageModifier& m : modifiers) {
    product = SaturatingMath::Multiply(product, m.Multiplier);
    sum = SaturatingMath::Add(sum, m.Amount);
  }
  // The flat sum is added after scaling: multipliers 0.5 and 0.5 with an amount of -3 turn a hit
  // of 20 into 5 - 3 = 2. The result may be zero or negative; HealthSystem drops a hit below 1.
  const std::int32_t modified = SaturatingMath::Add(SaturatingMath::CeilMul(product, info.Amount), sum);
  if (modified == info.Amount) return;
  frame.Events().Raise<EventDamageModified>(info.Amount, modified, info.TargetEntity);
  info.Amount = modified;
}

}  // namespace ZibbleRaiders::Simulation
