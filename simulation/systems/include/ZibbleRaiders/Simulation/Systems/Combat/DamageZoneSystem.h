/*
 * Combines a filtered update over the entities that hold a DamageZone with signals for targets
 * entering or leaving a zone and for a change of enabled state. The class has no fields, so what
 * must last between frames lives in the frame.
 */
#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Damages what stays in a damage zone.
class DamageZoneSystem : public Simkit::SystemFiltered<DamageZone>,
                         public ISignalEnabledStateChanged,
                         public ISignalEntityAddedInZone,
                         public ISignalEntityRemovedFromZone,
                         public Simkit::ISignalOnComponentRemoved<DamageZone> {
 public:
  DamageZoneSystem() : Simkit::SystemFiltered<DamageZone>("DamageZoneSystem") {}
  void Update(Frame& frame, EntityRef entity, DamageZone* component) override;
  void EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) override;
  // The signal carries the general Zone, which speed zones have too, so nothing in the signature
  // promises that zoneEntity holds a DamageZone.
  void EntityAddedInZone(Frame& frame, EntityRef targetEntity, EntityRef zoneEntity, Zone* zone) override;
  void EntityRemovedFromZone(Frame& frame, EntityRef targetEntity, EntityRef zoneEntity, Zone* zone) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, DamageZone* component) override;
};

}  // namespace ZibbleRaiders::Simulation
