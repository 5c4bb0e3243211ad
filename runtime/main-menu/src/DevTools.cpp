#include "ZibbleRaiders/UI/MainMenu/DevTools.h"

#include <Engine/Transform.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>

namespace ZibbleRaiders::TouchControls {

void DevControlsOpacity::Show() {
  const bool on = Settings::GraphicsSettings::SystemInfoOverlay().Value();
  auto& transform = GetGameObject().GetTransform();
  for (std::size_t i = 0; i < transform.ChildCount(); ++i) {
    auto& child = transform.GetChild(i).GetGameObject();
    if (child.ActiveSelf() != on) child.SetActive(on);
  }
}

void DevControlsOpacity::Reflect(Zr::ClassBuilder<DevControlsOpacity>& c) {
  c.Name("ZibbleRaiders.TouchControls.DevControlsOpacity").Base<Zr::Engine::Behaviour>();
}

}  // namespace ZibbleRaiders::TouchControls

namespace ZibbleRaiders::Utils {

void EnableInDevelopmentBuild::Reflect(Zr::ClassBuilder<EnableInDevelopmentBuild>& c) {
  c.Name("ZibbleRaiders.Utils.EnableInDevelopmentBuild").Base<Zr::Engine::Behaviour>();
}

}  // namespace ZibbleRaiders::Utils
