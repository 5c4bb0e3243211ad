#pragma once
// The prototypes of the map components (see ComponentPrototype.h).

#include <map>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

class DamageZonePrototype final : public GameComponentPrototype<DamageZone> {
 public:
  ZR_PROTOTYPE_MEMBERS(DamageZone, ZR_NO_SETTINGS);
  ZR_PROTOTYPE_CHECKS;

  // The list of entities inside is allocated with the entity.
  void Initialize(Frame& frame, DamageZone& c, const MaterializationContext& /*context*/) const {
    c.DamageZoneEntityInfos = frame.AllocateList<DamageZoneEntityInfo>();
  }
};

#define ZR_SETTINGS_ForceField(X)         \
  X(Simulation::ShapeConfig, ShapeConfig) \
  X(std::uint32_t, Layers)                \
  X(FP, PushVelocity)
class ForceFieldPrototype final : public GameComponentPrototype<ForceField> {
 public:
  ZR_PROTOTYPE_MEMBERS(ForceField, ZR_SETTINGS_ForceField);

  // The pushing shape comes from ShapeConfig when one is given.
  void Initialize(Frame& /*frame*/, ForceField& c, const MaterializationContext& /*context*/) const {
    if (ShapeConfig.Type != Simkit::Physics::Shape3DType::None) c.Shape = ShapeConfig;
  }
};

ZR_PROTOTYPE(ImpassableCheck);

ZR_PROTOTYPE_CHECKED(InvulnerabilityZone);

ZR_PROTOTYPE(JumpPad);

// Map entities enabled and disabled together.
#define ZR_SETTINGS_MapEntityGroup(X) X(std::vector<std::int32_t>, GroupEntities)
class MapEntityGroupPrototype final : public GameComponentPrototype<MapEntityGroup> {
 public:
  ZR_PROTOTYPE_MEMBERS(MapEntityGroup, ZR_SETTINGS_MapEntityGroup);

  // Enables or disables every member (GroupEntities are 1-based map entity numbers); defined
  // with the enabling rules.
  void SetEnabledState(Frame& frame, EntityRef groupEntity, bool enabled) const;
};

// Triggers that must hold for a while, then actions that run once per enabling.
#define ZR_SETTINGS_MapEvent(X)             \
  X(FP, PreTriggerTimeSeconds)              \
  X(std::vector<MapEventTrigger>, Triggers) \
  X(FP, PreActionTimeSeconds)               \
  X(std::vector<MapEventAction>, Actions)
class MapEventPrototype final : public GameComponentPrototype<MapEvent> {
 public:
  ZR_PROTOTYPE_MEMBERS(MapEvent, ZR_SETTINGS_MapEvent);
  ZR_PROTOTYPE_CHECKS;

  // Defined with the map event system.
  bool TryExecuteMapEvent(Frame& frame, EntityRef eventEntity, MapEvent& mapEvent) const;
  bool CheckTriggers(Frame& frame) const;
  bool CheckMapTrigger(Frame& frame, const MapEventTrigger& trigger, std::int32_t triggerIndex) const;
  void ExecuteActions(Frame& frame) const;
  void ExecuteAction(Frame& frame, const MapEventAction& action) const;
  // The entity of a map entity number; none for 0 or a number beyond the map's list.
  static EntityRef GetMapEntity(Frame& frame, MapEntityRef id);
};

ZR_PROTOTYPE(MapItem);

ZR_PROTOTYPE_CHECKED(MovementSwitch);

ZR_PROTOTYPE(SpeedZone);

class ZonePrototype final : public GameComponentPrototype<Zone> {
 public:
  ZR_PROTOTYPE_MEMBERS(Zone, ZR_NO_SETTINGS);

  // The set of entities inside is allocated with the entity.
  void Initialize(Frame& frame, Zone& c, const MaterializationContext& /*context*/) const {
    c.EntitiesInZone = frame.AllocateHashSet<EntityRef>();
  }
};

// A sparse bit grid over the ground plane (the bots' safe area): cells of 8 x 8 points, each a
// 64-bit set, only non-empty cells stored.
#define ZR_SETTINGS_ZoneMap(X)              \
  X(FP, GridSize)                           \
  X(FP, MaxHeight)                          \
  X(std::vector<std::int32_t>, CellIndices) \
  X(std::vector<std::uint64_t>, CellData)
class ZoneMapPrototype final : public GameComponentPrototype<ZoneMap> {
 public:
  ZR_PROTOTYPE_MEMBERS(ZoneMap, ZR_SETTINGS_ZoneMap);

  static constexpr std::int32_t ElementsPerCell = 8;
  static constexpr std::int32_t MinCellPosition = -32768;
  static constexpr std::int32_t MaxCellPosition = 32767;

  struct CellCoord {
    std::int32_t CellIndex = 0;
    Int2 PosInCell{};
  };

  // Fills the cells from CellIndices and CellData (the reader does it when the content loads,
  // so nothing shared is written during a tick); Save writes them back.
  void Load();
  void Save();
  void Clear();
  // A negative grid size.
  void Validate() const;

  Int2 WorldToMap(FPVector3 world) const;
  FPVector3 MapToWorld(Int2 point) const;
  FP CellSize() const { return GridSize * ElementsPerCell; }
  static bool IsValidCellPosition(Int2 cell);
  static bool MapToCell(Int2 point, std::int32_t& cell, Int2& posInCell);
  bool WorldToCell(FPVector3 world, std::int32_t& cell, Int2& posInCell) const;
  static std::int32_t PositionToIndexInCell(Int2 p) { return p.x + ElementsPerCell * p.y; }
  static bool GetCellValue(Int2 posInCell, std::uint64_t cellBits);
  static void SetCellValue(Int2 posInCell, std::uint64_t& cellBits, bool value);
  bool GetZoneValue(Int2 point) const;
  bool GetZoneValue(FPVector3 world) const { return GetZoneValue(WorldToMap(world)); }
  // Authoring: a cell that becomes all clear is dropped.
  void SetZoneValue(Int2 point, bool value);
  // The nearest set point along the map's square spiral; the world form searches 20 points out.
  bool FindNearestSetValue(Int2 point, Int2& nearest, std::int32_t checkSize) const;
  bool FindNearestSetValue(FPVector3 world, FPVector3& nearestWorld) const;
  // Every stored cell key.
  std::vector<std::int32_t> AllCells() const;

 private:
  std::map<std::int32_t, std::uint64_t> m_cells;
};

}  // namespace ZibbleRaiders::Simulation
