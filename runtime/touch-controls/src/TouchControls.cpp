/*
 * Turns touches into queued input values and decides which on-screen controls are visible. Pointer
 * handlers on the buttons, look area and move pad pass their values through
 * OnScreenControl::SendValue, which queues them on the injected input under the control's path.
 * TouchControls::UpdateControls reads the verified simulation frame, has ChooseScheme pick a
 * control layout when the character's situation changes, then shows or hides the roots through
 * Apply and keeps the seat buttons of the current vehicle up to date. ActionButtonState and
 * UtilityButton poll the gameplay manager on their own to restyle single buttons.
 */
#include "ZibbleRaiders/TouchControls/TouchControls.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <Engine/Assets.h>
#include <Engine/Module.h>
#include <Engine/RectTransform.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/InputPolling/GameplayActionContext.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/Module.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <simkit/Frame.h>

namespace ZibbleRaiders::TouchControls {

namespace Sim = Simulation;
using Sim::CharacterState;
using Sim::WeaponState;

// Picks the layout in a fixed priority: no usable character, then utility aiming, then vehicle,
// then infantry. The order matters because a character in a vehicle can also be aiming a utility,
// and the aiming layout must win. The previous scheme is needed only for aiming, which inherits
// part of it.
Scheme ChooseScheme(const SchemeInput& in, const Scheme& previous) {
  Scheme s;
  // A missing or downed character gets the default-constructed scheme, with none of the flags set
  // by the branches below.
  if (!in.CharacterExists || in.State == CharacterState::Downed) return s;
  const bool aiming = in.UtilityState == WeaponState::Aim || in.UtilityState == WeaponState::Shoot;
  // A hold-activated utility keeps this layout through both Aim and Shoot. A release-activated one
  // has it only during Aim, so once its state turns to Shoot the choice falls through to the
  // vehicle or infantry layout.
  if (in.UtilityFound && aiming &&
      (in.UtilityActivatesOnHold || (in.UtilityState == WeaponState::Aim && in.UtilityActivatesOnRelease))) {
    s.Kind = SchemeKind::UtilityAim;
    // Move and Seats carry over, so starting to aim neither removes the move pad from someone
    // driving nor adds it for someone in a turret. When Aim turns into Shoot for a hold-activated
    // utility, the previous scheme is already this one and the copied values stay the same.
    s.Move = previous.Move;
    s.Utility = true;
    // The cancel control is offered only for utilities that fire on release, where the shot is
    // still pending while the finger is down.
    s.UtilityCancel = in.UtilityActivatesOnRelease;
    s.Seats = previous.Seats;
    return s;
  }
  if (in.State == CharacterState::InVehicle && in.VehicleExists) {
    s.Kind = SchemeKind::Vehicle;
    s.Seats = true;
    // A turret has no move pad; the other vehicle types do.
    s.Move = in.VehicleType != Sim::VehicleType::Turret;
    s.Interact = true;
    s.Shoot = in.VehicleHasWeapon;
    s.Utility = in.VehicleHasUtility;
    return s;
  }
  s.Kind = SchemeKind::Infantry;
  // Seats and UtilityCancel are left at their defaults here, which is what makes UpdateControls
  // tear down the seat buttons after leaving a vehicle.
  s.Move = s.Jump = s.Kick = s.Shoot = s.Interact = true;
  s.Utility = in.CharacterHasUtility;
  return s;
}

// --- on-screen controls ----------------------------------------------------------------------

void OnScreenControl::SendValue(glm::vec2 value) {
  // Without an injected input or a configured path the value is dropped silently, so callers need
  // no checks of their own.
  if (m_input && !m_controlPath.empty()) m_input->QueueControl(m_controlPath, value);
}

// Declared abstract and without a constructor, because only the derived controls are meant to be
// created. They take over the path field and the input injection through their Base entry.
void OnScreenControl::Reflect(Zr::ClassBuilder<OnScreenControl>& c) {
  c.Name("ZibbleRaiders.TouchControls.OnScreenControl")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Abstract()
      .NoConstructor()
      .Field<&OnScreenControl::m_controlPath>("m_controlPath")
      .Inject<&OnScreenControl::m_input>("m_input");
}

void TouchButton::Start() {
  // Going through Toggle queues the default state as well as storing it, so m_toggledOn and the
  // input agree from the start.
  if (m_toggle) Toggle(m_toggleDefaultState);
}

void TouchButton::OnPointerDown(Zr::Engine::UI::PointerEventData&) {
  // In toggle mode the press alone flips the state and the release is ignored; otherwise the
  // control holds 1 from press to release.
  if (m_toggle)
    Toggle(!m_toggledOn);
  else
    SendValue(1.0f);
}

void TouchButton::OnPointerUp(Zr::Engine::UI::PointerEventData&) {
  if (!m_toggle) SendValue(0.0f);
}

// Queues a release, since a button can be disabled while a finger still holds it and the control
// would otherwise keep its last value of 1.
void TouchButton::OnDisable() { SendValue(0.0f); }

void TouchButton::Toggle(bool on) {
  m_toggledOn = on;
  SendValue(on ? 1.0f : 0.0f);
}

// Changes only the style class. The pointer handlers do not read m_enabled, so a press is queued
// whichever way the button looks. The early return makes it cheap to call on every update, as
// ActionButtonState and UtilityButton do.
void TouchButton::SetEnabled(bool value) {
  if (value == m_enabled) return;
  m_enabled = value;
  if (auto* style = GetComponent<UI::StyleSystem::UIStyleElement>())
    style->EnableInClassList("touch-button-enabled", value);
}

void TouchButton::Reflect(Zr::ClassBuilder<TouchButton>& c) {
  c.Name("ZibbleRaiders.TouchControls.TouchButton")
      .Base<OnScreenControl>()
      .Constructor<>()
      .Field<&TouchButton::m_toggle>("m_toggle")
      .Field<&TouchButton::m_toggleDefaultState>("m_toggleDefaultState");
}

// Scales a drag by screen width, so crossing the same fraction of the screen gives the same look
// value at any resolution, and ramps up the first drags after a press. If SmoothFrameCount were 4,
// the first drag would count 1/4, the second 2/4, the third 3/4, and from the fourth on the full
// delta. The count advances per drag event, not per rendered frame.
glm::vec2 TouchLook::DragValue(glm::vec2 delta, float screenWidth, int& pressCount) {
  // The lower bound of 1 avoids dividing by zero when the screen reports no width.
  const float scale = ReferenceWidth / std::max(1.0f, screenWidth);
  if (pressCount >= SmoothFrameCount) return delta * scale;
  ++pressCount;
  return delta * scale * (static_cast<float>(pressCount) / static_cast<float>(SmoothFrameCount));
}

// Restarts the ramp in DragValue, so a jump in the first deltas of a new press is damped again.
void TouchLook::OnPointerDown(Zr::Engine::UI::PointerEventData&) { m_pressCount = 0; }

void TouchLook::OnDrag(Zr::Engine::UI::PointerEventData& data) {
  SendValue(DragValue(data.Delta, static_cast<float>(GetWorld().ScreenWidth()), m_pressCount));
  m_sent = true;
}

// A look delta lasts one frame.
void TouchLook::Update() {
  // m_sent limits the reset to the first Update after a drag. Without the reset the view would
  // keep turning by the last delta; without the flag a zero would be queued on every idle update.
  if (!m_sent) return;
  m_sent = false;
  SendValue(glm::vec2(0.0f));
}

void TouchLook::Reflect(Zr::ClassBuilder<TouchLook>& c) {
  c.Name("ZibbleRaiders.TouchControls.TouchLook").Base<OnScreenControl>().Constructor<>();
}

// Gives the offset from the centre in units of the radius, capped at length 1 with its direction
// kept. With radius 100, an offset of (30, 40) gives (0.3, 0.4), while (300, 400) gives (3, 4),
// whose length 5 reduces it to (0.6, 0.8).
glm::vec2 TouchMove::DragValue(glm::vec2 local, glm::vec2 centre, float radius) {
  // The small minimum keeps a radius of zero from dividing by zero.
  glm::vec2 v = (local - centre) / std::max(radius, 1e-3f);
  const float length = glm::length(v);
  if (length > 1.0f) v /= length;
  return v;
}

// Value for a pad whose centre follows the finger; centre is both input and output. With radius
// 100, offset 20, centre (0, 0) and the pointer at (200, 0), the distance 200 exceeds 120, so the
// centre moves to (80, 0) and the value is (1, 0). The centre thus trails the pointer by at most
// radius plus offset. When dynamic is false the centre stays put.
glm::vec2 TouchMove::FloatingValue(glm::vec2 pointer, glm::vec2& centre, float radius, float offset,
                                   bool dynamic) {
  const glm::vec2 d = pointer - centre;
  const float length = glm::length(d);
  if (dynamic && length > radius + offset) {
    const glm::vec2 v = d / length;
    centre = pointer - v * (radius + offset);
    return v;
  }
  // Dividing by the larger of the two gives a proportional value inside the radius and a unit
  // vector outside it. The radius must be above zero, because length is 0 when the pointer rests
  // on the centre.
  return d / std::max(radius, length);
}

// Reads the setting anew on each call, so a change made during play applies from the next pointer
// event or Update.
bool TouchMove::StaticJoystick() const { return !Settings::ControlsSettings::DynamicMovePad().Value(); }

// Pointer positions are screen pixels; the pad works in the canvas's units from its centre.
glm::vec2 TouchMove::Local(const Zr::Engine::UI::PointerEventData& data) const {
  const glm::vec3 at = GetTransform().Position();
  const glm::vec3 scale = GetTransform().LossyScale();
  const glm::vec2 pixels = data.Position - glm::vec2(at.x, at.y);
  // An axis with zero scale keeps its pixel offset instead of dividing by zero.
  return {scale.x != 0.0f ? pixels.x / scale.x : pixels.x, scale.y != 0.0f ? pixels.y / scale.y : pixels.y};
}

// The pad's parts are anchored at its centre, so their anchored position is the offset from it
// (the layout would overwrite a plain position).
void TouchMove::Place(const Zr::Engine::Ref<Zr::Engine::GameObject>& object, glm::vec2 local) const {
  auto* o = object.Get();
  if (o == nullptr) return;
  if (auto* rect = dynamic_cast<Zr::Engine::RectTransform*>(&o->GetTransform())) {
    rect->SetAnchoredPosition(local);
  } else {
    // An object without a RectTransform has no anchored position, so the offset is added to the
    // pad's own position and its depth is taken over.
    const glm::vec3 at = GetTransform().Position();
    o->GetTransform().SetPosition({at.x + local.x, at.y + local.y, at.z});
  }
}

void TouchMove::Show(const Zr::Engine::Ref<Zr::Engine::GameObject>& object, bool shown) const {
  if (auto* o = object.Get(); o != nullptr && o->ActiveSelf() != shown) o->SetActive(shown);
}

void TouchMove::OnPointerDown(Zr::Engine::UI::PointerEventData& data) {
  // The first finger owns the pad, and further presses are ignored until tracking ends. That
  // includes the release delay, during which m_tracking is still true.
  if (m_tracking) return;
  m_tracking = true;
  m_pointerId = data.PointerId;
  m_releaseTimer = 0.0f;
  m_pointer = Local(data);
  Show(m_stickBg, true);
  if (StaticJoystick()) {
    Show(m_staticStickThumb, true);
    Show(m_stickThumb, false);
    // Handles the press as a first drag, so the stick deflects at once towards the touched point.
    // m_tracking and m_pointerId must be set before this, because OnDrag rejects events that do
    // not match them.
    OnDrag(data);
  } else {
    // The floating stick is centred where the finger lands, so a press starts at zero deflection
    // and only later movement steers.
    m_centre = m_pointer;
    SendValue(glm::vec2(0.0f));
    Place(m_stickBg, m_centre);
    Show(m_stickThumb, true);
    Place(m_stickThumb, m_centre);
    Show(m_staticStickThumb, false);
  }
}

void TouchMove::OnDrag(Zr::Engine::UI::PointerEventData& data) {
  // Events from other fingers are dropped, so a second touch cannot pull the stick away from the
  // one that owns it.
  if (!m_tracking || data.PointerId != m_pointerId) return;
  m_pointer = Local(data);
  const glm::vec2 v = DragValue(m_pointer, glm::vec2(0.0f), m_radius);
  // m_handleLimit scales only how far the drawn thumb travels; the value sent below still reaches
  // full length at m_radius.
  Place(m_staticStickThumb, v * m_radius * m_handleLimit);
  SendValue(v);
}

void TouchMove::OnPointerUp(Zr::Engine::UI::PointerEventData& data) {
  if (!m_tracking || data.PointerId != m_pointerId) return;
  // With a release time set, the last deflection is held and tracking stays on; Update sends the
  // zero once the time has run out. Without one, both happen here immediately.
  if (m_releaseTime > 0.0f) {
    m_releaseTimer = m_releaseTime;
  } else {
    SendValue(glm::vec2(0.0f));
    m_tracking = false;
  }
  const bool fixed = StaticJoystick();
  Place(m_staticStickThumb, glm::vec2(0.0f));
  // The visuals return to rest at once even when the value is still being held: the fixed pad
  // stays visible with its thumb centred, while the floating one disappears.
  Show(m_stickBg, fixed);
  Show(m_staticStickThumb, fixed);
  Show(m_stickThumb, false);
}

void TouchMove::Update() {
  if (!m_tracking) return;
  // The floating stick is evaluated on each update while tracked, from the pointer position last
  // stored by OnPointerDown or OnDrag. During the release delay that position no longer changes,
  // so the last value keeps being sent.
  if (!StaticJoystick()) {
    const glm::vec2 v = FloatingValue(m_pointer, m_centre, m_radius, m_moveRadiusOffset, m_dynamic);
    Place(m_stickBg, m_centre);
    Place(m_stickThumb, m_centre + v * m_radius);
    SendValue(v);
  }
  // Counts down the release delay set by OnPointerUp. With a delay of 0.1 and updates of 0.04, the
  // timer goes to 0.06, 0.02 and then below zero, so the third update sends the zero and frees the
  // pad for a new press.
  if (m_releaseTimer > 0.0f) {
    m_releaseTimer -= GetWorld().Time().DeltaTime;
    if (m_releaseTimer <= 0.0f) {
      m_releaseTimer = 0.0f;
      SendValue(glm::vec2(0.0f));
      m_tracking = false;
    }
  }
}

// Starts from a neutral state with no owner, centred parts and the thumb that fits the current
// setting, whatever was going on when the pad was last active.
void TouchMove::OnEnable() {
  SendValue(glm::vec2(0.0f));
  m_tracking = false;
  m_releaseTimer = 0.0f;
  m_centre = glm::vec2(0.0f);
  const bool fixed = StaticJoystick();
  Show(m_stickBg, true);
  Place(m_stickBg, glm::vec2(0.0f));
  Show(m_staticStickThumb, fixed);
  Place(m_staticStickThumb, glm::vec2(0.0f));
  Show(m_stickThumb, !fixed);
  Place(m_stickThumb, glm::vec2(0.0f));
}

// The pad can be switched off while a finger is on it, so the value is zeroed and tracking dropped
// here. Otherwise the character would keep walking and the pad would wait for a release of the old
// pointer.
void TouchMove::OnDisable() {
  SendValue(glm::vec2(0.0f));
  m_tracking = false;
  m_releaseTimer = 0.0f;
  m_centre = glm::vec2(0.0f);
  Show(m_stickThumb, false);
  Show(m_staticStickThumb, false);
  Show(m_stickBg, false);
  Place(m_staticStickThumb, glm::vec2(0.0f));
}

void TouchMove::Reflect(Zr::ClassBuilder<TouchMove>& c) {
  c.Name("ZibbleRaiders.TouchControls.TouchMove")
      .Base<OnScreenControl>()
      .Constructor<>()
      .Field<&TouchMove::m_releaseTime>("m_releaseTime")
      .Field<&TouchMove::m_radius>("m_radius")
      .Field<&TouchMove::m_moveRadiusOffset>("m_moveRadiusOffset")
      .Field<&TouchMove::m_dynamic>("m_dynamic")
      .Field<&TouchMove::m_handleLimit>("m_handleLimit")
      .Field<&TouchMove::m_stickBg>("m_stickBg")
      .Field<&TouchMove::m_stickThumb>("m_stickThumb")
      .Field<&TouchMove::m_staticStickThumb>("m_staticStickThumb");
}

// --- button states ---------------------------------------------------------------------------

bool JumpButtonEnabled(int32_t frameNumber, const Sim::Character& character) {
  if (frameNumber < character.DiveCooldownFrame) return true;
  return character.State != CharacterState::Ragdoll || static_cast<bool>(character.CanJumpDive);
}

bool KickButtonEnabled(int32_t frameNumber, const Sim::Character& character) {
  // The bound is inclusive: with a cooldown frame of 120 the button is disabled in frame 119 and
  // enabled from frame 120.
  return frameNumber >= character.KickCooldownFrame;
}

bool InteractButtonEnabled(Sim::InteractionType type) { return type != Sim::InteractionType::None; }

void ActionButtonState::Update() {
  TouchButton* button = m_button.Get();
  if (button == nullptr || !m_gameplayManager) return;
  // Interaction comes from the action context rather than from the simulation frame, so this kind
  // is handled before any frame is fetched.
  if (m_kind == Kind::Interact) {
    if (GameplayActionContext* context = m_gameplayManager->GameplayActionContext())
      button->SetEnabled(InteractButtonEnabled(context->Interaction().Type));
    return;
  }
  Simkit::Frame* frame = m_gameplayManager->Verified();
  Sim::Character c{};
  // With no verified frame or no local character the button keeps its last look.
  if (frame == nullptr || !frame->TryGet<Sim::Character>(m_gameplayManager->LocalCharacterEntity(), c))
    return;
  button->SetEnabled(m_kind == Kind::Jump ? JumpButtonEnabled(frame->Number(), c)
                                          : KickButtonEnabled(frame->Number(), c));
}

void ActionButtonState::Reflect(Zr::ClassBuilder<ActionButtonState>& c) {
  c.Name("ZibbleRaiders.TouchControls.ActionButtonState")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ActionButtonState::m_kind>("m_kind")
      .Field<&ActionButtonState::m_button>("m_button")
      .Inject<&ActionButtonState::m_gameplayManager>("m_gameplayManager");
}

// --- the utility button ------------------------------------------------------------------------

std::string UtilityButton::ChargeText(int32_t ammo, int32_t maxAmmo) {
  // A weapon with a single charge gets no text; with 2 of 3 left the result is "2/3".
  return maxAmmo > 1 ? fmt::format("{0}/{1}", ammo, maxAmmo) : std::string();
}

// Binds the button to the utility of the given character or vehicle, or hides it when there is
// none; passing EntityRef::None is how TouchControls clears it. The immediate UpdateFrom avoids
// showing the previous weapon's icon and charges until the next Update.
void UtilityButton::SetEntity(Simkit::Frame& frame, Simkit::EntityRef entity) {
  Simkit::EntityRef utility{};
  if (!Sim::TryGetUtilityEntity(frame, entity, utility)) {
    m_weaponEntity = Simkit::EntityRef::None;
    GetGameObject().SetActive(false);
    return;
  }
  GetGameObject().SetActive(true);
  m_weaponEntity = utility;
  UpdateFrom(frame);
}

void UtilityButton::Update() {
  // Polls the predicted frame, whereas TouchControls binds the entity from the verified one. The
  // weapon may therefore be absent here, in which case the button is left as it is.
  Simkit::Frame* frame = m_gameplayManager ? m_gameplayManager->Predicted() : nullptr;
  if (frame != nullptr && frame->Exists(m_weaponEntity)) UpdateFrom(*frame);
}

void UtilityButton::UpdateFrom(Simkit::Frame& frame) {
  Sim::WeaponReload reload{};
  const Sim::WeaponReloadPrototype* reloadPrototype = nullptr;
  // Charges need both the live reload component and its prototype, since the current ammo is in
  // one and the maximum in the other. The null check guards the dereferences below.
  const bool reloads = frame.TryGet<Sim::WeaponReload>(m_weaponEntity, reload) &&
                       Sim::TryGetComponentPrototype(frame, m_weaponEntity, reloadPrototype) &&
                       reloadPrototype != nullptr;
  if (auto* text = m_chargeNumberText.Get()) {
    const bool show = reloads && reloadPrototype->MaxAmmo > 1;
    if (text->GetGameObject().ActiveSelf() != show) text->GetGameObject().SetActive(show);
    // Rewritten only when a number changed.
    if (show && (reload.Ammo != m_currentAmmo || reloadPrototype->MaxAmmo != m_maxAmmo)) {
      // The text depends on these two numbers alone, so the stored pair stays valid when the
      // button is bound to another weapon.
      m_currentAmmo = reload.Ammo;
      m_maxAmmo = reloadPrototype->MaxAmmo;
      text->SetText(ChargeText(m_currentAmmo, m_maxAmmo));
    }
  }
  Sim::Weapon weapon{};
  if (!frame.TryGet<Sim::Weapon>(m_weaponEntity, weapon)) return;
  // While this flag is set the weapon shows its second icon and the button stays enabled without
  // asking the activation system, so the follow-up press is not greyed out.
  const bool postActivate = (static_cast<int32_t>(weapon.ActivationFlags) &
                             static_cast<int32_t>(Sim::WeaponActivationFlags::PostActivate)) != 0;
  if (auto* icon = m_icon.Get())
    if (const Sim::WeaponConfig* config = frame.FindAsset(weapon.WeaponConfig))
      icon->SetSprite(postActivate ? config->PostActivateIcon : config->SimpleIcon);
  if (auto* button = m_button.Get()) {
    const Sim::WeaponPrototype* prototype = nullptr;
    Sim::TryGetComponentPrototype(frame, m_weaponEntity, prototype);
    button->SetEnabled(postActivate || Sim::WeaponActivationSystem::IsActivationAllowed(
                                           frame, m_weaponEntity, weapon, prototype, false));
  }
}

void UtilityButton::Reflect(Zr::ClassBuilder<UtilityButton>& c) {
  c.Name("ZibbleRaiders.TouchControls.UtilityButton")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&UtilityButton::m_button>("m_button")
      .Field<&UtilityButton::m_chargeNumberText>("m_chargeNumberText")
      .Field<&UtilityButton::m_icon>("m_icon")
      .Inject<&UtilityButton::m_gameplayManager>("m_gameplayManager");
}

// --- seats -----------------------------------------------------------------------------------

void SeatButton::Awake() {
  // Refresh overwrites the background colour with a team colour, so the authored one is saved here
  // to be restored when the seat empties.
  if (auto* bg = m_background.Get()) m_defaultBackgroundColor = bg->Color();
}

// Shows one seat as taken or free. The seat is an entity with its own Vehicle component, and its
// DriverEntity decides which; if the component is missing the button is left unchanged.
void SeatButton::Refresh(Simkit::Frame& frame, Simkit::EntityRef seat) {
  Sim::Vehicle vehicle{};
  if (!frame.TryGet<Sim::Vehicle>(seat, vehicle)) return;
  auto* bg = m_background.Get();
  auto* icon = m_classIcon.Get();
  if (frame.Exists(vehicle.DriverEntity)) {
    if (bg != nullptr) {
      // An occupied seat stops catching touches, and the branch for a free seat turns them on
      // again. Both branches must set the same properties, because one button switches between
      // them over time.
      bg->SetRaycastTarget(false);
      bg->SetSprite(m_occupiedSeatIcon);
      const Items::Settings::Color colour =
          m_teamColors ? m_teamColors->GetUIColor(Sim::GetTeamId(frame, vehicle.DriverEntity))
                       : glm::vec4(1.0f);
      bg->SetColor(colour);
    }
    if (icon != nullptr) {
      Sim::Character driver{};
      const Sim::ClassConfig* config = nullptr;
      if (frame.TryGet<Sim::Character>(vehicle.DriverEntity, driver))
        config = frame.FindAsset(driver.ClassConfig);
      icon->SetSprite(config != nullptr ? config->ClassIcon : std::string());
      // The icon is hidden when the driver has no Character component or its class asset is not
      // found.
      icon->GetGameObject().SetActive(config != nullptr);
    }
  } else {
    if (bg != nullptr) {
      bg->SetRaycastTarget(true);
      bg->SetSprite(m_emptySeatIcon);
      bg->SetColor(m_defaultBackgroundColor);
    }
    if (icon != nullptr) icon->GetGameObject().SetActive(false);
  }
}

void SeatButton::Reflect(Zr::ClassBuilder<SeatButton>& c) {
  c.Name("ZibbleRaiders.TouchControls.SeatButton")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&SeatButton::m_background>("m_background")
      .Field<&SeatButton::m_classIcon>("m_classIcon")
      .Field<&SeatButton::m_emptySeatIcon>("m_emptySeatIcon")
      .Field<&SeatButton::m_occupiedSeatIcon>("m_occupiedSeatIcon")
      .Inject<&SeatButton::m_teamColors>("m_teamColors");
}

// Instantiates the seat layout named by the vehicle's config under parent and ties it to that
// vehicle. Returns null if there is no config or template, if loading fails, or if the instance
// lacks the expected component. The world holds the created object; the caller keeps a reference
// and must destroy it, as DestroySeatControls does.
VehicleSeatControls* VehicleSeatControls::Create(Kelvora::DependencyInjection::IEngine& engine,
                                                 Simkit::Frame& frame, Simkit::EntityRef vehicle,
                                                 Zr::Engine::Transform& parent) {
  Sim::Vehicle v{};
  const Sim::VehicleConfig* config =
      frame.TryGet<Sim::Vehicle>(vehicle, v) ? frame.FindAsset(v.VehicleConfig) : nullptr;
  if (config == nullptr || config->TouchControlTemplate.empty()) return nullptr;
  Zr::Engine::World& world = parent.GetWorld();
  std::shared_ptr<Zr::Engine::Template> original;
  try {
    original = world.Assets().Load<Zr::Engine::Template>(config->TouchControlTemplate);
  } catch (const Zr::Exception& e) {
    world.Log().Error(fmt::format("No seat controls '{0}': {1}", config->TouchControlTemplate, e.Message()));
    return nullptr;
  }
  Zr::Engine::GameObject& object = engine.Instantiate(*original, &parent);
  auto* controls = object.GetComponent<VehicleSeatControls>();
  if (controls == nullptr) {
    world.Log().Error(fmt::format("'{0}' has no VehicleSeatControls", config->TouchControlTemplate));
    // The instance is already in the scene at this point, so it has to be removed before giving up
    // or it would stay under the parent with nobody tracking it.
    world.Destroy(object);
    return nullptr;
  }
  controls->m_vehicleEntity = vehicle;
  return controls;
}

// The first button stands for the vehicle itself and button i for child i - 1. With four buttons
// and two children, buttons 1 and 2 show children 0 and 1, while button 3 is not refreshed because
// 2 >= 3 fails.
void VehicleSeatControls::Refresh(Simkit::Frame& frame) {
  if (m_seatButtons.empty()) return;
  if (auto* first = m_seatButtons[0].Get()) first->Refresh(frame, m_vehicleEntity);
  Sim::Parent parent{};
  if (m_seatButtons.size() <= 1 || !frame.TryGet<Sim::Parent>(m_vehicleEntity, parent)) return;
  Simkit::FrameList<Simkit::EntityRef> children;
  if (!frame.TryResolveList(parent.ChildEntities, children)) return;
  for (std::size_t i = 1; i < m_seatButtons.size(); ++i)
    if (static_cast<std::size_t>(children.Count()) >= i)
      if (auto* button = m_seatButtons[i].Get())
        button->Refresh(frame, children[static_cast<int32_t>(i - 1)]);
}

void VehicleSeatControls::Reflect(Zr::ClassBuilder<VehicleSeatControls>& c) {
  // The seat button list is filled from templates before any single button reference exists.
  [[maybe_unused]] const Zr::Engine::Ref<SeatButton> registers;
  c.Name("ZibbleRaiders.TouchControls.VehicleSeatControls")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&VehicleSeatControls::m_seatButtons>("m_seatButtons");
}

// --- the screen ------------------------------------------------------------------------------

void TouchControls::OnStateEntered(Kelvora::HSM::IEntryPoint*) { UpdateControls(); }

void TouchControls::OnStateUpdate() { UpdateControls(); }

// Runs on entering the state and on each state update. The scheme is chosen again only when one of
// the tracked values changes, but visibility is applied every time. Without a verified frame the
// last scheme stays in force.
void TouchControls::UpdateControls() {
  Simkit::Frame* frame = m_gameplayManager ? m_gameplayManager->Verified() : nullptr;
  if (frame != nullptr) {
    const Simkit::EntityRef character = m_gameplayManager->LocalCharacterEntity();
    Sim::Character c{};
    Simkit::EntityRef utility{};
    // Starting from the stored values means that a frame without the character's component does
    // not count as a change of state, vehicle or utility.
    WeaponState utilityState = m_utilityState;
    CharacterState state = m_characterState;
    Simkit::EntityRef vehicle = m_pilotedVehicle;
    bool found = false;
    if (frame->TryGet<Sim::Character>(character, c)) {
      state = c.State;
      vehicle = c.PilotedVehicle;
      Sim::Weapon weapon{};
      // The piloted vehicle's utility takes precedence, and the character's own is used when there
      // is no vehicle or it has no utility. found also requires a Weapon component on the chosen
      // entity.
      if ((frame->Exists(vehicle) && Sim::TryGetUtilityEntity(*frame, vehicle, utility)) ||
          Sim::TryGetUtilityEntity(*frame, character, utility))
        found = frame->TryGet<Sim::Weapon>(utility, weapon);
      utilityState = found ? weapon.WeaponState : WeaponState::None;
    }
    // m_schemeChosen forces the first choice even if the values happen to equal the initial
    // members. The remaining inputs, such as whether the vehicle has a weapon, are sampled only at
    // such a change, so a new input that can vary by itself must be added to this comparison.
    if (!m_schemeChosen || character != m_characterEntity || state != m_characterState ||
        vehicle != m_pilotedVehicle || utilityState != m_utilityState) {
      m_schemeChosen = true;
      m_characterEntity = character;
      m_characterState = state;
      m_pilotedVehicle = vehicle;
      m_utilityState = utilityState;
      SchemeInput in;
      in.CharacterExists = frame->Exists(character) && frame->Has<Sim::Character>(character);
      in.State = state;
      in.VehicleExists = frame->Exists(vehicle);
      Sim::Vehicle v{};
      if (in.VehicleExists && frame->TryGet<Sim::Vehicle>(vehicle, v))
        if (const Sim::VehicleConfig* config = frame->FindAsset(v.VehicleConfig))
          in.VehicleType = config->VehicleType();
      // Only the success of these lookups matters; item is a shared output that is never read.
      Simkit::EntityRef item{};
      in.VehicleHasWeapon = in.VehicleExists && Sim::TryGetWeaponEntity(*frame, vehicle, item);
      in.VehicleHasUtility = in.VehicleExists && Sim::TryGetUtilityEntity(*frame, vehicle, item);
      in.CharacterHasUtility = Sim::TryGetUtilityEntity(*frame, character, item);
      in.UtilityFound = found;
      in.UtilityState = utilityState;
      in.UtilityActivatesOnHold = found && frame->Has<Sim::WeaponActivateOnHold>(utility);
      in.UtilityActivatesOnRelease = found && frame->Has<Sim::WeaponActivateOnRelease>(utility);
      // The old scheme is passed in before being replaced, because the aiming layout copies from
      // it.
      m_scheme = ChooseScheme(in, m_scheme);
      // The utility button shows the vehicle's utility in a vehicle, the character's otherwise.
      if (auto* button = m_utilityButton.Get()) {
        // There is no branch for UtilityAim on purpose: the button keeps the entity it was bound
        // to when aiming began.
        if (m_scheme.Kind == SchemeKind::Vehicle)
          button->SetEntity(*frame, vehicle);
        else if (m_scheme.Kind == SchemeKind::Infantry)
          button->SetEntity(*frame, character);
        else if (m_scheme.Kind == SchemeKind::None)
          button->SetEntity(*frame, Simkit::EntityRef::None);
      }
    }
  }
  // Applied on every update, because an action can be enabled or disabled without any change to
  // the scheme.
  Apply(m_moveRoot, m_scheme.Move, m_moveAction);
  Apply(m_jumpRoot, m_scheme.Jump, m_jumpAction);
  Apply(m_kickRoot, m_scheme.Kick, m_kickAction);
  Apply(m_shootRoot, m_scheme.Shoot, m_shootAction);
  Apply(m_utilityRoot, m_scheme.Utility, m_utilityAction);
  Apply(m_interactRoot, m_scheme.Interact, m_interactAction);
  Apply(m_utilityCancelRoot, m_scheme.UtilityCancel, m_cancelAction);
  if (auto* seats = m_vehicleControlsRoot.Get(); seats != nullptr && seats->ActiveSelf() != m_scheme.Seats)
    seats->SetActive(m_scheme.Seats);
  // If the scheme wants seats but there is no frame, existing seat buttons are kept as they are
  // rather than destroyed.
  if (frame != nullptr && m_scheme.Seats)
    UpdateSeatControls(*frame);
  else if (!m_scheme.Seats)
    DestroySeatControls();
}

// The vehicle's seat buttons, made once for the parent vehicle and kept current.
void TouchControls::UpdateSeatControls(Simkit::Frame& frame) {
  // The parent vehicle is compared instead of the piloted one, so moving between seats that share
  // a parent keeps the same buttons and only refreshes them.
  const Simkit::EntityRef vehicle = Sim::Vehicle::FindParentVehicle(frame, m_pilotedVehicle);
  VehicleSeatControls* controls = m_vehicleSeatControls.Get();
  if (controls != nullptr && controls->VehicleEntity() != vehicle) {
    DestroySeatControls();
    controls = nullptr;
  }
  auto* root = m_vehicleControlsRoot.Get();
  // If Create returns null the reference stays empty, and creation is tried again on the next
  // update while the scheme still wants seats.
  if (controls == nullptr && root != nullptr && m_engine && frame.Exists(vehicle)) {
    controls = VehicleSeatControls::Create(*m_engine, frame, vehicle, root->GetTransform());
    m_vehicleSeatControls = Zr::Engine::Ref<VehicleSeatControls>(controls);
  }
  if (controls != nullptr) controls->Refresh(frame);
}

void TouchControls::DestroySeatControls() {
  if (auto* controls = m_vehicleSeatControls.Get()) GetWorld().Destroy(controls->GetGameObject());
  // The reference is cleared right away, so UpdateSeatControls can create a replacement in the
  // same call. Calling this with no controls present has no effect.
  m_vehicleSeatControls = {};
}

// A control is visible only if the scheme wants it and its action is enabled, so a disabled action
// hides its control in any layout. A missing action counts as disabled, and an unset root is
// skipped.
void TouchControls::Apply(const Zr::Engine::Ref<Zr::Engine::GameObject>& root, bool schemeWants,
                          const std::shared_ptr<Kelvora::Engine::Input::Abstractions::IAction>& action) {
  auto* object = root.Get();
  if (object == nullptr) return;
  bool enabled = false;
  try {
    enabled = action && action->IsEnabled();
  } catch (const Zr::Exception&) {
    enabled = false;  // an action not bound to its map yet
  }
  const bool show = schemeWants && enabled;
  // SetActive is called only on a real change, as this runs for each control on every update.
  if (object->ActiveSelf() != show) object->SetActive(show);
}

void TouchControls::Reflect(Zr::ClassBuilder<TouchControls>& c) {
  c.Name("ZibbleRaiders.TouchControls.TouchControls")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&TouchControls::m_moveRoot>("m_moveRoot")
      .Field<&TouchControls::m_jumpRoot>("m_jumpRoot")
      .Field<&TouchControls::m_utilityRoot>("m_utilityRoot")
      .Field<&TouchControls::m_kickRoot>("m_kickRoot")
      .Field<&TouchControls::m_shootRoot>("m_shootRoot")
      .Field<&TouchControls::m_interactRoot>("m_interactRoot")
      .Field<&TouchControls::m_vehicleControlsRoot>("m_vehicleControlsRoot")
      .Field<&TouchControls::m_utilityCancelRoot>("m_utilityCancelRoot")
      .Field<&TouchControls::m_utilityButton>("m_utilityButton")
      .Inject<&TouchControls::m_gameplayManager>("m_gameplayManager")
      .Inject<&TouchControls::m_engine>("m_engine")
      .Inject<&TouchControls::m_moveAction>("m_moveAction")
      .Inject<&TouchControls::m_jumpAction>("m_jumpAction")
      .Inject<&TouchControls::m_utilityAction>("m_utilityAction")
      .Inject<&TouchControls::m_kickAction>("m_kickAction")
      .Inject<&TouchControls::m_shootAction>("m_shootAction")
      .Inject<&TouchControls::m_interactAction>("m_interactAction")
      .Inject<&TouchControls::m_cancelAction>("m_cancelAction");
}

const Zr::Module& Module() {
  // Registers the component types together with the modules they build on. A new component needs a
  // Class entry here in addition to its own Reflect.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.TouchControls",
      {&Zr::Engine::EngineModule(), &Kelvora::DependencyInjection::EngineModule(), &Kelvora::HSM::Module(),
       &InputActions::Module(), &Managers::Module(), &InputPolling::Module()},
      [](Zr::ModuleBuilder& m) {
        m.Class<OnScreenControl>()
            .Class<TouchButton>()
            .Class<TouchLook>()
            .Class<TouchMove>()
            .Class<ActionButtonState>()
            .Class<UtilityButton>()
            .Class<SeatButton>()
            .Class<VehicleSeatControls>()
            .Class<TouchControls>();
        // The enum is registered too because ActionButtonState exposes m_kind as a reflected
        // field.
        m.Enum<ActionButtonState::Kind>("ZibbleRaiders.TouchControls.ActionButtonState.Kind",
                                        {{"Jump", ActionButtonState::Kind::Jump},
                                         {"Kick", ActionButtonState::Kind::Kick},
                                         {"Interact", ActionButtonState::Kind::Interact}});
      });
}

}  // namespace ZibbleRaiders::TouchControls
