/*
 * Holds the shared parts of reveal animations: a tap subscription, a record of an object's scale
 * and colours, and waits that can be sped up or skipped. A look is recorded first, then dimmed and
 * faded from that record, and finally restored from it.
 */
#include "ZibbleRaiders/UI/Animation/Reveal.h"

#include <Engine/Transform.h>
#include <Engine/World.h>

namespace ZibbleRaiders::UI::Animation {

// Replaces the callback on each call but looks up the action once. An existing Tap action is
// shared and left as configured; only one added here gets bindings and is enabled.
void TapAction::Create(Zr::Engine::Input::InputSystem* input, std::function<void()> onTap) {
  m_onTap = std::move(onTap);
  if (m_action || !input) return;
  Zr::Engine::Input::InputActionMap* map = input->FindActionMap("UI");
  if (!map) map = &input->AddActionMap("UI");
  m_action = map->FindAction("Tap");
  if (!m_action) {
    m_action = &map->AddAction("Tap", Zr::Engine::Input::InputActionType::Value);
    m_action->AddBinding("<Mouse>/leftButton");
    m_action->AddBinding("<Touchscreen>/touch*/press");
    m_action->Enable();
  }
}

void TapAction::Enable() {
  // The flag prevents a second subscription, which would run the callback twice per tap.
  if (!m_action || m_enabled) return;
  m_enabled = true;
  m_action->Performed +=
      Zr::Delegate<void(const Zr::Engine::Input::CallbackContext&)>::Bind<&TapAction::OnPerformed>(this);
}

void TapAction::Disable() {
  if (!m_action || !m_enabled) return;
  m_enabled = false;
  // Removes this handler only and leaves the shared action running for its other users.
  m_action->Performed -=
      Zr::Delegate<void(const Zr::Engine::Input::CallbackContext&)>::Bind<&TapAction::OnPerformed>(this);
}

void TapAction::OnPerformed(const Zr::Engine::Input::CallbackContext&) {
  if (m_onTap) m_onTap();
}

RememberedLook RememberedLook::Of(Zr::Engine::GameObject& target, bool withColors) {
  RememberedLook look;
  look.Target = &target;
  look.Scale = target.GetTransform().LocalScale();
  if (withColors)
    for (Zr::Engine::UI::Graphic* g : target.GetComponentsInChildren<Zr::Engine::UI::Graphic>(true))
      look.Colors.emplace_back(g, g->Color());
  return look;
}

void RememberedLook::ShowFaded(float fraction) const {
  for (const auto& [graphic, color] : Colors)
    if (Zr::Engine::UI::Graphic* g = graphic.Get()) g->SetColor({glm::vec3(color), color.a * fraction});
}

void RememberedLook::Fade(float from, float amount) const {
  for (const auto& [graphic, color] : Colors)
    if (Zr::Engine::UI::Graphic* g = graphic.Get()) {
      const float f = color.a;
      // Alpha runs from a fraction of the recorded value up to all of it: 0.8 with from 0.25 and
      // amount 0.5 gives 0.2 + 0.3 = 0.5. The current RGB is kept.
      g->SetColor({glm::vec3(g->Color()), f * from + amount * (f - f * from)});
    }
}

void RememberedLook::RestoreColors() const {
  for (const auto& [graphic, color] : Colors)
    if (Zr::Engine::UI::Graphic* g = graphic.Get()) g->SetColor(color);
}

void RememberedLook::Restore() const {
  if (Zr::Engine::GameObject* target = Target.Get()) target->GetTransform().SetLocalScale(Scale);
  RestoreColors();
}

float PacedStep(const Zr::Engine::World& world, bool speedUp, float multiplier) {
  return world.Time().DeltaTime * (speedUp ? multiplier : 1.0f);
}

// The flags and multiplier are references, so changes take effect during the wait; they must
// outlive the routine.
Zr::Engine::Routine PacedWait(const Zr::Engine::World& world, const bool& speedUp, const bool& skip,
                              const float& multiplier, float seconds) {
  for (float elapsed = 0.0f; elapsed < seconds && !skip;) {
    elapsed += PacedStep(world, speedUp, multiplier);
    co_await Zr::Engine::NextFrame{};
  }
}

}  // namespace ZibbleRaiders::UI::Animation
