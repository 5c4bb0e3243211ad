// The third-person camera behind a character, drawn with the GL backend and compared with the
// reference picture.
#include "RenderTestSupport.h"

#include <memory>

#include <Engine/Renderer.h>
#include <ZibbleRaiders/Character/Testing/CharacterTesting.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/SessionEvents.h>

#include "ZibbleRaiders/Camera/GameplayCamera.h"

namespace RenderTests {
namespace {

namespace Camera = ZibbleRaiders::Camera;
using ZibbleRaiders::Simulation::CharacterState;

// A hand-set input for the camera: the rotation changes only when someone writes through the
// reference from InputRotation, the time since input stays zero and friction curves are dropped.
// The picture therefore cannot depend on device input.
class StillInput final : public Camera::ICameraInput {
 public:
  glm::vec2 Rotation{0.0f};
  glm::vec2& InputRotation() override { return Rotation; }
  float TimeSinceRotationInput() const override { return 0.0f; }
  float GetNormalizedYRotation() const override { return 0.0f; }
  void SetRotationYFriction(const Camera::RotationFrictionCurves&) override {}
};

TEST_F(GlTest, ThirdPersonBehindTheLocalCharacter) {
  Camera::Module();
  ZibbleRaiders::Character::Testing::CharacterFrame match;
  World->Assets().SetContentRoot(ZR_CONTENT_DIR);
  World->Assets().MountFolder(ZR_GENERATED_DIR);
  AddSun(*World, {40, 25, 0});
  World->Instantiate(*World->Assets().Load<Zr::Engine::Template>("props/ground"))
      .GetTransform()
      .SetLocalScale({10, 1, 10});
  // The crates stand at (-2, 0, 4), (0, 0, 5) and (2, 0, 6), in front of the character and on the
  // far side from the camera.
  for (int i = 0; i < 3; ++i)
    World->Instantiate(*World->Assets().Load<Zr::Engine::Template>("props/crate"),
                       glm::vec3(-2.0f + 2.0f * static_cast<float>(i), 0, 4.0f + static_cast<float>(i)),
                       glm::quat(1, 0, 0, 0));
  // The local character, facing +z (yaw 0), with its view.
  const Simkit::EntityRef entity = match.AddCharacter(CharacterState::Idle);
  auto& model = World->Instantiate(*World->Assets().Load<Zr::Engine::Template>("characters/scout"),
                                   glm::vec3(0, 0, 0), glm::quat(1, 0, 0, 0));
  // The view must name its entity before the creation event below hands it to the camera.
  auto& view = model.AddComponent<Simkit::EntityView>();
  view.EntityRef = entity;

  auto input = std::make_shared<StillInput>();
  auto& cameraObject = World->CreateGameObject("GameplayCamera");
  cameraObject.AddComponent<Zr::Engine::Camera>();
  auto& camera = cameraObject.AddComponent<Camera::GameplayCamera>();
  camera.SetServices(match.Manager, input);
  // The framing values are set before InitScene and the event, so the picture rests on these
  // numbers and not on the defaults.
  auto& third = camera.ThirdPersonSettings();
  third.m_targetAnchorRange = {0.38f, 0.45f};
  third.m_topAngleRange = {-4.0f, 30.0f};
  third.m_distanceRange = {5.5f, 8.0f};
  third.m_fieldOfView = 90.0f;
  third.m_verticalOrHorizontal = 1.0f;
  camera.InitScene();
  ZibbleRaiders::Managers::EventManager::Send(
      ZibbleRaiders::Events::EventLocalCharacterCreated::Create(match.Frame.get(), &view));
  // An assertion that stops the test, since the picture and the numbers below mean nothing under
  // another behaviour.
  ASSERT_EQ(camera.CurrentBehaviour(), &camera.ThirdPersonSettings());

  // The screen takes the size of the rendered image before the camera updates, so that the
  // projection check further down uses the same 16:9 shape.
  World->SetScreenSize(320, 180);
  camera.UpdateCamera();
  auto image = RenderFrames(320, 180, 1);
  ExpectMatchesReference("third_person_behind_character", image);

  // Behind (the character looks along +z) and above, the character's feet (the camera's target)
  // below the middle of the picture.
  const glm::vec3 eye = cameraObject.GetTransform().Position();
  // With the character at the origin and facing +z, a camera behind it has a negative z.
  EXPECT_LT(eye.z, -3.0f);
  EXPECT_GT(eye.y, 1.5f);
  const glm::vec3 onScreen = camera.Camera()->WorldToViewportPoint(glm::vec3(0, 0, 0));
  // A tolerance of 0.02 is 6.4 pixels of the 320 pixel width. Viewport y grows upwards, so 0.2 to
  // 0.5 is the lower half without its bottom edge.
  EXPECT_NEAR(onScreen.x, 0.5f, 0.02f);
  EXPECT_GT(onScreen.y, 0.2f);
  EXPECT_LT(onScreen.y, 0.5f);
}

}  // namespace
}  // namespace RenderTests
