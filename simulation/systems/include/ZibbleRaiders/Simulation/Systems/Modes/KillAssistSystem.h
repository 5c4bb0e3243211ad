#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Expires kill-assist tags.
class KillAssistSystem : public Simkit::SystemPerFrame {
 public:
  KillAssistSystem() : Simkit::SystemPerFrame("KillAssistSystem") {}
  void Update(Frame& frame) override;

  // Remembers the last player that hurt the target, and when.
  static void TagTarget(Frame& frame, EntityRef target, EntityRef player);
};

}  // namespace ZibbleRaiders::Simulation
