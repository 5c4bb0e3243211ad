#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Effects {
// The match's effects: their classes, and the pooled component types the effect systems watch
// (declared before the first pool exists).
const Zr::Module& Module();
}  // namespace ZibbleRaiders::Effects
