#pragma once
// The render pipeline: per-camera begin and end callbacks, direct mesh draws, renders of a
// single camera into a texture, and renderer features that add passes to a camera's frame.
//
// A frame (the world's render phase, after the layout pass):
//   1. BeginFrameRendering
//   2. every enabled camera that renders to the screen or its target texture, by depth:
//      BeginCameraRendering(camera) -> culling -> the features of the camera's renderer add
//      their passes -> draws (opaque, passes by event, transparent) -> EndCameraRendering(camera)
//   3. the screen canvases, in sort order
//   4. EndFrameRendering; direct draws of the frame are dropped
// The pipeline asset names the renderers (index 0 is the default); a camera picks one by index.
#include "Engine/Assets.h"
#include "Engine/Bounds.h"
#include "Engine/Material.h"
#include "Engine/RenderBackend.h"
#include "Engine/Renderer.h"

#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine {

class Camera;
class RenderTexture;
class Texture2D;
class World;

enum class RenderPassEvent {
  BeforeRenderingOpaques = 250,
  AfterRenderingOpaques = 300,
  AfterRenderingSkybox = 400,
  BeforeRenderingTransparents = 450,
  AfterRenderingTransparents = 500,
  AfterRendering = 1000,
};

struct CameraData {
  Zr::Engine::Camera* Cam = nullptr;
  bool IsBase = true;
  RenderTexture* Target = nullptr;  // null: the screen
  int RendererIndex = 0;
};

// What a pass records its draws through; the draws run at the pass's event.
class RenderContext {
 public:
  RenderContext(RenderCollector& collector, const CameraData& camera, const CameraView& view)
      : m_collector(collector), m_camera(camera), m_view(view) {}
  const CameraData& Camera() const noexcept { return m_camera; }
  // One sub-mesh of a renderer with another material (its own transform and skinning).
  void DrawRenderer(Renderer& renderer, const Material& material, int subMesh = 0);
  void DrawMesh(const Mesh& mesh, const glm::mat4& matrix, const Material& material, int subMesh = 0,
                const MaterialPropertyBlock* block = nullptr);
  // A triangle over the whole target (full-screen effects).
  void DrawFullScreen(const Material& material);

 private:
  RenderCollector& m_collector;
  const CameraData& m_camera;
  const CameraView& m_view;
};

class ScriptableRenderPass {
 public:
  virtual ~ScriptableRenderPass() = default;
  RenderPassEvent Event() const noexcept { return m_event; }
  void SetEvent(RenderPassEvent e) noexcept { m_event = e; }
  const std::string& PassName() const noexcept { return m_name; }
  void SetPassName(std::string name) { m_name = std::move(name); }
  virtual void Execute(RenderContext& context) = 0;

 private:
  RenderPassEvent m_event = RenderPassEvent::AfterRenderingOpaques;
  std::string m_name;
};

// The renderer of one camera for one frame: features enqueue their passes on it.
class ScriptableRenderer {
 public:
  explicit ScriptableRenderer(std::string name) : m_name(std::move(name)) {}
  const std::string& Name() const noexcept { return m_name; }
  void EnqueuePass(ScriptableRenderPass& pass) { m_passes.push_back(&pass); }
  const std::vector<ScriptableRenderPass*>& Passes() const noexcept { return m_passes; }
  void ClearPasses() noexcept { m_passes.clear(); }

 private:
  std::string m_name;
  std::vector<ScriptableRenderPass*> m_passes;
};

// A registered class named in the pipeline asset. Create runs when the pipeline is set,
// Dispose when it is replaced or reset; AddRenderPasses once per camera per frame while active.
class ScriptableRendererFeature {
 public:
  virtual ~ScriptableRendererFeature() = default;
  virtual void Create() {}
  virtual void Dispose() {}
  virtual void AddRenderPasses(ScriptableRenderer& renderer, const CameraData& camera) = 0;
  bool IsActive() const noexcept { return m_active; }
  void SetActive(bool active) noexcept { m_active = active; }
  const std::string& FeatureName() const noexcept { return m_name; }
  void SetFeatureName(std::string n) { m_name = std::move(n); }

  static void Reflect(Zr::ClassBuilder<ScriptableRendererFeature>& c) {
    c.Name("Engine.ScriptableRendererFeature").Abstract().NoConstructor();
  }

 private:
  bool m_active = true;
  std::string m_name;
};

struct RendererData {
  std::string Name;
  std::vector<std::shared_ptr<ScriptableRendererFeature>> Features;
};

// Text form: {"shadowDistance": 50, "renderScale": 1, "supportsCameraDepthTexture": false,
//             "renderers": [{"name": "Default", "features": [{"type": "Full.Name", "name": "Overlay",
//             "active": true, "fields": {...}}]}, {"name": "UIRenderScene"}]}
// A copy (the copy constructor) shares the renderers' feature objects with the original.
class RenderPipelineAsset final : public Asset {
 public:
  RenderPipelineAsset() = default;
  explicit RenderPipelineAsset(std::vector<RendererData> renderers) : m_renderers(std::move(renderers)) {}
  static std::shared_ptr<RenderPipelineAsset> FromText(const std::string& text, const std::string& address);
  const std::vector<RendererData>& Renderers() const noexcept { return m_renderers; }
  std::vector<RendererData>& Renderers() noexcept { return m_renderers; }
  // Index of the renderer with that name, -1 when none.
  int IndexOf(const std::string& name) const;

  // How far from the camera the main light casts shadows (world units); 0 switches shadows off.
  // Throws Zr::ArgumentOutOfRangeException for a negative or non-finite distance.
  float ShadowDistance() const noexcept { return m_shadowDistance; }
  void SetShadowDistance(float distance);
  // Cameras that draw to the screen draw at this fraction of its size and are scaled up to it
  // (interface canvases stay at full size). Clamped to [0.1, 2]; non-finite is refused.
  float RenderScale() const noexcept { return m_renderScale; }
  void SetRenderScale(float scale);
  bool SupportsCameraDepthTexture() const noexcept { return m_supportsCameraDepthTexture; }
  void SetSupportsCameraDepthTexture(bool on) noexcept { m_supportsCameraDepthTexture = on; }

 private:
  std::vector<RendererData> m_renderers;
  float m_shadowDistance = 50.0f;
  float m_renderScale = 1.0f;
  bool m_supportsCameraDepthTexture = false;
};

// Process-wide like the GPU it stands for (main thread only).
class RenderPipelineManager {
 public:
  static Zr::MulticastDelegate<void()>& BeginFrameRendering();
  static Zr::MulticastDelegate<void()>& EndFrameRendering();
  static Zr::MulticastDelegate<void(Camera&)>& BeginCameraRendering();
  static Zr::MulticastDelegate<void(Camera&)>& EndCameraRendering();

  // Disposes the features of the old pipeline and creates those of the new one. Without a
  // pipeline every camera uses one default renderer without features.
  static void SetPipeline(std::shared_ptr<RenderPipelineAsset> pipeline);
  static RenderPipelineAsset* Pipeline() noexcept;

  // The backend that draws (a NullRenderBackend until one is set); null puts the null one back.
  static void SetBackend(IRenderBackend* backend) noexcept;
  static IRenderBackend& Backend() noexcept;
};

struct RenderParams {
  std::shared_ptr<Material> MaterialData;
  Zr::Engine::Camera* TargetCamera = nullptr;  // null: every camera of the frame
  int Layer = 0;
  bool HasWorldBounds = false;
  Bounds WorldBounds;  // for culling, when given
  ShadowCastingMode ShadowCasting = ShadowCastingMode::On;
  bool ReceiveShadows = true;
  std::uint32_t RenderingLayerMask = 1;
  const MaterialPropertyBlock* Block = nullptr;  // copied at the call
};

class Graphics {
 public:
  // Draws a sub-mesh this frame: for the given camera (inside its BeginCameraRendering: in that
  // very render) or for every camera that renders this frame. The mesh and material must live
  // until the frame's rendering ends (they are held until then).
  static void RenderMesh(const RenderParams& params, std::shared_ptr<Mesh> mesh, int subMesh,
                         const glm::mat4& matrix);
  // Renders one camera now into `target` (its own target texture, or the screen, when null).
  static void RenderSingleCamera(Camera& camera, RenderTexture* target = nullptr);
  // Copies a render texture into a readable texture of the same size (see IRenderBackend).
  static void CopyTexture(RenderTexture& source, Texture2D& destination);
};

}  // namespace Zr::Engine
