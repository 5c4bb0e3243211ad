#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Heals characters slowly after a pause without damage, as the game mode says.
class CharacterHealthRegenerationSystem : public Simkit::SystemFiltered<Character, Health> {
 public:
  CharacterHealthRegenerationSystem()
      : Simkit::SystemFiltered<Character, Health>("CharacterHealthRegenerationSystem") {}
  void Update(Frame& frame, EntityRef entity, Character* character, Health* health) override;
};

}  // namespace ZibbleRaiders::Simulation
