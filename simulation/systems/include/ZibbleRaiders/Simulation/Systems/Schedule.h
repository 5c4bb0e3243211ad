#pragma once
// The game's systems in their fixed schedule order. Signals reach systems in this order and
// later systems see what earlier ones did in the same tick, so the order is final. Systems hold
// no match state: everything lives in the frame.

#include <simkit/Systems.h>

namespace ZibbleRaiders::Simulation {

// Appends the game's systems to the schedule, after the kit's systems.
void AddSystemsUser(Simkit::SystemSchedule& schedule);

}  // namespace ZibbleRaiders::Simulation
