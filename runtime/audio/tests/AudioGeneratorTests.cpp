/*
 * Checks how a short clip is mixed into a longer repeating one and how an audio event uses the
 * result as its loop. The first tests cover the time arithmetic and the sample buffer alone; the
 * fixture tests then generate whole clips through a world's assets. Rates of 1000 Hz keep the
 * numbers readable, as one sample is one millisecond.
 */
#include "ZibbleRaiders/Audio/AudioEvent.h"
#include "ZibbleRaiders/Audio/AudioGenerator.h"
#include "ZibbleRaiders/Audio/Module.h"

#include <Engine/Module.h>
#include <Engine/World.h>

#include <gtest/gtest.h>

namespace {

using namespace ZibbleRaiders::Audio;

// Samples are interleaved, so the clip's length is the sample count divided by the channels: four
// values in stereo make two frames.
std::shared_ptr<Zr::Engine::AudioClip> Clip(std::vector<float> samples, int channels = 1, int rate = 1000) {
  auto clip = Zr::Engine::AudioClip::Create("c", static_cast<int>(samples.size()) / channels, channels, rate);
  clip->SetData(samples.data(), samples.size());
  return clip;
}

// A round lasts 0.1 s and all ten last 1 s. Times past 1 s fold back into the second round, not
// the first: 1.25 has phase 0.05 and becomes 0.1 + 0.05 = 0.15. The end time keeps that phase in
// the last round, 0.9 + 0.05 = 0.95.
TEST(AudioGenerator, LoopPositionsStayInTheRepeatingPart) {
  AudioGenerator g;  // 10 rounds, 10 per second
  struct Case {
    float Time, Loop, End;  // End: the looping position moved into the last repetition
  } cases[] = {
      {0.25f, 0.25f, 0.95f},  // before the last repetition: unchanged; same phase in the last one
      {0.99f, 0.99f, 0.99f},
      {1.25f, 0.15f, 0.95f},  // past the last: back into the second repetition
      {2.03f, 0.13f, 0.93f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(g.LoopTime(c.Time), c.Loop, 1e-5f) << c.Time;
    EXPECT_NEAR(g.ConvertToEndTime(g.LoopTime(c.Time)), c.End, 1e-5f) << c.Time;
  }
  EXPECT_NEAR(g.ConvertToEndTime(0.25f), 0.95f, 1e-5f);
}

TEST(AudioBuffer, SamplesInterpolateMixInAtAnOffsetAndStereoIsTheMean) {
  AudioBuffer source(*Clip({0.0f, 1.0f, 0.5f, 0.5f}));
  EXPECT_EQ(source.Frequency, 1000);
  EXPECT_FLOAT_EQ(source.GetSample(0.0005f), 0.5f);  // halfway between the first two
  EXPECT_FLOAT_EQ(source.GetSample(0.0015f), 0.75f);
  EXPECT_EQ(source.GetSample(-0.001f), 0.0f);
  EXPECT_EQ(source.GetSample(0.003f), 0.0f);  // the last sample has no next one

  AudioBuffer out(0.006f, 1000);
  ASSERT_EQ(out.Samples.size(), 6u);
  // Offset 2 ms, volume 2, pitch 1: the source starts at index 2, so its values 0, 1 and 0.5 land
  // doubled at indices 2 to 4. Its last sample has no successor to interpolate with and adds
  // nothing.
  out.MixIn(source, 0.002f, 2.0f, 1.0f);
  EXPECT_EQ(out.Samples, (std::vector<float>{0, 0, 0, 2, 1, 0}));
  AudioBuffer fast(0.004f, 1000);
  fast.MixIn(source, 0.0f, 1.0f, 2.0f);  // every second source sample
  EXPECT_EQ(fast.Samples, (std::vector<float>{0, 0.5f, 0, 0}));

  // Each stereo pair is averaged: (1.0 + 0.0) / 2 = 0.5 and (0.2 + 0.4) / 2 = 0.3.
  AudioBuffer stereo(*Clip({1.0f, 0.0f, 0.2f, 0.4f}, 2));
  EXPECT_EQ(stereo.Samples, (std::vector<float>{0.5f, 0.3f}));
  auto clip = stereo.CreateClip("mono");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Channels(), 1);
  EXPECT_EQ(clip->Data(), stereo.Samples);
}

// The modules are defined before each test body, as the JSON assets below need the audio types
// registered.
struct GeneratorFixture : ::testing::Test {
  Zr::Engine::World W;
  GeneratorFixture() {
    Zr::Engine::EngineModule();
    Module();
  }
};

TEST_F(GeneratorFixture, AGeneratedClipRepeatsItsSamplesAndIsTheSameEveryTime) {
  auto click = Clip(std::vector<float>(10, 0.5f));  // 10 ms at 1000 Hz
  AudioGenerator g;
  g.OutputFrequency = 1000;
  g.Layers.push_back({{Zr::Engine::AssetRef<Zr::Engine::AudioClip>(click)}});
  g.SetName("Engine");
  auto clip = g.GetGeneratedClip(W.Assets());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Name(), "Engine_Output");
  // Ten rounds of 100 samples make 1000, plus the 10 samples of the click so that a late start is
  // not cut off.
  EXPECT_EQ(clip->Samples(), 1010);  // the slowest sample's length after ten rounds of 0.1 s
  EXPECT_EQ(g.GetGeneratedClip(W.Assets()), clip);
  // Round r starts at sample r x 100: offset 3 lies inside the 10-sample click, offset 50 in the
  // silence after it.
  for (int round = 0; round < 10; ++round) {
    EXPECT_FLOAT_EQ(clip->Data()[static_cast<std::size_t>(round * 100 + 3)], 0.5f) << round;
    EXPECT_EQ(clip->Data()[static_cast<std::size_t>(round * 100 + 50)], 0.0f) << round;
  }

  // Random ranges: the seed decides, so two generators alike make the same clip.
  g.Layers[0].MinVolume = 0.2f;
  g.Layers[0].MaxTimeOffset = 0.05f;
  g.Layers[0].MaxPitch = 2.0f;
  // The generated clip is kept, so changed layers or a changed seed take effect only after it has
  // been cleared.
  g.ClearGeneratedClip();
  AudioGenerator twin = g;
  twin.ClearGeneratedClip();
  auto a = g.GetGeneratedClip(W.Assets());
  EXPECT_NE(a, clip);
  EXPECT_EQ(a->Data(), twin.GetGeneratedClip(W.Assets())->Data());
  twin.Seed = 7;
  twin.ClearGeneratedClip();
  EXPECT_NE(a->Data(), twin.GetGeneratedClip(W.Assets())->Data());
}

TEST_F(GeneratorFixture, AnEventWithoutALoopedClipLoopsItsGeneratorsClip) {
  W.Assets().AddText("audio/generators/Hum", R"({"type": "ZibbleRaiders.Audio.AudioGenerator", "fields": {
      "Layers": [{"RandomClip": ["sounds/Tick"], "MinVolume": 0.5, "MaxVolume": 0.5}],
      "Rounds": 4, "RoundsPerSecond": 2, "OutputFrequency": 8000}})");
  W.Assets().AddText("audio/events/Hum", R"({"type": "ZibbleRaiders.Audio.AudioEvent",
      "fields": {"m_loopGenerator": "audio/generators/Hum"}})");
  auto tick = Clip(std::vector<float>(800, 1.0f), 1, 8000);
  auto e = AudioEvent::Load(W.Assets(), "audio/events/Hum");
  ASSERT_TRUE(e->HasLoopedClip());
  // The layer's clip comes from the content; give it one made here under that address.
  auto generator = e->LoopGenerator(W.Assets());
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->Rounds, 4);
  // Must happen before LoopedClip, which generates the clip from the layers on first use and
  // returns the same one afterwards.
  generator->Layers[0].RandomClip[0] = Zr::Engine::AssetRef<Zr::Engine::AudioClip>(tick);
  auto clip = e->LoopedClip(W.Assets());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Name(), "audio/generators/Hum_Output");
  EXPECT_EQ(clip->Frequency(), 8000);
  // Four rounds at two per second last 2 s, or 16000 samples, and the tick adds its 800.
  EXPECT_EQ(clip->Samples(), 8000 * 2 + 800);
  // A round is 4000 samples long, so this is ten samples into the second tick: level 1.0 at the
  // fixed volume 0.5.
  EXPECT_FLOAT_EQ(clip->Data()[4000 + 10], 0.5f);
  EXPECT_EQ(e->LoopedClip(W.Assets()), clip);
}

}  // namespace
