/*
 * Checks the mixer by rendering sine clips into memory and comparing loudness and playback
 * position with computed values. The fixture holds a world on a manual clock with one listener;
 * Source starts a voice and Render asks the engine for a stereo block. Rendering also moves the
 * playing voices on, so the order and length of the renders matter. The clip reader is tested with
 * WAV bytes built by hand, and one test runs the SDL output on a driver without hardware.
 */
#include "Engine/Audio.h"
#include "Engine/Module.h"
#include "Engine/Platform/SdlAudioOutput.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

#include <Zr/Exceptions.h>
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstdlib>

namespace {

using namespace Zr::Engine;

constexpr int kRate = 48000;

// A mono clip at full amplitude, so its level before any gain is 1/√2.
std::shared_ptr<AudioClip> Sine(float frequency, float seconds, int rate = kRate) {
  const int frames = static_cast<int>(seconds * static_cast<float>(rate));
  std::vector<float> s(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[static_cast<std::size_t>(i)] =
        std::sin(glm::two_pi<float>() * frequency * static_cast<float>(i) / static_cast<float>(rate));
  auto clip = AudioClip::Create("sine", frames, 1, rate);
  clip->SetData(s.data(), s.size());
  return clip;
}

struct Levels {
  float Left = 0, Right = 0;
};
// Left samples sit at even indices and right ones at odd. At least one frame is needed, as the
// sums are divided by the frame count.
Levels Rms(const std::vector<float>& stereo) {
  double l = 0, r = 0;
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    l += stereo[i * 2] * stereo[i * 2];
    r += stereo[i * 2 + 1] * stereo[i * 2 + 1];
  }
  return {static_cast<float>(std::sqrt(l / frames)), static_cast<float>(std::sqrt(r / frames))};
}

struct MixerFixture : ::testing::Test {
  ManualClock Clock;
  // Declared after Clock because it keeps the clock's address; members are destroyed in reverse
  // order, so the clock outlives the world.
  World W{&Clock};
  AudioEngine* Engine = nullptr;
  MixerFixture() {
    EngineModule();
    Engine = &W.Subsystem<AudioEngine>();
    // The listener stays at the origin unless a test moves it, so source positions are also
    // offsets from it.
    W.CreateGameObject("Listener").AddComponent<AudioListener>();
  }
  // Voices loop by default so that a clip does not run out during a render. Each call adds another
  // voice that keeps sounding, so a test that wants one alone must remove or stop the earlier
  // ones.
  AudioSource& Source(glm::vec3 at, std::shared_ptr<AudioClip> clip, float blend = 1.0f) {
    auto& go = W.CreateGameObject("Voice");
    go.GetTransform().SetPosition(at);
    auto& s = go.AddComponent<AudioSource>();
    s.SetClip(std::move(clip));
    s.SetSpatialBlend(blend);
    s.SetLoop(true);
    s.Play();
    return s;
  }
  // The buffer holds two floats per frame: 0.25 s gives 12000 frames and 24000 floats.
  std::vector<float> Render(float seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
    Engine->Mix(out.data(), static_cast<int>(out.size() / 2), kRate);
    return out;
  }
};

// Level of a full-scale sine, 1/√2. The rendered blocks hold whole cycles (440 Hz for 0.25 s is
// 110), so the measured level matches closely.
constexpr float kSineRms = 0.70710678f;

// In the half positional case the distance gain is halfway between 1 (flat) and 1/4 (4 units
// away), which is 0.625. The factor 0.541 on the far side equals √2·cos 67.5°, an equal-power pan
// halfway between centre and hard right.
TEST_F(MixerFixture, APositionalSoundIsQuieterWithDistanceAndSitsOnItsSide) {
  struct Case {
    glm::vec3 At;
    float Blend;
    float Left, Right;  // expected RMS
  } cases[] = {
      {{5, 0, 0}, 1.0f, 0.0f, kSineRms / 5},          // hard right, 1 / distance beyond 1 unit
      {{-2, 0, 0}, 1.0f, kSineRms / 2, 0.0f},         // hard left
      {{0, 0, 2}, 1.0f, kSineRms / 2, kSineRms / 2},  // ahead: centred
      {{0, 0, 0.5f}, 1.0f, kSineRms, kSineRms},       // inside the minimum distance: full level
      {{5, 0, 0}, 0.0f, kSineRms, kSineRms},          // flat sound: position ignored
      {{4, 0, 0}, 0.5f, kSineRms * 0.625f * 0.541f, kSineRms * 0.625f},  // half positional
  };
  for (auto& c : cases) {
    auto& s = Source(c.At, Sine(440, 1.0f), c.Blend);
    auto l = Rms(Render(0.25f));
    EXPECT_NEAR(l.Left, c.Left, 0.01f) << c.At.x << "," << c.At.z << " blend " << c.Blend;
    EXPECT_NEAR(l.Right, c.Right, 0.01f) << c.At.x << "," << c.At.z << " blend " << c.Blend;
    // Without removing the voice and ticking the world, its looping sound would add to the levels
    // of the next case.
    W.Destroy(s.GetGameObject());
    Clock.Advance(0.01);
    W.Tick();
  }
}

TEST_F(MixerFixture, TheListenersTurnDecidesTheSides) {
  auto* listener = Engine->Listener();
  // Half a turn about the y axis puts +x on the listener's left. At 3 units the expected level is
  // 0.707 / 3, about 0.236, hence the bound of 0.2 below.
  listener->GetTransform().SetRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0)));  // facing -z
  Source({3, 0, 0}, Sine(300, 1.0f));
  auto l = Rms(Render(0.2f));
  EXPECT_GT(l.Left, 0.2f);
  EXPECT_NEAR(l.Right, 0.0f, 1e-3f);
}

TEST_F(MixerFixture, MixerGroupsScaleByTheirExposedDecibelsUpTheChain) {
  auto mixer = AudioMixer::FromText(R"({"groups": [{"name": "Master"}, {"name": "SFX", "parent": "Master"},
      {"name": "Weapons", "parent": "SFX", "volume": -6.0206}],
      "exposed": [{"name": "MasterVolume", "group": "Master"}, {"name": "SFXVolume", "group": "SFX"}]})",
                                    "Audio/Mixer");
  auto weapons = mixer->FindMatchingGroups("Weapons");
  ASSERT_EQ(weapons.size(), 1u);
  // A flat source, so only the group gains change the level.
  auto& s = Source({0, 0, 0}, Sine(440, 1.0f), 0.0f);
  s.SetOutputAudioMixerGroup(weapons[0]);
  // -6.0206 dB is a factor of 0.5, here from the group's own authored volume.
  EXPECT_NEAR(Rms(Render(0.2f)).Left, kSineRms * 0.5f, 0.005f);
  EXPECT_TRUE(mixer->SetFloat("SFXVolume", -6.0206f));
  // The parent halves it again: 0.5 * 0.5 = 0.25.
  EXPECT_NEAR(Rms(Render(0.2f)).Left, kSineRms * 0.25f, 0.005f);
  EXPECT_TRUE(mixer->SetFloat("MasterVolume", -80.0f));  // what a volume setting of 0 writes
  // As a plain ratio -80 dB would leave 0.0001; the exact zero shows it counts as silence.
  EXPECT_EQ(Rms(Render(0.2f)).Left, 0.0f);
  float db = 0;
  EXPECT_TRUE(mixer->GetFloat("SFXVolume", db));
  EXPECT_NEAR(db, -6.0206f, 1e-4f);
  // An unknown exposed name is reported by the return value, but an unknown parent group stops the
  // load with an error.
  EXPECT_FALSE(mixer->SetFloat("UIVolume", 0.0f));
  EXPECT_THROW(
      AudioMixer::FromText(R"({"groups": [{"name": "Master"}, {"name": "A", "parent": "Nope"}]})", "Bad"),
      Zr::FormatException);
}

TEST_F(MixerFixture, PitchLoopAndTheEndOfAClip) {
  auto& once = Source({0, 0, 0}, Sine(440, 0.5f), 0.0f);
  once.SetLoop(false);
  once.SetPitch(2.0f);
  Render(0.2f);
  EXPECT_TRUE(once.IsPlaying());
  // Time counts in the clip: 0.2 s rendered at pitch 2 is 0.4 s of the 0.5 s clip.
  EXPECT_NEAR(once.Time(), 0.4f, 1e-3f);
  auto tail = Render(0.1f);  // the clip ends half way through this block
  EXPECT_FALSE(once.IsPlaying());
  // The left sample of the last frame: what follows the clip's end in the block must be silence.
  EXPECT_EQ(tail[tail.size() - 2], 0.0f);
  auto& looped = Source({0, 0, 0}, Sine(440, 0.5f), 0.0f);
  Render(0.7f);
  EXPECT_TRUE(looped.IsPlaying());
  // 0.7 s through a 0.5 s clip wraps round to 0.2 s.
  EXPECT_NEAR(looped.Time(), 0.2f, 1e-3f);
  // Without a device the frame time moves sources on, so they still end.
  looped.SetLoop(false);
  // Only 0.3 s of the clip is left, so half a second passes its end.
  Clock.Advance(0.5);
  W.Tick();
  EXPECT_FALSE(looped.IsPlaying());
}

TEST_F(MixerFixture, PastTheVoiceLimitTheLeastImportantSourcesAreSilent) {
  Engine->SetMaxVoices(1);
  auto& low = Source({0, 0, 0}, Sine(440, 1.0f), 0.0f);
  low.SetPriority(200);
  auto& high = Source({0, 0, 0}, Sine(440, 1.0f), 0.0f);
  high.SetPriority(10);
  high.SetVolume(0.5f);
  // The smaller priority number wins. The winner plays at half volume, so hearing the other voice,
  // or both, would give a clearly higher level.
  EXPECT_NEAR(Rms(Render(0.2f)).Left, kSineRms * 0.5f, 0.005f);
  EXPECT_NEAR(low.Time(), 0.2f, 1e-3f);  // still playing, unheard
}

TEST(AudioClips, ReadWavFilesAndRefuseOthers) {
  // 16-bit stereo: two frames.
  std::string wav = "RIFF";
  // WAV numbers are little-endian, so the lowest byte goes first.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v));
    wav.push_back(static_cast<char>(v >> 8));
  };
  // The RIFF size counts what follows it: 36 bytes of headers plus 8 of samples.
  u32(36 + 8);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(22050);
  // Bytes per second: two channels of two bytes make 4 bytes a frame, the same 4 written next as
  // the block size.
  u32(22050 * 4);
  u16(4);
  u16(16);
  wav += "data";
  u32(8);
  u16(16384);
  u16(static_cast<std::uint16_t>(-16384));
  u16(0);
  u16(32767);
  auto clip = AudioClip::FromText(wav, "sounds/test");
  EXPECT_EQ(clip->Channels(), 2);
  EXPECT_EQ(clip->Frequency(), 22050);
  EXPECT_EQ(clip->Samples(), 2);
  // Samples are scaled by 32768, so 16384 becomes 0.5.
  EXPECT_FLOAT_EQ(clip->Data()[0], 0.5f);
  EXPECT_FLOAT_EQ(clip->Data()[1], -0.5f);
  EXPECT_THROW(AudioClip::FromText("RIFF....WAVE", "x"), Zr::FormatException);
  std::string truncated = wav.substr(0, 40);  // the data chunk says 8 bytes, none follow
  EXPECT_THROW(AudioClip::FromText(truncated, "x"), Zr::FormatException);
}

TEST(SdlAudioOutputTest, FeedsTheDeviceWithMixedFrames) {
  // Must be set before the output is constructed, since SDL picks its driver when the audio
  // subsystem starts.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EngineModule();
  ManualClock clock;
  World w(&clock);
  auto& engine = w.Subsystem<AudioEngine>();
  Platform::SdlAudioOutput output;
  engine.SetOutput(&output);
  w.CreateGameObject("Listener").AddComponent<AudioListener>();
  auto& s = w.CreateGameObject("S").AddComponent<AudioSource>();
  s.SetClip(Sine(440, 1.0f));
  s.Play();
  clock.Advance(1.0 / 60.0);
  w.Tick();
  EXPECT_GT(output.FramesMixed(), 0u);
  // The source moves by the frames mixed, not by the clock: the first pump fills the queue to
  // about 0.06 s although only 1/60 s has passed.
  EXPECT_NEAR(s.Time(), static_cast<float>(output.FramesMixed()) / output.SampleRate(), 1e-3f);
  // The engine holds a plain pointer, and output is destroyed before the world, so it is detached
  // first.
  engine.SetOutput(nullptr);
}

}  // namespace

// Motion along the line between a positional voice and the listener shifts its pitch by the
// voice's Doppler level: a tenth of the speed of sound towards the listener plays about 11 %
// faster at level 1, not at all at level 0 or when the voice is flat.
TEST_F(MixerFixture, DopplerLevelScalesThePitchShiftOfMotion) {
  struct Case {
    const char* Name;
    float Level, Blend;
    glm::vec3 SourceVelocity, ListenerVelocity;
    double Factor;
  };
  // Speed of sound in units per second. Approaching gives 343 / 308.7, about 1.111; a listener
  // moving away gives 308.7 / 343 = 0.9.
  const double c = 343.0;
  const Case cases[] = {
      {"approaching", 1.0f, 1.0f, {0, 0, -34.3f}, {}, c / (c - 34.3)},
      {"level 0", 0.0f, 1.0f, {0, 0, -34.3f}, {}, 1.0},
      {"flat voice", 1.0f, 0.0f, {0, 0, -34.3f}, {}, 1.0},
      {"listener leaving", 1.0f, 1.0f, {}, {0, 0, -34.3f}, (c - 34.3) / c},
  };
  auto* listener = Engine->Listener();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    listener->GetTransform().SetPosition(glm::vec3(0.0f));
    auto& s = Source({0, 0, 20}, Sine(440, 1.0f));
    s.SetDopplerLevel(k.Level);
    s.SetSpatialBlend(k.Blend);
    s.Play();
    for (int i = 0; i < 2; ++i) {  // two frames: the second one has a velocity
      // The step of velocity * 0.1 matches the 0.1 s clock advance, so the motion amounts to
      // exactly the case's velocity.
      s.GetTransform().SetPosition(s.GetTransform().Position() + k.SourceVelocity * 0.1f);
      listener->GetTransform().SetPosition(listener->GetTransform().Position() + k.ListenerVelocity * 0.1f);
      Clock.Advance(0.1);
      W.Tick();
    }
    std::vector<float> out(2 * 4800);
    // Read after the ticks, which move the source too when there is no device. Clip and output
    // share one rate, so clip frames passed per output frame is the pitch factor; the one-second
    // clip is long enough not to wrap here.
    const double before = s.Position();
    Engine->Mix(out.data(), 4800, kRate);
    EXPECT_NEAR((s.Position() - before) / 4800.0, k.Factor, 1e-3);
    s.GetGameObject().SetActive(false);
  }
}
