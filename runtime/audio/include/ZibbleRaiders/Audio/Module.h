#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Audio {

// The sound events, the player's settings and the player.
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Audio
