/*
 * Applies the map's ground to whatever stands on or flies over it. Bodies and projectiles lose
 * horizontal speed to the drag of the ground type below them. Entities with ImpassableCheck are
 * pushed off impassable ground toward the nearest passable cell, or the last valid one if the
 * search finds none. Both parts look up the ground type in the map and its properties in the
 * palette, and without either of these the system switches itself off.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/ZRMapGroundSpeedSystem.h>

#include <array>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Map/PhysicsBodyExtensions.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;

namespace {
constexpr std::int32_t kPassableSearch = 20;
}  // namespace

void ZRMapGroundSpeedSystem::Update(Frame& frame) {
  const ZRMap* map = GetFrameMap(frame);
  const TerrainPalette* palette = map != nullptr ? frame.FindAsset(map->TerrainPalette) : nullptr;
  if (map == nullptr || palette == nullptr) {
    // Nothing here turns the system on again, so a map or palette that arrives later does not
    // restart it.
    frame.SetSystemEnabled(RuntimeIndex(), false);
    return;
  }
  // Nothing here adds or removes an entity or component: a block of 64 at a time.
  frame.Filter<Transform3D, PhysicsBody3D>().ForEachInBlocks(
      [&](EntityRef, Transform3D& transform, PhysicsBody3D& body) {
        ApplyGroundTypeDrag(*map, *palette, transform, body.Velocity);
      });
  frame.Filter<Transform3D, Projectile>().ForEachInBlocks(
      [&](EntityRef, Transform3D& transform, Projectile& projectile) {
        ApplyGroundTypeDrag(*map, *palette, transform, projectile.Velocity);
      });
  frame.Filter<Transform3D, ImpassableCheck>().ForEachInBlocks(
      [&](EntityRef entity, Transform3D& transform, ImpassableCheck& check) {
        CheckImpassable(frame, *map, *palette, entity, transform, check);
      });
}

void ZRMapGroundSpeedSystem::ApplyGroundTypeDrag(const ZRMap& map, const TerrainPalette& palette,
                                                 const Transform3D& transform, FPVector3& velocity) {
  const std::uint8_t type = map.GetGroundTypeIndex(transform.Position);
  // A ground type the palette does not list causes no drag.
  if (type >= palette.GroundTypes.size()) return;
  const TerrainGroundType& ground = palette.GroundTypes[type];
  // Drag works only at or below WaterHeight, so something flying higher crosses the cell at full
  // speed.
  if (ground.Drag <= FP::Zero || transform.Position.Y > ground.WaterHeight) return;
  // A Drag of 0.25 keeps 0.75 per update: a speed of 8 becomes 6, then 4.5.
  const FP keep = FPMath::Clamp01(FP::One - ground.Drag);
  velocity.X = velocity.X * keep;
  velocity.Z = velocity.Z * keep;
}

void ZRMapGroundSpeedSystem::CheckImpassable(Frame& frame, const ZRMap& map, const TerrainPalette& palette,
                                             EntityRef entity, Transform3D& transform,
                                             ImpassableCheck& check) {
  const Int2 cell = ZRMap::WorldPosToMapPos(transform.Position);
  const auto passable = [](const TerrainGroundType& ground) { return !ground.Impassable; };
  const std::uint8_t type = map.GetGroundTypeIndex(cell);
  if (type < palette.GroundTypes.size() && passable(palette.GroundTypes[type])) {
    // On passable ground the cell is only remembered, with no push. The cell's y stands for world
    // Z, as the delta below shows.
    check.LastValidX = cell.x;
    check.LastValidY = cell.y;
    return;
  }
  // The map's ground is read-only during a match, so the search from a cell always finds the
  // same cell; an entity stuck on impassable ground asks from the same cell step after step.
  struct Search {
    const std::uint8_t* Ground = nullptr;
    std::size_t GroundSize = 0;
    const TerrainGroundType* Types = nullptr;
    std::size_t TypeCount = 0;
    Int2 From{};
    Int2 Nearest{};
    bool Found = false;
  };
  // Each thread has its own four results, so no lock is needed. The key holds everything the
  // search depends on, so a stored result equals a fresh one and which thread does the work does
  // not change the simulation.
  thread_local std::array<Search, 4> searches{};
  thread_local std::size_t nextSearch = 0;
  const Search key{map.GroundTypeMap.data(), map.GroundTypeMap.size(), palette.GroundTypes.data(),
                   palette.GroundTypes.size(), cell};
  const Search* known = nullptr;
  for (const Search& s : searches)
    if (s.Ground != nullptr && s.Ground == key.Ground && s.GroundSize == key.GroundSize &&
        s.Types == key.Types && s.TypeCount == key.TypeCount && s.From == key.From)
      known = &s;
  if (known == nullptr) {
    // The search reads hundreds of cells: whether each ground type is passable is worked out once
    // (-1: not in the palette, which the look-up of that type reports as it always has).
    std::array<int8_t, 256> passableType;
    passableType.fill(-1);
    for (size_t t = 0; t < palette.GroundTypes.size() && t < passableType.size(); ++t)
      passableType[t] = passable(palette.GroundTypes[t]) ? 1 : 0;
    const auto passableAt = [&](Int2 p) {
      const int32_t index = map.GetIndex(p);
      // A negative index becomes a huge value in the cast, fails the bounds test and goes to the
      // map's own look-up.
      const std::uint8_t t = static_cast<size_t>(index) < map.GroundTypeMap.size()
                                 ? map.GroundTypeMap[static_cast<size_t>(index)]
                                 : map.GetGroundTypeIndex(index);
      if (passableType[t] < 0) return passable(palette.GetGroundType(t));
      return passableType[t] == 1;
    };
    Search found = key;
    found.Found = ZRMap::SpiralSearch(cell, passableAt, found.Nearest, kPassableSearch);
    // Slots are reused in turn, so a fifth different search replaces the oldest.
    Search& slot = searches[nextSearch];
    nextSearch = (nextSearch + 1) % searches.size();
    slot = found;
    known = &slot;
  }
  // If nothing is found within the search limit, the cell stored by an earlier check stays the
  // goal.
  if (known->Found) {
    check.LastValidX = known->Nearest.x;
    check.LastValidY = known->Nearest.y;
  }
  // Whole units per cell of difference, not scaled by the cell size.
  const FPVector3 delta{FP::FromInt(check.LastValidX - cell.x), FP::Zero,
                        FP::FromInt(check.LastValidY - cell.y)};
  if (PhysicsBody3D* body = frame.Find<PhysicsBody3D>(entity)) {
    const FP mass = PhysicsBodyExtensions::Mass(*body);
    // Steers toward a speed of 5 per cell of distance. Two cells away, a body of mass 3 at rest
    // gets 3 * 10 * (10 - 0) = 300; at speed 10 the force is 0, and beyond that it brakes. Scaling
    // by mass gives heavy and light bodies the same acceleration.
    const FPVector3 force{mass * 10 * (delta.X * 5 - body->Velocity.X), FP::Zero,
                          mass * 10 * (delta.Z * 5 - body->Velocity.Z)};
    body->AddForce(force);
  }
  // The position is also moved directly, so an entity without a body gets out too.
  transform.Position += delta * FP::FromRaw(6554);
}

}  // namespace ZibbleRaiders::Simulation
