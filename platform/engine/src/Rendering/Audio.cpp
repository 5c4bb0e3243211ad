/*
 * Holds sample data, builds trees of volume groups, and mixes a world's playing sources into
 * stereo. Clips and mixers are made in code or parsed by their FromText functions, which report
 * bad content with the address in the message. Sources and listeners join the world's AudioEngine
 * while they are enabled. In each frame the engine measures their motion, then hands itself to an
 * output or, without one, just moves the play positions on. A position is counted in clip frames,
 * and Mix and Advance both move it, so time also passes for sounds that are not heard.
 */
#include "Engine/Audio.h"

#include "Engine/Transform.h"
#include "Engine/World.h"
#include "FieldAssets.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zr::Engine {

// --- clips --------------------------------------------------------------------------------------------

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> data)
    : m_name(std::move(name)), m_channels(channels), m_frequency(frequency), m_data(std::move(data)) {}

// Makes a silent clip, to be filled through SetData. The buffer holds frames * channels
// interleaved floats, so 100 stereo frames take 200 values.
std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int frames, int channels, int frequency) {
  if (frames < 1) throw Zr::ArgumentOutOfRangeException(fmt::format("A clip needs frames, not {0}", frames));
  if (channels != 1 && channels != 2)
    throw Zr::ArgumentOutOfRangeException(fmt::format("{0} channels (1 or 2)", channels));
  if (frequency < 1000 || frequency > 192000)
    throw Zr::ArgumentOutOfRangeException(fmt::format("A frequency of {0} Hz (1000 to 192000)", frequency));
  return std::make_shared<AudioClip>(std::move(name), channels, frequency,
                                     std::vector<float>(static_cast<std::size_t>(frames) * channels, 0.0f));
}

// The offset counts frames while count is in single floats: with 2 channels an offset of 10 starts
// at value 20. A write that does not fit is refused whole, with nothing copied.
bool AudioClip::SetData(const float* samples, std::size_t count, int offset) {
  if (offset < 0) return false;
  const std::size_t start = static_cast<std::size_t>(offset) * m_channels;
  // Comparing count with the room left cannot overflow, as adding start and count could. The first
  // test keeps the subtraction from wrapping below zero.
  if (start > m_data.size() || count > m_data.size() - start) return false;
  std::memcpy(m_data.data() + start, samples, count * sizeof(float));
  return true;
}

bool AudioClip::GetData(float* samples, std::size_t count, int offset) const {
  if (offset < 0) return false;
  const std::size_t start = static_cast<std::size_t>(offset) * m_channels;
  if (start > m_data.size() || count > m_data.size() - start) return false;
  std::memcpy(samples, m_data.data() + start, count * sizeof(float));
  return true;
}

// Walks the RIFF chunks of a WAV file, notes the format fields and where the samples lie, then
// converts the samples to floats. The fields are checked after the walk, so the format and data
// chunks may come in either order, and chunks of other kinds are skipped.
std::shared_ptr<AudioClip> AudioClip::FromText(const std::string& text, const std::string& address) {
  auto bad = [&](const std::string& what) -> void {
    throw Zr::FormatException(fmt::format("Audio clip '{0}': {1}", address, what));
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Numbers are put together byte by byte, low byte first as WAV stores them, which also avoids
  // unaligned reads.
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(p[at] | (p[at + 1] << 8)); };
  auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) bad("not a WAV file");
  int format = 0, channels = 0, rate = 0, bits = 0;
  const unsigned char* data = nullptr;
  std::size_t dataSize = 0;
  for (std::size_t at = 12; at + 8 <= n;) {
    const std::uint32_t size = u32(at + 4);
    // The loop condition guarantees at + 8 <= n, so the subtraction cannot wrap. Past this check
    // the whole chunk body lies inside the text, which the data pointer kept below relies on.
    if (size > n - at - 8) bad("a chunk runs past the end of the file");
    if (std::memcmp(p + at, "fmt ", 4) == 0 && size >= 16) {
      format = static_cast<int>(u16(at + 8));
      channels = static_cast<int>(u16(at + 10));
      rate = static_cast<int>(u32(at + 12));
      bits = static_cast<int>(u16(at + 22));
      if (format == 0xFFFE && size >= 40)
        format = static_cast<int>(u16(at + 32));  // extensible: the sub-format
    } else if (std::memcmp(p + at, "data", 4) == 0) {
      data = p + at + 8;
      dataSize = size;
    }
    // Chunks are padded to an even length and the pad byte is not part of size: a chunk of 5 bytes
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  if (!data) bad("no sample data");
  if (channels != 1 && channels != 2) bad(fmt::format("{0} channels (1 or 2 are supported)", channels));
  if (rate < 1000 || rate > 192000) bad(fmt::format("a rate of {0} Hz", rate));
  const bool isFloat = format == 3 && bits == 32;
  if (!isFloat && !(format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)))
    bad(fmt::format("sample format {0} with {1} bits is not supported", format, bits));
  const std::size_t bytes = static_cast<std::size_t>(bits / 8);
  // Whole-number division drops an incomplete last frame: 11 bytes of 16-bit stereo give 11 / 2 =
  // 5 samples, then 5 / 2 * 2 = 4.
  const std::size_t count =
      dataSize / bytes / static_cast<std::size_t>(channels) * static_cast<std::size_t>(channels);
  if (count == 0) bad("no sample data");
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* s = data + i * bytes;
    float v = 0.0f;
    if (isFloat) {
      std::memcpy(&v, s, 4);
      // A NaN or infinity would spoil every sum it is mixed into, so it becomes silence.
      if (!std::isfinite(v)) v = 0.0f;
    } else if (bits == 8) {
      // 8-bit samples are unsigned with silence at 128: 0 becomes -1 and 255 about 0.99.
      v = (static_cast<float>(s[0]) - 128.0f) / 128.0f;
    } else if (bits == 16) {
      v = static_cast<float>(static_cast<std::int16_t>(s[0] | (s[1] << 8))) / 32768.0f;
    } else if (bits == 24) {
      std::int32_t x = s[0] | (s[1] << 8) | (s[2] << 16);
      // Extends the sign from 24 bits: 0xFFFFFF is 16777215, and less 16777216 that is -1.
      if (x & 0x800000) x -= 0x1000000;
      v = static_cast<float>(x) / 8388608.0f;
    } else {
      std::int32_t x;
      std::memcpy(&x, s, 4);
      v = static_cast<float>(static_cast<double>(x) / 2147483648.0);
    }
    samples[i] = v;
  }
  // The clip is named after the last part of its address, or the whole address when it has no
  // slash.
  auto slash = address.rfind('/');
  return std::make_shared<AudioClip>(slash == std::string::npos ? address : address.substr(slash + 1),
                                     channels, rate, std::move(samples));
}

// --- mixers -------------------------------------------------------------------------------------------

float AudioMixer::DecibelsToGain(float decibels) noexcept {
  // -80 dB is silence, as the audio settings write it for a volume of 0.
  if (decibels <= -80.0f) return 0.0f;
  // Twenty decibels are a factor of ten: -20 gives 0.1, 0 gives 1 and 20 gives 10.
  return std::pow(10.0f, decibels / 20.0f);
}

// Multiplies the gains from this group up to its root. A group at -20 dB under a parent at -20 dB
// plays at 0.01, and one silent ancestor silences the whole branch.
float AudioMixerGroup::Gain() const noexcept {
  float g = 1.0f;
  for (const AudioMixerGroup* x = this; x; x = x->m_parent.get())
    g *= AudioMixer::DecibelsToGain(x->m_volume);
  return g;
}

// A mixer starts with one root group, because AddGroup accepts only a parent that exists already.
AudioMixer::AudioMixer() {
  auto master = std::make_shared<AudioMixerGroup>();
  master->m_name = "Master";
  m_groups.push_back(std::move(master));
}

// As the parent must be there first, the chain that Gain() follows cannot form a loop here. Names
// are kept unique because groups are looked up by name.
std::shared_ptr<AudioMixerGroup> AudioMixer::AddGroup(const std::string& name, const std::string& parent) {
  for (auto& g : m_groups)
    if (g->m_name == name)
      throw Zr::ArgumentException(fmt::format("The mixer has a group '{0}' already", name));
  std::shared_ptr<AudioMixerGroup> up;
  for (auto& g : m_groups)
    if (g->m_name == parent) up = g;
  if (!up) throw Zr::ArgumentException(fmt::format("The mixer has no group '{0}'", parent));
  auto g = std::make_shared<AudioMixerGroup>();
  g->m_name = name;
  g->m_parent = std::move(up);
  m_groups.push_back(g);
  return g;
}

// Binds a parameter name to a group's volume; exposing the same name again replaces the earlier
// binding. The volume at this moment is stored as the default that ClearFloat goes back to.
void AudioMixer::Expose(const std::string& parameter, const std::string& group) {
  for (auto& g : m_groups)
    if (g->m_name == group) {
      std::erase_if(m_exposed, [&](const Exposed& e) { return e.Name == parameter; });
      // The entry keeps a raw pointer to the group, which m_groups owns, so a group must stay in
      // that list while a parameter refers to it.
      m_exposed.push_back({parameter, g.get(), g->m_volume});
      return;
    }
  throw Zr::ArgumentException(fmt::format("The mixer has no group '{0}'", group));
}

// Matches any part of a group's name, case included; an empty name returns all groups.
std::vector<std::shared_ptr<AudioMixerGroup>> AudioMixer::FindMatchingGroups(std::string_view name) const {
  std::vector<std::shared_ptr<AudioMixerGroup>> out;
  for (auto& g : m_groups)
    if (name.empty() || g->m_name.find(name) != std::string::npos) out.push_back(g);
  return out;
}

bool AudioMixer::SetFloat(std::string_view parameter, float decibels) {
  for (auto& e : m_exposed)
    if (e.Name == parameter) {
      // A value that is not finite becomes silence, and others are held between -80 and 20 dB.
      e.Group->m_volume = std::isfinite(decibels) ? std::clamp(decibels, -80.0f, 20.0f) : -80.0f;
      return true;
    }
  return false;
}

bool AudioMixer::GetFloat(std::string_view parameter, float& decibels) const {
  for (auto& e : m_exposed)
    if (e.Name == parameter) {
      decibels = e.Group->m_volume;
      return true;
    }
  return false;
}

bool AudioMixer::ClearFloat(std::string_view parameter) {
  for (auto& e : m_exposed)
    if (e.Name == parameter) {
      e.Group->m_volume = e.Default;
      return true;
    }
  return false;
}

// Builds the groups in file order. The first entry takes over the root group made by the
// constructor and needs no parent. Each later one goes through AddGroup, so its parent must stand
// before it in the file.
std::shared_ptr<AudioMixer> AudioMixer::FromText(const std::string& text, const std::string& address) {
  using json = nlohmann::json;
  auto bad = [&](const std::string& what) -> void {
    throw Zr::FormatException(fmt::format("Audio mixer '{0}': {1}", address, what));
  };
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("groups") || !j["groups"].is_array() ||
      j["groups"].empty())
    bad("needs a \"groups\" array");
  auto m = std::make_shared<AudioMixer>();
  bool first = true;
  for (auto& g : j["groups"]) {
    if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) bad("a group needs a \"name\"");
    const auto name = g["name"].get<std::string>();
    try {
      if (first) {
        m->m_groups.front()->m_name = name;
      } else {
        if (!g.contains("parent") || !g["parent"].is_string())
          bad(fmt::format("group '{0}' needs a \"parent\"", name));
        m->AddGroup(name, g["parent"].get<std::string>());
      }
    } catch (const Zr::ArgumentException& e) {
      bad(e.Message());
    }
    // The last group is the root on the first pass and the group just added on later ones.
    m->m_groups.back()->m_volume = g.value("volume", 0.0f);
    first = false;
  }
  // Read after the groups, so that Expose records the volumes from the file as defaults.
  if (auto ex = j.find("exposed"); ex != j.end()) {
    if (!ex->is_array()) bad("\"exposed\" must be an array");
    for (auto& e : *ex) {
      if (!e.is_object() || !e.contains("name") || !e.contains("group"))
        bad("an exposed parameter needs \"name\" and \"group\"");
      try {
        m->Expose(e["name"].get<std::string>(), e["group"].get<std::string>());
      } catch (const Zr::ArgumentException& x) {
        bad(x.Message());
      }
    }
  }
  return m;
}

// --- listener and sources ----------------------------------------------------------------------

void AudioListener::Reflect(Zr::ClassBuilder<AudioListener>& c) {
  c.Name("Engine.AudioListener").Base<Behaviour>();
}
void AudioListener::OnEnable() { GetWorld().Subsystem<AudioEngine>().Add(*this); }
void AudioListener::OnDisable() { GetWorld().Subsystem<AudioEngine>().Remove(*this); }

void AudioSource::Reflect(Zr::ClassBuilder<AudioSource>& c) {
  c.Name("Engine.AudioSource")
      .Base<Behaviour>()
      .Field<&AudioSource::m_clip>("m_clip")
      .Field<&AudioSource::m_volume>("m_volume")
      .Field<&AudioSource::m_pitch>("m_pitch")
      .Field<&AudioSource::m_loop>("m_loop")
      .Field<&AudioSource::m_priority>("m_priority")
      .Field<&AudioSource::m_minDistance>("m_minDistance")
      .Field<&AudioSource::m_maxDistance>("m_maxDistance")
      .Field<&AudioSource::m_rolloff>("m_rolloff")
      .Field<&AudioSource::m_spatialBlend>("m_spatialBlend")
      .Field<&AudioSource::m_dopplerLevel>("m_dopplerLevel")
      .Field<&AudioSource::m_bypassEffects>("m_bypassEffects")
      .Field<&AudioSource::m_bypassReverbZones>("m_bypassReverbZones")
      .Field<&AudioSource::m_mute>("m_mute")
      .Field<&AudioSource::m_playOnAwake>("m_playOnAwake");
}

std::shared_ptr<AudioClip> AudioSource::Clip() const { return Detail::Load(*this, m_clip); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  m_clip = AssetRef<AudioClip>(std::move(clip));
  m_position = 0.0;
}

void AudioSource::Awake() {}

// Takes the velocity from the change of position since the previous call. The first call after
// enabling has no earlier position and gives zero, so a source moved while it was off does not
// seem to race. A time step of zero gives zero too, which avoids a division by it.
void AudioSource::TrackMotion(float seconds) {
  const glm::vec3 p = GetTransform().Position();
  m_velocity = m_tracked && seconds > 0.0f ? (p - m_lastPosition) / seconds : glm::vec3(0.0f);
  m_lastPosition = p;
  m_tracked = true;
}

void AudioSource::OnEnable() {
  GetWorld().Subsystem<AudioEngine>().Add(*this);
  // The test of m_playing matters because Play() on a playing source sends it back to the start.
  if (m_playOnAwake && m_clip.IsSet() && !m_playing) Play();
}

void AudioSource::OnDisable() {
  // A source switched off stops, as its voice is gone.
  m_tracked = false;
  m_velocity = glm::vec3(0.0f);
  m_playing = false;
  m_paused = false;
  GetWorld().Subsystem<AudioEngine>().Remove(*this);
}

void AudioSource::Play() {
  if (!Clip()) return;
  // A stopped source starts where Time was set (0 after Stop); a playing or paused one restarts.
  if (m_playing) m_position = 0.0;
  m_playing = true;
  m_paused = false;
}

void AudioSource::Stop() {
  m_playing = false;
  m_paused = false;
  m_position = 0.0;
}

void AudioSource::Pause() {
  if (m_playing) m_paused = true;
}
void AudioSource::UnPause() { m_paused = false; }

// Looks only at a clip that is loaded already and reports 0 otherwise. The position is in frames,
// so 22050 at 44100 Hz reads as 0.5 seconds.
float AudioSource::Time() const noexcept {
  auto clip = m_clip.Loaded();
  return clip ? static_cast<float>(m_position / clip->Frequency()) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
  auto clip = Clip();
  if (!clip) return;
  m_position =
      std::clamp(static_cast<double>(seconds) * clip->Frequency(), 0.0, static_cast<double>(clip->Samples()));
}

// --- the engine ----------------------------------------------------------------------------------------

AudioEngine::AudioEngine(World& world) : m_world(world) {
  // The hook captures this, so the engine must not move and must outlive the hook.
  world.AddFrameHook(FramePhase::Render, [this] { Frame(); });
}

void AudioEngine::Add(AudioSource& s) { m_sources.Add(s); }
void AudioEngine::Remove(AudioSource& s) { m_sources.Remove(s); }
void AudioEngine::Add(AudioListener& l) { m_listeners.Add(l); }
void AudioEngine::Remove(AudioListener& l) { m_listeners.Remove(l); }

// Motion is measured before any sound is made, because DopplerFactor reads the velocities stored
// here. An exception from the output or from Advance is logged and goes no further, so it does not
// break the frame.
void AudioEngine::Frame() {
  const float dt = m_world.Time().UnscaledDeltaTime;
  m_sources.ForEach(m_world, "tracking", [dt](AudioSource& s) { s.TrackMotion(dt); });
  if (const AudioListener* l = Listener()) {
    const glm::vec3 p = l->GetTransform().Position();
    // A switch to another listener is a jump and not motion, so the velocity stays zero until the
    // same listener has been seen in two frames running.
    m_listenerVelocity = l == m_trackedListener && dt > 0.0f ? (p - m_listenerLast) / dt : glm::vec3(0.0f);
    m_listenerLast = p;
    m_trackedListener = l;
  } else {
    m_trackedListener = nullptr;
    m_listenerVelocity = glm::vec3(0.0f);
  }
  try {
    if (m_output)
      m_output->Pump(*this, dt);
    else
      Advance(dt);
  } catch (...) {
    m_world.Log().Exception(std::current_exception(), "mixing sound");
  }
}

namespace {
// Moves a voice by `frames` of its clip; false once a non-looping clip ran out.
bool Move(AudioSource& s, const AudioClip& clip, double frames) {
  double& pos = s.Position();
  pos += frames;
  const double length = clip.Samples();
  if (pos < length) return true;
  if (s.Loop() && length > 0.0) {
    // The remainder keeps the overshoot, even over several laps: position 250 in a clip of 100
    // frames goes on at 50.
    pos = std::fmod(pos, length);
    return true;
  }
  s.EndedNaturally();
  return false;
}
}  // namespace

// Keeps time without mixing, so that sounds still loop and end when there is no output. Half a
// second of a 44100 Hz clip at pitch 1 moves 22050 frames. A negative pitch counts as 0, and
// Doppler is left out.
void AudioEngine::Advance(float seconds) {
  m_sources.ForEach(m_world, "playing", [seconds](AudioSource& s) {
    auto clip = s.IsPlaying() ? s.Clip() : nullptr;
    if (clip) Move(s, *clip, static_cast<double>(seconds) * clip->Frequency() * std::max(0.0f, s.Pitch()));
  });
}

// Gives the factor by which motion changes the playing speed. A source nearing a still listener at
// 34.3 m/s, at full level and blend, gives 343 / 308.7 = 1.11; one leaving at that speed gives 343
// / 377.3 = 0.91. The factor is 1 when level or blend is zero, and when source and ear coincide,
// as there is then no direction between them.
float AudioEngine::DopplerFactor(const AudioSource& s, const glm::vec3& ear) const {
  constexpr float kSpeedOfSound = 343.0f;
  const float level = s.DopplerLevel() * s.SpatialBlend();
  if (level <= 0.0f) return 1.0f;
  const glm::vec3 toEar = ear - s.GetTransform().Position();
  const float d = glm::length(toEar);
  if (d < 1e-4f) return 1.0f;
  const glm::vec3 u = toEar / d;
  // Speeds along the line, towards the other one positive; neither may reach the speed of sound.
  const float limit = kSpeedOfSound * 0.5f;
  // Holding both speeds to 171.5 keeps the divisor well above zero and the factor between 1/3 and
  // 3.
  const float source = std::clamp(glm::dot(s.Velocity(), u) * level, -limit, limit);
  const float listener = std::clamp(-glm::dot(m_listenerVelocity, u) * level, -limit, limit);
  return (kSpeedOfSound + listener) / (kSpeedOfSound - source);
}

// Adds the voices into interleaved left and right floats and moves each one on by the time the
// block covers. Without a listener the ear sits at the origin with +X to its right.
void AudioEngine::Mix(float* out, int frames, int sampleRate) {
  std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
  if (frames <= 0 || sampleRate <= 0) return;
  AudioListener* listener = Listener();
  glm::vec3 ear(0.0f), right(1.0f, 0.0f, 0.0f);
  if (listener) {
    ear = listener->GetTransform().Position();
    right = listener->GetTransform().Rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
  }
  // The voices heard: by priority, then by how loud they are set.
  m_scratch.clear();
  for (auto* s : m_sources.Items())
    if (s->IsPlaying() && s->Clip()) m_scratch.push_back(s);
  // A lower priority number comes first. The sort is stable, so equal voices keep their order and
  // the choice at the voice limit does not flicker between blocks.
  std::stable_sort(m_scratch.begin(), m_scratch.end(), [](AudioSource* a, AudioSource* b) {
    return a->Priority() != b->Priority() ? a->Priority() < b->Priority() : a->Volume() > b->Volume();
  });
  for (std::size_t v = 0; v < m_scratch.size(); ++v) {
    AudioSource& s = *m_scratch[v];
    auto clip = s.Clip();
    // Clip frames per output frame: a 24000 Hz clip mixed at 48000 Hz with pitch 1 and no Doppler
    // moves by 0.5.
    const double step = static_cast<double>(clip->Frequency()) / sampleRate * std::max(0.0f, s.Pitch()) *
                        DopplerFactor(s, ear);
    // The limit counts places in the sorted list, so a muted voice still uses one up. Voices not
    // heard are moved on all the same, so they come back in at the right point.
    const bool heard = static_cast<int>(v) < m_maxVoices && !s.Mute() && s.Volume() > 0.0f;
    if (!heard) {
      Move(s, *clip, step * frames);
      continue;
    }
    // Loudness and pan, once per block.
    float gain =
        s.Volume() * m_masterVolume * (s.OutputAudioMixerGroup() ? s.OutputAudioMixerGroup()->Gain() : 1.0f);
    float pan = 0.0f;
    const float blend = s.SpatialBlend();
    if (blend > 0.0f) {
      const glm::vec3 offset = s.GetTransform().Position() - ear;
      const float d = glm::length(offset);
      float attenuation;
      if (s.Rolloff() == AudioRolloffMode::Linear) {
        const float span = std::max(s.MaxDistance() - s.MinDistance(), 1e-4f);
        // With distances 1 to 11, a source at 6 gets 1 - 5 / 10 = 0.5, and from 11 on it is
        // silent.
        attenuation = std::clamp(1.0f - (d - s.MinDistance()) / span, 0.0f, 1.0f);
      } else {
        // Falls as minimum over distance: with a minimum of 1, a distance of 4 gives 0.25. Beyond
        // the maximum the level stays at minimum / maximum and does not reach zero.
        attenuation =
            s.MinDistance() / std::clamp(d, s.MinDistance(), std::max(s.MaxDistance(), s.MinDistance()));
      }
      // Blends between no attenuation and the full one: an attenuation of 0.5 at a blend of 0.5
      // gives 0.75.
      gain *= 1.0f + (attenuation - 1.0f) * blend;
      if (d > 1e-5f) pan = std::clamp(glm::dot(offset / d, right), -1.0f, 1.0f) * blend;
    }
    // Sine-law pan, each side at most full level: centre (1, 1), hard right (0, 1).
    const float angle = (pan + 1.0f) * glm::quarter_pi<float>();
    // A pan of 0.5 is an angle of 67.5 degrees: the left side gets 0.54 of the gain, while the
    // right side's 1.31 is cut to 1.
    const float left = gain * std::min(1.0f, glm::root_two<float>() * std::cos(angle));
    const float rightGain = gain * std::min(1.0f, glm::root_two<float>() * std::sin(angle));
    const auto& data = clip->Data();
    const int channels = clip->Channels();
    const auto length = static_cast<double>(clip->Samples());
    double pos = s.Position();
    for (int f = 0; f < frames; ++f) {
      if (pos >= length) {
        if (!s.Loop()) break;
        pos = std::fmod(pos, length);
      }
      const auto i0 = static_cast<std::size_t>(pos);
      std::size_t i1 = i0 + 1;
      // The last frame blends into the first when looping, which keeps the seam smooth, and
      // otherwise into itself, so no read goes past the end.
      if (i1 >= static_cast<std::size_t>(length)) i1 = s.Loop() ? 0 : i0;
      const float t = static_cast<float>(pos - static_cast<double>(i0));
      float l, r;
      if (channels == 1) {
        l = r = data[i0] + (data[i1] - data[i0]) * t;
      } else {
        l = data[i0 * 2] + (data[i1 * 2] - data[i0 * 2]) * t;
        r = data[i0 * 2 + 1] + (data[i1 * 2 + 1] - data[i0 * 2 + 1]) * t;
      }
      out[f * 2] += l * left;
      out[f * 2 + 1] += r * rightGain;
      pos += step;
    }
    // pos may lie beyond the end by now. The position is set to the end and the excess goes
    // through Move, which wraps a looping voice and ends any other.
    s.Position() = std::min(pos, length);
    if (pos >= length) Move(s, *clip, pos - s.Position());
  }
}

namespace Detail {
void RegisterAudioTypes(Zr::ModuleBuilder& m) {
  m.Enum<AudioRolloffMode>("Engine.AudioRolloffMode", {{"Logarithmic", AudioRolloffMode::Logarithmic},
                                                       {"Linear", AudioRolloffMode::Linear}});
  m.Class<AudioListener>().Class<AudioSource>();
  RegisterAssetRefType<AudioClip>();
  RegisterAssetRefType<AudioMixer>();
}
}  // namespace Detail

}  // namespace Zr::Engine
