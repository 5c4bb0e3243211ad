#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// The one spawn routine every spawner goes through, and the authored actions of entity events.
class EntityEventSystem : public Simkit::SystemPerFrame, public ISignalEntityDied {
 public:
  EntityEventSystem() : Simkit::SystemPerFrame("EntityEventSystem") {}
  void Update(Frame& frame) override;
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
};

}  // namespace ZibbleRaiders::Simulation
