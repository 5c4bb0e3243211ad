// The development helpers that development scenes place.
#include <ZibbleRaiders/HSM/Identity/IdentityDebug.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>

#include "MenuTestSupport.h"

namespace {

using DevTools = MenuTests::ShellScreens;

TEST_F(DevTools, TheOverlayChildrenFollowTheSystemInformationSettingAndDevelopmentObjectsHide) {
  Build();
  screen->World().Assets().AddText("test/Dev", R"({"name": "Dev", "children": [
      {"name": "Overlay", "components": [{"type": "ZibbleRaiders.TouchControls.DevControlsOpacity"}],
       "children": [{"name": "A"}, {"name": "B", "active": false}]},
      {"name": "DevOnly", "components": [{"type": "ZibbleRaiders.Utils.EnableInDevelopmentBuild"}]}]})");
  auto& overlay = ZibbleRaiders::Settings::GraphicsSettings::SystemInfoOverlay().Value();
  overlay = true;
  auto& dev = screen->Show("test/Dev");
  EXPECT_FALSE(dev.GetTransform().Find("DevOnly")->GetGameObject().ActiveSelf());
  EXPECT_TRUE(dev.GetTransform().Find("Overlay/A")->GetGameObject().ActiveSelf());
  EXPECT_TRUE(dev.GetTransform().Find("Overlay/B")->GetGameObject().ActiveSelf());
  overlay = false;
  screen->Tick();
  EXPECT_FALSE(dev.GetTransform().Find("Overlay/A")->GetGameObject().ActiveSelf());
  EXPECT_FALSE(dev.GetTransform().Find("Overlay/B")->GetGameObject().ActiveSelf());
}

TEST(IdentityDebugTask, NamesTheRefreshLoopsState) {
  using Kelvora::Identity::Client::Threading::Task;
  EXPECT_EQ(IdentityDebug::TaskText(Task<void>{}), "null");
}

}  // namespace
