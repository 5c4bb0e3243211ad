/*
 * Plays background music track after track on the audio source of its game object and fades the
 * volume on game events. OnEnable routes the source to the mixer and starts the authored playlist;
 * without one, Update keeps asking the running session's map for its list. Update polls the source
 * each frame and moves to the next track when it has stopped, while tracks that failed to load are
 * remembered and skipped. The gameplay and menu variants call the base OnEnable first and the base
 * OnDisable last, and use m_listening to keep their event registrations paired.
 */
#include "ZibbleRaiders/Audio/MusicSystem.h"

#include "ZibbleRaiders/Audio/AudioEvent.h"

#include <ZibbleRaiders/Events/AdEvents.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/RewardWheelEvents.h>
#include <ZibbleRaiders/Events/TutorialEvents.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

#include <Engine/World.h>

#include <simkit/Session.h>

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <algorithm>

namespace ZibbleRaiders::Audio {

namespace Sim = ZibbleRaiders::Simulation;

void MusicPlayList::Reflect(Zr::ClassBuilder<MusicPlayList>& c) {
  c.Name("ZibbleRaiders.Audio.MusicPlayList").Field<&MusicPlayList::m_musics>("m_musics");
}

// The result points into m_musics, so it is valid only while the playlist lives and its vector is
// unchanged. The empty check must come first: size() - 1 on an empty list would wrap to the
// largest size_t.
const Zr::Engine::AssetRef<Zr::Engine::AudioClip>* MusicPlayList::GetRandomMusic(
    std::minstd_rand& random) const {
  if (m_musics.empty()) return nullptr;
  return &m_musics[std::uniform_int_distribution<std::size_t>(0, m_musics.size() - 1)(random)];
}

// Content sets the address under the name "m_playlist", although the member is m_playlistAddress.
// The class is registered as abstract, so only the derived behaviours are meant to be created.
void MusicSystem::Reflect(Zr::ClassBuilder<MusicSystem>& c) {
  c.Name("ZibbleRaiders.Audio.MusicSystem")
      .Base<Zr::Engine::Behaviour>()
      .Abstract()
      .NoConstructor()
      .Field<&MusicSystem::m_playlistAddress>("m_playlist");
}

void GameplayMusicSystem::Reflect(Zr::ClassBuilder<GameplayMusicSystem>& c) {
  c.Name("ZibbleRaiders.Audio.GameplayMusicSystem").Base<MusicSystem>();
}

void MenuMusicSystem::Reflect(Zr::ClassBuilder<MenuMusicSystem>& c) {
  c.Name("ZibbleRaiders.Audio.MenuMusicSystem").Base<MusicSystem>();
}

// Looks the component up again whenever the cached reference yields null, so a source added after
// OnEnable is still found by a later Update.
Zr::Engine::AudioSource* MusicSystem::Source() {
  if (!m_audioSource.Get()) m_audioSource = GetGameObject().GetComponent<Zr::Engine::AudioSource>();
  return m_audioSource.Get();
}

// Reads only the cached reference, as a const method cannot refresh it: the answer is false until
// Source() has found the component.
bool MusicSystem::IsPlaying() const {
  auto* source = m_audioSource.Get();
  return source && source->IsPlaying();
}

void MusicSystem::OnEnable() {
  auto* source = Source();
  if (!source) {
    GetWorld().Log().Error(fmt::format("The music '{0}' has no audio source", Name()));
    return;
  }
  // Music goes through the mixer's music group, the player's own mixer (the one the volume
  // settings write).
  try {
    auto settings =
        GetWorld().Assets().Load<Zr::Engine::ObjectAsset>(AudioSettings::Address)->As<AudioSettings>();
    auto mixer = settings ? settings->AudioMixer().Get(GetWorld().Assets()) : nullptr;
    auto groups = mixer ? mixer->FindMatchingGroups("Music")
                        : std::vector<std::shared_ptr<Zr::Engine::AudioMixerGroup>>{};
    // Without settings, a mixer or a matching group the source gets a null group and the music
    // still plays. Only an exception leaves the previous routing in place.
    source->SetOutputAudioMixerGroup(groups.empty() ? nullptr : groups.front());
  } catch (const std::exception& e) {
    GetWorld().Log().Error(fmt::format("The music '{0}' plays outside the mixer: {1}", Name(), e.what()));
  }
  // With no address m_playlist stays null, which is what makes Update turn to the map's music. A
  // playlist that fails to load below ends the same way.
  if (m_playlistAddress.empty()) return;
  try {
    InitPlaylist(GetWorld().Assets().Load<Zr::Engine::ObjectAsset>(m_playlistAddress)->As<MusicPlayList>());
  } catch (const std::exception& e) {
    GetWorld().Log().Error(
        fmt::format("The playlist '{0}' cannot be played: {1}", m_playlistAddress, e.what()));
    return;
  }
  PickRandomTrack();
  Play();
}

// Drops the list and the map's asset handle, and clears the lookup flag so that the next enable
// may ask the map again. The track index and failed tracks stay until InitPlaylist resets them.
void MusicSystem::OnDisable() {
  if (m_playlistAssetRef) m_playlistAssetRef->Release();
  m_playlistAssetRef.reset();
  m_playlist.reset();
  m_mapLookupFailed = false;
}

void MusicSystem::Update() {
  if (!Source() || IsPlaying()) return;
  if (!m_playlist && !TryGetPlaylistFromMap()) return;
  if (!m_playlist || m_playlist->Musics().empty()) return;
  // A list none of whose tracks plays is given up.
  if (m_failedTracks.size() >= m_playlist->Musics().size()) return;
  // After a map lookup this steps once past the random pick before playing. The start is still
  // uniformly random, since adding one modulo the size only shifts the draw.
  ChangeTrack();
}

// Failures belong to one list, so a new list starts with none. A null list is accepted here;
// PickRandomTrack, Play and Update each check for it.
void MusicSystem::InitPlaylist(std::shared_ptr<const MusicPlayList> playlist) {
  m_playlist = std::move(playlist);
  m_trackIndex = 0;
  m_failedTracks.clear();
}

void MusicSystem::PickRandomTrack() {
  if (!m_playlist || m_playlist->Musics().empty()) return;
  // Both bounds are inclusive: three tracks give an index from 0 to 2.
  m_trackIndex =
      std::uniform_int_distribution<int>(0, static_cast<int>(m_playlist->Musics().size()) - 1)(m_random);
}

void MusicSystem::ChangeTrack() {
  if (!m_playlist || m_playlist->Musics().empty()) return;
  // Wraps at the end: with three tracks, index 2 becomes (2 + 1) % 3 = 0. The index advances even
  // if Play then fails, so the next Update tries another track.
  m_trackIndex = (m_trackIndex + 1) % static_cast<int>(m_playlist->Musics().size());
  Play();
}

void MusicSystem::Play() {
  auto* source = Source();
  if (!source || !m_playlist || m_playlist->Musics().empty()) return;
  const auto& track =
      m_playlist->Musics()[static_cast<std::size_t>(m_trackIndex) % m_playlist->Musics().size()];
  // A track that failed before is skipped without another load or log line; the source stays
  // silent this frame and Update moves on.
  if (m_failedTracks.count(track.Address())) return;
  std::shared_ptr<Zr::Engine::AudioClip> clip;
  try {
    clip = track.Get(GetWorld().Assets());
  } catch (const std::exception& e) {
    // Once: the next frames try the next tracks and come back to this one.
    GetWorld().Log().Error(
        fmt::format("The music track '{0}' cannot be played: {1}", track.Address(), e.what()));
  }
  // Reached after an exception and also when the load gives a null clip, so both count towards
  // giving the list up.
  if (!clip) {
    m_failedTracks.insert(track.Address());
    return;
  }
  source->SetClip(std::move(clip));
  // A looping source would never stop, and Update relies on the stop to change tracks. The volume
  // is not set here, so the level left by a fade is not reset for the next track.
  source->SetLoop(false);
  source->Play();
}

// The early returns for a missing session, config or app leave m_mapLookupFailed unset, so Update
// asks again next frame. Once the map has answered with no music or an error, the flag ends the
// asking until OnDisable.
bool MusicSystem::TryGetPlaylistFromMap() {
  if (m_mapLookupFailed) return false;
  Simkit::SessionRunner* game = Game();
  if (!game || !game->Verified()) return false;
  const auto* config = static_cast<const Sim::RuntimeConfig*>(game->RuntimeConfig());
  auto app = Settings::AppConfig::Instance();
  if (!config || !app) return false;
  try {
    const MapDef& map = app->AllMaps.GetMapDef(config->Map);
    // A map without music is a valid choice, so it is remembered but not logged.
    if (map.Music.empty()) {
      m_mapLookupFailed = true;
      return false;
    }
    auto handle = GetWorld().Assets().LoadAsync<Zr::Engine::ObjectAsset>(map.Music);
    // Blocks this frame until the asset is loaded or has failed; a null result carries its reason
    // in handle.Error().
    auto asset = handle.WaitForCompletion();
    if (!asset) throw Zr::InvalidOperationException(handle.Error());
    auto playlist = asset->As<MusicPlayList>();
    if (!playlist) throw Zr::InvalidCastException(fmt::format("'{0}' is not a music playlist", map.Music));
    // Kept only once the cast has succeeded, and released in OnDisable.
    m_playlistAssetRef = handle;
    InitPlaylist(std::move(playlist));
  } catch (const std::exception& e) {
    // Once per match: the map's music does not come back by asking every frame.
    m_mapLookupFailed = true;
    GetWorld().Log().Error(fmt::format("The map's music cannot be played: {0}", e.what()));
    return false;
  }
  PickRandomTrack();
  return true;
}

void MusicSystem::Fade(float targetVolume, float duration) {
  StartRoutine(FadeRoutine(targetVolume, duration));
}

Zr::Engine::Routine MusicSystem::FadeRoutine(float target, float duration) {
  float t = GetWorld().Time().DeltaTime;
  while (t < duration && IsPlaying()) {
    auto* source = m_audioSource.Get();
    const float volume = source->Volume();
    source->SetVolume(volume + (target - volume) * std::clamp(t / duration, 0.0f, 1.0f));
    // The source is fetched again after each wait, behind a new IsPlaying check, because it may
    // have gone in between.
    co_await Zr::Engine::NextFrame{};
    t += GetWorld().Time().DeltaTime;
  }
  // A fade ends early, short of its target, once the music has stopped.
  if (IsPlaying()) m_audioSource.Get()->SetVolume(target);
}

void GameplayMusicSystem::OnEnable() {
  MusicSystem::OnEnable();
  m_subscriptions.push_back(Simkit::SessionCallbacks::SubscribeGameStarted(
      [this](Simkit::SessionRunner& game) { m_game = &game; }));
  m_subscriptions.push_back(
      Simkit::SessionCallbacks::SubscribeGameDestroyed([this](Simkit::SessionRunner& game) {
        // Only the remembered session clears the pointer, so the end of an older session does not
        // drop a newer one.
        if (m_game == &game) m_game = nullptr;
      }));
  // The win or lose screen silences the music within half a second, and the End state brings it
  // back to full volume over two seconds.
  m_modeSubscription = Simkit::SessionCallbacks::Events().Subscribe<Sim::EventGameModeStateChanged>(
      this, [this](const Sim::EventGameModeStateChanged& e, const Simkit::EventInfo&) {
        if (!IsPlaying()) return;
        if (e.NextState == Sim::GameModeState::WinLose)
          Fade(0.0f, 0.5f);
        else if (e.NextState == Sim::GameModeState::End)
          Fade(1.0f, 2.0f);
      });
  if (!m_listening) {
    m_listening = true;
    Managers::EventManager::RegisterHandler<Tutorial::EventShowTutorialVictoryScreen>(
        Kelvora::Events::Abstractions::EventHandlers<Tutorial::EventShowTutorialVictoryScreen>::Handler::Bind<
            &GameplayMusicSystem::OnTutorialVictory>(this));
  }
}

void GameplayMusicSystem::OnTutorialVictory(Tutorial::EventShowTutorialVictoryScreen&) {
  if (IsPlaying()) Fade(0.0f, 0.5f);
}

// Unregistering binds the same method and object again to name the handler that OnEnable added.
// m_game is only borrowed, so it is cleared and not freed.
void GameplayMusicSystem::OnDisable() {
  if (m_listening) {
    m_listening = false;
    Managers::EventManager::UnregisterHandler<Tutorial::EventShowTutorialVictoryScreen>(
        Kelvora::Events::Abstractions::EventHandlers<Tutorial::EventShowTutorialVictoryScreen>::Handler::Bind<
            &GameplayMusicSystem::OnTutorialVictory>(this));
  }
  Simkit::SessionCallbacks::Events().Unsubscribe(m_modeSubscription);
  m_subscriptions.clear();
  m_game = nullptr;
  MusicSystem::OnDisable();
}

namespace {
template <class E>
using BusHandler = typename Kelvora::Events::Abstractions::EventHandlers<E>::Handler;
using Ads = ZibbleRaiders::Managers::EventManager;
}  // namespace

void MenuMusicSystem::OnEnable() {
  MusicSystem::OnEnable();
  // The base has already restarted the music at this point; the flag only keeps the handlers from
  // being added twice.
  if (m_listening) return;
  m_listening = true;
  Events::RewardWheelSpinEvents::OnStart() +=
      Zr::Delegate<void()>::Bind<&MenuMusicSystem::OnWheelStart>(this);
  Events::RewardWheelSpinEvents::OnComplete() +=
      Zr::Delegate<void()>::Bind<&MenuMusicSystem::OnWheelComplete>(this);
  using namespace ZibbleRaiders::Managers;
  Ads::RegisterHandler<EventOnAdOpened>(
      BusHandler<EventOnAdOpened>::Bind<&MenuMusicSystem::OnAdOpened<EventOnAdOpened>>(this));
  Ads::RegisterHandler<EventInterstitialOnAdClosed>(
      BusHandler<EventInterstitialOnAdClosed>::Bind<
          &MenuMusicSystem::OnAdClosed<EventInterstitialOnAdClosed>>(this));
  Ads::RegisterHandler<EventRewardedOnAdClosed>(
      BusHandler<EventRewardedOnAdClosed>::Bind<&MenuMusicSystem::OnAdClosed<EventRewardedOnAdClosed>>(this));
}

// Each removal mirrors one registration in OnEnable, so a handler added there needs its
// counterpart here or it would outlive the enabled state.
void MenuMusicSystem::OnDisable() {
  if (m_listening) {
    m_listening = false;
    Events::RewardWheelSpinEvents::OnStart() -=
        Zr::Delegate<void()>::Bind<&MenuMusicSystem::OnWheelStart>(this);
    Events::RewardWheelSpinEvents::OnComplete() -=
        Zr::Delegate<void()>::Bind<&MenuMusicSystem::OnWheelComplete>(this);
    using namespace ZibbleRaiders::Managers;
    Ads::UnregisterHandler<EventOnAdOpened>(
        BusHandler<EventOnAdOpened>::Bind<&MenuMusicSystem::OnAdOpened<EventOnAdOpened>>(this));
    Ads::UnregisterHandler<EventInterstitialOnAdClosed>(
        BusHandler<EventInterstitialOnAdClosed>::Bind<
            &MenuMusicSystem::OnAdClosed<EventInterstitialOnAdClosed>>(this));
    Ads::UnregisterHandler<EventRewardedOnAdClosed>(
        BusHandler<EventRewardedOnAdClosed>::Bind<&MenuMusicSystem::OnAdClosed<EventRewardedOnAdClosed>>(
            this));
  }
  MusicSystem::OnDisable();
}

// The wheel only halves the music, while an opened ad silences it; both return to full volume over
// two seconds.
void MenuMusicSystem::OnWheelStart() { Fade(0.5f, 0.5f); }
void MenuMusicSystem::OnWheelComplete() { Fade(1.0f, 2.0f); }

template <class E>
void MenuMusicSystem::OnAdOpened(E&) {
  Fade(0.0f, 0.5f);
}
// One body serves the interstitial and the rewarded close events, since the event's content is not
// used.
template <class E>
void MenuMusicSystem::OnAdClosed(E&) {
  Fade(1.0f, 2.0f);
}

}  // namespace ZibbleRaiders::Audio
