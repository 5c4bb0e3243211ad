#pragma once
// What the AI code knows of one bot with a living character, built each frame and passed by
// reference; never stored in the frame. The pointers are into the frame's component storage,
// which stays put while the components exist.

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>

namespace ZibbleRaiders::Simulation {

class BotPlayerConfig;
class SimulationConfig;
class WeaponPrototype;

struct BotCharacter {
  // The character (the player's ControlledCharacter).
  EntityRef Entity{};
  // The bot's player entity, which owns what the character makes.
  EntityRef PlayerEntity{};
  Simulation::Bot* Bot = nullptr;
  Simulation::Character* Character = nullptr;
  Transform3D* Transform = nullptr;
  const BotPlayerConfig* Config = nullptr;
  // The main weapon and the utility of the item owner (the piloted vehicle, else the character);
  // empty when there is none. Their prototypes and aim settings are looked up on slow updates
  // only (AIUtil::LoadItemSettings): the score functions ask for them for every candidate.
  Simulation::Weapon* Weapon = nullptr;
  EntityRef WeaponEntity{};
  const Simulation::WeaponPrototype* WeaponPrototype = nullptr;
  Simulation::Weapon* Utility = nullptr;
  EntityRef UtilityEntity{};
  const Simulation::WeaponPrototype* UtilityPrototype = nullptr;
  const SimulationConfig* Settings = nullptr;
  AimSettings WeaponAim{};
  AimSettings UtilityAim{};

  FPVector3 Position() const { return Transform->Position; }
};

}  // namespace ZibbleRaiders::Simulation
