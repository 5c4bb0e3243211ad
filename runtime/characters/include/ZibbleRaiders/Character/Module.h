#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Character {

// "ZibbleRaiders.Character".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Character
