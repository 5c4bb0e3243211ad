// Five seconds of a match, rendered offline through the real player, mixer and mixing engine with
// the shipped sounds: a shot on the left, an explosion on the right, a hover vehicle passing from
// left to right, the map's music and an interface click. Each group is rendered alone too, to
// check its level; the full mix is saved as a WAV file beside the test output.
#include "ZibbleRaiders/Audio/AudioPlayer.h"
#include "ZibbleRaiders/Audio/Module.h"
#include "ZibbleRaiders/Audio/MusicSystem.h"
#include "ZibbleRaiders/Audio/UIAudioSystem.h"

#include <ZibbleRaiders/UI/Module.h>

#include <Engine/Audio.h>
#include <Engine/Module.h>
#include <Engine/Time.h>
#include <Engine/World.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ZibbleRaiders::Audio;
namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kLength = 5.0f;

// The device of an offline render: each rendered frame it pulls that frame's share of sound.
class Recorder final : public Zr::Engine::IAudioOutput {
 public:
  std::vector<float> Samples;  // stereo, interleaved
  void Pump(Zr::Engine::AudioEngine& engine, float frameSeconds) override {
    m_due += static_cast<double>(frameSeconds) * kRate;
    const int frames = static_cast<int>(m_due);
    m_due -= frames;
    if (frames <= 0) return;
    const std::size_t at = Samples.size();
    Samples.resize(at + static_cast<std::size_t>(frames) * 2);
    engine.Mix(Samples.data() + at, frames, kRate);
  }

 private:
  double m_due = 0.0;
};

// Which groups are heard: the others are turned down to -80 dB.
struct Groups {
  bool Music = true, Sfx = true, UI = true;
};

std::vector<float> RenderMoment(const Groups& heard) {
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world(&clock);
  Zr::Engine::EngineModule();
  ZibbleRaiders::UI::Module();
  Module();
  world.Assets().SetContentRoot(ZR_CONTENT_DIR);
  world.Assets().MountFolder(ZR_GENERATED_DIR);
  Recorder recorder;
  world.Subsystem<Zr::Engine::AudioEngine>().SetOutput(&recorder);

  auto& listener = world.CreateGameObject("Listener");
  listener.AddComponent<Zr::Engine::AudioListener>();
  AudioPlayer player(world);
  player.Init();
  auto shared = std::shared_ptr<IAudioPlayer>(std::shared_ptr<void>(), &player);
  UIAudioSystem ui(world, shared);
  ui.Init();
  // The settings' defaults: master at half, the groups at full; then the groups left out.
  player.Mixer().SetFloat("MasterVolume", 20.0f * std::log10(0.5f));
  if (!heard.Music) player.Mixer().SetFloat("MusicVolume", -80.0f);
  if (!heard.Sfx) player.Mixer().SetFloat("SFXVolume", -80.0f);
  if (!heard.UI) player.Mixer().SetFloat("UIVolume", -80.0f);

  world.Assets().AddText("test/Music", R"({"name": "Music", "components": [
      {"type": "Engine.AudioSource", "fields": {"m_playOnAwake": false, "m_spatialBlend": 0}},
      {"type": "ZibbleRaiders.Audio.MenuMusicSystem", "fields": {"m_playlist": "Audio/Music/Meadow"}}]})");
  world.Instantiate(*world.Assets().Load<Zr::Engine::Template>("test/Music"));

  auto shot = AudioEvent::Load(world.Assets(), "Audio/Weapons/Shot");
  auto explosion = AudioEvent::Load(world.Assets(), "Audio/Weapons/Explosion");
  auto engine = AudioEvent::Load(world.Assets(), "Audio/Vehicles/HoverEngine");
  // A hover vehicle 8 m ahead, crossing from 30 m left to 30 m right.
  auto& vehicle = world.CreateGameObject("Vehicle");
  vehicle.GetTransform().SetPosition({-30, 0, 8});
  auto engineVoice = player.PlayAudioEvent(engine, &vehicle.GetTransform(), std::nullopt, nullptr);
  EXPECT_NE(engineVoice, nullptr);
  if (engineVoice) engineVoice->SetCanBeOverridden(false);

  bool shotPlayed = false, explosionPlayed = false, clicked = false;
  for (float t = 0.0f; t < kLength - kFrame / 2; t += kFrame) {
    vehicle.GetTransform().SetPosition({-30.0f + 60.0f * t / kLength, 0, 8});
    if (!shotPlayed && t >= 0.5f)
      shotPlayed = player.PlayAudioEvent(shot, nullptr, glm::vec3(-6, 0, 3), nullptr) != nullptr;
    if (!explosionPlayed && t >= 1.0f)
      explosionPlayed = player.PlayAudioEvent(explosion, nullptr, glm::vec3(5, 0, 3), nullptr) != nullptr;
    if (!clicked && t >= 4.0f) {
      ui.PlayUIAudioEvent("Audio/UI/ButtonDown");
      clicked = true;
    }
    clock.Advance(kFrame);
    world.Tick();
    player.UpdateAlways();
  }
  EXPECT_TRUE(shotPlayed);
  EXPECT_TRUE(explosionPlayed);
  ui.Destroy();
  player.Destroy();
  world.Subsystem<Zr::Engine::AudioEngine>().SetOutput(nullptr);
  return recorder.Samples;
}

struct Window {
  float Peak = 0;
  double Left = 0, Right = 0;  // RMS
};

Window Measure(const std::vector<float>& s, float from, float to) {
  Window w;
  const auto begin = static_cast<std::size_t>(from * kRate),
             end = std::min(s.size() / 2, static_cast<std::size_t>(to * kRate));
  for (std::size_t i = begin; i < end; ++i) {
    w.Peak = std::max({w.Peak, std::fabs(s[i * 2]), std::fabs(s[i * 2 + 1])});
    w.Left += s[i * 2] * s[i * 2];
    w.Right += s[i * 2 + 1] * s[i * 2 + 1];
  }
  const double n = std::max<std::size_t>(1, end - begin);
  w.Left = std::sqrt(w.Left / n);
  w.Right = std::sqrt(w.Right / n);
  return w;
}

void WriteWav(const fs::path& file, const std::vector<float>& stereo) {
  std::ofstream out(file, std::ios::binary);
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto bytes = static_cast<std::uint32_t>(stereo.size() * 2);
  out << "RIFF";
  put(36 + bytes, 4);
  out << "WAVEfmt ";
  put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
  out << "data";
  put(bytes, 4);
  for (float v : stereo)
    put(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))),
        2);
}

TEST(OfflineRender, AMatchMomentHasItsLevelsPerGroupAndItsPan) {
  const auto mix = RenderMoment({});
  ASSERT_GE(mix.size() / 2, static_cast<std::size_t>((kLength - 0.05f) * kRate));
  fs::create_directories(ZR_RENDER_DIR);
  WriteWav(fs::path(ZR_RENDER_DIR) / "match-moment.wav", mix);
  EXPECT_LT(Measure(mix, 0, kLength).Peak, 1.0f) << "the mix clips";

  // The effects alone: the shot sits on the left, the explosion on the right, and the vehicle
  // moves across: louder on the left early, on the right late, loudest as it passes ahead.
  const auto sfx = RenderMoment({.Music = false, .Sfx = true, .UI = false});
  const Window shotWindow = Measure(sfx, 0.5f, 0.7f), boom = Measure(sfx, 1.0f, 1.3f);
  const Window early = Measure(sfx, 0.05f, 0.45f), ahead = Measure(sfx, 2.3f, 2.7f),
               late = Measure(sfx, 4.5f, 4.95f);
  EXPECT_GT(shotWindow.Left, 2.0 * shotWindow.Right);
  EXPECT_GT(boom.Right, 2.0 * boom.Left);
  EXPECT_GT(boom.Peak, shotWindow.Peak) << "the explosion is the loudest moment";
  EXPECT_GT(early.Left, 1.5 * early.Right);
  EXPECT_GT(late.Right, 1.5 * late.Left);
  EXPECT_GT(Measure(sfx, 3.0f, 3.2f).Left + Measure(sfx, 3.0f, 3.2f).Right, 0.0);
  EXPECT_GT(early.Left, 0.002) << "the vehicle is not heard";
  EXPECT_GT(std::min(ahead.Left, ahead.Right), std::max(early.Right, late.Left))
      << "the vehicle does not pass";

  // The music alone: flat, under the explosion, and there all along.
  const auto music = RenderMoment({.Music = true, .Sfx = false, .UI = false});
  const Window tune = Measure(music, 0.2f, 4.8f);
  EXPECT_GT(tune.Left, 0.01);
  EXPECT_LT(tune.Left, 0.15);
  EXPECT_NEAR(tune.Left, tune.Right, 1e-6);
  EXPECT_LT(tune.Peak, boom.Peak);
  for (float at = 0.5f; at < 4.5f; at += 1.0f) EXPECT_GT(Measure(music, at, at + 0.5f).Left, 0.005) << at;

  // The interface alone: only the click at 4 s, centred.
  const auto ui = RenderMoment({.Music = false, .Sfx = false, .UI = true});
  const Window click = Measure(ui, 4.0f, 4.1f);
  EXPECT_GT(click.Peak, 0.05f);
  EXPECT_NEAR(click.Left, click.Right, 1e-6);
  EXPECT_LT(Measure(ui, 0.0f, 3.9f).Peak, 1e-4f);

  // Every group turned down leaves (almost) nothing.
  EXPECT_LT(Measure(RenderMoment({false, false, false}), 0, kLength).Peak, 1e-3f);
}

}  // namespace
