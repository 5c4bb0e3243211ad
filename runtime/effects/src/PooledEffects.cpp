/*
 * Pooled visual effects that decide for themselves when they are finished: after a delay, when
 * their particle systems have stopped, when a decal has faded, when a timer runs out or when a
 * trail has no points left. They all hand their object back through ReturnToPool. Because objects
 * are reused, the state of the last run has to be reset at the start of the next, in OnCreated or
 * in the call that triggers the effect.
 */
#include "ZibbleRaiders/Effects/PooledEffects.h"

#include <fmt/format.h>

#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/quaternion.hpp>

#include <Engine/Transform.h>
#include <Engine/World.h>

namespace ZibbleRaiders::Effects {

namespace {
// The liveness check makes a repeated return harmless, for example when an effect's end condition
// still holds after its object went back.
void ReturnToPool(GOCS::GOCSystem* gocs, Zr::Engine::GameObject& object) {
  if (gocs != nullptr && gocs->IsLive(object)) gocs->Destroy(object);
}
}  // namespace

// --- DestroyOnDelay ------------------------------------------------------------------------------

void DestroyOnDelay::OnCreated(GOCS::GOCSystem& /*gocs*/) { m_startTime = GetWorld().Time().Time; }

void DestroyOnDelay::Update() {
  // The limit is inclusive. Created at time 10 with a delay of 2.5, the object goes back on the
  // first update at 12.5 or later; a delay of 0 ends it on its first update.
  if (static_cast<double>(m_delay) <= GetWorld().Time().Time - m_startTime)
    ReturnToPool(m_gocs, GetGameObject());
}

void DestroyOnDelay::Reflect(Zr::ClassBuilder<DestroyOnDelay>& c) {
  c.Name("ZibbleRaiders.Effects.DestroyOnDelay")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&DestroyOnDelay::m_delay>("m_delay");
}

// --- ParticleSystemEffect -----------------------------------------------------------------------

void ParticleSystemEffect::OnAwake(GOCS::GOCSystem& gocs) {
  m_gocs = &gocs;
  m_systems = GetGameObject().GetComponentsInChildren<Zr::Engine::ParticleSystem>(false);
  // The return to the pool hangs on the stop callbacks, so an object without particle systems is
  // reported here.
  if (m_systems.empty())
    GetWorld().Log().Write({Zr::Engine::LogType::Assert,
                            {},
                            fmt::format("{0}: No Particle Systems found", GetGameObject().Name()),
                            {}});
  for (Zr::Engine::ParticleSystem* system : m_systems) {
    // Its stop reaches us through the callback action.
    system->Main().StopAction = Zr::Engine::ParticleStopAction::Callback;
    system->Stopped +=
        Zr::Delegate<void(Zr::Engine::ParticleSystem&)>::Bind<&ParticleSystemEffect::OnStopped>(this);
  }
}

void ParticleSystemEffect::OnCreated(GOCS::GOCSystem& /*gocs*/) {
  // The counter is reset before Play so that stops of the new run are counted from zero.
  m_stoppedCount = 0;
  Play();
}

void ParticleSystemEffect::Play() {
  for (Zr::Engine::ParticleSystem* system : m_systems) system->Play(false);
}

void ParticleSystemEffect::OnStopped(Zr::Engine::ParticleSystem& /*system*/) {
  ++m_stoppedCount;
  // The object goes back when the last system reports its stop: with three systems, on the third
  // callback. A system that keeps looping holds the whole effect alive.
  if (m_stoppedCount == static_cast<int>(m_systems.size())) ReturnToPool(m_gocs, GetGameObject());
}

void ParticleSystemEffect::Reflect(Zr::ClassBuilder<ParticleSystemEffect>& c) {
  c.Name("ZibbleRaiders.Effects.ParticleSystemEffect").Base<Zr::Engine::Behaviour>().Constructor<>();
}

// --- ProjectileHitEffect ------------------------------------------------------------------------

void ProjectileHitEffect::OnHit() {
  m_startTime = GetWorld().Time().Time;
  m_fade = 1.0f;
  // A reused effect's decal would otherwise show its last fade until the first frame.
  if (Zr::Engine::DecalProjector* decal = m_decalProjector.Get()) decal->SetFadeFactor(m_fade);
}

void ProjectileHitEffect::Update() {
  const double since = GetWorld().Time().Time - m_startTime;
  // The fade falls in a straight line: with a length of 2 seconds, 0.5 seconds after the hit gives
  // 1 - 0.25 = 0.75. A length of zero or less would divide badly, so it goes straight to 0.
  m_fade = m_effectLength > 0.0f ? 1.0f - static_cast<float>(since) / m_effectLength : 0.0f;
  if (Zr::Engine::DecalProjector* decal = m_decalProjector.Get()) decal->SetFadeFactor(m_fade);
  if (since > static_cast<double>(m_effectLength)) {
    // A hit on a moving entity leaves the effect parented to that entity's view. It is detached
    // first so that the pooled object does not stay attached to it.
    GetTransform().SetParent(nullptr, true);
    ReturnToPool(m_gocs, GetGameObject());
  }
}

void ProjectileHitEffect::Reflect(Zr::ClassBuilder<ProjectileHitEffect>& c) {
  c.Name("ZibbleRaiders.Effects.ProjectileHitEffect")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ProjectileHitEffect::m_effectLength>("m_effectLength")
      .Field<&ProjectileHitEffect::m_decalProjector>("m_decalProjector");
}

// --- ExplosionEffect ----------------------------------------------------------------------------

void ExplosionEffect::OnAwake(GOCS::GOCSystem& gocs) {
  m_gocs = &gocs;
  // The scale is remembered here so that Init always starts from the same base.
  m_initialScale = GetTransform().LocalScale();
}

void ExplosionEffect::Init(float explosionRadius) {
  // Replaces the scale instead of multiplying the current one, so reuse does not add up. With base
  // 1 and factor 0.5, radius 4 gives 2, and a later radius 2 gives 1.
  GetTransform().SetLocalScale(m_initialScale * explosionRadius * m_damageRadiusConversionFactor);
}

void ExplosionEffect::OnExplode(const glm::vec3& up) {
  const float length = glm::length(up);
  // glm::rotation expects unit vectors, hence the division. An up vector of almost no length has
  // no direction and leaves the rotation as it was.
  if (length > 0.00001f) GetTransform().SetRotation(glm::rotation(glm::vec3(0.0f, 1.0f, 0.0f), up / length));
  for (auto& emitter : m_particleEmitters)
    if (Zr::Engine::ParticleSystem* system = emitter.Get()) system->Play();
  m_timer = m_timeToLive;
}

void ExplosionEffect::Update() {
  // Counts down from the time OnExplode set, so the lifetime runs from the explosion and not from
  // creation.
  m_timer -= GetWorld().Time().DeltaTime;
  if (m_timer <= 0.0f) ReturnToPool(m_gocs, GetGameObject());
}

void ExplosionEffect::Reflect(Zr::ClassBuilder<ExplosionEffect>& c) {
  c.Name("ZibbleRaiders.Effects.ExplosionEffect")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ExplosionEffect::m_timeToLive>("m_timeToLive")
      .Field<&ExplosionEffect::m_damageRadiusConversionFactor>("m_damageRadiusConversionFactor")
      .Field<&ExplosionEffect::m_particleEmitters>("m_particleEmitters");
}

// --- PooledTrailEffect --------------------------------------------------------------------------

void PooledTrailEffect::OnAwake(GOCS::GOCSystem& gocs) {
  m_gocs = &gocs;
  m_trail = GetGameObject().GetComponent<Zr::Engine::TrailRenderer>();
  if (m_trail == nullptr)
    GetWorld().Log().Write({Zr::Engine::LogType::Assert,
                            {},
                            fmt::format("{0}: TrailRenderer not found", GetGameObject().Name()),
                            {}});
}

void PooledTrailEffect::OnCreated(GOCS::GOCSystem& /*gocs*/) {
  m_framesInvisible = 0;
  // Seeds the trail with the spawn point, so it starts out with a point and Step does not count it
  // as empty at once.
  if (m_trail != nullptr) m_trail->AddPosition(GetTransform().Position());
}

void PooledTrailEffect::OnDestroyed(GOCS::GOCSystem& /*gocs*/) {
  // Old points are removed on the way back to the pool; otherwise the next user would show a trail
  // from the previous place.
  if (m_trail != nullptr) m_trail->Clear();
}

void PooledTrailEffect::Step() {
  if (m_trail == nullptr) return;
  if (m_trail->PositionCount() > 0) {
    m_framesInvisible = 0;
    return;
  }
  // Three empty steps in a row are needed. Empty, empty, filled, empty leaves the counter at 1, so
  // a short gap does not end the effect.
  if (++m_framesInvisible >= 3) ReturnToPool(m_gocs, GetGameObject());
}

void PooledTrailEffect::Reflect(Zr::ClassBuilder<PooledTrailEffect>& c) {
  c.Name("ZibbleRaiders.PooledTrailEffect").Base<Zr::Engine::Behaviour>().Constructor<>();
}

}  // namespace ZibbleRaiders::Effects
