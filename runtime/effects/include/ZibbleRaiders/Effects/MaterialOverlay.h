#pragma once
// Drawing an object a second time with an overlay material right after the opaque geometry of
// each base camera (a beam's glow over its target, burning characters). Requests last one frame;
// the first base camera to record the pass consumes them. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Engine/GameObject.h>
#include <Engine/Material.h>
#include <Engine/RenderPipeline.h>
#include <Engine/Renderer.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Effects {

// An object that decides itself which of its renderers take part (a character's skin lists its
// current outfit's).
class IGetMaterialOverlayRenderers {
 public:
  virtual ~IGetMaterialOverlayRenderers() = default;
  virtual std::vector<Zr::Engine::Renderer*> GetRenderers() = 0;
};

// The opaque mesh renderers of an object and its children when it was first asked for.
class SceneObjectMaterialOverlayRenderers final : public IGetMaterialOverlayRenderers {
 public:
  explicit SceneObjectMaterialOverlayRenderers(Zr::Engine::GameObject& object);
  std::vector<Zr::Engine::Renderer*> GetRenderers() override;
  static bool IsRendererValid(const Zr::Engine::Renderer& renderer);
  static void RemoveInvalidRenderers(std::vector<Zr::Engine::Renderer*>& renderers);

 private:
  std::vector<Zr::Engine::Ref<Zr::Engine::Renderer>> m_renderers;
};

class MaterialOverlayRenderer {
 public:
  struct SceneObjectOverlayData {
    Zr::Engine::Ref<Zr::Engine::GameObject> go;
    std::shared_ptr<const Zr::Engine::Material> overlayMaterial;
  };
  struct RenderererOverlayData {
    Zr::Engine::Renderer* renderer = nullptr;
    const Zr::Engine::Material* material = nullptr;
  };

  static MaterialOverlayRenderer* Instance() noexcept;
  static void CreateInstance();
  static void DisposeInstance();
  // A request for this frame; dropped while no instance exists.
  static void RenderWithOverlay(Zr::Engine::GameObject& object,
                                std::shared_ptr<const Zr::Engine::Material> material);

  bool IsEmpty() const noexcept { return m_overlays.empty(); }
  // This frame's draws in request order; consumes the requests.
  void GetOverlays(std::vector<RenderererOverlayData>& list);
  void Clear();
  void Dispose();
  std::size_t CachedObjectCount() const noexcept { return m_sceneObjects.size(); }

 private:
  void RenderWithOverlayInternal(Zr::Engine::GameObject& object,
                                 std::shared_ptr<const Zr::Engine::Material> material);
  struct Provider {
    Zr::Engine::Ref<Zr::Engine::GameObject> object;
    IGetMaterialOverlayRenderers* own = nullptr;
    std::unique_ptr<SceneObjectMaterialOverlayRenderers> snapshot;
  };
  std::vector<SceneObjectOverlayData> m_overlays;
  std::map<const Zr::Engine::GameObject*, Provider> m_sceneObjectRenderers;
  std::vector<const Zr::Engine::GameObject*> m_sceneObjects;
  // The materials the collected draws point at, held until the next collection.
  std::vector<std::shared_ptr<const Zr::Engine::Material>> m_heldMaterials;
};

class MaterialOverlayRenderPass final : public Zr::Engine::ScriptableRenderPass {
 public:
  struct PassData {
    std::vector<MaterialOverlayRenderer::RenderererOverlayData> overlays;
  };
  MaterialOverlayRenderPass();
  void Execute(Zr::Engine::RenderContext& context) override;

 private:
  PassData m_data;
};

// The pipeline's feature: makes the pass and the overlay renderer, and enqueues the pass for base
// cameras that have requests.
class MaterialOverlayRendererFeature final : public Zr::Engine::ScriptableRendererFeature {
 public:
  void Create() override;
  void Dispose() override;
  void AddRenderPasses(Zr::Engine::ScriptableRenderer& renderer,
                       const Zr::Engine::CameraData& camera) override;
  static void Reflect(Zr::ClassBuilder<MaterialOverlayRendererFeature>& c);

 private:
  void EndFrame();
  std::unique_ptr<MaterialOverlayRenderPass> m_renderPass;
};

// Requests an overlay of its own object every rendered frame while it is switched on.
class MaterialOverlay final : public Zr::Engine::Behaviour {
 public:
  std::string Material;  // the overlay material's address
  static void Reflect(Zr::ClassBuilder<MaterialOverlay>& c);

 protected:
  void LateUpdate() override;

 private:
  std::shared_ptr<const Zr::Engine::Material> m_material;
};

}  // namespace ZibbleRaiders::Effects
