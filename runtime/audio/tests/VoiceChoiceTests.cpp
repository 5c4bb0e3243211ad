// The voice choice as one table: whether a sound is heard, on which voice and at which priority,
// from the listener, the distance, the priorities, the hash and the voices already playing.
#include "PlayerFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ZibbleRaiders::Audio;
using namespace ZibbleRaiders::Audio::Testing;

// A voice playing before the new sound: its source priority, its event's MaxPriority, how far
// through its 2 s clip it is, whether it may be taken, its hash; `free` leaves it free.
struct Voice {
  int Priority = 0;
  int MaxPriority = 0;
  float Progress = 0.0f;
  bool Overridable = true;
  int Hash = -1;
  bool Free = false;
};

struct Case {
  std::string Name;
  std::vector<Voice> Voices;  // also the number of voices
  bool Listener = true;
  // The new sound.
  int MinPriority = 0, MaxPriority = 0;
  float Distance = 0.0f;  // from the listener, along x; the event's MaxDistance is 30
  bool PlayOutside = false;
  bool Fade = false;
  int Hash = -1;
  // -1: not heard.
  int ExpectedVoice = -1;
  std::optional<int> ExpectedPriority = std::nullopt;  // none: the voice is returned as it was
};

std::vector<Voice> All(int count, Voice v) { return std::vector<Voice>(static_cast<std::size_t>(count), v); }

struct VoiceChoice : PlayerFixture, ::testing::WithParamInterface<Case> {
  void TestBody() override {}
};

TEST_P(VoiceChoice, PicksTheVoiceThePriorityAndDistanceGive) {
  const Case& c = GetParam();
  Settings(static_cast<int>(c.Voices.size()));
  if (c.Listener) AddListener();
  Start();
  if (c.Listener) {
    const auto& voices = Player->FixedAudioHandles();
    for (std::size_t i = 0; i < c.Voices.size(); ++i) {
      const Voice& v = c.Voices[i];
      // At the listener a sound has its MinPriority.
      auto h = PlayAt(Event(Level(0.1f, 2.0f, "old"), v.Priority, v.MaxPriority), {0, 0, 0}, v.Hash);
      ASSERT_EQ(h, voices[i]) << "voice " << i;
      h->SetTime(v.Progress * 2.0f);
      h->SetCanBeOverridden(v.Overridable);
    }
    for (std::size_t i = 0; i < c.Voices.size(); ++i)
      if (c.Voices[i].Free) voices[i]->Free();
  }

  auto clip = Level(0.2f, 1.0f, "new");
  auto e = Event(clip, c.MinPriority, c.MaxPriority);
  e->m_maxDistance = 30.0f;
  e->m_playOutsideMaxDistance = c.PlayOutside;
  e->m_fadePriorityOverTime = c.Fade;
  auto h = PlayAt(e, {c.Distance, 0, 0}, c.Hash);

  if (c.ExpectedVoice < 0) {
    EXPECT_EQ(h, nullptr);
    for (const auto& v : Player->FixedAudioHandles()) EXPECT_NE(v->Source()->Clip(), clip);
    if (!c.Listener) {
      EXPECT_TRUE(LoggedText("No listener"));
    }
    return;
  }
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(VoiceIndex(h), c.ExpectedVoice);
  if (c.ExpectedPriority) {
    EXPECT_EQ(h->Priority(), *c.ExpectedPriority);
    EXPECT_EQ(h->Source()->Clip(), clip);
    EXPECT_EQ(h->MaxPriority(), c.MaxPriority);
  } else {
    // The voice as it was: not replaced, not restarted.
    EXPECT_NE(h->Source()->Clip(), clip);
    EXPECT_NEAR(h->Time(), c.Voices[static_cast<std::size_t>(c.ExpectedVoice)].Progress * 2.0f, 1e-4f);
  }
}

Voice Playing(int priority, int maxPriority = 0, float progress = 0.0f) {
  return Voice{.Priority = priority, .MaxPriority = maxPriority, .Progress = progress};
}
Voice Locked(int priority) { return Voice{.Priority = priority, .Overridable = false}; }
Voice Hashed(int priority, int hash, bool free = false) {
  return Voice{.Priority = priority, .Progress = 0.3f, .Hash = hash, .Free = free};
}
Voice FreeVoice() { return Voice{.Free = true}; }

INSTANTIATE_TEST_SUITE_P(
    Table, VoiceChoice,
    ::testing::Values(
        Case{.Name = "NoListener", .Voices = {FreeVoice(), FreeVoice()}, .Listener = false},
        // Priority = MinPriority + integer part of d^2 / m^2 x MaxPriority.
        Case{.Name = "AtTheListener",
             .Voices = {FreeVoice()},
             .MinPriority = 10,
             .MaxPriority = 40,
             .ExpectedVoice = 0,
             .ExpectedPriority = 10},
        Case{.Name = "HalfWayIsAQuarter",
             .Voices = {FreeVoice()},
             .MinPriority = 10,
             .MaxPriority = 40,
             .Distance = 15.0f,
             .ExpectedVoice = 0,
             .ExpectedPriority = 20},
        Case{.Name = "TheFractionIsCutDown",
             .Voices = {FreeVoice()},
             .MaxPriority = 10,
             .Distance = 29.8f,
             .ExpectedVoice = 0,
             .ExpectedPriority = 9},
        Case{.Name = "AtTheEdgeIsInside",
             .Voices = {FreeVoice()},
             .MinPriority = 10,
             .MaxPriority = 40,
             .Distance = 30.0f,
             .ExpectedVoice = 0,
             .ExpectedPriority = 50},
        Case{.Name = "BeyondTheEdgeIsDropped",
             .Voices = {FreeVoice()},
             .MinPriority = 10,
             .MaxPriority = 40,
             .Distance = 30.01f},
        Case{.Name = "BeyondTheEdgePlayingOutsideHasMaxPriority",
             .Voices = {FreeVoice()},
             .MinPriority = 10,
             .MaxPriority = 40,
             .Distance = 30.01f,
             .PlayOutside = true,
             .ExpectedVoice = 0,
             .ExpectedPriority = 40},
        // A live voice with the same hash is the answer, unchanged.
        Case{.Name = "SameHashIsThatVoice",
             .Voices = {Playing(5), Playing(5), Hashed(5, 42), FreeVoice()},
             .Hash = 42,
             .ExpectedVoice = 2},
        Case{.Name = "SameHashOnAFreeVoicePlaysAnew",
             .Voices = {Playing(5), Hashed(5, 42, true), FreeVoice()},
             .Hash = 42,
             .ExpectedVoice = 1,
             .ExpectedPriority = 0},
        Case{.Name = "NoHashNeverMatches",
             .Voices = {Hashed(5, -1), FreeVoice()},
             .ExpectedVoice = 1,
             .ExpectedPriority = 0},
        // Stealing: only a voice less important than the new sound, the least important first.
        Case{.Name = "FullOfEqualsTheFirstIsTaken",
             .Voices = All(4, Playing(100, 100)),
             .MinPriority = 50,
             .ExpectedVoice = 0,
             .ExpectedPriority = 50},
        Case{.Name = "NotBelowTheNewSoundNothing", .Voices = All(4, Playing(100, 100)), .MinPriority = 100},
        Case{.Name = "AFreeVoiceBeforeACandidate",
             .Voices = {Playing(100, 100), Playing(100, 100), Playing(100, 100), FreeVoice()},
             .MinPriority = 50,
             .ExpectedVoice = 3,
             .ExpectedPriority = 50},
        Case{.Name = "TheLeastImportantIsTaken",
             .Voices = {Playing(60), Playing(90), Playing(70)},
             .MinPriority = 50,
             .ExpectedVoice = 1,
             .ExpectedPriority = 50},
        Case{.Name = "ALockedVoiceIsNeverTaken",
             .Voices = {Locked(90), Playing(60)},
             .MinPriority = 50,
             .ExpectedVoice = 1,
             .ExpectedPriority = 50},
        Case{.Name = "AllLockedNothing", .Voices = All(3, Locked(90)), .MinPriority = 50},
        // Fading: with the new event's flag, a voice counts as moving toward its MaxPriority.
        Case{.Name = "FadingMakesAnOldVoiceTakeable",
             .Voices = {Playing(20, 100, 0.75f), Playing(60)},
             .MinPriority = 50,
             .Fade = true,
             .ExpectedVoice = 0,
             .ExpectedPriority = 50},
        Case{.Name = "WithoutFadingItIsNot",
             .Voices = {Playing(20, 100, 0.75f), Playing(60)},
             .MinPriority = 50,
             .ExpectedVoice = 1,
             .ExpectedPriority = 50},
        Case{.Name = "FadingCanMakeAVoiceTooImportant",
             .Voices = {Playing(80, 0, 0.5f)},
             .MinPriority = 50,
             .Fade = true},
        Case{.Name = "WithoutFadingThatVoiceIsTaken",
             .Voices = {Playing(80, 0, 0.5f)},
             .MinPriority = 50,
             .ExpectedVoice = 0,
             .ExpectedPriority = 50}),
    [](const ::testing::TestParamInfo<Case>& row) { return row.param.Name; });

}  // namespace
