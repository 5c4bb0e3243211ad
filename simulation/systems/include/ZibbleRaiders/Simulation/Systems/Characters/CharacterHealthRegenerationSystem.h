#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class CharacterHealthRegenerationSystem : public Simkit::SystemFiltered<Character> {
 public:
  CharacterHealthRegenerationSystem()
      : Simkit::SystemFiltered<Character>("CharacterHealthRegenerationSystem") {}
  void Update(Frame& frame, EntityRef entity, Character* component) override;
};

}  // namespace ZibbleRaiders::Simulation
