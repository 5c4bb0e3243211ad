/*
 * Generates and registers the map component prototypes, and implements the zone map, a sparse grid
 * of on/off points. World positions become grid points, and points are grouped into square cells
 * whose flags share one 64-bit word in m_cells. Load fills m_cells from the two authored lists and
 * Save writes it back, so queries see authored data only after Load, and edits reach the lists
 * only through Save.
 */
#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>

#include "Prototypes/Materialization.h"

#include <ZibbleRaiders/Simulation/Map/ZRMap.h>

#include <algorithm>

namespace ZibbleRaiders::Simulation {

#define ZR_MAP_PROTOTYPES(X) \
  X(DamageZone)              \
  X(ForceField)              \
  X(ImpassableCheck)         \
  X(InvulnerabilityZone)     \
  X(JumpPad)                 \
  X(MapEntityGroup)          \
  X(MapEvent)                \
  X(MapItem)                 \
  X(MovementSwitch)          \
  X(SpeedZone)               \
  X(Zone)                    \
  X(ZoneMap)

ZR_MAP_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

// ---- ZoneMapPrototype ----

namespace {
// Rounds towards negative infinity, where C++ division rounds towards zero: -1 / 8 gives 0 with a
// remainder, so the result is -1. Without this, points on both sides of zero would share a cell.
std::int32_t FloorDiv(std::int32_t a, std::int32_t b) {
  const std::int32_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// Packs x into the low 16 bits and y into the high 16: (-1, 2) becomes 0x0002FFFF. Coordinates
// that need more than 16 bits would collide, so callers test IsValidCellPosition as well.
std::int32_t CellKey(Int2 cell) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(cell.x) & 0xFFFFu) |
                                   (static_cast<std::uint32_t>(cell.y) << 16));
}
}  // namespace

void ZoneMapPrototype::Load() {
  m_cells.clear();
  // If the lists differ in length, the surplus entries are ignored.
  const std::size_t n = std::min(CellIndices.size(), CellData.size());
  for (std::size_t i = 0; i < n; ++i)
    if (CellData[i] != 0) m_cells[CellIndices[i]] = CellData[i];
}

void ZoneMapPrototype::Save() {
  CellIndices.clear();
  CellData.clear();
  for (const auto& [key, bits] : m_cells) {
    CellIndices.push_back(key);
    CellData.push_back(bits);
  }
}

void ZoneMapPrototype::Clear() {
  m_cells.clear();
  CellIndices.clear();
  CellData.clear();
}

Int2 ZoneMapPrototype::WorldToMap(FPVector3 world) const {
  // A grid size of zero or less yields point (0, 0) instead of a division by zero.
  if (GridSize <= FP::Zero) return {};
  return {FPMath::FloorToInt(world.X / GridSize), FPMath::FloorToInt(world.Z / GridSize)};
}

// Returns the centre of the grid square at MaxHeight: with GridSize 2, point 3 maps to (3 + 0.5) *
// 2 = 7.
FPVector3 ZoneMapPrototype::MapToWorld(Int2 point) const {
  return {(FP::FromInt(point.x) + FP::Half) * GridSize, MaxHeight,
          (FP::FromInt(point.y) + FP::Half) * GridSize};
}

bool ZoneMapPrototype::IsValidCellPosition(Int2 cell) {
  return cell.x >= MinCellPosition && cell.x <= MaxCellPosition && cell.y >= MinCellPosition &&
         cell.y <= MaxCellPosition;
}

// Both outputs are written even when the result is false, so check the result before using the
// key.
bool ZoneMapPrototype::MapToCell(Int2 point, std::int32_t& cell, Int2& posInCell) {
  const Int2 c{FloorDiv(point.x, ElementsPerCell), FloorDiv(point.y, ElementsPerCell)};
  posInCell = {point.x - ElementsPerCell * c.x, point.y - ElementsPerCell * c.y};
  cell = CellKey(c);
  return IsValidCellPosition(c);
}

bool ZoneMapPrototype::WorldToCell(FPVector3 world, std::int32_t& cell, Int2& posInCell) const {
  return MapToCell(WorldToMap(world), cell, posInCell);
}

bool ZoneMapPrototype::GetCellValue(Int2 posInCell, std::uint64_t cellBits) {
  return ((cellBits >> PositionToIndexInCell(posInCell)) & 1u) != 0;
}

void ZoneMapPrototype::SetCellValue(Int2 posInCell, std::uint64_t& cellBits, bool value) {
  // The 1 must be 64 bits wide, since shifting a plain int by 32 or more is undefined.
  const std::uint64_t bit = std::uint64_t{1} << PositionToIndexInCell(posInCell);
  cellBits = value ? (cellBits | bit) : (cellBits & ~bit);
}

bool ZoneMapPrototype::GetZoneValue(Int2 point) const {
  std::int32_t cell = 0;
  Int2 pos{};
  if (!MapToCell(point, cell, pos)) return false;
  const auto it = m_cells.find(cell);
  return it != m_cells.end() && GetCellValue(pos, it->second);
}

void ZoneMapPrototype::SetZoneValue(Int2 point, bool value) {
  std::int32_t cell = 0;
  Int2 pos{};
  if (!MapToCell(point, cell, pos)) return;
  std::uint64_t bits = 0;
  if (const auto it = m_cells.find(cell); it != m_cells.end()) bits = it->second;
  SetCellValue(pos, bits, value);
  // An empty cell is removed, so a missing key and an all-clear cell mean the same, as in Load.
  if (bits == 0)
    m_cells.erase(cell);
  else
    m_cells[cell] = bits;
}

bool ZoneMapPrototype::FindNearestSetValue(Int2 point, Int2& nearest, std::int32_t checkSize) const {
  return ZRMap::SpiralSearch(
      point, [this](Int2 p) { return GetZoneValue(p); }, nearest, checkSize);
}

bool ZoneMapPrototype::FindNearestSetValue(FPVector3 world, FPVector3& nearestWorld) const {
  Int2 nearest{};
  // The search size is fixed at 20 here; if nothing is found, nearestWorld stays untouched.
  if (!FindNearestSetValue(WorldToMap(world), nearest, 20)) return false;
  nearestWorld = MapToWorld(nearest);
  return true;
}

std::vector<std::int32_t> ZoneMapPrototype::AllCells() const {
  std::vector<std::int32_t> keys;
  for (const auto& [key, bits] : m_cells) keys.push_back(key);
  return keys;
}

void RegisterMapPrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_MAP_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
  // The zone map's cells are built as it loads.
  RegisterPrototype<ZoneMapPrototype>(loader, [](ZoneMapPrototype& prototype) { prototype.Load(); });
}

}  // namespace ZibbleRaiders::Simulation
