/*
 * Tests how a camera maps points between world, viewport and screen, and how canvases size, scale
 * and pixel-snap their rects. The camera tests share a fixture whose eye, forward, right and up
 * vectors let expected points be built by hand from the pose the camera is given. The canvas tests
 * put rects under a canvas and compare sizes in canvas units with corners in pixels. Expected
 * canvas sizes rest on a new world's 1920 x 1080 screen unless the test sets another. After a
 * change of screen size, a tick comes before the rects are read.
 */
#include "Engine/Assets.h"
#include "Engine/Camera.h"
#include "Engine/Canvas.h"
#include "Engine/Module.h"
#include "Engine/World.h"

#include <Zr/Exceptions.h>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

using Zr::Engine::Camera;
using Zr::Engine::Canvas;
using Zr::Engine::RectTransform;

namespace {

// Compares per component, so a failure names the axis that is off. A NaN in the actual value fails
// too, since no comparison with NaN holds.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A camera at (1, 2, 3) turned to look along +X, so its right is -Z; screen 200 x 100.
struct CameraFixture {
  // The world must be declared before the camera reference: members are initialised in this order,
  // and the camera is created from the world.
  Zr::Engine::World world;
  Camera& camera;
  glm::vec3 eye{1, 2, 3}, forward{1, 0, 0}, right{0, 0, -1}, up{0, 1, 0};
  CameraFixture() : camera(world.CreateGameObject("Camera").AddComponent<Camera>()) {
    world.SetScreenSize(200, 100);
    // Turning 90 degrees about Y carries local +Z to +X and local +X to -Z, which is where the
    // forward and right vectors above come from. A different angle here needs new values there.
    camera.GetTransform().SetPositionAndRotation(eye,
                                                 glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    camera.SetFieldOfView(90.0f);
  }
};

// Creates a UI child that fills its parent: anchors at opposite corners with no size delta leave
// the rect equal to the parent's. The cast is unchecked and relies on CreateUIObject giving the
// object a RectTransform.
RectTransform& Stretched(Zr::Engine::World& world, const char* name, Zr::Engine::Transform& parent) {
  auto& rect = static_cast<RectTransform&>(world.CreateUIObject(name, &parent).GetTransform());
  rect.SetAnchorMin({0, 0});
  rect.SetAnchorMax({1, 1});
  rect.SetSizeDelta({0, 0});
  return rect;
}

}  // namespace

// The z of a viewport point is the signed distance along the forward axis, negative behind the
// camera. Dividing by a negative depth mirrors the point: 10 to the right at depth -10 gives 0.5 +
// 0.5 * 10 / -20 = 0.25. The orthographic rows don't scale with depth and rely on a default half
// height of 5, which makes the half width 10 at aspect 2.
TEST(Camera, ProjectsPointsOntoTheViewportAndTheScreen) {
  CameraFixture f;
  EXPECT_FLOAT_EQ(f.camera.Aspect(), 2.0f);
  struct Case {
    const char* what;
    bool orthographic;
    glm::vec3 point, viewport;
  };
  // At depth 10 with a 90 degree view the half height is 10 and the half width 20.
  const Case cases[] = {
      {"centre", false, f.eye + f.forward * 10.0f, {0.5f, 0.5f, 10}},
      {"top edge", false, f.eye + f.forward * 10.0f + f.up * 10.0f, {0.5f, 1, 10}},
      {"lower left", false, f.eye + f.forward * 10.0f - f.up * 10.0f - f.right * 20.0f, {0, 0, 10}},
      {"right half", false, f.eye + f.forward * 10.0f + f.right * 10.0f, {0.75f, 0.5f, 10}},
      {"behind, mirrored", false, f.eye - f.forward * 10.0f + f.right * 10.0f, {0.25f, 0.5f, -10}},
      {"orthographic top", true, f.eye + f.forward * 2.0f + f.up * 5.0f, {0.5f, 1, 2}},
      {"orthographic left", true, f.eye - f.right * 10.0f, {0, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.camera.SetOrthographic(c.orthographic);
    ExpectNear(f.camera.WorldToViewportPoint(c.point), c.viewport);
    // Screen points scale x and y to pixels but leave z as the depth, hence the factor 1. Rounding
    // errors grow with the scale, so the tolerance is wider.
    ExpectNear(f.camera.WorldToScreenPoint(c.point), c.viewport * glm::vec3(200, 100, 1), 1e-2f);
  }
  f.camera.SetOrthographic(false);
  // The identity rotation keeps the depth of the next point at exactly 0; a 90 degree quaternion
  // could leave a tiny rounding error, and the division would then give a huge number instead of
  // NaN.
  f.camera.GetTransform().SetRotation(glm::quat(1, 0, 0, 0));
  const glm::vec3 inPlane = f.camera.WorldToViewportPoint(f.eye + glm::vec3(1, 0, 0));
  EXPECT_TRUE(std::isnan(inPlane.x) && std::isnan(inPlane.y)) << "no position in the camera's own plane";
  EXPECT_EQ(inPlane.z, 0.0f);
}

TEST(Camera, MappingsInvertEachOtherAndAgreeWithTheMatrices) {
  CameraFixture f;
  f.camera.SetNearClipPlane(0.5f);
  // Measured along +X from the eye, these lie at depths 8, 3 and 29, so they are in front of the
  // near plane at 0.5 and a ray starting there can reach them.
  const glm::vec3 points[] = {{9, 3, 1}, {4, -1, 8}, {30, 12, -20}};
  for (bool orthographic : {false, true}) {
    f.camera.SetOrthographic(orthographic);
    const glm::mat4 viewProjection = f.camera.ProjectionMatrix() * f.camera.WorldToCameraMatrix();
    for (const glm::vec3& p : points) {
      SCOPED_TRACE(::testing::Message()
                   << (orthographic ? "orthographic " : "perspective ") << p.x << "," << p.y << "," << p.z);
      const glm::vec3 viewport = f.camera.WorldToViewportPoint(p);
      ExpectNear(f.camera.ViewportToWorldPoint(viewport), p);
      ExpectNear(f.camera.ScreenToWorldPoint(f.camera.WorldToScreenPoint(p)), p);

      // Dividing by w and moving the range -1..1 to 0..1 turns the matrix result into viewport
      // terms. In the orthographic pass w is 1, so the same formula serves both.
      const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
      EXPECT_NEAR(clip.x / clip.w * 0.5f + 0.5f, viewport.x, 1e-4f);
      EXPECT_NEAR(clip.y / clip.w * 0.5f + 0.5f, viewport.y, 1e-4f);

      const Zr::Engine::Ray ray = f.camera.ScreenPointToRay(glm::vec2(f.camera.WorldToScreenPoint(p)));
      EXPECT_NEAR(glm::length(ray.Direction), 1.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(ray.Origin - f.eye, f.forward), 0.5f, 1e-4f) << "starts on the near plane";
      // The direction has length 1, so the dot product is the distance along the ray to the place
      // nearest p. Getting p back from it proves that the ray passes through p.
      ExpectNear(ray.GetPoint(glm::dot(p - ray.Origin, ray.Direction)), p, 1e-3f);
    }
  }
}

// A refused value must leave the old one in place; the last two checks confirm this for the screen
// width and the view angle.
TEST(Camera, RefusesSettingsWithoutAProjection) {
  CameraFixture f;
  EXPECT_THROW(f.camera.SetFieldOfView(0.0f), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(f.camera.SetFieldOfView(180.0f), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(f.camera.SetNearClipPlane(0.0f), Zr::ArgumentOutOfRangeException);
  // Both clip plane values here are positive and are refused because of the other plane: near has
  // to stay below far.
  EXPECT_THROW(f.camera.SetNearClipPlane(1000.0f), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(f.camera.SetFarClipPlane(0.3f), Zr::ArgumentOutOfRangeException);
  // NaN needs its own case because it compares false with everything, so a plain test for size <=
  // 0 would let it through.
  EXPECT_THROW(f.camera.SetOrthographicSize(std::nanf("")), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(f.world.SetScreenSize(0, 100), Zr::ArgumentOutOfRangeException);
  EXPECT_EQ(f.camera.PixelWidth(), 200);
  EXPECT_FLOAT_EQ(f.camera.FieldOfView(), 90.0f);
}

TEST(Canvas, RootCanvasCoversTheScreenInPixelsAndFollowsItsSize) {
  Zr::Engine::World world;
  auto& root = world.CreateUIObject("Canvas");
  Canvas& canvas = root.AddComponent<Canvas>();
  canvas.SetScaleFactor(2.0f);
  RectTransform& panel = Stretched(world, "Panel", root.GetTransform());
  world.Tick();

  const auto& canvasRect = static_cast<const RectTransform&>(root.GetTransform());
  // Rect sizes are in canvas units, which are pixels divided by the scale factor: 1920 / 2 by 1080
  // / 2. World corners are in pixels, so corner 2, the upper right one, sits at (1920, 1080).
  EXPECT_EQ(canvasRect.GetRect().Size(), glm::vec2(960, 540));
  EXPECT_EQ(panel.GetRect().Size(), glm::vec2(960, 540));
  auto corners = panel.GetWorldCorners();
  ExpectNear(corners[0], {0, 0, 0});
  ExpectNear(corners[2], {1920, 1080, 0});
  EXPECT_EQ(canvas.WorldToScreenPoint(corners[2]), glm::vec2(1920, 1080));
  ExpectNear(canvas.ScreenToWorldPoint({100, 50}), {100, 50, 0});

  // The scale factor stays 2, so after the tick the canvas and its stretched panel measure 1000 /
  // 2 by 500 / 2.
  world.SetScreenSize(1000, 500);
  world.Tick();
  EXPECT_EQ(panel.GetRect().Size(), glm::vec2(500, 250));
  EXPECT_EQ(canvas.WorldToScreenPoint(panel.GetWorldCorners()[2]), glm::vec2(1000, 500));
}

TEST(Canvas, ScaleWithScreenSizeMatchesWidthOrHeight) {
  Zr::Engine::World world;
  auto& root = world.CreateUIObject("Canvas");
  Canvas& canvas = root.AddComponent<Canvas>();
  canvas.SetScaleMode(Zr::Engine::CanvasScaleMode::ScaleWithScreenSize);
  auto& inner = world.CreateUIObject("Inner", &root.GetTransform());
  Canvas& nested = inner.AddComponent<Canvas>();
  // No case expects 5, so a nested canvas that used its own factor would fail in each row.
  nested.SetScaleFactor(5.0f);
  struct Case {
    int width, height;
    float match, expected;
  };
  // The expected values follow from a default reference of 800 x 600. At 1600 x 600 the width
  // ratio is 2 and the height ratio 1; match 0 takes the first, match 1 the second, and 0.5 their
  // geometric mean, sqrt(2 * 1), not the average 1.5. When both ratios are equal, as at 400 x 300,
  // the match has no influence.
  const Case cases[] = {
      {1600, 1200, 0.0f, 2.0f},           {1600, 600, 0.0f, 2.0f}, {1600, 600, 1.0f, 1.0f},
      {1600, 600, 0.5f, std::sqrt(2.0f)}, {400, 300, 0.3f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " match " << c.match);
    world.SetScreenSize(c.width, c.height);
    canvas.SetMatchWidthOrHeight(c.match);
    EXPECT_NEAR(canvas.ScaleFactor(), c.expected, 1e-5f);
    EXPECT_NEAR(nested.ScaleFactor(), c.expected, 1e-5f) << "a nested canvas uses its root's";
  }
  EXPECT_TRUE(canvas.IsRootCanvas());
  EXPECT_FALSE(nested.IsRootCanvas());
  EXPECT_EQ(&nested.RootCanvas(), &canvas);
  EXPECT_THROW(canvas.SetReferenceResolution({0, 600}), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(canvas.SetScaleFactor(-1.0f), Zr::ArgumentOutOfRangeException);
}

TEST(Canvas, PixelPerfectMovesCornersToWholePixels) {
  Zr::Engine::World world;
  auto& root = world.CreateUIObject("Canvas");
  Canvas& canvas = root.AddComponent<Canvas>();
  canvas.SetScaleFactor(1.5f);
  auto& item = static_cast<RectTransform&>(world.CreateUIObject("Item", &root.GetTransform()).GetTransform());
  item.SetSizeDelta({100.3f, 40.6f});
  item.SetAnchoredPosition({0.25f, 0.1f});
  world.Tick();

  EXPECT_EQ(canvas.PixelAdjustRect(item), item.GetRect()) << "unchanged unless pixel perfect";
  canvas.SetPixelPerfect(true);
  const Zr::Engine::Rect r = canvas.PixelAdjustRect(item);
  for (glm::vec2 corner : {r.Min(), r.Max()}) {
    // The adjusted rect is in the item's local space, so its corners go through the item's
    // transform to world space before they can be measured in pixels.
    const glm::vec2 pixel = canvas.WorldToScreenPoint(item.TransformPoint(glm::vec3(corner, 0.0f)));
    EXPECT_NEAR(pixel.x, std::round(pixel.x), 1e-3f);
    EXPECT_NEAR(pixel.y, std::round(pixel.y), 1e-3f);
  }
  // Each edge moves by at most half a pixel, so a side changes by at most one pixel, which is 1 /
  // 1.5 canvas units at this scale. The width of 100.3 units is 150.45 pixels and may end up as
  // 150 or 151.
  EXPECT_NEAR(r.Width, 100.3f, 1.0f / 1.5f);
  EXPECT_NEAR(r.Height, 40.6f, 1.0f / 1.5f);
}

// Builds a canvas with a camera below it from template text. Fields are keyed by member name, enum
// values are given by name and vectors as arrays.
TEST(Canvas, CameraAndCanvasAreAuthoredInTemplates) {
  Zr::Engine::EngineModule();
  Zr::Engine::World world;
  auto tpl = Zr::Engine::Template::FromText(R"({"name": "Screen", "rectTransform": {},
        "components": [{"type": "Engine.Canvas", "fields": {"m_scaleMode": "ScaleWithScreenSize",
                        "m_referenceResolution": [960, 540], "m_pixelPerfect": true}}],
        "children": [{"name": "View", "components": [{"type": "Engine.Camera", "fields": {
                        "m_fieldOfView": 40, "m_orthographic": true, "m_orthographicSize": 3}}]}]})",
                                            "UI/Screen");
  Zr::Engine::GameObject& screen = world.Instantiate(*tpl);
  Canvas* canvas = screen.GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  // Width and height give the same ratio, 1920 / 960 and 1080 / 540, so the result is 2 whatever
  // the match setting is.
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 2.0f);
  EXPECT_TRUE(canvas->PixelPerfect());
  EXPECT_EQ(static_cast<const RectTransform&>(screen.GetTransform()).GetRect().Size(), glm::vec2(960, 540))
      << "placed on Awake, before any frame";
  Camera* camera = screen.GetComponentInChildren<Camera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->FieldOfView(), 40.0f);
  EXPECT_TRUE(camera->Orthographic());
  EXPECT_FLOAT_EQ(camera->OrthographicSize(), 3.0f);
}
