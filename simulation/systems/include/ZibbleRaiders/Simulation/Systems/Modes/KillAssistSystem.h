#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Remembers, per damaged target, the last player who hit it, and forgets it after the score
// table's AssistTagDuration.
class KillAssistSystem : public Simkit::SystemPerFrame {
 public:
  KillAssistSystem() : Simkit::SystemPerFrame("KillAssistSystem") {}

  // The health system tags every target a player damages.
  static void TagTarget(Frame& frame, EntityRef target, EntityRef player);
  // The tagging player; true while that player entity still exists.
  static bool CheckKillAssist(Frame& frame, EntityRef target, EntityRef& player);

  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
