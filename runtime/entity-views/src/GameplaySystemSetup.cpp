/*
 * Connects the gameplay systems under one game object to the pools, the view cache, the camera and
 * the running game. Awake finds these parts and gives the systems callbacks, which ask IsCurrent
 * at call time and yield null once the manager points at another setup. LoadMatchViews fills the
 * cache's templates and relies on the cache reference being set by then.
 */
#include "ZibbleRaiders/EntityViews/GameplaySystemSetup.h"

#include <ZibbleRaiders/Settings/SimulationAssets.h>

namespace ZibbleRaiders {

void GameplaySystemSetup::Awake() {
  if (m_gocs.Get() == nullptr) m_gocs = GetGameObject().GetComponentInChildren<GOCS::GOCSystem>(true);
  if (m_entityViewCache.Get() == nullptr)
    m_entityViewCache = GetGameObject().GetComponentInChildren<EntityViews::EntityViewCache>(true);
  // The first behaviour that implements the camera interface wins; with none, Camera falls back to
  // m_fixedCamera.
  for (Zr::Engine::Behaviour* b : GetGameObject().GetComponentsInChildren<Zr::Engine::Behaviour>(true))
    if (auto* camera = dynamic_cast<Managers::IGameplayCamera*>(b)) {
      m_camera = camera;
      break;
    }
  // Has to come before Get and the loop below, which read what was collected.
  m_systems.Collect(GetGameObject());
  m_customEntityViewSystem = &m_systems.Get<EntityViews::CustomEntityViewSystem>();
  auto pools = [this]() -> GOCS::GOCSystem* { return IsCurrent() ? m_gocs.Get() : nullptr; };
  for (GameplaySystemBase* s : m_systems.Systems()) s->GOCSSource = pools;
  // IsCurrent also rules out a null manager, so the dereference is guarded.
  m_customEntityViewSystem->GameSource = [this]() -> Simkit::SessionRunner* {
    return IsCurrent() ? m_gameplayManager->Game() : nullptr;
  };
  if (GOCS::GOCSystem* gocs = m_gocs.Get(); gocs != nullptr && m_engine) {
    // Pooled view objects go through the injecting service, so they are filled before they wake.
    gocs->SetInstantiateFunction([engine = m_engine](const Zr::Engine::Template& t, const glm::vec3& p,
                                                     const glm::quat& r) -> Zr::Engine::GameObject& {
      // The engine pointer is captured by value, so this callback does not depend on the setup
      // object.
      return engine->Instantiate(t, p, r);
    });
  }
  if (EntityViews::EntityViewCache* cache = m_entityViewCache.Get()) {
    cache->SetGOCS(m_gocs.Get());
    if (m_engine) cache->SetEngine(m_engine);
  }
}

// Does nothing without a cache or content loader; a bad template's exception passes on to the
// caller.
void GameplaySystemSetup::LoadMatchViews() {
  EntityViews::EntityViewCache* cache = m_entityViewCache.Get();
  if (cache == nullptr || !Settings::SimulationAssets::HasContentLoader()) return;
  cache->Templates().LoadAll(Settings::SimulationAssets::Database(), GetWorld());
}

bool GameplaySystemSetup::IsCurrent() const {
  return m_gameplayManager != nullptr && m_gameplayManager->Systems() == this;
}

Managers::IGameplayCamera* GameplaySystemSetup::Camera() {
  return m_camera != nullptr ? m_camera : &m_fixedCamera;
}

void GameplaySystemSetup::Reflect(Zr::ClassBuilder<GameplaySystemSetup>& c) {
  c.Name("ZibbleRaiders.GameplaySystemSetup")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&GameplaySystemSetup::m_gocs>("m_gocs")
      .Field<&GameplaySystemSetup::m_entityViewCache>("m_entityViewCache")
      .Inject<&GameplaySystemSetup::m_engine>("m_engine")
      .Inject<&GameplaySystemSetup::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders
