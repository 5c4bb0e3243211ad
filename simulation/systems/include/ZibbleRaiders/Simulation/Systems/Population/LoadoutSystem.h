#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Creates and removes the weapon and utility entities of a character's loadout and hands them the
// owner's buttons, target and team each frame.
class LoadoutSystem : public Simkit::SystemPerFrame,
                      public Simkit::ISignalOnComponentAdded<Loadout>,
                      public Simkit::ISignalOnComponentRemoved<Loadout> {
 public:
  LoadoutSystem() : Simkit::SystemPerFrame("LoadoutSystem") {}
  void Update(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, Loadout* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, Loadout* component) override;

  // None when the prototype is not set (or names no prototype); the item belongs to the owner and
  // the owner's player.
  static EntityRef TryCreateLoadoutItem(Frame& frame, EntityRef ownerEntity,
                                        AssetRef<EntityPrototype> prototype);
  static void UpdateLoadout(Frame& frame, EntityRef entity, Loadout& loadout);
  // The utility while it is in use, else the weapon; none without a loadout.
  static EntityRef GetActiveItem(Frame& frame, EntityRef entity);
};

}  // namespace ZibbleRaiders::Simulation
