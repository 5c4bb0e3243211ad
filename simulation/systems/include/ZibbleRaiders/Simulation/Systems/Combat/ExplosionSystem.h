#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/ProjectileComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Deals an explosion's damage and forces: it acts in exactly one frame (a negative FrameCount
// delays it by that many frames) and is destroyed in the next.
class ExplosionSystem : public Simkit::SystemFiltered<Explosion> {
 public:
  ExplosionSystem() : Simkit::SystemFiltered<Explosion>("ExplosionSystem") {}
  void Update(Frame& frame, EntityRef entity, Explosion* component) override;

  // Full effect up to falloffStart * radius, then linear to none at the radius.
  static FP Falloff(FP falloffStart, FP radius, FP distance);

 private:
  static void Detonate(Frame& frame, EntityRef entity, const Explosion& explosion);
};

}  // namespace ZibbleRaiders::Simulation
