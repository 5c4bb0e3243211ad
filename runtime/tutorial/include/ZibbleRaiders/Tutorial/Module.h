#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Tutorial {

// The tutorial: its manager and steps, the scene pieces, the screens and the tutorial events.
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Tutorial
