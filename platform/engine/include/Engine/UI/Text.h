#pragma once
// Text elements and the font metrics that lay them out. Layout measures with the same font file
// drawing will use (DejaVu Sans by default), so headless layout matches what is shown.
#include "Engine/UI/Graphic.h"
#include "Engine/UI/LayoutElement.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine::UI {

// One glyph rasterised for drawing.
struct GlyphBitmap {
  int Width = 0, Height = 0;
  // Top-left corner relative to the pen position, in pixels, y down.
  int OffsetX = 0, OffsetY = 0;
  std::vector<unsigned char> Alpha;  // rows from the top
};

// A TrueType font's metrics. Sizes are the em size in interface units.
class Font {
 public:
  // "<name>.ttf" in the font folder, loaded once; null when the file is missing or no font.
  static std::shared_ptr<const Font> Find(const std::string& name);
  // The folder fonts are read from: $ZR_FONT_DIR when set, else the system's DejaVu folder.
  static std::filesystem::path Folder();
  static void SetFolder(std::filesystem::path folder);

  const std::string& Name() const noexcept { return m_name; }
  // Above the baseline (positive) and below it (negative).
  float Ascent(float size) const;
  float Descent(float size) const;
  // Baseline to baseline.
  float LineHeight(float size) const;
  float Advance(char32_t c, float size) const;
  float Kerning(char32_t a, char32_t b, float size) const;
  // The glyph's coverage at an em size of `size` pixels (for the render backend's atlas).
  GlyphBitmap Rasterize(char32_t c, float size) const;

  ~Font();
  struct Impl;

 private:
  Font(std::string name, std::unique_ptr<Impl> impl);
  std::string m_name;
  std::unique_ptr<Impl> m_impl;
};

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };

// A line as laid out in the rect's local space (origin at the pivot, y up).
struct TextLine {
  std::string Text;        // UTF-8, without markup
  glm::vec2 Origin{0.0f};  // left end of the baseline
  float Width = 0.0f;
  std::size_t FirstCharacter = 0;  // index of its first character in the whole text
  std::vector<float> CharacterX;   // left edge of each character, then the line's right end
};

// A link of the text's markup, <link="id">shown text</link>, by character range.
struct TextLink {
  std::string Id;
  std::size_t First = 0, End = 0;
};

struct TextLayout {
  std::vector<TextLine> Lines;
  float LineHeight = 0.0f;
  glm::vec2 Size{0.0f};  // of the laid-out block
};

class Text final : public Graphic, public ILayoutElement {
 public:
  const std::string& GetText() const noexcept { return m_text; }
  void SetText(std::string text);
  const std::string& FontName() const noexcept { return m_font; }
  void SetFontName(std::string name);
  float FontSize() const noexcept { return m_fontSize; }
  void SetFontSize(float size);
  TextAnchor Alignment() const noexcept { return m_alignment; }
  void SetAlignment(TextAnchor alignment);
  HorizontalWrapMode WrapMode() const noexcept { return m_wrap; }
  void SetWrapMode(HorizontalWrapMode mode);
  float LineSpacing() const noexcept { return m_lineSpacing; }
  void SetLineSpacing(float spacing);

  // The text as shown (link markup removed) and its links.
  const std::string& DisplayText() const;
  // The code points of the text as shown; a line's FirstCharacter indexes into them.
  const std::vector<char32_t>& Characters() const;
  const std::vector<TextLink>& Links() const;
  // The lines laid out in the current rect (cached until the text, the font or the rect's size
  // changes). Empty, with an error logged once, when the font cannot be found.
  const TextLayout& Layout() const;
  // The link under a screen point, or null.
  const TextLink* LinkAt(glm::vec2 screen) const;

  // Preferred width: the widest line without wrapping; preferred height: the lines at the
  // rect's current width.
  float MinWidth() const override { return 0.0f; }
  float PreferredWidth() const override;
  float MinHeight() const override { return 0.0f; }
  float PreferredHeight() const override;

  static constexpr const char* DefaultFont = "DejaVuSans";
  static void Reflect(Zr::ClassBuilder<Text>& c);

 private:
  struct Key {
    std::string Text, Font;
    float Size = 0, Spacing = 0;
    TextAnchor Alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode Wrap = HorizontalWrapMode::Wrap;
    glm::vec2 RectSize{-1.0f};
    bool operator==(const Key&) const = default;
  };
  void Parse() const;
  TextLayout Build(float width, bool wrap) const;
  const Font* GetFont() const;

  std::string m_text;
  std::string m_font = DefaultFont;
  float m_fontSize = 14.0f;
  TextAnchor m_alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode m_wrap = HorizontalWrapMode::Wrap;
  float m_lineSpacing = 1.0f;

  // Caches. Templates fill the fields directly, so every input is compared, not tracked.
  mutable std::string m_parsedFrom;
  mutable bool m_parsed = false;
  mutable std::string m_display;
  mutable std::vector<char32_t> m_characters;
  mutable std::vector<TextLink> m_links;
  mutable TextLayout m_layout;
  mutable Key m_layoutKey;
  mutable bool m_hasLayout = false;
  mutable std::shared_ptr<const Font> m_fontCache;
  mutable std::string m_fontCacheName;
  mutable bool m_fontMissingLogged = false;
};

}  // namespace Zr::Engine::UI
