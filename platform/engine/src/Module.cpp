/*
 * Defines the "Engine" reflection module on top of the base module, registering components, enums,
 * codecs, interface elements and rendering types. EngineModule passes DefineModule a callback,
 * which adds types to the builder directly or through the registration functions declared here.
 */
#include "Engine/Module.h"

#include "Engine/Camera.h"
#include "Engine/Canvas.h"
#include "Engine/GameObject.h"
#include "Engine/RectTransform.h"
#include "Engine/Transform.h"
#include "Engine/UI/InputField.h"

namespace Zr::Engine {

namespace Detail {
void RegisterGlmCodecs();
void RegisterCurveCodec();
void RegisterRenderingTypes(Zr::ModuleBuilder& m);
}  // namespace Detail
namespace UI::Detail {
void RegisterGraphics(Zr::ModuleBuilder& m);
void RegisterLayout(Zr::ModuleBuilder& m);
void RegisterControls(Zr::ModuleBuilder& m);
}  // namespace UI::Detail

const Zr::Module& EngineModule() {
  return Zr::Registry::Instance().DefineModule("Engine", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
    m.Class<Component>().Class<Behaviour>().Class<Transform>().Class<RectTransform>();
    // The registered names are string literals, so renaming an enumerator in C++ leaves them
    // unchanged.
    m.Enum<CanvasScaleMode>("Engine.CanvasScaleMode",
                            {{"ConstantPixelSize", CanvasScaleMode::ConstantPixelSize},
                             {"ScaleWithScreenSize", CanvasScaleMode::ScaleWithScreenSize}});
    m.Enum<CanvasRenderMode>("Engine.CanvasRenderMode",
                             {{"ScreenSpaceOverlay", CanvasRenderMode::ScreenSpaceOverlay},
                              {"WorldSpace", CanvasRenderMode::WorldSpace}});
    m.Class<Camera>().Class<Canvas>();
    // The codec functions take no builder, unlike the Register functions that are given m to add
    // their types to.
    Detail::RegisterGlmCodecs();
    Detail::RegisterCurveCodec();
    // Interface elements.
    UI::Detail::RegisterGraphics(m);
    UI::Detail::RegisterLayout(m);
    UI::Detail::RegisterControls(m);
    m.Class<UI::InputField>();
    // Drawing, animation, particles and sound.
    Detail::RegisterRenderingTypes(m);
  });
}

}  // namespace Zr::Engine
