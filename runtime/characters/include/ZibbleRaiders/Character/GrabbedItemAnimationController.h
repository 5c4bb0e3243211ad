#pragma once
// On the view of a grabbable map item: a small animator that follows the character carrying it,
// in step with the character's own animation, while the grab lasts.
#include <memory>

#include <Engine/Animation.h>
#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Zr/Reflection.h>

namespace Simkit {
class EntityView;
class SessionRunner;
}  // namespace Simkit
namespace ZibbleRaiders::Managers {
class IGameplayManager;
}

namespace ZibbleRaiders::Character {

class CharacterAnimationController;

class GrabbedItemAnimationController final : public Zr::Engine::Behaviour,
                                             public Kelvora::DependencyInjection::IInject {
 public:
  void StartAnimation(CharacterAnimationController& character);
  void StopAnimation();
  void OnEntityInstantiated(Simkit::SessionRunner* game);
  void OnEntityDestroyed(Simkit::SessionRunner*) {}
  bool IsAnimating() const { return m_grabbingCharacter.Alive(); }
  void SetGameplayManager(std::shared_ptr<Managers::IGameplayManager> manager) {
    m_gameplayManager = std::move(manager);
  }
  static void Reflect(Zr::ClassBuilder<GrabbedItemAnimationController>& c);

 protected:
  void Awake() override;
  void Update() override;

 private:
  Zr::Engine::Ref<Zr::Engine::Animator> m_animator;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Simkit::EntityView* m_view = nullptr;
  Zr::Engine::Ref<CharacterAnimationController> m_grabbingCharacter;
};

}  // namespace ZibbleRaiders::Character
