#pragma once
// The match's sounds: the gameplay audio system plays the sounds of vehicles, kills and damage
// from the simulation's events and the sounds pooled objects carry; the vehicle audio system runs
// each vehicle view's engine loop from the predicted frame. Both are view-side systems of the
// match set-up, alive for one match. Main thread only.
#include <ZibbleRaiders/EntityViews/ViewEvents.h>
#include "ZibbleRaiders/Audio/AudioEvent.h"
#include "ZibbleRaiders/Audio/AudioHandle.h"

#include <ZibbleRaiders/GOCS/GameplaySystems.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>

#include <Engine/GameObject.h>
#include <Kelvora/DependencyInjection/IInject.h>

#include <Zr/Reflection.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Simkit {
class EntityView;
}
namespace ZibbleRaiders::Simulation {
struct DamageInfo;
}

namespace ZibbleRaiders::Audio {

// Sound events by address, loaded once; an address that is not a sound event is logged once and
// is none from then on.
class AudioEventCache {
 public:
  explicit AudioEventCache(Zr::Engine::World& world) : m_world(&world) {}
  AudioEventCache() = default;
  void SetWorld(Zr::Engine::World& world) { m_world = &world; }
  std::shared_ptr<const AudioEvent> Get(const std::string& address);

 private:
  Zr::Engine::World* m_world = nullptr;
  std::map<std::string, std::shared_ptr<const AudioEvent>> m_events;
};

// The match's shared sounds (a settings object; each entry a sound event's address).
class CommonAudioConfig {
 public:
  std::string m_vehicleEnterAudio;
  std::string m_vehicleSpawnAudio;
  std::string m_killconfirmationAudio;
  std::string m_overheatAudio;  // no system plays it
  static void Reflect(Zr::ClassBuilder<CommonAudioConfig>& c);
};

// What the gameplay sounds need of a character's view: its look's death sounds and its own
// damage sound (the character's audio controller implements it).
class ICharacterAudio {
 public:
  virtual ~ICharacterAudio() = default;
  virtual std::shared_ptr<const AudioEvent> DeathAudio() = 0;
  virtual std::shared_ptr<const AudioEvent> DeathScreamAudio() = 0;
  virtual void PlayTakeDamageSound() = 0;
};

// Pooled markers: a sound played where the object is handed out, and a loop that follows it
// until it returns to its pool.
class OnStartPlaySound final : public Zr::Engine::Behaviour {
 public:
  std::string audioEvent;
  static void Reflect(Zr::ClassBuilder<OnStartPlaySound>& c);
};

class OnStartPlayLoopSound final : public Zr::Engine::Behaviour {
 public:
  std::string audioEvent;
  // The running loop's voice, if any.
  std::shared_ptr<::ZibbleRaiders::Audio::AudioHandle> AudioHandle;
  static void Reflect(Zr::ClassBuilder<OnStartPlayLoopSound>& c);
};

// On vehicle view templates: the engine loop and how it follows the vehicle.
class VehicleAudio final : public Zr::Engine::Behaviour {
 public:
  struct Target {
    float Pitch = 0.0f;
    float Volume = 0.0f;
  };
  // Where the engine heads: idle at the lowest pitch and volume; moving by the horizontal speed
  // as a fraction of the forward maximum (pitch unclamped, volume clamped); empty silent.
  Target TargetFor(Simulation::VehicleState state, float speedFraction) const;
  // One view update toward the target: the volume rises quickly and falls at 0.5 per second;
  // the pitch rises at 2 and falls at 1 per second.
  void StepToward(const Target& target, float deltaTime);

  std::string engineAudio;
  float minPitch = 0.5f;
  float maxPitch = 2.0f;
  float minVolume = 0.75f;
  float maxVolume = 1.0f;
  std::shared_ptr<AudioHandle> engineAudioHandle;
  Simkit::EntityView* view = nullptr;

  static void Reflect(Zr::ClassBuilder<VehicleAudio>& c);
};

class GameplayAudioSystem final : public GameplaySystemBase,
                                  public Kelvora::DependencyInjection::IInject,
                                  public GOCS::IComponentCreated<OnStartPlaySound>,
                                  public GOCS::IComponentCreated<OnStartPlayLoopSound>,
                                  public GOCS::IComponentDestroyed<OnStartPlayLoopSound> {
 public:
  void OnComponentCreated(OnStartPlaySound* component) override;
  void OnComponentCreated(OnStartPlayLoopSound* component) override;
  void OnComponentDestroyed(OnStartPlayLoopSound* component) override;

  // The event reactions, as the kit's dispatcher calls them.
  void OnVehicleSound(Simkit::EntityRef character);
  void OnCharacterKilled(const Simulation::DamageInfo& damage);
  void OnDamageDealt(const Simulation::DamageInfo& damage);
  // A vehicle's view was bound: its spawn sound plays where the vehicle stands.
  void OnVehicleInit(::ZibbleRaiders::EventVehicleInit& e);

  // For the composition of tests and tools that make the system themselves.
  void SetServices(std::shared_ptr<IAudioPlayer> player,
                   std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_audioPlayer = std::move(player);
    m_gameplayManager = std::move(gameplay);
  }
  void SetCommonAudio(std::string address) { m_commonAudio = std::move(address); }

  static void Reflect(Zr::ClassBuilder<GameplayAudioSystem>& c);

 protected:
  void SystemInit() override;
  void SystemDestroy() override;

 private:
  // The character's view and its audio controller; null when either is missing.
  Simkit::EntityView* ViewOf(Simkit::EntityRef entity, ICharacterAudio*& audio);
  std::shared_ptr<const AudioEvent> Common(const std::string CommonAudioConfig::*entry);
  void PlayAt(const std::shared_ptr<const AudioEvent>& audioEvent, Zr::Engine::Transform& parent);

  std::shared_ptr<IAudioPlayer> m_audioPlayer;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::string m_commonAudio;  // the CommonAudioConfig's address
  std::shared_ptr<const CommonAudioConfig> m_common;
  bool m_commonLoaded = false;
  AudioEventCache m_events;
  bool m_subscribed = false;
};

class VehicleAudioSystem final : public GameplaySystemBase,
                                 public Kelvora::DependencyInjection::IInject,
                                 public GOCS::IComponentCreated<VehicleAudio>,
                                 public GOCS::IComponentDestroyed<VehicleAudio> {
 public:
  void OnComponentCreated(VehicleAudio* component) override;
  void OnComponentDestroyed(VehicleAudio* component) override;
  // Once per view update, each live vehicle.
  void ComponentUpdate(VehicleAudio& vehicle);

  void SetServices(std::shared_ptr<IAudioPlayer> player,
                   std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_audioPlayer = std::move(player);
    m_gameplayManager = std::move(gameplay);
  }
  const std::vector<Zr::Engine::Ref<VehicleAudio>>& Vehicles() const noexcept { return m_vehicles; }

  static void Reflect(Zr::ClassBuilder<VehicleAudioSystem>& c);

 protected:
  void SystemUpdate() override;

 private:
  std::shared_ptr<IAudioPlayer> m_audioPlayer;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::vector<Zr::Engine::Ref<VehicleAudio>> m_vehicles;
  AudioEventCache m_events;
};

}  // namespace ZibbleRaiders::Audio
