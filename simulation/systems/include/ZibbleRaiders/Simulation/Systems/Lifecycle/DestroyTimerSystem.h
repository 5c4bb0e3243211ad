#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Destroys or kills an entity when its timer runs out.
class DestroyTimerSystem : public Simkit::SystemPerFrame {
 public:
  DestroyTimerSystem() : Simkit::SystemPerFrame("DestroyTimerSystem") {}
  void Update(Frame& frame) override;

  // Kill hands the entity a deadly hit without a source; an entity that survives it gets another
  // on every later frame.
  static void DestroyEntity(Frame& frame, EntityRef entity, EntityDestroyType type);
};

}  // namespace ZibbleRaiders::Simulation
