// View behaviours that mirror per-frame simulation state: hover vehicles, spawn points, mortar
// strike zones, and the pooled parts of views.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <Engine/Shader.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Rendering/MaterialUtil.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <Zr/Exceptions.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"

namespace ZibbleRaiders {

namespace {
// Fixed point with 16 fractional bits: a raw value of 98304 gives 98304 / 65536 = 1.5. Dividing as
// double leaves the rounding to float for the last step.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
glm::vec3 ToVec(const Simkit::FPVector3& v) { return {ToFloat(v.X), ToFloat(v.Y), ToFloat(v.Z)}; }

// A template the behaviour names, loaded now so that a bad one fails the match's start.
std::shared_ptr<Zr::Engine::Template> LoadTemplate(Zr::Engine::World& world, const std::string& address,
                                                   const char* member) {
  // An empty address means the template is optional and unset, so callers must be ready for null.
  // A failed load throws instead, with the member's name in the message.
  if (address.empty()) return nullptr;
  try {
    return world.Assets().Load<Zr::Engine::Template>(address);
  } catch (const Zr::Exception& e) {
    throw Zr::FormatException(fmt::format("{0} \"{1}\": {2}", member, address, e.what()));
  }
}
}  // namespace

// --- hover vehicles ------------------------------------------------------------------------------

void HoverVehicleView::Awake() {
  // The first live renderer supplies the emission at full power, which LateUpdate later applies to
  // the whole list. It is read here because LateUpdate overwrites the material's value with a
  // scaled one.
  EntityViewBehaviour::Awake();
  m_vehicleView = GetGameObject().GetComponent<VehicleView>();
  for (auto& r : m_emissiveRenderers)
    if (Zr::Engine::Renderer* renderer = r.Get()) {
      m_emission = Rendering::MaterialUtil::GetFloat(
          *renderer, Rendering::ShaderPropertyNameIds::EmissionGenericMultiplier());
      break;
    }
}

// The results are dropped: loading is enough to bring out a bad address. The template check calls
// this on an inactive copy, so it must not rely on Awake having run.
void HoverVehicleView::LoadViewAssets() {
  LoadTemplate(GetWorld(), m_thrusterParticlesTemplate, "m_thrusterParticlesTemplate");
  LoadTemplate(GetWorld(), m_groundDustParticlesTemplate, "m_groundDustParticlesTemplate");
}

// Hover power is compared with this value, so a power of zero or more counts as changed in the
// first LateUpdate after enabling, and a reused view gets its effects set again.
void HoverVehicleView::OnEnable() { m_prevHoverPower = Simkit::FP::FromInt(-1); }

void HoverVehicleView::LateUpdate() {
  Simkit::Frame* frame = PredictedFrame();
  const Simkit::EntityRef entity = EntityRef();
  if (frame == nullptr || entity.IsNone() || !frame->Exists(entity)) return;
  Simulation::HoverVehicleStateComponent* state = nullptr;
  if (!frame->TryGetPointer(entity, state)) return;
  const Simkit::FP h = state->HoverPower;
  // With unchanged power, the particle rates and materials already hold the right values.
  if (h == m_prevHoverPower) return;
  m_prevHoverPower = h;
  const float power = ToFloat(h);
  if (!m_thrusterParticlesTemplate.empty()) {
    // The flag is set before the work and OnEnable does not clear it, so the particle systems are
    // made at most once per view object, however often it is enabled again.
    if (!m_thrustersMade) {
      m_thrustersMade = true;
      Simulation::Vehicle* vehicle = nullptr;
      const Simulation::HoverVehicleConfig* config = nullptr;
      // config stays null when the entity has no Vehicle or its config is of another kind; then no
      // particle systems are made.
      if (frame->TryGetPointer(entity, vehicle))
        config =
            dynamic_cast<const Simulation::HoverVehicleConfig*>(frame->FindAsset(vehicle->VehicleConfig));
      Zr::Engine::World& world = GetWorld();
      auto thruster = LoadTemplate(world, m_thrusterParticlesTemplate, "m_thrusterParticlesTemplate");
      // Null when no dust template is named, which the loop below allows for.
      auto dust = LoadTemplate(world, m_groundDustParticlesTemplate, "m_groundDustParticlesTemplate");
      auto make = [&](const Zr::Engine::Template& templ, const glm::vec3& at, float& rate) {
        Zr::Engine::GameObject& o = world.Instantiate(templ, &GetTransform());
        o.GetTransform().SetLocalPosition(at);
        auto* system = o.GetComponent<Zr::Engine::ParticleSystem>();
        // Takes the authored rate from the first copy, before any scaling is written. Zero stands
        // for not read yet, so later copies leave a rate already found alone.
        if (system != nullptr && rate == 0.0f) rate = system->Emission().RateOverTime;
        return Zr::Engine::Ref<Zr::Engine::ParticleSystem>(system);
      };
      if (config != nullptr)
        for (const Simulation::HoverThruster& t : config->HoverThrusters) {
          const glm::vec3 at = ToVec(t.Position);
          m_thrusterParticles.push_back(make(*thruster, at, m_thrusterParticleRateOverTime));
          // Dust sits Distance below its thruster in the vehicle's local space: a thruster at
          // height 0.5 with Distance 2 puts it at 0.5 - 2 = -1.5.
          if (dust)
            m_groundDustParticles.push_back(
                make(*dust, at - glm::vec3(0.0f, ToFloat(t.Distance), 0.0f), m_dustParticleRateOverTime));
        }
    }
    // Scales the stored rate rather than the current one, so changes do not build up: with a
    // stored rate of 40, power 0.5 gives 20 and power 1 gives 40 again.
    for (auto& p : m_thrusterParticles)
      if (auto* system = p.Get()) system->Emission().RateOverTime = power * m_thrusterParticleRateOverTime;
    for (auto& p : m_groundDustParticles)
      if (auto* system = p.Get()) system->Emission().RateOverTime = power * m_dustParticleRateOverTime;
  }
  // Stands outside the template check, so a vehicle without thruster particles still has its glow
  // follow the power.
  for (auto& r : m_emissiveRenderers)
    if (Zr::Engine::Renderer* renderer = r.Get())
      Rendering::MaterialUtil::SetFloat(
          *renderer, Rendering::ShaderPropertyNameIds::EmissionGenericMultiplier(), power * m_emission);
}

void HoverVehicleView::Reflect(Zr::ClassBuilder<HoverVehicleView>& c) {
  c.Name("ZibbleRaiders.HoverVehicleView")
      .Base<EntityViewBehaviour>()
      .Constructor<>()
      .Field<&HoverVehicleView::m_thrusterParticlesTemplate>("m_thrusterParticlesTemplate")
      .Field<&HoverVehicleView::m_groundDustParticlesTemplate>("m_groundDustParticlesTemplate")
      .Field<&HoverVehicleView::m_emissiveRenderers>("m_emissiveRenderers");
}

// --- spawn points --------------------------------------------------------------------------------

const Zr::Engine::Transform* SpawnpointView::CameraTransform() const {
  // Null when there is no manager, no gameplay camera, or a camera that is not an engine
  // component; callers have to handle that.
  Managers::IGameplayManager* gameplay = GameplayManager();
  auto* camera =
      gameplay != nullptr ? dynamic_cast<Zr::Engine::Component*>(gameplay->GameplayCamera()) : nullptr;
  return camera != nullptr ? &camera->GetTransform() : nullptr;
}

// m_bound is set ahead of the early return, so LateUpdate can still pick the timer up later if the
// verified frame or the component is not there yet.
void SpawnpointView::OnEntityInstantiated(Simkit::SessionRunner* game) {
  m_game = game;
  m_bound = true;
  auto* frame = const_cast<Simkit::Frame*>(VerifiedFrame(game));
  Simulation::Spawnpoint* spawnpoint = nullptr;
  if (frame == nullptr || !frame->TryGetPointer(EntityRef(), spawnpoint)) return;
  if (Zr::Engine::Renderer* image = m_timerImage.Get(); image != nullptr && m_teamColors)
    Rendering::MaterialUtil::SetColor(*image, Zr::Engine::Shader::PropertyToID("_Color"),
                                      m_teamColors->GetUIColor(Simulation::GetTeamId(*frame, EntityRef())));
  Zr::Engine::GameObject* root = m_timerRoot.Get();
  // Tests only the spawn point's own state. Team and camera distance are left to ShouldEnable,
  // which LateUpdate asks, and the root is not switched on here.
  if (!Simulation::IsEnabled(*frame, EntityRef()) || frame->Exists(spawnpoint->SpawnedEntity)) {
    if (root != nullptr) root->SetActive(false);
  } else {
    RefreshTimer(*spawnpoint);
  }
}

// Decides whether the timer shows: the point is enabled, its spawned entity is gone, the team fits
// and the camera is near enough. Without a camera the timer stays hidden.
bool SpawnpointView::ShouldEnable(Simkit::Frame& frame, const Simulation::Spawnpoint& spawnpoint) const {
  const Simkit::EntityRef entity = EntityRef();
  if (!Simulation::IsEnabled(frame, entity) || frame.Exists(spawnpoint.SpawnedEntity)) return false;
  const std::int32_t team = Simulation::GetTeamId(frame, entity);
  // Team 0 passes for everyone. Another team has to be the local one, and without a manager it is
  // refused.
  if (team != 0 && (GameplayManager() == nullptr || team != GameplayManager()->GetLocalTeamId()))
    return false;
  const Zr::Engine::Transform* camera = CameraTransform();
  if (camera == nullptr) return false;
  const glm::vec3 d = camera->Position() - GetTransform().Position();
  // Compares squares, which saves the root: with a cull distance of 30, a camera 30 away gives 900
  // <= 900 and still counts as near.
  return glm::dot(d, d) <= m_cullDistance * m_cullDistance;
}

void SpawnpointView::RefreshTimer(const Simulation::Spawnpoint& spawnpoint) {
  // Copies the camera's rotation instead of aiming at its position, so the timer stays parallel to
  // the view plane.
  if (const Zr::Engine::Transform* camera = CameraTransform();
      camera != nullptr && m_timerRoot.Get() != nullptr)
    m_timerRoot.Get()->GetTransform().SetRotation(camera->Rotation());
  // The fill grows as SpawnTimer runs down: a delay of 10 with 4 left gives (10 - 4) / 10 = 0.6. A
  // delay of zero counts as full, which avoids the division, and the clamp holds a timer larger
  // than the delay at 0.
  const float delay = ToFloat(spawnpoint.SpawnDelay);
  m_fillAmount =
      delay > 0.0f ? std::clamp((delay - ToFloat(spawnpoint.SpawnTimer)) / delay, 0.0f, 1.0f) : 1.0f;
  // The image fills along its x axis.
  if (Zr::Engine::Renderer* image = m_timerImage.Get()) {
    Zr::Engine::Transform& t = image->GetTransform();
    glm::vec3 scale = t.LocalScale();
    // Only x changes; y and z keep the scale they had.
    scale.x = m_fillAmount;
    t.SetLocalScale(scale);
  }
}

// Works from the predicted frame, whereas OnEntityInstantiated read the verified one, and decides
// visibility anew on each update.
void SpawnpointView::LateUpdate() {
  if (!m_bound) return;
  Simkit::Frame* frame = PredictedFrame();
  Simulation::Spawnpoint* spawnpoint = nullptr;
  if (frame == nullptr || EntityRef().IsNone() || !frame->TryGetPointer(EntityRef(), spawnpoint)) return;
  Zr::Engine::GameObject* root = m_timerRoot.Get();
  if (ShouldEnable(*frame, *spawnpoint)) {
    if (root != nullptr) root->SetActive(true);
    RefreshTimer(*spawnpoint);
  } else if (root != nullptr) {
    root->SetActive(false);
  }
}

void SpawnpointView::Reflect(Zr::ClassBuilder<SpawnpointView>& c) {
  c.Name("ZibbleRaiders.SpawnpointView")
      .Base<EntityViewBehaviour>()
      .Constructor<>()
      .Field<&SpawnpointView::m_timerImage>("m_timerImage")
      .Field<&SpawnpointView::m_timerRoot>("m_timerRoot")
      .Field<&SpawnpointView::m_cullDistance>("m_cullDistance")
      .Inject<&SpawnpointView::m_teamColors>("m_teamColors");
}

// --- mortar strike zones -------------------------------------------------------------------------

void MortarStrikeZoneView::OnEntityInstantiated(Simkit::SessionRunner* game) {
  // The zone's size and colours are set once, here; this behaviour has no per-frame update in this
  // file to follow later changes.
  auto* frame = const_cast<Simkit::Frame*>(VerifiedFrame(game));
  if (frame == nullptr) return;
  const Simulation::ExplosionPrototype* explosion = nullptr;
  // A prototype id of 0 means none is set. In that case, or when the prototype has no explosion,
  // the zone keeps the scale from its template.
  if (Zr::Engine::GameObject* zone = m_zoneTransform.Get();
      zone != nullptr && m_explosionPrototype != 0 &&
      Simulation::TryGetComponentPrototype(
          *frame, Simkit::AssetRef<Simkit::EntityPrototype>{m_explosionPrototype}, explosion)) {
    const float r = ToFloat(explosion->Radius);
    Zr::Engine::Transform& t = zone->GetTransform();
    // The radius goes to x and z, and the height is kept: a radius of 5 gives (5, old y, 5).
    t.SetLocalScale({r, t.LocalScale().y, r});
  }
  // Without injected team colours everything is tinted plain white.
  const glm::vec4 color =
      m_teamColors ? m_teamColors->GetUIColor(Simulation::GetTeamId(*frame, EntityRef())) : glm::vec4(1.0f);
  // Both ends of the start colour range get the same value, so particles do not vary between two
  // colours.
  if (auto* smoke = m_smokeParticleSystem.Get())
    smoke->Main().StartColor = smoke->Main().StartColorMax = color;
  for (auto* r : {m_areaCircleRenderer.Get(), m_dottedOutlineRenderer.Get()})
    if (r != nullptr)
      Rendering::MaterialUtil::SetColor(*r, Rendering::ShaderPropertyNameIds::TeamColor(), color);
}

void MortarStrikeZoneView::Reflect(Zr::ClassBuilder<MortarStrikeZoneView>& c) {
  c.Name("ZibbleRaiders.MortarStrikeZoneView")
      .Base<EntityViewBehaviour>()
      .Constructor<>()
      .Field<&MortarStrikeZoneView::m_zoneTransform>("m_zoneTransform")
      .Field<&MortarStrikeZoneView::m_smokeParticleSystem>("m_smokeParticleSystem")
      .Field<&MortarStrikeZoneView::m_areaCircleRenderer>("m_areaCircleRenderer")
      .Field<&MortarStrikeZoneView::m_dottedOutlineRenderer>("m_dottedOutlineRenderer")
      .Field<&MortarStrikeZoneView::m_explosionPrototype>("m_explosionPrototype")
      .Inject<&MortarStrikeZoneView::m_teamColors>("m_teamColors");
}

// --- pooled parts --------------------------------------------------------------------------------

void InstantiateOnStart::OnCreated(GOCS::GOCSystem& gocs) {
  // An empty address means there is nothing to make. A failed load is logged and not thrown, so
  // the object carrying this behaviour is still created.
  if (TemplateToInstantiate.empty()) return;
  Zr::Engine::World& world = GetWorld();
  std::shared_ptr<Zr::Engine::Template> templ;
  try {
    templ = world.Assets().Load<Zr::Engine::Template>(TemplateToInstantiate);
  } catch (const Zr::Exception& e) {
    world.Log().Error(fmt::format("InstantiateOnStart: '{0}': {1}", TemplateToInstantiate, e.what()));
    return;
  }
  // Comes from the pools rather than from the world directly, starting at this object's position
  // and rotation.
  Zr::Engine::GameObject& made =
      gocs.Create(templ.get(), GetTransform().Position(), GetTransform().Rotation());
  Zr::Engine::GameObject* parent = SetParent.Get();
  // With SetParent unset the new object is given no parent; it does not fall back to this object.
  made.GetTransform().SetParent(parent != nullptr ? &parent->GetTransform() : nullptr);
}

void InstantiateOnStart::Reflect(Zr::ClassBuilder<InstantiateOnStart>& c) {
  c.Name("ZibbleRaiders.InstantiateOnStart")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&InstantiateOnStart::TemplateToInstantiate>("TemplateToInstantiate")
      .Field<&InstantiateOnStart::SetParent>("SetParent");
}

// Searches upwards on each call and caches nothing, so a part that has been moved under another
// view answers with that view. The cast is there because this method is const and the lookup is
// not.
Simkit::EntityView* EntityViewSubComponent::EntityView() const {
  return const_cast<EntityViewSubComponent*>(this)->GetGameObject().GetComponentInParent<Simkit::EntityView>(
      true);
}
// Gives a default EntityRef when no view is found above, so callers need not check for a null
// view.
Simkit::EntityRef EntityViewSubComponent::EntityRef() const {
  const Simkit::EntityView* view = EntityView();
  return view != nullptr ? view->EntityRef : Simkit::EntityRef{};
}
void EntityViewSubComponent::Reflect(Zr::ClassBuilder<EntityViewSubComponent>& c) {
  c.Name("ZibbleRaiders.EntityViewSubComponent").Base<Zr::Engine::Behaviour>().Constructor<>();
}
void ChildOfTargetReferenceView::Reflect(Zr::ClassBuilder<ChildOfTargetReferenceView>& c) {
  c.Name("ZibbleRaiders.ChildOfTargetReferenceView").Base<EntityViewSubComponent>().Constructor<>();
}

}  // namespace ZibbleRaiders
