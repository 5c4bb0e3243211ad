/*
 * Turns a procedural map's entity list into simulation entities at start, then polices the ground
 * on every update. Start-up runs in passes whose order matters: authored entity numbers are
 * checked, empty entities are created for the whole list, and only then are prototypes
 * materialised into them, with the game mode entity coming last. After that, each tick destroys
 * whatever has sunk below the map, and every DamageTickInterval frames living entities standing
 * low enough on harmful ground are sent damage through a signal.
 */
#include <ZibbleRaiders/Simulation/Systems/Map/ZRMapSystem.h>

#include <bit>
#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

namespace {

// Map entity numbers are 1-based; an authored number outside the map's list stops the start
// rather than a tick.
void CheckMapEntityNumber(const EntityPrototype& prototype, const char* member, std::int32_t number,
                          std::size_t count) {
  // The lower bound is tested first, because a negative number cast to size_t would become a huge
  // value.
  if (number >= 1 && static_cast<std::size_t>(number) <= count) return;
  throw Simkit::FormatError("\"" + prototype.Path + "\" member \"" + member + "\": map entity " +
                            std::to_string(number) + " is not on the map (1.." + std::to_string(count) + ")");
}

// Covers map events and entity groups, the two components handled here that hold entity numbers.
// The count is the length of the whole map list, since numbers index that list and not just its
// prototype entries.
void CheckMapEntityNumbers(const EntityPrototype& prototype, std::size_t count) {
  if (const auto* event = prototype.FindComponentPrototype<MapEventPrototype>()) {
    for (const MapEventTrigger& trigger : event->Triggers)
      CheckMapEntityNumber(prototype, "Triggers.TargetEntity", trigger.TargetEntity.MapEntity, count);
    for (const MapEventAction& action : event->Actions)
      for (const MapEntityRef& target : action.TargetEntities)
        CheckMapEntityNumber(prototype, "Actions.TargetEntities", target.MapEntity, count);
  }
  if (const auto* group = prototype.FindComponentPrototype<MapEntityGroupPrototype>())
    for (const std::int32_t id : group->GroupEntities)
      CheckMapEntityNumber(prototype, "GroupEntities", id, count);
}

}  // namespace

void ZRMapSystem::OnInit(Frame& frame) {
  const ZRMap* map = GetFrameMap(frame);
  if (map == nullptr || !map->Procedural) {
    // Without a procedural map there is nothing to build, so the system turns itself off for this
    // frame's simulation.
    frame.SetSystemEnabled(RuntimeIndex(), false);
    return;
  }
  InitMap(frame, *map);
}

void ZRMapSystem::InitMap(Frame& frame, const ZRMap& map) {
  const AssetDB& assets = *frame.Context().Assets;
  const auto placed = map.GetMapEntitiesOfType<EntityPrototype>(assets);
  for (const auto& entry : placed) CheckMapEntityNumbers(*entry.Asset, map.Entities.size());
  // Every entry's entity exists before any is materialised, so entries can name later ones.
  std::vector<EntityRef> entities(map.Entities.size());
  for (std::size_t i = 0; i < map.Entities.size(); ++i)
    if (assets.Find<EntityPrototype>(map.Entities[i].Asset.Id) != nullptr) entities[i] = frame.Create();
  MaterializationContext context;
  context.MapEntities = entities;
  // The placed list holds only entries that are entity prototypes, while entities has a slot for
  // every map entry, so the two need separate indexes. If entries 0 and 2 are prototypes and 1 is
  // not, entry 2 pairs with placed[1]. Advancing next on a skipped entry would give later entities
  // the wrong prototype.
  std::size_t next = 0;
  for (std::size_t i = 0; i < map.Entities.size(); ++i) {
    if (!entities[i].IsValid()) continue;
    const auto& entry = placed[next++];
    const EntityRef entity = entities[i];
    frame.Materialize(entity, *entry.Asset, &context);
    // The link stores the 0-based list index, one less than the authored number for the same
    // entry.
    frame.Set<Simkit::MapEntityLink>(entity, Simkit::MapEntityLink{static_cast<std::int32_t>(i)});
    Transform3D* transform = nullptr;
    if (frame.TryGetPointer(entity, transform)) {
      // The map's placement must be written after Materialize, so that it replaces the prototype's
      // own position and rotation. The team below follows the same order.
      transform->Position = entry.Transform.Position;
      transform->Rotation = entry.Transform.Rotation;
    }
    Team* team = nullptr;
    if (frame.TryGetPointer(entity, team)) team->TeamId = map.Entities[i].Team;
  }
  // Created last with the shared context, so the mode can refer to entities placed on the map.
  if (const EntityPrototype* mode = assets.Find<EntityPrototype>(map.GameModePrototype.Id)) {
    CheckMapEntityNumbers(*mode, map.Entities.size());
    frame.Create(*mode, &context);
  }
}

void ZRMapSystem::Update(Frame& frame) {
  const ZRMap* map = GetFrameMap(frame);
  if (map == nullptr) return;
  KillEntitiesUnderMap(frame);
  if (frame.Number() % DamageTickInterval != 0) return;
  if (const TerrainPalette* palette = frame.FindAsset(map->TerrainPalette))
    UpdateGroundDamagePerSecond(frame, *map, *palette);
}

void ZRMapSystem::KillEntitiesUnderMap(Frame& frame) {
  // Every entity with a transform, every tick: a block of 64 at a time. Destroy only marks the
  // entity, so the block's mask stays what the loop needs.
  auto filter = frame.Filter<Transform3D>();
  decltype(filter)::Block block;
  Transform3D* transforms;
  while (filter.NextBlock(block, transforms))
    for (std::uint64_t bits = block.Mask; bits != 0; bits &= bits - 1) {
      // Takes the lowest set bit as the slot, and the loop step clears it: mask 1010 visits slot
      // 1, then slot 3.
      const std::uint32_t b = static_cast<std::uint32_t>(std::countr_zero(bits));
      if (transforms[b].Position.Y < UnderMapHeight) frame.Destroy(block.Entity(b));
    }
}

void ZRMapSystem::UpdateGroundDamagePerSecond(Frame& frame, const ZRMap& map, const TerrainPalette& palette) {
  if (frame.DeltaTime() <= FP::Zero) return;
  // Turns the time step into whole frames per second, at least 1 so the division below is defined.
  const std::int32_t updateRate = FPMath::Max(FP::One, FPMath::Round(FP::One / frame.DeltaTime())).AsInt();
  for (auto [entity, transform, health] : frame.Filter<Transform3D, Health>()) {
    if (health->Amount <= 0) continue;
    const std::uint8_t type = map.GetGroundTypeIndex(transform->Position);
    if (type >= palette.GroundTypes.size()) continue;
    const TerrainGroundType& ground = palette.GetGroundType(type);
    if (ground.DamagePerSecond <= FP::Zero) continue;
    // Under water the harmful zone reaches the water level; otherwise it reaches one unit above
    // the ground. Height 2 with water at 5 gives 5, height 5 with water at 2 gives 6.
    const FP surface = ground.Height < ground.WaterHeight ? ground.WaterHeight : ground.Height + FP::One;
    if (transform->Position.Y > surface) continue;
    // Damage per second over the frames between two ticks, at the simulation's rate (whole frames
    // per second: the time step itself is rounded).
    std::int32_t amount = FPMath::RoundToInt(ground.DamagePerSecond * DamageTickInterval / updateRate);
    // Applied after rounding: 10 damage per second with an interval of 30 frames at 60 per second
    // gives 5, or 20 for a vehicle.
    if (frame.Has<Vehicle>(entity)) amount *= 4;
    DamageInfo info = DamageInfo::Create(entity, EntityRef::None, EntityRef::None, 0, amount,
                                         DamageType::DamageZone, 0, true, FPVector3::Zero);
    frame.Signal(&ISignalDealDamage::DealDamage, info);
  }
}

}  // namespace ZibbleRaiders::Simulation
