#pragma once
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Economy {

// The module "ZibbleRaiders.Economy": the purchasing, reward, road and match-rewards contexts,
// the match-end preparation state, the price and medal widgets, the token counter and the class
// experience line (references the engine-side items library and the screen foundation).
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Economy
