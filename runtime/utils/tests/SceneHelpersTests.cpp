/*
 * Checks the scene search, the hierarchy path, the shared waits and the screen measurements
 * against small worlds built in each test. Tree supplies one fixed hierarchy with repeated names
 * and an inactive branch, so that search order and the handling of inactive objects show in the
 * results. The wait test moves a manual clock, which makes its timing exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <Zr/Exceptions.h>
#include <glm/gtc/quaternion.hpp>

#include "Engine/Canvas.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Utils/Extensions/SceneExtensions.h"
#include "ZibbleRaiders/Utils/WaitFor.h"

using ZibbleRaiders::Utils::WaitFor;
namespace ExtensionMethods = ZibbleRaiders::Utils::Extensions::ExtensionMethods;

namespace {

// A component without behaviour, there only to be found by type.
class Marker : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<Marker>& c) {
    c.Name("SceneHelpersTests.Marker").Base<Zr::Engine::Behaviour>();
  }
};

// Root
//   Panel
//     Deep_Weapon
//       Weapon
//   Weapon
//   Hidden (inactive)
//     Panel_Weapon
struct Tree {
  // Members are initialised in the order they are declared, so the world comes first and each
  // parent stands before its children.
  Zr::Engine::World world;
  Zr::Engine::GameObject& root = world.CreateGameObject("Root");
  Zr::Engine::GameObject& panel = world.CreateGameObject("Panel", &root.GetTransform());
  Zr::Engine::GameObject& deepWeapon = world.CreateGameObject("Deep_Weapon", &panel.GetTransform());
  Zr::Engine::GameObject& deepest = world.CreateGameObject("Weapon", &deepWeapon.GetTransform());
  Zr::Engine::GameObject& weapon = world.CreateGameObject("Weapon", &root.GetTransform());
  Zr::Engine::GameObject& hidden = world.CreateGameObject("Hidden", &root.GetTransform());
  Zr::Engine::GameObject& panelWeapon = world.CreateGameObject("Panel_Weapon", &hidden.GetTransform());
  // Only Hidden is switched off itself; Panel_Weapon is inactive through its parent.
  Tree() { hidden.SetActive(false); }
};

}  // namespace

TEST(SceneHelpers, FindChildRecursivelyIsDepthFirstAndNeverTestsItself) {
  Tree t;
  const Zr::Engine::Transform& root = t.root.GetTransform();
  struct Case {
    const char* child;
    bool endswith;
    Zr::Engine::GameObject* expected;
  };
  // Each row gives the text, whether it is matched as an ending, and the first object that must be
  // found. "Root" finds nothing because the search starts below the transform it is given.
  const std::vector<Case> cases{
      {"Weapon", false, &t.deepest},            // below the first child before the later direct child
      {"Weapon", true, &t.deepWeapon},          // a child is tested before its own children
      {"Panel_Weapon", false, &t.panelWeapon},  // inactive objects are searched too
      {"Root", false, nullptr},
      {"Missing", true, nullptr},
      {"", true, &t.panel},  // every name ends with the empty text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.child) + (c.endswith ? " (endswith)" : ""));
    Zr::Engine::Transform* found = ExtensionMethods::FindChildRecursively(root, c.child, c.endswith);
    // A missing result is compared as null, so the pointer is not followed in those cases.
    EXPECT_EQ(found ? &found->GetGameObject() : nullptr, c.expected);
  }
  // The search also works when it starts at an inactive object.
  EXPECT_EQ(&ExtensionMethods::FindChildRecursively(t.hidden.GetTransform(), "Weapon", true)->GetGameObject(),
            &t.panelWeapon);
  // This transform is itself called Weapon but has no children, so nothing is found.
  EXPECT_EQ(ExtensionMethods::FindChildRecursively(t.deepest.GetTransform(), "Weapon"), nullptr);
}

TEST(SceneHelpers, GetFullHierarchyJoinsNamesFromTheTop) {
  Tree t;
  EXPECT_EQ(ExtensionMethods::GetFullHierarchy(t.deepest.GetTransform()), "Root.Panel.Deep_Weapon.Weapon");
  EXPECT_EQ(ExtensionMethods::GetFullHierarchy(t.root.GetTransform()), "Root");
}

TEST(SceneHelpers, GetComponentEnumeratorResultsAreTheCallersOwn) {
  Zr::Engine::EngineModule();
  // The static initialiser runs once per process, so repeating the test does not define the module
  // again. The comma expression only supplies a value for the flag.
  static const bool registered =
      (Zr::Registry::Instance().DefineModule("SceneHelpersTests", {&Zr::Engine::EngineModule()},
                                             [](Zr::ModuleBuilder& m) { m.Class<Marker>(); }),
       true);
  (void)registered;
  Tree t;
  Marker& a = t.panel.AddComponent<Marker>();
  Marker& b = t.deepest.AddComponent<Marker>();
  t.panelWeapon.AddComponent<Marker>();  // under an inactive object: skipped
  Marker& c = t.weapon.AddComponent<Marker>();

  const auto first = ExtensionMethods::GetComponentEnumerator<Marker>(t.root);
  // The order is depth first: Panel, the Weapon below it, then the Weapon directly under Root.
  EXPECT_EQ(first, (std::vector<Marker*>{&a, &b, &c}));
  // A later call (as a handler walking the first list might make) leaves the first list alone.
  const auto second = ExtensionMethods::GetComponentEnumerator<Marker>(t.deepWeapon);
  // The starting object has no Marker of its own, so only the one below it is listed.
  EXPECT_EQ(second, std::vector<Marker*>{&b});
  EXPECT_EQ(first, (std::vector<Marker*>{&a, &b, &c}));
}

TEST(SceneHelpers, WaitForStepsAreSharedWaits) {
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world(&clock);
  std::vector<std::string> log;
  // The log is a parameter, not a capture: a coroutine lambda's captures live in the lambda
  // object, while its parameters are kept in the coroutine's own frame.
  auto routine = [](std::vector<std::string>& out) -> Zr::Engine::Routine {
    co_await WaitFor::Seconds_0_25;
    out.push_back("0.25");
    co_await WaitFor::EndOfFrame;
    out.push_back("end of frame");
    co_await WaitFor::Seconds_1;
    out.push_back("1");
  };
  // Two routines await the same wait objects at once. If a wait stored progress in itself, they
  // would disturb each other.
  world.StartRoutine(routine(log));
  world.StartRoutine(routine(log));
  auto frame = [&](double s) {
    clock.Advance(s);
    world.Tick();
  };
  // The clock stands at 0.1, short of the 0.25 wait.
  frame(0.1);
  EXPECT_TRUE(log.empty());
  // At 0.3 the first wait is over, and the end of the same frame follows within this tick. Both
  // routines pass the first step before either passes the second.
  frame(0.2);
  EXPECT_EQ(log, (std::vector<std::string>{"0.25", "0.25", "end of frame", "end of frame"}));
  // The one-second wait began at 0.3, so only 0.5 of it has passed at 0.8.
  frame(0.5);
  EXPECT_EQ(log.size(), 4u);
  // At 1.4 it has run for 1.1 seconds, and both routines finish.
  frame(0.6);
  EXPECT_EQ(log.size(), 6u);
}

TEST(ScreenHelpers, IsPointInViewIncludesTheViewportBounds) {
  Zr::Engine::World world;
  // The screen is twice as wide as it is high, which makes the visible half width twice the half
  // height.
  world.SetScreenSize(200, 100);
  auto& camera = world.CreateGameObject("Camera").AddComponent<Zr::Engine::Camera>();
  camera.SetOrthographic(true);  // exact edges: half height 5, half width 10
  struct Case {
    const char* what;
    glm::vec3 point;
    bool orthographic, inView;
  };
  // The bounds themselves count as visible, and the far plane plays no part. At a perspective
  // camera's own position the projection has no usable result, so the point is not in view.
  const Case cases[] = {
      {"upper right corner", {10, 5, 1}, true, true},
      {"lower left corner", {-10, -5, 1}, true, true},
      {"on the camera's plane", {0, 0, 0}, true, true},
      {"just right of the view", {10.01f, 0, 1}, true, false},
      {"just below the view", {0, -5.01f, 1}, true, false},
      {"behind the camera", {0, 0, -0.01f}, true, false},
      {"perspective centre", {0, 0, 50}, false, true},
      {"straight behind a perspective camera", {0, 0, -5}, false, false},  // would map to (0.5, 0.5)
      {"beyond the far plane", {0, 0, 5000}, false, true},
      {"a perspective camera's own position", {0, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set for each case, as the camera is shared and the rows mix both projections.
    camera.SetOrthographic(c.orthographic);
    EXPECT_EQ(ExtensionMethods::IsPointInView(camera, c.point), c.inView);
  }
}

TEST(ScreenHelpers, CalculateSizeOnScreenAppliesTheCanvasScale) {
  Zr::Engine::World world;
  auto& canvasObject = world.CreateUIObject("Canvas");
  auto& canvas = canvasObject.AddComponent<Zr::Engine::Canvas>();
  canvas.SetScaleFactor(2.0f);
  auto& button = static_cast<Zr::Engine::RectTransform&>(
      world.CreateUIObject("Button", &canvasObject.GetTransform()).GetTransform());
  button.SetSizeDelta({120, 30});
  auto& group = world.CreateUIObject("Group", &canvasObject.GetTransform());
  // This halves the icon while the canvas doubles it: 40 * 0.5 * 2 = 40 pixels on each side.
  group.GetTransform().SetLocalScale({0.5f, 0.5f, 1});
  group.SetActive(false);  // the enclosing canvas is found through inactive objects too
  auto& icon = static_cast<Zr::Engine::RectTransform&>(
      world.CreateUIObject("Icon", &group.GetTransform()).GetTransform());
  icon.SetSizeDelta({40, 40});
  // The rotation must not change the result. A bounding box of the turned icon would measure about
  // 54.6 pixels instead of 40.
  icon.SetLocalRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1)));
  world.Tick();

  // The canvas factor of 2 turns 120 x 30 into 240 x 60.
  EXPECT_EQ(ExtensionMethods::CalculateSizeOnScreen(button), glm::vec2(240, 60));
  glm::vec2 iconSize = ExtensionMethods::CalculateSizeOnScreen(icon);
  EXPECT_NEAR(iconSize.x, 40.0f, 1e-3f);
  EXPECT_NEAR(iconSize.y, 40.0f, 1e-3f);

  // Pixel perfect: the size of the corners snapped to whole pixels (241.4 x 61 → 241 or 242 x 61).
  canvas.SetPixelPerfect(true);
  button.SetSizeDelta({120.7f, 30.5f});
  // The shift is 0.6 pixels after scaling, which moves the left and right edges off their earlier
  // places before they are snapped.
  button.SetAnchoredPosition({0.3f, 0.0f});
  glm::vec2 snapped = ExtensionMethods::CalculateSizeOnScreen(button);
  // A value equal to its own rounding is a whole number of pixels.
  EXPECT_EQ(snapped.x, std::round(snapped.x));
  EXPECT_EQ(snapped.y, std::round(snapped.y));
  // The tolerance of 1 leaves room for either 241 or 242.
  EXPECT_NEAR(snapped.x, 241.4f, 1.0f);

  // This object has no parent and so no enclosing canvas, which makes the measurement throw
  // instead of returning a size.
  auto& loose = static_cast<Zr::Engine::RectTransform&>(world.CreateUIObject("Loose").GetTransform());
  EXPECT_THROW(ExtensionMethods::CalculateSizeOnScreen(loose), Zr::InvalidOperationException);
}
