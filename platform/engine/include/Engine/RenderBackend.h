#pragma once
// What the engine hands a render backend: per camera, an ordered list of draws with the camera's
// matrices, target and lighting; per frame, the draw list of the screen canvases. The engine
// decides order and culling; a backend only draws, in the order given.
#include "Engine/Bounds.h"
#include "Engine/Camera.h"
#include "Engine/Light.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/Renderer.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Zr::Engine {

class Camera;
class RenderTexture;
class Texture2D;
struct CanvasDrawList;

struct DrawItem {
  const Mesh* MeshData = nullptr;  // null: a full-screen triangle
  int SubMesh = 0;
  const Material* MaterialData = nullptr;
  glm::mat4 Model{1.0f};
  const PropertySheet* Block = nullptr;  // per-renderer overrides, or null
  // Skinning matrices (into CameraRenderList::SkinPalette); Count 0 when not skinned.
  std::uint32_t SkinOffset = 0;
  std::uint32_t SkinCount = 0;
  bool TwoSided = false;
  bool ReceiveShadows = true;
  // A decal drawn over the surface of the same mesh: blended, drawn where the surface is.
  bool Decal = false;
  float Distance = 0.0f;  // from the camera, for sorting
};

struct LightingState {
  bool HasLight = false;
  glm::vec3 LightDirection{0.0f, -1.0f, 0.0f};  // the way light travels
  glm::vec3 LightColor{1.0f};                   // colour x intensity
  AmbientMode Mode = AmbientMode::Trilight;
  glm::vec3 AmbientFlat{0.2f};
  glm::vec3 AmbientSky{0.5f}, AmbientEquator{0.4f}, AmbientGround{0.2f};
  bool Fog = false;
  glm::vec3 FogColor{0.5f};
  float FogStart = 0.0f, FogEnd = 300.0f;
};

// The main light's shadow map for one camera: what casts, seen from the light.
struct ShadowState {
  static constexpr int MapSize = 2048;  // texels a side
  bool Enabled = false;
  bool Soft = false;
  glm::mat4 LightView{1.0f}, LightProjection{1.0f};
  float Distance = 0.0f;          // receivers beyond it are lit (fading out over its last tenth)
  std::vector<DrawItem> Casters;  // skinned ones index CameraRenderList::SkinPalette
};

struct CameraRenderList {
  const Camera* Source = nullptr;
  RenderTexture* Target = nullptr;  // null: the screen
  int Width = 1, Height = 1;
  glm::mat4 View{1.0f}, Projection{1.0f};
  glm::vec3 Position{0.0f};
  CameraClearFlags Clear = CameraClearFlags::Skybox;
  glm::vec4 Background{0.0f};
  LightingState Lighting;
  ShadowState Shadows;
  // Below 1 for a camera drawing to the screen at the pipeline's render scale (else 1).
  float RenderScale = 1.0f;
  // In drawing order: opaque geometry front to back, the decals on it, passes at their events,
  // transparent geometry back to front.
  std::vector<DrawItem> Items;
  std::vector<glm::mat4> SkinPalette;
};

// Collects the draws of renderers for one camera.
class RenderCollector {
 public:
  explicit RenderCollector(CameraRenderList& list) : m_list(list) {}
  void Add(const Mesh& mesh, int subMesh, const Material& material, const glm::mat4& model,
           const PropertySheet* block = nullptr, bool twoSided = false);
  void AddSkinned(const Mesh& mesh, int subMesh, const Material& material, const std::vector<glm::mat4>& skin,
                  const PropertySheet* block = nullptr);
  void AddFullScreen(const Material& material);
  std::vector<DrawItem>& Items() noexcept { return m_items; }
  CameraRenderList& List() noexcept { return m_list; }

 private:
  CameraRenderList& m_list;
  std::vector<DrawItem> m_items;
};

class IRenderBackend {
 public:
  virtual ~IRenderBackend() = default;
  // False for a backend that draws nothing: the engine then skips building draw lists (culling,
  // visibility and the camera callbacks still run).
  virtual bool Draws() const noexcept = 0;
  virtual void BeginFrame(int screenWidth, int screenHeight) = 0;
  virtual void RenderCamera(const CameraRenderList& list) = 0;
  virtual void RenderCanvases(const CanvasDrawList& list, int screenWidth, int screenHeight) = 0;
  virtual void EndFrame() = 0;
  // Copies a render texture's pixels into a readable texture of the same size (RGBA rows from
  // the bottom). A backend that draws nothing leaves the texture as it is.
  virtual void CopyTexture(RenderTexture& source, Texture2D& destination) = 0;
};

// Draws nothing (headless runs, tests without a display).
class NullRenderBackend final : public IRenderBackend {
 public:
  bool Draws() const noexcept override { return false; }
  void BeginFrame(int, int) override {}
  void RenderCamera(const CameraRenderList&) override {}
  void RenderCanvases(const CanvasDrawList&, int, int) override {}
  void EndFrame() override {}
  void CopyTexture(RenderTexture&, Texture2D&) override {}
};

}  // namespace Zr::Engine
