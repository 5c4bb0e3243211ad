#pragma once
#include "Zr/Reflection.h"

namespace ZibbleRaiders::UI::Rewards {
// "ZibbleRaiders.Rewards": the match-end screen with its class cards and quest rows, the reward
// screens, the wheel, the drop boxes and the daily login bonus.
const Zr::Module& Module();
}  // namespace ZibbleRaiders::UI::Rewards
