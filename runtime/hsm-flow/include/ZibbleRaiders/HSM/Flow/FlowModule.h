#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::HSM {
// "ZibbleRaiders.HSM.Flow": the app-flow and match-flow states, the popups and the flows' binders.
const Zr::Module& FlowModule();
}  // namespace ZibbleRaiders::HSM
