#include "RenderTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/Canvas.h"
#include "Engine/CanvasDraw.h"
#include "Engine/RectTransform.h"
#include "Engine/Sprite.h"

namespace RenderTests {
namespace {

using namespace Engine;

// Stand-ins for the interface elements: they hold plain data and add it to the draw list.
class PanelImage final : public Behaviour, public ICanvasGraphic {
 public:
  std::shared_ptr<Sprite> Picture;
  glm::vec4 Color{1.0f};
  ImageType Type = ImageType::Simple;
  void PopulateCanvas(CanvasDrawList& list) override {
    list.AddImage(static_cast<RectTransform&>(GetTransform()), Picture.get(), Color, Type);
  }
};

class Label final : public Behaviour, public ICanvasGraphic {
 public:
  std::string Text;
  TextLayoutSettings Settings;
  glm::vec4 Color{1.0f};
  void PopulateCanvas(CanvasDrawList& list) override {
    list.AddText(static_cast<RectTransform&>(GetTransform()), Text, FontFace::Default(), Settings, Color);
  }
};

class Viewport final : public Behaviour, public ICanvasClipper {
 public:
  bool GetClipRect(Rect& r) const override {
    r = ScreenRectOf(static_cast<const RectTransform&>(GetTransform()));
    return true;
  }
};

class Fade final : public Behaviour, public ICanvasAlphaSource {
 public:
  float Alpha = 1.0f;
  float CanvasAlpha() const override { return Alpha; }
};

struct CanvasTest : GlTest {
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    World->Assets().SetContentRoot(ZR_CONTENT_DIR);
    World->Assets().MountFolder(ZR_GENERATED_DIR);
  }
  RectTransform& Ui(const char* name, Transform* parent, glm::vec2 anchorMin, glm::vec2 anchorMax,
                    glm::vec2 offMin, glm::vec2 offMax) {
    auto& go = World->CreateUIObject(name, parent);
    auto& rt = static_cast<RectTransform&>(go.GetTransform());
    rt.SetAnchorMin(anchorMin);
    rt.SetAnchorMax(anchorMax);
    rt.SetOffsetMin(offMin);
    rt.SetOffsetMax(offMax);
    return rt;
  }
};

TEST_F(CanvasTest, InterfacePanelWithTextIconsAndAClippedList) {
  auto& cam = World->CreateGameObject("Camera").AddComponent<Camera>();
  cam.SetClearFlags(CameraClearFlags::SolidColor);
  cam.SetBackgroundColor({0.25f, 0.35f, 0.3f, 1});
  auto& root = World->CreateUIObject("Canvas");
  root.AddComponent<Canvas>();
  auto panelSprite = World->Assets().Load<Sprite>("ui/panel");
  auto coin = World->Assets().Load<Sprite>("ui/coin");
  auto& panel = Ui("Panel", &root.GetTransform(), {0, 0}, {1, 1}, {10, 10}, {-10, -10});
  auto& image = panel.GetGameObject().AddComponent<PanelImage>();
  image.Picture = panelSprite;
  image.Type = ImageType::Sliced;

  auto& title = Ui("Title", &panel, {0, 1}, {1, 1}, {12, -40}, {-12, -8});
  auto& label = title.GetGameObject().AddComponent<Label>();
  label.Text = "Zibble Raiders";
  label.Settings.FontSize = 22;
  label.Settings.Alignment = TextAnchor::MiddleCenter;

  auto& icon = Ui("Coin", &panel, {0, 1}, {0, 1}, {14, -86}, {46, -54});
  icon.GetGameObject().AddComponent<PanelImage>().Picture = coin;
  auto& amount = Ui("Amount", &panel, {0, 1}, {1, 1}, {54, -86}, {-12, -54});
  auto& amountLabel = amount.GetGameObject().AddComponent<Label>();
  amountLabel.Text = "12 500";
  amountLabel.Settings.FontSize = 18;
  amountLabel.Settings.Alignment = TextAnchor::MiddleLeft;
  amountLabel.Color = {1.0f, 0.85f, 0.3f, 1.0f};

  // A list in a viewport: the rows below its bottom edge are cut off.
  auto& view = Ui("Viewport", &panel, {0, 0}, {1, 0}, {12, 12}, {-12, 92});
  view.GetGameObject().AddComponent<Viewport>();
  for (int i = 0; i < 4; ++i) {
    float top = -4.0f - 34.0f * static_cast<float>(i);
    auto& row = Ui("Row", &view, {0, 1}, {1, 1}, {0, top - 30}, {0, top});
    auto& bg = row.GetGameObject().AddComponent<PanelImage>();
    bg.Color = i % 2 ? glm::vec4(1, 1, 1, 0.12f) : glm::vec4(1, 1, 1, 0.22f);
    auto& text = Ui("Text", &row, {0, 0}, {1, 1}, {8, 0}, {-8, 0});
    auto& t = text.GetGameObject().AddComponent<Label>();
    t.Text = std::string("Quest ") + std::to_string(i + 1) + ": capture the hill";
    t.Settings.FontSize = 14;
    t.Settings.Alignment = TextAnchor::MiddleLeft;
  }
  // A faded badge drawn over everything by a second canvas with a higher sort order.
  auto& overlay = World->CreateUIObject("Overlay");
  overlay.AddComponent<Canvas>().SetSortingOrder(5);
  auto& badge = Ui("Badge", &overlay.GetTransform(), {1, 1}, {1, 1}, {-58, -58}, {-6, -6});
  badge.GetGameObject().AddComponent<Fade>().Alpha = 0.6f;
  badge.GetGameObject().AddComponent<PanelImage>().Picture = World->Assets().Load<Sprite>("ui/class-medic");

  auto shot = RenderFrames(240, 200);
  ExpectMatchesReference("ui_panel_text", shot);
}

TEST_F(CanvasTest, TheDrawListFollowsSortOrderHierarchyClipsAndAlpha) {
  auto& back = World->CreateUIObject("Back");
  back.AddComponent<Canvas>().SetSortingOrder(2);
  auto& front = World->CreateUIObject("Front");
  front.AddComponent<Canvas>().SetSortingOrder(-1);
  World->SetScreenSize(100, 100);
  auto& a = Ui("A", &back.GetTransform(), {0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  a.GetGameObject().AddComponent<Viewport>();
  a.GetGameObject().AddComponent<Fade>().Alpha = 0.5f;
  auto& a1 = Ui("A1", &a, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  a1.GetGameObject().AddComponent<PanelImage>().Color = {1, 0, 0, 1};
  auto& hidden = Ui("Hidden", &a, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  hidden.GetGameObject().AddComponent<PanelImage>();
  hidden.GetGameObject().SetActive(false);
  auto& b = Ui("B", &front.GetTransform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
  b.GetGameObject().AddComponent<PanelImage>().Color = {0, 1, 0, 1};
  auto& zero = Ui("Zero", &front.GetTransform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
  zero.GetGameObject().AddComponent<Fade>().Alpha = 0.0f;
  zero.GetGameObject().AddComponent<PanelImage>();
  Clock.Advance(0.016);
  World->Tick();  // lays the rects out

  CanvasDrawList list;
  BuildCanvasDrawList(*World, list);
  ASSERT_EQ(list.Commands.size(), 2u);
  EXPECT_EQ(list.Commands[0].Color, glm::vec4(0, 1, 0, 1));  // sort order -1 first
  EXPECT_FALSE(list.Commands[0].Clipped);
  EXPECT_EQ(list.Commands[1].Color, glm::vec4(1, 0, 0, 0.5f));
  EXPECT_TRUE(list.Commands[1].Clipped);
  EXPECT_EQ(list.Commands[1].Clip, (Rect{0, 0, 50, 50}));
  EXPECT_EQ(list.Commands[1].Corners[2], glm::vec2(50, 50));
}

}  // namespace
}  // namespace RenderTests
