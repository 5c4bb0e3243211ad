#pragma once
#include "Zr/Reflection.h"

namespace ZibbleRaiders::UI::Store {
// "ZibbleRaiders.Store": the purchase states, the store screen and its tiles, the offer popups.
const Zr::Module& Module();
}  // namespace ZibbleRaiders::UI::Store
