#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Creates and removes the weapon and utility entities of a character's loadout.
class LoadoutSystem : public Simkit::SystemPerFrame,
                      public Simkit::ISignalOnComponentAdded<Loadout>,
                      public Simkit::ISignalOnComponentRemoved<Loadout> {
 public:
  LoadoutSystem() : Simkit::SystemPerFrame("LoadoutSystem") {}
  void Update(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, Loadout* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, Loadout* component) override;
};

}  // namespace ZibbleRaiders::Simulation
