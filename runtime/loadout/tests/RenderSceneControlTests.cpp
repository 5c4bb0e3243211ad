// The preview controls: the drag rule of a turned character and its eased tilt, the character
// taken from the image's live scene without a jump, and the drop case's opening and closing on
// the shipped animator controller.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include <Engine/Assets.h>
#include <Engine/Euler.h>
#include <Engine/Time.h>
#include <Engine/World.h>

#include "ZibbleRaiders/UI/Loadout/Module.h"
#include "ZibbleRaiders/UI/Loadout/RenderSceneControls.h"

using ZibbleRaiders::UI::UIRenderScene_Case;
using ZibbleRaiders::UI::UIRotateRenderScene;

namespace {

// Degrees a rotation turns about `axis` (signed), for rotations about that axis alone.
float AngleAbout(const glm::quat& q, const glm::vec3& axis) {
  const float angle = glm::degrees(glm::angle(q));
  if (angle < 1e-4f) return 0.f;
  return glm::dot(glm::axis(q), axis) < 0.f ? -angle : angle;
}

}  // namespace

TEST(RenderSceneControls, ADragTurnsByHalfItsPixelsAndTiltsNoFurtherThanThirtyDegreesDown) {
  struct Case {
    glm::vec2 Offset, Delta, Expected;  // pitch x, yaw y
  };
  const std::vector<Case> cases = {
      {{0.f, 0.f}, {10.f, 0.f}, {0.f, -5.f}},        // right: yaw down by half
      {{0.f, 20.f}, {-40.f, 0.f}, {0.f, 40.f}},      // left: yaw up, no wrap
      {{0.f, 0.f}, {0.f, 30.f}, {0.f, 0.f}},         // up beyond the limit: pitch stays 0
      {{-10.f, 0.f}, {0.f, 8.f}, {-6.f, 0.f}},       // up a little from a tilt
      {{0.f, 0.f}, {0.f, -40.f}, {-20.f, 0.f}},      // down: pitch by half
      {{-20.f, 5.f}, {-6.f, -100.f}, {-30.f, 8.f}},  // down beyond the limit stops at -30
  };
  for (const auto& c : cases) {
    const glm::vec2 got = UIRotateRenderScene::Dragged(c.Offset, c.Delta);
    EXPECT_FLOAT_EQ(got.x, c.Expected.x) << c.Delta.x << ", " << c.Delta.y;
    EXPECT_FLOAT_EQ(got.y, c.Expected.y) << c.Delta.x << ", " << c.Delta.y;
  }

  // The tilt grows with the square of the pitch: -30 tilts by 30 degrees, -15 by only 7.5.
  struct Tilt {
    float Pitch, Degrees;
  };
  for (const auto& t : std::vector<Tilt>{{0.f, 0.f}, {-15.f, -7.5f}, {-30.f, -30.f}, {-6.f, -1.2f}})
    EXPECT_NEAR(AngleAbout(UIRotateRenderScene::TargetRotation({t.Pitch, 0.f}), {1.f, 0.f, 0.f}), t.Degrees,
                1e-3f)
        << t.Pitch;
  EXPECT_NEAR(AngleAbout(UIRotateRenderScene::TargetRotation({0.f, 70.f}), {0.f, 1.f, 0.f}), 70.f, 1e-3f);
  // Tilted and turned: the model turns about its own up axis, then leans toward the viewer.
  const glm::quat both = UIRotateRenderScene::TargetRotation({-30.f, 90.f});
  const glm::vec3 up = both * glm::vec3(0.f, 1.f, 0.f);
  EXPECT_NEAR(up.x, 0.f, 1e-5f);
  EXPECT_NEAR(glm::degrees(std::acos(up.y)), 30.f, 1e-3f);
}

namespace {

class FakePreview final : public ZibbleRaiders::UI::ICharacterPreview {
 public:
  explicit FakePreview(Zr::Engine::Transform& root) : Root(&root) {}
  void Initialize(::ClassConfigReference, ::WeaponConfigReference, ::WeaponConfigReference,
                  const std::string&, const std::string&, const std::string&, const glm::vec4&) override {}
  void SetTeamColor(const glm::vec4&) override {}
  void StartRendering() override {}
  void SetHighPriority() override {}
  void SetActive(bool) override {}
  Zr::Engine::Transform* ModelRoot() const override { return Root; }
  Zr::Engine::Transform* Root;
};

class FakeScenes final : public ZibbleRaiders::UI::IRenderScenes {
 public:
  explicit FakeScenes(Zr::Engine::Transform& root) : Root(&root) {}
  bool HasRenderScene(const std::string&) override { return true; }
  bool IsStatic(const std::string&) override { return false; }
  std::shared_ptr<Zr::Engine::Texture> GetStaticTexture(const std::string&,
                                                        const std::optional<glm::vec4>&) override {
    return nullptr;
  }
  std::shared_ptr<ZibbleRaiders::UI::ICharacterPreview> CreateDynamicRenderScene(
      const std::string&, std::shared_ptr<Zr::Engine::Texture>&) override {
    return std::make_shared<FakePreview>(*Root);
  }
  Zr::Engine::Transform* Root;
};

struct Frames {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      Clock.Advance(1.0 / 60.0);
      World.Tick();
    }
  }
};

}  // namespace

TEST(RenderSceneControls, TheCharacterStartsFromItsOwnYawAndEasesTowardADrag) {
  ZibbleRaiders::UI::Loadout::Module();
  Frames f;
  auto& model = f.World.CreateGameObject("Model");
  model.GetTransform().SetLocalRotation(Zr::Engine::FromEulerDegrees({0.f, 20.f, 0.f}));
  auto& object = f.World.CreateGameObject("Preview");
  auto& image = object.AddComponent<ZibbleRaiders::UI::UIRenderSceneImage>();
  image.m_renderScenes = std::make_shared<FakeScenes>(model.GetTransform());
  auto& rotate = object.AddComponent<UIRotateRenderScene>();
  rotate.m_renderSceneImage = &image;

  // No live scene yet: nothing is turned.
  f.Run(2);
  EXPECT_NEAR(AngleAbout(model.GetTransform().LocalRotation(), {0.f, 1.f, 0.f}), 20.f, 1e-3f);
  image.CreateDynamicRenderScene("Previews/Classes/Medic");
  f.Run(5);
  EXPECT_NEAR(rotate.RotationOffset().x, 0.f, 1e-5f);
  EXPECT_NEAR(rotate.RotationOffset().y, 20.f, 1e-3f);
  EXPECT_NEAR(AngleAbout(model.GetTransform().LocalRotation(), {0.f, 1.f, 0.f}), 20.f, 1e-3f)
      << "the preview keeps its authored turn until dragged";

  Zr::Engine::UI::PointerEventData drag;
  drag.Delta = {-100.f, 0.f};  // left by 100 pixels: 50 degrees more
  rotate.OnDrag(drag);
  f.Run(1);
  const float first = AngleAbout(model.GetTransform().LocalRotation(), {0.f, 1.f, 0.f});
  EXPECT_GT(first, 20.5f);
  EXPECT_LT(first, 40.f) << "eased, not snapped";
  f.Run(90);
  EXPECT_NEAR(AngleAbout(model.GetTransform().LocalRotation(), {0.f, 1.f, 0.f}), 70.f, 0.05f);
}

TEST(RenderSceneControls, TheCaseOpensOnItsControllerThenClosesAgain) {
  ZibbleRaiders::UI::Loadout::Module();
  Frames f;
  f.World.Assets().SetContentRoot(ZR_CONTENT_DIR);
  // The shipped controller and clips on a bare case: a root with the behaviour, the animated
  // model below it with its lid.
  f.World.Assets().AddText("test/Case", R"({"name": "Case", "components": [
      {"type": "ZibbleRaiders.UI.UIRenderScene_Case", "fields": {"m_animator": {"ref": "Model"}}}],
    "children": [{"name": "Model", "components": [
        {"type": "Engine.Animator", "fields": {"m_controller": "animation/zibbledrop-case"}}],
      "children": [{"name": "Lid"}]}]})");
  auto& object = f.World.Instantiate(*f.World.Assets().Load<Zr::Engine::Template>("test/Case"),
                                     glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
  auto* box = object.GetComponent<UIRenderScene_Case>();
  ASSERT_NE(box, nullptr);
  auto* lid = object.GetTransform().Find("Model/Lid");
  ASSERT_NE(lid, nullptr);
  f.Run(3);
  EXPECT_TRUE(box->m_animator.Get()->GetCurrentAnimatorStateInfo(0).IsName("Case Idle"));

  int frame = 0, startedAt = -1, finishedAt = -1, finishes = 0;
  box->StartRoutine(box->PlayOpenAnimation(
      [&] {
        finishedAt = frame;
        ++finishes;
      },
      [&] { startedAt = frame; }));
  for (frame = 1; frame <= 120 && finishedAt < 0; ++frame) {
    f.Run(1);
    if (startedAt < 0) {
      EXPECT_LT(std::abs(AngleAbout(lid->LocalRotation(), {1.f, 0.f, 0.f})), 10.f);
    }
  }
  ASSERT_GE(startedAt, 1);
  ASSERT_GT(finishedAt, startedAt);
  // The opening plays 0.6 s: the lid then stands open, about 110 degrees back.
  EXPECT_NEAR(finishedAt - startedAt, 36, 3);
  EXPECT_NEAR(AngleAbout(lid->LocalRotation(), {1.f, 0.f, 0.f}), -110.f, 6.f);
  f.Run(30);
  EXPECT_EQ(finishes, 1);
  EXPECT_TRUE(box->m_animator.Get()->GetCurrentAnimatorStateInfo(0).IsName(UIRenderScene_Case::OpenState));

  box->PlayCloseAnimation();
  f.Run(40);
  EXPECT_TRUE(box->m_animator.Get()->GetCurrentAnimatorStateInfo(0).IsName("Case Idle"));
  EXPECT_LT(std::abs(AngleAbout(lid->LocalRotation(), {1.f, 0.f, 0.f})), 3.f);
}

TEST(RenderSceneControls, ACaseWithoutAnAnimatorFinishesAtOnceWithoutStarting) {
  ZibbleRaiders::UI::Loadout::Module();
  Frames f;
  auto& object = f.World.CreateGameObject("Case");
  auto& box = object.AddComponent<UIRenderScene_Case>();
  int started = 0, finished = 0;
  box.StartRoutine(box.PlayOpenAnimation([&] { ++finished; }, [&] { ++started; }));
  f.Run(2);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(started, 0);
  box.PlayCloseAnimation();  // nothing to close
}
