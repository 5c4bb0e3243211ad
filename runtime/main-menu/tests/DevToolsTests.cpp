// The development helpers that development scenes place.
#include <ZibbleRaiders/HSM/Identity/IdentityDebug.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>

#include <glm/gtc/quaternion.hpp>

#include "MenuTestSupport.h"

namespace {

using DevTools = MenuTests::ShellScreens;

// Shows a small template written as JSON here, so the components are tested without a shipped
// scene. The overlay setting is true before the template is shown, and both children must then be
// active whatever they were authored as.
TEST_F(DevTools, TheOverlayChildrenFollowTheSystemInformationSettingAndDevelopmentObjectsHide) {
  Build();
  screen->World().Assets().AddText("test/Dev", R"({"name": "Dev", "children": [
      {"name": "Overlay", "components": [{"type": "ZibbleRaiders.TouchControls.DevControlsOpacity"}],
       "children": [{"name": "A"}, {"name": "B", "active": false}]},
      {"name": "DevOnly", "components": [{"type": "ZibbleRaiders.Utils.EnableInDevelopmentBuild"}]}]})");
  // This is a reference into the process-wide setting, so the assignments below change what the
  // shown component reads. The fixture's SetUp reloads every category, which keeps the value from
  // reaching the next test.
  auto& overlay = ZibbleRaiders::Settings::GraphicsSettings::SystemInfoOverlay().Value();
  overlay = true;
  auto& dev = screen->Show("test/Dev");
  EXPECT_FALSE(dev.GetTransform().Find("DevOnly")->GetGameObject().ActiveSelf());
  EXPECT_TRUE(dev.GetTransform().Find("Overlay/A")->GetGameObject().ActiveSelf());
  // B is authored inactive, so finding it active proves that the component switches children on as
  // well as off.
  EXPECT_TRUE(dev.GetTransform().Find("Overlay/B")->GetGameObject().ActiveSelf());
  overlay = false;
  // The setting is followed frame by frame: the new value needs a tick before the children are
  // checked.
  screen->Tick();
  EXPECT_FALSE(dev.GetTransform().Find("Overlay/A")->GetGameObject().ActiveSelf());
  EXPECT_FALSE(dev.GetTransform().Find("Overlay/B")->GetGameObject().ActiveSelf());
}

TEST_F(DevTools, TheModelCameraOrbitsWithTheLeftButtonAndZoomsWithTheWheel) {
  Build();
  screen->World().Assets().AddText("test/Camera", R"({"name": "Rig", "components": [
      {"type": "ZibbleRaiders.Character.CharacterModelTestCamera",
       "fields": {"targetPivot": {"ref": "Target"}, "cameraPivot": {"ref": "Pivot"}, "cameraZoom": {"ref": "Pivot/Zoom"}}}],
    "children": [{"name": "Target"}, {"name": "Pivot", "children": [{"name": "Zoom"}]}]})");
  auto& rig = screen->Show("test/Camera");
  auto& pivot = rig.GetTransform().Find("Pivot")->GetGameObject().GetTransform();
  auto& zoom = rig.GetTransform().Find("Pivot/Zoom")->GetGameObject().GetTransform();
  // The zoom object starts at a known distance so that the wheel's step can be checked as a
  // number.
  zoom.SetLocalPosition({0, 0, -10});
  auto& input = screen->Harness().Input();
  input.QueueMouseButton("leftButton", true);
  input.QueueMouseDelta({10.0f, 4.0f});
  screen->Tick();
  // The angles come back in radians and are compared in degrees. A drag of (10, 4) turns the pivot
  // by 5 about y and -2 about x: half a degree per unit, with the vertical direction reversed.
  const glm::vec3 euler = glm::degrees(glm::eulerAngles(pivot.LocalRotation()));
  EXPECT_NEAR(euler.x, -2.0f, 1e-3f);
  EXPECT_NEAR(euler.y, 5.0f, 1e-3f);
  // The button is released before the second tick, so that frame carries only the wheel: one unit
  // of scroll takes z from -10 to -11.
  input.QueueMouseButton("leftButton", false);
  input.QueueControl("<Mouse>/scroll", {0.0f, 1.0f});
  screen->Tick();
  EXPECT_NEAR(zoom.LocalPosition().z, -11.0f, 1e-4f);
}

TEST(IdentityDebugTask, NamesTheRefreshLoopsState) {
  using Kelvora::Identity::Client::Threading::Task;
  // A default-constructed task stands for no refresh loop at all, and is given a word of its own.
  EXPECT_EQ(IdentityDebug::TaskText(Task<void>{}), "null");
}

}  // namespace
