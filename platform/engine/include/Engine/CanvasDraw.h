#pragma once
// Drawing of the screen canvases. Interface elements hold plain data (sprites, colours, texts)
// and add what they show to a CanvasDrawList when the frame renders; the list goes to the
// render backend as it is.
//
// Order: root canvases by SortingOrder (stable, ties in scene order), then each canvas's
// hierarchy depth first, a parent before its children and children in order, so later
// siblings cover earlier ones. Objects that are not active in the hierarchy draw nothing.
// ICanvasClipper components (scroll-view viewports) clip their object's descendants to their
// screen rectangle, nested clips intersect; ICanvasAlphaSource components (canvas groups)
// multiply the alpha of everything below them, and an alpha of 0 skips the subtree.
#include "Engine/Font.h"
#include "Engine/RectTransform.h"
#include "Engine/Sprite.h"
#include "Engine/Texture.h"

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace Engine {

class World;

enum class ImageType { Simple = 0, Sliced = 1 };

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
  std::shared_ptr<FontFace> Font;
  float PixelSize = 0.0f;  // raster size on screen
  float FontSize = 0.0f;   // size in the text's own space
  std::vector<GlyphPlacement> Glyphs;
  glm::vec2 Origin{0.0f}, AxisX{1.0f, 0.0f}, AxisY{0.0f, 1.0f};
};

struct CanvasDrawList {
  std::vector<CanvasDrawCommand> Commands;

  // The current clip and alpha (set by the traversal; elements only read them).
  bool Clipped = false;
  Rect Clip;
  float Alpha = 1.0f;

  // A rectangle of a rect transform (its whole rect, in its own space) with a sprite or none.
  // Sliced keeps the sprite's border at `borderScale` screen pixels per texture pixel.
  void AddImage(const RectTransform& rect, const Sprite* sprite, const glm::vec4& color,
                ImageType type = ImageType::Simple, float borderScale = 1.0f);
  // A quad in the rect transform's own space with texture coordinates (min, max).
  void AddQuad(const RectTransform& rect, const Rect& local, std::shared_ptr<Texture> texture,
               const glm::vec2& uvMin, const glm::vec2& uvMax, const glm::vec4& color);
  // Text laid out in the rect transform's rectangle.
  void AddText(const RectTransform& rect, std::string_view utf8, std::shared_ptr<FontFace> font,
               const TextLayoutSettings& settings, const glm::vec4& color);
  void Clear() noexcept { Commands.clear(); }
};

class ICanvasGraphic {
 public:
  virtual ~ICanvasGraphic() = default;
  virtual void PopulateCanvas(CanvasDrawList& list) = 0;
};

class ICanvasClipper {
 public:
  virtual ~ICanvasClipper() = default;
  // The clip rectangle in screen pixels; false clips nothing.
  virtual bool GetClipRect(Rect& screenRect) const = 0;
};

class ICanvasAlphaSource {
 public:
  virtual ~ICanvasAlphaSource() = default;
  virtual float CanvasAlpha() const = 0;
};

// The draw list of every screen canvas of the world, in drawing order.
void BuildCanvasDrawList(World& world, CanvasDrawList& list);

// The screen rectangle (axis-aligned bounds of its corners) of a rect transform.
Rect ScreenRectOf(const RectTransform& rect);

}  // namespace Engine
