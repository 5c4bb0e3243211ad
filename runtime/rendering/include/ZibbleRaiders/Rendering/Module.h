#pragma once
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Rendering {

// The module "ZibbleRaiders.Rendering": the terrain view (map view, terrain renderer) and the
// lighting and material behaviours.
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Rendering
