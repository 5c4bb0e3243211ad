/*
 * Makes scene objects react to the entity their view is bound to. The shared base finds the entity
 * view at or above its object, hooks that view's instantiated and destroyed delegates, and picks
 * the frame to read; the derived behaviours use this to send client events, show state, tilt
 * propellers or spawn effects. Those that subscribe to simulation events hear them for other
 * entities too and therefore compare the event's entity with their own, except the trigger view,
 * whose events are routed by entity. Overrides of Awake and OnDestroy must call the base, or the
 * delegates are not hooked or not released. The skin controller is separate and does its own
 * hooking.
 */
#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"

#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <Zr/Exceptions.h>
#include <physics/Physics3D.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/EntityViews/EntityViewCache.h"
#include "ZibbleRaiders/EntityViews/ViewEvents.h"

namespace ZibbleRaiders {

namespace {
// The raw value has 16 fractional bits, so 163840 becomes 2.5.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }

// An object of a template from the match's pools at a pose; nothing without pools or template.
Zr::Engine::GameObject* CreatePooled(Zr::Engine::World& world, Managers::IGameplayManager* gameplay,
                                     const std::string& address, const glm::vec3& position,
                                     const glm::quat& rotation) {
  // There is no gameplay manager outside a match, so a missing one is treated like missing pools.
  GOCS::GOCSystem* gocs = gameplay != nullptr ? gameplay->GOCS() : nullptr;
  if (gocs == nullptr || address.empty()) return nullptr;
  // A template that fails to load is logged and yields null, so one bad effect doesn't throw
  // through the event handler that asked for it.
  try {
    auto templ = world.Assets().Load<Zr::Engine::Template>(address);
    return &gocs->Create(templ.get(), position, rotation);
  } catch (const Zr::Exception& e) {
    world.Log().Error(fmt::format("Failed to make '{0}': {1}", address, e.what()));
    return nullptr;
  }
}
}  // namespace

// --- shared ---------------------------------------------------------------------------------------

void EntityViewBehaviour::Awake() {
  // Without a view nothing is hooked, and the behaviour then gets no instantiated or destroyed
  // calls through it.
  m_view = GetGameObject().GetComponentInParent<Simkit::EntityView>(true);
  if (Simkit::EntityView* view = m_view.Get()) {
    view->OnEntityInstantiated +=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&EntityViewBehaviour::Instantiated>(this);
    view->OnEntityDestroyed +=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&EntityViewBehaviour::Destroyed>(this);
  }
}

// The view may have been destroyed first, in which case there is nothing left to unhook. Otherwise
// the delegates must be bound to the same methods and the same object as in Awake, since removal
// goes by equality.
void EntityViewBehaviour::OnDestroy() {
  if (Simkit::EntityView* view = m_view.Get()) {
    view->OnEntityInstantiated -=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&EntityViewBehaviour::Instantiated>(this);
    view->OnEntityDestroyed -=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&EntityViewBehaviour::Destroyed>(this);
  }
}

// Tries the game passed in, then the gameplay manager, then the frame the view was bound with. The
// result can still be null, so callers have to check it or pass the null on.
const Simkit::Frame* EntityViewBehaviour::VerifiedFrame(Simkit::SessionRunner* game) const {
  if (game != nullptr && game->Verified() != nullptr) return game->Verified();
  if (m_gameplayManager && m_gameplayManager->Verified() != nullptr) return m_gameplayManager->Verified();
  return m_view.Get() != nullptr ? m_view.Get()->BindingFrame : nullptr;
}

// Unlike VerifiedFrame this has no fallback: without a gameplay manager it is null.
Simkit::Frame* EntityViewBehaviour::PredictedFrame() const {
  return m_gameplayManager ? m_gameplayManager->Predicted() : nullptr;
}

void EntityViewBehaviour::Reflect(Zr::ClassBuilder<EntityViewBehaviour>& c) {
  c.Name("ZibbleRaiders.EntityViewBehaviour")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Abstract()
      .NoConstructor()
      .Inject<&EntityViewBehaviour::m_gameplayManager>("m_gameplayManager");
}

// --- vehicles and buildables -----------------------------------------------------------------------

void VehicleView::OnEntityInstantiated(Simkit::SessionRunner* game) {
  // The cast is needed because the event's Frame is not const. It may be null if none of the
  // sources in VerifiedFrame has a frame, so listeners must check it.
  Managers::EventManager::Send(
      EventVehicleInit::Create(const_cast<Simkit::Frame*>(VerifiedFrame(game)), this));
}
void VehicleView::OnEntityDestroyed(Simkit::SessionRunner* game) {
  Managers::EventManager::Send(
      EventVehicleDestroyed::Create(const_cast<Simkit::Frame*>(VerifiedFrame(game)), this));
}
void VehicleView::Reflect(Zr::ClassBuilder<VehicleView>& c) {
  c.Name("ZibbleRaiders.VehicleView").Base<EntityViewBehaviour>().Constructor<>();
}

// Works like the vehicle's pair, with the same possibly null frame.
void BuildableView::OnEntityInstantiated(Simkit::SessionRunner* game) {
  Managers::EventManager::Send(
      EventBuildableInit::Create(const_cast<Simkit::Frame*>(VerifiedFrame(game)), this));
}
void BuildableView::OnEntityDestroyed(Simkit::SessionRunner* game) {
  Managers::EventManager::Send(
      EventBuildableDestroyed::Create(const_cast<Simkit::Frame*>(VerifiedFrame(game)), this));
}
void BuildableView::Reflect(Zr::ClassBuilder<BuildableView>& c) {
  c.Name("ZibbleRaiders.BuildableView").Base<EntityViewBehaviour>().Constructor<>();
}

// --- capture points --------------------------------------------------------------------------------

void CapturePointView::Awake() {
  // Comes first because it finds the view this behaviour belongs to.
  EntityViewBehaviour::Awake();
  Simkit::SessionCallbacks::Events().Subscribe<Simulation::EventCapturePointStateChanged>(
      this, [this](const Simulation::EventCapturePointStateChanged& e, const Simkit::EventInfo& info) {
        // The second test keeps an event that names no entity from matching a view that is itself
        // unbound.
        if (e.Entity != EntityRef() || e.Entity.IsNone()) return;
        // The event serves only as a signal; the state is read again from the verified frame.
        if (info.Game != nullptr && info.Game->Verified() != nullptr) UpdateFrom(*info.Game->Verified());
      });
}
void CapturePointView::OnDestroy() {
  // The subscribed callback captures this, so it must be gone before the object is.
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  EntityViewBehaviour::OnDestroy();
}
// Events report changes only, so the state at binding time has to be read here.
void CapturePointView::OnEntityInstantiated(Simkit::SessionRunner* game) {
  if (const Simkit::Frame* frame = VerifiedFrame(game)) UpdateFrom(*frame);
}
void CapturePointView::UpdateFrom(const Simkit::Frame& constFrame) {
  // TryGetPointer needs a mutable frame; nothing is written through it.
  auto& frame = const_cast<Simkit::Frame&>(constFrame);
  Simulation::CapturePoint* point = nullptr;
  Zr::Engine::GameObject* area = m_captureAreaTransform.Get();
  // Without an area object or a CapturePoint component the scene is left as it was.
  if (area == nullptr || !frame.TryGetPointer(EntityRef(), point)) return;
  // A finished or locked point hides its area; in other states it is shown, and the code below
  // sizes it.
  if (point->State == Simulation::CapturePointState::FinishCapture ||
      point->State == Simulation::CapturePointState::Locked) {
    area->SetActive(false);
    return;
  }
  area->SetActive(true);
  if (const auto* prototype =
          Simulation::FindComponentPrototype<Simulation::CapturePointPrototype>(frame, point->Prototype)) {
    // The radius becomes the local scale on all three axes: a radius of 2.5 gives a scale of 2.5.
    // The area therefore matches the rule only if its mesh has radius 1 and its parents are
    // unscaled. If the prototype isn't found, the previous scale stays.
    const float r = ToFloat(prototype->Radius);
    area->GetTransform().SetLocalScale({r, r, r});
  }
}
void CapturePointView::Reflect(Zr::ClassBuilder<CapturePointView>& c) {
  c.Name("ZibbleRaiders.CapturePointView")
      .Base<EntityViewBehaviour>()
      .Constructor<>()
      .Field<&CapturePointView::m_captureAreaTransform>("m_captureAreaTransform");
}

// --- switchable objects ----------------------------------------------------------------------------

void EnablerView::Awake() {
  EntityViewBehaviour::Awake();
  Simkit::SessionCallbacks::Events().Subscribe<Simulation::EventEnabledStateChanged>(
      this, [this](const Simulation::EventEnabledStateChanged& e, const Simkit::EventInfo&) {
        // Takes the new state from the event itself, and a change during play asks for the sound
        // regardless of m_playAudioOnInit.
        if (!e.Entity.IsNone() && e.Entity == EntityRef()) ChangeState(static_cast<bool>(e.IsEnabled), true);
      });
  // Paths are relative to this object and an empty one means the object itself. An unknown path is
  // logged once and gives null, which ChangeState later skips.
  auto find = [this](const std::string& path) -> Zr::Engine::GameObject* {
    if (path.empty()) return &GetGameObject();
    Zr::Engine::Transform* t = GetTransform().Find(path);
    if (t == nullptr)
      GetWorld().Log().Error(fmt::format("{0}: no object '{1}'", GetGameObject().Name(), path));
    return t != nullptr ? &t->GetGameObject() : nullptr;
  };
  // Targets are resolved once here, so objects renamed or moved in the hierarchy afterwards are
  // still the ones switched.
  for (auto& entry : m_gameObjectActivation) entry.target = find(entry.gameObject);
  for (auto& entry : m_rendererMaterials)
    if (Zr::Engine::GameObject* o = find(entry.renderer))
      entry.target = o->GetComponent<Zr::Engine::Renderer>();
  // A bad asset is only logged here so that the rest of the view keeps working; whoever calls
  // LoadViewAssets directly gets the exception.
  try {
    LoadViewAssets();
  } catch (const Zr::Exception& e) {
    GetWorld().Log().Error(fmt::format("{0}: {1}", GetGameObject().Name(), e.what()));
  }
}
void EnablerView::OnDestroy() {
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  EntityViewBehaviour::OnDestroy();
}
void EnablerView::LoadViewAssets() {
  Zr::Engine::AssetDatabase& assets = GetWorld().Assets();
  // The index and field name go into the message, so a failure in the second entry reads like
  // m_rendererMaterials[1].disabledMaterial followed by the address and the cause.
  for (std::size_t i = 0; i < m_rendererMaterials.size(); ++i) {
    auto& entry = m_rendererMaterials[i];
    for (auto [ref, name] : {std::pair{&entry.enabledMaterial, "enabledMaterial"},
                             std::pair{&entry.disabledMaterial, "disabledMaterial"}}) {
      try {
        // The material itself is not used; loading it is the check.
        ref->Get(assets);
      } catch (const Zr::Exception& e) {
        throw Zr::FormatException(
            fmt::format("m_rendererMaterials[{0}].{1} \"{2}\": {3}", i, name, ref->Address(), e.what()));
      }
    }
  }
  // No address means no sound, which is valid. The event is cleared so that an earlier one isn't
  // played.
  if (m_audio.empty()) {
    m_audioEvent = nullptr;
    return;
  }
  try {
    m_audioEvent = assets.Load<Zr::Engine::ObjectAsset>(m_audio)->As<const Audio::AudioEvent>();
  } catch (const Zr::Exception& e) {
    throw Zr::FormatException(fmt::format("m_audio \"{0}\": {1}", m_audio, e.what()));
  }
  // The asset loaded but is of another type, which is reported apart from a failed load.
  if (!m_audioEvent) throw Zr::FormatException(fmt::format("m_audio \"{0}\": not an audio event", m_audio));
}
void EnablerView::OnEntityInstantiated(Simkit::SessionRunner* game) {
  // The predicted frame is preferred because it is the newest; the verified one serves when there
  // is no gameplay manager yet.
  Simkit::Frame* frame = PredictedFrame();
  if (frame == nullptr) frame = const_cast<Simkit::Frame*>(VerifiedFrame(game));
  // Sets the starting state, with sound only if m_playAudioOnInit asks for it. Without a frame the
  // objects stay as authored.
  if (frame != nullptr) ChangeState(Simulation::IsEnabled(*frame, EntityRef()), m_playAudioOnInit);
}
void EnablerView::ChangeState(bool enabled, bool playAudio) {
  // Comparing the two flags covers both kinds of entry: one with activeWhenEnabled true is on
  // while enabled, one with false is on while disabled.
  for (auto& entry : m_gameObjectActivation)
    if (auto* g = entry.target.Get()) g->SetActive(entry.activeWhenEnabled == enabled);
  Zr::Engine::AssetDatabase& assets = GetWorld().Assets();
  for (auto& entry : m_rendererMaterials) {
    Zr::Engine::Renderer* renderer = entry.target.Get();
    if (renderer == nullptr) continue;
    // Checked when the view template was loaded; a failure here leaves the renderer as it is.
    try {
      // An empty material reference leaves the renderer's current material in place.
      if (auto material = (enabled ? entry.enabledMaterial : entry.disabledMaterial).Get(assets))
        renderer->SetSharedMaterial(std::move(material));
    } catch (const Zr::Exception& e) {
      GetWorld().Log().Error(fmt::format("{0}: {1}", GetGameObject().Name(), e.what()));
    }
  }
  // The player is injected and may be absent, and m_audioEvent is null if no sound was set or its
  // load failed.
  if (playAudio && m_audioEvent && m_audioPlayer)
    m_audioPlayer->PlayAudioEvent(m_audioEvent, &GetTransform(), std::nullopt, nullptr);
}
void EnablerView::GameObjectActivation::Reflect(Zr::ClassBuilder<GameObjectActivation>& c) {
  c.Name("ZibbleRaiders.EnablerView.GameObjectActivation")
      .Field<&GameObjectActivation::gameObject>("gameObject")
      .Field<&GameObjectActivation::activeWhenEnabled>("activeWhenEnabled");
}
void EnablerView::RendererMaterial::Reflect(Zr::ClassBuilder<RendererMaterial>& c) {
  c.Name("ZibbleRaiders.EnablerView.RendererMaterial")
      .Field<&RendererMaterial::renderer>("renderer")
      .Field<&RendererMaterial::enabledMaterial>("enabledMaterial")
      .Field<&RendererMaterial::disabledMaterial>("disabledMaterial");
}
void EnablerView::Reflect(Zr::ClassBuilder<EnablerView>& c) {
  c.Name("ZibbleRaiders.EnablerView")
      .Base<EntityViewBehaviour>()
      .Constructor<>()
      .Field<&EnablerView::m_gameObjectActivation>("m_gameObjectActivation")
      .Field<&EnablerView::m_rendererMaterials>("m_rendererMaterials")
      .Field<&EnablerView::m_playAudioOnInit>("m_playAudioOnInit")
      .Field<&EnablerView::m_audio>("m_audio")
      .Inject<&EnablerView::m_audioPlayer>("m_audioPlayer");
}

// --- drones ----------------------------------------------------------------------------------------

void DroneView::LateUpdate() {
  Simkit::Frame* frame = PredictedFrame();
  const Simkit::EntityRef entity = EntityRef();
  // Poses propellers only while the entity still exists in the predicted frame and is a drone, as
  // the view can outlive its entity there.
  if (frame == nullptr || !frame->Exists(entity) || !frame->Has<Simulation::Drone>(entity)) return;
  Simkit::Physics::PhysicsBody3D* body = nullptr;
  if (!frame->TryGetPointer(entity, body)) return;
  // This is a direction, so the next step transforms it with w = 0, which leaves out the view's
  // position.
  const glm::vec3 world{ToFloat(body->Velocity.X), ToFloat(body->Velocity.Y), ToFloat(body->Velocity.Z)};
  // Into the view's own space, scale included.
  const glm::vec3 v = glm::vec3(GetTransform().WorldToLocalMatrix() * glm::vec4(world, 0.0f));
  for (auto& p : m_propellerTransforms) {
    Zr::Engine::GameObject* propeller = p.Get();
    if (propeller == nullptr) continue;
    Zr::Engine::Transform& t = propeller->GetTransform();
    // The current yaw is put back unchanged, so only the tilt around x and z is set here.
    const float yaw = glm::eulerAngles(t.LocalRotation()).y;
    // Forward speed tilts around x and sideways speed around z. The factor 57.29578 turns radians
    // into degrees and glm::radians turns them back, so the angle is the setting times the
    // arctangent. With a setting of 0.5 and v.z = 1 that is 0.5 * 45 = 22.5 degrees. The
    // arctangent keeps the tilt below 90 degrees times the setting, however fast the drone flies.
    t.SetLocalRotation(
        glm::quat(glm::vec3(glm::radians(m_rotationByVelocity.x * 57.29578f * std::atan(v.z)), yaw,
                            glm::radians(m_rotationByVelocity.z * 57.29578f * std::atan(v.x)))));
  }
}
void DroneView::Reflect(Zr::ClassBuilder<DroneView>& c) {
  c.Name("ZibbleRaiders.DroneView")
      .Base<EntityViewBehaviour>()
      .Constructor<>()
      .Field<&DroneView::m_propellerTransforms>("m_propellerTransforms")
      .Field<&DroneView::m_rotationByVelocity>("m_rotationByVelocity");
}

// --- triggered and dying entities ------------------------------------------------------------------

void EntityTriggerView::OnEntityInstantiated(Simkit::SessionRunner*) {
  // The entity is remembered because handlers are stored under its index and version;
  // unsubscribing with any other reference would leave this handler behind.
  m_subscribed = EntityRef();
  SimEntityEvent<Simulation::EventEntityTriggered>::Subscribe(
      m_subscribed,
      Zr::Delegate<void(const Simulation::EventEntityTriggered&)>::Bind<&EntityTriggerView::OnTriggered>(
          this));
}
void EntityTriggerView::OnEntityDestroyed(Simkit::SessionRunner*) {
  // Removal compares delegates, so this one must name the same method and object as the one
  // subscribed.
  SimEntityEvent<Simulation::EventEntityTriggered>::Unsubscribe(
      m_subscribed,
      Zr::Delegate<void(const Simulation::EventEntityTriggered&)>::Bind<&EntityTriggerView::OnTriggered>(
          this));
  m_subscribed = {};
}
void EntityTriggerView::OnTriggered(const Simulation::EventEntityTriggered& e) {
  Zr::Engine::World& world = GetWorld();
  // The trigger's own effect is placed in the scene without a parent, so it stays there if the
  // trigger moves.
  CreatePooled(world, GameplayManager(), m_visualEffectTemplate, GetTransform().Position(),
               GetTransform().Rotation());
  if (m_triggererEffectTemplate.empty() || GameplayManager() == nullptr) return;
  auto* cache = dynamic_cast<EntityViews::EntityViewCache*>(GameplayManager()->EntityViewCache());
  // The entity that set off the trigger may have no view, and then only the first effect appears.
  Simkit::EntityView* other = cache != nullptr ? cache->GetView(e.OtherEntity) : nullptr;
  if (other == nullptr) return;
  Zr::Engine::Transform& at = other->GetTransform();
  // Created at the other view's pose and then attached to it, so this effect follows that entity.
  if (Zr::Engine::GameObject* effect =
          CreatePooled(world, GameplayManager(), m_triggererEffectTemplate, at.Position(), at.Rotation()))
    effect->GetTransform().SetParent(&at);
}
void EntityTriggerView::Reflect(Zr::ClassBuilder<EntityTriggerView>& c) {
  c.Name("ZibbleRaiders.EntityTriggerView")
      .Base<EntityViewBehaviour>()
      .Constructor<>()
      .Field<&EntityTriggerView::m_visualEffectTemplate>("m_visualEffectTemplate")
      .Field<&EntityTriggerView::m_triggererEffectTemplate>("m_triggererEffectTemplate");
}

void InstantiateOnDeath::Awake() {
  EntityViewBehaviour::Awake();
  // Only reports the problem; the subscription is still made.
  if (EntityView() == nullptr) GetWorld().Log().Error("InstantiateOnDeath: no EntityView");
  m_subscription = Simkit::SessionCallbacks::Events().Subscribe<Simulation::EventEntityDied>(
      this, [this](const Simulation::EventEntityDied& e, const Simkit::EventInfo&) {
        // Deaths of other entities, and events that name none, are ignored.
        if (e.Entity.IsNone() || e.Entity != EntityRef()) return;
        // A missing address is reported when the entity dies, not when the view is loaded.
        if (m_entityToInstantiate.empty()) {
          GetWorld().Log().Error(
              fmt::format("{0} missing m_entityToInstantiate reference", GetGameObject().Name()));
          return;
        }
        // Uses the view's pose on screen rather than the simulated one, so the object appears
        // exactly where the player saw the entity.
        CreatePooled(GetWorld(), GameplayManager(), m_entityToInstantiate, GetTransform().Position(),
                     GetTransform().Rotation());
      });
}
void InstantiateOnDeath::OnDestroy() {
  // Removes the callback made in Awake, which captures this.
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  EntityViewBehaviour::OnDestroy();
}
void InstantiateOnDeath::Reflect(Zr::ClassBuilder<InstantiateOnDeath>& c) {
  c.Name("ZibbleRaiders.InstantiateOnDeath")
      .Base<EntityViewBehaviour>()
      .Constructor<>()
      .Field<&InstantiateOnDeath::m_entityToInstantiate>("m_entityToInstantiate");
}

// --- client events ----------------------------------------------------------------------------------

#define ZR_VIEW_EVENT_BODY(EvName, ViewType, Field)                                               \
  std::shared_ptr<EvName> EvName::Create(Simkit::Frame* frame, ::ZibbleRaiders::ViewType* view) { \
    auto e = EventPool::Create(Constructor::Bind<&EvName::New>());                                \
    e->Frame = frame;                                                                             \
    e->Field = view;                                                                              \
    return e;                                                                                     \
  }                                                                                               \
  void EvName::Release() {                                                                        \
    Frame = nullptr;                                                                              \
    Field = nullptr;                                                                              \
  }                                                                                               \
  void EvName::Reflect(Zr::ClassBuilder<EvName>& c) {                                             \
    c.Name("ZibbleRaiders." #EvName).Base<Kelvora::Events::Event<>>().NoConstructor();            \
  }
// Each expansion defines the pooled Create, which hands New to the pool as the factory and then
// sets both pointers, and a Release that clears them, so a reused event can't carry an earlier
// frame or view.
ZR_VIEW_EVENT_BODY(EventVehicleInit, VehicleView, VehicleView)
ZR_VIEW_EVENT_BODY(EventVehicleDestroyed, VehicleView, VehicleView)
ZR_VIEW_EVENT_BODY(EventBuildableInit, BuildableView, BuildableView)
ZR_VIEW_EVENT_BODY(EventBuildableDestroyed, BuildableView, BuildableView)
#undef ZR_VIEW_EVENT_BODY

void PlayerSkinController::Awake() {
  // Looks on its own object only, whereas EntityViewBehaviour also searches the parents, so this
  // component must sit beside the EntityView.
  m_view = GetGameObject().GetComponent<Simkit::EntityView>();
  if (Simkit::EntityView* view = m_view.Get()) {
    view->OnEntityInstantiated +=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&PlayerSkinController::OnEntityInstantiated>(this);
    view->OnEntityDestroyed +=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&PlayerSkinController::OnEntityDestroyed>(this);
  }
}

void PlayerSkinController::OnDestroy() {
  if (Simkit::EntityView* view = m_view.Get()) {
    view->OnEntityInstantiated -=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&PlayerSkinController::OnEntityInstantiated>(this);
    view->OnEntityDestroyed -=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&PlayerSkinController::OnEntityDestroyed>(this);
  }
}

void PlayerSkinController::OnEntityInstantiated(Simkit::SessionRunner* game) {
  Simkit::EntityView* view = m_view.Get();
  if (view == nullptr) return;
  // Same order as EntityViewBehaviour::VerifiedFrame, repeated because this class doesn't derive
  // from it. With no frame at all the outfit is left unchanged.
  const Simkit::Frame* frame = game != nullptr ? game->Verified() : nullptr;
  if (frame == nullptr && m_gameplayManager) frame = m_gameplayManager->Verified();
  if (frame == nullptr) frame = view->BindingFrame;
  if (frame == nullptr) return;
  ApplyFrom(*frame, view->EntityRef);
}

// The outfit stays on after release; the next binding hides it through ApplyFrom.
void PlayerSkinController::OnEntityDestroyed(Simkit::SessionRunner* /*game*/) {}

// The old outfit is hidden before anything is looked up, so a view rebound to an entity without a
// Character or class config shows no outfit instead of the previous one.
void PlayerSkinController::ApplyFrom(const Simkit::Frame& frame, Simkit::EntityRef entity) {
  ClearOutfit();
  Simulation::Character* character = nullptr;
  if (!const_cast<Simkit::Frame&>(frame).TryGetPointer(entity, character)) return;
  const auto* config = frame.FindAsset(character->ClassConfig);
  if (config != nullptr) AddOutfit(config->DefaultOutfit);
}

// The clone is only switched off. It remains in m_outfits, ready to be shown again.
void PlayerSkinController::ClearOutfit() {
  if (Zr::Engine::GameObject* current = m_current.Get()) current->SetActive(false);
  m_current = nullptr;
}

void PlayerSkinController::AddOutfit(const std::string& address) {
  if (address.empty()) return;
  // Holds one clone per address, so switching from A to B and back to A instantiates twice, not
  // three times. A slot whose object has been destroyed reads as null and is filled again.
  auto& slot = m_outfits[address];
  if (slot.Get() == nullptr) {
    Zr::Engine::World& world = GetWorld();
    std::shared_ptr<Zr::Engine::Template> outfit;
    // On failure the slot stays empty, so the next request for this address tries to load it
    // again.
    try {
      outfit = world.Assets().Load<Zr::Engine::Template>(address);
    } catch (const Zr::Exception& e) {
      world.Log().Error(fmt::format("Failed to load outfit '{0}': {1}", address, e.what()));
      return;
    }
    Zr::Engine::GameObject& clone = world.Instantiate(*outfit, &GetTransform());
    // The clone is a child of this object, and zeroing its local pose lines it up with the
    // character whatever offset the template was saved with.
    clone.GetTransform().SetLocalPosition(glm::vec3(0.0f));
    clone.GetTransform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    slot = &clone;
  }
  // Needed for reused clones, which ClearOutfit switched off.
  slot.Get()->SetActive(true);
  m_current = slot;
}

void PlayerSkinController::Reflect(Zr::ClassBuilder<PlayerSkinController>& c) {
  c.Name("ZibbleRaiders.PlayerSkinController")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&PlayerSkinController::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders
