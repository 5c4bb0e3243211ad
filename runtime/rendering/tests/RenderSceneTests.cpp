// Preview render scenes: a static preview renders once per template and colour and is then served
// from the cache; dynamic scenes take one of 32 slots and render round-robin at 30 a second.
#include <gtest/gtest.h>

#include <map>

#include <Engine/Assets.h>
#include <Engine/World.h>

#include "ZibbleRaiders/Rendering/Module.h"
#include "ZibbleRaiders/Rendering/RenderScenes.h"

using ZibbleRaiders::UI::RenderSceneParams_TeamColor;
using ZibbleRaiders::UI::UIDynamicRenderScene;
using ZibbleRaiders::UI::UIDynamicRenderSceneUpdater;
using ZibbleRaiders::UI::UIRenderSceneManager;

namespace {

struct Scenes {
  Zr::Engine::World World;
  std::map<const Zr::Engine::Camera*, int> Renders;
  std::shared_ptr<Zr::Engine::Template> Preview;
  Scenes() {
    ZibbleRaiders::Rendering::Module();
    World.Assets().AddText("Previews/Hat", R"({"name": "Hat", "components": [
        {"type": "ZibbleRaiders.UI.UIRenderScene", "fields": {"m_camera": {"ref": "Camera"}, "m_textureSize": [64, 32]}}],
      "children": [{"name": "Camera", "components": [{"type": "Engine.Camera"}]}]})");
    Preview = World.Assets().Load<Zr::Engine::Template>("Previews/Hat");
  }
  ZibbleRaiders::UI::RenderCamera Counter() {
    return [this](Zr::Engine::Camera& camera, Zr::Engine::RenderTexture& target) {
      ++Renders[&camera];
      EXPECT_GE(target.Width(), 1);
    };
  }
  int Total() const {
    int n = 0;
    for (const auto& [camera, count] : Renders) n += count;
    return n;
  }
};

}  // namespace

TEST(RenderScenes, AStaticPreviewRendersOncePerColourThenComesFromTheCache) {
  Scenes s;
  UIRenderSceneManager manager(s.World, s.Counter());
  const RenderSceneParams_TeamColor blue{{0.2f, 0.4f, 1.f, 1.f}}, red{{1.f, 0.2f, 0.2f, 1.f}};
  auto first = manager.GetStaticTexture("Previews/Hat", *s.Preview, blue);
  EXPECT_EQ(s.Total(), 1);
  EXPECT_EQ(first->Width(), 64);
  EXPECT_EQ(first->Height(), 32);
  EXPECT_EQ(first->Name(), "Previews/Hat_StaticTexture");
  // The same colour (within 1e-10 squared) is the same texture; no clone stays behind.
  EXPECT_EQ(manager.GetStaticTexture("Previews/Hat", *s.Preview,
                                     RenderSceneParams_TeamColor{{0.2f, 0.4f, 1.f, 1.f}}),
            first);
  EXPECT_EQ(s.Total(), 1);
  EXPECT_NE(manager.GetStaticTexture("Previews/Hat", *s.Preview, red), first);
  EXPECT_NE(manager.GetStaticTexture("Previews/Hat", *s.Preview, std::nullopt), first);
  EXPECT_EQ(s.Total(), 3);
  EXPECT_EQ(manager.GeneratedCount(), 3u);
  s.World.Tick();
  EXPECT_TRUE(s.World.FindObjectsOfType<ZibbleRaiders::UI::UIRenderScene>(true).empty());
}

TEST(RenderScenes, ThirtyThreeDynamicScenesShareThirtyTwoSlots) {
  Scenes s;
  UIDynamicRenderSceneUpdater updater(s.World, s.Counter());
  std::vector<UIDynamicRenderScene*> scenes;
  for (int i = 0; i < UIDynamicRenderSceneUpdater::SlotCount; ++i) {
    scenes.push_back(&updater.CreateDynamicRenderScene(*s.Preview));
    EXPECT_EQ(scenes.back()->Slot(), i);
    EXPECT_EQ(scenes.back()->GetTransform().Position().x, 10.f * static_cast<float>(i));
  }
  // The 33rd finds no slot until a scene is destroyed; it then takes that one.
  EXPECT_THROW(
      {
        try {
          updater.CreateDynamicRenderScene(*s.Preview);
        } catch (const Zr::InvalidOperationException& e) {
          EXPECT_STREQ(e.what(), "Too many renderscenes");
          throw;
        }
      },
      Zr::InvalidOperationException);
  s.World.Destroy(scenes[5]->GetGameObject());
  s.World.Tick();
  EXPECT_EQ(updater.GetFreeSlot(), 5);
  EXPECT_EQ(updater.CreateDynamicRenderScene(*s.Preview).Slot(), 5);
}

TEST(RenderScenes, DynamicScenesRenderFirstAtOnceThenRoundRobinAtThirtyASecond) {
  Scenes s;
  UIDynamicRenderSceneUpdater updater(s.World, s.Counter());
  std::vector<UIDynamicRenderScene*> scenes;
  for (int i = 0; i < 3; ++i) {
    scenes.push_back(&updater.CreateDynamicRenderScene(*s.Preview));
    updater.StartRendering(*scenes.back());
  }
  updater.SetHighPriority(*scenes[0]);
  updater.Step(0.f);  // every new scene shows from its first frame
  for (auto* scene : scenes) EXPECT_EQ(scene->RenderCount(), 1);
  // One second at 60 frames: the high-priority scene about 30 times, the other two share 30.
  for (int frame = 0; frame < 60; ++frame) updater.Step(1.f / 60.f);
  EXPECT_NEAR(scenes[0]->RenderCount(), 1 + 30, 2);
  EXPECT_NEAR(scenes[1]->RenderCount() + scenes[2]->RenderCount(), 2 + 20, 2);
  EXPECT_NEAR(scenes[1]->RenderCount(), scenes[2]->RenderCount(), 1);
  updater.StopRendering(*scenes[1]);
  EXPECT_EQ(updater.Started(), 2u);
}
