#pragma once
#include "Zr/Reflection.h"

namespace ZibbleRaiders::UI::Loadout {
// "ZibbleRaiders.UI.Loadout": the loadout screens, cards, window, class tabs, customisation
// popup, the new-item badge and the item preview views.
const Zr::Module& Module();
}  // namespace ZibbleRaiders::UI::Loadout
