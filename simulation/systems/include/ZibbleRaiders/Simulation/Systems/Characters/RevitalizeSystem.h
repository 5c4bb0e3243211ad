#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Heals or repairs what a revitalize entity reaches, at its interval.
class RevitalizeSystem : public Simkit::SystemFiltered<RevitalizeTarget> {
 public:
  RevitalizeSystem() : Simkit::SystemFiltered<RevitalizeTarget>("RevitalizeSystem") {}
  void Update(Frame& frame, EntityRef entity, RevitalizeTarget* component) override;

  // One heal or repair of the target by entity, credited to player: at most what it misses.
  static void RevitalizeHealth(Frame& frame, EntityRef entity, EntityRef player, EntityRef targetEntity,
                               std::int32_t healthAmountToRevitalize, RevitalizeType type);
};

}  // namespace ZibbleRaiders::Simulation
