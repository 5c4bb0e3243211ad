#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Heals or repairs what a revitalize entity targets, a fixed amount at its interval.
class RevitalizeSystem : public Simkit::SystemFiltered<RevitalizeTarget, TargetReference> {
 public:
  RevitalizeSystem() : Simkit::SystemFiltered<RevitalizeTarget, TargetReference>("RevitalizeSystem") {}
  void Update(Frame& frame, EntityRef entity, RevitalizeTarget* component, TargetReference* target) override;

  // One heal or repair of the target by the entity, scored for the player.
  static void RevitalizeHealth(Frame& frame, EntityRef entity, EntityRef player, EntityRef targetEntity,
                               std::int32_t healthAmountToRevitalize, RevitalizeType type);
  static ScoreType ToScoreType(RevitalizeType type);
};

}  // namespace ZibbleRaiders::Simulation
