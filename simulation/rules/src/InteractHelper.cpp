/*
 * Works out the one interaction open to a character at this moment. Being in a vehicle or holding
 * something decides it at once; otherwise Cast gathers nearby objects sorted by distance, and the
 * nearest that offers a seat or a grab is chosen. InteractCommand compares this result with the
 * player's request, so a change in the order of the tests also changes which requests are
 * accepted.
 */
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>

#include <algorithm>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

InteractionData InteractHelper::CheckInteraction(Frame& frame, EntityRef characterEntity) {
  Character* c = nullptr;
  if (!frame.TryGetPointer<Character>(characterEntity, c)) return {};
  // Either sign is enough, the state or the vehicle reference, and both come before any grab.
  if (c->State == CharacterState::InVehicle || c->PilotedVehicle.IsValid())
    return {InteractionType::ExitVehicle, c->PilotedVehicle};
  if (c->State == CharacterState::GrabMapItem || c->State == CharacterState::GrabCharacter ||
      c->GrabTarget.IsValid())
    return {InteractionType::EndGrab, c->GrabTarget};
  InteractionData found{};
  if (FindInteractTarget(frame, characterEntity, found)) return found;
  return {};
}

bool InteractHelper::FindInteractTarget(Frame& frame, EntityRef characterEntity,
                                        InteractionData& interaction) {
  interaction = {};
  Character* c = nullptr;
  if (!frame.TryGetPointer<Character>(characterEntity, c)) return false;
  const CharacterConfig* config = frame.FindAsset(c->CharacterConfig);
  if (config == nullptr) return false;
  const auto state = static_cast<std::uint32_t>(c->State);
  // The state may have no bit outside the allowed mask: state 4 against mask 6 leaves 0 and
  // passes, while state 8 leaves 8 and is refused.
  if ((state & ~static_cast<std::uint32_t>(config->InteractStates)) != 0) return false;

  InteractHit storage[MaxHits];
  UnsafeList<InteractHit> hits(storage, MaxHits);
  Cast(frame, characterEntity, *config, hits);

  const std::int32_t team = GetTeamId(frame, characterEntity);
  EntityRef seenStorage[MaxHits];
  UnsafeList<EntityRef> seen(seenStorage, MaxHits);
  for (const InteractHit& hit : hits) {
    // One entity can be hit several times. As the hits are sorted, the first is its nearest and
    // the rest are skipped.
    if (hit.IsStatic || hit.Entity == characterEntity || !seen.AddUnique(hit.Entity)) continue;
    // Child entities are not offered on their own; their seats are found through the parent in
    // FindEnterableVehicle.
    if (frame.Has<Child>(hit.Entity)) continue;
    EntityRef seat{};
    // Distance counts before kind: an item at 1 is chosen over a vehicle at 2. Only for the same
    // entity does entering come before grabbing.
    if (FindEnterableVehicle(frame, team, hit.Entity, seat)) {
      interaction = {InteractionType::EnterVehicle, seat};
      return true;
    }
    EntityRef grab{};
    if (CheckGrabTarget(frame, hit.Entity, grab)) {
      interaction = {InteractionType::StartGrab, grab};
      return true;
    }
  }
  return false;
}

bool InteractHelper::FindEnterableVehicle(Frame& frame, std::int32_t teamId, EntityRef vehicleEntity,
                                          EntityRef& emptyVehicle) {
  emptyVehicle = EntityRef::None;
  // The vehicle's own seat is preferred, then its children in list order, so a passenger seat is
  // offered once the driver's is taken or barred.
  if (CanEnterVehicle(frame, teamId, vehicleEntity)) {
    emptyVehicle = vehicleEntity;
    return true;
  }
  Parent* parent = nullptr;
  FrameList<EntityRef> children;
  if (!frame.TryGetPointer<Parent>(vehicleEntity, parent) ||
      !frame.TryResolveList(parent->ChildEntities, children))
    return false;
  for (const EntityRef child : children)
    if (CanEnterVehicle(frame, teamId, child)) {
      emptyVehicle = child;
      return true;
    }
  return false;
}

bool InteractHelper::CanEnterVehicle(Frame& frame, std::int32_t teamId, EntityRef vehicleEntity) {
  const std::int32_t vehicleTeam = GetTeamId(frame, vehicleEntity);
  // A vehicle of team 0 is open to everyone, any other only to its own team.
  if (vehicleTeam != 0 && vehicleTeam != teamId) return false;
  Vehicle* v = nullptr;
  return frame.TryGetPointer<Vehicle>(vehicleEntity, v) && !v->DriverEntity.IsValid();
}

bool InteractHelper::CheckGrabTarget(Frame& frame, EntityRef grabEntity, EntityRef& grabTarget) {
  grabTarget = EntityRef::None;
  GrabTarget* target = nullptr;
  if (!frame.TryGetPointer<GrabTarget>(grabEntity, target)) return false;
  const GrabTargetConfig* config = frame.FindAsset(target->GrabTargetConfig);
  // With a maximum of 2, a second character may still join while the count is 1, and a third is
  // refused.
  if (config == nullptr || target->GrabCharacterCount >= config->MaxGrabCharacters) return false;
  grabTarget = grabEntity;
  return true;
}

void InteractHelper::Cast(Frame& frame, EntityRef entity, const CharacterConfig& characterConfig,
                          UnsafeList<InteractHit>& hits) {
  hits.Clear();
  Transform3D transform{};
  if (!frame.TryGet<Transform3D>(entity, transform)) return;
  // The offset is local to the character, so the search area turns with it.
  const FPVector3 center = transform.TransformPoint(characterConfig.InteractOffset);
  std::vector<Simkit::Physics::Hit3D> overlaps;
  Simkit::Physics::OverlapShape(
      frame, center, transform.Rotation, Shape3D::CreateSphere(characterConfig.InteractRadius),
      characterConfig.InteractLayerMask, characterConfig.InteractQueryOptions, overlaps);
  for (const auto& overlap : overlaps) {
    // The list has a fixed capacity, so gathering stops once it is full.
    if (hits.IsFull()) break;
    InteractHit hit;
    hit.Entity = overlap.Entity;
    hit.IsStatic = overlap.IsStatic;
    Transform3D other{};
    // Moving objects are measured to their position, not their surface, so a large vehicle can
    // rank behind a small item even when its hull is closer. Static hits and entities without a
    // transform use the contact point.
    const FPVector3 point = (!overlap.IsStatic && frame.TryGet<Transform3D>(overlap.Entity, other))
                                ? other.Position
                                : overlap.Point;
    hit.Distance = FPVector3::Distance(center, point);
    hits.Add(hit);
  }
  // Stable, so equal distances keep the query's own order on every peer.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const InteractHit& a, const InteractHit& b) { return a.Distance < b.Distance; });
}

}  // namespace ZibbleRaiders::Simulation
