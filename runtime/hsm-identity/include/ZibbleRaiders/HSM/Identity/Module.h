#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::HSM::Identity {
// The module "ZibbleRaiders.HSM.Identity": the identity, platform sign-in and profile states, the
// message popup and name-change contexts.
const Zr::Module& Module();
}  // namespace ZibbleRaiders::HSM::Identity
