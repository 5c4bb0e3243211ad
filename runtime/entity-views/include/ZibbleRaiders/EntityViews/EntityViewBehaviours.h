#pragma once
// Behaviours of entity view templates that react to the entity they show.
#include <memory>
#include <string>
#include <unordered_map>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <Zr/Reflection.h>
#include <glm/vec3.hpp>
#include <vector>

#include "ZibbleRaiders/EntityViews/EntityView.h"

namespace ZibbleRaiders {

// What the view behaviours share: the kit view on their object (or, for sub-components, in its
// parents), whose two events they follow from their creation to their destruction, and the
// frame a binding reads (the running game's verified frame, else the binding pass's).
class EntityViewBehaviour : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Simkit::EntityView* EntityView() const { return m_view.Get(); }
  Simkit::EntityRef EntityRef() const {
    return m_view.Get() != nullptr ? m_view.Get()->EntityRef : Simkit::EntityRef{};
  }
  virtual void OnEntityInstantiated(Simkit::SessionRunner* /*game*/) {}
  virtual void OnEntityDestroyed(Simkit::SessionRunner* /*game*/) {}
  Managers::IGameplayManager* GameplayManager() const { return m_gameplayManager.get(); }

  static void Reflect(Zr::ClassBuilder<EntityViewBehaviour>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;
  const Simkit::Frame* VerifiedFrame(Simkit::SessionRunner* game) const;
  Simkit::Frame* PredictedFrame() const;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;

 private:
  void Instantiated(Simkit::SessionRunner* game) { OnEntityInstantiated(game); }
  void Destroyed(Simkit::SessionRunner* game) { OnEntityDestroyed(game); }
  Zr::Engine::Ref<Simkit::EntityView> m_view;
};

// Vehicles and buildables announce their views on the client event bus.
class VehicleView : public EntityViewBehaviour {
 public:
  void OnEntityInstantiated(Simkit::SessionRunner* game) override;
  void OnEntityDestroyed(Simkit::SessionRunner* game) override;
  static void Reflect(Zr::ClassBuilder<VehicleView>& c);
};
class BuildableView : public EntityViewBehaviour {
 public:
  void OnEntityInstantiated(Simkit::SessionRunner* game) override;
  void OnEntityDestroyed(Simkit::SessionRunner* game) override;
  static void Reflect(Zr::ClassBuilder<BuildableView>& c);
};

// The capture area, sized by the point's radius, hidden while the point is finished or locked.
class CapturePointView : public EntityViewBehaviour {
 public:
  void OnEntityInstantiated(Simkit::SessionRunner* game) override;
  void UpdateFrom(const Simkit::Frame& frame);
  static void Reflect(Zr::ClassBuilder<CapturePointView>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_captureAreaTransform;
};

// Objects shown while the entity is enabled, or while it is not.
class EnablerView : public EntityViewBehaviour {
 public:
  void OnEntityInstantiated(Simkit::SessionRunner* game) override;
  void ChangeState(bool enabled);
  static void Reflect(Zr::ClassBuilder<EnablerView>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_activeWhenEnabled;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_activeWhenDisabled;
};

// Propellers tilted by the drone's velocity in its own space.
class DroneView : public EntityViewBehaviour {
 public:
  static void Reflect(Zr::ClassBuilder<DroneView>& c);

 protected:
  void LateUpdate() override;

 private:
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_propellerTransforms;
  glm::vec3 m_rotationByVelocity{1.0f, 0.0f, 1.0f};
};

// An effect from the pools where the entity is triggered, and one on whatever triggered it.
class EntityTriggerView : public EntityViewBehaviour {
 public:
  void OnEntityInstantiated(Simkit::SessionRunner* game) override;
  void OnEntityDestroyed(Simkit::SessionRunner* game) override;
  static void Reflect(Zr::ClassBuilder<EntityTriggerView>& c);

 private:
  void OnTriggered(const Simulation::EventEntityTriggered& e);
  std::string m_visualEffectTemplate;
  std::string m_triggererEffectTemplate;
  Simkit::EntityRef m_subscribed{};
};

// An object from the pools where the entity died.
class InstantiateOnDeath : public EntityViewBehaviour {
 public:
  static void Reflect(Zr::ClassBuilder<InstantiateOnDeath>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::string m_entityToInstantiate;
  uint64_t m_subscription = 0;
};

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
