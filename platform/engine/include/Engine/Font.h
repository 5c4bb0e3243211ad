#pragma once
// TrueType fonts (DejaVu Sans by default): metrics, layout of text in a rectangle, and glyph
// bitmaps for the render backend's atlas.
#include "Engine/RectTransform.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

struct TextLayoutSettings {
  float FontSize = 14.0f;  // pixels from the highest ascender to the lowest descender
  TextAnchor Alignment = TextAnchor::UpperLeft;
  bool Wrap = true;          // break lines at spaces to fit the width
  float LineSpacing = 1.0f;  // times the font's line height
};

// A glyph placed on its baseline: the pen position in the rectangle's space (y up).
struct GlyphPlacement {
  std::uint32_t Codepoint = 0;
  glm::vec2 Origin{0.0f};
};

struct GlyphBitmap {
  int Width = 0, Height = 0;
  // Top-left corner relative to the pen position, in pixels, y down.
  int OffsetX = 0, OffsetY = 0;
  std::vector<std::uint8_t> Alpha;  // rows from the top
};

class FontFace {
 public:
  // Throws Zr::Exception when the file cannot be read, Zr::FormatException when it is no font.
  static std::shared_ptr<FontFace> Load(const std::filesystem::path& file);
  static std::shared_ptr<FontFace> FromMemory(std::vector<std::uint8_t> data, std::string name);
  // DejaVu Sans from the system's font folder ($ZR_FONT_DIR, else
  // /usr/share/fonts/truetype/dejavu), loaded once.
  static std::shared_ptr<FontFace> Default();

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& Name() const noexcept { return m_name; }
  // Metrics at a font size (see TextLayoutSettings::FontSize), in pixels.
  float Ascent(float size) const noexcept;
  float Descent(float size) const noexcept;  // negative: below the baseline
  float LineHeight(float size) const noexcept;
  float Advance(std::uint32_t codepoint, float size) const;
  float Kerning(std::uint32_t left, std::uint32_t right, float size) const;
  bool HasGlyph(std::uint32_t codepoint) const;
  // Width of one line (no wrapping).
  float MeasureWidth(std::string_view utf8, float size) const;
  GlyphBitmap Rasterize(std::uint32_t codepoint, float size) const;

  // Glyphs of the text placed inside `rect` (a rectangle in the text's own space, y up); line
  // breaks at '\n' and, when wrapping, at the last space that fits. Invalid UTF-8 shows U+FFFD.
  std::vector<GlyphPlacement> Layout(std::string_view utf8, const Rect& rect,
                                     const TextLayoutSettings& settings) const;

  // Decodes UTF-8; invalid bytes become U+FFFD.
  static std::vector<std::uint32_t> DecodeUtf8(std::string_view text);

 private:
  FontFace() = default;
  float Scale(float size) const noexcept;

  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::string m_name;
};

}  // namespace Engine
