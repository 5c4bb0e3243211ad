/*
 * Renders characters from the game's content and compares the pictures with stored references. The
 * fixture mounts the content folders and offers helpers that instantiate templates by address and
 * place a camera and a light. One test freezes a single soldier in the middle of an animation and
 * also checks its bones, and the other lines up four classes in their idle pose. Bone positions
 * are read after rendering, once the animation has been applied to them.
 */
#include "RenderTestSupport.h"

#include "Engine/Animation.h"
#include "Engine/Camera.h"
#include "Engine/Material.h"
#include "Engine/Renderer.h"
#include "Engine/Transform.h"

#include <glm/gtc/quaternion.hpp>

namespace RenderTests {
namespace {

using namespace Zr::Engine;

struct ContentTest : GlTest {
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    World->Assets().SetContentRoot(ZR_CONTENT_DIR);
    World->Assets().MountFolder(ZR_GENERATED_DIR);
  }
  GameObject& Spawn(const std::string& address, glm::vec3 position, float yaw = 0.0f) {
    auto t = World->Assets().Load<Template>(address);
    return World->Instantiate(*t, position, glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
  }
  // The two points must differ, and the view must not be straight up or down, or the rotation has
  // no defined direction to build from. Inside the fixture this name hides the free AddCamera that
  // takes a world.
  Camera& AddCamera(glm::vec3 pos, glm::vec3 target) {
    auto& go = World->CreateGameObject("Camera");
    go.GetTransform().SetLocalPosition(pos);
    go.GetTransform().SetLocalRotation(glm::quatLookAtLH(glm::normalize(target - pos), glm::vec3(0, 1, 0)));
    return go.AddComponent<Camera>();
  }
  void AddSun() {
    auto& go = World->CreateGameObject("Sun");
    // From behind the camera's left shoulder.
    go.GetTransform().SetLocalRotation(glm::quat(glm::radians(glm::vec3(40, 155, 0))));
    go.AddComponent<Light>();
  }
};

TEST_F(ContentTest, LitSkinnedCharacterInAPose) {
  AddSun();
  AddCamera({1.6f, 1.5f, 2.6f}, {0, 0.95f, 0});
  Spawn("props/ground", {0, 0, 0}).GetTransform().SetLocalScale({6, 1, 6});
  auto& soldier = Spawn("characters/assault", {0, 0, 0}, 25.0f);
  auto* renderer = soldier.GetComponentInChildren<SkinnedMeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  renderer->GetMaterial()->SetColor("_TeamColor", {0.9f, 0.2f, 0.15f, 1.0f});
  auto* animator = soldier.GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  // Mid-kick, arms on the weapon layer.
  animator->Play("Kick", 0, 0.55f);
  // With the speed at zero the pose stays where Play put it, so time that passes while rendering
  // cannot change the picture.
  animator->SetSpeed(0.0f);
  auto image = RenderFrames(160, 160);
  ExpectMatchesReference("skinned_character_pose", image);
  // The kick lifts the right foot above the left one.
  auto* right = soldier.GetTransform().Find("Root/Hips/UpperLeg.R/LowerLeg.R/Foot.R");
  auto* left = soldier.GetTransform().Find("Root/Hips/UpperLeg.L/LowerLeg.L/Foot.L");
  // The paths depend on the bone names in the content, so a renamed bone stops the test here
  // instead of at a null pointer below.
  ASSERT_TRUE(right && left);
  EXPECT_GT(right->Position().y, left->Position().y + 0.3f);
}

TEST_F(ContentTest, EveryClassStandsInItsIdlePose) {
  AddSun();
  AddCamera({0, 1.4f, 5.2f}, {0, 0.9f, 0});
  Spawn("props/ground", {0, 0, 0}).GetTransform().SetLocalScale({8, 1, 6});
  const char* classes[] = {"characters/assault", "characters/medic", "characters/engineer",
                           "characters/scout"};
  // The four stand at x = -2.25, -0.75, 0.75 and 2.25, evenly spaced around the point the camera
  // looks at. The count must match the array above.
  for (int i = 0; i < 4; ++i) Spawn(classes[i], {-2.25f + 1.5f * static_cast<float>(i), 0, 0}, 0.0f);
  auto image = RenderFrames(200, 120, 3);
  ExpectMatchesReference("class_lineup", image);
}

}  // namespace
}  // namespace RenderTests
