#include "Engine/Module.h"

#include "Engine/Camera.h"
#include "Engine/Canvas.h"
#include "Engine/GameObject.h"
#include "Engine/RectTransform.h"
#include "Engine/Transform.h"

namespace Engine {

namespace Detail {
void RegisterGlmCodecs();
void RegisterRenderingTypes(Zr::ModuleBuilder& m);
}

const Zr::Module& EngineModule() {
    return Zr::Registry::Instance().DefineModule("Engine", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<Component>().Class<Behaviour>().Class<Transform>().Class<RectTransform>();
        m.Enum<CanvasScaleMode>("Engine.CanvasScaleMode", {{"ConstantPixelSize", CanvasScaleMode::ConstantPixelSize},
                                                           {"ScaleWithScreenSize", CanvasScaleMode::ScaleWithScreenSize}});
        m.Class<Camera>().Class<Canvas>();
        Detail::RegisterGlmCodecs();
        Detail::RegisterRenderingTypes(m);
    });
}

} // namespace Engine
