/*
 * Keeps scene objects in step with the entities of simulation frames. The simulate callbacks only
 * raise flags; UpdateViews later turns them into a verified and a predicted pass, which create
 * pooled views, bind views already placed in the map and remove those whose entity was not marked.
 * The passes share one table from entity index to view and one update counter that tells fresh
 * marks from stale ones. After the passes, the non-static views are moved towards the predicted
 * frame, smoothly or directly depending on the measured frame rate.
 */
#include "ZibbleRaiders/EntityViews/EntityViewCache.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <Engine/Module.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <physics/Physics3D.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::EntityViews {

using Simkit::EntityRef;
using Simkit::EntityView;
using Simkit::EntityViewBindBehaviour;
using Simkit::Frame;

namespace {

// Fixed point becomes float only here, for display.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
glm::vec3 ToVec(const Simkit::FPVector3& v) { return {ToFloat(v.X), ToFloat(v.Y), ToFloat(v.Z)}; }
// The glm constructor takes w first, unlike the x, y, z, w order often used for storage.
glm::quat ToQuat(const Simkit::FPQuaternion& q) {
  return {ToFloat(q.W), ToFloat(q.X), ToFloat(q.Y), ToFloat(q.Z)};
}
// The kit's Euler order: z, then x, then y.
glm::quat EulerDegrees(const glm::vec3& d) {
  const glm::vec3 r = glm::radians(d);
  // The rightmost factor acts first, so the product is written in the reverse of the order of the
  // turns.
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// On false the outputs are untouched, so a caller must preset them or not read them.
bool TryGetTransform(const Frame& frame, EntityRef entity, glm::vec3& position, glm::quat& rotation) {
  Simkit::Transform3D* t = nullptr;
  if (!const_cast<Frame&>(frame).TryGetPointer<Simkit::Transform3D>(entity, t) || t == nullptr) return false;
  position = ToVec(t->Position);
  rotation = ToQuat(t->Rotation);
  return true;
}

// A turn towards `to` by 30 x dt of the way, and at least 10 degrees per second.
glm::quat TurnTowards(const glm::quat& from, const glm::quat& to, float dt) {
  // At dt = 1/60 this covers half the remaining turn; from dt = 1/30 upwards it lands on the
  // target.
  glm::quat q = glm::slerp(from, to, std::clamp(30.0f * dt, 0.0f, 1.0f));
  // q and -q are the same rotation, so the sign of the dot product is dropped before measuring the
  // angle.
  const float dot = std::abs(glm::dot(q, to));
  if (dot > 0.999999f) return q;
  const float angle = glm::degrees(2.0f * std::acos(std::min(dot, 1.0f)));
  if (angle == 0.0f) return q;
  // Supplies the minimum speed, which the proportional step loses near its goal. With 2 degrees to
  // go at dt = 1/60, the first slerp leaves 1 degree and this one takes off another 0.167. The cap
  // at 1 prevents overshoot.
  return glm::slerp(q, to, std::min(10.0f * dt / angle, 1.0f));
}

}  // namespace

// Averages blocks of frameCount frames and blends each block into the rolling value. With a target
// of 60 and four frames of 0.02 s, the sample is 4 / 0.08 = 50, so an average of 60 and a factor
// of 0.1 give 59.
void FrameTimer::Update(float deltaTime, float targetFps, int frameCount, float rollingFactor) {
  Frames += 1;
  // The floor stops very short frames from lifting a sample above targetFps, and keeps the divisor
  // above zero when deltaTime is 0, given a positive targetFps.
  FrameTime += std::max(deltaTime, 1.0f / targetFps);
  if (Frames < frameCount) return;
  const float sample = static_cast<float>(Frames) / FrameTime;
  Frames = 0;
  FrameTime = 0.0f;
  RollingAverageFps = std::min(RollingAverageFps + (sample - RollingAverageFps) * rollingFactor, targetFps);
}

EntityViewCache::EntityViewCache() {
  m_dynamicViews.reserve(MaxViewCount);
  // Resized rather than reserved, because slots are addressed directly by entity index.
  m_entityIndexToView.resize(MaxViewCount);
  m_predictedViews.reserve(MaxViewCount);
  m_verifiedViews.reserve(MaxViewCount);
  m_endCreateData.reserve(MaxViewCount);
}

void EntityViewCache::OnSimulateFinished(Simkit::SessionRunner& /*game*/, Frame& frame) {
  OnSimulateFinished(frame);
}

// Only records which kind of frame was simulated, so several steps between two updates still lead
// to a single pass per kind.
void EntityViewCache::OnSimulateFinished(const Frame& frame) {
  if (frame.IsVerified())
    m_updateVerified = true;
  else
    m_updatePredicted = true;
}

void EntityViewCache::UpdateViews(Simkit::SessionRunner& game) {
  UpdateViews(GameFrames{&game, game.Verified(), game.Predicted(), game.Config().UpdateFPS});
}

// Zero while detached, which makes the smoothing steps leave a view where it is.
float EntityViewCache::DeltaTime() const { return IsAttached() ? GetWorld().Time().DeltaTime : 0.0f; }

void EntityViewCache::UpdateViews(const GameFrames& frames) {
  // The first game seen is kept until Deinit and is the one handed to the view callbacks.
  if (!m_hasGame) {
    m_game = frames.Game;
    m_hasGame = true;
  } else if (m_game != frames.Game) {
    GetWorld().Log().Error("EntityViewCache: views of another game");
  }

  // True only in the update that finds the map data, so the hiding of unclaimed map views below is
  // not repeated every frame.
  bool foundMapData = false;
  if (!m_mapDataRef.Alive()) {
    const auto found = GetWorld().FindObjectsOfType<Simkit::MapData>(true);
    if (!found.empty()) {
      m_mapDataRef = found.front();
      foundMapData = true;
    }
  }
  m_mapData = m_mapDataRef.Get();

  const bool anySimulated = m_updateVerified || m_updatePredicted;
  // Makes all earlier marks stale. Both passes of this update share the new value.
  if (anySimulated) ++m_currentUpdateState;
  if (m_updateVerified && frames.Verified != nullptr)
    RunPass(*frames.Verified, EntityViewBindBehaviour::Verified, m_verifiedViews);
  // Runs after a verified step too, even if no predicted frame was reported.
  if (anySimulated && frames.Predicted != nullptr)
    RunPass(*frames.Predicted, EntityViewBindBehaviour::NonVerified, m_predictedViews);
  m_updateVerified = false;
  m_updatePredicted = false;

  // Comes after the passes, so views they bound already have an EntityRef and stay visible. A view
  // hidden here is switched on again by BindMapEntity if an entity claims it later.
  if (foundMapData && m_mapData != nullptr) {
    for (const auto& ref : m_mapData->MapEntityReferences) {
      EntityView* view = ref.Get();
      if (view != nullptr && view->GetGameObject().ActiveInHierarchy() && view->Enabled() &&
          view->EntityRef.IsNone())
        view->GetGameObject().SetActive(false);
    }
  }

  if (frames.Predicted == nullptr) return;
  const Frame& predicted = *frames.Predicted;
  m_frameTimer.Update(DeltaTime(), m_targetFrameRate, 4, 0.1f);
  // Smoothing is used only while rendering keeps up with the simulation: at a simulation rate of
  // 60, an average of 55 places views directly.
  const bool interpolate = m_frameTimer.RollingAverageFps >= static_cast<float>(frames.SimulationRate);
  // Walks backwards so that the last entry, swapped into a removed slot, has already been handled.
  // An entry goes when its view is dead or the table no longer maps its entity to it.
  for (size_t i = m_dynamicViews.size(); i-- > 0;) {
    EntityView* view = m_dynamicViews[i].Get();
    if (view == nullptr || GetView(view->EntityRef) != view) {
      m_dynamicViews[i] = m_dynamicViews.back();
      m_dynamicViews.pop_back();
      continue;
    }
    if (interpolate)
      InterpolateViewTransform(predicted, *view);
    else
      SetViewTransform(predicted, *view);
  }
}

// Creating and binding must precede the removal, since they mark the views that are still wanted.
// Removal looks only at the given list, so a predicted pass does not prune the verified list.
void EntityViewCache::RunPass(Frame& frame, EntityViewBindBehaviour bind, std::vector<int>& list) {
  m_endCreateData.clear();
  CreateViews(frame, bind);
  BindMapEntityViews(frame, bind);
  DestroyObsoleteViews(list);
  // Views made in one pass start together, each already bound when its pool events run.
  const std::vector<EndCreate> started = m_endCreateData;
  // The loop walks the copy, so anything added to the member while pool events run cannot disturb
  // it.
  m_endCreateData.clear();
  for (const EndCreate& e : started) m_gocs->EndCreate(e.Info);
}

void EntityViewCache::CreateViews(Frame& frame, EntityViewBindBehaviour bind) {
  for (auto [entity, view] : frame.Filter<Simkit::View>())
    CreateViewIfNeeded(frame, entity, view->Current.Id, bind);
}

void EntityViewCache::CreateViewIfNeeded(Frame& frame, EntityRef entity, uint64_t assetId,
                                         EntityViewBindBehaviour bind) {
  // The index addresses fixed-size tables, so entities outside the range get no view.
  if (entity.Index < 0 || entity.Index >= MaxViewCount) return;
  const auto index = static_cast<size_t>(entity.Index);
  const Simkit::EntityViewAsset* asset =
      assetId == 0 ? nullptr : frame.FindAsset(Simkit::AssetRef<Simkit::EntityViewAsset>{assetId});
  EntityView* view = m_entityIndexToView[index].Get();
  // The slot is given up when the entity has no asset now, when it wants a different one, or when
  // the index belongs to a different entity than before.
  if (view != nullptr && (asset == nullptr || asset->Id != view->AssetGuid || view->EntityRef != entity)) {
    DestroyEntityView(*view);
    view = nullptr;
  }
  if (view == nullptr && asset != nullptr) CreateEntityView(frame, entity, asset, bind);
  // Checked again because creation may have declined, for instance when the template belongs to
  // the other pass. A view made by the other pass is marked here as well.
  if (m_entityIndexToView[index].Alive()) Mark(entity.Index);
}

void EntityViewCache::CreateEntityView(Frame& frame, EntityRef entity, const Simkit::EntityViewAsset* asset,
                                       EntityViewBindBehaviour bind) {
  if (asset == nullptr) return;
  std::string error;
  const Simkit::EntityViewTemplates::Entry* entry = m_templates.Find(*asset, GetWorld(), &error);
  // No template and an empty error means the entity simply goes without a view, with nothing
  // logged.
  if (entry == nullptr) {
    if (!error.empty()) GetWorld().Log().Error(error);
    return;
  }
  if (entry->BindBehaviour != bind) return;
  if (m_gocs == nullptr) {
    GetWorld().Log().Error("EntityViewCache: no object pools to make views from");
    return;
  }
  // Identity values serve entities that have no transform.
  glm::vec3 position(0.0f);
  glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
  TryGetTransform(frame, entity, position, rotation);
  GOCS::CreateObjectInfo info;
  Zr::Engine::GameObject& object = m_gocs->StartCreate(entry->Template.get(), position, rotation, info);
  m_endCreateData.push_back({info});
  auto* view = object.GetComponent<EntityView>();
  if (view == nullptr) {
    // Handed straight back, so a bad template does not take a new object every update.
    GetWorld().Log().Error(fmt::format("View template \"{0}\" has no EntityView", asset->Path));
    // Removed from the pending list because EndCreate is called right here; otherwise RunPass
    // would end the same creation twice.
    m_endCreateData.pop_back();
    m_gocs->EndCreate(info);
    m_gocs->Destroy(object);
    return;
  }
  // A nonzero id lets CreateViewIfNeeded notice an asset change and tells DestroyEntityView to
  // return the object to the pool.
  view->AssetGuid = asset->Id;
  OnEntityViewInstantiated(frame, *view, entity);
}

void EntityViewCache::BindMapEntityViews(Frame& frame, EntityViewBindBehaviour bind) {
  if (m_mapData == nullptr) return;
  const auto* runtime = static_cast<const Simulation::RuntimeConfig*>(frame.Context().RuntimeConfig);
  // Link indices refer to the baked list of one map, so they are used only when the running map is
  // the one this data was made for.
  if (runtime == nullptr || runtime->Map.Id != m_mapData->Asset) return;
  for (auto [entity, link] : frame.Filter<Simkit::MapEntityLink>()) {
    if (entity.Index < 0 || entity.Index >= MaxViewCount) continue;
    if (!m_entityIndexToView[static_cast<size_t>(entity.Index)].Alive())
      BindMapEntity(frame, entity, link->Index, bind);
    if (m_entityIndexToView[static_cast<size_t>(entity.Index)].Alive()) Mark(entity.Index);
  }
}

void EntityViewCache::BindMapEntity(Frame& frame, EntityRef entity, int mapIndex,
                                    EntityViewBindBehaviour bind) {
  const auto& refs = m_mapData->MapEntityReferences;
  if (mapIndex < 0 || static_cast<size_t>(mapIndex) >= refs.size()) {
    GetWorld().Log().Error(
        fmt::format("MapData on \"{0}\" does not have a map entity slot with an index {1} (entity: {2}). "
                    "EntityView will not be "
                    "assigned. Make sure all baked data is up to date.",
                    GetWorld().ActiveSceneName(), mapIndex, entity.ToString()));
    return;
  }
  EntityView* view = refs[static_cast<size_t>(mapIndex)].Get();
  // A view of the other bind behaviour is left for the other pass, without an error.
  if (view == nullptr || view->BindBehaviour != bind) return;
  // Releases the previous entity first, so its destroy callback runs and its slot is cleared
  // before the view is rebound.
  if (view->EntityRef.IsValid() && view->EntityRef != entity) DestroyEntityView(*view);

  Zr::Engine::GameObject& object = view->GetGameObject();
  // Injection comes before activation, so the object is switched on with its dependencies already
  // offered.
  if (m_engine) m_engine->TryInject(object);
  glm::vec3 position;
  glm::quat rotation;
  if (TryGetTransform(frame, entity, position, rotation)) {
    object.GetTransform().SetPosition(position);
    object.GetTransform().SetRotation(rotation);
  }
  if (!object.ActiveSelf()) object.SetActive(true);

  // Zero marks a view that belongs to the scene: DestroyEntityView deactivates it instead of
  // giving it to the pool.
  view->AssetGuid = 0;
  OnEntityViewInstantiated(frame, *view, entity);
  // Raised last, when GetView can already find the view for this entity.
  EvtMapEntityActivated(frame, entity, object);
}

void EntityViewCache::OnEntityViewInstantiated(Frame& frame, EntityView& view, EntityRef entity) {
  if ((view.ViewFlags & Simkit::DisableEntityRefNaming) == 0) view.GetGameObject().SetName(entity.ToString());
  view.EntityRef = entity;
  // Needs the EntityRef set just above, as it looks up the transform through it.
  SetViewTransform(frame, view);
  const auto index = static_cast<size_t>(entity.Index);
  m_entityIndexToView[index] = &view;
  if (view.BindBehaviour == EntityViewBindBehaviour::Verified)
    m_verifiedViews.push_back(entity.Index);
  else
    m_predictedViews.push_back(entity.Index);
  // A pooled view handed out again may still be listed from its last binding; listed twice it
  // would move twice per frame.
  if (!view.IsStatic && std::none_of(m_dynamicViews.begin(), m_dynamicViews.end(),
                                     [&](const Zr::Engine::Ref<EntityView>& r) { return r.Get() == &view; }))
    m_dynamicViews.emplace_back(&view);
  // The frame is exposed only for the duration of the callback; the pointer must not be relied on
  // afterwards.
  view.BindingFrame = &frame;
  view.OnEntityInstantiated(m_game);
  view.BindingFrame = nullptr;
}

// An index can be listed twice after its view was replaced. When both entries go stale, the first
// destroys the view and the second finds the slot empty and is just dropped.
void EntityViewCache::DestroyObsoleteViews(std::vector<int>& list) {
  for (size_t i = list.size(); i-- > 0;) {
    const int index = list[i];
    if (m_viewUpdateState[static_cast<size_t>(index)] == m_currentUpdateState) continue;
    if (EntityView* view = m_entityIndexToView[static_cast<size_t>(index)].Get()) DestroyEntityView(*view);
    list[i] = list.back();
    list.pop_back();
  }
}

// The callback runs while the table still holds the view. EntityRef is not reset, and the entry in
// m_dynamicViews stays until UpdateViews sees that GetView no longer returns this view.
void EntityViewCache::DestroyEntityView(EntityView& view) {
  view.OnEntityDestroyed(m_game);
  const int index = view.EntityRef.Index;
  if (index >= 0 && index < MaxViewCount) m_entityIndexToView[static_cast<size_t>(index)] = nullptr;
  // With manual disposal the view is unbound but its object is neither pooled nor hidden.
  if (view.ManualDisposal) return;
  if (view.AssetGuid != 0 && m_gocs != nullptr)
    m_gocs->Destroy(view.GetGameObject());
  else
    view.GetGameObject().SetActive(false);
}

EntityView* EntityViewCache::GetView(EntityRef entity) {
  if (entity.Index < 0 || entity.Index >= MaxViewCount) return nullptr;
  EntityView* view = m_entityIndexToView[static_cast<size_t>(entity.Index)].Get();
  // Compares the whole reference, so an old one whose index was taken over by another entity
  // yields null.
  return view != nullptr && view->EntityRef == entity ? view : nullptr;
}

// Views go first because their destroy callbacks still receive m_game. Clearing m_hasGame lets the
// next UpdateViews adopt a new game.
void EntityViewCache::Deinit() {
  for (auto& ref : m_entityIndexToView)
    if (EntityView* view = ref.Get()) DestroyEntityView(*view);
  m_dynamicViews.clear();
  m_predictedViews.clear();
  m_verifiedViews.clear();
  m_game = nullptr;
  m_hasGame = false;
}

void EntityViewCache::SetViewTransform(const Frame& frame, EntityView& view) {
  glm::vec3 position;
  glm::quat rotation;
  if (!TryGetTransform(frame, view.EntityRef, position, rotation)) return;
  Zr::Engine::Transform& t = view.GetTransform();
  // Detached first, so a view that was following a parent takes the entity's own position and
  // rotation.
  if (t.Parent() != nullptr) t.SetParent(nullptr, true);
  t.SetPosition(position);
  t.SetRotation(rotation);
}

// Chooses between three cases: attached to a parent entity, held by a character, or free. The
// entity needs a transform in each case, even where the target value is not used.
void EntityViewCache::InterpolateViewTransform(const Frame& frame, EntityView& view) {
  glm::vec3 target;
  glm::quat targetRotation;
  if (!TryGetTransform(frame, view.EntityRef, target, targetRotation)) return;
  auto& f = const_cast<Frame&>(frame);
  const float dt = DeltaTime();

  Simulation::Child* child = nullptr;
  if (f.TryGetPointer<Simulation::Child>(view.EntityRef, child) && child != nullptr) {
    if (EntityView* parent = GetView(child->ParentEntity))
      SetParentView(view, *parent, ToVec(child->LocalTransform.Position),
                    ToQuat(child->LocalTransform.Rotation));
    // Returns even when the parent has no view yet; the view then stays put until a later update
    // can attach it.
    return;
  }
  Simulation::GrabTarget* grab = nullptr;
  if (f.TryGetPointer<Simulation::GrabTarget>(view.EntityRef, grab) && grab != nullptr &&
      f.Exists(grab->GrabCharacterEntity)) {
    EntityView* parent = GetView(grab->GrabCharacterEntity);
    const Simulation::GrabTargetConfig* config = f.FindAsset(grab->GrabTargetConfig);
    // The held pose comes from the config, relative to the holder's view, with its rotation given
    // in degrees.
    if (parent != nullptr && config != nullptr)
      SetParentView(view, *parent, ToVec(config->GrabPosition), EulerDegrees(ToVec(config->GrabRotation)));
    return;
  }

  Zr::Engine::Transform& t = view.GetTransform();
  if (t.Parent() != nullptr) t.SetParent(nullptr, true);
  glm::vec3 velocity(0.0f);
  Simkit::Physics::PhysicsBody3D* body = nullptr;
  Simkit::Physics::PhysicsCollider3D* collider = nullptr;
  // Velocity counts only when body and collider are both enabled; otherwise the view just eases to
  // the target.
  if (f.TryGetPointer(view.EntityRef, body) && body != nullptr && body->IsEnabled() &&
      f.TryGetPointer(view.EntityRef, collider) && collider != nullptr && collider->IsEnabled())
    velocity = ToVec(body->Velocity);
  const float lerp = std::clamp(10.0f * dt, 0.0f, 1.0f);
  const glm::vec3 current = t.Position();
  // The velocity term offsets part of the lag that easing causes. With dt = 0.02, current 0,
  // target 1 and velocity 5, the step is 0.2 + 0.075 = 0.275.
  t.SetPosition(current + (target - current) * lerp + velocity * 0.75f * dt);
  t.SetRotation(TurnTowards(t.Rotation(), targetRotation, dt));
}

// The position snaps to the local offset while the rotation eases in the parent's space, so the
// view follows its parent without lag.
void EntityViewCache::SetParentView(EntityView& view, EntityView& parent, const glm::vec3& localPosition,
                                    const glm::quat& localRotation) {
  Zr::Engine::Transform& t = view.GetTransform();
  if (t.Parent() != &parent.GetTransform()) t.SetParent(&parent.GetTransform(), true);
  t.SetLocalPosition(localPosition);
  t.SetLocalRotation(TurnTowards(t.LocalRotation(), localRotation, DeltaTime()));
}

// The injected m_engine is what BindMapEntity uses to inject map objects; when it is unset, that
// step is skipped.
void EntityViewCache::Reflect(Zr::ClassBuilder<EntityViewCache>& c) {
  c.Name("ZibbleRaiders.EntityViews.EntityViewCache")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Inject<&EntityViewCache::m_engine>("m_engine");
}

}  // namespace ZibbleRaiders::EntityViews
