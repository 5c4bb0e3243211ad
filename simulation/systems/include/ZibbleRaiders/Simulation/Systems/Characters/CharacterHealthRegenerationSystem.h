#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Heals characters slowly after a pause without damage.
class CharacterHealthRegenerationSystem : public Simkit::SystemFiltered<Character> {
 public:
  CharacterHealthRegenerationSystem()
      : Simkit::SystemFiltered<Character>("CharacterHealthRegenerationSystem") {}
  void Update(Frame& frame, EntityRef entity, Character* component) override;
};

}  // namespace ZibbleRaiders::Simulation
