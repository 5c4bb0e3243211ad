/*
 * Places indicators above characters, vehicles and buildables. Each LateUpdate collects markers
 * from the predicted frame, and Step matches them to slots by entity, creates or reuses an
 * indicator for visible ones, and hides or releases the rest. Visibility comes from
 * SphereVisibility, which is evaluated at the end of a Step and read in the next one. An indicator
 * passes Init and Refresh on to its children, and derived classes react through OnIndicatorInit
 * and OnIndicatorRefresh. Pooled indicators are initialised again for each new entity, so Init
 * must replace the state left by the one before.
 */
#include "ZibbleRaiders/UI/HUD/OverheadIndicators.h"

#include <cmath>

#include <fmt/format.h>

#include <Engine/RectTransform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/UsernameHelper.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/UI/HUD/HUD.h>
#include <simkit/Events.h>
#include <simkit/FPQuaternion.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::UI::HUD {

namespace Sim = Simulation;
using Simkit::EntityRef;
using Simkit::Frame;

// Scales by a power of the focus distance over the actual distance. With Scale 1, FocusDistance 10
// and Exponent 0.5, an entity at 40 gets a scale of 0.5. A distance of zero returns Scale and
// avoids the division.
float UIDistanceScalingSettings::CalculateScale(float distance) const {
  if (distance <= 0.0f) return Scale;
  return Scale * std::pow(FocusDistance / distance, Exponent);
}

void UIDistanceScalingSettings::Reflect(Zr::ClassBuilder<UIDistanceScalingSettings>& c) {
  c.Name("ZibbleRaiders.UI.HUD.UIDistanceScalingSettings")
      .Constructor<>()
      .Field<&UIDistanceScalingSettings::FocusDistance>("FocusDistance")
      .Field<&UIDistanceScalingSettings::Exponent>("Exponent")
      .Field<&UIDistanceScalingSettings::Scale>("Scale");
}

// --- SphereVisibility --------------------------------------------------------------------------

void SphereVisibility::SetSphere(int index, const glm::vec3& centre, float radius) {
  // An index outside the array is ignored. Storing a sphere does not touch its visibility; that
  // changes at the next Evaluate.
  if (index < 0 || index >= MaxSpheres) return;
  m_spheres[index] = {centre, radius};
}

void SphereVisibility::Evaluate(const Zr::Engine::Camera& camera, float cullDistance) {
  // The view volume's planes from the clip matrix; a sphere is out when it lies wholly behind one.
  const glm::mat4 m = camera.ProjectionMatrix() * camera.WorldToCameraMatrix();
  glm::vec4 planes[6];
  for (int i = 0; i < 3; ++i) {
    // glm stores matrices by column, so row i is gathered across the four columns.
    const glm::vec4 row(m[0][i], m[1][i], m[2][i], m[3][i]);
    const glm::vec4 w(m[0][3], m[1][3], m[2][3], m[3][3]);
    // A clip point is inside when its coordinate lies between -w and w, which gives two planes for
    // each axis, both facing inwards.
    planes[2 * i] = w + row;
    planes[2 * i + 1] = w - row;
  }
  const glm::vec3 eye = camera.GetTransform().Position();
  for (int s = 0; s < m_count; ++s) {
    const Sphere& sphere = m_spheres[s];
    // Distance is measured to the near side of the sphere: with a cull distance of 50, a sphere of
    // radius 1 centred at 50.5 is still in.
    bool in = glm::distance(sphere.Centre, eye) - sphere.Radius <= cullDistance;
    for (const glm::vec4& p : planes) {
      if (!in) break;
      // The planes are not normalised, so the result is divided by the normal's length before it
      // is compared with the radius. A plane without a direction cannot reject anything and is
      // skipped.
      const float length = glm::length(glm::vec3(p));
      if (length <= 0.0f) continue;
      in = (glm::dot(glm::vec3(p), sphere.Centre) + p.w) / length >= -sphere.Radius;
    }
    m_visible[s] = in;
  }
  // Entries past the count are cleared, so an index left from a longer marker list does not read
  // an old answer.
  for (int s = m_count; s < MaxSpheres; ++s) m_visible[s] = false;
}

// Also answers false for -1, the index OnEnable gives to slots that have not been evaluated yet.
bool SphereVisibility::IsVisible(int index) const {
  return index >= 0 && index < MaxSpheres && m_visible[index];
}

// --- OverheadIndicator -------------------------------------------------------------------------

void OverheadIndicator::Init(Frame& frame, EntityRef entity) {
  m_entity = entity;
  // Set directly, not through SetActive, because Create has already activated the game object and
  // the flag may still be false from the last release.
  m_isActive = true;
  ++m_initCount;
  OnIndicatorInit(frame);
  // Children follow the same entity as their parent. The test against this stops endless recursion
  // when the list contains the indicator itself.
  for (const auto& child : m_children)
    if (OverheadIndicator* c = child.Get(); c != nullptr && c != this) c->Init(frame, entity);
}

void OverheadIndicator::Refresh(Frame& frame) {
  OnIndicatorRefresh(frame);
  for (const auto& child : m_children)
    if (OverheadIndicator* c = child.Get(); c != nullptr && c != this) c->Refresh(frame);
}

void OverheadIndicator::SetActive(bool active) {
  // Compares with the indicator's own flag rather than the game object, so code that switches the
  // object directly must keep the flag in step, as Release does.
  if (active == m_isActive) return;
  m_isActive = active;
  GetGameObject().SetActive(active);
}

void OverheadIndicator::UpdatePositionAndScale(const Zr::Engine::Camera& camera,
                                               const UIDistanceScalingSettings& scaling,
                                               const glm::vec3& position) {
  // The height offset is applied in world space before projection, so it shrinks on screen with
  // distance.
  const glm::vec3 screen = camera.WorldToScreenPoint(position + glm::vec3(0.0f, m_heightOffset, 0.0f));
  auto* rect = GetGameObject().GetComponent<Zr::Engine::RectTransform>();
  const auto* parent = GetTransform().Parent();
  const auto* parentRect =
      parent != nullptr ? parent->GetGameObject().GetComponent<Zr::Engine::RectTransform>() : nullptr;
  glm::vec2 local(0.0f);
  // The screen point is converted into the parent's space because the anchored position is
  // relative to the parent. When the conversion fails, the old position stays and only the scale
  // is updated.
  if (rect != nullptr && parentRect != nullptr &&
      Zr::Engine::UI::ScreenSpace::ScreenToLocal(*parentRect, glm::vec2(screen), local))
    rect->SetAnchoredPosition(local);
  const float scale = scaling.CalculateScale(glm::distance(position, camera.GetTransform().Position()));
  GetTransform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
}

// Team 0 is neither teammate nor enemy, and without a gameplay manager both answers are false.
// Code that tests "not a teammate" therefore includes teamless entities, while IsEnemy leaves them
// out.
bool OverheadIndicator::IsTeammate(Frame& frame) const {
  const std::int32_t team = Sim::GetTeamId(frame, m_entity);
  return team != 0 && m_gameplayManager && team == m_gameplayManager->GetLocalTeamId();
}

bool OverheadIndicator::IsEnemy(Frame& frame) const {
  const std::int32_t team = Sim::GetTeamId(frame, m_entity);
  return team != 0 && m_gameplayManager && team != m_gameplayManager->GetLocalTeamId();
}

glm::vec4 OverheadIndicator::GetTeamColor(Frame& frame) const {
  // White is used when no team colours are injected.
  return m_teamColors ? m_teamColors->GetUIColor(Sim::GetTeamId(frame, m_entity)) : glm::vec4(1.0f);
}

std::string OverheadIndicator::GetUsername(Frame& frame) const {
  return Utils::UsernameHelper::GetOwnerUsernameWithoutPostFix(frame, m_entity);
}

void OverheadIndicator::Reflect(Zr::ClassBuilder<OverheadIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.OverheadIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Abstract()
      .Field<&OverheadIndicator::m_heightOffset>("m_heightOffset")
      .Field<&OverheadIndicator::m_children>("m_children")
      .Inject<&OverheadIndicator::m_gameplayManager>("m_gameplayManager")
      .Inject<&OverheadIndicator::m_teamColors>("m_teamColors");
}

// --- HealthMeter, HealthIndicator --------------------------------------------------------------

void HealthMeter::ShowAndFadeOut() {
  // Calling this again restarts the full show time, so repeated hits keep the meter lit.
  GetGameObject().SetActive(true);
  m_fadeStartTime = GetWorld().Time().Time;
  if (auto* group = m_canvasGroup.Get()) group->SetAlpha(1.0f);
}

void HealthMeter::SetColor(const glm::vec4& color) {
  if (auto* fill = m_fillImage.Get()) fill->SetColor(color);
}

void HealthMeter::SetFillAmount(float fill) { SetImageFill(m_fillImage.Get(), fill); }

void HealthMeter::Step(double now) {
  // -1000 marks that no fade is running; Step then leaves the alpha and the active state alone.
  if (m_fadeStartTime <= -1000.0) return;
  const float elapsed = static_cast<float>(now - m_fadeStartTime);
  auto* group = m_canvasGroup.Get();
  if (elapsed <= m_showTime) {
    if (group != nullptr) group->SetAlpha(1.0f);
  } else if (elapsed - m_showTime <= m_fadeTime) {
    // With a show time of 2 and a fade time of 1, 2.25 seconds after the start the alpha is 0.75.
    if (group != nullptr) group->SetAlpha(1.0f - (elapsed - m_showTime) / m_fadeTime);
  } else {
    // The mark is restored before hiding, so the meter stays idle until the next ShowAndFadeOut.
    m_fadeStartTime = -1000.0;
    GetGameObject().SetActive(false);
  }
}

void HealthMeter::Update() { Step(GetWorld().Time().Time); }

void HealthMeter::Reflect(Zr::ClassBuilder<HealthMeter>& c) {
  c.Name("ZibbleRaiders.UI.HUD.HealthMeter")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&HealthMeter::m_showTime>("m_showTime")
      .Field<&HealthMeter::m_fadeTime>("m_fadeTime")
      .Field<&HealthMeter::m_fillImage>("m_fillImage")
      .Field<&HealthMeter::m_canvasGroup>("m_canvasGroup");
}

void HealthIndicator::OnIndicatorInit(Frame& frame) {
  if (auto* meter = m_healthMeter.Get()) {
    meter->SetColor(GetTeamColor(frame));
    meter->GetGameObject().SetActive(false);
  }
  // Init runs again when a pooled indicator is reused. Dropping the old subscription first keeps
  // one damage event from being handled several times.
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventDamageDealt>(
      this, [this](const Sim::EventDamageDealt& e, const Simkit::EventInfo& info) {
        Frame* f = FrameOf(info);
        HealthMeter* meter = m_healthMeter.Get();
        // Reacts only to damage dealt by the local player to this entity, and not to a teammate;
        // those meters are handled in OnIndicatorRefresh.
        if (f == nullptr || meter == nullptr || e.DamageInfo.TargetEntity != Entity() ||
            GameplayManager() == nullptr ||
            e.DamageInfo.SourcePlayer != GameplayManager()->LocalPlayerEntity() || IsTeammate(*f))
          return;
        meter->ShowAndFadeOut();
      });
}

void HealthIndicator::OnDestroy() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void HealthIndicator::OnIndicatorRefresh(Frame& frame) {
  HealthMeter* meter = m_healthMeter.Get();
  if (meter == nullptr) return;
  Sim::Health health{};
  const bool hasHealth = frame.TryGet<Sim::Health>(Entity(), health);
  // Meters of entities that are not teammates are not shown or hidden here; the damage event shows
  // them and their own fade hides them.
  if (IsTeammate(frame)) {
    // A medic sees the wounds of its team.
    const bool medic = GameplayManager() != nullptr &&
                       GameplayManager()->LocalCharacterClass() == Sim::Class::Medic &&
                       frame.Has<Sim::Character>(Entity());
    // Called at each refresh while the teammate is wounded, so the fade keeps restarting and
    // begins only once health is full. For a local player who is not a medic, a teammate's meter
    // is switched off instead.
    if (medic && hasHealth && health.Amount < health.MaxAmount)
      meter->ShowAndFadeOut();
    else if (!medic)
      meter->GetGameObject().SetActive(false);
  }
  // The fill is updated just while the meter is shown, and a maximum of zero is skipped to avoid
  // dividing by it.
  if (meter->GetGameObject().ActiveSelf() && hasHealth && health.MaxAmount > 0)
    meter->SetFillAmount(static_cast<float>(health.Amount) / static_cast<float>(health.MaxAmount));
}

void HealthIndicator::Reflect(Zr::ClassBuilder<HealthIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.HealthIndicator")
      .Base<OverheadIndicator>()
      .Constructor<>()
      .Field<&HealthIndicator::m_healthMeter>("m_healthMeter");
}

namespace {
// Accepts null and acts only on a change, so refresh code can call it every frame.
void Show(Zr::Engine::GameObject* object, bool shown) {
  if (object != nullptr && object->ActiveSelf() != shown) object->SetActive(shown);
}
// Turns a component reference into its game object, or null when it is unset, which Show then
// ignores.
template <class T>
Zr::Engine::GameObject* ObjectOf(const Zr::Engine::Ref<T>& ref) {
  T* p = ref.Get();
  return p != nullptr ? &p->GetGameObject() : nullptr;
}
// 30 of 120 gives 0.25, and a total of zero or less gives 0 instead of a division by zero.
float Fraction(std::int32_t amount, std::int32_t of) {
  return of > 0 ? static_cast<float>(amount) / static_cast<float>(of) : 0.0f;
}
}  // namespace

// --- RevitalMeter ------------------------------------------------------------------------------

void RevitalMeter::SetFillAmount(float fill) {
  Zr::Engine::UI::Image* image = m_iconFillImage.Get();
  SetImageFill(image, fill);
  // A meter that is hidden when the value is already full stays hidden, since nothing here
  // activates it.
  if (fill >= 1.0f) {
    // Full: only the colour changes, so a shown meter fades out.
    if (image != nullptr) image->SetColor(m_completeColor);
    return;
  }
  if (image != nullptr) image->SetColor(m_inProgressColor);
  // Below full, each call rearms the timer. An indicator refreshed every frame therefore keeps its
  // meter up, and the fade starts when the value becomes full or the refreshes stop.
  m_fadeTimer = m_fadeTime;
  if (auto* group = m_iconCanvasGroup.Get()) group->SetAlpha(1.0f);
  Show(&GetGameObject(), true);
}

void RevitalMeter::Hide() { Show(&GetGameObject(), false); }

void RevitalMeter::Step(float deltaTime) {
  if (!GetGameObject().ActiveSelf()) return;
  m_fadeTimer -= deltaTime;
  // The fade time is tested too, because it is the divisor below. A value of zero or less hides
  // the meter at the first step.
  if (m_fadeTimer <= 0.0f || m_fadeTime <= 0.0f) {
    Hide();
    return;
  }
  // With a fade time of 2 and 0.5 left on the timer, the alpha is 0.25.
  if (auto* group = m_iconCanvasGroup.Get()) group->SetAlpha(m_fadeTimer / m_fadeTime);
}

void RevitalMeter::Update() { Step(GetWorld().Time().DeltaTime); }

void RevitalMeter::Reflect(Zr::ClassBuilder<RevitalMeter>& c) {
  c.Name("ZibbleRaiders.UI.HUD.RevitalMeter")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&RevitalMeter::m_inProgressColor>("m_inProgressColor")
      .Field<&RevitalMeter::m_completeColor>("m_completeColor")
      .Field<&RevitalMeter::m_fadeTime>("m_fadeTime")
      .Field<&RevitalMeter::m_icon>("m_icon")
      .Field<&RevitalMeter::m_iconCanvasGroup>("m_iconCanvasGroup")
      .Field<&RevitalMeter::m_iconFillImage>("m_iconFillImage");
}

// --- VehicleIndicator, BuildableIndicator, OwnerIndicator --------------------------------------

void VehicleIndicator::OnIndicatorRefresh(Frame& frame) {
  RevitalMeter* meter = m_revitalMeter.Get();
  if (meter == nullptr) return;
  Managers::IGameplayManager* manager = GameplayManager();
  Sim::Character local{};
  // Only a local engineer sees the repair meter. The test is "not an enemy" rather than "a
  // teammate", so vehicles without a team are included.
  bool repairs = manager != nullptr && frame.TryGet<Sim::Character>(manager->LocalCharacterEntity(), local) &&
                 manager->LocalCharacterClass() == Sim::Class::Engineer && !IsEnemy(frame);
  if (repairs) {
    // Never the vehicle the engineer sits in, nor the one whose part it sits in.
    Sim::Child seat{};
    // The second case covers a piloted entity that is a child of this vehicle: the seat's parent
    // is compared with the vehicle shown.
    const bool piloted =
        local.PilotedVehicle == Entity() ||
        (frame.TryGet<Sim::Child>(local.PilotedVehicle, seat) && seat.ParentEntity == Entity());
    repairs = !piloted;
  }
  Sim::Health health{};
  // Hidden at once, without a fade, as soon as the player no longer qualifies or the vehicle has
  // no health component.
  if (!repairs || !frame.TryGet<Sim::Health>(Entity(), health)) {
    meter->Hide();
    return;
  }
  meter->SetFillAmount(Fraction(health.Amount, health.MaxAmount));
}

void VehicleIndicator::Reflect(Zr::ClassBuilder<VehicleIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.VehicleIndicator")
      .Base<OverheadIndicator>()
      .Constructor<>()
      .Field<&VehicleIndicator::m_revitalMeter>("m_revitalMeter");
}

void BuildableIndicator::OnIndicatorInit(Frame&) {
  // Both meters start hidden because a pooled indicator may still show those of its previous
  // entity.
  if (auto* meter = m_revitalMeter.Get()) meter->Hide();
  Show(ObjectOf(m_healthMeter), false);
  // As with HealthIndicator, reuse runs Init again, and the old handler has to go before a new one
  // is added.
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventBuildableProgressChanged>(
      this, [this](const Sim::EventBuildableProgressChanged& e, const Simkit::EventInfo& info) {
        Frame* f = FrameOf(info);
        HealthMeter* meter = m_healthMeter.Get();
        // Shows the progress meter for changes the local player caused on a buildable that does
        // not belong to a teammate. The builder's own side is served by OnIndicatorRefresh.
        if (f == nullptr || meter == nullptr || e.BuildableEntity != Entity() ||
            GameplayManager() == nullptr || e.SourcePlayer != GameplayManager()->LocalPlayerEntity() ||
            IsTeammate(*f))
          return;
        Sim::Buildable buildable{};
        // Once the built entity exists the construction progress no longer applies, so the meter
        // is not shown.
        if (!f->TryGet<Sim::Buildable>(Entity(), buildable) || f->Exists(buildable.BuiltEntity)) return;
        meter->SetColor(GetTeamColor(*f));
        meter->SetFillAmount(Fraction(buildable.ProgressAmount, buildable.ProgressRequireAmount));
        meter->ShowAndFadeOut();
      });
}

void BuildableIndicator::OnDestroy() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void BuildableIndicator::OnIndicatorRefresh(Frame& frame) {
  RevitalMeter* meter = m_revitalMeter.Get();
  Managers::IGameplayManager* manager = GameplayManager();
  // The meter is for a local engineer looking at a buildable of the same team; here, unlike for
  // vehicles, a teamless one does not count.
  const bool builds =
      manager != nullptr && manager->LocalCharacterClass() == Sim::Class::Engineer && IsTeammate(frame);
  Sim::Buildable buildable{};
  if (!builds || !frame.TryGet<Sim::Buildable>(Entity(), buildable)) {
    if (meter != nullptr) meter->Hide();
    return;
  }
  Show(ObjectOf(m_healthMeter), false);
  // An existing built entity counts as full whatever the progress says. RevitalMeter then takes
  // its complete colour and fades out.
  if (meter != nullptr)
    meter->SetFillAmount(frame.Exists(buildable.BuiltEntity)
                             ? 1.0f
                             : Fraction(buildable.ProgressAmount, buildable.ProgressRequireAmount));
}

void BuildableIndicator::Reflect(Zr::ClassBuilder<BuildableIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.BuildableIndicator")
      .Base<OverheadIndicator>()
      .Constructor<>()
      .Field<&BuildableIndicator::m_revitalMeter>("m_revitalMeter")
      .Field<&BuildableIndicator::m_healthMeter>("m_healthMeter");
}

void OwnerIndicator::OnIndicatorInit(Frame& frame) {
  Zr::Engine::UI::Image* arrow = m_arrow.Get();
  if (arrow == nullptr) return;
  Managers::IGameplayManager* manager = GameplayManager();
  Sim::Owner owner{};
  // The arrow marks what the local player owns. IsValid is needed because an unset owner could
  // otherwise equal an unset local player. The choice is made at Init and kept until the indicator
  // is initialised again.
  const bool mine = manager != nullptr && frame.TryGet<Sim::Owner>(Entity(), owner) &&
                    owner.OwnerPlayer.IsValid() && owner.OwnerPlayer == manager->LocalPlayerEntity();
  Show(&arrow->GetGameObject(), mine);
  if (mine)
    arrow->SetColor(TeamColors() != nullptr ? TeamColors()->GetUIColor(manager->GetLocalTeamId())
                                            : glm::vec4(1.0f));
}

void OwnerIndicator::Reflect(Zr::ClassBuilder<OwnerIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.OwnerIndicator")
      .Base<OverheadIndicator>()
      .Constructor<>()
      .Field<&OwnerIndicator::m_arrow>("m_arrow");
}

// --- CharacterIndicator ------------------------------------------------------------------------

void CharacterIndicator::OnIndicatorInit(Frame& frame) {
  Sim::Character character{};
  // The icon is set when the indicator takes on an entity; if the class config is not found, the
  // previous sprite stays.
  if (auto* image = m_classImage.Get(); image != nullptr && frame.TryGet<Sim::Character>(Entity(), character))
    if (const Sim::ClassConfig* config = frame.FindAsset(character.ClassConfig))
      image->SetSprite(config->ClassIcon);
  // All state-dependent parts start hidden, so nothing from a pooled indicator's last character
  // shows before OnIndicatorRefresh sets them.
  Show(ObjectOf(m_downedImage), false);
  Show(ObjectOf(m_downedCountdown), false);
  Show(m_aliveRoot.Get(), false);
  // The name is set only here: only teammates are named.
  if (auto* name = m_nameText.Get()) {
    const bool teammate = IsTeammate(frame);
    Show(&name->GetGameObject(), teammate);
    if (teammate) {
      name->SetText(GetUsername(frame));
      name->SetColor(GetTeamColor(frame));
    }
  }
}

void CharacterIndicator::OnIndicatorRefresh(Frame& frame) {
  const bool teammate = IsTeammate(frame);
  // The class icon is for teammates only; it is set before the character lookup, so it is updated
  // even when that lookup fails.
  Show(ObjectOf(m_classImage), teammate);
  const bool local = GameplayManager() != nullptr && GameplayManager()->LocalCharacterEntity() == Entity();
  Sim::Character character{};
  if (!frame.TryGet<Sim::Character>(Entity(), character)) return;
  if (character.State == Sim::CharacterState::Downed) {
    Show(m_aliveRoot.Get(), false);
    // The countdown and the downed image appear for teammates and for the local player, but not
    // for other characters.
    const bool countdown = local || teammate;
    Show(ObjectOf(m_downedCountdown), countdown);
    if (countdown)
      if (auto* text = m_downedCountdown.Get()) {
        const auto* config = static_cast<const Sim::RuntimeConfig*>(frame.Context().RuntimeConfig);
        const float timer = config != nullptr ? ToFloat(config->DownedTimer.RawValue) : 0.0f;
        // Frames since the state began, times the frame length, give the seconds elapsed.
        const float elapsed = static_cast<float>(frame.Number() - character.EnteredStateFrameNumber) *
                              ToFloat(frame.DeltaTime().RawValue);
        // Rounded up, so 0 appears only when the time is used up. With a timer of 30 and 4.5
        // seconds elapsed it shows 26, and with 29.2 elapsed it shows 1. Past the end it stays at
        // 0.
        text->SetText(fmt::format("{0}", static_cast<int>(std::ceil(std::max(timer - elapsed, 0.0f)))));
      }
    Show(ObjectOf(m_downedImage), teammate || local);
  } else {
    // The alive part is shown over everyone but the local player's own character, enemies
    // included.
    Show(m_aliveRoot.Get(), !local);
    Show(ObjectOf(m_downedImage), false);
    Show(ObjectOf(m_downedCountdown), false);
  }
}

void CharacterIndicator::Reflect(Zr::ClassBuilder<CharacterIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.CharacterIndicator")
      .Base<OverheadIndicator>()
      .Constructor<>()
      .Field<&CharacterIndicator::m_nameText>("m_nameText")
      .Field<&CharacterIndicator::m_classImage>("m_classImage")
      .Field<&CharacterIndicator::m_downedImage>("m_downedImage")
      .Field<&CharacterIndicator::m_aliveRoot>("m_aliveRoot")
      .Field<&CharacterIndicator::m_downedCountdown>("m_downedCountdown");
}

// --- OverheadIndicators ------------------------------------------------------------------------

OverheadIndicator* OverheadIndicators::IndicatorOf(EntityRef entity) const {
  // Null also for a known entity that has not been visible yet, since its indicator is created on
  // first sight.
  auto it = m_markers.find(entity);
  return it != m_markers.end() ? it->second.Indicator.Get() : nullptr;
}

// Characters leave the switch and share the final return, so a value outside the enum also gets
// the character template.
const Zr::Engine::Ref<OverheadIndicator>& OverheadIndicators::TemplateOf(Kind kind) const {
  switch (kind) {
    case Kind::Vehicle:
      return m_vehicleIndicatorTemplate;
    case Kind::Buildable:
      return m_buildableIndicatorTemplate;
    case Kind::Character:
      break;
  }
  return m_characterIndicatorTemplate;
}

OverheadIndicator* OverheadIndicators::Create(Frame* frame, const Marker& marker) {
  auto& pool = m_pool[static_cast<int>(marker.Type)];
  OverheadIndicator* indicator = nullptr;
  // A pooled reference may have lost its object in the meantime; such entries are dropped until a
  // live one is found or the pool is empty.
  while (!pool.empty() && indicator == nullptr) {
    indicator = pool.back().Get();
    pool.pop_back();
  }
  if (indicator == nullptr) {
    OverheadIndicator* original = TemplateOf(marker.Type).Get();
    if (original == nullptr) return nullptr;
    // The clone becomes a child of this object, whose rect UpdatePositionAndScale then uses as the
    // parent space.
    Zr::Engine::GameObject& clone = GetWorld().Instantiate(original->GetGameObject(), &GetTransform());
    indicator = clone.GetComponent<OverheadIndicator>();
    if (indicator == nullptr) return nullptr;
  }
  // Activated before Init, so that what Init hides inside the indicator stays hidden.
  indicator->GetGameObject().SetActive(true);
  if (frame != nullptr) indicator->Init(*frame, marker.Entity);
  return indicator;
}

void OverheadIndicators::Release(Slot& slot) {
  if (OverheadIndicator* indicator = slot.Indicator.Get()) {
    // SetActive brings the flag down but returns early if it was already false, so the game object
    // is switched off separately to be sure.
    indicator->SetActive(false);
    indicator->GetGameObject().SetActive(false);
    // Kept for reuse in the pool of its own kind, so a later Create of that kind takes it instead
    // of cloning the template.
    m_pool[static_cast<int>(slot.Type)].emplace_back(indicator);
  }
  slot.Indicator = nullptr;
}

void OverheadIndicators::Step(const std::vector<Marker>& markers, const Zr::Engine::Camera* camera,
                              Frame* frame) {
  // Markers whose entity went are released.
  for (auto it = m_markers.begin(); it != m_markers.end();) {
    const bool kept =
        std::any_of(markers.begin(), markers.end(), [&](const Marker& m) { return m.Entity == it->first; });
    if (kept) {
      ++it;
      continue;
    }
    Release(it->second);
    it = m_markers.erase(it);
  }
  // Each marker needs a sphere of its own, so only the first MaxSpheres markers are handled.
  const int count = std::min(static_cast<int>(markers.size()), SphereVisibility::MaxSpheres);
  for (int i = 0; i < count; ++i) {
    const Marker& marker = markers[static_cast<std::size_t>(i)];
    // Creates the slot on the entity's first marker. The kind is then compared, and for a slot
    // without an indicator Release has nothing to return to a pool.
    Slot& slot = m_markers[marker.Entity];
    if (slot.Type != marker.Type) {
      // Another kind of entity under a reused reference: its indicator goes back to its own pool.
      Release(slot);
      slot.Type = marker.Type;
    }
    // Last frame's answer for the marker's last sphere: none on a marker's first frame.
    const bool visible = m_visibility.IsVisible(slot.SphereIndex);
    // Stored only after the old index was read. If an earlier marker left and this one moved from
    // index 3 to 2, last frame's answer still lies at 3. SetSphere does not overwrite answers, so
    // later markers in this loop can read theirs too.
    slot.SphereIndex = i;
    m_visibility.SetSphere(i, marker.Position, 1.0f);
    OverheadIndicator* indicator = slot.Indicator.Get();
    if (!visible) {
      // Hidden but kept in the slot, so an entity that comes back into view needs neither the pool
      // nor a new Init.
      if (indicator != nullptr) indicator->SetActive(false);
      continue;
    }
    // Created when first visible, which is one Step after the marker appeared at the earliest. If
    // there is no template, the slot stays empty and the next Step tries again.
    if (indicator == nullptr) {
      indicator = Create(frame, marker);
      slot.Indicator = indicator;
      if (indicator == nullptr) continue;
    } else {
      indicator->SetActive(true);
    }
    if (camera != nullptr) indicator->UpdatePositionAndScale(*camera, m_scalingSettings, marker.Position);
    if (frame != nullptr && frame->Exists(marker.Entity)) indicator->Refresh(*frame);
  }
  // The count is set first because Evaluate tests just that many spheres and clears the rest.
  // Without a camera the previous answers remain.
  if (camera != nullptr) {
    m_visibility.SetCount(count);
    m_visibility.Evaluate(*camera, m_cullDistance);
  }
}

const Zr::Engine::Camera* OverheadIndicators::FindCamera() const {
  // Takes the first enabled camera that does not render into a texture, because indicators are
  // placed by screen position.
  for (const Zr::Engine::Camera* camera : GetWorld().FindObjectsOfType<Zr::Engine::Camera>())
    if (camera->IsActiveAndEnabled() && camera->TargetTexture() == nullptr) return camera;
  return nullptr;
}

std::vector<OverheadIndicators::Marker> OverheadIndicators::MarkersOf(Frame& frame) const {
  std::vector<Marker> markers;
  auto at = [](const Simkit::Transform3D& t) {
    return glm::vec3(ToFloat(t.Position.X.RawValue), ToFloat(t.Position.Y.RawValue),
                     ToFloat(t.Position.Z.RawValue));
  };
  // Kinds without a template give no markers, so they do not use up spheres. Characters come
  // first, then vehicles, then buildables, which decides who is kept when the limit is reached.
  if (m_characterIndicatorTemplate.Get() != nullptr)
    for (auto [entity, character, transform] : frame.Filter<Sim::Character, Simkit::Transform3D>()) {
      (void)character;
      markers.push_back({entity, at(*transform), Kind::Character});
    }
  if (m_vehicleIndicatorTemplate.Get() != nullptr)
    for (auto [entity, vehicle, transform] : frame.Filter<Sim::Vehicle, Simkit::Transform3D>()) {
      (void)vehicle;
      markers.push_back({entity, at(*transform), Kind::Vehicle});
    }
  if (m_buildableIndicatorTemplate.Get() != nullptr)
    for (auto [entity, buildable, transform] : frame.Filter<Sim::Buildable, Simkit::Transform3D>()) {
      (void)buildable;
      markers.push_back({entity, at(*transform), Kind::Buildable});
    }
  return markers;
}

void OverheadIndicators::LateUpdate() {
  if (!m_gameplayManager || m_gameplayManager->Game() == nullptr) return;
  Frame* predicted = m_gameplayManager->Predicted();
  if (predicted == nullptr) return;
  // The same predicted frame supplies the positions and the Refresh data, so an indicator's place
  // and content belong to the same moment.
  Step(MarkersOf(*predicted), FindCamera(), predicted);
}

void OverheadIndicators::OnEnable() {
  m_visibility.SetCount(0);
  // Forgets the old sphere indices, so slots count as not visible until the first Evaluate after
  // enabling.
  for (auto& [entity, slot] : m_markers) slot.SphereIndex = -1;
}

void OverheadIndicators::OnDisable() {
  m_visibility.SetCount(0);
  // All indicators go back to their pools before the slots are dropped; clearing the map first
  // would lose the references needed to reuse them.
  for (auto& [entity, slot] : m_markers) Release(slot);
  m_markers.clear();
}

void OverheadIndicators::Reflect(Zr::ClassBuilder<OverheadIndicators>& c) {
  [[maybe_unused]] const Zr::Engine::Ref<OverheadIndicator> registers;
  c.Name("ZibbleRaiders.UI.HUD.OverheadIndicators")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&OverheadIndicators::m_cullDistance>("m_cullDistance")
      .Field<&OverheadIndicators::m_characterIndicatorTemplate>("m_characterIndicatorTemplate")
      .Field<&OverheadIndicators::m_vehicleIndicatorTemplate>("m_vehicleIndicatorTemplate")
      .Field<&OverheadIndicators::m_buildableIndicatorTemplate>("m_buildableIndicatorTemplate")
      .Inject<&OverheadIndicators::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::UI::HUD
