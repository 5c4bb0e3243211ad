#pragma once

#include <physics/Physics3D.h>
#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Keeps the set of entities inside every zone and announces arrivals and departures. A zone is an
// entity that owns a static trigger collider of the map, or a trigger collider of its own.
class ZoneSystem : public Simkit::SystemSignalsOnly,
                   public ISignalEnabledStateChanged,
                   public Simkit::ISignalOnComponentRemoved<Zone>,
                   public Simkit::ISignalOnComponentRemoved<Character>,
                   public Simkit::ISignalOnComponentRemoved<MapItem>,
                   public Simkit::ISignalOnComponentRemoved<Vehicle>,
                   public Simkit::Physics::ISignalOnTriggerEnter3D,
                   public Simkit::Physics::ISignalOnTriggerExit3D {
 public:
  ZoneSystem() : Simkit::SystemSignalsOnly("ZoneSystem") {}
  // A disabled zone lets everyone go; enabling adds nobody until they enter again.
  void EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, Zone* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, Character* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, MapItem* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, Vehicle* component) override;
  void OnTriggerEnter3D(Frame& frame, const Simkit::Physics::TriggerInfo3D& info) override;
  void OnTriggerExit3D(Frame& frame, const Simkit::Physics::TriggerInfo3D& info) override;

  static bool TryGetZone(Frame& frame, std::int32_t staticColliderIndex, EntityRef& zoneEntity, Zone*& zone);
  // Takes the entity out of every zone, announcing each departure.
  static void RemoveFromAll(Frame& frame, EntityRef entity);
};

}  // namespace ZibbleRaiders::Simulation
