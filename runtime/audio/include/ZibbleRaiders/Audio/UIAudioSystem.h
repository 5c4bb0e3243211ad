#pragma once
// The interface sound system: every screen plays its sounds through it, at the scene's audio
// listener, and it plays the styles' begin and end sounds when a style transition starts. A
// ticked system of the shell (its per-frame tick does nothing). Main thread only.
#include "ZibbleRaiders/Audio/AudioEvent.h"
#include "ZibbleRaiders/Audio/AudioHandle.h"

#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/Settings/ISystem.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyle.h>
#include <ZibbleRaiders/UI/UIAudio.h>

#include <Engine/Audio.h>
#include <Engine/Ref.h>

#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Zr::Engine {
class World;
}

namespace ZibbleRaiders::Audio {

class UIAudioSystem final : public UI::IUIAudio,
                            public Systems::ISystem,
                            public Systems::IAlwaysUpdatableSystem {
 public:
  UIAudioSystem(Zr::Engine::World& world, std::shared_ptr<IAudioPlayer> audioPlayer);
  ~UIAudioSystem() override;

  // Plays the event attached to the listener; null when nothing plays (no event, no listener,
  // or the player plays nothing).
  std::shared_ptr<AudioHandle> PlayUIAudioEvent(const std::shared_ptr<const AudioEvent>& audioEvent);
  // The screens' face: the event by address (loaded once and kept); an empty address is none, and
  // an address that is not a sound event is logged once and plays nothing.
  void PlayUIAudioEvent(const std::string& audioEvent) override;
  // The event's loop attached to the listener, kept until stopped (or until Destroy).
  std::uint64_t PlayUIAudioLoop(const std::string& audioEvent) override;
  void StopUIAudioLoop(std::uint64_t loop) override;
  // The listener, found again when missing or gone.
  Zr::Engine::AudioListener* Listener();

  void Init() override;
  void Destroy() override;
  void UpdateAlways() override {}

  static void Reflect(Zr::ClassBuilder<UIAudioSystem>& c);

 private:
  std::shared_ptr<const AudioEvent> EventAt(const std::string& address);
  void OnTransitionStart(const UI::StyleSystem::UIStyle& previous, const UI::StyleSystem::UIStyle& target);
  Zr::Delegate<void(const UI::StyleSystem::UIStyle&, const UI::StyleSystem::UIStyle&)> TransitionHandler();

  Zr::Engine::World& m_world;
  std::shared_ptr<IAudioPlayer> m_audioPlayer;
  Zr::Engine::Ref<Zr::Engine::AudioListener> m_listener;
  // By address; null for an address that could not be used.
  std::map<std::string, std::shared_ptr<const AudioEvent>> m_events;
  // The loops playing, by the id their caller stops them with.
  std::map<std::uint64_t, std::shared_ptr<AudioHandle>> m_loops;
  std::uint64_t m_nextLoop = 1;
  bool m_subscribed = false;
};

}  // namespace ZibbleRaiders::Audio
