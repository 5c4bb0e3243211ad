#include "ZibbleRaiders/Rendering/RenderScenes.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Engine/Assets.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::UI {

namespace {

RenderCamera OrEngine(RenderCamera render) {
  if (render) return render;
  return [](Zr::Engine::Camera& camera, Zr::Engine::RenderTexture& target) {
    Zr::Engine::Graphics::RenderSingleCamera(camera, &target);
  };
}

int Pixels(float size) { return std::max(1, static_cast<int>(size)); }

}  // namespace

// --- UIRenderScene ------------------------------------------------------------------------------

void UIRenderScene::Awake() {
  if (auto* camera = m_camera.Get()) camera->SetEnabled(false);
  if (auto* light = m_mainLight.Get()) light->SetEnabled(false);
}

void UIRenderScene::Reflect(Zr::ClassBuilder<UIRenderScene>& c) {
  c.Name("ZibbleRaiders.UI.UIRenderScene")
      .Base<Zr::Engine::Behaviour>()
      .Field<&UIRenderScene::m_camera>("m_camera")
      .Field<&UIRenderScene::m_mainLight>("m_mainLight")
      .Field<&UIRenderScene::m_static>("m_static")
      .Field<&UIRenderScene::m_textureSize>("m_textureSize")
      .Field<&UIRenderScene::m_mipmaps>("m_mipmaps")
      .Field<&UIRenderScene::m_ambientLight>("m_ambientLight");
}

bool RenderSceneParams_TeamColor::Equals(const RenderSceneParams_TeamColor& other) const {
  const glm::vec4 d = TeamColor - other.TeamColor;
  return glm::dot(d, d) < 1e-10f;
}

// --- static scenes ------------------------------------------------------------------------------

UIRenderSceneManager::UIRenderSceneManager(Zr::Engine::World& world, RenderCamera render)
    : m_world(world), m_render(OrEngine(std::move(render))) {}

std::shared_ptr<Zr::Engine::Texture2D> UIRenderSceneManager::GetStaticTexture(
    const std::string& address, const Zr::Engine::Template& renderSceneTemplate,
    const std::optional<RenderSceneParams_TeamColor>& parameters) {
  for (const auto& instance : m_instances) {
    if (instance.TemplateId != address) continue;
    if (instance.Parameters.has_value() != parameters.has_value()) continue;
    if (!parameters || instance.Parameters->Equals(*parameters)) return instance.GeneratedTexture;
  }
  auto texture = Generate(address, renderSceneTemplate, parameters);
  m_instances.push_back({address, parameters, texture});
  return texture;
}

std::shared_ptr<Zr::Engine::Texture2D> UIRenderSceneManager::Generate(
    const std::string& address, const Zr::Engine::Template& tmpl,
    const std::optional<RenderSceneParams_TeamColor>& parameters) {
  auto& clone = m_world.Instantiate(tmpl, glm::vec3(0.f, -1000.f, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
  auto* scene = clone.GetComponent<UIRenderScene>();
  if (!scene || !scene->Camera()) {
    m_world.Destroy(clone);
    throw Zr::InvalidOperationException(address + " has no UIRenderScene component");
  }
  (void)parameters;  // the team-coloured renderers take the colour once the views carry them
  const int width = Pixels(scene->TextureSize().x), height = Pixels(scene->TextureSize().y);
  Zr::Engine::RenderTexture target(width, height, 24, 4);
  m_render(*scene->Camera(), target);
  auto texture = std::make_shared<Zr::Engine::Texture2D>(width, height, Zr::Engine::TextureFormat::RGBA32,
                                                         scene->m_mipmaps);
  Zr::Engine::Graphics::CopyTexture(target, *texture);
  texture->SetName(address + "_StaticTexture");
  texture->SetWrapMode(Zr::Engine::TextureWrapMode::Clamp);
  target.Release();
  texture->Apply(scene->m_mipmaps, true);
  m_world.Destroy(clone);
  return texture;
}

// --- dynamic scenes -----------------------------------------------------------------------------

void UIDynamicRenderScene::Reflect(Zr::ClassBuilder<UIDynamicRenderScene>& c) {
  c.Name("ZibbleRaiders.UI.UIDynamicRenderScene").Base<Zr::Engine::Behaviour>();
}

UIDynamicRenderSceneUpdater::UIDynamicRenderSceneUpdater(Zr::Engine::World& world, RenderCamera render)
    : m_world(world), m_render(OrEngine(std::move(render))) {}

int UIDynamicRenderSceneUpdater::GetFreeSlot() const {
  for (int i = 0; i < SlotCount; ++i)
    if (!m_slots[static_cast<std::size_t>(i)].Get()) return i;
  return -1;
}

UIDynamicRenderScene& UIDynamicRenderSceneUpdater::CreateDynamicRenderScene(
    const Zr::Engine::Template& renderSceneTemplate) {
  const int slot = GetFreeSlot();
  if (slot < 0) throw Zr::InvalidOperationException("Too many renderscenes");
  auto& clone =
      m_world.Instantiate(renderSceneTemplate, glm::vec3(10.f * static_cast<float>(slot), 1000.f, 0.f),
                          glm::quat(1.f, 0.f, 0.f, 0.f));
  auto& dynamic = clone.AddComponent<UIDynamicRenderScene>();
  dynamic.m_slot = slot;
  dynamic.m_renderScene = clone.GetComponent<UIRenderScene>();
  const glm::vec2 size =
      dynamic.m_renderScene.Get() ? dynamic.m_renderScene.Get()->TextureSize() : glm::vec2(256.f);
  dynamic.m_renderTexture =
      std::make_shared<Zr::Engine::RenderTexture>(Pixels(size.x), Pixels(size.y), 24, 1);
  dynamic.m_renderTexture->SetName(clone.Name() + "_RenderTexture");
  dynamic.m_renderTexture->SetWrapMode(Zr::Engine::TextureWrapMode::Clamp);
  m_slots[static_cast<std::size_t>(slot)] = &dynamic;
  return dynamic;
}

void UIDynamicRenderSceneUpdater::StartRendering(UIDynamicRenderScene& scene) {
  scene.m_renderingStarted = true;
  const bool present = std::any_of(m_dynamicInstances.begin(), m_dynamicInstances.end(),
                                   [&](const auto& ref) { return ref.Get() == &scene; });
  if (!present) m_dynamicInstances.emplace_back(&scene);
}

void UIDynamicRenderSceneUpdater::StopRendering(UIDynamicRenderScene& scene) {
  std::erase_if(m_dynamicInstances, [&](const auto& ref) { return ref.Get() == &scene || !ref.Get(); });
}

void UIDynamicRenderSceneUpdater::SetHighPriority(UIDynamicRenderScene& scene) {
  m_highPriorityScene = &scene;
}

void UIDynamicRenderSceneUpdater::RenderDynamic(UIDynamicRenderScene& scene) {
  if (auto* renderScene = scene.m_renderScene.Get();
      renderScene && renderScene->Camera() && scene.m_renderTexture)
    m_render(*renderScene->Camera(), *scene.m_renderTexture);
  scene.m_isRendered = true;
  ++scene.m_renderCount;
}

void UIDynamicRenderSceneUpdater::Step(float deltaTime) {
  std::erase_if(m_dynamicInstances, [](const auto& ref) { return !ref.Get(); });
  auto due = [](float& accumulator, float dt) {
    accumulator += dt;
    if (accumulator <= RenderInterval) return false;
    accumulator -= RenderInterval;
    if (accumulator > RenderInterval) accumulator = 0;
    return true;
  };
  UIDynamicRenderScene* high = m_highPriorityScene.Get();
  if (high && due(m_highPriorityTimeAccumulator, deltaTime)) RenderDynamic(*high);
  if (due(m_lowPriorityTimeAccumulator, deltaTime) && !m_dynamicInstances.empty()) {
    if (m_renderIterator >= m_dynamicInstances.size()) m_renderIterator = 0;
    UIDynamicRenderScene* scene = m_dynamicInstances[m_renderIterator].Get();
    if (scene != high) RenderDynamic(*scene);
    ++m_renderIterator;
  }
  // A new preview shows from its first frame.
  for (auto& ref : m_dynamicInstances)
    if (auto* scene = ref.Get(); scene && !scene->m_isRendered) RenderDynamic(*scene);
}

}  // namespace ZibbleRaiders::UI
