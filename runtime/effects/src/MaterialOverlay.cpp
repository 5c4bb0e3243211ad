/*
 * Draws chosen scene objects a second time with another material, right after the opaque pass.
 * MaterialOverlay components file a request in LateUpdate. The shared MaterialOverlayRenderer
 * queues it and caches which renderers belong to the object, and the render pass later turns the
 * queue into draw calls. The renderer feature owns the lifetime of both: it must have run Create
 * before requests are accepted, and requests live for one frame at most, since both drawing and
 * the end of the frame empty the queue.
 */
#include "ZibbleRaiders/Effects/MaterialOverlay.h"

#include <fmt/format.h>

#include <Engine/World.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::Effects {

namespace {
// Holds the one shared renderer. The pointer is null until CreateInstance and again after
// DisposeInstance, so callers have to test it.
std::unique_ptr<MaterialOverlayRenderer>& TheInstance() {
  static std::unique_ptr<MaterialOverlayRenderer> instance;
  return instance;
}
}  // namespace

// --- renderer lists --------------------------------------------------------------------------------

SceneObjectMaterialOverlayRenderers::SceneObjectMaterialOverlayRenderers(Zr::Engine::GameObject& object) {
  // The list is taken once and cached, so whether a renderer is active or visible is not decided
  // here but in GetOverlays, on each draw.
  std::vector<Zr::Engine::Renderer*> renderers = object.GetComponentsInChildren<Zr::Engine::Renderer>(true);
  RemoveInvalidRenderers(renderers);
  m_renderers.reserve(renderers.size());
  for (Zr::Engine::Renderer* r : renderers) m_renderers.emplace_back(r);
}

// The result can contain null entries for renderers that have gone since the snapshot was taken;
// GetOverlays skips them.
std::vector<Zr::Engine::Renderer*> SceneObjectMaterialOverlayRenderers::GetRenderers() {
  std::vector<Zr::Engine::Renderer*> out;
  out.reserve(m_renderers.size());
  for (auto& r : m_renderers) out.push_back(r.Get());
  return out;
}

// Accepts only mesh and skinned mesh renderers that have a shared material in the opaque range.
// Queue 2001 is refused by itself, and anything above OpaqueMax is refused as well. The test runs
// when the snapshot is built, so a later material change does not alter the cached list.
bool SceneObjectMaterialOverlayRenderers::IsRendererValid(const Zr::Engine::Renderer& renderer) {
  if (dynamic_cast<const Zr::Engine::MeshRenderer*>(&renderer) == nullptr &&
      dynamic_cast<const Zr::Engine::SkinnedMeshRenderer*>(&renderer) == nullptr)
    return false;
  const std::shared_ptr<Zr::Engine::Material> material = renderer.SharedMaterial();
  if (!material) return false;
  const int queue = material->RenderQueue();
  return queue != 2001 && queue <= Zr::Engine::RenderQueue::OpaqueMax;
}

void SceneObjectMaterialOverlayRenderers::RemoveInvalidRenderers(
    std::vector<Zr::Engine::Renderer*>& renderers) {
  // Walking from the back keeps the indices still to be visited valid. If entry 1 of 3 is erased,
  // entry 2 slides into its place, and that one has been checked already.
  for (std::size_t i = renderers.size(); i-- > 0;)
    if (renderers[i] == nullptr || !IsRendererValid(*renderers[i]))
      renderers.erase(renderers.begin() + static_cast<std::ptrdiff_t>(i));
}

// --- the overlay renderer ------------------------------------------------------------------------

MaterialOverlayRenderer* MaterialOverlayRenderer::Instance() noexcept { return TheInstance().get(); }

void MaterialOverlayRenderer::CreateInstance() {
  // A second call keeps the existing instance together with its queued requests.
  if (!TheInstance()) TheInstance() = std::make_unique<MaterialOverlayRenderer>();
}

void MaterialOverlayRenderer::DisposeInstance() {
  if (TheInstance()) TheInstance()->Dispose();
  TheInstance().reset();
}

void MaterialOverlayRenderer::RenderWithOverlay(Zr::Engine::GameObject& object,
                                                std::shared_ptr<const Zr::Engine::Material> material) {
  // Without an instance or a material the request is dropped silently, so callers need not know
  // whether the feature is running.
  if (MaterialOverlayRenderer* instance = Instance(); instance != nullptr && material)
    instance->RenderWithOverlayInternal(object, std::move(material));
}

void MaterialOverlayRenderer::RenderWithOverlayInternal(
    Zr::Engine::GameObject& object, std::shared_ptr<const Zr::Engine::Material> material) {
  // The request is queued before the cache lookup, because an object that is already known still
  // needs a new request for this frame. Two requests for one object with different materials give
  // two sets of draws.
  m_overlays.push_back({Zr::Engine::Ref<Zr::Engine::GameObject>(&object), std::move(material)});
  if (m_sceneObjectRenderers.count(&object) != 0) return;
  Provider provider;
  provider.object = &object;
  // An object that supplies its own renderer list is asked for it again on each draw, and its list
  // does not pass through IsRendererValid. Only objects without such a component get a snapshot.
  provider.own = object.GetComponent<IGetMaterialOverlayRenderers>();
  if (provider.own == nullptr)
    provider.snapshot = std::make_unique<SceneObjectMaterialOverlayRenderers>(object);
  m_sceneObjectRenderers.emplace(&object, std::move(provider));
  // m_sceneObjects mirrors the keys of the map so that Clear can walk and erase by index. Change
  // the two together.
  m_sceneObjects.push_back(&object);
}

// Resolves the queued requests into renderer and material pairs, then empties the queue. A second
// call in the same frame therefore yields nothing unless new requests arrived in between.
void MaterialOverlayRenderer::GetOverlays(std::vector<RenderererOverlayData>& list) {
  list.clear();
  m_heldMaterials.clear();
  for (const SceneObjectOverlayData& request : m_overlays) {
    Zr::Engine::GameObject* object = request.go.Get();
    if (object == nullptr) continue;
    auto it = m_sceneObjectRenderers.find(object);
    if (it == m_sceneObjectRenderers.end()) continue;
    IGetMaterialOverlayRenderers* provider =
        it->second.own != nullptr ? it->second.own : it->second.snapshot.get();
    if (provider == nullptr) continue;
    for (Zr::Engine::Renderer* renderer : provider->GetRenderers())
      if (renderer != nullptr && renderer->IsActiveAndEnabled() && renderer->IsVisible())
        list.push_back({renderer, request.overlayMaterial.get()});
    // The list carries raw material pointers, while Clear below drops the requests that share
    // ownership of them. Holding the materials here keeps those pointers valid until the next
    // GetOverlays or Dispose.
    m_heldMaterials.push_back(request.overlayMaterial);
  }
  Clear();
}

// Drops the requests but keeps the cached providers of objects that still exist, so a steady
// overlay does not search its children again each frame. Entries whose object is gone leave both
// the map and the index list.
void MaterialOverlayRenderer::Clear() {
  m_overlays.clear();
  for (std::size_t i = m_sceneObjects.size(); i-- > 0;) {
    auto it = m_sceneObjectRenderers.find(m_sceneObjects[i]);
    if (it == m_sceneObjectRenderers.end() || it->second.object.Get() == nullptr) {
      if (it != m_sceneObjectRenderers.end()) m_sceneObjectRenderers.erase(it);
      m_sceneObjects.erase(m_sceneObjects.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void MaterialOverlayRenderer::Dispose() {
  m_overlays.clear();
  m_sceneObjectRenderers.clear();
  m_sceneObjects.clear();
  m_heldMaterials.clear();
}

// --- the pass and the feature --------------------------------------------------------------------

MaterialOverlayRenderPass::MaterialOverlayRenderPass() {
  SetEvent(Zr::Engine::RenderPassEvent::AfterRenderingOpaques);
  SetPassName("Draw material overlays");
}

void MaterialOverlayRenderPass::Execute(Zr::Engine::RenderContext& context) {
  MaterialOverlayRenderer* overlays = MaterialOverlayRenderer::Instance();
  if (overlays == nullptr) return;
  // The draws must be issued before anything calls GetOverlays again, as that releases the
  // materials the list points to.
  overlays->GetOverlays(m_data.overlays);
  for (const auto& draw : m_data.overlays) context.DrawRenderer(*draw.renderer, *draw.material, 0);
}

void MaterialOverlayRendererFeature::Create() {
  m_renderPass = std::make_unique<MaterialOverlayRenderPass>();
  MaterialOverlayRenderer::CreateInstance();
  Zr::Engine::RenderPipelineManager::EndFrameRendering() +=
      Zr::Delegate<void()>::Bind<&MaterialOverlayRendererFeature::EndFrame>(this);
}

// Removes the same binding that Create added, so the pipeline no longer calls into this feature
// once it is disposed.
void MaterialOverlayRendererFeature::Dispose() {
  Zr::Engine::RenderPipelineManager::EndFrameRendering() -=
      Zr::Delegate<void()>::Bind<&MaterialOverlayRendererFeature::EndFrame>(this);
  m_renderPass.reset();
  MaterialOverlayRenderer::DisposeInstance();
}

void MaterialOverlayRendererFeature::EndFrame() {
  // A frame without a base camera consumes nothing; its requests must not pile up.
  if (MaterialOverlayRenderer* overlays = MaterialOverlayRenderer::Instance()) overlays->Clear();
}

void MaterialOverlayRendererFeature::AddRenderPasses(Zr::Engine::ScriptableRenderer& renderer,
                                                     const Zr::Engine::CameraData& camera) {
  // Only base cameras queue the pass, and only while requests are waiting, so frames without
  // overlays cost no pass.
  if (!camera.IsBase || !m_renderPass) return;
  MaterialOverlayRenderer* overlays = MaterialOverlayRenderer::Instance();
  if (overlays == nullptr || overlays->IsEmpty()) return;
  renderer.EnqueuePass(*m_renderPass);
}

void MaterialOverlayRendererFeature::Reflect(Zr::ClassBuilder<MaterialOverlayRendererFeature>& c) {
  c.Name("ZibbleRaiders.Effects.MaterialOverlayRendererFeature")
      .Base<Zr::Engine::ScriptableRendererFeature>()
      .Constructor<>();
}

// --- MaterialOverlay -----------------------------------------------------------------------------

void MaterialOverlay::LateUpdate() {
  if (Material.empty()) return;
  // The material is loaded on first use and then reused. A load that returns null without throwing
  // is tried again next frame, and RenderWithOverlay ignores the null meanwhile.
  if (!m_material) {
    try {
      m_material = GetWorld().Assets().Load<Zr::Engine::Material>(Material);
    } catch (const Zr::Exception& e) {
      GetWorld().Log().Error(fmt::format("MaterialOverlay '{0}': {1}", Material, e.what()));
      // Clearing the key makes the early return above take over, so a failed load is logged once
      // rather than every frame. It has to follow the log call, which still prints the key.
      Material.clear();
      return;
    }
  }
  MaterialOverlayRenderer::RenderWithOverlay(GetGameObject(), m_material);
}

void MaterialOverlay::Reflect(Zr::ClassBuilder<MaterialOverlay>& c) {
  c.Name("ZibbleRaiders.Effects.MaterialOverlay")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&MaterialOverlay::Material>("Material");
}

}  // namespace ZibbleRaiders::Effects
