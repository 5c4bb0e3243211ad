#pragma once
// Weapon views: every weapon and utility a character carries is held by its character's skin in
// hand or stashed, hidden in the authored character states, and plays its sounds and shot
// effects.
#include <memory>
#include <string>
#include <vector>

#include <Engine/Particles.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Audio/GameplayAudio.h>
#include <ZibbleRaiders/Character/PlayerSkin.h>
#include <ZibbleRaiders/EntityViews/CustomEntityViews.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Effects {

// A shot's sound and particles, played once per shot.
class AudioVisualEffect final : public Zr::Engine::Behaviour {
 public:
  std::string Audio;  // a sound event's address
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> AutoFindParticleSystems;
  void PlayOnce(::ZibbleRaiders::Audio::IAudioPlayer* player);
  static void Reflect(Zr::ClassBuilder<AudioVisualEffect>& c);

 private:
  bool m_collected = false;
  std::vector<Zr::Engine::ParticleSystem*> m_particleSystems;
};

class WeaponView final : public EntityViews::CustomEntityViewComponentOf<WeaponView> {
 public:
  std::string StartAudio, LoopingAudio, EndAudio;
  float LoopingAudioFadeInSpeed = 30.0f;
  float LoopingAudioFadeOutSpeed = 15.0f;
  std::string AimAudio, ReloadStartAudio, ReloadEndAudio;
  std::vector<Zr::Engine::Ref<Character::WeaponModel>> WeaponModels;
  std::string ActivateEffectTemplate;
  bool HideDuringReload = false;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> HideDuringReloadSceneObjects;

  Simulation::WeaponState PrevState = Simulation::WeaponState::Idle;
  bool WasReloading = false;
  Zr::Engine::Ref<Character::PlayerSkin> OwnerPlayerSkin;
  std::shared_ptr<Audio::AudioHandle> LoopingAudioHandle;
  bool Initialized = false;

  // The muzzle of a model, else the view's own transform.
  Zr::Engine::Transform* MuzzleOf(int modelIndex) const;
  void OnViewDestroyed() override;
  static void Reflect(Zr::ClassBuilder<WeaponView>& c);
};

// Spins a barrel while its weapon view is not idle, speeding up and slowing down at the authored
// rates (degrees per second, and per second squared).
class WeaponRotateBarrelWhenShooting final : public Zr::Engine::Behaviour, public GOCS::IComponent {
 public:
  Zr::Engine::Ref<Zr::Engine::Transform> Barrel;
  float MaxSpeed = 720.0f;
  float Acceleration = 1440.0f;
  float Deceleration = 360.0f;
  void OnAwake(GOCS::GOCSystem& gocs) override;
  float Speed() const noexcept { return m_speed; }
  // One rendered frame.
  void Step(float deltaTime);
  static void Reflect(Zr::ClassBuilder<WeaponRotateBarrelWhenShooting>& c);

 protected:
  void Update() override;

 private:
  WeaponView* m_view = nullptr;
  float m_speed = 0.0f;
};

class WeaponViewSystem final : public EntityViews::ViewSystem<WeaponView>,
                               public Kelvora::DependencyInjection::IInject {
 public:
  std::int32_t m_weaponStashedStates = 0;  // CharacterState flags
  std::int32_t m_weaponsHiddenStates = 0;  // CharacterState flags
  std::string m_overheatVfx;

  void ViewSystemInit() override;
  void ViewSystemDestroy() override;
  void ViewComponentTick(Simkit::Frame& frame, WeaponView& c) override;
  void ViewComponentDestroyed(WeaponView& c) override;
  void OnEntityShoot(Simkit::Frame& frame, Simkit::EntityRef weapon, int shotCount, const int* originIndexes);

  void SetServices(std::shared_ptr<Audio::IAudioPlayer> player,
                   std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_audioPlayer = std::move(player);
    m_gameplayManager = std::move(gameplay);
  }
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  static void Reflect(Zr::ClassBuilder<WeaponViewSystem>& c);

 private:
  void Play(const std::string& address, WeaponView& view);
  void StateChanged(WeaponView& view, Simulation::WeaponState from, Simulation::WeaponState to);
  void LoopSound(WeaponView& view, bool shooting, float deltaTime);
  std::shared_ptr<const Audio::AudioEvent> EventFor(const std::string& address);
  std::shared_ptr<Audio::IAudioPlayer> m_audioPlayer;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Audio::AudioEventCache m_events;
  bool m_subscribed = false;
};

}  // namespace ZibbleRaiders::Effects
