#pragma once
// Groups of interface elements faded, switched off for interaction or made transparent to
// pointers as a whole.
#include "Engine/GameObject.h"

namespace Zr::Engine::UI {

// Told when a canvas group at or above it changes (its flags, its enabled state, or a move of
// the element to another parent, which the element notices itself).
class ICanvasGroupListener {
 public:
  virtual ~ICanvasGroupListener() = default;
  virtual void OnCanvasGroupChanged() = 0;
};

class CanvasGroup final : public Behaviour {
 public:
  float Alpha() const noexcept { return m_alpha; }
  void SetAlpha(float alpha) noexcept { m_alpha = alpha; }
  bool Interactable() const noexcept { return m_interactable; }
  void SetInteractable(bool interactable);
  bool BlocksRaycasts() const noexcept { return m_blocksRaycasts; }
  void SetBlocksRaycasts(bool blocks);
  bool IgnoreParentGroups() const noexcept { return m_ignoreParentGroups; }
  void SetIgnoreParentGroups(bool ignore);

  // Walking up from `object`, its groups in component order: an enabled group that is not
  // interactable forbids; a group that ignores its parents ends the walk allowing.
  static bool AllowsInteraction(const GameObject& object);
  // The same walk for pointers: an enabled group that does not block raycasts lets them through.
  static bool BlocksRaycastsAt(const GameObject& object);
  // The product of the enabled groups' alpha up to the first that ignores its parents.
  static float CombinedAlpha(const GameObject& object);

  static void Reflect(Zr::ClassBuilder<CanvasGroup>& c);

 protected:
  void OnEnable() override { NotifyChanged(); }
  void OnDisable() override { NotifyChanged(); }

 private:
  void NotifyChanged();
  float m_alpha = 1.0f;
  bool m_interactable = true;
  bool m_blocksRaycasts = true;
  bool m_ignoreParentGroups = false;
};

}  // namespace Zr::Engine::UI
