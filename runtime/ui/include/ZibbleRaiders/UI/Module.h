#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::UI {

// "ZibbleRaiders.UI": the screen foundation (style system, style button, reveal animations,
// transitions, widgets, grid layouts).
const Zr::Module& Module();

}  // namespace ZibbleRaiders::UI
