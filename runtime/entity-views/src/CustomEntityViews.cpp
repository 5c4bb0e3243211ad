/*
 * Turns the simulation's custom view callbacks into pooled scene objects and drives the view
 * systems that animate them. Once bound to a game's CustomViewSystem, the receiver is told when a
 * view is created, reassigned, dropped or destroyed, and the proxy's EngineView carries the scene
 * object from one callback to the next. A view update first ages the views that linger after their
 * destruction, then ticks the view systems if the predicted frame is newer, and lerps them in
 * either case. The transform pair at the end relies on that order: the tick stores a start and a
 * target pose, the lerp blends between them.
 */
#include "ZibbleRaiders/EntityViews/CustomEntityViews.h"

#include <algorithm>

#include <fmt/format.h>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <Zr/Exceptions.h>
#include <physics/Physics3D.h>
#include <simkit/Systems.h>
#include <simkit/Views.h>

#include "ZibbleRaiders/EntityViews/EntityView.h"

namespace ZibbleRaiders::EntityViews {

using Simkit::EntityRef;
using Simkit::Frame;
using Simulation::CustomViewProxy;

namespace {
// The raw value has 16 fractional bits, so 98304 becomes 1.5. Dividing as double keeps the digits
// until the final narrowing.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
// Leaves both outputs untouched when the entity has no Transform3D, so a caller can preset the
// pose it wants as a fallback.
bool TryGetPose(Frame& frame, EntityRef entity, glm::vec3& position, glm::quat& rotation) {
  Simkit::Transform3D* t = nullptr;
  if (!frame.TryGetPointer<Simkit::Transform3D>(entity, t) || t == nullptr) return false;
  position = {ToFloat(t->Position.X), ToFloat(t->Position.Y), ToFloat(t->Position.Z)};
  rotation = {ToFloat(t->Rotation.W), ToFloat(t->Rotation.X), ToFloat(t->Rotation.Y), ToFloat(t->Rotation.Z)};
  return true;
}
}  // namespace

// --- the view root ---------------------------------------------------------------------------------

void CustomEntityView::Awake() {
  // The list is gathered once, so a component added to the object later receives none of the
  // events below.
  m_viewComponents = GetGameObject().GetComponentsInChildren<CustomEntityViewComponent>(true);
  for (CustomEntityViewComponent* c : m_viewComponents) c->View = this;
}

// Runs after Entity is set and before the pool's EndCreate, so components can already look up
// their entity in the frame.
void CustomEntityView::InvokeCreateEvent(Frame& frame) {
  for (CustomEntityViewComponent* c : m_viewComponents) c->InvokeCreateEvent(frame);
}
void CustomEntityView::InvokeBeforeDestroyEvent(Frame& frame) {
  for (CustomEntityViewComponent* c : m_viewComponents) c->InvokeBeforeDestroyEvent(frame);
}
// The last event before the object goes back to the pool. For a lingering view it comes when
// DestroyTimer runs out, not when the entity goes.
void CustomEntityView::InvokeViewDestroyEvent() {
  for (CustomEntityViewComponent* c : m_viewComponents) c->InvokeDestroyEvent();
}

void CustomEntityView::Reflect(Zr::ClassBuilder<CustomEntityView>& c) {
  c.Name("ZibbleRaiders.EntityViews.CustomEntityView").Base<Zr::Engine::Behaviour>().Constructor<>();
}

// --- the receiver ------------------------------------------------------------------------------------

void CustomEntityViewSystem::SystemInit() {
  m_viewSystems = GetGameObject().GetComponentsInChildren<ViewSystemBase>(true);
  for (ViewSystemBase* s : m_viewSystems) s->ViewSystem = this;
  // The callbacks capture this, so the handles are kept and dropped in SystemDestroy.
  m_subscriptions.push_back(Simkit::SessionCallbacks::SubscribeGameStarted(
      [this](Simkit::SessionRunner& game) { OnGameStarted(game); }));
  m_subscriptions.push_back(Simkit::SessionCallbacks::SubscribeUpdateView(
      [this](Simkit::SessionRunner& game) { UpdateView(game); }));
  // Forgetting the system here also lets Bind accept the next game's system as a new one.
  m_subscriptions.push_back(Simkit::SessionCallbacks::SubscribeGameDestroyed([this](Simkit::SessionRunner&) {
    if (m_simViewSystem != nullptr) m_simViewSystem->SetCallbackReceiver(nullptr);
    m_simViewSystem = nullptr;
  }));
  // The set-up may appear after the game has started, when the started callback has already been
  // sent, so a running game is bound at once.
  if (GameSource)
    if (Simkit::SessionRunner* game = GameSource(); game != nullptr && game->IsGameStarted())
      OnGameStarted(*game);
}

// The simulation system holds a plain pointer to this receiver, so it has to be cleared before
// this object goes away.
void CustomEntityViewSystem::SystemDestroy() {
  m_subscriptions.clear();
  if (m_simViewSystem != nullptr) m_simViewSystem->SetCallbackReceiver(nullptr);
  m_simViewSystem = nullptr;
}

void CustomEntityViewSystem::OnGameStarted(Simkit::SessionRunner& game) {
  // With a GameSource only its current game is accepted; without one, whichever game starts is
  // bound.
  if (GameSource && GameSource() != &game) return;
  Frame* verified = game.Verified();
  if (verified == nullptr) return;
  Bind(verified->GetSystem<Simulation::CustomViewSystem>(), *verified);
}

// Binding the same system twice does nothing, which matters because SystemInit and the started
// callback can both lead here. The receiver is set first, so that it is in place when the initial
// frame is handed over.
void CustomEntityViewSystem::Bind(Simulation::CustomViewSystem& system, Frame& frame) {
  if (m_simViewSystem == &system) return;
  m_simViewSystem = &system;
  system.SetCallbackReceiver(this);
  system.SetInitialFrame(frame);
}

// EngineView is untyped, so the cast relies on OnViewCreated storing a CustomEntityView pointer
// there and nothing else.
CustomEntityView* CustomEntityViewSystem::ViewOf(const CustomViewProxy& proxy) {
  return static_cast<CustomEntityView*>(proxy.EngineView.get());
}

// Null while no game is bound, for an unknown id, and for a proxy that has no scene object at the
// moment.
CustomEntityView* CustomEntityViewSystem::FindView(int32_t viewId) const {
  if (m_simViewSystem == nullptr) return nullptr;
  const CustomViewProxy* proxy = m_simViewSystem->GetView(viewId);
  return proxy != nullptr ? ViewOf(*proxy) : nullptr;
}

// Lingering views have already left their proxy, so FindView can't reach them. With several for
// one entity, the one destroyed first is returned.
CustomEntityView* CustomEntityViewSystem::FindDestroyedView(EntityRef entity) const {
  for (const auto& ref : m_destroyLerpViews)
    if (CustomEntityView* v = ref.Get(); v != nullptr && v->Entity == entity) return v;
  return nullptr;
}

CustomEntityView* CustomEntityViewSystem::CreateViewSceneObject(Frame& frame, EntityRef entity,
                                                                uint64_t prototypeId) {
  // The prototype's ViewTemplate wins. Only if it is empty is View looked up as an asset path and
  // that asset's Template used; if neither gives an address, creation throws.
  const auto* prototype = frame.FindAsset(Simkit::AssetRef<Simkit::EntityPrototype>{prototypeId});
  const auto* custom =
      prototype != nullptr ? prototype->FindComponentPrototype<Simulation::CustomViewPrototype>() : nullptr;
  std::string address;
  if (custom != nullptr) {
    address = custom->ViewTemplate;
    if (address.empty() && !custom->View.empty() && frame.Context().Assets != nullptr)
      if (const auto* asset =
              Simkit::CastTo<Simkit::EntityViewAsset>(frame.Context().Assets->FindByPath(custom->View)))
        address = asset->Template;
  }
  if (address.empty())
    throw Zr::InvalidOperationException("View template not defined " + std::to_string(prototypeId));
  GOCS::GOCSystem* gocs = GOCS();
  if (gocs == nullptr) throw Zr::InvalidOperationException("CustomEntityViewSystem: no object pools");
  auto templ = GetWorld().Assets().Load<Zr::Engine::Template>(address);
  // Origin and identity remain the pose of an entity without Transform3D.
  glm::vec3 position(0.0f);
  glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
  TryGetPose(frame, entity, position, rotation);
  GOCS::CreateObjectInfo info;
  Zr::Engine::GameObject& object = gocs->StartCreate(templ.get(), position, rotation, info);
  auto* view = object.GetComponent<CustomEntityView>();
  // The started creation is closed before the object is given back, so the pool is not left with a
  // half-finished one when this throws.
  if (view == nullptr) {
    gocs->EndCreate(info);
    gocs->Destroy(object);
    throw Zr::InvalidOperationException("View template \"" + address + "\" has no CustomEntityView");
  }
  // Pooled objects are reused, so the entity and both timers must be set afresh before components
  // hear of the creation. A leftover timer would make the view linger after its next destruction.
  view->Entity = entity;
  view->DestroyTimer = view->DestroyLerpTime = 0.0f;
  view->InvokeCreateEvent(frame);
  gocs->EndCreate(info);
  return view;
}

// Components are told first, while the object is still theirs. Without pools the event is still
// raised but the object stays in the scene.
void CustomEntityViewSystem::DestroyViewSceneObject(CustomEntityView& view) {
  view.InvokeViewDestroyEvent();
  if (GOCS::GOCSystem* gocs = GOCS()) gocs->Destroy(view.GetGameObject());
}

// A second creation for the same proxy throws, since overwriting EngineView would lose track of
// the first object. An entity without a CustomView component gets no object.
void CustomEntityViewSystem::OnViewCreated(Frame& frame, CustomViewProxy& proxy) {
  if (proxy.EngineView)
    throw Zr::InvalidOperationException("EngineView already created: " + std::to_string(proxy.ViewId));
  Simulation::CustomView* custom = nullptr;
  if (!frame.TryGetPointer(proxy.Entity, custom)) return;
  CustomEntityView* view = CreateViewSceneObject(frame, proxy.Entity, custom->EntityPrototype.Id);
  // The proxy only refers to the pooled object, which the pool keeps.
  proxy.EngineView = std::shared_ptr<void>(view, [](void*) {});
}

// Takes a creation back at once: no before-destroy event is raised and DestroyTimer is not
// consulted. A proxy without a view is accepted.
void CustomEntityViewSystem::OnViewNotCreated(Frame& /*frame*/, CustomViewProxy& proxy) {
  if (CustomEntityView* view = ViewOf(proxy)) DestroyViewSceneObject(*view);
  proxy.EngineView.reset();
}

// The scene object is kept and only its entity changes, so nothing is recreated and no event is
// raised.
void CustomEntityViewSystem::OnViewEntityReassigned(Frame& /*frame*/, CustomViewProxy& proxy) {
  if (CustomEntityView* view = ViewOf(proxy)) view->Entity = proxy.Entity;
}

// The proxy still holds the view at this point, so FindView continues to work inside the
// components' handlers.
void CustomEntityViewSystem::OnViewBeforeDestroy(Frame& frame, CustomViewProxy& proxy) {
  CustomEntityView* view = ViewOf(proxy);
  if (view == nullptr) throw Zr::ArgumentNullException("view");
  view->InvokeBeforeDestroyEvent(frame);
}

void CustomEntityViewSystem::OnViewDestroyed(Frame& /*frame*/, CustomViewProxy& proxy) {
  CustomEntityView* view = ViewOf(proxy);
  if (view == nullptr) throw Zr::ArgumentNullException("view");
  // The proxy lets go in both cases. A view with a positive DestroyTimer then lives on in
  // m_destroyLerpViews alone, so the timer must be set before this callback.
  proxy.EngineView.reset();
  if (view->DestroyTimer > 0.0f)
    m_destroyLerpViews.emplace_back(view);
  else
    DestroyViewSceneObject(*view);
}

// OnViewDestroyed has emptied EngineView by the time a destruction is taken back, so a new object
// is made; a view that is still attached is kept.
void CustomEntityViewSystem::OnViewNotDestroyed(Frame& frame, CustomViewProxy& proxy) {
  if (proxy.EngineView) return;
  OnViewCreated(frame, proxy);
}

// Compacts the list in place and keeps its order. With timers 0.05, 0.5 and 0.01 and a delta of
// 0.02, the first two become 0.03 and 0.48 and stay, while the third falls to -0.01 and goes to
// the pool. Entries whose object is gone are dropped without an event.
void CustomEntityViewSystem::UpdateDestroyedViews(float deltaTime) {
  size_t kept = 0;
  for (size_t i = 0; i < m_destroyLerpViews.size(); ++i) {
    CustomEntityView* view = m_destroyLerpViews[i].Get();
    if (view == nullptr) continue;
    view->DestroyTimer -= deltaTime;
    if (view->DestroyTimer > 0.0f)
      m_destroyLerpViews[kept++] = m_destroyLerpViews[i];
    else
      DestroyViewSceneObject(*view);
  }
  m_destroyLerpViews.resize(kept);
}

void CustomEntityViewSystem::UpdateView(Simkit::SessionRunner& game) {
  if (GameSource && GameSource() != &game) return;
  Frame* predicted = game.Predicted();
  if (predicted == nullptr) return;
  const float dt = IsAttached() ? GetWorld().Time().DeltaTime : 0.0f;
  // The kit tells no interpolation factor: the share of one simulation step rendered since the
  // newest predicted frame came stands in for it.
  const float step = 1.0f / static_cast<float>(std::max(1, game.Config().UpdateFPS));
  // Must be decided before the call below, which moves m_lastTickFrameNumber on.
  const bool newTick = predicted->Number() > m_lastTickFrameNumber;
  // At 60 updates per second a step lasts 1/60 s. Rendering at 120 frames per second gives a
  // factor of 0 on the update with the new frame and 0.5 on the next; a late frame holds it at 1.
  m_sinceTick = newTick ? 0.0f : m_sinceTick + dt;
  UpdateView(*predicted, dt, std::clamp(m_sinceTick / step, 0.0f, 1.0f));
}

// A frame whose number is not higher than the last one ticked is only lerped, so re-predicting it
// doesn't tick again. Ticks come before lerps so that the blend uses the new pair of poses.
void CustomEntityViewSystem::UpdateView(Frame& predicted, float deltaTime, float lerp) {
  UpdateDestroyedViews(deltaTime);
  if (predicted.Number() > m_lastTickFrameNumber) {
    m_lastTickFrameNumber = predicted.Number();
    for (ViewSystemBase* s : m_viewSystems) s->ViewSystemTick(predicted);
  }
  for (ViewSystemBase* s : m_viewSystems) s->ViewSystemLerp(predicted, lerp);
}

void CustomEntityViewSystem::Reflect(Zr::ClassBuilder<CustomEntityViewSystem>& c) {
  c.Name("ZibbleRaiders.EntityViews.CustomEntityViewSystem").Base<GameplaySystemBase>().Constructor<>();
}

// --- the transform pair --------------------------------------------------------------------------------

void TransformViewSystem::ViewComponentTick(Frame& frame, TransformView& c) {
  // Inside a view the root is moved, not the component's own object; the lerp has to pick the same
  // transform.
  Zr::Engine::Transform& t = c.View != nullptr ? c.View->GetTransform() : c.GetTransform();
  // The blend starts from the pose on screen, not from the old target. If the view had reached 8
  // on its way to 10, it goes on from 8 without a jump.
  c.PreviousPosition = t.Position();
  c.PreviousRotation = t.Rotation();
  // A view whose entity is gone keeps its last pose.
  if (!TryGetPose(frame, c.Entity(), c.CurrentPosition, c.CurrentRotation)) {
    c.CurrentPosition = c.PreviousPosition;
    c.CurrentRotation = c.PreviousRotation;
  }
}

void TransformViewSystem::ViewComponentLerp(Frame& /*frame*/, TransformView& c, float lerp) {
  Zr::Engine::Transform& t = c.View != nullptr ? c.View->GetTransform() : c.GetTransform();
  // The frame overload of UpdateView passes its factor on unchecked, so it is limited here.
  // Halfway from 2 to 6 gives 4.
  const float k = std::clamp(lerp, 0.0f, 1.0f);
  t.SetPosition(c.PreviousPosition + (c.CurrentPosition - c.PreviousPosition) * k);
  t.SetRotation(glm::slerp(c.PreviousRotation, c.CurrentRotation, k));
}

void TransformViewSystem::Reflect(Zr::ClassBuilder<TransformViewSystem>& c) {
  c.Name("ZibbleRaiders.EntityViews.TransformViewSystem").Base<ViewSystemBase>().Constructor<>();
}

void TransformView::Reflect(Zr::ClassBuilder<TransformView>& c) {
  c.Name("ZibbleRaiders.EntityViews.TransformView").Base<CustomEntityViewComponent>().Constructor<>();
}

}  // namespace ZibbleRaiders::EntityViews
