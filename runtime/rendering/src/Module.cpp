/*
 * Defines the ZibbleRaiders.Rendering module in the registry, naming the base and engine modules
 * as its dependencies and listing the terrain, map view, lighting, effect and UI preview classes
 * through the builder. A new reflected class needs its own Class entry here to join the module.
 */
#include "ZibbleRaiders/Rendering/Module.h"

#include "Engine/Module.h"
#include "ZibbleRaiders/Rendering/Lighting.h"
#include "ZibbleRaiders/Rendering/RenderScenes.h"
#include "ZibbleRaiders/Rendering/TerrainRenderer.h"
#include "ZibbleRaiders/Rendering/ZRMapView.h"

namespace ZibbleRaiders::Rendering {

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Rendering", {&Zr::BaseModule(), &Zr::Engine::EngineModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<LevelEditor::TerrainRenderer>().Class<LevelEditor::ZRMapView>();
        m.Class<LevelEnvironment>().Class<GIBaker>().Class<HeightFogParameters>().Class<BlobShadow>();
        m.Class<DistanceBasedScaling>().Class<ParticleDissolveEffect>();
        m.Class<UI::UIRenderScene>().Class<UI::UIDynamicRenderScene>().Class<UI::UIRenderScene_Character>();
      });
}

}  // namespace ZibbleRaiders::Rendering
