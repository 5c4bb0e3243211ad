#include "ZibbleRaiders/Audio/UIAudioSystem.h"

#include "ZibbleRaiders/Audio/AudioPlayer.h"

#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>

#include <Engine/GameObject.h>
#include <Engine/World.h>

#include <fmt/format.h>

#include <utility>

namespace ZibbleRaiders::Audio {

void UIAudioSystem::Reflect(Zr::ClassBuilder<UIAudioSystem>& c) {
  // Made by the composition root, which gives it the world.
  c.Name("ZibbleRaiders.Audio.UIAudioSystem")
      .Base<UI::IUIAudio>()
      .Base<Systems::ISystem>()
      .Base<Systems::IAlwaysUpdatableSystem>();
}

UIAudioSystem::UIAudioSystem(Zr::Engine::World& world, std::shared_ptr<IAudioPlayer> audioPlayer)
    : m_world(world), m_audioPlayer(std::move(audioPlayer)) {}

UIAudioSystem::~UIAudioSystem() { Destroy(); }

Zr::Delegate<void(const UI::StyleSystem::UIStyle&, const UI::StyleSystem::UIStyle&)>
UIAudioSystem::TransitionHandler() {
  return Zr::Delegate<void(const UI::StyleSystem::UIStyle&,
                           const UI::StyleSystem::UIStyle&)>::Bind<&UIAudioSystem::OnTransitionStart>(this);
}

void UIAudioSystem::Init() {
  if (m_subscribed) return;
  UI::StyleSystem::UIStyleElement::OnTransitionStart() += TransitionHandler();
  m_subscribed = true;
}

void UIAudioSystem::Destroy() {
  // A loop nobody stopped must not play on past the system.
  for (auto& [id, handle] : std::exchange(m_loops, {}))
    if (handle) handle->Free();
  if (!m_subscribed) return;
  UI::StyleSystem::UIStyleElement::OnTransitionStart() -= TransitionHandler();
  m_subscribed = false;
}

void UIAudioSystem::OnTransitionStart(const UI::StyleSystem::UIStyle& previous,
                                      const UI::StyleSystem::UIStyle& target) {
  // The old look's end sound first, then the new look's begin sound.
  PlayUIAudioEvent(previous.EndSound);
  PlayUIAudioEvent(target.BeginSound);
}

Zr::Engine::AudioListener* UIAudioSystem::Listener() {
  if (auto* cached = m_listener.Get()) return cached;
  m_listener = m_world.Subsystem<Zr::Engine::AudioEngine>().Listener();
  return m_listener.Get();
}

std::shared_ptr<AudioHandle> UIAudioSystem::PlayUIAudioEvent(
    const std::shared_ptr<const AudioEvent>& audioEvent) {
  if (!audioEvent || !m_audioPlayer) return nullptr;
  auto* listener = Listener();
  if (!listener) return nullptr;
  return m_audioPlayer->PlayAudioEvent(audioEvent, &listener->GetTransform(), std::nullopt, nullptr);
}

std::shared_ptr<const AudioEvent> UIAudioSystem::EventAt(const std::string& address) {
  if (address.empty()) return nullptr;
  auto [at, added] = m_events.try_emplace(address);
  if (added) {
    try {
      at->second = AudioEvent::Load(m_world.Assets(), address);
    } catch (const std::exception& e) {
      // Once: a screen that names a missing sound would otherwise say so on every press.
      m_world.Log().Error(fmt::format("The interface sound '{0}' cannot be played: {1}", address, e.what()));
    }
  }
  return at->second;
}

void UIAudioSystem::PlayUIAudioEvent(const std::string& address) {
  if (address.empty()) return;
  PlayUIAudioEvent(EventAt(address));
}

std::uint64_t UIAudioSystem::PlayUIAudioLoop(const std::string& address) {
  auto handle = PlayUIAudioEvent(EventAt(address));
  if (!handle) return 0;
  // The voice stays the caller's until it is stopped, whatever the event's clip says: no other
  // sound takes it over, so the stop frees this loop and nothing else.
  handle->SetLoop(true);
  handle->SetCanBeOverridden(false);
  const std::uint64_t id = m_nextLoop++;
  m_loops.emplace(id, std::move(handle));
  return id;
}

void UIAudioSystem::StopUIAudioLoop(std::uint64_t loop) {
  const auto at = m_loops.find(loop);
  if (at == m_loops.end()) return;
  if (at->second) at->second->Free();
  m_loops.erase(at);
}

}  // namespace ZibbleRaiders::Audio
