#pragma once
// Stand-ins for parts of the client that are not built yet, each behind the interface its part
// names, so that the client starts and plays. Each goes when the real part lands; none is left
// at the moment.
#include <Zr/Reflection.h>

namespace ZibbleRaiders::StandIns {

// "ZibbleRaiders.StandIns".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::StandIns
