#pragma once
#include <Zr/Reflection.h>

namespace Zr::Services {

// The module "Zr.Services.Platform": the stand-ins' interfaces and desktop classes, so the
// container resolves them by name.
const Zr::Module& PlatformModule();

}  // namespace Zr::Services
