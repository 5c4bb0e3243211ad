#pragma once
// What the reveal animations (the sequence animator, the animated grid) share: the tap that
// speeds them up or skips, and their paced waits.
#include <Engine/GameObject.h>
#include <Engine/Input.h>
#include <Engine/Routine.h>
#include <Engine/UI/Graphic.h>

#include <glm/glm.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace Zr::Engine {
class World;
}

namespace ZibbleRaiders::UI::Animation {

// The "Tap" action: a value action on the left mouse button and on every touch's press. One
// action per input system (in its "UI" map) is shared by every listener; a listener hears it
// while enabled. The input system must outlive the listeners.
class TapAction {
 public:
  TapAction() = default;
  ~TapAction() { Disable(); }
  TapAction(const TapAction&) = delete;
  TapAction& operator=(const TapAction&) = delete;

  // Finds or creates the shared action; without an input system there is nothing to hear.
  void Create(Zr::Engine::Input::InputSystem* input, std::function<void()> onTap);
  bool Exists() const noexcept { return m_action != nullptr; }
  void Enable();
  void Disable();
  bool Enabled() const noexcept { return m_enabled; }

 private:
  void OnPerformed(const Zr::Engine::Input::CallbackContext& context);
  Zr::Engine::Input::InputAction* m_action = nullptr;
  std::function<void()> m_onTap;
  bool m_enabled = false;
};

// The look of an element that a reveal changes and puts back: its local scale and the colours of
// the graphics below it (inactive ones too).
struct RememberedLook {
  Zr::Engine::Ref<Zr::Engine::GameObject> Target;
  glm::vec3 Scale{1.0f};
  std::vector<std::pair<Zr::Engine::Ref<Zr::Engine::UI::Graphic>, glm::vec4>> Colors;

  static RememberedLook Of(Zr::Engine::GameObject& target, bool withColors = true);
  // Each graphic at its remembered colour with alpha x `fraction`.
  void ShowFaded(float fraction) const;
  // Each graphic keeps its colour and gets alpha f x from + amount x (f - f x from), f being its
  // remembered alpha: `amount` 0 is the faded start, 1 the remembered look.
  void Fade(float from, float amount) const;
  // The remembered scale and colours.
  void Restore() const;
  void RestoreColors() const;
};

// The frame's game time, times `multiplier` while sped up.
float PacedStep(const Zr::Engine::World& world, bool speedUp, float multiplier);
// Waits `seconds` of paced time, counting from the frame it starts in; ends early once `skip`
// is set. The flags are read every frame (they belong to the behaviour running the wait).
Zr::Engine::Routine PacedWait(const Zr::Engine::World& world, const bool& speedUp, const bool& skip,
                              const float& multiplier, float seconds);

}  // namespace ZibbleRaiders::UI::Animation
