#pragma once
#include "Zr/Reflection.h"

namespace Kelvora::Engine::ECS {

// The module "Kelvora.Engine.ECS": IEntityDB and EntityDB, so that the container can hand out the
// one shared store.
const Zr::Module& Module();

} // namespace Kelvora::Engine::ECS
