/*
 * Hurts the entities inside a zone at a steady interval. Entering adds an entry with a time stamp,
 * leaving removes it, and the update compares each stamp with the current simulation time to find
 * the entries that are due. The damage itself goes out as a signal, whose handlers may change the
 * same list. Disabling the zone empties the list.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/DamageZoneSystem.h>

#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Utils/SaturatingMath.h>

namespace ZibbleRaiders::Simulation {

namespace {

// Simulation time as frame number times step length, which matches the elapsed time only while the
// step stays the same.
FP Now(const Frame& frame) { return frame.DeltaTime() * frame.Number(); }

// The zone's entry list, or false when it has none.
bool Entries(Frame& frame, EntityRef zoneEntity, DamageZone*& zone,
             FrameList<DamageZoneEntityInfo>& entries) {
  return frame.TryGetPointer<DamageZone>(zoneEntity, zone) &&
         frame.TryResolveList(zone->DamageZoneEntityInfos, entries);
}

}  // namespace

void DamageZoneSystem::Update(Frame& frame, EntityRef entity, DamageZone* zone) {
  if (!IsEnabled(frame, entity)) return;
  const DamageZoneConfig* config = frame.FindAsset(zone->Config);
  if (config == nullptr) return;
  const FP now = Now(frame);
  const std::int32_t team = GetTeamId(frame, entity);
  // Damage can destroy entities and change the list: it is read again at every step.
  for (std::int32_t i = 0;; ++i) {
    DamageZone* current = nullptr;
    FrameList<DamageZoneEntityInfo> entries;
    if (!Entries(frame, entity, current, entries) || i >= entries.Count()) break;
    DamageZoneEntityInfo& entry = entries[i];
    // With a Time of 2, an entry stamped at 10 is due from 12 on; exactly 12 counts.
    if (entry.StartTime + config->Time > now) continue;
    // Stamped before the checks below, so a downed character or one in a vehicle uses up this tick
    // unharmed and then waits a full Time again.
    entry.StartTime = now;
    const EntityRef target = entry.Entity;
    std::int32_t damage = config->Damage;
    Character character{};
    if (frame.TryGet<Character>(target, character)) {
      if (character.State == CharacterState::Downed || character.State == CharacterState::InVehicle) continue;
      damage = SaturatingMath::RoundPercent(config->InfantryDamagePercent, damage);
    } else if (frame.Has<Vehicle>(target)) {
      damage = SaturatingMath::RoundPercent(config->VehicleDamagePercent, damage);
    }
    if (damage <= 0) continue;
    // None stands where other callers pass the owning player, so a zone hit names no player to
    // credit.
    DamageInfo info = DamageInfo::Create(frame, target, entity, EntityRef::None, team, damage,
                                         DamageType::DamageZone, config->Id, config->IgnoreDamageReduction);
    frame.Signal(&ISignalDealDamage::DealDamage, info);
  }
}

// Only the entries go; the list stays allocated until OnRemoved frees it.
void DamageZoneSystem::EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) {
  DamageZone* zone = nullptr;
  FrameList<DamageZoneEntityInfo> entries;
  if (!isEnabled && Entries(frame, entity, zone, entries)) entries.Clear();
}

// A target needs health and must pass the zone's team filter to get an entry; the first such
// target allocates the list.
void DamageZoneSystem::EntityAddedInZone(Frame& frame, EntityRef targetEntity, EntityRef zoneEntity,
                                         Zone* /*zone*/) {
  DamageZone* damageZone = nullptr;
  if (!frame.Has<Health>(targetEntity) || !frame.TryGetPointer<DamageZone>(zoneEntity, damageZone) ||
      !CheckTeamFilter(frame, damageZone->TeamFilter, targetEntity))
    return;
  const DamageZoneConfig* config = frame.FindAsset(damageZone->Config);
  if (config == nullptr) return;
  if (!damageZone->DamageZoneEntityInfos.IsValid())
    damageZone->DamageZoneEntityInfos = frame.AllocateList<DamageZoneEntityInfo>();
  // The first tick falls StartDelayTime after entering, then every Time seconds.
  DamageZoneEntityInfo entry{};
  entry.Entity = targetEntity;
  // With a StartDelayTime of 1 and a Time of 3, an entry made at 10 is stamped 8, so the test in
  // Update first passes at 11.
  entry.StartTime = Now(frame) + config->StartDelayTime - config->Time;
  frame.ResolveList(damageZone->DamageZoneEntityInfos).Add(entry);
  frame.Events().Raise<EventAddedInDamageZone>(targetEntity, zoneEntity, config->StartDelayTime);
}

// The event is raised even when no entry matched, for instance for a target the team filter kept
// out on entering.
void DamageZoneSystem::EntityRemovedFromZone(Frame& frame, EntityRef targetEntity, EntityRef zoneEntity,
                                             Zone* /*zone*/) {
  DamageZone* damageZone = nullptr;
  if (!frame.TryGetPointer<DamageZone>(zoneEntity, damageZone)) return;
  FrameList<DamageZoneEntityInfo> entries;
  if (frame.TryResolveList(damageZone->DamageZoneEntityInfos, entries))
    for (std::int32_t i = 0; i < entries.Count(); ++i)
      if (entries[i].Entity == targetEntity) {
        // Stop at once: the index and the count no longer fit after the removal.
        entries.RemoveAt(i);
        break;
      }
  frame.Events().Raise<EventRemovedFromDamageZone>(targetEntity, zoneEntity);
}

void DamageZoneSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, DamageZone* component) {
  if (component->DamageZoneEntityInfos.IsValid()) frame.FreeList(component->DamageZoneEntityInfos);
}

}  // namespace ZibbleRaiders::Simulation
