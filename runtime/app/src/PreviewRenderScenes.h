#pragma once
// The item previews' render scenes for the screens: the presentation's static texture cache and
// dynamic slots over the world's templates.
#include <memory>

#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"

namespace Zr::Engine {
class World;
}

namespace ZibbleRaiders::App {

std::shared_ptr<UI::IRenderScenes> MakePreviewRenderScenes(Zr::Engine::World& world);

}  // namespace ZibbleRaiders::App
