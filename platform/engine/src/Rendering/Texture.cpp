/*
 * Holds texture pixels in main memory and checks the sizes of 2D, volume and render textures. The
 * Texture constructor checks width and height before a derived class allocates its store.
 * Texture2D is filled from an encoded picture or by SetPixels32, and single pixels can be read or
 * set only while it is readable. Apply marks a new version, and ReleasePixels empties the store
 * and ends access until SetPixels32 fills it again.
 */
#include "Engine/Texture.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Zr::Engine {

namespace {
void CheckSize(int w, int h) {
  if (w < 1 || h < 1)
    throw Zr::ArgumentOutOfRangeException(fmt::format("Texture size {0} x {1} is not positive", w, h));
  // The limit is 2^26 pixels: 8192 x 8192 just passes, 8193 x 8192 does not. The product is taken
  // in 64 bits because two large ints would overflow.
  if (static_cast<long long>(w) * h > (1ll << 26))
    throw Zr::ArgumentOutOfRangeException(fmt::format("Texture size {0} x {1} is too large", w, h));
}
}  // namespace

Texture::Texture(int width, int height) : m_width(width), m_height(height) { CheckSize(width, height); }

std::shared_ptr<Texture> Texture::FromText(const std::string& text, const std::string& address) {
  return Texture2D::FromText(text, address);
}

// The base constructor has already rejected bad sizes, so this allocation is bounded. The bytes
// start at zero, which in RGBA32 is transparent black.
Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipmaps)
    : Texture(width, height), m_format(format), m_mipmaps(mipmaps) {
  m_pixels.assign(static_cast<std::size_t>(width) * height * BytesPerPixel(), 0);
}

// Asks the decoder for four channels whatever the source has, so the result is RGBA32. stb_image
// takes the length as an int, hence the first check.
std::shared_ptr<Texture2D> Texture2D::FromPng(const std::uint8_t* data, std::size_t size,
                                              const std::string& name) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Zr::FormatException(fmt::format("Texture '{0}': the picture is too large", name));
  int w = 0, h = 0, n = 0;
  // The size first: a small file can claim a picture too large to decode.
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &n))
    throw Zr::FormatException(fmt::format("Texture '{0}': {1}", name, stbi_failure_reason()));
  CheckSize(w, h);
  unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
  if (!pixels) throw Zr::FormatException(fmt::format("Texture '{0}': {1}", name, stbi_failure_reason()));
  std::shared_ptr<Texture2D> t;
  // The decoded buffer has no owner object, so if the allocation throws it must be freed by hand.
  try {
    t = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false);
  } catch (...) {
    stbi_image_free(pixels);
    throw;
  }
  // Rows from the bottom, as GL textures store them.
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  // With h = 3, row 0 comes from source row 2, row 1 from row 1 and row 2 from row 0.
  for (int y = 0; y < h; ++y)
    std::memcpy(t->m_pixels.data() + static_cast<std::size_t>(y) * row,
                pixels + static_cast<std::size_t>(h - 1 - y) * row, row);
  stbi_image_free(pixels);
  t->m_name = name;
  return t;
}

std::shared_ptr<Texture2D> Texture2D::FromText(const std::string& text, const std::string& address) {
  return FromPng(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), address);
}

// Needs exactly width x height colours and copies them as raw bytes, four per pixel. It also makes
// a released texture readable again.
void Texture2D::SetPixels32(const std::vector<Color32>& pixels) {
  if (m_format != TextureFormat::RGBA32)
    throw Zr::InvalidOperationException("SetPixels32 needs an RGBA texture");
  if (pixels.size() != static_cast<std::size_t>(m_width) * m_height)
    throw Zr::ArgumentException(
        fmt::format("{0} pixels for a {1} x {2} texture", pixels.size(), m_width, m_height));
  m_pixels.resize(pixels.size() * 4);
  std::memcpy(m_pixels.data(), pixels.data(), m_pixels.size());
  m_readable = true;
}

std::vector<Color32> Texture2D::GetPixels32() const {
  std::vector<Color32> out(static_cast<std::size_t>(m_width) * m_height);
  if (!m_readable) throw Zr::InvalidOperationException(fmt::format("Texture '{0}' is not readable", m_name));
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (m_format == TextureFormat::RGBA32)
      std::memcpy(&out[i], &m_pixels[i * 4], 4);
    else
      out[i] = {m_pixels[i], m_pixels[i], m_pixels[i], 255};
  }
  return out;
}

// Coordinates outside the picture are clamped to the nearest edge, whereas SetPixel ignores them.
// Pixels lie row by row: in a texture 4 wide, (1, 2) is index 9, which in RGBA32 starts at byte
// 36.
Color32 Texture2D::GetPixel(int x, int y) const {
  if (!m_readable) throw Zr::InvalidOperationException(fmt::format("Texture '{0}' is not readable", m_name));
  x = std::clamp(x, 0, m_width - 1);
  y = std::clamp(y, 0, m_height - 1);
  std::size_t i = static_cast<std::size_t>(y) * m_width + x;
  if (m_format == TextureFormat::R8) return {m_pixels[i], m_pixels[i], m_pixels[i], 255};
  Color32 c;
  std::memcpy(&c, &m_pixels[i * 4], 4);
  return c;
}

void Texture2D::SetPixel(int x, int y, Color32 c) {
  if (!m_readable) throw Zr::InvalidOperationException(fmt::format("Texture '{0}' is not readable", m_name));
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  std::size_t i = static_cast<std::size_t>(y) * m_width + x;
  if (m_format == TextureFormat::R8)
    m_pixels[i] = c.R;
  else
    std::memcpy(&m_pixels[i * 4], &c, 4);
}

// Frees nothing itself: it only records the request, and a later call overwrites it.
void Texture2D::Apply(bool, bool makeNoLongerReadable) {
  ++m_version;
  m_dropAfterUpload = makeNoLongerReadable;
}

void Texture2D::ReleasePixels() {
  // clear alone would keep the capacity; shrink_to_fit asks for the memory back.
  m_pixels.clear();
  m_pixels.shrink_to_fit();
  m_readable = false;
  m_dropAfterUpload = false;
}

// The base class has already limited width x height, so the 64-bit product with the depth cannot
// overflow.
Texture3D::Texture3D(int width, int height, int depth) : Texture(width, height), m_depth(depth) {
  if (depth < 1 || static_cast<long long>(width) * height * depth > (1ll << 26))
    throw Zr::ArgumentOutOfRangeException(fmt::format("Volume depth {0} is out of range", depth));
  m_data.assign(static_cast<std::size_t>(width) * height * depth, 0);
  m_wrap = TextureWrapMode::Clamp;
}

RenderTexture::RenderTexture(int width, int height, int depthBits, int antiAliasing)
    : Texture(width, height), m_depthBits(depthBits), m_antiAliasing(antiAliasing) {
  if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("{0} samples per pixel is not 1, 2, 4 or 8", antiAliasing));
  m_wrap = TextureWrapMode::Clamp;
}

}  // namespace Zr::Engine
