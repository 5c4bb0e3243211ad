// Grid layouts: cell counts, sizes and positions, and the animated reveal.
#include <Engine/UI/Graphic.h>
#include <ZibbleRaiders/UI/FlexibleGridLayout2.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using ZibbleRaiders::UI::Loadout::AnimatedFlexibleGridLayout;
using ZibbleRaiders::UI::Loadout::FlexibleGridLayout2;
using ZibbleRaiders::UI::Testing::ScreenTester;

// Text for a grid of the given size with cards "Card0", "Card1" and so on. `fields` is pasted
// between the braces as it stands, so it has to be a list of JSON members without a trailing
// comma. The cards carry an Image, whose alpha the reveal test reads.
std::string GridJson(const std::string& type, glm::vec2 size, const std::string& fields, int children,
                     bool active = true) {
  std::string json = R"({"name": "Grid", "active": )" + std::string(active ? "true" : "false") +
                     R"(, "rectTransform": {"sizeDelta": [)" + std::to_string(size.x) + ", " +
                     std::to_string(size.y) + R"(]}, "components": [{"type": ")" + type +
                     R"(", "fields": {)" + fields + R"(}}], "children": [)";
  // The separator goes before every card but the first, so no children gives a valid empty array.
  for (int i = 0; i < children; ++i)
    json += std::string(i ? ", " : "") + R"({"name": "Card)" + std::to_string(i) +
            R"(", "rectTransform": {}, "components": [{"type": "Engine.UI.Image"}]})";
  return json + "]}";
}

// A child's top-left corner from the grid's top-left corner (x right, y down).
glm::vec2 Cell(const Zr::Engine::RectTransform& grid, const Zr::Engine::RectTransform& child) {
  // Rects have their origin at the lower left with y up, so the top edge is Y + Height. The corner
  // goes through world space because each rect is in its own object's coordinates.
  const Zr::Engine::Rect g = grid.GetRect();
  const glm::vec3 topLeft =
      child.TransformPoint({child.GetRect().X, child.GetRect().Y + child.GetRect().Height, 0});
  const glm::vec3 local = grid.InverseTransformPoint(topLeft);
  // Subtracting the grid's own corner makes the result independent of its pivot. With a centred
  // pivot, a 400 x 200 grid has X -200 and Y -100, so a local corner of (-152.5, 100) becomes
  // (47.5, 0).
  return {local.x - g.X, g.Y + g.Height - local.y};
}

// A table of layouts, where a zero `cell` leaves the size unchecked and an empty `positions`
// leaves the places unchecked. Those rows are about the row and column counts alone.
TEST(FlexibleGrid, CountsSizesAndPositionsAsAuthored) {
  struct Case {
    const char* what;
    glm::vec2 size;
    std::string fields;
    int children;
    int rows, columns;
    glm::vec2 cell;
    std::vector<std::pair<int, glm::vec2>> positions;  // card index, top-left corner
  };
  // The expected numbers follow from a spacing of 10 unless a row sets its own. In the first row
  // five columns would need 5 * 100 + 4 * 10 = 540 of 400 and four need 430, but three need 320.
  // Two rows in 200 leave (200 - 10) / 2 = 95 a cell. A full row is then 3 * 95 + 20 = 305 wide
  // and starts at (400 - 305) / 2 = 47.5; the last row's two cards take 200 and start at 100. In
  // the row 2000 wide, cells stop at 300, so the pair takes 610 and starts at 695.
  const std::vector<Case> cases{
      {"fixed spacing: five columns do not fit 100 wide, three do; the last row is centred",
       {400, 200},
       R"("m_minCellWidth": 100, "m_adaptColumnsForPortrait": false)",
       5,
       2,
       3,
       {95, 95},
       {{0, {47.5f, 0}}, {1, {152.5f, 0}}, {2, {257.5f, 0}}, {3, {100, 105}}, {4, {205, 105}}}},
      {"portrait: five columns become three", {300, 600}, R"("m_fitType": "Width")", 6, 2, 3, {}, {}},
      {"portrait: three columns become two, never fewer",
       {300, 600},
       R"("m_fitType": "Width", "m_columns": 3)",
       6,
       3,
       2,
       {},
       {}},
      {"seven in three columns, centred: the last row's one card on its own",
       {330, 330},
       R"("m_fitType": "FixedColumns", "m_columns": 3, "m_adaptColumnsForPortrait": false)",
       7,
       3,
       3,
       {310.0f / 3, 310.0f / 3},
       {{0, {0, 0}}, {1, {310.0f / 3 + 10, 0}}, {6, {(330 - 310.0f / 3) / 2, 2 * (310.0f / 3 + 10)}}}},
      {"columns never exceed the cards",
       {500, 100},
       R"("m_fitType": "Width", "m_adaptColumnsForPortrait": false)",
       4,
       1,
       4,
       {},
       {}},
      {"fixed cells with padding from the top left",
       {240, 200},
       R"("m_fitType": "FixedCell", "m_alignment": "TopLeft", "m_cellSize": [50, 40], "m_spacing": [5, 5],
          "m_padding": {"left": 20, "right": 20, "top": 10, "bottom": 10})",
       4,
       2,
       3,
       {50, 40},
       {{0, {20, 10}}, {1, {75, 10}}, {2, {130, 10}}, {3, {20, 55}}}},
      {"uniform: a square of ceil(sqrt(n))",
       {600, 600},
       R"("m_fitType": "Uniform")",
       5,
       3,
       3,
       {193.33333f, 193.33333f},
       {}},
      {"fixed rows",
       {600, 300},
       R"("m_fitType": "FixedRows", "m_rows": 2, "m_adaptColumnsForPortrait": false)",
       5,
       2,
       3,
       {},
       {}},
      {"cells stay within the minimum and maximum",
       {2000, 100},
       R"("m_fitType": "Width", "m_columns": 2, "m_fitY": false)",
       2,
       1,
       2,
       {300, 100},
       {{0, {695, 0}}, {1, {1005, 0}}}},
      {"one card, centred",
       {300, 300},
       R"("m_fitType": "FixedCell", "m_cellSize": [60, 40])",
       1,
       1,
       1,
       {60, 40},
       {{0, {120, 130}}}},
      {"one card, top right: at the top left of the padded area",
       {300, 300},
       R"("m_fitType": "FixedCell", "m_cellSize": [60, 40], "m_alignment": "TopRight")",
       1,
       1,
       1,
       {60, 40},
       {{0, {0, 0}}}},
  };
  // A new screen for each case keeps the grids apart, since they share one name and path. The
  // EXPECT checks do not stop the loop, so `what` in the message tells which case failed.
  for (const Case& c : cases) {
    ScreenTester screen;
    auto& object = UITests::ShowJson(
        screen, "Grid",
        GridJson("ZibbleRaiders.UI.Loadout.FlexibleGridLayout2", c.size, c.fields, c.children));
    const auto& grid = *object.GetComponent<FlexibleGridLayout2>();
    EXPECT_EQ(grid.CalculatedRows(), c.rows) << c.what;
    EXPECT_EQ(grid.CalculatedColumns(), c.columns) << c.what;
    if (c.cell != glm::vec2(0)) {
      EXPECT_NEAR(grid.CalculatedCellSize().x, c.cell.x, 1e-3f) << c.what;
      EXPECT_NEAR(grid.CalculatedCellSize().y, c.cell.y, 1e-3f) << c.what;
    }
    const auto& rect = static_cast<const Zr::Engine::RectTransform&>(object.GetTransform());
    // The index is the card's place among the children, which is also the order the grid fills its
    // cells in, row by row.
    for (const auto& [i, expected] : c.positions) {
      const auto& child = static_cast<const Zr::Engine::RectTransform&>(
          object.Children()[static_cast<std::size_t>(i)]->GetTransform());
      const glm::vec2 at = Cell(rect, child);
      EXPECT_NEAR(at.x, expected.x, 1e-3f) << c.what << ", card " << i;
      EXPECT_NEAR(at.y, expected.y, 1e-3f) << c.what << ", card " << i;
      // Compares the card's real width with the calculated one, so a grid that works out a size
      // without applying it fails here.
      EXPECT_NEAR(child.GetRect().Width, grid.CalculatedCellSize().x, 1e-3f) << c.what;
    }
  }
}

TEST(FlexibleGrid, ReportsItsTotalSizeToLayout) {
  ScreenTester screen;
  auto& object = UITests::ShowJson(
      screen, "Grid",
      GridJson(
          "ZibbleRaiders.UI.Loadout.FlexibleGridLayout2", {240, 200},
          R"("m_fitType": "FixedCell", "m_cellSize": [50, 40], "m_spacing": [5, 5], "m_padding": {"left": 20, "right": 20, "top": 10, "bottom": 10})",
          4));
  const auto& grid = *object.GetComponent<FlexibleGridLayout2>();
  // Padding leaves 240 - 40 = 200. Three cells of 50 with two gaps of 5 take 160 and a fourth
  // would make it 215, so four cards fill three columns and two rows. The total adds the padding
  // back: 200 wide and 105 high.
  EXPECT_FLOAT_EQ(grid.PreferredWidth(), 50 * 3 + 5 * 2 + 40);
  EXPECT_FLOAT_EQ(grid.PreferredHeight(), 40 * 2 + 5 + 20);
  EXPECT_FLOAT_EQ(grid.FlexibleWidth(), -1);
}

TEST(AnimatedGrid, RevealsOnlyWhatChangesAfterItFirstShows) {
  ScreenTester screen;
  // The curve is a straight line from 0 to 1, so the scale expected in the middle of the reveal
  // can be worked out by plain proportion.
  const std::string fields =
      R"("m_animationDelay": 0.1, "m_animationDuration": 0.2, "m_startScale": 0.5, "m_startAlpha": 0,
      "m_scaleCurve": {"keys": [{"time": 0, "value": 0, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1}]})";
  auto& object = UITests::ShowJson(
      screen, "Grid", GridJson("ZibbleRaiders.UI.Loadout.AnimatedFlexibleGridLayout", {600, 200}, fields, 3));
  auto& grid = *object.GetComponent<AnimatedFlexibleGridLayout>();
  std::vector<std::string> events;
  // Filled before it first showed: no reveal.
  UITests::Step(screen, 0.05);
  UITests::Step(screen, 0.05);
  EXPECT_FALSE(grid.IsRevealing());
  // Full scale shows that the cards were not left at the start scale of 0.5.
  EXPECT_FLOAT_EQ(object.Children()[0]->GetTransform().LocalScale().x, 1.0f);

  // One card more: the layout notices it and the next frame starts the reveal.
  screen.World().Instantiate(*object.Children()[0], &object.GetTransform());
  UITests::Step(screen, 0.05);
  EXPECT_FALSE(grid.IsRevealing());
  UITests::Step(screen, 0.05);
  // An ASSERT, because the values below only mean something while the reveal is running.
  ASSERT_TRUE(grid.IsRevealing());
  // The first card bounces from half size through 1.2 times its size back to rest; the others
  // wait at half size and no alpha.
  auto& first = object.Children()[0]->GetTransform();
  auto& last = object.Children()[3]->GetTransform();
  // The scale climbs by 0.7, from 0.5 to 1.2, over the first 0.7 of the duration. After one step
  // of 0.05 s out of 0.2 s, a quarter of the time has gone, so the scale is 0.5 + 0.7 * (0.25 /
  // 0.7) = 0.75.
  EXPECT_NEAR(first.LocalScale().x, 0.5f + 0.7f * ((0.05f / 0.2f) / 0.7f), 1e-4f);
  EXPECT_FLOAT_EQ(last.LocalScale().x, 0.5f);
  EXPECT_FLOAT_EQ(object.Children()[3]->GetComponent<Zr::Engine::UI::Image>()->Color().a, 0.0f);
  // A tap with skipping off speeds it up; everything ends at rest.
  screen.Harness().Input().QueueMouseButton("leftButton", true);
  // The limit of 20 steps, one second in all, lets a reveal that never ends fail at the next check
  // instead of hanging the test.
  for (int i = 0; i < 20 && grid.IsRevealing(); ++i) UITests::Step(screen, 0.05);
  EXPECT_FALSE(grid.IsRevealing());
  // Covers the added card as well as the three that were there before: none may keep the reduced
  // scale or alpha of the reveal.
  for (const auto& child : object.Children()) {
    EXPECT_FLOAT_EQ(child->GetTransform().LocalScale().x, 1.0f);
    EXPECT_FLOAT_EQ(child->GetComponent<Zr::Engine::UI::Image>()->Color().a, 1.0f);
  }
}

}  // namespace
