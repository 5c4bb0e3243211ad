/*
 * Turns simulation events and entity state into what the player sees in a match: camera shake,
 * damage indicators, sparks, smoke, a darkened screen and burning overlays. Session events arrive
 * through lambdas that pick a frame where one is needed; the handler then finds the entity's view
 * and creates a template instance or adjusts particles or a material. An m_subscribed flag in each
 * subscribing class stops repeated setup from registering session listeners twice. Continuous
 * work, such as springs, fades and burning particles, advances by the world's delta time in the
 * update methods. Asset failures are caught and logged, so the match carries on without that
 * effect.
 */
#include "ZibbleRaiders/Effects/MatchEffects.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <Engine/Shader.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Rendering/MaterialUtil.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>
#include <Zr/Exceptions.h>
#include <physics/Physics3D.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/Effects/EffectMath.h"
#include "ZibbleRaiders/Effects/MaterialOverlay.h"
#include "ZibbleRaiders/Effects/ProjectileViews.h"

namespace ZibbleRaiders::Effects {

namespace Sim = ZibbleRaiders::Simulation;

namespace {
// The value is fixed point with 16 fractional bits, so a raw 98304 becomes 1.5. Dividing in double
// avoids rounding a large raw value to a float's 24 significant bits before the scale is applied.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
glm::vec3 ToVec(const Simkit::FPVector3& v) { return {ToFloat(v.X), ToFloat(v.Y), ToFloat(v.Z)}; }
// Reads an event against the frame it belongs to: the verified frame for a verified event, the
// predicted one otherwise. The result can be null, so callers test it before passing the frame on.
Simkit::Frame* FrameFor(Managers::IGameplayManager* gameplay, const Simkit::EventInfo& info) {
  if (gameplay == nullptr) return nullptr;
  return info.Verified ? gameplay->Verified() : gameplay->Predicted();
}

// An entity's size and local centre: from its collider (a capsule by its bounding sphere, which
// the shared helper does not take), else from its aim target.
bool TryGetTargetSize(Simkit::Frame& frame, Simkit::EntityRef entity, glm::vec3& centre, float& radius) {
  Simkit::Physics::PhysicsCollider3D* collider = nullptr;
  if (frame.TryGetPointer(entity, collider)) {
    Simkit::FPVector3 local{};
    Simkit::FP r{};
    using Simkit::Physics::Shape3DType;
    const Simkit::Physics::Shape3D& shape = collider->Shape;
    if (shape.Type == Shape3DType::Sphere || shape.Type == Shape3DType::Box ||
        shape.Type == Shape3DType::Compound) {
      Sim::ZibbleRaidersMath::CalculateColliderLocalPositionAndRadius(frame, *collider, local, r);
    } else {
      local = shape.PositionOffset;
      r = shape.BoundingRadius;
    }
    centre = ToVec(local);
    radius = ToFloat(r);
    return true;
  }
  Sim::AimTarget* aim = nullptr;
  if (frame.TryGetPointer(entity, aim)) {
    centre = ToVec(aim->Offset);
    radius = ToFloat(aim->Size);
    return true;
  }
  // With neither component found, centre and radius keep the values the caller gave them.
  return false;
}
}  // namespace

// --- camera shake ------------------------------------------------------------------------------------

float ShakeEffect::Random01() {
  // This is an xorshift generator, so the state must start nonzero: zero would map to itself and
  // the method would return 0 for good.
  m_seed ^= m_seed << 13;
  m_seed ^= m_seed >> 17;
  m_seed ^= m_seed << 5;
  // Keeps the low 24 bits, which a float holds exactly. Dividing by the largest such value gives a
  // range from 0 to 1 with both ends included.
  return static_cast<float>(m_seed & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void ShakeEffect::AddShake(float amount) {
  // Step runs from LateUpdate, so the behaviour has to be enabled for the shake to show. Amounts
  // add up: explosions of 2 and 3 before the next step act as a single 5.
  SetEnabled(true);
  m_shakeAmount += amount;
}

void ShakeEffect::Step(float deltaTime, glm::vec3& positionOffset, glm::vec3& eulerOffset) {
  glm::vec3 direction(0.0f);
  // Redraws vectors shorter than 0.01 (squared length 0.0001), whose direction is poorly defined.
  // The cap of eight tries bounds the loop, and the test below leaves a vector that is still too
  // short unnormalised instead of dividing by nearly zero.
  for (int tries = 0; tries < 8 && glm::dot(direction, direction) < 0.0001f; ++tries)
    direction = glm::vec3(Random01() - 0.5f, Random01() - 0.5f, Random01() - 0.5f);
  if (glm::dot(direction, direction) >= 0.0001f) direction = glm::normalize(direction);
  m_positionSpring.Velocity += direction * m_positionShakeFactor * m_shakeAmount;
  // Unlike the position kick, this one is not normalised, so its strength varies from step to step
  // as well as its axis.
  m_rotationSpring.Velocity += glm::vec3(Random01() - 0.5f, Random01() - 0.5f, Random01() - 0.5f) *
                               m_rotationShakeFactor * m_shakeAmount;
  // The decay is proportional and comes after both kicks, so a new shake acts at full strength in
  // its first step. An amount of 2 with speed 5 and a 0.02 s step falls to 1.8.
  m_shakeAmount -= m_shakeAmount * m_decreaseSpeed * deltaTime;
  m_positionSpring.Update(glm::vec3(0.0f), deltaTime, m_positionAcceleration, m_positionDamping,
                          glm::vec3(0.0f));
  m_rotationSpring.Update(glm::vec3(0.0f), deltaTime, m_rotationAcceleration, m_rotationDamping,
                          glm::vec3(0.0f));
  positionOffset = m_positionSpring.Position;
  eulerOffset = m_rotationSpring.Position;
}

void ShakeEffect::LateUpdate() {
  glm::vec3 position(0.0f), euler(0.0f);
  Step(GetWorld().Time().DeltaTime, position, euler);
  // The camera places the rig every view update; the shake rides on the pose it was given (or on
  // the one it had before the last shake when nothing moved it since).
  Zr::Engine::Transform& t = GetTransform();
  // An exact comparison is enough to tell whether something else moved the rig, because the
  // remembered pose was read back from this same transform.
  if (t.LocalPosition() != m_leftPosition || t.LocalRotation() != m_leftRotation) {
    m_basePosition = t.LocalPosition();
    m_baseRotation = t.LocalRotation();
  }
  // The base rotation turns the offset into the rig's own axes, so a sideways shake stays sideways
  // whichever way the camera faces.
  t.SetLocalPosition(m_basePosition + m_baseRotation * position);
  // Multiplying on the right applies the shake in the rig's local frame; the spring holds its
  // angles in degrees.
  t.SetLocalRotation(m_baseRotation * glm::quat(glm::radians(euler)));
  // Stores what the transform reports and not what was passed in. If the setters normalised or
  // rounded the pose, comparing with the input would take the shaken pose for a new base, and the
  // offsets would pile up frame after frame.
  m_leftPosition = t.LocalPosition();
  m_leftRotation = t.LocalRotation();
}

void ShakeEffect::Reflect(Zr::ClassBuilder<ShakeEffect>& c) {
  // Registers the tuning values alone; the seed, the springs, the remaining amount and the stored
  // poses are runtime state and stay out.
  c.Name("ZibbleRaiders.ShakeEffect")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ShakeEffect::m_positionShakeFactor>("m_positionShakeFactor")
      .Field<&ShakeEffect::m_rotationShakeFactor>("m_rotationShakeFactor")
      .Field<&ShakeEffect::m_decreaseSpeed>("m_decreaseSpeed")
      .Field<&ShakeEffect::m_positionAcceleration>("m_positionAcceleration")
      .Field<&ShakeEffect::m_positionDamping>("m_positionDamping")
      .Field<&ShakeEffect::m_rotationAcceleration>("m_rotationAcceleration")
      .Field<&ShakeEffect::m_rotationDamping>("m_rotationDamping");
}

// --- damage indicators and explosion shake -------------------------------------------------------

bool DamageIndicatorGate::Admit(std::int32_t frameNumber, Simkit::EntityRef source) {
  // Refuses a hit only when both frame and source match the one just before it. In frame 50, hits
  // from A, A, B are admitted, refused, admitted.
  const bool fresh = frameNumber != m_previousDamageFrame || source != m_previousDamageSource;
  m_previousDamageFrame = frameNumber;
  m_previousDamageSource = source;
  return fresh;
}

void DamageEffectsSystem::SystemInit() {
  // Guards against a second init, which would otherwise deliver each hit and each explosion view
  // twice.
  if (m_subscribed) return;
  m_subscribed = true;
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventDamageDealt>(
      this, [this](const Sim::EventDamageDealt& e, const Simkit::EventInfo& info) {
        if (Simkit::Frame* frame = FrameFor(m_gameplayManager.get(), info))
          OnDamageDealt(*frame, e.DamageInfo);
      });
  // This event is a static member of the component type and not tied to one view, so it outlives
  // this system. The handler added here has to be removed in SystemDestroy.
  EntityViews::CustomEntityViewComponentOf<ExplosionView>::EvtViewCreated +=
      Zr::Delegate<void(Simkit::Frame&, ExplosionView&)>::Bind<&DamageEffectsSystem::OnExplosionViewCreated>(
          this);
}

void DamageEffectsSystem::SystemDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  // The session events are dropped by listener address, while the view event needs a delegate
  // equal to the one added, hence the same Bind expression as in SystemInit.
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  EntityViews::CustomEntityViewComponentOf<ExplosionView>::EvtViewCreated -=
      Zr::Delegate<void(Simkit::Frame&, ExplosionView&)>::Bind<&DamageEffectsSystem::OnExplosionViewCreated>(
          this);
}

void DamageEffectsSystem::OnDamageDealt(Simkit::Frame& frame, const Sim::DamageInfo& damage) {
  if (!m_gameplayManager) return;
  Sim::Health* health = nullptr;
  Simkit::EntityRef local = Simkit::EntityRef::None;
  // Looks up the entity that holds the Health for the local character. The damage target is
  // compared with that entity and not with the character entity directly.
  if (!Sim::FindRootComponent(frame, m_gameplayManager->LocalCharacterEntity(), health, local)) return;
  if (damage.TargetEntity != local) return;
  // The gate comes after the target test, so hits on other entities do not overwrite the frame and
  // source it remembers.
  const bool fresh = m_gate.Admit(frame.Number(), damage.SourceEntity);
  if (fresh) ShowIndicator(frame, damage);
}

void DamageEffectsSystem::ShowIndicator(Simkit::Frame& frame, const Sim::DamageInfo& damage) {
  const glm::vec3 d = ToVec(damage.SourceDirection);
  // The indicator lies flat, so it needs a horizontal heading. A direction of (0.02, 1, 0.02) has
  // a squared horizontal length of 0.0008 and is dropped; a hit from straight above shows nothing.
  if (d == glm::vec3(0.0f) || d.x * d.x + d.z * d.z <= 0.001f) return;
  Managers::IEntityViewCache* cache = m_gameplayManager->EntityViewCache();
  Simkit::EntityView* view = cache != nullptr ? cache->GetView(damage.TargetEntity) : nullptr;
  if (view == nullptr) return;
  glm::vec3 centre(0.0f);
  float size = 0.0f;
  if (!TryGetTargetSize(frame, damage.TargetEntity, centre, size)) return;
  GOCS::GOCSystem* gocs = GOCS();
  if (gocs == nullptr || m_damageIndicatorTemplate.empty()) return;
  try {
    auto templ = GetWorld().Assets().Load<Zr::Engine::Template>(m_damageIndicatorTemplate);
    Zr::Engine::GameObject& indicator =
        gocs->Create(templ.get(), view->GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    ++m_indicatorsMade;
    // Height is removed from the direction so that the indicator stays level. An instance without
    // an IDamageIndicator is still created and counted, but receives no target.
    if (auto* init = indicator.GetComponentInChildren<IDamageIndicator>(true))
      init->Init(view->GetTransform(), size, centre, glm::vec3(d.x, 0.0f, d.z));
  } catch (const Zr::Exception& e) {
    GetWorld().Log().Error(fmt::format("Failed to make '{0}': {1}", m_damageIndicatorTemplate, e.what()));
  }
}

// --- DamageIndicator ------------------------------------------------------------------------------

void DamageIndicator::OnAwake(GOCS::GOCSystem& gocs) {
  m_gocs = &gocs;
  const auto& keys = m_fadeCurve.Keys();
  // Takes the time of the last key as the lifetime. An empty curve gives 0, in which case the
  // first Step, called from Init, already ends the indicator.
  m_duration = keys.empty() ? 0.0f : keys.back().Time;
  // Remembers the sprite's original colour here, before Step writes faded versions over it.
  if (Zr::Engine::Renderer* sprite = m_sprite.Get())
    m_color = Rendering::MaterialUtil::GetColor(*sprite, Zr::Engine::Shader::PropertyToID("_Color"));
}

void DamageIndicator::Init(Zr::Engine::Transform& target, float size, const glm::vec3& localCentre,
                           const glm::vec3& direction) {
  m_targetTransform = Zr::Engine::Ref<Zr::Engine::Transform>(target);
  m_indicatorLocalPosition = localCentre;
  m_timer = 0.0f;
  // A zero direction cannot be normalised, so the indicator keeps the rotation it was created
  // with.
  if (glm::length(direction) > 0.00001f)
    GetTransform().SetRotation(glm::quatLookAtLH(glm::normalize(direction), glm::vec3(0.0f, 1.0f, 0.0f)));
  GetTransform().SetPosition(target.Position());
  // The sprite sits half the target's size ahead along the indicator's heading: a size of 3 puts
  // it at (0, 0.5, 1.5) in local space.
  if (Zr::Engine::Renderer* sprite = m_sprite.Get())
    sprite->GetTransform().SetLocalPosition(glm::vec3(0.0f, 0.5f, size * 0.5f));
  // A step of zero time places and tints the indicator at once, so it does not wait for the next
  // LateUpdate. It must follow the assignments above, because without a target Step destroys the
  // object.
  Step(0.0f);
}

void DamageIndicator::LateUpdate() {
  if (m_timer < m_duration) Step(GetWorld().Time().DeltaTime);
}

void DamageIndicator::Step(float deltaTime) {
  m_timer += deltaTime;
  Zr::Engine::Transform* target = m_targetTransform.Get();
  // The indicator ends when its time runs out, or early when the target is gone or inactive. The
  // IsLive test keeps Destroy from being called for an object the system no longer counts as live.
  if (m_timer >= m_duration || target == nullptr || !target->GetGameObject().ActiveInHierarchy()) {
    m_targetTransform = nullptr;
    if (m_gocs != nullptr && m_gocs->IsLive(GetGameObject())) m_gocs->Destroy(GetGameObject());
    return;
  }
  // Only the position follows the target. The rotation set in Init stays, so the indicator keeps
  // pointing the same way in the world while the target turns.
  GetTransform().SetPosition(target->TransformPoint(m_indicatorLocalPosition));
  m_opacity = m_fadeCurve.Evaluate(m_duration > 0.0f ? m_timer / m_duration : 1.0f);
  // Scales the alpha of the remembered colour and not that of the current one, which would
  // compound the fade. An original alpha of 0.8 at opacity 0.5 gives 0.4.
  if (Zr::Engine::Renderer* sprite = m_sprite.Get())
    Rendering::MaterialUtil::SetColor(*sprite, Zr::Engine::Shader::PropertyToID("_Color"),
                                      glm::vec4(glm::vec3(m_color), m_color.a * m_opacity));
}

void DamageIndicator::Reflect(Zr::ClassBuilder<DamageIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.DamageIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&DamageIndicator::m_sprite>("m_sprite")
      .Field<&DamageIndicator::m_fadeCurve>("m_fadeCurve");
}

// --- vehicle sparks and smoke ------------------------------------------------------------------------

void VehicleCollisionEffectsController::Start() {
  if (m_subscribed) return;
  m_subscribed = true;
  // The event carries the contact point and normal itself, so the handler needs neither a frame
  // nor an entity view.
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventCollisionDamage>(
      this, [this](const Sim::EventCollisionDamage& e, const Simkit::EventInfo&) {
        OnCollision(ToVec(e.CollisionPoint), ToVec(e.CollisionNormal));
      });
}

void VehicleCollisionEffectsController::OnDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  // The lambda captured this object, so the listener must be gone before the object is.
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

void VehicleCollisionEffectsController::OnCollision(const glm::vec3& point, const glm::vec3& normal) {
  GOCS::GOCSystem* gocs = m_gocs.Get();
  if (gocs == nullptr || m_collisionEffectTemplate.empty()) return;
  try {
    auto templ = GetWorld().Assets().Load<Zr::Engine::Template>(m_collisionEffectTemplate);
    // A look rotation needs an up vector that is not parallel to its forward. A normal of (0, 1,
    // 0) exceeds the 0.99 limit and uses the X axis as up, while (0.6, 0.8, 0) keeps the Y axis.
    // Scaling the limit by the length lets the normal arrive unnormalised, and a zero normal falls
    // back to no rotation.
    const glm::quat rotation =
        glm::length(normal) > 0.00001f
            ? glm::quatLookAtLH(glm::normalize(normal), std::fabs(normal.y) > 0.99f * glm::length(normal)
                                                            ? glm::vec3(1.0f, 0.0f, 0.0f)
                                                            : glm::vec3(0.0f, 1.0f, 0.0f))
            : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    gocs->Create(templ.get(), point, rotation);
    ++m_effectsMade;
  } catch (const Zr::Exception& e) {
    GetWorld().Log().Error(fmt::format("Failed to make '{0}': {1}", m_collisionEffectTemplate, e.what()));
  }
}

void VehicleCollisionEffectsController::Reflect(Zr::ClassBuilder<VehicleCollisionEffectsController>& c) {
  c.Name("ZibbleRaiders.VehicleCollisionEffectsController")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&VehicleCollisionEffectsController::m_collisionEffectTemplate>("m_collisionEffectTemplate")
      .Field<&VehicleCollisionEffectsController::m_gocs>("m_gocs");
}

void VehicleDamagedEffect::Awake() {
  // The view sits on the same object. Its two events tie the health subscriptions to the lifetime
  // of the entity and not to that of this component.
  m_view = GetGameObject().GetComponent<Simkit::EntityView>();
  if (Simkit::EntityView* view = m_view.Get()) {
    view->OnEntityInstantiated +=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&VehicleDamagedEffect::OnEntityInstantiated>(this);
    view->OnEntityDestroyed +=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&VehicleDamagedEffect::OnEntityDestroyed>(this);
  }
}

void VehicleDamagedEffect::OnDestroy() {
  if (Simkit::EntityView* view = m_view.Get()) {
    view->OnEntityInstantiated -=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&VehicleDamagedEffect::OnEntityInstantiated>(this);
    view->OnEntityDestroyed -=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&VehicleDamagedEffect::OnEntityDestroyed>(this);
  }
  // Called directly in case the component goes while its entity still exists. The flag inside
  // makes this harmless after a regular entity destruction, and the runner argument is unused, so
  // null will do.
  OnEntityDestroyed(nullptr);
}

void VehicleDamagedEffect::OnEntityInstantiated(Simkit::SessionRunner* /*game*/) {
  // Runs ahead of the subscription guard, so the smoke is reset on each instantiation. The object
  // is made active but its emission stopped, leaving OnHealthChanged to start it with Play.
  if (Zr::Engine::ParticleSystem* smoke = m_smokeParticleSystem.Get()) {
    smoke->GetGameObject().SetActive(true);
    smoke->Stop();
  }
  if (m_subscribed) return;
  m_subscribed = true;
  auto& events = Simkit::SessionCallbacks::Events();
  // Damage and healing share one handler that reads the current health, so smoke can start, thin
  // out or stop after either event.
  events.Subscribe<Sim::EventDamageDealt>(
      this, [this](const Sim::EventDamageDealt& e, const Simkit::EventInfo& info) {
        if (Simkit::Frame* frame = FrameFor(m_gameplayManager.get(), info))
          OnHealthChanged(*frame, e.DamageInfo.TargetEntity);
      });
  events.Subscribe<Sim::EventAddHealth>(this,
                                        [this](const Sim::EventAddHealth& e, const Simkit::EventInfo& info) {
                                          if (Simkit::Frame* frame = FrameFor(m_gameplayManager.get(), info))
                                            OnHealthChanged(*frame, e.Target);
                                        });
}

void VehicleDamagedEffect::OnEntityDestroyed(Simkit::SessionRunner* /*game*/) {
  if (!m_subscribed) return;
  m_subscribed = false;
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

void VehicleDamagedEffect::OnHealthChanged(Simkit::Frame& frame, Simkit::EntityRef entity) {
  Simkit::EntityView* view = m_view.Get();
  Zr::Engine::ParticleSystem* smoke = m_smokeParticleSystem.Get();
  // The events concern the whole session, so other entities are filtered out here. The existence
  // test covers an entity that is absent from the chosen frame.
  if (view == nullptr || smoke == nullptr || entity != view->EntityRef || !frame.Exists(entity)) return;
  const Sim::Health* health = frame.Find<Sim::Health>(entity);
  // A maximum of zero or less would make the ratio below meaningless or divide by zero.
  if (health == nullptr || health->MaxAmount <= 0) return;
  const float ratio = static_cast<float>(health->Amount) / static_cast<float>(health->MaxAmount);
  // With 30 of 100 health, a threshold of 40 and a range of 5 to 25, the rate is 5 + (1 - 0.3 /
  // 0.4) * 20 = 10.
  const float rate = LowHealthIntensity(ratio, m_healthPercentThreshold, m_smokeIntensityRange);
  // A negative rate is the marker for health above the threshold, for example after healing.
  if (rate < 0.0f) {
    smoke->Stop();
    return;
  }
  // The rate is set before the emitting test, so smoke that is already running changes its density
  // without being restarted.
  smoke->Emission().RateOverTime = rate;
  if (!smoke->IsEmitting()) smoke->Play();
}

void VehicleDamagedEffect::Reflect(Zr::ClassBuilder<VehicleDamagedEffect>& c) {
  c.Name("ZibbleRaiders.VehicleDamagedEffect")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&VehicleDamagedEffect::m_smokeParticleSystem>("m_smokeParticleSystem")
      .Field<&VehicleDamagedEffect::m_healthPercentThreshold>("m_healthPercentThreshold")
      .Field<&VehicleDamagedEffect::m_smokeIntensityRange>("m_smokeIntensityRange")
      .Inject<&VehicleDamagedEffect::m_gameplayManager>("m_gameplayManager");
}

// --- low-health darkening ----------------------------------------------------------------------------

namespace {
// One list shared by the features and the effect that drives them, built on first use. It holds
// plain pointers and owns nothing, so a feature has to leave it before it is destroyed.
std::vector<FullScreenPassRendererFeature*>& FullScreenFeatures() {
  static std::vector<FullScreenPassRendererFeature*> features;
  return features;
}
// Shortens the handler type, which has to be spelled the same way for registering and
// unregistering.
template <class E>
using Handler = typename Kelvora::Events::Abstractions::EventHandlers<E>::Handler;
}  // namespace

FullScreenPassRendererFeature::Pass::Pass() {
  // Drawn after the transparent geometry, so that the effect covers it along with the opaque
  // scene.
  SetEvent(Zr::Engine::RenderPassEvent::AfterRenderingTransparents);
  SetPassName("Draw full-screen pass");
}

void FullScreenPassRendererFeature::Pass::Execute(Zr::Engine::RenderContext& context) {
  if (Material) context.DrawFullScreen(*Material);
}

void FullScreenPassRendererFeature::Create() {
  auto& all = FullScreenFeatures();
  // Create may run more than once on a feature, and the search keeps it to a single entry.
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void FullScreenPassRendererFeature::Dispose() {
  auto& all = FullScreenFeatures();
  // Without this removal, SetIntensity and OnDestroy of the darkening effect would follow a
  // dangling pointer.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void FullScreenPassRendererFeature::AddRenderPasses(Zr::Engine::ScriptableRenderer& renderer,
                                                    const Zr::Engine::CameraData& camera) {
  // Restricting the pass to base cameras keeps another camera in the stack from applying it a
  // second time. Without a material there is nothing to draw, so nothing is queued.
  if (camera.IsBase && m_pass.Material) renderer.EnqueuePass(m_pass);
}

const std::vector<FullScreenPassRendererFeature*>& FullScreenPassRendererFeature::Instances() {
  return FullScreenFeatures();
}

void FullScreenPassRendererFeature::Reflect(Zr::ClassBuilder<FullScreenPassRendererFeature>& c) {
  c.Name("ZibbleRaiders.Effects.FullScreenPassRendererFeature")
      .Base<Zr::Engine::ScriptableRendererFeature>()
      .Constructor<>();
}

void LowHealthCharacterEffect::Awake() {
  if (!m_darkeningMaterial.empty()) {
    try {
      // Works on a private copy, so writing the darkening value does not change the loaded asset
      // for other users. If loading fails the pointer stays null, and SetIntensity skips the
      // write.
      m_material = std::make_shared<Zr::Engine::Material>(
          *GetWorld().Assets().Load<Zr::Engine::Material>(m_darkeningMaterial));
    } catch (const Zr::Exception& e) {
      GetWorld().Log().Error(fmt::format("Failed to load '{0}': {1}", m_darkeningMaterial, e.what()));
    }
  }
  SetIntensity(0.0f);
  Managers::EventManager::RegisterHandler<Events::EventLocalCharacterCreated>(
      Handler<Events::EventLocalCharacterCreated>::Bind<&LowHealthCharacterEffect::OnLocalCharacterCreated>(
          this));
  Managers::EventManager::RegisterHandler<Events::EventLocalCharacterDestroyed>(
      Handler<Events::EventLocalCharacterDestroyed>::Bind<
          &LowHealthCharacterEffect::OnLocalCharacterDestroyed>(this));
}

void LowHealthCharacterEffect::OnDestroy() {
  Managers::EventManager::UnregisterHandler<Events::EventLocalCharacterCreated>(
      Handler<Events::EventLocalCharacterCreated>::Bind<&LowHealthCharacterEffect::OnLocalCharacterCreated>(
          this));
  Managers::EventManager::UnregisterHandler<Events::EventLocalCharacterDestroyed>(
      Handler<Events::EventLocalCharacterDestroyed>::Bind<
          &LowHealthCharacterEffect::OnLocalCharacterDestroyed>(this));
  // Also needed when the component goes while a local character still exists, since the destroyed
  // event that normally unsubscribes has not come.
  Subscribe(false);
  for (FullScreenPassRendererFeature* feature : FullScreenPassRendererFeature::Instances()) {
    feature->SetActive(false);
    // Takes back the material only where it is this effect's own copy; one set by someone else
    // stays in place.
    if (feature->GetMaterial() == m_material.get()) feature->SetMaterial(nullptr);
  }
}

void LowHealthCharacterEffect::Subscribe(bool on) {
  // Makes repeated calls harmless: a second created event without a destroyed one between them
  // changes the tracked entity but adds no second listener.
  if (on == m_subscribed) return;
  m_subscribed = on;
  auto& events = Simkit::SessionCallbacks::Events();
  if (!on) {
    events.UnsubscribeListener(this);
    return;
  }
  events.Subscribe<Sim::EventDamageDealt>(
      this, [this](const Sim::EventDamageDealt& e, const Simkit::EventInfo& info) {
        if (Simkit::Frame* frame = FrameFor(m_gameplayManager.get(), info))
          OnHealthChanged(*frame, e.DamageInfo.TargetEntity);
      });
  events.Subscribe<Sim::EventAddHealth>(this,
                                        [this](const Sim::EventAddHealth& e, const Simkit::EventInfo& info) {
                                          if (Simkit::Frame* frame = FrameFor(m_gameplayManager.get(), info))
                                            OnHealthChanged(*frame, e.Target);
                                        });
}

void LowHealthCharacterEffect::OnLocalCharacterCreated(Events::EventLocalCharacterCreated& e) {
  // The entity is set before subscribing, so the handler can filter correctly from its first
  // event. A missing view leaves a default reference.
  m_characterEntity = e.CharacterView != nullptr ? e.CharacterView->EntityRef : Simkit::EntityRef{};
  Subscribe(true);
}

void LowHealthCharacterEffect::OnLocalCharacterDestroyed(Events::EventLocalCharacterDestroyed& /*e*/) {
  m_characterEntity = Simkit::EntityRef{};
  // Clears the darkening by hand, because after the unsubscribe no health event would do it.
  SetIntensity(0.0f);
  Subscribe(false);
}

void LowHealthCharacterEffect::OnHealthChanged(Simkit::Frame& frame, Simkit::EntityRef entity) {
  if (entity != m_characterEntity || !frame.Exists(entity)) return;
  const Sim::Health* health = frame.Find<Sim::Health>(entity);
  if (health == nullptr || health->MaxAmount <= 0) return;
  const float ratio = static_cast<float>(health->Amount) / static_cast<float>(health->MaxAmount);
  // Raises the -1 marker for health above the threshold to 0, so healing past the threshold
  // switches the pass off through the same path.
  SetIntensity(std::max(0.0f, LowHealthIntensity(ratio, m_healthPercentThreshold, m_effectIntensityRange)));
}

void LowHealthCharacterEffect::SetIntensity(float intensity) {
  m_intensity = intensity;
  const bool active = intensity > 0.01f;
  // Written before the early return below, so a change from 0.3 to 0.6 reaches the shader although
  // the pass is already on.
  if (active && m_material) m_material->SetFloat("_Darkening", intensity);
  // The features are touched only when the 0.01 limit is crossed, not on each health change.
  if (active == m_renderFeatureActive) return;
  m_renderFeatureActive = active;
  for (FullScreenPassRendererFeature* feature : FullScreenPassRendererFeature::Instances()) {
    // The material goes in before the feature is activated. It stays in place when the effect is
    // switched off and is taken out in OnDestroy.
    if (active) feature->SetMaterial(m_material);
    feature->SetActive(active);
  }
}

void LowHealthCharacterEffect::Reflect(Zr::ClassBuilder<LowHealthCharacterEffect>& c) {
  c.Name("ZibbleRaiders.LowHealthCharacterEffect")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&LowHealthCharacterEffect::m_darkeningMaterial>("m_darkeningMaterial")
      .Field<&LowHealthCharacterEffect::m_healthPercentThreshold>("m_healthPercentThreshold")
      .Field<&LowHealthCharacterEffect::m_effectIntensityRange>("m_effectIntensityRange")
      .Inject<&LowHealthCharacterEffect::m_gameplayManager>("m_gameplayManager");
}

void DamageEffectsSystem::OnExplosionViewCreated(Simkit::Frame& /*frame*/, ExplosionView& view) {
  const Sim::ExplosionPrototype* prototype = view.ExplosionPrototype();
  if (prototype == nullptr || !m_gameplayManager) return;
  Managers::IGameplayCamera* camera = m_gameplayManager->GameplayCamera();
  ShakeEffect* shake = m_cameraShake.Get();
  if (camera == nullptr || shake == nullptr) return;
  // Distance is measured from a point ahead of the camera and not from the camera, so explosions
  // in front of the viewer shake more than equally distant ones behind.
  const Managers::WorldPoint ahead = camera->PointAhead(10.0);
  const glm::vec3 p(static_cast<float>(ahead.X), static_cast<float>(ahead.Y), static_cast<float>(ahead.Z));
  const float dist = glm::length(view.GetTransform().Position() - p);
  // Damage 50, radius 4, exponent 1.5, factor 0.02 and distance 2 give a reach of 8, a falloff of
  // 0.75 and a shake of 0.75. Beyond the reach the result is 0.
  const float amount =
      ExplosionShakeAmount(prototype->Damage, ToFloat(prototype->Radius), dist,
                           m_cameraShakeExplosionRadiusExponent, m_cameraShakeExplosionDamageFactor);
  // Leaves before AddShake, which would enable the shake behaviour even for an amount of zero.
  if (amount == 0.0f) return;
  // A callback, when set, takes the place of the player's graphics setting.
  const bool enabled = m_shakeEnabled ? m_shakeEnabled() : Settings::GraphicsSettings::CameraShake().Value();
  if (enabled) shake->AddShake(amount);
}

void DamageEffectsSystem::Reflect(Zr::ClassBuilder<DamageEffectsSystem>& c) {
  c.Name("ZibbleRaiders.Systems.DamageEffectsSystem")
      .Base<GameplaySystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&DamageEffectsSystem::m_cameraShake>("m_cameraShake")
      .Field<&DamageEffectsSystem::m_cameraShakeExplosionRadiusExponent>(
          "m_cameraShakeExplosionRadiusExponent")
      .Field<&DamageEffectsSystem::m_cameraShakeExplosionDamageFactor>("m_cameraShakeExplosionDamageFactor")
      .Field<&DamageEffectsSystem::m_cameraShakeDamageFactor>("m_cameraShakeDamageFactor")
      .Field<&DamageEffectsSystem::m_damageIndicatorTemplate>("m_damageIndicatorTemplate")
      .Inject<&DamageEffectsSystem::m_gameplayManager>("m_gameplayManager");
}

// --- material copies --------------------------------------------------------------------------------

MaterialPropertyRange::MaterialPropertyRange(const Zr::Engine::Material& material,
                                             const std::string& propertyName, int count, float min, float max)
    : Min(min), Max(max) {
  // Spreads the copies evenly with both ends included: five copies from 0 to 1 hold 0, 0.25, 0.5,
  // 0.75 and 1. A single copy gets the minimum, which also avoids dividing by zero, and a count of
  // zero makes none.
  for (int j = 0; j < count; ++j) {
    auto copy = std::make_shared<Zr::Engine::Material>(material);
    const float t =
        count > 1 ? std::clamp(static_cast<float>(j) / static_cast<float>(count - 1), 0.0f, 1.0f) : 0.0f;
    copy->SetFloat(propertyName, min + (max - min) * t);
    Materials.push_back(std::move(copy));
  }
}

const std::shared_ptr<Zr::Engine::Material>& MaterialPropertyRange::Get(float value) const {
  // The method returns a reference, so the empty result needs an object that outlives the call.
  static const std::shared_ptr<Zr::Engine::Material> none;
  // The index rounds down: 0.6 over five copies from 0 to 1 gives 2.4, hence index 2 and the copy
  // holding 0.5.
  const int index = MaterialRangeIndex(value, Min, Max, static_cast<int>(Materials.size()));
  return index < 0 ? none : Materials[static_cast<std::size_t>(index)];
}

// --- kicks and burning ------------------------------------------------------------------------------

void VisualEffectsSystem::SystemInit() {
  // Turns off the particle system's own emission, because UpdateBurning emits by hand at the
  // position of each burning view.
  if (Zr::Engine::ParticleSystem* burning = m_burningParticles.Get()) burning->Emission().RateOverTime = 0.0f;
  // Copies from an earlier init are kept. If loading fails the set stays empty, so Get returns
  // null and burning entities show particles without an overlay.
  if (!m_burningOverlayMaterial.empty() && m_burnMaterials.Materials.empty()) {
    try {
      auto material = GetWorld().Assets().Load<Zr::Engine::Material>(m_burningOverlayMaterial);
      m_burnMaterials = MaterialPropertyRange(*material, "_Burning_Intensity", 5, 0.0f, 1.0f);
    } catch (const Zr::Exception& e) {
      GetWorld().Log().Error(fmt::format("Burning overlay '{0}': {1}", m_burningOverlayMaterial, e.what()));
    }
  }
  if (m_subscribed) return;
  m_subscribed = true;
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventKickHit>(
      this, [this](const Sim::EventKickHit& e, const Simkit::EventInfo&) { OnKickHit(e.Target); });
}

void VisualEffectsSystem::SystemDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

Simkit::EntityView* VisualEffectsSystem::ViewOf(Simkit::EntityRef entity) const {
  // Yields null when the manager, the cache or the view is missing, so callers need a single test.
  Managers::IEntityViewCache* cache = m_gameplayManager ? m_gameplayManager->EntityViewCache() : nullptr;
  return cache != nullptr ? cache->GetView(entity) : nullptr;
}

void VisualEffectsSystem::OnKickHit(Simkit::EntityRef target) {
  Simkit::EntityView* view = ViewOf(target);
  GOCS::GOCSystem* gocs = GOCS();
  if (view == nullptr || gocs == nullptr || m_kickHitVfx.empty()) return;
  try {
    auto templ = GetWorld().Assets().Load<Zr::Engine::Template>(m_kickHitVfx);
    gocs->Create(templ.get(), view->GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  } catch (const Zr::Exception& e) {
    GetWorld().Log().Error(fmt::format("Failed to make '{0}': {1}", m_kickHitVfx, e.what()));
    // Clearing the name makes the test above end later kicks early, so a broken template is loaded
    // and logged once and not on each hit.
    m_kickHitVfx.clear();
  }
}

void VisualEffectsSystem::SystemUpdate() {
  Simkit::Frame* frame = m_gameplayManager ? m_gameplayManager->Predicted() : nullptr;
  if (frame != nullptr) UpdateBurning(*frame, GetWorld().Time().DeltaTime);
}

void VisualEffectsSystem::UpdateBurning(Simkit::Frame& frame, float deltaTime) {
  // Taken once, ahead of the loop, so burning entities share the same count. Taking it per entity
  // would advance the timer several times in one update.
  const int n = TakeEmissionPeriods(m_burningUpdateTimer, deltaTime, m_burningEmissionRate);
  Zr::Engine::ParticleSystem* particles = m_burningParticles.Get();
  const float combustion = ToFloat(Sim::GetSimulationConfig(frame).Temperature.CombustionTemperature);
  for (auto [entity, temperature] : frame.Filter<Sim::Temperature>()) {
    // The simulation decides whether an entity burns; the temperature below only sets how strong
    // it looks.
    if (!Sim::TemperatureSystem::IsBurning(frame, *temperature)) continue;
    Simkit::EntityView* view = ViewOf(entity);
    if (view == nullptr) continue;
    // With combustion at 300, a value of 450 gives 150 / 200 = 0.75, which selects the copy made
    // for 0.75.
    const float intensity = BurningIntensity(ToFloat(temperature->Value), combustion);
    if (particles != nullptr && n > 0) {
      particles->Emit(n, view->GetTransform().Position());
      m_burningEmitted += n;
    }
    // The overlay is requested anew in each update and nothing is remembered per entity, so no
    // step is needed here when the burning ends.
    if (const auto& material = m_burnMaterials.Get(intensity))
      MaterialOverlayRenderer::RenderWithOverlay(view->GetGameObject(), material);
  }
}

void VisualEffectsSystem::Reflect(Zr::ClassBuilder<VisualEffectsSystem>& c) {
  // The particle system, asset names and rate are reflected fields, while the gameplay manager
  // comes by injection; the methods above test it for null before using it.
  c.Name("ZibbleRaiders.Effects.VisualEffectsSystem")
      .Base<GameplaySystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&VisualEffectsSystem::m_kickHitVfx>("m_kickHitVfx")
      .Field<&VisualEffectsSystem::m_burningParticles>("m_burningParticles")
      .Field<&VisualEffectsSystem::m_burningEmissionRate>("m_burningEmissionRate")
      .Field<&VisualEffectsSystem::m_burningOverlayMaterial>("m_burningOverlayMaterial")
      .Inject<&VisualEffectsSystem::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::Effects
