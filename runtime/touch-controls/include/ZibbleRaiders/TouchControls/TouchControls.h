#pragma once
// The on-screen controls of a match: a movement pad, a look area and buttons. Each control writes
// a virtual device control named by its authored path, which the input actions read through
// their bindings like a physical device; nothing here talks to the simulation. `TouchControls`,
// the screen logic, picks the control scheme from the local character in the verified frame and
// shows a group only while the scheme wants it and the group's action is enabled. On the desktop
// the mouse acts as the first touch. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include <Engine/GameObject.h>
#include <Engine/Input.h>
#include <Engine/Ref.h>
#include <Engine/UI/EventSystem.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>
#include <ZibbleRaiders/InputActions/InputActions.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <simkit/EntityRef.h>

namespace ZibbleRaiders::Managers {
class IGameplayManager;
}
namespace ZibbleRaiders::Items::Settings {
class ITeamColors;
}
namespace Simkit {
class Frame;
}

namespace ZibbleRaiders::TouchControls {

// What the scheme choice reads of the verified frame.
struct SchemeInput {
  bool CharacterExists = false;
  Simulation::CharacterState State = Simulation::CharacterState::None;
  bool VehicleExists = false;  // the piloted vehicle
  Simulation::VehicleType VehicleType = Simulation::VehicleType::None;
  bool VehicleHasWeapon = false, VehicleHasUtility = false;
  bool CharacterHasUtility = false;
  bool UtilityFound = false;  // the vehicle's utility, else the character's
  Simulation::WeaponState UtilityState = Simulation::WeaponState::None;
  bool UtilityActivatesOnHold = false, UtilityActivatesOnRelease = false;
};

enum class SchemeKind { None, UtilityAim, Vehicle, Infantry };

struct Scheme {
  SchemeKind Kind = SchemeKind::None;
  bool Move = false, Jump = false, Kick = false, Shoot = false, Utility = false, Interact = false,
       UtilityCancel = false;
  // The vehicle scheme shows the seat controls.
  bool Seats = false;
};

// Downed or gone: nothing at all; a held utility aimed: the utility (and cancel for one that fires
// on release), the pad as it was; in a vehicle: its controls (no pad in a turret); else infantry.
Scheme ChooseScheme(const SchemeInput& in, const Scheme& previous);

// A control that writes one virtual device control.
class OnScreenControl : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_controlPath;
  static void Reflect(Zr::ClassBuilder<OnScreenControl>& c);

 protected:
  void SendValue(glm::vec2 value);
  void SendValue(float value) { SendValue(glm::vec2(value, 0.0f)); }
  std::shared_ptr<Zr::Engine::Input::InputSystem> m_input;
};

// A button: 1 while pressed (or while toggled on), 0 otherwise.
class TouchButton : public OnScreenControl,
                    public Zr::Engine::UI::IPointerDownHandler,
                    public Zr::Engine::UI::IPointerUpHandler {
 public:
  bool m_toggle = false;
  bool m_toggleDefaultState = false;
  void OnPointerDown(Zr::Engine::UI::PointerEventData& data) override;
  void OnPointerUp(Zr::Engine::UI::PointerEventData& data) override;
  void Toggle(bool on);
  // Only on a change: the style class "touch-button-enabled".
  void SetEnabled(bool value);
  bool IsButtonEnabled() const { return m_enabled; }
  static void Reflect(Zr::ClassBuilder<TouchButton>& c);

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  bool m_toggledOn = false;
  bool m_enabled = true;
};

// The look area: drag deltas in the units of a 2560-pixel-wide screen, the first drags of a touch
// damped.
class TouchLook : public OnScreenControl,
                  public Zr::Engine::UI::IPointerDownHandler,
                  public Zr::Engine::UI::IDragHandler {
 public:
  static constexpr float ReferenceWidth = 2560.0f;
  static constexpr int SmoothFrameCount = 5;
  // The value of one drag event; `pressCount` counts the drags of this touch so far.
  static glm::vec2 DragValue(glm::vec2 delta, float screenWidth, int& pressCount);
  void OnPointerDown(Zr::Engine::UI::PointerEventData& data) override;
  void OnDrag(Zr::Engine::UI::PointerEventData& data) override;
  static void Reflect(Zr::ClassBuilder<TouchLook>& c);

 protected:
  void Update() override;

 private:
  int m_pressCount = 0;
  bool m_sent = false;
};

// The movement pad: one tracked pointer; a fixed pad (value from the authored centre) or a
// floating one (from the press point, trailing the finger when dynamic).
class TouchMove : public OnScreenControl,
                  public Zr::Engine::UI::IPointerDownHandler,
                  public Zr::Engine::UI::IPointerUpHandler,
                  public Zr::Engine::UI::IDragHandler {
 public:
  float m_releaseTime = 0.5f;
  float m_radius = 100.0f;
  float m_moveRadiusOffset = 20.0f;
  bool m_dynamic = false;
  float m_handleLimit = 1.0f;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_stickBg;
  // The floating pad's thumb and the fixed pad's thumb.
  Zr::Engine::Ref<Zr::Engine::GameObject> m_stickThumb;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_staticStickThumb;

  // Drag: the offset from the pad's centre over the radius, at most length 1.
  static glm::vec2 DragValue(glm::vec2 local, glm::vec2 centre, float radius);
  // Floating pad, per frame: the value, and the centre moved to trail the finger when dynamic.
  static glm::vec2 FloatingValue(glm::vec2 pointer, glm::vec2& centre, float radius, float offset,
                                 bool dynamic);
  bool StaticJoystick() const;
  bool Tracking() const { return m_tracking; }

  void OnPointerDown(Zr::Engine::UI::PointerEventData& data) override;
  void OnPointerUp(Zr::Engine::UI::PointerEventData& data) override;
  void OnDrag(Zr::Engine::UI::PointerEventData& data) override;
  static void Reflect(Zr::ClassBuilder<TouchMove>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  glm::vec2 Local(const Zr::Engine::UI::PointerEventData& data) const;
  // Places an object at a point relative to the pad's own position.
  void Place(const Zr::Engine::Ref<Zr::Engine::GameObject>& object, glm::vec2 local) const;
  void Show(const Zr::Engine::Ref<Zr::Engine::GameObject>& object, bool shown) const;
  bool m_tracking = false;
  int m_pointerId = 0;
  glm::vec2 m_pointer{0.0f};
  glm::vec2 m_centre{0.0f};
  float m_releaseTimer = 0.0f;
};

// The buttons' states, once per rendered frame from the verified frame: jumping stays possible
// while the dive recharges (a ragdoll only when it may jump), kicking waits for its cooldown,
// interacting needs something the last interaction check found.
bool JumpButtonEnabled(int32_t frameNumber, const Simulation::Character& character);
bool KickButtonEnabled(int32_t frameNumber, const Simulation::Character& character);
bool InteractButtonEnabled(Simulation::InteractionType type);

// The jump, kick and interact buttons: which one is authored in `m_kind`.
class ActionButtonState : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  enum class Kind : int32_t { Jump = 0, Kick = 1, Interact = 2 };
  Kind m_kind = Kind::Jump;
  Zr::Engine::Ref<TouchButton> m_button;
  static void Reflect(Zr::ClassBuilder<ActionButtonState>& c);

 protected:
  void Update() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
};

// The utility button of the character or vehicle: hidden without a utility; its charges
// ("{0}/{1}" when it holds more than one), its icon (the post-activate one while that runs) and
// whether it can be used now.
class UtilityButton : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<TouchButton> m_button;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_chargeNumberText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_icon;
  // The owner whose utility the button shows (none: hidden).
  void SetEntity(Simkit::Frame& frame, Simkit::EntityRef entity);
  // "3/4", or empty when the utility holds at most one charge.
  static std::string ChargeText(int32_t ammo, int32_t maxAmmo);
  static void Reflect(Zr::ClassBuilder<UtilityButton>& c);

 protected:
  void Update() override;

 private:
  void UpdateFrom(Simkit::Frame& frame);
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Simkit::EntityRef m_weaponEntity{};
  int32_t m_currentAmmo = -1, m_maxAmmo = -1;
};

// One seat of a vehicle: taken (the driver's team colour and class icon, no longer pressable) or
// free.
class SeatButton : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_background;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_classIcon;
  std::string m_emptySeatIcon;
  std::string m_occupiedSeatIcon;
  void Refresh(Simkit::Frame& frame, Simkit::EntityRef seat);
  static void Reflect(Zr::ClassBuilder<SeatButton>& c);

 protected:
  void Awake() override;

 private:
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  glm::vec4 m_defaultBackgroundColor{1.0f};
};

// The seat buttons of the vehicle the local character is in, made from the vehicle's own controls
// template; seat 0 is the vehicle, seat i its (i - 1)-th child.
class VehicleSeatControls : public Zr::Engine::Behaviour {
 public:
  std::vector<Zr::Engine::Ref<SeatButton>> m_seatButtons;
  Simkit::EntityRef VehicleEntity() const { return m_vehicleEntity; }
  // Null when the vehicle has no controls template (the log says why).
  static VehicleSeatControls* Create(Kelvora::DependencyInjection::IEngine& engine, Simkit::Frame& frame,
                                     Simkit::EntityRef vehicle, Zr::Engine::Transform& parent);
  void Refresh(Simkit::Frame& frame);
  static void Reflect(Zr::ClassBuilder<VehicleSeatControls>& c);

 private:
  Simkit::EntityRef m_vehicleEntity{};
};

// The in-match controls screen.
class TouchControls : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                      public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_moveRoot, m_jumpRoot, m_utilityRoot, m_kickRoot, m_shootRoot,
      m_interactRoot, m_vehicleControlsRoot, m_utilityCancelRoot;
  Zr::Engine::Ref<UtilityButton> m_utilityButton;
  const Scheme& CurrentScheme() const { return m_scheme; }
  // Reads the verified frame and applies the scheme (each state update and when switched on).
  void UpdateControls();
  static void Reflect(Zr::ClassBuilder<TouchControls>& c);

 protected:
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateUpdate() override;

 private:
  void Apply(const Zr::Engine::Ref<Zr::Engine::GameObject>& root, bool schemeWants,
             const std::shared_ptr<Kelvora::Engine::Input::Abstractions::IAction>& action);

  void UpdateSeatControls(Simkit::Frame& frame);
  void DestroySeatControls();

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  Zr::Engine::Ref<VehicleSeatControls> m_vehicleSeatControls;
  std::shared_ptr<InputActions::IMoveAction> m_moveAction;
  std::shared_ptr<InputActions::IJumpAction> m_jumpAction;
  std::shared_ptr<InputActions::IUtilityAction> m_utilityAction;
  std::shared_ptr<InputActions::IKickAction> m_kickAction;
  std::shared_ptr<InputActions::IShootAction> m_shootAction;
  std::shared_ptr<InputActions::IInteractAction> m_interactAction;
  std::shared_ptr<InputActions::ICancelAction> m_cancelAction;

  Simkit::EntityRef m_characterEntity{};
  Simulation::CharacterState m_characterState = Simulation::CharacterState::None;
  Simkit::EntityRef m_pilotedVehicle{};
  Simulation::WeaponState m_utilityState = Simulation::WeaponState::None;
  bool m_schemeChosen = false;
  Scheme m_scheme;
};

}  // namespace ZibbleRaiders::TouchControls

namespace ZibbleRaiders::TouchControls {
// "ZibbleRaiders.TouchControls".
const Zr::Module& Module();
}  // namespace ZibbleRaiders::TouchControls
