#include "ZibbleRaiders/TouchControls/TouchControls.h"

#include <algorithm>
#include <cmath>

#include <Engine/Module.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/Module.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <simkit/Frame.h>

namespace ZibbleRaiders::TouchControls {

namespace Sim = Simulation;
using Sim::CharacterState;
using Sim::WeaponState;

Scheme ChooseScheme(const SchemeInput& in, const Scheme& previous) {
  Scheme s;
  if (!in.CharacterExists || in.State == CharacterState::Downed) return s;
  const bool aiming = in.UtilityState == WeaponState::Aim || in.UtilityState == WeaponState::Shoot;
  if (in.UtilityFound && aiming &&
      (in.UtilityActivatesOnHold || (in.UtilityState == WeaponState::Aim && in.UtilityActivatesOnRelease))) {
    s.Kind = SchemeKind::UtilityAim;
    s.Move = previous.Move;
    s.Utility = true;
    s.UtilityCancel = in.UtilityActivatesOnRelease;
    s.Seats = previous.Seats;
    return s;
  }
  if (in.State == CharacterState::InVehicle && in.VehicleExists) {
    s.Kind = SchemeKind::Vehicle;
    s.Seats = true;
    s.Move = in.VehicleType != Sim::VehicleType::Turret;
    s.Interact = true;
    s.Shoot = in.VehicleHasWeapon;
    s.Utility = in.VehicleHasUtility;
    return s;
  }
  s.Kind = SchemeKind::Infantry;
  s.Move = s.Jump = s.Kick = s.Shoot = s.Interact = true;
  s.Utility = in.CharacterHasUtility;
  return s;
}

// --- on-screen controls ----------------------------------------------------------------------

void OnScreenControl::SendValue(glm::vec2 value) {
  if (m_input && !m_controlPath.empty()) m_input->QueueControl(m_controlPath, value);
}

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
  if (m_toggle) Toggle(m_toggleDefaultState);
}

void TouchButton::OnPointerDown(Zr::Engine::UI::PointerEventData&) {
  if (m_toggle)
    Toggle(!m_toggledOn);
  else
    SendValue(1.0f);
}

void TouchButton::OnPointerUp(Zr::Engine::UI::PointerEventData&) {
  if (!m_toggle) SendValue(0.0f);
}

void TouchButton::OnDisable() { SendValue(0.0f); }

void TouchButton::Toggle(bool on) {
  m_toggledOn = on;
  SendValue(on ? 1.0f : 0.0f);
}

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

glm::vec2 TouchLook::DragValue(glm::vec2 delta, float screenWidth, int& pressCount) {
  const float scale = ReferenceWidth / std::max(1.0f, screenWidth);
  if (pressCount >= SmoothFrameCount) return delta * scale;
  ++pressCount;
  return delta * scale * (static_cast<float>(pressCount) / static_cast<float>(SmoothFrameCount));
}

void TouchLook::OnPointerDown(Zr::Engine::UI::PointerEventData&) { m_pressCount = 0; }

void TouchLook::OnDrag(Zr::Engine::UI::PointerEventData& data) {
  SendValue(DragValue(data.Delta, static_cast<float>(GetWorld().ScreenWidth()), m_pressCount));
  m_sent = true;
}

// A look delta lasts one frame.
void TouchLook::Update() {
  if (!m_sent) return;
  m_sent = false;
  SendValue(glm::vec2(0.0f));
}

void TouchLook::Reflect(Zr::ClassBuilder<TouchLook>& c) {
  c.Name("ZibbleRaiders.TouchControls.TouchLook").Base<OnScreenControl>().Constructor<>();
}

glm::vec2 TouchMove::DragValue(glm::vec2 local, glm::vec2 centre, float radius) {
  glm::vec2 v = (local - centre) / std::max(radius, 1e-3f);
  const float length = glm::length(v);
  if (length > 1.0f) v /= length;
  return v;
}

glm::vec2 TouchMove::FloatingValue(glm::vec2 pointer, glm::vec2& centre, float radius, float offset,
                                   bool dynamic) {
  const glm::vec2 d = pointer - centre;
  const float length = glm::length(d);
  if (dynamic && length > radius + offset) {
    const glm::vec2 v = d / length;
    centre = pointer - v * (radius + offset);
    return v;
  }
  return d / std::max(radius, length);
}

bool TouchMove::StaticJoystick() const { return !Settings::ControlsSettings::DynamicMovePad().Value(); }

glm::vec2 TouchMove::Local(const Zr::Engine::UI::PointerEventData& data) const {
  const glm::vec3 at = GetTransform().Position();
  return data.Position - glm::vec2(at.x, at.y);
}

void TouchMove::OnPointerDown(Zr::Engine::UI::PointerEventData& data) {
  if (m_tracking) return;
  m_tracking = true;
  m_pointerId = data.PointerId;
  m_releaseTimer = 0.0f;
  m_pointer = Local(data);
  if (StaticJoystick()) {
    OnDrag(data);
  } else {
    m_centre = m_pointer;
    SendValue(glm::vec2(0.0f));
  }
}

void TouchMove::OnDrag(Zr::Engine::UI::PointerEventData& data) {
  if (!m_tracking || data.PointerId != m_pointerId) return;
  m_pointer = Local(data);
  SendValue(DragValue(m_pointer, glm::vec2(0.0f), m_radius));
}

void TouchMove::OnPointerUp(Zr::Engine::UI::PointerEventData& data) {
  if (!m_tracking || data.PointerId != m_pointerId) return;
  if (m_releaseTime > 0.0f) {
    m_releaseTimer = m_releaseTime;
  } else {
    SendValue(glm::vec2(0.0f));
    m_tracking = false;
  }
}

void TouchMove::Update() {
  if (!m_tracking) return;
  if (!StaticJoystick()) {
    const glm::vec2 v = FloatingValue(m_pointer, m_centre, m_radius, m_moveRadiusOffset, m_dynamic);
    if (auto* bg = m_stickBg.Get()) {
      const glm::vec3 at = GetTransform().Position();
      bg->GetTransform().SetPosition({at.x + m_centre.x, at.y + m_centre.y, at.z});
    }
    SendValue(v);
  }
  if (m_releaseTimer > 0.0f) {
    m_releaseTimer -= GetWorld().Time().DeltaTime;
    if (m_releaseTimer <= 0.0f) {
      m_releaseTimer = 0.0f;
      SendValue(glm::vec2(0.0f));
      m_tracking = false;
    }
  }
}

void TouchMove::OnEnable() {
  SendValue(glm::vec2(0.0f));
  m_tracking = false;
  m_releaseTimer = 0.0f;
  m_centre = glm::vec2(0.0f);
  if (auto* bg = m_stickBg.Get()) bg->SetActive(true);
}

void TouchMove::OnDisable() {
  SendValue(glm::vec2(0.0f));
  m_tracking = false;
  m_releaseTimer = 0.0f;
  m_centre = glm::vec2(0.0f);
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
      .Field<&TouchMove::m_stickBg>("m_stickBg");
}

// --- the screen ------------------------------------------------------------------------------

void TouchControls::OnStateEntered(Kelvora::HSM::IEntryPoint*) { UpdateControls(); }

void TouchControls::OnStateUpdate() { UpdateControls(); }

void TouchControls::UpdateControls() {
  Simkit::Frame* frame = m_gameplayManager ? m_gameplayManager->Verified() : nullptr;
  if (frame != nullptr) {
    const Simkit::EntityRef character = m_gameplayManager->LocalCharacterEntity();
    Sim::Character c{};
    Simkit::EntityRef utility{};
    WeaponState utilityState = m_utilityState;
    CharacterState state = m_characterState;
    Simkit::EntityRef vehicle = m_pilotedVehicle;
    bool found = false;
    if (frame->TryGet<Sim::Character>(character, c)) {
      state = c.State;
      vehicle = c.PilotedVehicle;
      Sim::Weapon weapon{};
      if ((frame->Exists(vehicle) && Sim::TryGetUtilityEntity(*frame, vehicle, utility)) ||
          Sim::TryGetUtilityEntity(*frame, character, utility))
        found = frame->TryGet<Sim::Weapon>(utility, weapon);
      utilityState = found ? weapon.WeaponState : WeaponState::None;
    }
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
      Simkit::EntityRef item{};
      in.VehicleHasWeapon = in.VehicleExists && Sim::TryGetWeaponEntity(*frame, vehicle, item);
      in.VehicleHasUtility = in.VehicleExists && Sim::TryGetUtilityEntity(*frame, vehicle, item);
      in.CharacterHasUtility = Sim::TryGetUtilityEntity(*frame, character, item);
      in.UtilityFound = found;
      in.UtilityState = utilityState;
      in.UtilityActivatesOnHold = found && frame->Has<Sim::WeaponActivateOnHold>(utility);
      in.UtilityActivatesOnRelease = found && frame->Has<Sim::WeaponActivateOnRelease>(utility);
      m_scheme = ChooseScheme(in, m_scheme);
    }
  }
  Apply(m_moveRoot, m_scheme.Move, m_moveAction);
  Apply(m_jumpRoot, m_scheme.Jump, m_jumpAction);
  Apply(m_kickRoot, m_scheme.Kick, m_kickAction);
  Apply(m_shootRoot, m_scheme.Shoot, m_shootAction);
  Apply(m_utilityRoot, m_scheme.Utility, m_utilityAction);
  Apply(m_interactRoot, m_scheme.Interact, m_interactAction);
  Apply(m_utilityCancelRoot, m_scheme.UtilityCancel, m_cancelAction);
  if (auto* seats = m_vehicleControlsRoot.Get(); seats != nullptr && seats->ActiveSelf() != m_scheme.Seats)
    seats->SetActive(m_scheme.Seats);
}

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
      .Inject<&TouchControls::m_gameplayManager>("m_gameplayManager")
      .Inject<&TouchControls::m_moveAction>("m_moveAction")
      .Inject<&TouchControls::m_jumpAction>("m_jumpAction")
      .Inject<&TouchControls::m_utilityAction>("m_utilityAction")
      .Inject<&TouchControls::m_kickAction>("m_kickAction")
      .Inject<&TouchControls::m_shootAction>("m_shootAction")
      .Inject<&TouchControls::m_interactAction>("m_interactAction")
      .Inject<&TouchControls::m_cancelAction>("m_cancelAction");
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.TouchControls",
      {&Zr::Engine::EngineModule(), &Kelvora::DependencyInjection::EngineModule(), &Kelvora::HSM::Module(),
       &InputActions::Module(), &Managers::Module()},
      [](Zr::ModuleBuilder& m) {
        m.Class<OnScreenControl>()
            .Class<TouchButton>()
            .Class<TouchLook>()
            .Class<TouchMove>()
            .Class<TouchControls>();
      });
}

}  // namespace ZibbleRaiders::TouchControls
