#pragma once
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Analytics {

// The module "ZibbleRaiders.Analytics": the telemetry facade, play sessions, frame-rate sampling,
// match tracking, the application events and the platform adapters.
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Analytics
