/*
 * Exercises the audio player from the choice of a voice to the rendered level. A request is first
 * weighed by its distance to the listener, then given a free voice or one taken from a less
 * important sound, and each frame afterwards moves, ends or starts what is pending. Lower priority
 * numbers are more important throughout. The fixture supplies the world, the player and helpers
 * that build events and clips, so tests call AddListener and Start before they expect sound. Later
 * tests cover start and stop, broken settings, the game's own content and events loaded from JSON.
 */
#include "PlayerFixture.h"

#include "ZibbleRaiders/Audio/AudioEvent.h"
#include "ZibbleRaiders/Audio/AudioPlayer.h"
#include "ZibbleRaiders/Audio/Module.h"

#include <Engine/Audio.h>
#include <Engine/Module.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>

#include <Zr/Exceptions.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace ZibbleRaiders::Audio;
using namespace ZibbleRaiders::Audio::Testing;
using Zr::Engine::AudioClip;

// --- distance and priority -------------------------------------------------------------------------

TEST_F(PlayerFixture, WithoutAListenerNothingPlaysAndAWarningSaysWhy) {
  // The player is started without a listener on purpose: the request must return null with a
  // logged reason, and the same player must work as soon as a listener exists.
  Start();
  EXPECT_EQ(PlayAt(Event(Level(0.5f)), {0, 0, 0}), nullptr);
  EXPECT_TRUE(LoggedText("No listener"));
  // A listener that comes later is found.
  AddListener();
  EXPECT_NE(PlayAt(Event(Level(0.5f)), {0, 0, 0}), nullptr);
}

// The priority is the minimum plus the maximum times the squared share of the edge distance, cut
// to an integer. At 5 of 10 units that is 10 + 0.25 x 100 = 35. The maximum is not a cap inside
// the edge: exactly at 10 units the result is 110, more than the flat 100 given beyond it.
TEST_F(PlayerFixture, PriorityGrowsWithSquaredDistanceAndSoundsBeyondTheEdgeAreDropped) {
  AddListener({1, 0, 0});
  Start();
  struct Case {
    float Distance;
    bool PlayOutside;
    int Priority;  // -1: not heard
  } cases[] = {
      {0.0f, false, 10},         // at the listener: the minimum
      {5.0f, false, 10 + 25},    // a quarter of the squared edge
      {9.9f, false, 10 + 98},    // integer part of 0.9801 x 100
      {10.0f, false, 10 + 100},  // exactly at the edge is inside
      {10.01f, false, -1},       // just beyond: dropped
      {10.01f, true, 100},       // beyond but played anyway: the maximum alone
      {40.0f, true, 100},
  };
  for (const auto& c : cases) {
    auto e = Event(Level(0.5f), 10, 100);
    e->m_maxDistance = 10.0f;
    e->m_playOutsideMaxDistance = c.PlayOutside;
    // The listener stands at x = 1, so the offset along z is the whole distance; measuring from
    // the origin would give other priorities.
    auto h = PlayAt(e, {1.0f, 0.0f, c.Distance});
    if (c.Priority < 0) {
      EXPECT_EQ(h, nullptr) << c.Distance;
      continue;
    }
    ASSERT_NE(h, nullptr) << c.Distance;
    EXPECT_EQ(h->Priority(), c.Priority) << c.Distance;
    EXPECT_EQ(h->Source()->MaxDistance(), 10.0f);
    // Gives the voice back, so that each case starts with the full set free.
    h->Free();
  }
}

// --- voice choice ----------------------------------------------------------------------------------

TEST_F(PlayerFixture, AFullSetOfVoicesGivesUpOnlyALessImportantOne) {
  AddListener();
  Start();
  // The rules in the table: a free voice comes first, otherwise the voice with the highest number
  // is taken, and only if that number is above the newcomer's. Ties go to the lowest index, as
  // with the two voices at 120, where voice 1 is taken.
  struct Case {
    const char* Name;
    std::vector<int> Playing;  // priority per voice; -1 free, -2 not overridable (priority 200)
    int NewPriority;
    int Expected;  // voice index, -1 for not heard
  } cases[] = {
      {"all at 100, a more important sound takes the first", std::vector<int>(10, 100), 50, 0},
      {"all at 100, an equally important sound is not heard", std::vector<int>(10, 100), 100, -1},
      {"all at 100, a less important sound is not heard", std::vector<int>(10, 100), 150, -1},
      {"a free voice wins over a takeable one", {100, 100, 100, -1, 100, 100, 100, 100, 100, 100}, 50, 3},
      {"the least important one is taken", {100, 120, 110, 120, 90, 100, 100, 100, 100, 100}, 50, 1},
      {"only those less important than the new sound", {10, 10, 10, 10, 10, 10, 10, 40, 30, 10}, 35, 7},
      {"voices that may not be overridden are kept", {-2, -2, -2, -2, -2, -2, -2, -2, -2, 100}, 50, 9},
      {"none takeable", std::vector<int>(10, -2), 50, -1},
  };
  for (const auto& c : cases) {
    Player->FreeAllHandles();
    for (int p : c.Playing) {
      if (p == -1) {
        // Fills the slot for now, so that the sounds after it land on the voice index that matches
        // their place in the table.
        PlayAt(Event(Level(0.5f)), {0, 0, 0});  // played and freed below: keeps its slot free
        continue;
      }
      // Locked voices get 200, the least important number in the table, so only the override flag
      // can be what protects them.
      auto h = PlayAt(Event(Level(0.5f), p == -2 ? 200 : p), {0, 0, 0});
      ASSERT_NE(h, nullptr) << c.Name;
      if (p == -2) h->SetCanBeOverridden(false);
    }
    // Done after all voices are filled; freeing one earlier would let the next sound move into it
    // and shift the indices.
    for (std::size_t i = 0; i < c.Playing.size(); ++i)
      if (c.Playing[i] == -1) Player->FixedAudioHandles()[i]->Free();
    // A clip of its own lets the test see that the chosen voice really carries the new sound.
    auto newcomer = Level(0.25f);
    auto h = PlayAt(Event(newcomer, c.NewPriority), {0, 0, 0});
    if (c.Expected < 0) {
      EXPECT_EQ(h, nullptr) << c.Name;
      continue;
    }
    ASSERT_NE(h, nullptr) << c.Name;
    EXPECT_EQ(VoiceIndex(h), c.Expected) << c.Name;
    EXPECT_EQ(h->Source()->Clip(), newcomer) << c.Name;
    EXPECT_EQ(h->Priority(), c.NewPriority) << c.Name;
  }
}

// A playing voice counts as its priority moved towards its maximum by the share of the clip
// already played. At 0.3 of the clip voice 6 counts as 10 + 190 x 0.3 = 67, so a newcomer at 50
// may take it. The flag on the new event decides whether this ageing is considered.
TEST_F(PlayerFixture, FadingMakesAVoiceLessImportantAsItPlaysOut) {
  AddListener();
  Start();
  // Every voice plays at priority 10 and fades towards 200 over its clip.
  struct Case {
    float Progress;  // of the playing clips
    bool NewFades;
    bool Heard;
  } cases[] = {
      {0.0f, true, false},   // 10: more important than 50
      {0.15f, true, false},  // voice 6 at 0.2: 10 + 190 x 0.2 = 48
      {0.25f, true, true},   // 57.5 and, for voice 6, 67 > 50
      {0.9f, false, false},  // without fading only the current priority counts
  };
  for (const auto& c : cases) {
    Player->FreeAllHandles();
    for (int i = 0; i < 10; ++i) {
      auto h = PlayAt(Event(Level(0.5f, 2.0f), 10, 200), {0, 0, 0});
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(h->Priority(), 10);
      ASSERT_EQ(h->MaxPriority(), 200);
      // The clips last 2 s, so a progress of 0.25 is a position of 0.5 s.
      h->SetTime(c.Progress * 2.0f);
    }
    // Voice 6 is further along: the least important one is taken.
    Player->FixedAudioHandles()[6]->SetTime(std::min(1.0f, c.Progress + 0.05f) * 2.0f);
    auto e = Event(Level(0.25f), 50);
    e->m_fadePriorityOverTime = c.NewFades;
    auto h = PlayAt(e, {0, 0, 0});
    EXPECT_EQ(h != nullptr, c.Heard) << c.Progress;
    if (h) {
      EXPECT_EQ(VoiceIndex(h), 6) << c.Progress;
    }
  }
}

TEST_F(PlayerFixture, ASoundWithTheHashOfALiveVoiceIsThatVoice) {
  AddListener();
  Start();
  // The 7 is the caller's hash. While a live voice carries it, another request with 7 returns that
  // voice untouched, even for a different event.
  auto first = PlayAt(Event(Level(0.5f)), {0, 0, 0}, 7);
  ASSERT_NE(first, nullptr);
  first->SetTime(0.3f);
  auto other = Level(0.25f);
  auto again = PlayAt(Event(other), {0, 0, 0}, 7);
  EXPECT_EQ(again, first);
  EXPECT_NEAR(first->Time(), 0.3f, 1e-4f);  // not restarted, not replaced
  EXPECT_NE(first->Source()->Clip(), other);
  // Another hash, or none at all, must get a voice of its own.
  EXPECT_NE(PlayAt(Event(other), {0, 0, 0}, 8), first);
  EXPECT_NE(PlayAt(Event(other), {0, 0, 0}), first);
  // Once it has been freed the hash plays anew.
  first->Free();
  auto fresh = PlayAt(Event(other), {0, 0, 0}, 7);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Source()->Clip(), other);
}

TEST_F(PlayerFixture, ACallersOwnVoiceIsReplayedWithoutASearch) {
  AddListener();
  Start();
  auto mine = Player->CreateAudioHandle();
  // Fills every voice of the pool at priority 0, so a search on behalf of a sound at 100 could not
  // succeed. The call below works only because the caller passes a voice in.
  for (int i = 0; i < 10; ++i) PlayAt(Event(Level(0.5f), 0), {0, 0, 0});
  auto h = Player->PlayAudioEvent(Event(Level(0.25f), 100), nullptr, glm::vec3(0.0f), mine);
  EXPECT_EQ(h, mine);
  EXPECT_TRUE(mine->IsAlive());
  // Extra voices never take part in the search.
  mine->Free();
  // The caller's voice is free again and the pool still full; a null result shows that the search
  // does not consider the extra voice.
  EXPECT_EQ(PlayAt(Event(Level(0.25f), 100), {0, 0, 0}), nullptr);
}

// --- what the mixer makes of it ----------------------------------------------------------------------

TEST_F(PlayerFixture, AStolenVoiceIsHeardWithTheNewSoundOnly) {
  // A single voice forces the second sound to take over the first one's.
  Settings(1);
  AddListener();
  Start();
  auto old = Event(Level(0.2f), 100);
  // With no spatial blend neither distance nor pan changes the level, so the rendered value is the
  // clip's own.
  old->m_spatialBlend = 0.0f;
  ASSERT_NE(PlayAt(old, {0, 0, 0}), nullptr);
  auto l = Render();
  EXPECT_NEAR(l.Left, 0.2f, 1e-3f);
  auto loud = Event(Level(0.6f), 50);
  loud->m_spatialBlend = 0.0f;
  ASSERT_NE(PlayAt(loud, {0, 0, 0}), nullptr);
  l = Render();
  // 0.6 and not 0.8: the first sound has stopped and is not mixed with the second.
  EXPECT_NEAR(l.Left, 0.6f, 1e-3f);
  EXPECT_NEAR(l.Right, 0.6f, 1e-3f);
  // A quieter, less important sound does not get in.
  EXPECT_EQ(PlayAt(old, {0, 0, 0}), nullptr);
  EXPECT_NEAR(Render().Left, 0.6f, 1e-3f);
}

// Each factor is added in turn and multiplies the level on the right: 0.5 x 0.8 / 4 = 0.1, then
// 0.05 with the voice at half volume, then 0.025 with the layer at half as well. The left stays
// silent because the sound is fully to the right.
TEST_F(PlayerFixture, LevelsAndPanFollowPositionVolumesLayersAndTheMixerGroup) {
  AddListener();
  auto& player = Start();
  auto e = Event(Level(0.5f));
  e->m_volume = 0.8f;
  e->m_mixer = AudioMixerAssignment::Sfx;
  // Through the face other code uses. To the right, 4 units away: 1/4 by the engine's rolloff.
  IAudioPlayer& face = player;
  auto h = face.PlayAudioEvent(e, nullptr, glm::vec3(4, 0, 0), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Source()->OutputAudioMixerGroup()->Name(), "SFX");
  EXPECT_EQ(h->Source()->DopplerLevel(), 0.0f);
  auto l = Render();
  EXPECT_NEAR(l.Left, 0.0f, 1e-3f);
  EXPECT_NEAR(l.Right, 0.5f * 0.8f / 4.0f, 1e-3f);
  h->SetVolume(0.5f);
  EXPECT_NEAR(Render().Right, 0.5f * 0.8f * 0.5f / 4.0f, 1e-3f);
  player.SetLayerVolume(0, 0.5f);
  EXPECT_NEAR(Render().Right, 0.5f * 0.8f * 0.25f / 4.0f, 1e-3f);
  // The event is assigned to Sfx, so lowering that group's parameter must silence it; -80 dB is a
  // factor of 0.0001.
  EXPECT_TRUE(player.Mixer().SetFloat("SFXVolume", -80.0f));
  EXPECT_NEAR(Render().Right, 0.0f, 1e-4f);
  float db = 0;
  EXPECT_TRUE(player.Mixer().GetFloat("SFXVolume", db));
  EXPECT_EQ(db, -80.0f);
  // An unknown parameter name is reported by the return value, without an exception.
  EXPECT_FALSE(player.Mixer().SetFloat("Nope", 0.0f));
}

// --- per frame -----------------------------------------------------------------------------------------

TEST_F(PlayerFixture, AVoiceFollowsItsParentAndIsFreedOnceTheParentIsGone) {
  AddListener();
  Start();
  auto& carrier = W.CreateGameObject("Carrier");
  carrier.GetTransform().SetPosition({1, 0, 0});
  auto h = Player->PlayAudioEvent(Event(Level(0.5f)), &carrier.GetTransform(), std::nullopt, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Source()->GetTransform().Position(), glm::vec3(1, 0, 0));
  carrier.GetTransform().SetPosition({2, 0, 3});
  // The position is copied from the parent once per frame, so the move shows only after a frame
  // has run.
  Frame();
  EXPECT_EQ(h->Source()->GetTransform().Position(), glm::vec3(2, 0, 3));
  W.Destroy(carrier);
  Frame();  // gone at the end of this frame
  Frame();
  EXPECT_FALSE(h->IsAlive());
  // A freed voice is switched off and lets go of its clip, so an idle voice does not keep the clip
  // in use.
  EXPECT_FALSE(h->Source()->Enabled());
  EXPECT_EQ(h->Source()->Clip(), nullptr);

  // Without a parent a voice stays and plays to its end.
  auto still = PlayAt(Event(Level(0.5f, 0.1f)), {5, 0, 0});
  // The clip lasts 0.1 s: the voice is alive after 0.05 s and has to be free once the frames add
  // up to 0.16 s.
  Frame(0.05f);
  EXPECT_TRUE(still->IsAlive());
  EXPECT_EQ(still->Source()->GetTransform().Position(), glm::vec3(5, 0, 0));
  Frame(0.1f);
  Frame(0.01f);
  EXPECT_FALSE(still->IsAlive());
}

TEST_F(PlayerFixture, ADelayedEventStartsLaterWhereItsParentIsThen) {
  AddListener();
  Start();
  auto& carrier = W.CreateGameObject("Carrier");
  auto e = Event(Level(0.5f));
  e->m_delay = 0.5f;
  // Null here does not mean refused: no voice exists until the delay has passed, so the request is
  // counted as a delayed event instead.
  EXPECT_EQ(Player->PlayAudioEvent(e, &carrier.GetTransform(), std::nullopt, nullptr), nullptr);
  EXPECT_EQ(Player->DelayedEventCount(), 1u);
  // Counts the live voices of the pool; each true adds one.
  auto playing = [&] {
    int n = 0;
    for (auto& v : Player->FixedAudioHandles()) n += v->IsAlive();
    return n;
  };
  Frame(0.2f);
  Frame(0.2f);
  EXPECT_EQ(playing(), 0);
  // Moved while the event is still waiting, at 0.4 s of 0.5 s. The voice must start at the new
  // place, so the position is read when the event is due and not when it was requested.
  carrier.GetTransform().SetPosition({3, 0, 0});
  Frame(0.2f);
  ASSERT_EQ(playing(), 1);
  EXPECT_EQ(Player->FixedAudioHandles()[0]->Source()->GetTransform().Position(), glm::vec3(3, 0, 0));
  EXPECT_EQ(Player->DelayedEventCount(), 0u);

  // One whose parent went before it was due is dropped.
  Player->FreeAllHandles();
  auto& brief = W.CreateGameObject("Brief");
  Player->PlayAudioEvent(e, &brief.GetTransform(), std::nullopt, nullptr);
  W.Destroy(brief);
  // 0.8 s in all, past the 0.5 s delay, so an event that had been kept would have started by now.
  for (int i = 0; i < 4; ++i) Frame(0.2f);
  EXPECT_EQ(playing(), 0);
  EXPECT_EQ(Player->DelayedEventCount(), 0u);
}

TEST_F(PlayerFixture, ASequencePlaysAtMostOneKeyPerFrame) {
  AddListener();
  Start();
  auto e = std::make_shared<AudioEvent>();
  auto a = Level(0.1f), b = Level(0.2f), c = Level(0.3f);
  // Two keys share time 0 on purpose: both are due in the first frame, but the second has to wait
  // for the next one.
  e->m_sequence.m_keys = {{0.0f, a}, {0.0f, b}, {0.5f, c}};
  e->m_defaultSequenceLength = 1.0f;
  ASSERT_EQ(Player->PlayAudioEvent(e, nullptr, glm::vec3(0.0f), nullptr), nullptr);  // no one-shot, no loop
  auto clips = [&] {
    std::vector<std::shared_ptr<AudioClip>> out;
    for (auto& v : Player->FixedAudioHandles())
      if (v->IsAlive()) out.push_back(v->Source()->Clip());
    return out;
  };
  Frame(0.1f);
  EXPECT_EQ(clips(), (std::vector<std::shared_ptr<AudioClip>>{a}));
  Frame(0.1f);
  EXPECT_EQ(clips(), (std::vector<std::shared_ptr<AudioClip>>{a, b}));
  Frame(0.1f);  // 0.3 s of 1: the last key is not due yet
  EXPECT_EQ(clips().size(), 2u);
  // Now at 0.55 s of a 1 s sequence, past the key at 0.5. With its last key played the sequence is
  // removed, without waiting for the full second.
  Frame(0.25f);
  EXPECT_EQ(clips().size(), 3u);
  EXPECT_EQ(Player->SequenceCount(), 0u);

  // Stopped by hash before its keys are due.
  Player->PlayAudioSequence(e, nullptr, glm::vec3(0.0f), 2.0f, 5);
  // The same hash replaces the running sequence, so the count stays at one and one StopSequences
  // call is enough.
  Player->PlayAudioSequence(e, nullptr, glm::vec3(0.0f), 2.0f, 5);  // the same one, restarted
  EXPECT_EQ(Player->SequenceCount(), 1u);
  Player->StopSequences(5);
  EXPECT_EQ(Player->SequenceCount(), 0u);
}

// The returned voice already carries the looped clip in place of the one-shot's. Just one voice is
// alive, so the loop does not use up a second one, and the event's maximum priority is still on
// it.
TEST_F(PlayerFixture, AnEventWithClipsAndALoopEndsUpLoopingOnTheOneShotsVoice) {
  AddListener();
  Start();
  auto e = Event(Level(0.5f), 0, 40);
  auto loop = Level(0.25f);
  e->m_loopedClip.clip = Zr::Engine::AssetRef<AudioClip>(loop);
  auto h = PlayAt(e, {0, 0, 0});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Source()->Clip(), loop);
  EXPECT_TRUE(h->Loop());
  EXPECT_EQ(h->MaxPriority(), 40);
  int alive = 0;
  for (auto& v : Player->FixedAudioHandles()) alive += v->IsAlive();
  EXPECT_EQ(alive, 1);
}

// --- start, stop and switches ------------------------------------------------------------------------

TEST_F(PlayerFixture, NothingPlaysBeforeStartWhenSwitchedOffOrAfterStop) {
  AddListener();
  auto e = Event(Level(0.5f));
  // Built by hand, without the fixture's Start, so that requests made before Init can be tested.
  Player = std::make_unique<AudioPlayer>(W, "audio/TestSettings");
  EXPECT_EQ(PlayAt(e, {0, 0, 0}), nullptr);
  Player->UpdateAlways();  // does nothing before start
  Player->Init();
  EXPECT_EQ(Player->FixedAudioHandles().size(), 10u);
  ASSERT_NE(W.Find("AudioSources"), nullptr);
  EXPECT_NE(PlayAt(e, {0, 0, 0}), nullptr);
  // With neither a parent nor a position there is no place to play at: the request is dropped and
  // logged.
  EXPECT_EQ(Player->PlayAudioEvent(e, nullptr, std::nullopt, nullptr), nullptr);
  EXPECT_TRUE(LoggedText("Parent and position undefined"));
  // The switch is read for each request, so it works on a running player in both directions.
  Player->Settings()->SetAudioEnabled(false);
  EXPECT_EQ(PlayAt(e, {0, 0, 0}), nullptr);
  Player->Settings()->SetAudioEnabled(true);
  Player->Destroy();
  EXPECT_FALSE(Player->Enabled());
  EXPECT_EQ(PlayAt(e, {0, 0, 0}), nullptr);
  // The voices' parent object is checked only after a frame, since destroyed objects leave the
  // world at the end of one.
  Frame();
  EXPECT_EQ(W.Find("AudioSources"), nullptr);
}

TEST_F(PlayerFixture, SettingsThatSwitchSoundOffMakeEveryRequestDoNothing) {
  Settings(3, false);
  AddListener();
  Start();
  // The voices are created even when the settings have sound off; it is the request that is
  // refused.
  EXPECT_EQ(Player->FixedAudioHandles().size(), 3u);
  EXPECT_EQ(PlayAt(Event(Level(0.5f)), {0, 0, 0}), nullptr);
}

// A client without its content (tests, tools) still starts: the player logs and stays silent.
TEST_F(PlayerFixture, MissingOrWrongSettingsLeaveThePlayerSilentAndSayWhy) {
  // An asset that exists but has another type must be handled like one that is missing.
  W.Assets().AddText("audio/NotSettings", R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {}})");
  AddListener();
  for (const char* address : {"audio/Missing", "audio/NotSettings"}) {
    SCOPED_TRACE(address);
    Logged.clear();
    Player = std::make_unique<AudioPlayer>(W, address);
    EXPECT_NO_THROW(Player->Init());
    EXPECT_TRUE(LoggedText(address));
    EXPECT_EQ(PlayAt(Event(Level(0.5f)), {0, 0, 0}), nullptr);
    EXPECT_TRUE(Player->FixedAudioHandles().empty());
    // The mixer can still be asked without settings and answers false, so callers that write
    // volumes need no check of their own.
    EXPECT_FALSE(Player->Mixer().SetFloat("MasterVolume", -6.0f));
    Player->UpdateAlways();
    Player->Destroy();
    EXPECT_EQ(W.Find("AudioSources"), nullptr);
  }
  Player.reset();
}

// Uses a plain world and the real content directory instead of the fixture's settings, so it fails
// if the shipped settings asset loses its voices or one of the four volume parameters.
TEST(AudioPlayerContent, TheGamesSettingsGiveTenVoicesAndTheMixerTheSettingsWrite) {
  Zr::Engine::World world;
  Zr::Engine::EngineModule();
  Module();
  world.Assets().SetContentRoot(ZR_CONTENT_DIR);
  AudioPlayer player(world);
  player.Init();
  EXPECT_EQ(player.FixedAudioHandles().size(), 10u);
  for (const char* name : {"MasterVolume", "MusicVolume", "SFXVolume", "UIVolume"})
    EXPECT_TRUE(player.Mixer().SetFloat(name, -6.0f)) << name;
  for (auto& voice : player.FixedAudioHandles()) {
    ASSERT_NE(voice->Source(), nullptr);
    // Before the first request the voices exist but are idle, with their sources switched off, and
    // hang below the shared parent object.
    EXPECT_FALSE(voice->IsAlive());
    EXPECT_FALSE(voice->Source()->Enabled());
    EXPECT_EQ(&voice->Source()->GetTransform().Parent()->GetGameObject(), world.Find("AudioSources"));
  }
  player.Destroy();
}

// --- authored events ---------------------------------------------------------------------------------

TEST_F(PlayerFixture, AnAuthoredEventLoadsByAddressAndPlaysItsClipFromTheContent) {
  W.Assets().AddText("sounds/Beep", Wav(0.5f, kRate / 2));
  W.Assets().AddText("sounds/Hum", Wav(0.25f, kRate / 2));
  // Each field gets a value other than its default where the test reads it back, so a field
  // missing from the reflection shows up as a default.
  W.Assets().AddText("audio/events/Beep", R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {
      "m_volume": 0.5, "m_randomPitch": 0.2, "m_maxDistance": 12, "m_bypassEffects": true,
      "m_clips": [{"clip": "sounds/Beep"}],
      "m_sequence": {"m_keys": [{"time": 0.25, "clip": "sounds/Beep"}]},
      "m_loopedClip": {"clip": "sounds/Hum"},
      "m_mixer": "UI", "m_delay": 0.1, "m_randomDelay": 0.2, "m_playOutsideMaxDistance": true,
      "m_fadePriorityOverTime": true, "m_minPriority": 5, "m_maxPriority": 60, "m_spatialBlend": 0.0}})");
  auto e = AudioEvent::Load(W.Assets(), "audio/events/Beep");
  EXPECT_EQ(e->Name(), "audio/events/Beep");
  EXPECT_EQ(e->Volume(), 0.5f);
  EXPECT_EQ(e->RandomPitch(), 0.2f);
  EXPECT_EQ(e->MaxDistance(), 12.0f);
  EXPECT_TRUE(e->BypassEffects());
  ASSERT_EQ(e->Clips().size(), 1u);
  EXPECT_EQ(e->Clips()[0].clip.Address(), "sounds/Beep");
  ASSERT_EQ(e->Sequence().m_keys.size(), 1u);
  EXPECT_EQ(e->Sequence().m_keys[0].time, 0.25f);
  EXPECT_EQ(e->m_loopedClip.clip.Address(), "sounds/Hum");
  EXPECT_EQ(e->OutputAudioMixerGroup(), AudioMixerAssignment::UI);
  EXPECT_EQ(e->Delay(), 0.1f);
  EXPECT_EQ(e->RandomDelay(), 0.2f);
  EXPECT_TRUE(e->PlayOutsideMaxDistance());
  EXPECT_TRUE(e->FadePriorityOverTime());
  EXPECT_EQ(e->MinPriority(), 5);
  EXPECT_EQ(e->MaxPriority(), 60);
  EXPECT_EQ(e->SpatialBlend(), 0.0f);

  // The defaults of an empty event.
  W.Assets().AddText("audio/events/Empty", R"({"type": "ZibbleRaiders.Audio.AudioEvent"})");
  // An asset without a "fields" entry is valid and keeps the values the class itself sets.
  auto d = AudioEvent::Load(W.Assets(), "audio/events/Empty");
  EXPECT_EQ(d->Volume(), 1.0f);
  EXPECT_EQ(d->DefaultSequenceLength(), 1.0f);
  EXPECT_EQ(d->MaxDistance(), 30.0f);
  EXPECT_EQ(d->SpatialBlend(), 1.0f);
  EXPECT_EQ(d->OutputAudioMixerGroup(), AudioMixerAssignment::None);
  EXPECT_FALSE(d->HasLoopedClip());

  // Heard: the loop, through the interface group, at the event's volume.
  AddListener();
  Start();
  // The event has a delay, yet this longer form of the call returns a voice at once, unlike the
  // short form with a delayed event.
  auto h = Player->PlayAudioEvent(e, nullptr, glm::vec3(0.0f), std::nullopt, false, -1, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Source()->OutputAudioMixerGroup()->Name(), "UI");
  EXPECT_TRUE(h->Source()->BypassReverbZones());
  // The loop's level 0.25 times the event's volume 0.5. The one-shot clip at 0.5 is not heard,
  // because the loop has taken over its voice.
  EXPECT_NEAR(Render().Left, 0.25f * 0.5f, 2e-3f);
}

TEST_F(PlayerFixture, AnAssetOfAnotherKindIsNotAnEvent) {
  // The two failures differ in kind: a well-formed asset of another type is a bad cast, while a
  // field value that does not fit its type is a format error.
  W.Assets().AddText("audio/events/Wrong", R"({"type": "ZibbleRaiders.Audio.AudioSettings"})");
  EXPECT_THROW(AudioEvent::Load(W.Assets(), "audio/events/Wrong"), Zr::InvalidCastException);
  W.Assets().AddText("audio/events/Bad",
                     R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {"m_volume": "loud"}})");
  EXPECT_THROW(AudioEvent::Load(W.Assets(), "audio/events/Bad"), Zr::FormatException);
}

TEST_F(PlayerFixture, AMixerAssignmentOutsideTheFourIsAnError) {
  W.Assets().AddText("audio/events/Odd",
                     R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {"m_mixer": 9}})");
  // The number 9 passes loading; the error comes only when the event is played and a mixer group
  // has to be chosen.
  auto e = AudioEvent::Load(W.Assets(), "audio/events/Odd");
  // A clip made in memory gives the event something to play, so the request gets as far as that
  // choice.
  e->m_clips = {ClipDef{Zr::Engine::AssetRef<AudioClip>(Level(0.5f))}};
  AddListener();
  Start();
  // Caught by hand, because the message must also name the argument at fault, which EXPECT_THROW
  // alone does not check.
  try {
    PlayAt(e, {0, 0, 0});
    FAIL() << "no error";
  } catch (const Zr::ArgumentOutOfRangeException& x) {
    EXPECT_NE(x.Message().find("audioMixer"), std::string::npos);
  }
}

}  // namespace
