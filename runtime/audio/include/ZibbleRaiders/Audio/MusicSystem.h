#pragma once
// Music: a scene behaviour with its own audio source plays the tracks of a playlist one after
// another. The menu scene holds a MenuMusicSystem with an authored playlist; the match scene holds
// a GameplayMusicSystem that plays the map's playlist and fades with the game mode's state.
#include <Engine/AssetRef.h>
#include <Engine/Assets.h>
#include <Engine/Audio.h>
#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/Routine.h>

#include <simkit/Subscription.h>

#include <Zr/Reflection.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Simkit {
class SessionRunner;
}
namespace ZibbleRaiders::Tutorial {
class EventShowTutorialVictoryScreen;
}

namespace ZibbleRaiders::Audio {

class MusicPlayList {
 public:
  const std::vector<Zr::Engine::AssetRef<Zr::Engine::AudioClip>>& Musics() const noexcept { return m_musics; }
  // One track, uniformly at random; null for an empty list.
  const Zr::Engine::AssetRef<Zr::Engine::AudioClip>* GetRandomMusic(std::minstd_rand& random) const;

  std::vector<Zr::Engine::AssetRef<Zr::Engine::AudioClip>> m_musics;
  static void Reflect(Zr::ClassBuilder<MusicPlayList>& c);
};

class MusicSystem : public Zr::Engine::Behaviour {
 public:
  bool IsPlaying() const;
  // Moves the volume toward `targetVolume` over `duration` seconds while the music plays; fades
  // do not cancel each other.
  void Fade(float targetVolume, float duration);
  // Plays the current track from its start.
  void Play();
  void InitPlaylist(std::shared_ptr<const MusicPlayList> playlist);
  // The next track (after the last the first) and plays it.
  void ChangeTrack();
  // The map's playlist once a match with a verified frame runs; false while there is none.
  bool TryGetPlaylistFromMap();

  const std::shared_ptr<const MusicPlayList>& Playlist() const noexcept { return m_playlist; }
  int TrackIndex() const noexcept { return m_trackIndex; }
  Zr::Engine::AudioSource* Source();

  static void Reflect(Zr::ClassBuilder<MusicSystem>& c);

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  // The running match whose map gives the playlist; none in the menu.
  virtual Simkit::SessionRunner* Game() const { return nullptr; }

 private:
  Zr::Engine::Routine FadeRoutine(float target, float duration);
  void PickRandomTrack();

  // An authored playlist (a MusicPlayList settings object); empty: the map's.
  std::string m_playlistAddress;
  Zr::Engine::Ref<Zr::Engine::AudioSource> m_audioSource;
  std::shared_ptr<const MusicPlayList> m_playlist;
  int m_trackIndex = 0;
  // The map's playlist while it is held.
  std::optional<Zr::Engine::AssetHandle<Zr::Engine::ObjectAsset>> m_playlistAssetRef;
  bool m_mapLookupFailed = false;
  std::set<std::string> m_failedTracks;
  std::minstd_rand m_random{std::random_device{}()};
};

// Listens to the game mode: the result fades the music out, the end brings it back.
class GameplayMusicSystem final : public MusicSystem {
 public:
  static void Reflect(Zr::ClassBuilder<GameplayMusicSystem>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  Simkit::SessionRunner* Game() const override { return m_game; }

 private:
  // The tutorial's victory screen.
  void OnTutorialVictory(Tutorial::EventShowTutorialVictoryScreen&);

  Simkit::SessionRunner* m_game = nullptr;
  std::vector<Simkit::CallbackSubscription> m_subscriptions;
  std::uint64_t m_modeSubscription = 0;
  bool m_listening = false;
};

// Steps aside for the reward wheel (half volume) and for advertisements (silent), and comes back
// after them.
class MenuMusicSystem final : public MusicSystem {
 public:
  static void Reflect(Zr::ClassBuilder<MenuMusicSystem>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnWheelStart();
  void OnWheelComplete();
  template <class E>
  void OnAdOpened(E&);
  template <class E>
  void OnAdClosed(E&);
  bool m_listening = false;
};

}  // namespace ZibbleRaiders::Audio
