/*
 * Loads TrueType fonts and turns marked-up UTF-8 text into positioned lines. Fonts are found by
 * name in one folder and kept in a mutex-guarded cache that all callers share. A text component
 * strips link tags from its string, decodes the rest into characters, breaks these into lines and
 * places the lines inside its rectangle. Each stage is computed on demand and remembered with the
 * inputs it came from, so setters need no invalidation. Link hit testing runs the other way, from
 * a screen point through the layout to a character index.
 */
#include "Engine/UI/Text.h"

#include "Utf8.h"

#include "Engine/World.h"

#include <fmt/format.h>
// The one translation unit that holds stb_truetype, with internal linkage.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace Zr::Engine::UI {

// --- Font ---------------------------------------------------------------------------------------

struct Font::Impl {
  // Info keeps pointers into these bytes, so they must stay alive and unmoved for as long as Info
  // is used.
  std::vector<unsigned char> Data;
  stbtt_fontinfo Info{};
  int Ascent = 0, Descent = 0, LineGap = 0;
  // Converts font units to pixels with size as the height of the em square. At 2048 units per em
  // and size 16 the scale is 0.0078125, so an advance of 1024 units is 8 pixels.
  float Scale(float size) const { return stbtt_ScaleForMappingEmToPixels(&Info, size); }
};

Font::Font(std::string name, std::unique_ptr<Impl> impl) : m_name(std::move(name)), m_impl(std::move(impl)) {}
Font::~Font() = default;

namespace {
std::mutex& FontMutex() {
  static std::mutex m;
  return m;
}
// Access to this path and to the font map below requires FontMutex to be held.
std::filesystem::path& FolderSetting() {
  static std::filesystem::path folder;
  return folder;
}
// A null entry records a lookup that failed.
std::map<std::string, std::shared_ptr<const Font>>& Fonts() {
  static std::map<std::string, std::shared_ptr<const Font>> fonts;
  return fonts;
}
}  // namespace

// An explicitly set folder wins over the environment variable, which wins over the built-in path.
// An empty variable counts as unset. The result is a copy, so it can be used after the lock is
// released.
std::filesystem::path Font::Folder() {
  std::lock_guard lock(FontMutex());
  if (!FolderSetting().empty()) return FolderSetting();
  if (const char* dir = std::getenv("ZR_FONT_DIR"); dir && *dir) return dir;
  return "/usr/share/fonts/truetype/dejavu";
}

void Font::SetFolder(std::filesystem::path folder) {
  std::lock_guard lock(FontMutex());
  FolderSetting() = std::move(folder);
  // The cache is keyed by name alone, so entries from the previous folder would otherwise still be
  // returned. Fonts in use elsewhere survive through their shared pointers.
  Fonts().clear();
}

// Returns null for a rejected name, an unreadable file or data that is not a usable font. Failures
// are cached as well, so a missing file is not opened again until SetFolder clears the cache.
std::shared_ptr<const Font> Font::Find(const std::string& name) {
  // A plain file name: an authored font name never reaches outside the font folder.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
    return nullptr;
  // Must come before the lock: Folder takes the same mutex, which is not recursive, so calling it
  // below would deadlock.
  const std::filesystem::path folder = Folder();
  std::lock_guard lock(FontMutex());
  if (auto it = Fonts().find(name); it != Fonts().end()) return it->second;
  std::shared_ptr<const Font> font;
  std::ifstream in(folder / (name + ".ttf"), std::ios::binary);
  if (in) {
    auto impl = std::make_unique<Impl>();
    impl->Data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file has no bytes to inspect and is given the same negative offset that marks
    // unrecognised data.
    const int offset = impl->Data.empty() ? -1 : stbtt_GetFontOffsetForIndex(impl->Data.data(), 0);
    if (offset >= 0 && stbtt_InitFont(&impl->Info, impl->Data.data(), offset)) {
      stbtt_GetFontVMetrics(&impl->Info, &impl->Ascent, &impl->Descent, &impl->LineGap);
      font = std::shared_ptr<const Font>(new Font(name, std::move(impl)));
    }
  }
  Fonts()[name] = font;
  return font;
}

float Font::Ascent(float size) const { return static_cast<float>(m_impl->Ascent) * m_impl->Scale(size); }
float Font::Descent(float size) const { return static_cast<float>(m_impl->Descent) * m_impl->Scale(size); }
float Font::LineHeight(float size) const {
  // Descent is normally negative in font units, so subtracting it adds the part below the
  // baseline: 800 - (-200) + 90 gives 1090 units.
  return static_cast<float>(m_impl->Ascent - m_impl->Descent + m_impl->LineGap) * m_impl->Scale(size);
}
float Font::Advance(char32_t c, float size) const {
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&m_impl->Info, static_cast<int>(c), &advance, &bearing);
  return static_cast<float>(advance) * m_impl->Scale(size);
}
float Font::Kerning(char32_t a, char32_t b, float size) const {
  return static_cast<float>(
             stbtt_GetCodepointKernAdvance(&m_impl->Info, static_cast<int>(a), static_cast<int>(b))) *
         m_impl->Scale(size);
}

// The offsets place the bitmap relative to the glyph's origin on the baseline with y pointing
// down, so OffsetY is usually negative. A glyph without ink, such as a space, comes back with no
// alpha data.
GlyphBitmap Font::Rasterize(char32_t c, float size) const {
  GlyphBitmap g;
  const float s = m_impl->Scale(size);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetCodepointBitmapBox(&m_impl->Info, static_cast<int>(c), s, s, &x0, &y0, &x1, &y1);
  g.Width = std::max(0, x1 - x0);
  g.Height = std::max(0, y1 - y0);
  g.OffsetX = x0;
  g.OffsetY = y0;
  if (g.Width == 0 || g.Height == 0) return g;
  g.Alpha.assign(static_cast<std::size_t>(g.Width) * static_cast<std::size_t>(g.Height), 0);
  stbtt_MakeCodepointBitmap(&m_impl->Info, g.Alpha.data(), g.Width, g.Height, g.Width, s, s,
                            static_cast<int>(c));
  return g;
}

// --- Text ---------------------------------------------------------------------------------------

namespace {

// Relies on the anchors being numbered row by row, three to a row: 5 gives row 1, column 2.
int AnchorColumn(TextAnchor a) { return static_cast<int>(a) % 3; }
int AnchorRow(TextAnchor a) { return static_cast<int>(a) / 3; }

}  // namespace

void Text::Reflect(Zr::ClassBuilder<Text>& c) {
  c.Name("Engine.UI.Text")
      .Base<Graphic>()
      .Field<&Text::m_text>("m_text")
      .Field<&Text::m_font>("m_font")
      .Field<&Text::m_fontSize>("m_fontSize")
      .Field<&Text::m_alignment>("m_alignment")
      .Field<&Text::m_wrap>("m_wrap")
      .Field<&Text::m_lineSpacing>("m_lineSpacing");
}

// The setters only store. Parse, GetFont and Layout compare against the values they last used and
// redo their work when these differ.
void Text::SetText(std::string text) { m_text = std::move(text); }
void Text::SetFontName(std::string name) { m_font = std::move(name); }
void Text::SetFontSize(float size) { m_fontSize = size; }
void Text::SetAlignment(TextAnchor alignment) { m_alignment = alignment; }
void Text::SetWrapMode(HorizontalWrapMode mode) { m_wrap = mode; }
void Text::SetLineSpacing(float spacing) { m_lineSpacing = spacing; }

// Splits the text into displayed characters and link ranges counted in characters, with End
// exclusive. For a<link="x">bc</link>d the display is abcd and link x covers 1 to 3.
void Text::Parse() const {
  if (m_parsed && m_parsedFrom == m_text) return;
  m_parsed = true;
  m_parsedFrom = m_text;
  m_display.clear();
  m_links.clear();
  // Indices into m_links rather than pointers, because adding links can reallocate the vector. The
  // last entry is the innermost open link.
  std::vector<std::size_t> open;
  std::size_t characters = 0;
  const std::string& t = m_text;
  for (std::size_t i = 0; i < t.size();) {
    if (t.compare(i, 6, "<link=") == 0) {
      // Without a closing bracket this is not a tag, and the characters are shown as ordinary
      // text.
      const std::size_t close = t.find('>', i + 6);
      if (close != std::string::npos) {
        std::string id = t.substr(i + 6, close - i - 6);
        // One matching pair of quotes is removed; an unquoted id is taken as it is.
        if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'') && id.back() == id.front())
          id = id.substr(1, id.size() - 2);
        open.push_back(m_links.size());
        m_links.push_back({std::move(id), characters, characters});
        i = close + 1;
        continue;
      }
    }
    if (t.compare(i, 7, "</link>") == 0) {
      // A closing tag with no open link is still left out of the display.
      if (!open.empty()) {
        m_links[open.back()].End = characters;
        open.pop_back();
      }
      i += 7;
      continue;
    }
    m_display += t[i];
    // Counts only the first byte of each UTF-8 sequence, so link ranges line up with the decoded
    // characters rather than with bytes.
    if ((static_cast<unsigned char>(t[i]) >> 6) != 2) ++characters;  // not a continuation byte
    ++i;
  }
  // Links that were never closed run to the end of the text.
  for (std::size_t index : open) m_links[index].End = characters;
  m_characters = Decode(m_display);
}

const std::string& Text::DisplayText() const {
  Parse();
  return m_display;
}

const std::vector<char32_t>& Text::Characters() const {
  Parse();
  return m_characters;
}

const std::vector<TextLink>& Text::Links() const {
  Parse();
  return m_links;
}

const Font* Text::GetFont() const {
  // Looks the font up when the name changes. A failed lookup is logged once and not repeated for
  // the same name, so a missing font does not flood the log. The returned pointer is kept alive by
  // m_fontCache.
  if (m_fontCacheName != m_font || (!m_fontCache && !m_fontMissingLogged)) {
    m_fontCacheName = m_font;
    m_fontCache = Font::Find(m_font);
    m_fontMissingLogged = false;
  }
  if (!m_fontCache && !m_fontMissingLogged) {
    m_fontMissingLogged = true;
    GetWorld().Log().Error(
        fmt::format("Text of '{0}': no font '{1}' in '{2}'", Name(), m_font, Font::Folder().string()));
  }
  return m_fontCache.get();
}

// Breaks the text into lines with positions starting at x = 0; Layout moves them into the
// rectangle. Without a font or characters the layout is empty. A width of zero or less turns
// wrapping off.
TextLayout Text::Build(float width, bool wrap) const {
  TextLayout layout;
  Parse();
  const Font* font = GetFont();
  if (!font || m_characters.empty()) return layout;
  const float size = m_fontSize;
  const std::vector<char32_t>& c = m_characters;
  auto advance = [&](std::size_t i, std::size_t lineStart) {
    // The first character of a line has no kerning, as its predecessor is on another line.
    return font->Advance(c[i], size) + (i > lineStart ? font->Kerning(c[i - 1], c[i], size) : 0.0f);
  };
  // Trailing spaces are dropped, so they do not count towards the width or shift aligned text.
  // CharacterX gets one entry more than there are characters, the last being the line's right
  // edge.
  auto emit = [&](std::size_t first, std::size_t end) {
    while (end > first && c[end - 1] == U' ') --end;
    TextLine line;
    line.FirstCharacter = first;
    float x = 0.0f;
    for (std::size_t i = first; i < end; ++i) {
      x += i > first ? font->Kerning(c[i - 1], c[i], size) : 0.0f;
      line.CharacterX.push_back(x);
      x += font->Advance(c[i], size);
      Encode(c[i], line.Text);
    }
    line.CharacterX.push_back(x);
    line.Width = x;
    layout.Lines.push_back(std::move(line));
  };
  // The comparison includes the end, so text ending in a newline gets a final empty line.
  for (std::size_t start = 0; start <= c.size();) {
    std::size_t end = start;
    while (end < c.size() && c[end] != U'\n') ++end;
    std::size_t lineStart = start, lastSpace = std::string::npos;
    float x = 0.0f;
    for (std::size_t i = start; i < end; ++i) {
      float step = advance(i, lineStart);
      // Spaces never cause a break, and the first character of a line always stays, so even a very
      // narrow width makes progress. With advances of 10, no kerning and a width of 35, "ab cd"
      // breaks at c, where 30 + 10 exceeds 35, giving "ab" and "cd".
      if (wrap && width > 0.0f && c[i] != U' ' && i > lineStart && x + step > width) {
        const bool atSpace = lastSpace != std::string::npos;
        emit(lineStart, atSpace ? lastSpace : i);
        lineStart = atSpace ? lastSpace + 1 : i;
        lastSpace = std::string::npos;
        x = 0.0f;
        // The part of the word already passed moves to the new line, so its width is measured
        // again from the new start.
        for (std::size_t k = lineStart; k < i; ++k) x += advance(k, lineStart);
        step = advance(i, lineStart);
      }
      if (c[i] == U' ') lastSpace = i;
      x += step;
    }
    emit(lineStart, end);
    start = end + 1;
  }
  layout.LineHeight = font->LineHeight(size) * m_lineSpacing;
  float widest = 0.0f;
  for (const TextLine& line : layout.Lines) widest = std::max(widest, line.Width);
  layout.Size = {widest, layout.LineHeight * static_cast<float>(layout.Lines.size())};
  return layout;
}

const TextLayout& Text::Layout() const {
  const RectTransform* rect = GetRectTransform();
  const Zr::Engine::Rect r = rect ? rect->GetRect() : Zr::Engine::Rect{};
  Key key{m_text, m_font, m_fontSize, m_lineSpacing, m_alignment, m_wrap, r.Size()};
  if (m_hasLayout && key == m_layoutKey) return m_layout;
  m_layout = Build(r.Width, m_wrap == HorizontalWrapMode::Wrap);
  if (const Font* font = m_layout.Lines.empty() ? nullptr : GetFont()) {
    const float ascent = font->Ascent(m_fontSize);
    const float blockHeight = m_layout.Size.y;
    const int row = AnchorRow(m_alignment), column = AnchorColumn(m_alignment);
    // Y points up, so lines are placed downwards from the top edge. A block 40 high centred in a
    // rectangle from 0 to 100 has its top at 100 - 30 = 70.
    const float top = r.Y + r.Height -
                      (row == 0   ? 0.0f
                       : row == 1 ? (r.Height - blockHeight) * 0.5f
                                  : r.Height - blockHeight);
    for (std::size_t i = 0; i < m_layout.Lines.size(); ++i) {
      TextLine& line = m_layout.Lines[i];
      const float free = r.Width - line.Width;
      const float x = r.X + (column == 0 ? 0.0f : column == 1 ? free * 0.5f : free);
      // The origin lies on the baseline, one ascent below the line's top. CharacterX is shifted by
      // the same x, so both are in the rectangle's local space.
      line.Origin = {x, top - ascent - m_layout.LineHeight * static_cast<float>(i)};
      for (float& cx : line.CharacterX) cx += x;
    }
  }
  m_layoutKey = std::move(key);
  m_hasLayout = true;
  return m_layout;
}

// The returned pointer refers into m_links and is valid only until the text is parsed again.
const TextLink* Text::LinkAt(glm::vec2 screen) const {
  const RectTransform* rect = GetRectTransform();
  glm::vec2 local;
  if (!rect || !ScreenSpace::ScreenToLocal(*rect, screen, local)) return nullptr;
  const TextLayout& layout = Layout();
  const Font* font = layout.Lines.empty() ? nullptr : GetFont();
  if (!font) return nullptr;
  const float ascent = font->Ascent(m_fontSize);
  for (const TextLine& line : layout.Lines) {
    const float top = line.Origin.y + ascent, bottom = top - layout.LineHeight;
    // An empty line has a single CharacterX entry and nothing to hit.
    if (local.y > top || local.y < bottom || line.CharacterX.size() < 2) continue;
    if (local.x < line.CharacterX.front() || local.x >= line.CharacterX.back()) return nullptr;
    // Finds the first edge right of the point; the character is the one before it. With edges 0,
    // 10, 20 and x = 12 that edge is number 2, so character 1 is hit. The bounds check above
    // guarantees that such an edge exists and is not the first.
    auto next = std::upper_bound(line.CharacterX.begin(), line.CharacterX.end(), local.x);
    const std::size_t character =
        line.FirstCharacter + static_cast<std::size_t>(next - line.CharacterX.begin() - 1);
    for (const TextLink& link : Links())
      if (character >= link.First && character < link.End) return &link;
    return nullptr;
  }
  return nullptr;
}

// Measured without wrapping, so only newlines break lines. Both preferred sizes build a temporary
// layout and leave the cached one alone.
float Text::PreferredWidth() const { return Build(0.0f, false).Size.x; }

float Text::PreferredHeight() const {
  const RectTransform* rect = GetRectTransform();
  // The height depends on the current width when wrapping; without a rectangle the width is 0 and
  // nothing wraps.
  return Build(rect ? rect->GetRect().Width : 0.0f, m_wrap == HorizontalWrapMode::Wrap).Size.y;
}

}  // namespace Zr::Engine::UI
