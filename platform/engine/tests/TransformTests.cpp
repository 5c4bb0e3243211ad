/*
 * Checks the arithmetic of transforms: world and local poses, changes of parent, and rectangles
 * placed by anchors or by a layout controller. Poses are set on live objects and compared with
 * results worked out by hand. The rectangle test also needs a frame, because layout controllers
 * run during the tick and not when a child is added.
 */
#include "TestSupport.h"

#include "Engine/RectTransform.h"

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

using namespace EngineTests;

namespace {
void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}
// Turns +x into -z, which the expected values below rely on.
const glm::quat kQuarterTurnY = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
}  // namespace

TEST(Transforms, WorldPoseAndPointAndDirectionTransforms) {
  Fixture f;
  auto& parent = f.World.CreateGameObject("P").GetTransform();
  auto& child = f.World.CreateGameObject("C", &parent).GetTransform();
  parent.SetLocalPosition({10, 0, 0});
  parent.SetLocalRotation(kQuarterTurnY);
  parent.SetLocalScale({2, 2, 2});
  child.SetLocalPosition({1, 0, 0});

  // The child's (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and then moved by (10, 0,
  // 0).
  ExpectNear(child.Position(), {10, 0, -2});
  ExpectNear(parent.TransformPoint({1, 0, 0}), {10, 0, -2});
  ExpectNear(parent.InverseTransformPoint({10, 0, -2}), {1, 0, 0});
  // A direction is turned but neither scaled nor moved, so its length stays 1 under a parent of
  // scale 2.
  ExpectNear(parent.TransformDirection({1, 0, 0}), {0, 0, -1});
  ExpectNear(parent.InverseTransformDirection({0, 0, -1}), {1, 0, 0});

  child.SetPosition({0, 0, 0});
  ExpectNear(child.Position(), {0, 0, 0});
}

TEST(Transforms, ReparentingKeepsEitherTheWorldOrTheLocalPose) {
  Fixture f;
  auto& a = f.World.CreateGameObject("A").GetTransform();
  auto& b = f.World.CreateGameObject("B").GetTransform();
  a.SetLocalPosition({5, 0, 0});
  a.SetLocalRotation(kQuarterTurnY);
  auto& c = f.World.CreateGameObject("C").GetTransform();
  c.SetLocalPosition({1, 2, 3});

  // Passing true keeps the world pose, so the local one is recomputed under the moved and turned
  // parent.
  c.SetParent(&a, true);
  ExpectNear(c.Position(), {1, 2, 3});
  c.SetParent(&b, false);
  // Passing false keeps the local pose that the object had under A. As B stands at the origin
  // unturned, that pose is now also the world position.
  ExpectNear(c.LocalPosition(), a.InverseTransformPoint({1, 2, 3}));
  ExpectNear(c.Position(), c.LocalPosition());
  c.SetParent(nullptr);
  EXPECT_EQ(c.Parent(), nullptr);
  // An object that loses its parent goes to the end of the root list.
  EXPECT_EQ(f.World.RootObjects().back().get(), &c.GetGameObject());
}

namespace {
// Stacks the children from the top, each 20 units high.
class Column final : public Zr::Engine::Behaviour, public Zr::Engine::ILayoutController {
 public:
  void SetLayout(Zr::Engine::RectTransform& rect) override {
    float y = 0;
    for (std::size_t i = 0; i < rect.ChildCount(); ++i) {
      auto& child = dynamic_cast<Zr::Engine::RectTransform&>(rect.GetChild(i));
      child.SetAnchorMin({0, 1});
      child.SetAnchorMax({1, 1});
      child.SetPivot({0.5f, 1});
      child.SetSizeDelta({0, 20});
      // y points up, so later rows need more negative offsets from the top edge: 0, -20, -40.
      child.SetAnchoredPosition({0, -y});
      y += 20;
    }
  }
};
}  // namespace

TEST(Transforms, RectLayoutFollowsAnchorsAndLayoutControllers) {
  Fixture f;
  auto& canvas = dynamic_cast<Zr::Engine::RectTransform&>(f.World.CreateUIObject("Canvas").GetTransform());
  canvas.SetSizeDelta({400, 300});
  auto& panel =
      dynamic_cast<Zr::Engine::RectTransform&>(f.World.CreateUIObject("Panel", &canvas).GetTransform());
  panel.SetAnchorMin({0, 0});
  panel.SetAnchorMax({1, 1});
  panel.SetOffsetMin({10, 10});
  panel.SetOffsetMax({-10, -10});
  // Insets of 10 on each side leave 380 x 280 of 400 x 300, and the centred pivot puts the lower
  // left corner at minus half of that.
  EXPECT_EQ(panel.GetRect(), (Zr::Engine::Rect{-190, -140, 380, 280}));
  EXPECT_EQ(glm::vec2(panel.LocalPosition()), glm::vec2(0, 0));

  panel.GetGameObject().AddComponent<Column>();
  auto& row0 =
      dynamic_cast<Zr::Engine::RectTransform&>(f.World.CreateUIObject("Row0", &panel).GetTransform());
  auto& row1 =
      dynamic_cast<Zr::Engine::RectTransform&>(f.World.CreateUIObject("Row1", &panel).GetTransform());
  f.Frame();  // the layout pass runs once per frame
  EXPECT_EQ(row0.GetRect().Size(), glm::vec2(380, 20));
  // The row's pivot is its top edge, which lies on the panel's top at y = 140. The next row sits
  // 20 lower.
  EXPECT_EQ(glm::vec2(row0.LocalPosition()), glm::vec2(0, 140));
  EXPECT_EQ(glm::vec2(row1.LocalPosition()), glm::vec2(0, 120));
  auto corners = row1.GetWorldCorners();
  // Corner 0 is the lower left and corner 2 the upper right: the second row spans y from 100 to
  // 120.
  EXPECT_EQ(glm::vec2(corners[0]), glm::vec2(-190, 100));
  EXPECT_EQ(glm::vec2(corners[2]), glm::vec2(190, 120));
}
