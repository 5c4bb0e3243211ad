// Preview render scenes: a static preview renders once per template and colour and is then served
// from the cache; dynamic scenes take one of 32 slots and render round-robin at 30 a second; a
// character preview is dressed from its class, gear and cosmetics; a preview renders in its own
// light.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include <Engine/Assets.h>
#include <Engine/Light.h>
#include <Engine/Renderer.h>
#include <Engine/World.h>

#include "ZibbleRaiders/Character/Module.h"
#include "ZibbleRaiders/Effects/Module.h"
#include "ZibbleRaiders/Rendering/Module.h"
#include "ZibbleRaiders/Rendering/RenderScenes.h"
#include "ZibbleRaiders/Simulation/Configs/CharacterConfigs.h"
#include "ZibbleRaiders/Simulation/Configs/CombatConfigs.h"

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
    // The scene refers to its camera by the child's name, and its texture size of 64 by 32 is what
    // the static preview test expects back.
    World.Assets().AddText("Previews/Hat", R"({"name": "Hat", "components": [
        {"type": "ZibbleRaiders.UI.UIRenderScene", "fields": {"m_camera": {"ref": "Camera"}, "m_textureSize": [64, 32]}}],
      "children": [{"name": "Camera", "components": [{"type": "Engine.Camera"}]}]})");
    Preview = World.Assets().Load<Zr::Engine::Template>("Previews/Hat");
  }
  // Draws nothing; it records which camera was used and checks that the target has a width.
  ZibbleRaiders::UI::RenderCamera Counter() {
    return [this](Zr::Engine::Camera& camera, Zr::Engine::RenderTexture& target) {
      ++Renders[&camera];
      EXPECT_GE(target.Width(), 1);
    };
  }
  // Sums over all cameras, because clones of the template bring cameras of their own and a single
  // entry would not give the number of renders.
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
  // Another colour and no colour at all are separate cache entries, which takes the total from 1
  // to 3.
  EXPECT_NE(manager.GetStaticTexture("Previews/Hat", *s.Preview, red), first);
  EXPECT_NE(manager.GetStaticTexture("Previews/Hat", *s.Preview, std::nullopt), first);
  EXPECT_EQ(s.Total(), 3);
  EXPECT_EQ(manager.GeneratedCount(), 3u);
  // The tick lets destroyed clones leave the world before the search, which also covers inactive
  // objects.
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
    // Slots lie 10 units apart along X, so slot 31 stands at x = 310.
    EXPECT_EQ(scenes.back()->GetTransform().Position().x, 10.f * static_cast<float>(i));
  }
  // The 33rd finds no slot until a scene is destroyed; it then takes that one.
  EXPECT_THROW(
      {
        try {
          // The exception is caught to compare its message, then rethrown so that the outer check
          // still sees its type.
          updater.CreateDynamicRenderScene(*s.Preview);
        } catch (const Zr::InvalidOperationException& e) {
          EXPECT_STREQ(e.what(), "Too many renderscenes");
          throw;
        }
      },
      Zr::InvalidOperationException);
  s.World.Destroy(scenes[5]->GetGameObject());
  // The slot is checked only after a tick has carried out the destruction.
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
  // A step of zero time still renders all three, so a first render does not wait for the 30 a
  // second budget.
  updater.Step(0.f);  // every new scene shows from its first frame
  for (auto* scene : scenes) EXPECT_EQ(scene->RenderCount(), 1);
  // One second at 60 frames: the high-priority scene about 30 times, the other two share 30.
  for (int frame = 0; frame < 60; ++frame) updater.Step(1.f / 60.f);
  // One render comes from the zero step and about 30 from the 60 steps of 1/60 second; the
  // tolerance of 2 absorbs rounding in the summed time.
  EXPECT_NEAR(scenes[0]->RenderCount(), 1 + 30, 2);
  EXPECT_NEAR(scenes[1]->RenderCount() + scenes[2]->RenderCount(), 2 + 20, 2);
  // Taking turns keeps the two ordinary scenes within one render of each other.
  EXPECT_NEAR(scenes[1]->RenderCount(), scenes[2]->RenderCount(), 1);
  updater.StopRendering(*scenes[1]);
  EXPECT_EQ(updater.Started(), 2u);
}

namespace {

// The shipped preview templates over the generated models.
struct ShippedPreviews {
  Zr::Engine::World World;
  ShippedPreviews() {
    ZibbleRaiders::Rendering::Module();
    ZibbleRaiders::Effects::Module();  // the outfits' ragdolls, skins and team colours
    World.Assets().SetContentRoot(ZR_CONTENT_DIR);
    World.Assets().MountFolder(ZR_GENERATED_DIR);
  }
  // Places the preview high above the origin without rotation; glm's quaternion constructor takes
  // w first, so (1, 0, 0, 0) is the identity.
  Zr::Engine::GameObject& Make(const std::string& address) {
    return World.Instantiate(*World.Assets().Load<Zr::Engine::Template>(address), glm::vec3(0.f, 1000.f, 0.f),
                             glm::quat(1.f, 0.f, 0.f, 0.f));
  }
};

// Gives an empty string for a null object or one without a parent, so a missing model fails the
// name comparison instead of crashing the test.
std::string ParentName(const Zr::Engine::GameObject* object) {
  if (!object || !object->GetTransform().Parent()) return "";
  return object->GetTransform().Parent()->GetGameObject().Name();
}

// Checks the renderers of inactive children as well. Without the check for an empty list, a
// preview with no renderers would pass unnoticed. A failed ASSERT here leaves only this helper,
// and the calling test goes on.
void ExpectTeamColour(Zr::Engine::GameObject& root, const glm::vec4& color) {
  const auto renderers = root.GetComponentsInChildren<Zr::Engine::Renderer>(true);
  ASSERT_FALSE(renderers.empty());
  for (auto* renderer : renderers)
    EXPECT_EQ(renderer->GetMaterial()->GetColor("_TeamColor"), color) << renderer->GetGameObject().Name();
}

}  // namespace

TEST(RenderScenes, ACharacterPreviewWearsItsOutfitAndCosmeticsAndHoldsItsWeapon) {
  ShippedPreviews s;
  auto& preview = s.Make("Previews/Classes/Medic");
  auto* character = preview.GetComponent<ZibbleRaiders::UI::UIRenderScene_Character>();
  ASSERT_NE(character, nullptr);
  ZibbleRaiders::Simulation::ClassConfig medic;
  // This outfit is used when the outfit argument of Initialize is empty, as in the first dressing
  // below; the second one passes its own.
  medic.DefaultOutfit = "Characters/Outfits/Medic";
  ZibbleRaiders::Simulation::WeaponConfig rifle, grenade;
  rifle.ModelTemplate = "Weapons/Rifle";
  grenade.ModelTemplate = "Weapons/Grenade";
  const glm::vec4 blue{0.16f, 0.47f, 0.9f, 1.f}, red{0.9f, 0.2f, 0.2f, 1.f};

  character->Initialize(&medic, &rifle, &grenade, "Characters/Hats/crown", "Characters/ShoulderPads/golden",
                        "", blue);
  ASSERT_NE(character->Model(), nullptr);
  EXPECT_EQ(ParentName(character->Model()), "Model");
  EXPECT_EQ(ParentName(character->Weapon()), "Hand.R");
  EXPECT_EQ(ParentName(character->Utility()), "Chest");
  ExpectTeamColour(preview, blue);
  character->SetTeamColor(red);
  ExpectTeamColour(preview, red);

  // Dressed again: a cosmetic outfit instead of the class's own, no utility, and a hat that does
  // not exist is left out; nothing of the first dressing shows.
  auto* first = character->Model();
  character->Initialize(&medic, &rifle, nullptr, "Characters/Hats/none", "", "Characters/Outfits/camo", blue);
  // Read before the next tick: the old model must be hidden at once, not only when the world
  // removes it.
  EXPECT_FALSE(first->ActiveSelf());
  ASSERT_NE(character->Model(), nullptr);
  EXPECT_NE(character->Model(), first);
  EXPECT_EQ(character->Utility(), nullptr);
  EXPECT_EQ(ParentName(character->Weapon()), "Hand.R");
  s.World.Tick();
  EXPECT_EQ(s.World.FindObjectsOfType<ZibbleRaiders::UI::UIRenderScene_Character>().size(), 1u);
  // The first model was last coloured red, so a leftover renderer still under the preview would
  // fail this check for blue unless it had been recoloured.
  ExpectTeamColour(preview, blue);
}

TEST(RenderScenes, APreviewRendersWithItsOwnLightAndAmbientAndGivesTheWorldsBack) {
  ShippedPreviews s;
  auto& sunObject = s.World.CreateGameObject("Sun");
  auto& sun = sunObject.AddComponent<Zr::Engine::Light>();
  // Held by reference, so the checks inside the callback below see the settings as they are during
  // the render.
  auto& settings = Zr::Engine::RenderSettings::Active();
  settings.Sun = &sun;
  settings.AmbientMode = Zr::Engine::AmbientMode::Trilight;
  auto& preview = s.Make("Previews/Weapons/rifle");
  auto* scene = preview.GetComponent<ZibbleRaiders::UI::UIRenderScene>();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->m_mainLight.Get(), nullptr);
  // Outside its own render the preview's light and camera stay off, so they do not affect the rest
  // of the world.
  EXPECT_FALSE(scene->m_mainLight.Get()->Enabled());
  EXPECT_FALSE(scene->Camera()->Enabled());

  Zr::Engine::RenderTexture target(8, 8);
  int renders = 0;
  // The swap of sun and ambient can only be seen while the render call runs, so it is checked in
  // here: the preview's light is on and set as the sun, and the world's sun is off.
  scene->RenderWithOwnLighting(target, [&](Zr::Engine::Camera& camera, Zr::Engine::RenderTexture&) {
    ++renders;
    EXPECT_EQ(&camera, scene->Camera());
    EXPECT_EQ(settings.Sun.Get(), scene->m_mainLight.Get());
    EXPECT_TRUE(scene->m_mainLight.Get()->Enabled());
    EXPECT_FALSE(sun.Enabled());
    EXPECT_EQ(settings.AmbientMode, Zr::Engine::AmbientMode::Flat);
    EXPECT_EQ(settings.AmbientLight, scene->m_ambientLight);
  });
  // Proves that the callback ran; otherwise none of the checks inside it would have been made.
  EXPECT_EQ(renders, 1);
  // Everything that was swapped must be back: the sun pointer, both lights' enabled state and the
  // ambient mode.
  EXPECT_EQ(settings.Sun.Get(), &sun);
  EXPECT_TRUE(sun.Enabled());
  EXPECT_FALSE(scene->m_mainLight.Get()->Enabled());
  EXPECT_EQ(settings.AmbientMode, Zr::Engine::AmbientMode::Trilight);
  Zr::Engine::RenderSettings::Reset();
}

// Every preview the catalogue names is a render scene of its kind (a live one for the classes,
// cached ones for the rest) whose models load, and every wearable template exists.
TEST(RenderScenes, EveryItemPreviewAndWearableOfTheCatalogueIsShipped) {
  ShippedPreviews s;
  std::ifstream file(std::string(ZR_CONTENT_DIR) + "/items/components.json");
  const auto components = nlohmann::json::parse(file);
  int previews = 0, wearables = 0;
  for (const auto& [id, component] : components.items()) {
    // A component without fields gets an empty object here. The json is const, so operator[]
    // cannot add a missing key; the keys read below have to be present.
    const auto& fields = component.value("fields", nlohmann::json::object());
    if (component["type"] == "ModelTemplateParameters") {
      EXPECT_TRUE(s.World.Assets().Exists(fields["Template"].get<std::string>())) << fields["Template"];
      ++wearables;
    }
    if (component["type"] != "ModelPreviewParameters") continue;
    const std::string address = fields["ModelPreview"].get<std::string>();
    // Adds the address to any failure message in this pass of the loop, since all previews share
    // the same checks.
    SCOPED_TRACE(address);
    ++previews;
    auto& preview = s.Make(address);
    auto* scene = preview.GetComponent<ZibbleRaiders::UI::UIRenderScene>();
    // A preview without a render scene ends the whole test, so the entries after it are not
    // checked.
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(scene->Camera(), nullptr);
    EXPECT_NE(scene->m_mainLight.Get(), nullptr);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // true for Previews/Classes/Medic, false for Previews/Weapons/rifle.
    const bool character = address.rfind("Previews/Classes/", 0) == 0;
    EXPECT_EQ(scene->Static(), !character);
    EXPECT_EQ(preview.GetComponent<ZibbleRaiders::UI::UIRenderScene_Character>() != nullptr, character);
    for (auto* filter : preview.GetComponentsInChildren<Zr::Engine::MeshFilter>(true))
      EXPECT_NE(filter->SharedMesh(), nullptr);
    s.World.Destroy(preview);
  }
  // Exact totals catch entries that vanish from the catalogue, which the loop alone would not
  // notice. Adding or removing a preview or wearable means changing these numbers.
  EXPECT_EQ(previews, 34);
  EXPECT_EQ(wearables, 15);
}
