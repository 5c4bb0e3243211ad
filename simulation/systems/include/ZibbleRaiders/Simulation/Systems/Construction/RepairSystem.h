#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Periodic repair from a repair source (the effect of a repair tool or a drone) aimed at one
// entity: friendly or neutral targets get health back, construction sites progress.
class RepairSystem : public Simkit::SystemPerFrame {
 public:
  RepairSystem() : Simkit::SystemPerFrame("RepairSystem") {}
  void Update(Frame& frame) override;

  // Progress for a site that holds no structure yet, reported and scored as actually added.
  static void RepairBuildable(Frame& frame, EntityRef source, EntityRef player, EntityRef site,
                              std::int32_t buildAmount);
};

}  // namespace ZibbleRaiders::Simulation
