#pragma once
// The world's side of rendering: the lists of renderers, cameras and lights that are on, and
// the frame's render (see RenderPipeline.h for the order). Made on first use; it adds itself to
// the world's render phase.
#include "Engine/RenderBackend.h"
#include "Engine/RenderPipeline.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zr::Engine {

class Camera;
class DecalProjector;
class Light;
class Renderer;
class World;

class RenderSystem {
 public:
  explicit RenderSystem(World& world);
  ~RenderSystem();
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;

  void Add(Renderer& r);
  void Remove(Renderer& r);
  void Add(Camera& c);
  void Remove(Camera& c);
  void Add(Light& l);
  void Remove(Light& l);
  void Add(DecalProjector& d);
  void Remove(DecalProjector& d);
  const std::vector<Renderer*>& Renderers() const noexcept;
  const std::vector<Camera*>& Cameras() const noexcept;

  // The frame's render (called by the world's render phase).
  void RenderFrame();
  // One camera now (Camera::Render, single-camera requests).
  void RenderCamera(Camera& camera, RenderTexture* target);

  // Counts frames rendered; renderers seen in the current count are visible.
  std::uint64_t Serial() const noexcept { return m_serial; }
  // Frames rendered and cameras drawn so far (tests and statistics).
  std::uint64_t CamerasRendered() const noexcept { return m_camerasRendered; }

  // The directional light a camera uses now (see Light).
  Light* ActiveLight() const;
  // Direct draws queued by Graphics::RenderMesh.
  struct DirectDraw {
    RenderParams Params;
    std::shared_ptr<Mesh> MeshData;
    MaterialPropertyBlock Block;
    int SubMesh = 0;
    glm::mat4 Matrix{1.0f};
  };
  void QueueDirect(DirectDraw draw);

  // The render system of the world being rendered now, if any.
  static RenderSystem* Current() noexcept;

 private:
  void Collect(Camera& camera, RenderTexture* target, CameraRenderList& list, bool draws);

  struct Lists;
  World& m_world;
  std::unique_ptr<Lists> m_lists;
  std::vector<DirectDraw> m_direct;
  std::uint64_t m_serial = 1;
  std::uint64_t m_camerasRendered = 0;
  int m_depth = 0;
  CameraRenderList m_list;
};

}  // namespace Zr::Engine
