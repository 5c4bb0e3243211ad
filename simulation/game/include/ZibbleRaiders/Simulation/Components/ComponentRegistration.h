#pragma once

namespace ZibbleRaiders::Simulation {

// Registers the game's 103 components with the kit; idempotent.
void RegisterComponents();

}  // namespace ZibbleRaiders::Simulation
