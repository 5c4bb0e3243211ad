#pragma once
// Behaviours of entity view templates that react to the entity they show.
#include <memory>
#include <string>
#include <unordered_map>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/EntityViews/EntityView.h"

namespace ZibbleRaiders {

// Dresses a character's view in its class outfit (the class configuration's DefaultOutfit, an
// object template) each time the view is bound, so a pooled view shows the class of the
// character it is bound to now. The outfit of each class is made once and kept switched off
// while another class is shown.
class PlayerSkinController : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void OnEntityInstantiated(Simkit::SessionRunner* game);
  void OnEntityDestroyed(Simkit::SessionRunner* game);
  // Clears what the view showed before and adds the class outfit of the entity in the frame.
  void ApplyFrom(const Simkit::Frame& frame, Simkit::EntityRef entity);
  void ClearOutfit();
  void AddOutfit(const std::string& address);
  Zr::Engine::GameObject* CurrentOutfit() const { return m_current.Get(); }

  static void Reflect(Zr::ClassBuilder<PlayerSkinController>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Zr::Engine::Ref<Simkit::EntityView> m_view;
  std::unordered_map<std::string, Zr::Engine::Ref<Zr::Engine::GameObject>> m_outfits;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_current;
};

}  // namespace ZibbleRaiders
