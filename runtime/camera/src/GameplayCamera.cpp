/*
 * Switches between two camera behaviours owned by value and forwards each update to the current
 * one. InitScene hands both the same context and starts the map behaviour; afterwards the events
 * for the local character's creation and destruction pick the behaviour. Awake subscribes to those
 * events and OnDestroy unsubscribes. The context holds raw pointers into the services, so these
 * have to be set before InitScene and outlive its use.
 */
#include <Engine/Layers.h>
#include <Engine/Log.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <Zr/Log.h>

#include "ZibbleRaiders/Camera/GameplayCamera.h"

namespace ZibbleRaiders::Camera {

namespace {
using Created = Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterCreated>;
using Destroyed = Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterDestroyed>;
}  // namespace

void GameplayCamera::Awake() {
  if (!m_camera.Alive())
    if (auto* camera = GetComponent<Zr::Engine::Camera>())
      m_camera = Zr::Engine::Ref<Zr::Engine::Camera>(*camera);
  // Moved only through UpdateCamera, never by its own frame callbacks.
  SetEnabled(false);
  // Set before the handlers go in, so OnDestroy unsubscribes exactly when Awake has run.
  m_registered = true;
  Managers::EventManager::RegisterHandler<Events::EventLocalCharacterCreated>(
      Created::Handler::Bind<&GameplayCamera::OnLocalCharacterCreated>(this));
  Managers::EventManager::RegisterHandler<Events::EventLocalCharacterDestroyed>(
      Destroyed::Handler::Bind<&GameplayCamera::OnLocalCharacterDestroyed>(this));
}

void GameplayCamera::OnDestroy() {
  if (!m_registered) return;
  m_registered = false;
  // The handler isn't stored but bound again from the same method and object, so this pair has to
  // mirror the one in Awake.
  Managers::EventManager::UnregisterHandler<Events::EventLocalCharacterCreated>(
      Created::Handler::Bind<&GameplayCamera::OnLocalCharacterCreated>(this));
  Managers::EventManager::UnregisterHandler<Events::EventLocalCharacterDestroyed>(
      Destroyed::Handler::Bind<&GameplayCamera::OnLocalCharacterDestroyed>(this));
}

void GameplayCamera::SetServices(std::shared_ptr<Managers::IGameplayManager> gameplayManager,
                                 std::shared_ptr<ICameraInput> input) {
  m_gameplayManager = std::move(gameplayManager);
  m_input = std::move(input);
}

void GameplayCamera::InitScene() {
  CameraContext context{m_gameplayManager.get(), m_input.get(), m_camera.Get(), &GetTransform()};
  m_thirdPersonSettings.Init(context);
  m_mapCamera.Init(context);
  // Cleared without OnEnd on purpose of order: ending the map behaviour here would drop the intro
  // mode its Init has just chosen, and leaving it current would make the next call return early
  // without OnStart.
  m_currentBehaviour = nullptr;
  SetCameraBehaviour(&m_mapCamera);
}

void GameplayCamera::SetCameraBehaviour(ICameraBehaviour* behaviour) {
  // Setting the current behaviour again doesn't restart it. A second character created during
  // third person therefore swaps the target and keeps the look state.
  if (behaviour == m_currentBehaviour) return;
  if (m_currentBehaviour != nullptr) m_currentBehaviour->OnEnd();
  m_currentBehaviour = behaviour;
  if (m_currentBehaviour != nullptr) m_currentBehaviour->OnStart();
}

void GameplayCamera::UpdateCamera() {
  if (m_currentBehaviour != nullptr) m_currentBehaviour->OnUpdate();
}

Managers::WorldPoint GameplayCamera::PointAhead(double distance) const {
  const glm::vec3 p = GetTransform().TransformPoint(glm::vec3(0.0f, 0.0f, static_cast<float>(distance)));
  return {p.x, p.y, p.z};
}

void GameplayCamera::OnLocalCharacterCreated(Events::EventLocalCharacterCreated& e) {
  Simkit::EntityView* view = e.CharacterView;
  m_thirdPersonSettings.SetTarget(view != nullptr ? view->EntityRef : Simkit::EntityRef::None,
                                  view != nullptr ? &view->GetTransform() : nullptr);
  SetCameraBehaviour(&m_thirdPersonSettings);
}

void GameplayCamera::OnLocalCharacterDestroyed(Events::EventLocalCharacterDestroyed&) {
  SetCameraBehaviour(&m_mapCamera);
}

void CameraLayerCullDistances::Awake() {
  auto* camera = GetComponent<Zr::Engine::Camera>();
  if (camera == nullptr) return;
  // Starts from the camera's present distances, so layers without an entry keep theirs. If a layer
  // is listed twice, the later entry wins.
  auto distances = camera->LayerCullDistances();
  for (const LayerCullDistance& entry : m_cullDistances) {
    const int layer = Zr::Engine::LayerMask::NameToLayer(entry.LayerName);
    if (layer < 0) {
      Zr::LogError("Unkown layer " + entry.LayerName);
      continue;
    }
    distances[static_cast<size_t>(layer)] = entry.CullDistance;
  }
  camera->SetLayerCullDistances(distances);
}

}  // namespace ZibbleRaiders::Camera
