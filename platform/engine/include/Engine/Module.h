#pragma once
// Registers the engine's own component classes (full names "Engine.Component", "Engine.Behaviour",
// "Engine.Transform", "Engine.RectTransform", "Engine.Camera", "Engine.Canvas" and the enum
// "Engine.CanvasScaleMode") in the class registry. Call it from the composition
// root before any module whose components derive from them.
#include <Zr/Reflection.h>

namespace Zr::Engine {
const Zr::Module& EngineModule();
}
