/*
 * Checks the interface canvas in two ways, as rendered pixels and as a list of draw commands. The
 * fixture points the world's assets at the content folders, and small helpers build rect
 * hierarchies and put texts and pictures on them. Two tests render frames, one compared with a
 * stored reference and one read at single pixels. The remaining test renders nothing: it ticks the
 * world so the rects get their layout, then inspects the commands built from it. A drawable
 * defined here shows that sorting, clipping and fading reach more than the built-in elements.
 */
#include "RenderTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/Canvas.h"
#include "Engine/CanvasDraw.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/RectTransform.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Renderer.h"
#include "Engine/Sprite.h"
#include "Engine/UI/CanvasGroup.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/Text.h"

namespace RenderTests {
namespace {

using namespace Zr::Engine;

// A drawable of its own (a picture of a texture), beside the interface elements.
class Swatch final : public Behaviour, public ICanvasGraphic {
 public:
  glm::vec4 Color{1.0f};
  // The cast needs a RectTransform on the object, which holds here because each Swatch goes on an
  // object made through Ui. Color is passed on as it is: the fade of a CanvasGroup and the clip of
  // a mask show up in the finished commands without any work in this method.
  void PopulateCanvas(CanvasDrawList& list) override {
    auto& rect = static_cast<RectTransform&>(GetTransform());
    list.AddQuad(rect, rect.GetRect(), nullptr, glm::vec2(0.0f), glm::vec2(1.0f), Color);
  }
};

struct CanvasTest : GlTest {
  void SetUp() override {
    GlTest::SetUp();
    // A fatal assertion inside the base SetUp ends only that function, so without this check the
    // lines below would go on with a fixture that is not ready.
    if (HasFatalFailure()) return;
    World->Assets().SetContentRoot(ZR_CONTENT_DIR);
    World->Assets().MountFolder(ZR_GENERATED_DIR);
  }
  // Anchors are fractions of the parent's rect and offsets are distances from those anchors, with
  // y pointing up. Anchors {0, 1} and {1, 1} with offsets {12, -40} and {-12, -8} give a strip
  // along the parent's top edge, 12 in from each side, 8 below the top and 40 - 8 = 32 high.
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

UI::Text& Label(RectTransform& rect, const std::string& text, float size, UI::TextAnchor align,
                glm::vec4 color = glm::vec4(1.0f)) {
  auto& t = rect.GetGameObject().AddComponent<UI::Text>();
  t.SetText(text);
  t.SetFontSize(size);
  t.SetAlignment(align);
  t.SetColor(color);
  return t;
}

UI::Image& Picture(RectTransform& rect, const std::string& sprite, glm::vec4 color = glm::vec4(1.0f)) {
  auto& i = rect.GetGameObject().AddComponent<UI::Image>();
  i.SetSprite(sprite);
  i.SetColor(color);
  return i;
}

TEST_F(CanvasTest, InterfacePanelWithTextIconsAndAClippedList) {
  auto& cam = World->CreateGameObject("Camera").AddComponent<Camera>();
  cam.SetClearFlags(CameraClearFlags::SolidColor);
  cam.SetBackgroundColor({0.25f, 0.35f, 0.3f, 1});
  auto& root = World->CreateUIObject("Canvas");
  root.AddComponent<Canvas>();
  auto& panel = Ui("Panel", &root.GetTransform(), {0, 0}, {1, 1}, {10, 10}, {-10, -10});
  Picture(panel, "ui/panel");  // a sprite with a border: nine-sliced
  auto& title = Ui("Title", &panel, {0, 1}, {1, 1}, {12, -40}, {-12, -8});
  Label(title, "Zibble Raiders", 20, UI::TextAnchor::MiddleCenter);
  // Both anchors sit on the same corner, so the offsets alone set the size, 46 - 14 = 32 by 86 -
  // 54 = 32, however large the panel is. The amount beside it uses the same vertical offsets and
  // starts at 54, which leaves a gap of 8.
  auto& icon = Ui("Coin", &panel, {0, 1}, {0, 1}, {14, -86}, {46, -54});
  Picture(icon, "ui/coin");
  auto& amount = Ui("Amount", &panel, {0, 1}, {1, 1}, {54, -86}, {-12, -54});
  Label(amount, "12 500", 16, UI::TextAnchor::MiddleLeft, {1.0f, 0.85f, 0.3f, 1.0f});

  // A list in a viewport: the rows below its bottom edge are cut off.
  auto& view = Ui("Viewport", &panel, {0, 0}, {1, 0}, {12, 12}, {-12, 92});
  view.GetGameObject().AddComponent<UI::RectMask2D>();
  for (int i = 0; i < 4; ++i) {
    // Rows are 30 high and 34 apart, so their tops lie at -4, -38, -72 and -106 in a viewport 92 -
    // 12 = 80 high. The third row spans -72 to -102 and is cut at -80, and the fourth lies wholly
    // below the edge.
    float top = -4.0f - 34.0f * static_cast<float>(i);
    auto& row = Ui("Row", &view, {0, 1}, {1, 1}, {0, top - 30}, {0, top});
    Picture(row, "", i % 2 ? glm::vec4(1, 1, 1, 0.12f) : glm::vec4(1, 1, 1, 0.22f));
    auto& text = Ui("Text", &row, {0, 0}, {1, 1}, {8, 0}, {-8, 0});
    Label(text, "Quest " + std::to_string(i + 1) + ": capture the hill", 12, UI::TextAnchor::MiddleLeft);
  }
  // A faded badge drawn over everything by a second canvas with a higher sort order, and a
  // drawable of its own in it.
  auto& overlay = World->CreateUIObject("Overlay");
  overlay.AddComponent<Canvas>().SetSortingOrder(5);
  auto& badge = Ui("Badge", &overlay.GetTransform(), {1, 1}, {1, 1}, {-58, -58}, {-6, -6});
  badge.GetGameObject().AddComponent<UI::CanvasGroup>().SetAlpha(0.6f);
  Picture(badge, "ui/class-medic");
  // The swatch is 16 by 16 and sticks out 6 beyond the badge's lower left corner. As a child of
  // the badge it also takes on the group's alpha of 0.6.
  auto& swatch = Ui("Swatch", &badge, {0, 0}, {0, 0}, {-6, -6}, {10, 10});
  swatch.GetGameObject().AddComponent<Swatch>().Color = {0.9f, 0.2f, 0.2f, 1};

  auto shot = RenderFrames(240, 200);
  ExpectMatchesReference("ui_panel_text", shot);
}

// Back is created first but sorts at 2, so Front at -1 has to come out ahead of it. Three commands
// are expected, for B, A1 and Own in that order. A has no graphic of its own, Hidden is inactive,
// and the picture and label under an alpha of zero add nothing.
TEST_F(CanvasTest, TheDrawListFollowsSortOrderHierarchyClipsAndAlpha) {
  auto& back = World->CreateUIObject("Back");
  back.AddComponent<Canvas>().SetSortingOrder(2);
  auto& front = World->CreateUIObject("Front");
  front.AddComponent<Canvas>().SetSortingOrder(-1);
  // No frame is rendered in this test, so the screen size is set by hand. A covers half of it each
  // way, 0.5 * 100 = 50, which is where the expected clip rect and corner come from.
  World->SetScreenSize(100, 100);
  auto& a = Ui("A", &back.GetTransform(), {0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Mask and group both sit on the parent, so the test sees them only through the children: A1's
  // alpha becomes 1 * 0.5 = 0.5 and its command carries A's rect as the clip.
  a.GetGameObject().AddComponent<UI::RectMask2D>();
  a.GetGameObject().AddComponent<UI::CanvasGroup>().SetAlpha(0.5f);
  auto& a1 = Ui("A1", &a, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  Picture(a1, "", {1, 0, 0, 1});
  auto& own = Ui("Own", &a, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  own.GetGameObject().AddComponent<Swatch>().Color = {0, 0, 1, 1};
  auto& hidden = Ui("Hidden", &a, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  Picture(hidden, "");
  hidden.GetGameObject().SetActive(false);
  auto& b = Ui("B", &front.GetTransform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
  Picture(b, "", {0, 1, 0, 1});
  auto& faded = Ui("Faded", &front.GetTransform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
  faded.GetGameObject().AddComponent<UI::CanvasGroup>().SetAlpha(0.0f);
  Picture(faded, "");
  Label(faded, "gone", 12, UI::TextAnchor::UpperLeft);
  Clock.Advance(0.016);
  World->Tick();  // lays the rects out

  CanvasDrawList list;
  BuildCanvasDrawList(*World, list);
  // This has to be a fatal check, because the lines below index the first three commands.
  ASSERT_EQ(list.Commands.size(), 3u);
  EXPECT_EQ(list.Commands[0].Color, glm::vec4(0, 1, 0, 1));  // sort order -1 first
  EXPECT_FALSE(list.Commands[0].Clipped);
  EXPECT_EQ(list.Commands[1].Color, glm::vec4(1, 0, 0, 0.5f));
  EXPECT_TRUE(list.Commands[1].Clipped);
  EXPECT_EQ(list.Commands[1].Clip, (Rect{0, 0, 50, 50}));
  EXPECT_EQ(list.Commands[1].Corners[2], glm::vec2(50, 50));
  EXPECT_EQ(list.Commands[2].Color, glm::vec4(0, 0, 1, 0.5f));  // its own drawable, faded and clipped too
  EXPECT_TRUE(list.Commands[2].Clipped);
}

// A camera rendered on request into a target, shown by interface images: the live target itself
// and a copy read back into a texture.
TEST_F(CanvasTest, AnImageShowsATextureRenderedByACamera) {
  auto& screenCamera = World->CreateGameObject("Camera").AddComponent<Camera>();
  screenCamera.SetClearFlags(CameraClearFlags::SolidColor);
  screenCamera.SetBackgroundColor({0.5f, 0.5f, 0.5f, 1});
  // The preview camera and its cube are 1000 units up, away from the screen camera, so red or blue
  // in the final picture can come only from the two textures.
  auto& preview = AddCamera(*World, {0, 1000, -3}, {0, 1000, 0});
  preview.SetClearFlags(CameraClearFlags::SolidColor);
  preview.SetBackgroundColor({0, 0, 1, 1});
  preview.SetEnabled(false);  // renders only on request
  auto& cube = World->CreateGameObject("Cube");
  cube.GetTransform().SetLocalPosition({0, 1000, 0});
  cube.AddComponent<MeshFilter>().SetSharedMesh(Cube(glm::vec4(1.0f)));
  auto material = std::make_shared<Material>("Unlit");
  material->SetRenderQueue(RenderQueue::Geometry);
  material->SetColor("_Color", {1.0f, 0.0f, 0.0f, 1.0f});
  cube.AddComponent<MeshRenderer>().SetSharedMaterial(material);

  auto target = std::make_shared<RenderTexture>(64, 64, 24, 4);
  Graphics::RenderSingleCamera(preview, target.get());
  auto copy = std::make_shared<Texture2D>(64, 64);
  // The copy is read from target after its render, while the other image shows live, which gets a
  // render of its own. Each half of the screen therefore tests a separate path.
  Graphics::CopyTexture(*target, *copy);
  auto live = std::make_shared<RenderTexture>(64, 64, 24, 1);
  Graphics::RenderSingleCamera(preview, live.get());

  auto& root = World->CreateUIObject("Canvas");
  root.AddComponent<Canvas>();
  auto& left = Ui("Live", &root.GetTransform(), {0, 0}, {0.5f, 1}, {0, 0}, {0, 0});
  Picture(left, "ui/coin").SetTexture(live);  // the texture wins over the sprite
  auto& right = Ui("Copy", &root.GetTransform(), {0.5f, 0}, {1, 1}, {0, 0}, {0, 0});
  Picture(right, "").SetTexture(copy);

  auto shot = RenderFrames(200, 100);
  // Each image is 100 wide, so 50 and 150 are their middles, where the cube is. Subtracting 45
  // gives 5 and 105, near a corner of each image, where only the preview's background shows.
  for (int x : {50, 150}) {
    EXPECT_EQ(Pixel(shot, x, 50), glm::ivec4(255, 0, 0, 255)) << "the cube at " << x;
    EXPECT_EQ(Pixel(shot, x - 45, 5), glm::ivec4(0, 0, 255, 255)) << "the background at " << x;
  }
}

}  // namespace
}  // namespace RenderTests
