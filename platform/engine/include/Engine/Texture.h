#pragma once
// Textures: 2D pictures with their pixels kept in memory (RGBA or one 8-bit channel), 3D volumes
// of one 8-bit channel, and render textures a camera draws into (their pixels live only in the
// render backend). A 2D texture's text form is a PNG file.
#include "Engine/Assets.h"
#include "Engine/GpuResource.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine {

enum class TextureFormat { RGBA32 = 0, R8 = 1 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };
enum class FilterMode { Point = 0, Bilinear = 1 };
enum class TextureDimension { Tex2D = 0, Tex3D = 1, Render = 2 };

struct Color32 {
  std::uint8_t R = 0, G = 0, B = 0, A = 255;
  friend bool operator==(const Color32&, const Color32&) = default;
};

class Texture : public Asset {
 public:
  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  int Width() const noexcept { return m_width; }
  int Height() const noexcept { return m_height; }
  TextureWrapMode WrapMode() const noexcept { return m_wrap; }
  void SetWrapMode(TextureWrapMode w) noexcept {
    m_wrap = w;
    ++m_version;
  }
  Zr::Engine::FilterMode Filter() const noexcept { return m_filter; }
  void SetFilterMode(Zr::Engine::FilterMode f) noexcept {
    m_filter = f;
    ++m_version;
  }
  virtual TextureDimension Dimension() const noexcept = 0;

  std::uint64_t Version() const noexcept { return m_version; }
  std::shared_ptr<GpuResource>& Gpu() const noexcept { return m_gpu; }

  // A 2D texture from PNG (or any picture stb_image reads).
  static std::shared_ptr<Texture> FromText(const std::string& text, const std::string& address);

 protected:
  Texture(int width, int height);
  std::string m_name;
  int m_width;
  int m_height;
  TextureWrapMode m_wrap = TextureWrapMode::Repeat;
  Zr::Engine::FilterMode m_filter = Zr::Engine::FilterMode::Bilinear;
  std::uint64_t m_version = 1;
  mutable std::shared_ptr<GpuResource> m_gpu;
};

class Texture2D final : public Texture {
 public:
  // Throws Zr::ArgumentOutOfRangeException unless both sizes are at least 1. Starts transparent
  // black (RGBA) or 0 (R8).
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipmaps = false);
  static std::shared_ptr<Texture2D> FromText(const std::string& text, const std::string& address);
  // Decodes a PNG (or another picture format stb_image knows) held in memory.
  static std::shared_ptr<Texture2D> FromPng(const std::uint8_t* data, std::size_t size,
                                            const std::string& name);

  TextureDimension Dimension() const noexcept override { return TextureDimension::Tex2D; }
  TextureFormat Format() const noexcept { return m_format; }
  bool Mipmaps() const noexcept { return m_mipmaps; }
  int BytesPerPixel() const noexcept { return m_format == TextureFormat::RGBA32 ? 4 : 1; }

  // Rows from the bottom, as the backend uploads them. Empty once made unreadable.
  const std::vector<std::uint8_t>& RawData() const noexcept { return m_pixels; }
  std::vector<std::uint8_t>& RawData() noexcept { return m_pixels; }
  bool IsReadable() const noexcept { return m_readable; }
  // Throws Zr::ArgumentException when the count differs from Width() x Height() (RGBA only).
  void SetPixels32(const std::vector<Color32>& pixels);
  std::vector<Color32> GetPixels32() const;
  Color32 GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color32 c);
  // Marks the pixels for upload; with makeNoLongerReadable the memory copy is dropped after the
  // next upload.
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
  bool DropAfterUpload() const noexcept { return m_dropAfterUpload; }
  // Called by the backend once it has uploaded a texture made unreadable.
  void ReleasePixels();

 private:
  TextureFormat m_format;
  bool m_mipmaps;
  bool m_readable = true;
  bool m_dropAfterUpload = false;
  std::vector<std::uint8_t> m_pixels;
};

// One 8-bit channel per texel (the ambient-occlusion volume).
class Texture3D final : public Texture {
 public:
  Texture3D(int width, int height, int depth);
  TextureDimension Dimension() const noexcept override { return TextureDimension::Tex3D; }
  int Depth() const noexcept { return m_depth; }
  std::vector<std::uint8_t>& RawData() noexcept { return m_data; }
  const std::vector<std::uint8_t>& RawData() const noexcept { return m_data; }
  void Apply() noexcept { ++m_version; }

 private:
  int m_depth;
  std::vector<std::uint8_t> m_data;
};

// A colour target (RGBA, 8 bits per channel) with an optional depth buffer.
class RenderTexture final : public Texture {
 public:
  // Throws Zr::ArgumentOutOfRangeException unless both sizes are at least 1; antiAliasing is the
  // sample count (1, 2, 4 or 8).
  RenderTexture(int width, int height, int depthBits = 24, int antiAliasing = 1);
  TextureDimension Dimension() const noexcept override { return TextureDimension::Render; }
  int DepthBits() const noexcept { return m_depthBits; }
  int AntiAliasing() const noexcept { return m_antiAliasing; }
  // The backend makes its buffers on first use; Release drops them (they come back on next use).
  void Release() noexcept { m_gpu.reset(); }
  bool IsCreated() const noexcept { return m_gpu != nullptr; }

 private:
  int m_depthBits;
  int m_antiAliasing;
};

}  // namespace Zr::Engine
