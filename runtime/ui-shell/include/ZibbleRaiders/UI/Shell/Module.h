#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::UI::Shell {

// "ZibbleRaiders.UI.Shell": the interface behaviours over the shell's services (progress gate,
// app-state gate, profile bar, animator-state sounds).
const Zr::Module& Module();

}  // namespace ZibbleRaiders::UI::Shell
