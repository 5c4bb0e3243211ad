#pragma once
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Items::Client::Engine {

// The module "ZibbleRaiders.Items.Client.Engine": the item database, the engine item service,
// the item components, parameters and implementers, the presentation settings, the loadout
// context and its state (references the items client and the entity store).
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Items::Client::Engine
