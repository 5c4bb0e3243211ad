#include "Engine/Module.h"

#include "Engine/GameObject.h"
#include "Engine/RectTransform.h"
#include "Engine/Transform.h"

namespace Engine {

namespace Detail {
void RegisterGlmCodecs();
}

const Zr::Module& EngineModule() {
    return Zr::Registry::Instance().DefineModule("Engine", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<Component>().Class<Behaviour>().Class<Transform>().Class<RectTransform>();
        Detail::RegisterGlmCodecs();
    });
}

} // namespace Engine
