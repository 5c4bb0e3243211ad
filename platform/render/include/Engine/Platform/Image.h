#pragma once
// RGBA pictures kept with rows from the bottom (as GL reads them), PNG files, and the per-pixel
// comparison the screenshot tests use.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Zr::Engine::Platform {

struct Image {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgba;  // rows from the bottom
};

// The file shows the picture upright. Throws Zr::Exception when it cannot be written.
void WritePng(const std::filesystem::path& file, const Image& image);
// Throws Zr::Exception when the file cannot be read, Zr::FormatException when it is no picture.
Image ReadPng(const std::filesystem::path& file);

struct ImageComparison {
  bool SameSize = false;
  int PixelsOverTolerance = 0;  // pixels where some channel differs by more than the tolerance
  int LargestDifference = 0;    // over all channels and pixels
};
ImageComparison Compare(const Image& actual, const Image& expected, int tolerance);
// Black where equal, brighter where the pictures differ (for a person to look at).
Image Difference(const Image& actual, const Image& expected);

}  // namespace Zr::Engine::Platform
