#pragma once
// Behaviours of entity view templates that react to the entity they show.
#include <memory>
#include <string>
#include <unordered_map>

#include <Engine/AssetRef.h>
#include <Engine/GameObject.h>
#include <Engine/Material.h>
#include <Engine/Particles.h>
#include <Engine/Ref.h>
#include <Engine/Renderer.h>
#include <Engine/Transform.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <Zr/Reflection.h>
#include <glm/vec3.hpp>
#include <vector>

#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>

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
  // For a view made without injection.
  void SetGameplayManager(std::shared_ptr<Managers::IGameplayManager> manager) {
    m_gameplayManager = std::move(manager);
  }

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

// Objects shown while the entity is enabled, or while it is not; renderers switching between
// two materials; a sound when the state changes.
class EnablerView : public EntityViewBehaviour {
 public:
  // Objects are named by their path below the view's object (templates read references only as
  // a component's own fields); the path is resolved when the view wakes.
  struct GameObjectActivation {
    std::string gameObject;
    Zr::Engine::Ref<Zr::Engine::GameObject> target;
    bool activeWhenEnabled = true;
    static void Reflect(Zr::ClassBuilder<GameObjectActivation>& c);
  };
  struct RendererMaterial {
    std::string renderer;
    Zr::Engine::Ref<Zr::Engine::Renderer> target;
    Zr::Engine::AssetRef<Zr::Engine::Material> enabledMaterial;
    Zr::Engine::AssetRef<Zr::Engine::Material> disabledMaterial;
    static void Reflect(Zr::ClassBuilder<RendererMaterial>& c);
  };

  void OnEntityInstantiated(Simkit::SessionRunner* game) override;
  void ChangeState(bool enabled, bool playAudio);
  void SetAudioPlayer(std::shared_ptr<Audio::IAudioPlayer> player) { m_audioPlayer = std::move(player); }
  // Loads the materials and the sound it names; throws naming the one that fails.
  void LoadViewAssets();
  static void Reflect(Zr::ClassBuilder<EnablerView>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::vector<GameObjectActivation> m_gameObjectActivation;
  std::vector<RendererMaterial> m_rendererMaterials;
  bool m_playAudioOnInit = false;
  std::string m_audio;
  std::shared_ptr<Audio::IAudioPlayer> m_audioPlayer;
  std::shared_ptr<const Audio::AudioEvent> m_audioEvent;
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

// Thruster flames and ground dust under every hover thruster, and the emissive glow, all
// following the vehicle's hover power in the predicted frame.
class HoverVehicleView : public EntityViewBehaviour {
 public:
  void LoadViewAssets();
  const std::vector<Zr::Engine::Ref<Zr::Engine::ParticleSystem>>& ThrusterParticles() const {
    return m_thrusterParticles;
  }
  const std::vector<Zr::Engine::Ref<Zr::Engine::ParticleSystem>>& GroundDustParticles() const {
    return m_groundDustParticles;
  }
  // Runs the per-frame step now (the engine calls it after the animation step).
  void Refresh() { LateUpdate(); }
  static void Reflect(Zr::ClassBuilder<HoverVehicleView>& c);

 protected:
  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;

 private:
  std::string m_thrusterParticlesTemplate;
  std::string m_groundDustParticlesTemplate;
  std::vector<Zr::Engine::Ref<Zr::Engine::Renderer>> m_emissiveRenderers;
  float m_thrusterParticleRateOverTime = 0.0f;
  float m_dustParticleRateOverTime = 0.0f;
  std::vector<Zr::Engine::Ref<Zr::Engine::ParticleSystem>> m_thrusterParticles;
  std::vector<Zr::Engine::Ref<Zr::Engine::ParticleSystem>> m_groundDustParticles;
  float m_emission = 0.0f;
  Zr::Engine::Ref<VehicleView> m_vehicleView;
  Simkit::FP m_prevHoverPower = Simkit::FP::FromInt(-1);
  bool m_thrustersMade = false;
};

// A respawn countdown over a spawn point: shown while the point waits to spawn again, for its own
// team or a neutral point, near the camera.
class SpawnpointView : public EntityViewBehaviour {
 public:
  void OnEntityInstantiated(Simkit::SessionRunner* game) override;
  bool ShouldEnable(Simkit::Frame& frame, const Simulation::Spawnpoint& spawnpoint) const;
  // The share of the delay that has passed, as the timer shows it.
  float FillAmount() const { return m_fillAmount; }
  void SetTeamColors(std::shared_ptr<Items::Settings::ITeamColors> colors) {
    m_teamColors = std::move(colors);
  }
  // Runs the per-frame step now.
  void Refresh() { LateUpdate(); }
  static void Reflect(Zr::ClassBuilder<SpawnpointView>& c);

 protected:
  void LateUpdate() override;

 private:
  void RefreshTimer(const Simulation::Spawnpoint& spawnpoint);
  const Zr::Engine::Transform* CameraTransform() const;

  Zr::Engine::Ref<Zr::Engine::Renderer> m_timerImage;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_timerRoot;
  float m_cullDistance = 30.0f;
  Simkit::SessionRunner* m_game = nullptr;
  bool m_bound = false;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  float m_fillAmount = 0.0f;
};

// The target zone of a mortar strike: sized by its explosion's radius and tinted by team.
class MortarStrikeZoneView : public EntityViewBehaviour {
 public:
  void OnEntityInstantiated(Simkit::SessionRunner* game) override;
  void SetTeamColors(std::shared_ptr<Items::Settings::ITeamColors> colors) {
    m_teamColors = std::move(colors);
  }
  static void Reflect(Zr::ClassBuilder<MortarStrikeZoneView>& c);

 private:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_zoneTransform;
  Zr::Engine::Ref<Zr::Engine::ParticleSystem> m_smokeParticleSystem;
  Zr::Engine::Ref<Zr::Engine::Renderer> m_areaCircleRenderer;
  Zr::Engine::Ref<Zr::Engine::Renderer> m_dottedOutlineRenderer;
  // The entity prototype holding the strike's explosion.
  uint64_t m_explosionPrototype = 0;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
};

// Each time its pooled object is handed out, another object from the same pools at its pose.
class InstantiateOnStart : public Zr::Engine::Behaviour, public GOCS::IComponent {
 public:
  std::string TemplateToInstantiate;
  Zr::Engine::Ref<Zr::Engine::GameObject> SetParent;
  void OnCreated(GOCS::GOCSystem& gocs) override;
  static void Reflect(Zr::ClassBuilder<InstantiateOnStart>& c);
};

// A part of an entity view below its root.
class EntityViewSubComponent : public Zr::Engine::Behaviour {
 public:
  Simkit::EntityView* EntityView() const;
  Simkit::EntityRef EntityRef() const;
  static void Reflect(Zr::ClassBuilder<EntityViewSubComponent>& c);
};

// A part of a view that the effects move onto the view of its entity's target.
class ChildOfTargetReferenceView : public EntityViewSubComponent {
 public:
  static void Reflect(Zr::ClassBuilder<ChildOfTargetReferenceView>& c);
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
