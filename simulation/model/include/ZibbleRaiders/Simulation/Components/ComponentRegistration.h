#pragma once

namespace ZibbleRaiders::Simulation {

// Registers the game's 103 components with the kit; idempotent.
void RegisterComponents();

// The physics components first (they are the kit's), then the game's, once per process.
void RegisterGameTypes();

}  // namespace ZibbleRaiders::Simulation
