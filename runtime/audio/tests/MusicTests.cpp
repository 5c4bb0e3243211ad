/*
 * Runs the menu and match music systems on short generated tracks and checks track order, volume
 * fades and the reports for missing assets. MusicFixture registers the settings, the tracks and a
 * playlist, and Make wraps a chosen system in a template and instantiates it. The tests then send
 * events and step frames of known length, because fades and track changes advance with frame time.
 * Results are read back from the system's source, as its volume and clip name, and from the log.
 */
#include "PlayerFixture.h"

#include "ZibbleRaiders/Audio/MusicSystem.h"

#include <ZibbleRaiders/Events/AdEvents.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/RewardWheelEvents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>

#include <gtest/gtest.h>

#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/TutorialEvents.h>

namespace {

using namespace ZibbleRaiders::Audio;
using namespace ZibbleRaiders::Audio::Testing;
namespace Sim = ZibbleRaiders::Simulation;

struct MusicFixture : PlayerFixture {
  MusicFixture() {
    W.Assets().AddText("audio/AudioSettings", R"({"type": "ZibbleRaiders.Audio.AudioSettings", "fields": {
        "m_audioSourceTemplate": "audio/Voice", "m_audioMixer": "audio/Mixer"}})");
    // The three tracks are equally long and differ in their first argument, 0.1, 0.2 and 0.3, and
    // in their names, by which the tests tell them apart.
    for (int i = 0; i < 3; ++i)
      W.Assets().AddText("music/Track" + std::to_string(i), Wav(0.1f * (i + 1), kRate / 10));
    W.Assets().AddText("music/List", R"({"type": "ZibbleRaiders.Audio.MusicPlayList", "fields": {
        "m_musics": ["music/Track0", "music/Track1", "music/Track2"]}})");
  }
  // The string picks the component that the template creates, while T is only used to look it up
  // afterwards, so the two must name the same class. The AudioSource sits on the same object, and
  // the type in the asset's name keeps the templates of different systems apart.
  template <class T>
  T& Make(const char* type) {
    const std::string name = std::string("music/System-") + type;
    W.Assets().AddText(name, std::string(R"({"name": "Music", "components": [
        {"type": "Engine.AudioSource", "fields": {"m_spatialBlend": 0}},
        {"type": "ZibbleRaiders.Audio.)") +
                                 type + R"(", "fields": {"m_playlist": "music/List"}}]})");
    auto& object = W.Instantiate(*W.Assets().Load<Zr::Engine::Template>(name));
    return *object.GetComponent<T>();
  }
  static std::string TrackOf(MusicSystem& music) { return music.Source()->Clip()->Name(); }
};

TEST_F(MusicFixture, AnAuthoredPlaylistStartsAtOnceAndGoesOnInItsOrderThroughTheMusicGroup) {
  auto& music = Make<MenuMusicSystem>("MenuMusicSystem");
  // Checked before any frame is stepped: the music has to be playing as soon as the template is
  // instantiated.
  ASSERT_TRUE(music.IsPlaying());
  EXPECT_EQ(music.Source()->OutputAudioMixerGroup()->Name(), "Music");
  // The test does not assume which track comes first; it reads the index and expects the others
  // relative to it. Starting at 2, the four changes give 0, 1, 2, 0, so the wrap at the end of the
  // list is covered from any start.
  const int first = music.TrackIndex();
  EXPECT_EQ(TrackOf(music), "Track" + std::to_string(first));
  // Each track lasts 0.1 s; the next one starts in the frame after it ended.
  for (int n = 1; n <= 4; ++n) {
    const int before = music.TrackIndex();
    int frames = 0;
    while (music.TrackIndex() == before && frames < 30) Frame(1.0f / 60.0f), ++frames;
    // A track of 0.1 s takes 6 frames at 1/60 s, and two more are allowed for the change. The
    // limit of 30 in the loop only keeps a stuck track from hanging the test.
    EXPECT_LE(frames, 8) << n;
    EXPECT_EQ(music.TrackIndex(), (first + n) % 3) << n;
    EXPECT_EQ(TrackOf(music), "Track" + std::to_string((first + n) % 3));
    EXPECT_TRUE(music.IsPlaying());
  }
}

TEST_F(MusicFixture, TheResultFadesTheMatchMusicOutAndTheEndBringsItBack) {
  auto& music = Make<GameplayMusicSystem>("GameplayMusicSystem");
  music.Source()->SetLoop(true);  // long enough for the fades
  auto raise = [](Sim::GameModeState state) {
    Sim::EventGameModeStateChanged e{};
    e.NextState = state;
    RaiseSimEvent(e);
  };
  auto frames = [&](float seconds) {
    // Steps of 0.05 s let a fade be sampled midway: 0.25 s is about five frames. Rounding in the
    // sum can add one more, so the checks leave some room around the end of a fade.
    for (float t = 0; t < seconds; t += 0.05f) Frame(0.05f);
  };
  // Neither of these states may start a fade, so the volume is still full after a second of each.
  for (auto state : {Sim::GameModeState::Match, Sim::GameModeState::Overtime}) {
    raise(state);
    frames(1.0f);
    EXPECT_FLOAT_EQ(music.Source()->Volume(), 1.0f);
  }
  raise(Sim::GameModeState::WinLose);
  frames(0.25f);
  // After 0.25 s the volume must lie strictly between the ends, which tells a fade from a sudden
  // cut; half a second later it has to be at zero.
  const float halfWay = music.Source()->Volume();
  EXPECT_GT(halfWay, 0.0f);
  EXPECT_LT(halfWay, 1.0f);
  frames(0.5f);
  EXPECT_FLOAT_EQ(music.Source()->Volume(), 0.0f);
  raise(Sim::GameModeState::End);
  frames(2.1f);
  EXPECT_FLOAT_EQ(music.Source()->Volume(), 1.0f);

  // The tutorial's victory screen fades it out too.
  ZibbleRaiders::Managers::EventManager::Send(
      ZibbleRaiders::Tutorial::EventShowTutorialVictoryScreen::Create());
  frames(0.6f);
  EXPECT_FLOAT_EQ(music.Source()->Volume(), 0.0f);
  raise(Sim::GameModeState::End);
  frames(2.1f);
  EXPECT_FLOAT_EQ(music.Source()->Volume(), 1.0f);

  // While nothing plays a fade does nothing, and the mode's changes are not listened to.
  music.Source()->Stop();
  // The volume is at 1 here and the source is stopped. Both the direct call and the WinLose state
  // would otherwise bring it down to 0 within the 0.6 s that follow.
  music.Fade(0.0f, 0.5f);
  raise(Sim::GameModeState::WinLose);
  Frame(0.6f);
  EXPECT_FLOAT_EQ(music.Source()->Volume(), 1.0f);
}

TEST_F(MusicFixture, TheMenuMusicHalvesForTheWheelAndFallsSilentForAnAdUntilItCloses) {
  namespace Managers = ZibbleRaiders::Managers;
  auto& music = Make<MenuMusicSystem>("MenuMusicSystem");
  music.Source()->SetLoop(true);
  auto frames = [&](float seconds) {
    for (float t = 0; t < seconds; t += 0.05f) Frame(0.05f);
    return music.Source()->Volume();
  };
  ZibbleRaiders::Events::RewardWheelSpinEvents::OnStart().Invoke();
  EXPECT_FLOAT_EQ(frames(0.6f), 0.5f);
  ZibbleRaiders::Events::RewardWheelSpinEvents::OnComplete().Invoke();
  // Coming back is slower than going down: the halving is complete after 0.6 s, but 0.5 s into the
  // return the volume is still below 1. It is full after 0.5 + 1.6 = 2.1 s.
  EXPECT_LT(frames(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(frames(1.6f), 1.0f);
  // Either kind of ad brings the music back when it closes.
  Managers::EventManager::Send(Managers::EventOnAdOpened::Create());
  EXPECT_FLOAT_EQ(frames(0.6f), 0.0f);
  Managers::EventManager::Send(Managers::EventInterstitialOnAdClosed::Create());
  EXPECT_FLOAT_EQ(frames(2.1f), 1.0f);
  Managers::EventManager::Send(Managers::EventOnAdOpened::Create());
  frames(0.6f);
  Managers::EventManager::Send(Managers::EventRewardedOnAdClosed::Create());
  EXPECT_FLOAT_EQ(frames(2.1f), 1.0f);
  // Switched off, it no longer listens.
  music.SetEnabled(false);
  ZibbleRaiders::Events::RewardWheelSpinEvents::OnStart().Invoke();
  Managers::EventManager::Send(Managers::EventOnAdOpened::Create());
  music.SetEnabled(true);
  EXPECT_FLOAT_EQ(frames(0.6f), 1.0f);
}

TEST_F(MusicFixture, APlaylistThatIsMissingIsReportedAndNothingPlays) {
  // Nothing is registered as "music/Nope", so the template itself loads and only its playlist is
  // missing.
  W.Assets().AddText("music/Broken", R"({"name": "Music", "components": [
      {"type": "Engine.AudioSource"}, {"type": "ZibbleRaiders.Audio.MenuMusicSystem", "fields": {"m_playlist": "music/Nope"}}]})");
  auto& object = W.Instantiate(*W.Assets().Load<Zr::Engine::Template>("music/Broken"));
  Frame();
  EXPECT_FALSE(object.GetComponent<MenuMusicSystem>()->IsPlaying());
  EXPECT_TRUE(LoggedText("The playlist 'music/Nope' cannot be played"));

  // A track that cannot be loaded is said once, not every frame; the others still play.
  W.Assets().AddText("music/Gaps", R"({"type": "ZibbleRaiders.Audio.MusicPlayList", "fields": {
      "m_musics": ["music/Missing", "music/Track0"]}})");
  W.Assets().AddText("music/WithGaps", R"({"name": "Music", "components": [
      {"type": "Engine.AudioSource"}, {"type": "ZibbleRaiders.Audio.MenuMusicSystem", "fields": {"m_playlist": "music/Gaps"}}]})");
  auto& gaps = W.Instantiate(*W.Assets().Load<Zr::Engine::Template>("music/WithGaps"));
  int heard = 0;
  for (int i = 0; i < 60; ++i) {
    Frame();
    // Counts the frames with music, as true adds 1. More than half of the 60 must have it, which
    // leaves room for the frames spent on the missing entry and between tracks.
    heard += gaps.GetComponent<MenuMusicSystem>()->IsPlaying();
  }
  EXPECT_GT(heard, 30);
  // Counts over the whole log, including the first half of the test; its report names 'music/Nope'
  // and so does not match. The number must be exactly one, however often the playlist comes round
  // to the missing entry.
  int reports = 0;
  for (const auto& m : Logged)
    reports += m.Message.find("'music/Missing' cannot be played") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

}  // namespace
