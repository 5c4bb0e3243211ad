/*
 * Moves RGBA pictures between memory and PNG files and measures how two pictures differ. Memory
 * holds the bottom row first and the PNG library works from the top row, so writing and reading
 * both pass through the same row reversal.
 */
#include "Engine/Platform/Image.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Zr::Engine::Platform {

namespace {
std::vector<std::uint8_t> Flip(const Image& image) {
  const std::size_t row = static_cast<std::size_t>(image.Width) * 4;
  std::vector<std::uint8_t> out(image.Rgba.size());
  for (int y = 0; y < image.Height; ++y)
    std::memcpy(out.data() + static_cast<std::size_t>(y) * row,
                image.Rgba.data() + static_cast<std::size_t>(image.Height - 1 - y) * row, row);
  return out;
}
}  // namespace

void WritePng(const std::filesystem::path& file, const Image& image) {
  // The PNG writer gets a bare pointer with no length, so a short buffer must be stopped here; 2
  // by 2 pixels need 16 bytes.
  if (image.Rgba.size() != static_cast<std::size_t>(image.Width) * image.Height * 4)
    throw Zr::ArgumentException("The picture's pixels do not match its size");
  std::error_code ec;
  // An error in ec is not checked, so a folder that cannot be made shows up as the failed write
  // below.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  auto upright = Flip(image);
  if (!stbi_write_png(file.string().c_str(), image.Width, image.Height, 4, upright.data(), image.Width * 4))
    throw Zr::Exception(fmt::format("Cannot write '{0}'", file.string()));
}

Image ReadPng(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw Zr::Exception(fmt::format("No picture at '{0}'", file.string()));
  int w = 0, h = 0, n = 0;
  // The final 4 makes the library expand grey or RGB files to four channels; n receives the file's
  // own count.
  unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
  if (!data) throw Zr::FormatException(fmt::format("'{0}': {1}", file.string(), stbi_failure_reason()));
  Image upright{w, h, std::vector<std::uint8_t>(data, data + static_cast<std::size_t>(w) * h * 4)};
  stbi_image_free(data);
  Image out{w, h, Flip(upright)};
  return out;
}

ImageComparison Compare(const Image& a, const Image& b, int tolerance) {
  ImageComparison c;
  c.SameSize = a.Width == b.Width && a.Height == b.Height && a.Rgba.size() == b.Rgba.size();
  if (!c.SameSize) return c;
  // A pixel counts once, by its worst channel: differences 3, 0, 12, 1 with tolerance 10 give 12
  // and one pixel over.
  for (std::size_t i = 0; i < a.Rgba.size(); i += 4) {
    int worst = 0;
    for (std::size_t k = 0; k < 4; ++k)
      worst = std::max(worst, std::abs(int(a.Rgba[i + k]) - int(b.Rgba[i + k])));
    c.LargestDifference = std::max(c.LargestDifference, worst);
    if (worst > tolerance) ++c.PixelsOverTolerance;
  }
  return c;
}

Image Difference(const Image& a, const Image& b) {
  Image d{a.Width, a.Height, std::vector<std::uint8_t>(a.Rgba.size(), 0)};
  if (a.Rgba.size() != b.Rgba.size()) return d;
  // Differences are magnified four times to be visible: 10 becomes 40, and 64 or more saturates at
  // 255.
  for (std::size_t i = 0; i < a.Rgba.size(); i += 4) {
    for (std::size_t k = 0; k < 3; ++k)
      d.Rgba[i + k] =
          static_cast<std::uint8_t>(std::min(255, 4 * std::abs(int(a.Rgba[i + k]) - int(b.Rgba[i + k]))));
    d.Rgba[i + 3] = 255;
  }
  return d;
}

}  // namespace Zr::Engine::Platform
