/*
 * Shows simulated projectiles and explosions in the scene. The system copies each projectile's
 * pose from the simulation on ticks and blends between the last two poses on rendered frames,
 * adding offsets that make shots leave the weapon's muzzle and bounces clear the surface. Hit and
 * bounce events arrive separately through session callbacks, find the matching view and spawn
 * pooled effects there. Poses must be shifted from current to previous before a new one is read,
 * or the blend has nothing to move across.
 */
#include "ZibbleRaiders/Effects/ProjectileViews.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <Zr/Exceptions.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/Effects/EffectMath.h"
#include "ZibbleRaiders/Effects/PooledEffects.h"
#include "ZibbleRaiders/Effects/WeaponViews.h"

namespace ZibbleRaiders::Effects {

namespace Sim = ZibbleRaiders::Simulation;

namespace {
// The raw value has 16 fractional bits, so 98304 becomes 98304 / 65536 = 1.5. The division is done
// in double, and rounding to float comes last.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
glm::vec3 ToVec(const Simkit::FPVector3& v) { return {ToFloat(v.X), ToFloat(v.Y), ToFloat(v.Z)}; }
bool TryGetPose(Simkit::Frame& frame, Simkit::EntityRef entity, glm::vec3& position, glm::quat& rotation) {
  Simkit::Transform3D* t = nullptr;
  // On failure both outputs stay untouched. Callers rely on this: an entity without a transform
  // keeps the pose it last had.
  if (!frame.TryGetPointer<Simkit::Transform3D>(entity, t) || t == nullptr) return false;
  position = ToVec(t->Position);
  // glm::quat takes W first here, before X, Y and Z.
  rotation = {ToFloat(t->Rotation.W), ToFloat(t->Rotation.X), ToFloat(t->Rotation.Y), ToFloat(t->Rotation.Z)};
  return true;
}
// Builds a rotation that looks along forward. A forward of almost no length gives the identity; up
// must not be zero, because it is normalized.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  const float length = glm::length(forward);
  if (length < 0.00001f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::vec3 f = forward / length;
  glm::vec3 u = up;
  // With up parallel to forward the look rotation is undefined, so another axis is chosen. Looking
  // straight down, forward (0, -1, 0) and up (0, 1, 0) have a dot product of -1; since |f.y| is
  // not below 0.9, the X axis is used.
  if (std::fabs(glm::dot(glm::normalize(u), f)) > 0.9999f)
    u = std::fabs(f.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  return glm::quatLookAtLH(f, u);
}
}  // namespace

// --- definitions ---------------------------------------------------------------------------------

const std::string* ProjectileViewDef::GetHitEffectTemplate(float damage) const {
  // The damages are copied in the order of HitEffects, so the index found is valid for both lists.
  // The returned pointer refers into HitEffects and holds only as long as that list is unchanged.
  std::vector<float> damages;
  damages.reserve(HitEffects.size());
  for (const ProjectileHitEffectDef& e : HitEffects) damages.push_back(e.Damage);
  const int index = NearestDamageIndex(damages, damage);
  return index < 0 ? nullptr : &HitEffects[static_cast<std::size_t>(index)].Template;
}

float ProjectileViewDef::ScaleFor(float damage) const {
  // A curve without keys means no scaling, so the view keeps factor 1.
  return ScaleByDamage.Keys().empty() ? 1.0f : ScaleByDamage.Evaluate(damage);
}

void ProjectileHitEffectDef::Reflect(Zr::ClassBuilder<ProjectileHitEffectDef>& c) {
  c.Name("ZibbleRaiders.Effects.ProjectileHitEffectDef")
      .Field<&ProjectileHitEffectDef::Damage>("Damage")
      .Field<&ProjectileHitEffectDef::Template>("Template");
}

void ProjectileViewDef::Reflect(Zr::ClassBuilder<ProjectileViewDef>& c) {
  c.Name("ZibbleRaiders.Effects.ProjectileViewDef")
      .Field<&ProjectileViewDef::HitEffects>("HitEffects")
      .Field<&ProjectileViewDef::HitEffectUsesHitNormal>("HitEffectUsesHitNormal")
      .Field<&ProjectileViewDef::DisableOnHit>("DisableOnHit")
      .Field<&ProjectileViewDef::BounceEffectTemplate>("BounceEffectTemplate")
      .Field<&ProjectileViewDef::Radius>("Radius")
      .Field<&ProjectileViewDef::ScaleByDamage>("ScaleByDamage");
}

// --- the view ----------------------------------------------------------------------------------

float ProjectileView::HitDamage() const {
  // Without a prototype the damage counts as 0, and that value then picks both the hit effect and
  // the scale.
  return Prototype != nullptr ? static_cast<float>(Prototype->HitDamage) : 0.0f;
}

// Moves the entity view's transform when there is one, and otherwise the component's own.
Zr::Engine::Transform& ProjectileView::ViewTransform() const {
  return View != nullptr ? View->GetTransform() : GetTransform();
}

void ProjectileView::Reflect(Zr::ClassBuilder<ProjectileView>& c) {
  c.Name("ZibbleRaiders.Effects.ProjectileView")
      .Base<EntityViews::CustomEntityViewComponent>()
      .Constructor<>()
      .Field<&ProjectileView::StaticData>("StaticData");
}

// --- the system --------------------------------------------------------------------------------

void ProjectileViewSystem::ViewSystemInit() {
  // The flag keeps a repeated init from subscribing twice, which would spawn two effects for one
  // hit.
  if (m_subscribed) return;
  m_subscribed = true;
  auto& events = Simkit::SessionCallbacks::Events();
  events.Subscribe<Sim::EventProjectileHit>(
      this, [this](const Sim::EventProjectileHit& e, const Simkit::EventInfo& info) {
        if (Simkit::Frame* frame = FrameFor(info)) OnProjectileHit(*frame, e.HitData, e.ProjectileEntity);
      });
  events.Subscribe<Sim::EventProjectileBounce>(
      this, [this](const Sim::EventProjectileBounce& e, const Simkit::EventInfo& info) {
        if (Simkit::Frame* frame = FrameFor(info)) OnProjectileBounce(*frame, e.HitData, e.ProjectileEntity);
      });
}

void ProjectileViewSystem::ViewSystemDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  // The handlers capture this system, so they have to be removed before it goes away. The same
  // pointer used as listener on subscribing identifies them.
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

// Chooses the frame an event belongs to: the verified one for confirmed events, the predicted one
// otherwise. A null result makes the event handlers do nothing.
Simkit::Frame* ProjectileViewSystem::FrameFor(const Simkit::EventInfo& info) const {
  if (!m_gameplayManager) return nullptr;
  return info.Verified ? m_gameplayManager->Verified() : m_gameplayManager->Predicted();
}

Simkit::EntityView* ProjectileViewSystem::EntityViewOf(Simkit::EntityRef entity) const {
  Managers::IEntityViewCache* cache = m_gameplayManager ? m_gameplayManager->EntityViewCache() : nullptr;
  return cache != nullptr ? cache->GetView(entity) : nullptr;
}

void ProjectileViewSystem::ViewComponentCreated(Simkit::Frame& frame, ProjectileView& c) {
  const Simkit::EntityRef entity = c.Entity();
  TryGetPose(frame, entity, c.CurrentPosition, c.CurrentRotation);
  // Both poses start out equal, so the first blended frame does not sweep in from where a reused
  // view was before.
  c.PreviousPosition = c.CurrentPosition;
  c.PreviousRotation = c.CurrentRotation;
  c.VisualOffset = c.BounceOffset = glm::vec3(0.0f);
  Sim::Projectile* projectile = nullptr;
  if (ViewSystemBase::ViewSystem != nullptr && frame.TryGetPointer<Sim::Projectile>(entity, projectile)) {
    const Simkit::EntityRef owner = Sim::GetOwningEntity(frame, entity);
    if (WeaponView* weapon = ViewSystemBase::ViewSystem->FindViewComponent<WeaponView>(frame, owner))
      if (Zr::Engine::Transform* muzzle = weapon->MuzzleOf(projectile->OriginIndex))
        c.VisualOffset = muzzle->Position() - c.CurrentPosition;
  }
  c.Timer = 0.0f;
  const Sim::ProjectilePrototype* prototype = nullptr;
  c.Prototype = Sim::TryGetComponentPrototype(frame, entity, prototype) ? prototype : nullptr;
  Zr::Engine::Transform& t = c.ViewTransform();
  t.SetPositionAndRotation(c.CurrentPosition + c.VisualOffset, c.CurrentRotation);
  // The prototype must be set before this, because HitDamage reads it.
  t.SetLocalScale(glm::vec3(c.StaticData.ScaleFor(c.HitDamage())));
}

void ProjectileViewSystem::ViewComponentTick(Simkit::Frame& frame, ProjectileView& c) {
  // If the pose can no longer be read, previous and current end up equal and the view stands
  // still.
  c.PreviousPosition = c.CurrentPosition;
  c.PreviousRotation = c.CurrentRotation;
  TryGetPose(frame, c.Entity(), c.CurrentPosition, c.CurrentRotation);
  Sim::Projectile* projectile = nullptr;
  if (frame.TryGetPointer<Sim::Projectile>(c.Entity(), projectile))
    c.Speed = glm::length(ToVec(projectile->Velocity));
}

void ProjectileViewSystem::ViewComponentLerp(Simkit::Frame& /*frame*/, ProjectileView& c, float lerp) {
  const float dt = GetWorld().Time().DeltaTime;
  // The share taken off depends on speed and frame time, so the drawn path runs into the simulated
  // one gradually instead of jumping.
  c.VisualOffset *= 1.0f - MuzzleOffsetShrink(c.Speed, dt);
  // Clamping rules out extrapolation. Between x = 2 and x = 4, a factor of 0.25 gives 2.5, and 1.3
  // is held at 4; the offsets are added on top.
  const float k = std::clamp(lerp, 0.0f, 1.0f);
  Zr::Engine::Transform& t = c.ViewTransform();
  t.SetPositionAndRotation(
      c.PreviousPosition + (c.CurrentPosition - c.PreviousPosition) * k + c.VisualOffset + c.BounceOffset,
      glm::slerp(c.PreviousRotation, c.CurrentRotation, k));
  c.Timer += dt;
}

// Takes over the final pose as a tick would, so the last stretch of flight is still blended while
// the view lingers. How long it lingers follows from the time the projectile has been shown.
void ProjectileViewSystem::ViewBeforeDestroy(Simkit::Frame& frame, ProjectileView& c) {
  c.PreviousPosition = c.CurrentPosition;
  c.PreviousRotation = c.CurrentRotation;
  TryGetPose(frame, c.Entity(), c.CurrentPosition, c.CurrentRotation);
  if (c.View != nullptr) c.View->SetDestroyLerp(ProjectileFadeTime(m_simulationDeltaTime, c.Timer));
}

void ProjectileViewSystem::OnProjectileHit(Simkit::Frame& frame, const Sim::ProjectileCollision& hit,
                                           Simkit::EntityRef projectile) {
  if (ViewSystemBase::ViewSystem == nullptr) return;
  // A projectile may already be gone when its hit is reported, so views being destroyed are
  // searched first and live ones second. The live search uses the predicted frame, falling back to
  // the event's own frame.
  ProjectileView* view = ViewSystemBase::ViewSystem->FindDestroyedViewComponent<ProjectileView>(projectile);
  if (view == nullptr) {
    Simkit::Frame* predicted = m_gameplayManager ? m_gameplayManager->Predicted() : &frame;
    view = ViewSystemBase::ViewSystem->FindViewComponent<ProjectileView>(
        predicted != nullptr ? *predicted : frame, projectile);
  }
  if (view == nullptr) return;
  if (const std::string* templ = view->StaticData.GetHitEffectTemplate(view->HitDamage());
      templ != nullptr && !templ->empty()) {
    // The projectile's rotation is read and the effect spawned before the view is switched off
    // below. Passing null instead makes CreateHitEffect orient the effect by the surface normal.
    const glm::quat own = view->ViewTransform().Rotation();
    CreateHitEffect(*templ, view->StaticData.HitEffectUsesHitNormal ? nullptr : &own, hit);
  }
  if (view->StaticData.DisableOnHit && view->View != nullptr) view->View->GetGameObject().SetActive(false);
}

void ProjectileViewSystem::OnProjectileBounce(Simkit::Frame& frame, const Sim::ProjectileCollision& hit,
                                              Simkit::EntityRef projectile) {
  if (ViewSystemBase::ViewSystem == nullptr) return;
  Simkit::Frame* predicted = m_gameplayManager ? m_gameplayManager->Predicted() : &frame;
  ProjectileView* view = ViewSystemBase::ViewSystem->FindViewComponent<ProjectileView>(
      predicted != nullptr ? *predicted : frame, projectile);
  if (view == nullptr) return;
  if (!view->StaticData.BounceEffectTemplate.empty())
    CreateHitEffect(view->StaticData.BounceEffectTemplate, nullptr, hit);
  // Pushes the view out from the surface by the projectile's radius: normal (0, 1, 0) and radius
  // 0.25 lift it by 0.25. A new bounce replaces the earlier offset instead of adding to it.
  view->BounceOffset = ToVec(hit.NormalVector) * view->StaticData.Radius;
}

// Spawns a pooled effect at the collision point and returns it, or null when the collision type is
// neither static nor dynamic, the hit entity has no view, there is no pool system, or loading or
// creation fails.
Zr::Engine::GameObject* ProjectileViewSystem::CreateHitEffect(const std::string& templ,
                                                              const glm::quat* rotation,
                                                              const Sim::ProjectileCollision& collision) {
  glm::vec3 normal(0.0f, 1.0f, 0.0f);
  glm::vec3 up(0.0f, 1.0f, 0.0f);
  Zr::Engine::Transform* parent = nullptr;
  if (collision.CollisionType == Sim::CollisionType::Static) {
    normal = ToVec(collision.NormalVector);
  } else if (collision.CollisionType == Sim::CollisionType::Dynamic) {
    Simkit::EntityView* hitView = EntityViewOf(collision.Entity);
    if (hitView == nullptr) return nullptr;
    Zr::Engine::Transform& t = hitView->GetTransform();
    // For a dynamic hit the normal is relative to the hit entity, so it is turned by that entity's
    // view, and up follows the same transform.
    normal = t.TransformDirection(ToVec(collision.NormalVector));
    up = t.TransformDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    parent = &t;
  } else {
    return nullptr;
  }
  GOCS::GOCSystem* gocs = GOCS();
  if (gocs == nullptr) return nullptr;
  // Without a given rotation the effect looks along the reversed normal, into the surface.
  const glm::quat r = rotation != nullptr ? *rotation : LookRotation(-normal, up);
  Zr::Engine::GameObject* effect = nullptr;
  try {
    auto asset = GetWorld().Assets().Load<Zr::Engine::Template>(templ);
    effect = &gocs->Create(asset.get(), ToVec(collision.Position), r);
  } catch (const Zr::Exception& e) {
    GetWorld().Log().Error(fmt::format("Failed to make '{0}': {1}", templ, e.what()));
    return nullptr;
  }
  // Parenting makes the effect travel with the entity that was hit. ProjectileHitEffect::Update
  // detaches it again before it returns to the pool.
  if (parent != nullptr) effect->GetTransform().SetParent(parent, true);
  // Restarts the fade on a reused effect; templates without this component are still spawned.
  if (auto* hitEffect = effect->GetComponent<ProjectileHitEffect>()) hitEffect->OnHit();
  ++m_hitEffectsMade;
  return effect;
}

void ProjectileViewSystem::Reflect(Zr::ClassBuilder<ProjectileViewSystem>& c) {
  c.Name("ZibbleRaiders.Effects.ProjectileViewSystem")
      .Base<EntityViews::ViewSystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&ProjectileViewSystem::m_gameplayManager>("m_gameplayManager");
}

// --- explosions --------------------------------------------------------------------------------

void ExplosionView::Awake() { m_initialScale = GetTransform().LocalScale(); }

void ExplosionView::OnViewCreated(Simkit::Frame& frame) {
  // Cleared first so that a reused view cannot keep the prototype of an earlier explosion.
  m_prototype = nullptr;
  Sim::Explosion* explosion = nullptr;
  if (frame.TryGetPointer<Sim::Explosion>(Entity(), explosion)) {
    m_prototype = Sim::FindComponentPrototype<Sim::ExplosionPrototype>(frame, explosion->Prototype);
  }
  // Without a prototype the radius is 0 and the view shrinks to nothing. A raw radius of 196608 is
  // 3; with base scale 1 and factor 0.5 the view is scaled to 1.5.
  const float radius = m_prototype != nullptr ? ToFloat(m_prototype->Radius) : 0.0f;
  GetTransform().SetLocalScale(m_initialScale * radius * m_damageRadiusConversionFactor);
  for (auto& emitter : m_particleEmitters)
    if (Zr::Engine::ParticleSystem* system = emitter.Get()) system->Play();
  // Keeps the view around for its time to live after the entity is destroyed, so the particles can
  // play on.
  if (View != nullptr) View->SetDestroyLerp(m_timeToLive);
}

void ExplosionView::Reflect(Zr::ClassBuilder<ExplosionView>& c) {
  c.Name("ZibbleRaiders.Effects.ExplosionView")
      .Base<EntityViews::CustomEntityViewComponent>()
      .Constructor<>()
      .Field<&ExplosionView::m_timeToLive>("m_timeToLive")
      .Field<&ExplosionView::m_damageRadiusConversionFactor>("m_damageRadiusConversionFactor")
      .Field<&ExplosionView::m_particleEmitters>("m_particleEmitters");
}

}  // namespace ZibbleRaiders::Effects
