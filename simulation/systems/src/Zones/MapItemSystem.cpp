/*
 * Switches the bodies and colliders of map items on and off by whether they lie near the
 * characters, and rebuilds the items when the map is reset. Twice per 60 frames Update builds one
 * box around all characters, and an item whose inside flag changes is passed to
 * UpdateColliderEnabledState. That method joins the flag with the entity's own enabled state, so
 * both reasons for being off are settled in one place.
 */
#include <ZibbleRaiders/Simulation/Systems/Zones/MapItemSystem.h>

#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Map/TerrainPalette.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

// Items start as inside, so a new one keeps its collider until a check finds it outside the box.
void MapItemSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, MapItem* component) {
  component->InPhysicsBounds = true;
}

void MapItemSystem::Update(Frame& frame) {
  // Only verified frames count, and of those every thirtieth: 0, 30, 60 and so on. In between, the
  // flags may lag behind the characters.
  if (!frame.IsVerified() || frame.Number() % 30 != 0) return;
  // The box always reaches the world origin, just below it; characters widen it, then it grows
  // by half the prediction radius on every side.
  const FP below = -FP::FromRaw(1);
  FPVector3 min{below, below, below};
  FPVector3 max = min;
  for (auto [entity, character, transform] : frame.Filter<Character, Transform3D>()) {
    (void)entity;
    (void)character;
    min = FPVector3::Min(min, transform->Position);
    max = FPVector3::Max(max, transform->Position);
  }
  // With a radius of 40 the box grows by 20. Characters at X 10 and 50 then give a range from
  // about -20 to 70, so an item at 60 is inside and one at 75 is not.
  const FP half = FP::FromInt(GetSimulationConfig(frame).PredictionAreaRadius) / 2;
  const FPVector3 grow{half, half, half};
  min = min - grow;
  max = max + grow;
  for (auto [entity, item, transform, collider] :
       frame.Filter<MapItem, Transform3D, Physics::PhysicsCollider3D>()) {
    (void)collider;
    const FPVector3 p = transform->Position;
    const bool inside =
        p.X >= min.X && p.Y >= min.Y && p.Z >= min.Z && p.X <= max.X && p.Y <= max.Y && p.Z <= max.Z;
    // Nothing is written for an item that stays on its side, so the physics state is touched only
    // on a change.
    if (inside == static_cast<bool>(item->InPhysicsBounds)) continue;
    item->InPhysicsBounds = inside;
    UpdateColliderEnabledState(frame, entity);
  }
}

// Being out of bounds wins over the ColliderEnabler; without that component an item in bounds is
// on, as is an entity that is no map item. Body and collider are looked up separately, since
// either may be missing, and are set only if their state differs.
void MapItemSystem::UpdateColliderEnabledState(Frame& frame, EntityRef entity) {
  MapItem item{};
  bool enabled = true;
  if (frame.TryGet<MapItem>(entity, item) && !item.InPhysicsBounds)
    enabled = false;
  else if (frame.Has<ColliderEnabler>(entity))
    enabled = IsEnabled(frame, entity);
  Physics::PhysicsBody3D* body = nullptr;
  if (frame.TryGetPointer<Physics::PhysicsBody3D>(entity, body) && body->IsEnabled() != enabled)
    body->SetEnabled(enabled);
  Physics::PhysicsCollider3D* collider = nullptr;
  if (frame.TryGetPointer<Physics::PhysicsCollider3D>(entity, collider) && collider->IsEnabled() != enabled)
    collider->SetEnabled(enabled);
}

// Map items are rebuilt from the map's game asset; a map without one has nothing to rebuild them
// from, so they are left as they are.
void MapItemSystem::ResetMap(Frame& frame) {
  const RuntimeConfig& runtime = GetRuntimeConfig(frame);
  const ZRMap* map = frame.FindAsset(runtime.Map);
  const auto* data = map != nullptr && frame.Context().Assets != nullptr
                         ? frame.Context().Assets->Find<ZibbleRaidersMapData>(map->MapData.Id)
                         : nullptr;
  if (data == nullptr) return;
  // Collected first, so that no entity is destroyed while the filter is still walking over them.
  std::vector<EntityRef> items;
  for (auto [entity, item] : frame.Filter<MapItem>()) {
    (void)item;
    items.push_back(entity);
  }
  for (const EntityRef e : items) frame.Destroy(e);
  // The two arrays belong together by index and the shorter one sets the end: three prototypes
  // with two poses give two items.
  for (std::size_t i = 0;
       i < data->AssetRefEntityPrototypes.size() && i < data->OriginalMapItemTransformDataArray.size(); ++i) {
    const EntityRef e = CreateWithSourcePrototype(frame, data->AssetRefEntityPrototypes[i]);
    const MapItemTransformData& pose = data->OriginalMapItemTransformDataArray[i];
    // Set after creation, so the map's pose replaces any the prototype brought along.
    frame.Set<Transform3D>(e, Transform3D{pose.Position, pose.Rotation});
  }
}

}  // namespace ZibbleRaiders::Simulation
