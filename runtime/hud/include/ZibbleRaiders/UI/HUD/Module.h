#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::UI::HUD {

// The heads-up display's behaviours and the class picker (builds on the economy, the match
// session and the screen foundation).
const Zr::Module& Module();

}  // namespace ZibbleRaiders::UI::HUD
