/*
 * Runs an AudioPlayer on asset texts and constant-value clips made in code, so tests can check
 * voices, log messages and rendered loudness without content files. The constructor registers the
 * modules and the mixer, voice and settings texts. A test may then replace the settings, and it
 * must call Start before PlayAt, VoiceIndex or anything else that reads Player. Frame moves the
 * clock, the world and the player on together, while Render pulls samples straight from the
 * world's AudioEngine and leaves the clock alone.
 */
#pragma once
// The sound player on a manual clock with a listener, and the mixed levels of what it plays.
#include "ZibbleRaiders/Audio/AudioEvent.h"
#include "ZibbleRaiders/Audio/AudioPlayer.h"
#include "ZibbleRaiders/Audio/Module.h"

#include <Engine/Audio.h>
#include <Engine/Module.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>

#include <simkit/Frame.h>
#include <simkit/Session.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZibbleRaiders::Audio::Testing {

using Zr::Engine::AudioClip;

constexpr int kRate = 48000;

// A clip holding one value in every frame: its mixed level is that value times the voice's gain.
inline std::shared_ptr<AudioClip> Level(float value, float seconds = 1.0f, const char* name = "level") {
  // The clip is mono, so the frame count is also the sample count: half a second gives 24000 of
  // each.
  const int frames = static_cast<int>(seconds * kRate);
  auto clip = AudioClip::Create(name, frames, 1, kRate);
  std::vector<float> s(static_cast<std::size_t>(frames), value);
  clip->SetData(s.data(), s.size());
  return clip;
}

// A 16-bit mono WAV file of one value.
inline std::string Wav(float value, int frames) {
  // Puts the lowest byte first, as RIFF requires, whatever the host's byte order: 48000 is 0xBB80
  // and goes out as 80 BB 00 00.
  auto put = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string w = "RIFF";
  // The size counts what follows this field: 36 bytes of headers plus 2 per frame, so 24000 frames
  // give 48036.
  put(w, 36 + frames * 2, 4);
  w += "WAVEfmt ";
  put(w, 16, 4), put(w, 1, 2), put(w, 1, 2), put(w, kRate, 4), put(w, kRate * 2, 4), put(w, 2, 2),
      put(w, 16, 2);
  w += "data";
  put(w, static_cast<std::uint32_t>(frames * 2), 4);
  // The value must lie within -1 to 1, as nothing clamps it here; 0.25 becomes 8191. Going through
  // the signed type first keeps negative values as two's complement.
  const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767.0f));
  for (int i = 0; i < frames; ++i) put(w, sample, 2);
  return w;
}

// Root mean square per channel, so a constant clip reads as its size times the gain on that side.
struct StereoLevel {
  float Left = 0, Right = 0;
};

struct PlayerFixture : ::testing::Test {
  // Members are destroyed in reverse order: the player goes before the world it was built on, and
  // the world before the clock whose address it holds.
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World W{&Clock};
  std::vector<Zr::Engine::LogMessage> Logged;
  std::unique_ptr<AudioPlayer> Player;
  Zr::Engine::GameObject* ListenerObject = nullptr;

  PlayerFixture() {
    Zr::Engine::EngineModule();
    Module();
    // Subscribed before any asset text is added, so messages from loading and from Init are kept
    // as well.
    W.Log().MessageReceived += Zr::Delegate<void(const Zr::Engine::LogMessage&)>(
        [this](const Zr::Engine::LogMessage& m) { Logged.push_back(m); });
    W.Assets().AddText("audio/Mixer",
                       R"({"groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"},
        {"name": "SFX", "parent": "Master"}, {"name": "UI", "parent": "Master"}],
        "exposed": [{"name": "MasterVolume", "group": "Master"}, {"name": "MusicVolume", "group": "Music"},
                    {"name": "SFXVolume", "group": "SFX"}, {"name": "UIVolume", "group": "UI"}]})");
    W.Assets().AddText(
        "audio/Voice",
        R"({"name": "Voice", "components": [{"type": "Engine.AudioSource", "fields": {"m_playOnAwake": true}}]})");
    Settings(10);
  }
  ~PlayerFixture() override {
    if (Player) Player->Destroy();
  }
  // Call it before Start, which hands this settings path to the player.
  void Settings(int voices, bool enabled = true) {
    W.Assets().AddText("audio/TestSettings", R"({"type": "ZibbleRaiders.Audio.AudioSettings", "fields": {
        "m_audioSourceTemplate": "audio/Voice", "m_audioMixer": "audio/Mixer", "m_audioSourceCount": )" +
                                                 std::to_string(voices) + R"(, "m_audioEnabled": )" +
                                                 (enabled ? "true" : "false") + "}}");
  }
  void AddListener(glm::vec3 at = {0, 0, 0}) {
    ListenerObject = &W.CreateGameObject("Listener");
    ListenerObject->GetTransform().SetPosition(at);
    ListenerObject->AddComponent<Zr::Engine::AudioListener>();
  }
  AudioPlayer& Start() {
    Player = std::make_unique<AudioPlayer>(W, "audio/TestSettings");
    Player->Init();
    return *Player;
  }
  // One rendered frame as the shell runs it: the world's frame, then the player's tick.
  void Frame(float seconds = 1.0f / 60.0f) {
    // The clock moves first, so both ticks below run at the new time.
    Clock.Advance(seconds);
    W.Tick();
    if (Player) Player->UpdateAlways();
  }
  StereoLevel Render(float seconds = 0.02f) {
    // The cast comes before the doubling, so the buffer holds whole stereo pairs: 0.02 s is 960
    // frames and 1920 floats. At least one frame is needed, since the means divide by the count.
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
    W.Subsystem<Zr::Engine::AudioEngine>().Mix(out.data(), static_cast<int>(out.size() / 2), kRate);
    double l = 0, r = 0;
    const std::size_t frames = out.size() / 2;
    for (std::size_t i = 0; i < frames; ++i)
      l += out[i * 2] * out[i * 2], r += out[i * 2 + 1] * out[i * 2 + 1];
    return {static_cast<float>(std::sqrt(l / frames)), static_cast<float>(std::sqrt(r / frames))};
  }
  static std::shared_ptr<AudioEvent> Event(std::shared_ptr<AudioClip> clip, int minPriority = 0,
                                           int maxPriority = 0) {
    // A lower number is more important, so with both priorities left at 0 no sound of priority 0
    // or above takes the voice while it plays.
    auto e = std::make_shared<AudioEvent>();
    e->m_clips = {ClipDef{Zr::Engine::AssetRef<AudioClip>(std::move(clip))}};
    e->m_minPriority = minPriority;
    e->m_maxPriority = maxPriority;
    e->SetName("test event");
    return e;
  }
  std::shared_ptr<AudioHandle> PlayAt(const std::shared_ptr<AudioEvent>& e, glm::vec3 at, int hash = -1) {
    // A hash of -1 matches nothing; with another value, a live voice already carrying it is
    // returned unchanged.
    return Player->PlayAudioEvent(e, nullptr, at, std::nullopt, true, hash, nullptr);
  }
  int VoiceIndex(const std::shared_ptr<AudioHandle>& h) const {
    const auto& v = Player->FixedAudioHandles();
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] == h) return static_cast<int>(i);
    return -1;
  }
  bool LoggedText(const std::string& text) const {
    // Searches everything logged since construction, as nothing here clears the list.
    for (auto& m : Logged)
      if (m.Message.find(text) != std::string::npos) return true;
    return false;
  }
};

// A simulation event as the kit's dispatcher hands it to every subscriber.
template <class T>
void RaiseSimEvent(const T& event, Simkit::SessionRunner* game = nullptr) {
  Simkit::EventInfo info;
  info.Game = game;
  info.Verified = true;
  // The event travels as raw bytes under the tag of T, so T must be its exact type and not a base.
  Simkit::SessionCallbacks::Events().Raise(Simkit::EventTypeTag<T>(),
                                           reinterpret_cast<const std::byte*>(&event), info);
}

}  // namespace ZibbleRaiders::Audio::Testing
