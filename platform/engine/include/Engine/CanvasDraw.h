#pragma once
// Drawing of the screen canvases: what the interface elements hold (images with their sprites,
// texts as laid out, colours, tints, canvas-group alpha, mask clips) becomes one list of quads and
// glyph runs per frame, which goes to the render backend as it is.
//
// Order: root canvases by sorting order (stable, ties in scene order), then each canvas's
// hierarchy depth first, a parent before its children and children in order, so later siblings
// cover earlier ones. Objects that are not active in the hierarchy and disabled elements draw
// nothing, nor does anything of alpha 0. An image whose sprite has a border is drawn nine-sliced.
// Other drawables implement ICanvasGraphic; they draw with the clip of the masks above them and
// the alpha of the canvas groups above them. A world-space canvas is drawn over the scene as its
// world camera sees it (corners projected; no depth test against the scene).
#include "Engine/RectTransform.h"
#include "Engine/Sprite.h"
#include "Engine/Texture.h"
#include "Engine/UI/Text.h"

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <vector>

namespace Zr::Engine {

class Canvas;
class World;

enum class ImageType { Simple = 0, Sliced = 1 };

// A glyph placed on its baseline: the pen position in the text's own space (y up).
struct GlyphPlacement {
  char32_t Codepoint = 0;
  glm::vec2 Origin{0.0f};
};

struct CanvasDrawCommand {
  enum class Kind { Quad = 0, Text = 1 };
  Kind Type = Kind::Quad;
  glm::vec4 Color{1.0f};
  bool Clipped = false;
  Rect Clip;  // screen pixels, lower-left origin
  // Quad: corners in screen pixels (lower-left, upper-left, upper-right, lower-right) and their
  // texture coordinates; no texture is plain white.
  std::array<glm::vec2, 4> Corners{};
  std::array<glm::vec2, 4> UVs{};
  std::shared_ptr<Texture> TextureData;
  // Text: glyphs in the text's own space, placed on screen as Origin + x AxisX + y AxisY.
  std::shared_ptr<const UI::Font> Font;
  float FontSize = 0.0f;   // em size in the text's own space
  float PixelSize = 0.0f;  // em size on screen, for rasterising
  std::vector<GlyphPlacement> Glyphs;
  glm::vec2 Origin{0.0f}, AxisX{1.0f, 0.0f}, AxisY{0.0f, 1.0f};
};

struct CanvasDrawList {
  std::vector<CanvasDrawCommand> Commands;

  // The root canvas being drawn (set by the traversal): a world-space one has its corners
  // projected through its world camera onto the screen.
  const Canvas* Space = nullptr;
  // The clip and alpha a custom drawable is drawn with (set by the traversal).
  bool Clipped = false;
  Rect Clip;
  float Alpha = 1.0f;

  // A rect transform's whole rectangle with a sprite (none: plain colour). Sliced keeps the
  // sprite's border at `borderScale` rect units per texture pixel (so it scales with the canvas).
  void AddImage(const RectTransform& rect, const Sprite* sprite, const glm::vec4& color,
                ImageType type = ImageType::Simple, float borderScale = 1.0f);
  // A quad in the rect transform's own space with texture coordinates (min, max).
  void AddQuad(const RectTransform& rect, const Rect& local, std::shared_ptr<Texture> texture,
               const glm::vec2& uvMin, const glm::vec2& uvMax, const glm::vec4& color);
  // The glyphs of a text element as it laid them out, in its draw colour.
  void AddText(const UI::Text& text);
  void Clear() noexcept { Commands.clear(); }
};

// A drawable other than the interface elements (a picture of a render texture, a minimap).
class ICanvasGraphic {
 public:
  virtual ~ICanvasGraphic() = default;
  virtual void PopulateCanvas(CanvasDrawList& list) = 0;
};

// The draw list of every screen canvas of the world, in drawing order.
void BuildCanvasDrawList(World& world, CanvasDrawList& list);

}  // namespace Zr::Engine
