#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Managers {
// "ZibbleRaiders.Managers": the room connection, the match session and the input manager.
const Zr::Module& Module();
}  // namespace ZibbleRaiders::Managers
