#pragma once
// The OpenGL render backend (desktop GL 3.3 core or OpenGL ES 3.0, loaded through libepoxy):
// draws the engine's camera lists and canvas lists with the shader set, keeps GPU copies of
// meshes and textures (uploaded again when their version changes, released with the asset),
// and reads pixels back for screenshots and static previews.
//
// Needs a current GL context on the calling thread for its whole life (the window's).
#include "Engine/RenderBackend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine::Platform {

struct FrameStatistics {
  std::uint64_t DrawCalls = 0;
  std::uint64_t Triangles = 0;
  std::uint64_t Cameras = 0;
};

class GlRenderer final : public IRenderBackend {
 public:
  // Throws Zr::InvalidOperationException when no GL context is current or it is older than
  // 3.3 (ES 3.0).
  GlRenderer();
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  bool Draws() const noexcept override { return true; }
  void BeginFrame(int screenWidth, int screenHeight) override;
  void RenderCamera(const CameraRenderList& list) override;
  void RenderCanvases(const CanvasDrawList& list, int screenWidth, int screenHeight) override;
  void EndFrame() override;
  void CopyTexture(RenderTexture& source, Texture2D& destination) override;

  // Draws what goes to the screen into this texture instead (offscreen runs: screenshots,
  // benchmarks); null draws to the window again.
  void SetScreenTarget(std::shared_ptr<RenderTexture> target);
  // RGBA rows from the bottom of a render texture, or of the screen target / window when null.
  std::vector<std::uint8_t> ReadPixels(RenderTexture* source, int& width, int& height);

  // The last frame's figures (reset by BeginFrame).
  const FrameStatistics& Statistics() const noexcept { return m_stats; }
  // Errors seen so far (shader compiles, GL errors), each once.
  const std::vector<std::string>& Errors() const noexcept { return m_errors; }
  // Waits until the GPU has finished (benchmarks).
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  FrameStatistics m_stats;
  std::vector<std::string> m_errors;
};

}  // namespace Zr::Engine::Platform
