/*
 * Wraps stb_truetype to load a TrueType face, measure and rasterise its glyphs, and lay out text
 * in a rectangle. The loaders end in FromMemory, which keeps the font bytes beside the parsed
 * tables; after that the metrics are font units multiplied by Scale. Text passes through
 * DecodeUtf8 first, then Layout splits it into lines and places each glyph using the same Advance
 * and Kerning that MeasureWidth adds up.
 */
#include "Engine/Font.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <stb_truetype.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace Engine {

// Info keeps a pointer into Data, so the bytes must stay in place and unchanged for as long as the
// face is used.
struct FontFace::Impl {
  std::vector<std::uint8_t> Data;
  stbtt_fontinfo Info{};
  int Ascent = 0, Descent = 0, LineGap = 0;
};

FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::FromMemory(std::vector<std::uint8_t> data, std::string name) {
  std::shared_ptr<FontFace> f(new FontFace());
  f->m_impl = std::make_unique<Impl>();
  // The bytes move to their final home before stb sees them, because stbtt_InitFont records their
  // address.
  f->m_impl->Data = std::move(data);
  f->m_name = std::move(name);
  auto& d = f->m_impl->Data;
  // Empty data becomes offset -1, so it takes the same failure path as an unrecognised font
  // without stb reading from it.
  const int offset = d.empty() ? -1 : stbtt_GetFontOffsetForIndex(d.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&f->m_impl->Info, d.data(), offset))
    throw Zr::FormatException(fmt::format("'{0}' is not a TrueType font", f->m_name));
  stbtt_GetFontVMetrics(&f->m_impl->Info, &f->m_impl->Ascent, &f->m_impl->Descent, &f->m_impl->LineGap);
  return f;
}

std::shared_ptr<FontFace> FontFace::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Zr::Exception(fmt::format("Cannot read the font '{0}'", file.string()));
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FromMemory(std::move(data), file.stem().string());
}

// Loads the face on first use and shares it afterwards, with the lock keeping two threads from
// loading it at once. If Load throws, the pointer stays null and the next call tries again.
std::shared_ptr<FontFace> FontFace::Default() {
  static std::mutex lock;
  static std::shared_ptr<FontFace> font;
  std::lock_guard l(lock);
  if (!font) {
    const char* dir = std::getenv("ZR_FONT_DIR");
    std::filesystem::path folder = dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
    font = Load(folder / "DejaVuSans.ttf");
  }
  return font;
}

// The size is the pixel distance from ascent to descent, not the em size, because that is what
// stbtt_ScaleForPixelHeight fits.
float FontFace::Scale(float size) const noexcept { return stbtt_ScaleForPixelHeight(&m_impl->Info, size); }
float FontFace::Ascent(float size) const noexcept { return static_cast<float>(m_impl->Ascent) * Scale(size); }
float FontFace::Descent(float size) const noexcept {
  return static_cast<float>(m_impl->Descent) * Scale(size);
}
// Descent is normally negative, below the baseline, so subtracting it adds to the height.
float FontFace::LineHeight(float size) const noexcept {
  return static_cast<float>(m_impl->Ascent - m_impl->Descent + m_impl->LineGap) * Scale(size);
}

float FontFace::Advance(std::uint32_t cp, float size) const {
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&m_impl->Info, static_cast<int>(cp), &advance, &bearing);
  return static_cast<float>(advance) * Scale(size);
}

float FontFace::Kerning(std::uint32_t left, std::uint32_t right, float size) const {
  return static_cast<float>(
             stbtt_GetCodepointKernAdvance(&m_impl->Info, static_cast<int>(left), static_cast<int>(right))) *
         Scale(size);
}

bool FontFace::HasGlyph(std::uint32_t cp) const {
  // Glyph index 0 is TrueType's missing-glyph entry.
  return stbtt_FindGlyphIndex(&m_impl->Info, static_cast<int>(cp)) != 0;
}

// The offsets come from stb's y-down box relative to the baseline origin, so OffsetY is negative
// for a glyph rising above the baseline, whereas Layout counts y upwards.
GlyphBitmap FontFace::Rasterize(std::uint32_t cp, float size) const {
  GlyphBitmap g;
  const float s = Scale(size);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetCodepointBitmapBox(&m_impl->Info, static_cast<int>(cp), s, s, &x0, &y0, &x1, &y1);
  g.Width = std::max(0, x1 - x0);
  g.Height = std::max(0, y1 - y0);
  g.OffsetX = x0;
  g.OffsetY = y0;
  // A blank glyph such as a space returns with its offsets and an empty Alpha.
  if (g.Width == 0 || g.Height == 0) return g;
  g.Alpha.assign(static_cast<std::size_t>(g.Width) * g.Height, 0);
  stbtt_MakeCodepointBitmap(&m_impl->Info, g.Alpha.data(), g.Width, g.Height, g.Width, s, s,
                            static_cast<int>(cp));
  return g;
}

// Turns each malformed byte into U+FFFD and moves on by one byte, so decoding resumes at the next
// possible character. For example C3 A9 gives (3 << 6) | 0x29 = 0xE9, while the overlong C0 80
// gives two replacements.
std::vector<std::uint32_t> FontFace::DecodeUtf8(std::string_view text) {
  std::vector<std::uint32_t> out;
  // Each step consumes at least one byte, so the byte count is an upper bound on the codepoints.
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
      len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
      std::uint32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      // A sequence cut off by the end of the text fails here, before its missing bytes are read.
      bool ok = i + len <= n;
      for (std::size_t k = 1; ok && k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (p[i + k] & 0x3F);
      }
      // The smallest value that needs this many bytes; anything lower is an overlong form and is
      // rejected along with surrogates and values past 0x10FFFF.
      const std::uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      if (ok && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
      } else {
        len = 1;
      }
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

float FontFace::MeasureWidth(std::string_view utf8, float size) const {
  auto cps = DecodeUtf8(utf8);
  float w = 0.0f;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    w += Advance(cps[i], size);
    if (i + 1 < cps.size()) w += Kerning(cps[i], cps[i + 1], size);
  }
  return w;
}

// Works in two passes: the first cuts the text into lines with their widths, the second aligns the
// block and emits glyphs. The y axis points up, so lines run towards smaller y. An empty text
// still yields one empty line.
std::vector<GlyphPlacement> FontFace::Layout(std::string_view utf8, const Rect& rect,
                                             const TextLayoutSettings& s) const {
  const auto cps = DecodeUtf8(utf8);
  struct Line {
    std::size_t Begin, End;  // codepoint range, without the break
    float Width;
  };
  std::vector<Line> lines;
  auto widthOf = [&](std::size_t b, std::size_t e) {
    float w = 0.0f;
    for (std::size_t i = b; i < e; ++i) {
      w += Advance(cps[i], s.FontSize);
      if (i + 1 < e) w += Kerning(cps[i], cps[i + 1], s.FontSize);
    }
    return w;
  };
  std::size_t begin = 0;
  while (begin <= cps.size()) {
    std::size_t end = begin;
    while (end < cps.size() && cps[end] != '\n') ++end;
    // One paragraph [begin, end): break at spaces when wrapping.
    std::size_t start = begin;
    while (true) {
      // The 0.01 tolerance keeps rounding from wrapping text that exactly fills the rectangle.
      if (!s.Wrap || widthOf(start, end) <= rect.Width + 0.01f) {
        lines.push_back({start, end, widthOf(start, end)});
        break;
      }
      // The value end stands for "none found" in both variables.
      std::size_t cut = end, lastSpace = end;
      float w = 0.0f;
      for (std::size_t i = start; i < end; ++i) {
        w += Advance(cps[i], s.FontSize);
        if (cps[i] == ' ') lastSpace = i;
        if (w > rect.Width + 0.01f) {
          cut = i;
          break;
        }
      }
      // Prefers the last space seen, otherwise cuts before the glyph that overflowed, but takes at
      // least one glyph so the loop advances in a very narrow rectangle. With glyphs 10 wide and a
      // width of 35, "ab cd" overflows at 'c'; the space at 2 ends the line "ab" and "cd" follows.
      std::size_t lineEnd = lastSpace != end && lastSpace > start ? lastSpace : std::max(cut, start + 1);
      lines.push_back({start, lineEnd, widthOf(start, lineEnd)});
      start = lineEnd;
      while (start < end && cps[start] == ' ') ++start;
      // Spaces trailing at the end of a paragraph are dropped instead of opening another line.
      if (start >= end) break;
    }
    // A final line break leaves begin equal to the text's length, which passes the loop condition
    // once more and adds an empty last line.
    if (end >= cps.size()) break;
    begin = end + 1;
  }
  const float lineHeight = LineHeight(s.FontSize) * s.LineSpacing;
  const float ascent = Ascent(s.FontSize);
  const float descent = -Descent(s.FontSize);
  const float blockHeight =
      lines.empty() ? 0.0f : lineHeight * static_cast<float>(lines.size() - 1) + ascent + descent;
  // Alignment is read as a 3 by 3 grid: the remainder picks left, centre or right, the quotient
  // top, middle or bottom.
  const int column = static_cast<int>(s.Alignment) % 3;
  const int row = static_cast<int>(s.Alignment) / 3;
  float top = rect.Y + rect.Height;  // upper edge of the block
  // With Y 0, height 100 and a block of 40, top is 70 and the block ends at 30, leaving 30 on both
  // sides.
  if (row == 1) top = rect.Y + (rect.Height + blockHeight) * 0.5f;
  if (row == 2) top = rect.Y + blockHeight;
  std::vector<GlyphPlacement> out;
  float baseline = top - ascent;
  for (auto& line : lines) {
    float x = rect.X;
    if (column == 1) x = rect.X + (rect.Width - line.Width) * 0.5f;
    if (column == 2) x = rect.X + rect.Width - line.Width;
    for (std::size_t i = line.Begin; i < line.End; ++i) {
      // Spaces produce no placement but still move x.
      if (cps[i] != ' ') out.push_back({cps[i], {x, baseline}});
      x += Advance(cps[i], s.FontSize);
      if (i + 1 < line.End) x += Kerning(cps[i], cps[i + 1], s.FontSize);
    }
    baseline -= lineHeight;
  }
  return out;
}

}  // namespace Engine
