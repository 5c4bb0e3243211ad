/*
 * Plays sounds on a fixed set of reusable voices built at Init, plus extra voices that callers ask
 * for. One-shots, loops and sequence keys all end in PlayClip, which finds a voice, sets up its
 * source and starts it. UpdateAlways then moves voices along with their parents, takes back
 * finished ones, and starts sequence keys and delayed events when their time comes. Requests
 * return null until Init has loaded the settings, and again after Destroy.
 */
#include "ZibbleRaiders/Audio/AudioPlayer.h"

#include <Engine/GameObject.h>
#include <Engine/World.h>

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <algorithm>

namespace ZibbleRaiders::Audio {

void AudioPlayer::Reflect(Zr::ClassBuilder<AudioPlayer>& c) {
  // Made by the composition root, which gives it the world.
  c.Name("ZibbleRaiders.Audio.AudioPlayer")
      .Base<IAudioPlayer>()
      .Base<Systems::ISystem>()
      .Base<Systems::IAlwaysUpdatableSystem>();
}

AudioPlayer::AudioPlayer(Zr::Engine::World& world, std::string settingsAddress)
    : m_world(world),
      m_settingsAddress(std::move(settingsAddress)),
      m_layerVolume(std::make_shared<AudioHandle::LayerVolumes>(AudioHandle::LayerVolumes{1.0f, 1.0f})),
      m_random(std::random_device{}()) {}

AudioPlayer::~AudioPlayer() = default;

float AudioPlayer::Random01() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(m_random); }

bool AudioPlayer::Playing() const { return m_enabled && m_audioSettings && m_audioSettings->AudioEnabled(); }

// --- start and stop ----------------------------------------------------------------------------------

void AudioPlayer::Init() {
  // The one blocking load of the player.
  auto load = m_world.Assets().LoadAsync<Zr::Engine::ObjectAsset>(m_settingsAddress);
  auto asset = load.WaitForCompletion();
  // Sound is not worth a failed start: without its settings the player stays silent.
  if (!asset) {
    m_world.Log().Error(
        fmt::format("The audio settings '{0}' could not be loaded: {1}; the game plays no sound",
                    m_settingsAddress, load.Error()));
    return;
  }
  std::shared_ptr<AudioSettings> settings;
  try {
    settings = asset->As<AudioSettings>();
  } catch (const Zr::InvalidCastException&) {}
  if (!settings) {
    m_world.Log().Error(fmt::format("Asset '{0}' is not an audio settings object; the game plays no sound",
                                    m_settingsAddress));
    return;
  }
  m_audioSettings = std::move(settings);

  m_mixer.SetMixer(m_audioSettings->AudioMixer().Get(m_world.Assets()));
  auto first = [this](std::string_view name) -> std::shared_ptr<Zr::Engine::AudioMixerGroup> {
    if (!m_mixer.Mixer()) return nullptr;
    auto groups = m_mixer.Mixer()->FindMatchingGroups(name);
    return groups.empty() ? nullptr : groups.front();
  };
  m_musicAudioGroup = first("Music");
  m_sfxAudioGroup = first("SFX");
  m_uiAudioGroup = first("UI");

  auto& root = m_world.CreateGameObject("AudioSources");
  m_world.DontDestroyOnLoad(root);
  m_audioSourceRoot = &root;

  *m_layerVolume = {1.0f, 1.0f};
  m_enabled = true;
  // m_fixedAudioHandles is the set PlayClip may choose from; m_allAudioHandles holds these and the
  // ones from CreateAudioHandle, and is what gets updated, freed and destroyed.
  m_fixedAudioHandles.clear();
  m_allAudioHandles.clear();
  for (int i = 0; i < m_audioSettings->AudioSourceCount(); ++i) {
    auto voice = MakeVoice();
    m_fixedAudioHandles.push_back(voice);
    m_allAudioHandles.push_back(voice);
  }
  m_started = true;
}

// Builds one voice under the root, from the settings' template or, without one, from a bare object
// with an audio source. The voice comes back freed and in no list; the caller decides which lists
// it joins. Throws when the root is missing or the template has no audio source.
std::shared_ptr<AudioHandle> AudioPlayer::MakeVoice() {
  auto* root = m_audioSourceRoot.Get();
  if (!root) throw Zr::InvalidOperationException("The audio player has not started");
  auto voiceTemplate = m_audioSettings->AudioSourceTemplate().Get(m_world.Assets());
  Zr::Engine::GameObject* object = nullptr;
  if (voiceTemplate) {
    object = &m_world.Instantiate(*voiceTemplate, &root->GetTransform());
  } else {
    object = &m_world.CreateGameObject("AudioSource", &root->GetTransform());
    object->AddComponent<Zr::Engine::AudioSource>();
  }
  auto* source = object->GetComponent<Zr::Engine::AudioSource>();
  if (!source) {
    m_world.Destroy(*object);
    throw Zr::InvalidOperationException(fmt::format("The voice template '{0}' has no audio source",
                                                    m_audioSettings->AudioSourceTemplate().Address()));
  }
  source->SetPlayOnAwake(false);
  auto voice = std::make_shared<AudioHandle>(*source, m_layerVolume);
  voice->Free();
  return voice;
}

// Voices go before the root because each one destroys its own child object. Callers may still hold
// handles, which have then lost their source.
void AudioPlayer::Destroy() {
  for (auto& voice : m_allAudioHandles) voice->Destroy();
  m_allAudioHandles.clear();
  m_fixedAudioHandles.clear();
  m_sequences.clear();
  m_delayedEvents.clear();
  if (auto* root = m_audioSourceRoot.Get()) m_world.Destroy(*root);
  m_audioSourceRoot = nullptr;
  m_enabled = false;
  m_started = false;
}

// --- playing -----------------------------------------------------------------------------------------

std::shared_ptr<AudioHandle> AudioPlayer::PlayAudioEvent(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                         Zr::Engine::Transform* parent,
                                                         std::optional<glm::vec3> position,
                                                         std::shared_ptr<AudioHandle> handle) {
  // Delays are allowed here, and hash -1 means that the sound has no identity: it neither finds a
  // voice already playing nor replaces a running sequence.
  return PlayAudioEvent(audioEvent, parent, position, std::nullopt, true, -1, std::move(handle));
}

// An event can hold one-shot clips, a sequence and a loop, and each part present is started. The
// result is the loop's voice if there is a loop, otherwise the one-shot's; an event with only a
// sequence gives back the handle passed in. Null can also mean that the sound was delayed, too far
// away, or found no voice.
std::shared_ptr<AudioHandle> AudioPlayer::PlayAudioEvent(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                         Zr::Engine::Transform* parent,
                                                         std::optional<glm::vec3> position,
                                                         std::optional<float> sequenceLength, bool allowDelay,
                                                         int hash, std::shared_ptr<AudioHandle> handle) {
  if (!Playing()) return nullptr;
  if (!parent && !position) {
    m_world.Log().Error("[AudioManager::PlayAudioEvent] Parent and position undefined.");
    return nullptr;
  }
  if (!audioEvent) {
    m_world.Log().Error("[AudioManager::PlayClip] Trying to play a clip with null audioevent.");
    return nullptr;
  }
  // A delayed event has no voice until it is due, so the caller gets null. Delay 0.5 and
  // RandomDelay 0.2 with a random 0.25 wait 0.5 + 0.25 * 0.2 = 0.55 seconds.
  if (allowDelay && (audioEvent->Delay() > 0.0f || audioEvent->RandomDelay() > 0.0f)) {
    DelayedEvent delayed;
    delayed.audioEvent = audioEvent;
    delayed.parent = parent;
    // The parent reference turns null when its object is destroyed. This flag keeps that case
    // apart from an event that never had a parent.
    delayed.hasParent = parent != nullptr;
    delayed.position = position;
    delayed.delay = audioEvent->Delay() + Random01() * audioEvent->RandomDelay();
    m_delayedEvents.push_back(std::move(delayed));
    return nullptr;
  }
  if (!audioEvent->Clips().empty())
    handle = PlayOneShot(audioEvent, parent, position, hash, std::move(handle));
  if (!audioEvent->Sequence().m_keys.empty())
    StartSequence(audioEvent, parent, position, sequenceLength, hash);
  // An event with clips and a loop plays the loop on the one-shot's voice.
  if (audioEvent->HasLoopedClip()) handle = PlayLoop(audioEvent, parent, position, -1, std::move(handle));
  if (handle) handle->m_maxPriority = audioEvent->MaxPriority();
  return handle;
}

// Plays just the one-shot part of an event, at once. PlayAudioSequence and PlayAudioLoop do the
// same for their parts, and an event without the wanted part gives null and no log entry.
std::shared_ptr<AudioHandle> AudioPlayer::PlayAudioClip(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                        Zr::Engine::Transform* parent,
                                                        std::optional<glm::vec3> position, int hash) {
  if (!Playing() || !audioEvent || audioEvent->Clips().empty()) return nullptr;
  return PlayOneShot(audioEvent, parent, position, hash, nullptr);
}

std::shared_ptr<AudioSequenceHandle> AudioPlayer::PlayAudioSequence(
    const std::shared_ptr<const AudioEvent>& audioEvent, Zr::Engine::Transform* parent,
    std::optional<glm::vec3> position, std::optional<float> length, int hash) {
  if (!Playing() || !audioEvent || audioEvent->Sequence().m_keys.empty()) return nullptr;
  return StartSequence(audioEvent, parent, position, length, hash);
}

std::shared_ptr<AudioHandle> AudioPlayer::PlayAudioLoop(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                        Zr::Engine::Transform* parent,
                                                        std::optional<glm::vec3> position, int hash) {
  if (!Playing() || !audioEvent || !audioEvent->HasLoopedClip()) return nullptr;
  return PlayLoop(audioEvent, parent, position, hash, nullptr);
}

std::shared_ptr<Zr::Engine::AudioClip> AudioPlayer::LoadClip(
    const Zr::Engine::AssetRef<Zr::Engine::AudioClip>& clip) const {
  try {
    return clip.Get(m_world.Assets());
  } catch (...) {
    m_world.Log().Exception(std::current_exception(), "loading a sound clip");
    return nullptr;
  }
}

std::shared_ptr<AudioHandle> AudioPlayer::PlayOneShot(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                      Zr::Engine::Transform* parent,
                                                      std::optional<glm::vec3> position, int hash,
                                                      std::shared_ptr<AudioHandle> handle) {
  const auto& clips = audioEvent->Clips();
  if (clips.empty()) {
    m_world.Log().Error(fmt::format("AudioManager: {0} has no clips!", audioEvent->Name()));
    return nullptr;
  }
  if (!parent && !position) {
    m_world.Log().Error("[AudioManager::PlayAudioEvent] Parent and position undefined.");
    return nullptr;
  }
  // The distribution includes both ends, hence size - 1. The empty check above is needed: with no
  // clips the unsigned subtraction would wrap to a huge index.
  auto pick = std::uniform_int_distribution<std::size_t>(0, clips.size() - 1)(m_random);
  // Spreads evenly around 1: with RandomPitch 0.2 the result runs from 1 + 0.2 * -0.5 = 0.9 up to
  // about 1.1.
  const float pitch = 1.0f + audioEvent->RandomPitch() * (Random01() - 0.5f);
  const glm::vec3 at = position ? *position : parent->Position();
  return PlayClip(LoadClip(clips[pick].clip), audioEvent.get(), parent, at, pitch, false, hash,
                  std::move(handle));
}

std::shared_ptr<AudioHandle> AudioPlayer::PlayLoop(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                   Zr::Engine::Transform* parent,
                                                   std::optional<glm::vec3> position, int hash,
                                                   std::shared_ptr<AudioHandle> handle) {
  if (!parent && !position) {
    m_world.Log().Error("[AudioManager::PlayAudioEvent] Parent and position undefined.");
    return nullptr;
  }
  const glm::vec3 at = position ? *position : parent->Position();
  std::shared_ptr<Zr::Engine::AudioClip> clip;
  try {
    clip = audioEvent->LoopedClip(m_world.Assets());
  } catch (...) {
    m_world.Log().Exception(std::current_exception(), "loading a looped sound clip");
  }
  return PlayClip(clip, audioEvent.get(), parent, at, 1.0f, true, hash, std::move(handle));
}

std::shared_ptr<AudioSequenceHandle> AudioPlayer::StartSequence(
    const std::shared_ptr<const AudioEvent>& audioEvent, Zr::Engine::Transform* parent,
    std::optional<glm::vec3> position, std::optional<float> length, int hash) {
  std::shared_ptr<AudioSequenceHandle> sequence;
  // A sequence with the same hash is restarted in place, so a handle the caller already holds now
  // follows the new run, and one hash has at most one running sequence. With -1 a new sequence is
  // added each time.
  if (hash != -1) {
    for (auto& s : m_sequences)
      if (s->Hash == hash) {
        sequence = s;
        break;
      }
  }
  if (!sequence) {
    sequence = std::make_shared<AudioSequenceHandle>();
    m_sequences.push_back(sequence);
  }
  sequence->Hash = hash;
  sequence->audioEvent = audioEvent;
  sequence->parent = parent;
  sequence->hasParent = parent != nullptr;
  sequence->position = position ? *position : (parent ? parent->Position() : glm::vec3(0.0f));
  sequence->length = length ? *length : audioEvent->DefaultSequenceLength();
  sequence->time = 0.0f;
  sequence->keyIndex = 0;
  sequence->stopped = false;
  return sequence;
}

// The audio engine is asked only when the cached reference is empty, at first use or after the
// listener's object is gone. Null means that there is none right now; the next call asks again.
Zr::Engine::Transform* AudioPlayer::Listener() {
  if (auto* cached = m_listenerTransform.Get()) return cached;
  auto* listener = m_world.Subsystem<Zr::Engine::AudioEngine>().Listener();
  m_listenerTransform = listener ? &listener->GetTransform() : nullptr;
  return m_listenerTransform.Get();
}

std::shared_ptr<Zr::Engine::AudioMixerGroup> AudioPlayer::GroupOf(AudioMixerAssignment assignment) const {
  switch (assignment) {
    case AudioMixerAssignment::None:
      return nullptr;
    case AudioMixerAssignment::Music:
      return m_musicAudioGroup;
    case AudioMixerAssignment::Sfx:
      return m_sfxAudioGroup;
    case AudioMixerAssignment::UI:
      return m_uiAudioGroup;
  }
  throw Zr::ArgumentOutOfRangeException("audioMixer");
}

std::shared_ptr<AudioHandle> AudioPlayer::PlayClip(const std::shared_ptr<Zr::Engine::AudioClip>& clip,
                                                   const AudioEvent* audioEvent,
                                                   Zr::Engine::Transform* parent, const glm::vec3& position,
                                                   float pitch, bool loop, int hash,
                                                   std::shared_ptr<AudioHandle> handle) {
  if (!clip) {
    m_world.Log().Error("[AudioManager::PlayClip] Trying to play a clip with value of null.");
    return nullptr;
  }
  if (!audioEvent) {
    m_world.Log().Error("[AudioManager::PlayClip] Trying to play a clip with null audioevent.");
    return nullptr;
  }
  auto* listener = Listener();
  if (!listener) {
    m_world.Log().Warning("No listener");
    return nullptr;
  }

  // Priority grows (less important) with the squared distance, in steps of whole numbers.
  const glm::vec3 offset = position - listener->Position();
  const float d2 = glm::dot(offset, offset);
  const float m2 = audioEvent->MaxDistance() * audioEvent->MaxDistance();
  int priority;
  // At distance 10 with MaxDistance 20 the fraction is 100 / 400 = 0.25; MinPriority 0 and
  // MaxPriority 200 then give priority 50. Beyond the range a sound is dropped, or plays at
  // MaxPriority if the event allows it.
  if (d2 > m2) {
    if (!audioEvent->PlayOutsideMaxDistance()) return nullptr;
    priority = audioEvent->MaxPriority();
  } else {
    // A MaxDistance of 0 gets here only when the sound is exactly at the listener; the test avoids
    // 0 / 0.
    const float fraction = m2 > 0.0f ? d2 / m2 : 0.0f;
    priority = audioEvent->MinPriority() +
               static_cast<int>(fraction * static_cast<float>(audioEvent->MaxPriority()));
  }

  std::shared_ptr<AudioHandle> voice;
  // A handle passed in is used as it is, without a look at hash, priority or whether it is
  // playing.
  if (handle) {
    voice = std::move(handle);
  } else {
    // A voice with this hash that is still alive is returned untouched: no second copy starts and
    // the clip does not begin again.
    if (hash != -1) {
      for (auto& v : m_fixedAudioHandles)
        if (v->m_alive && v->m_hash == hash && v->Source()) return v;
    }
    // Picks a free voice if there is one. Otherwise the least important overridable voice is
    // taken, if its number is higher than that of the new sound: for a new priority 64 against 50,
    // 100 and 128 the voice with 128 goes. Equal priority takes nothing, and the request then ends
    // in null.
    std::shared_ptr<AudioHandle> candidate;
    float best = 0.0f;
    for (auto& v : m_fixedAudioHandles) {
      auto* source = v->Source();
      if (!source) continue;  // its object was destroyed by someone else
      if (!v->m_alive) {
        voice = v;
        break;
      }
      if (!v->m_canBeOverridden) continue;
      float p = static_cast<float>(source->Priority());
      if (audioEvent->FadePriorityOverTime()) {
        // Moves the playing sound's priority toward its maximum as it nears the end: priority 10
        // with maximum 110, halfway through, counts as 60. A clip length of 0 counts as just
        // started.
        const float length = v->Length();
        const float progress = length > 0.0f ? std::clamp(source->Time() / length, 0.0f, 1.0f) : 0.0f;
        p += (static_cast<float>(v->m_maxPriority) - p) * progress;
      }
      if (p > static_cast<float>(priority) && p > best) {
        best = p;
        candidate = v;
      }
    }
    if (!voice) voice = std::move(candidate);
    if (!voice) return nullptr;
  }

  auto* source = voice->Source();
  if (!source) return nullptr;
  // Looked up before the source is changed, because GroupOf can throw; the voice then keeps its
  // earlier sound whole.
  auto group = GroupOf(audioEvent->OutputAudioMixerGroup());
  source->SetClip(clip);
  source->SetPitch(pitch);
  source->SetLoop(loop);
  source->SetDopplerLevel(0.0f);
  source->SetMaxDistance(audioEvent->MaxDistance());
  source->SetPriority(priority);
  source->SetBypassEffects(audioEvent->BypassEffects());
  source->SetBypassReverbZones(audioEvent->BypassEffects());
  source->SetOutputAudioMixerGroup(std::move(group));
  source->SetSpatialBlend(audioEvent->SpatialBlend());
  voice->m_parent = parent;
  voice->m_hasParent = parent != nullptr;
  voice->m_hash = hash;
  voice->m_eventVolume = audioEvent->Volume();
  // A reused voice still carries its last user's volume and layer. Handle volume goes back to 1
  // and the layer to 0 before ApplyVolume, which multiplies them in.
  voice->m_handleVolume = 1.0f;
  source->GetTransform().SetPosition(parent ? parent->Position() : position);
  voice->m_layer = 0;
  voice->ApplyVolume();
  voice->m_alive = true;
  // Each play makes the voice overridable again, so a caller that wants to keep it must clear the
  // flag after playing, not before.
  voice->m_canBeOverridden = true;
  voice->m_ambient = false;
  source->SetEnabled(true);
  source->SetTime(0.0f);
  source->Play();
  return voice;
}

// --- per frame ---------------------------------------------------------------------------------------

void AudioPlayer::UpdateAlways() {
  if (!m_started) return;
  const float dt = m_world.Time().DeltaTime;

  for (auto& voice : m_allAudioHandles) {
    if (!voice->m_alive) continue;
    auto* source = voice->Source();
    // A one-shot that has ended is taken back here, as is a voice whose source object is gone. A
    // loop keeps playing until someone frees it or its parent disappears.
    if (!source || !source->IsPlaying()) {
      voice->Free();
      continue;
    }
    if (!voice->m_hasParent) continue;
    if (auto* parent = voice->m_parent.Get())
      source->GetTransform().SetPosition(parent->Position());
    else
      voice->Free();
  }

  // Playing a key never adds a sequence, but go by index all the same.
  for (std::size_t i = 0; i < m_sequences.size();) {
    // The copied pointer keeps the sequence, and with it the keys, alive after the entry is erased
    // below.
    auto sequence = m_sequences[i];
    auto* parent = sequence->parent.Get();
    const auto& keys = sequence->audioEvent->Sequence().m_keys;
    if (sequence->stopped || (sequence->hasParent && !parent) || sequence->keyIndex >= keys.size()) {
      m_sequences.erase(m_sequences.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    sequence->time += dt;
    const auto& key = keys[sequence->keyIndex];
    // Key times are fractions of the sequence length: a key at 0.5 in a sequence of 4 seconds
    // plays once more than 2 seconds have passed. At most one key plays per frame, so keys with
    // equal times start on successive frames.
    if (sequence->time > key.time * sequence->length) {
      if (!key.clip.IsSet()) {
        m_world.Log().Error(fmt::format("AudioSequence has a null clip: {0} key index: {1} hash: {2}",
                                        sequence->audioEvent->Name(), sequence->keyIndex, sequence->Hash));
      } else {
        PlayClip(LoadClip(key.clip), sequence->audioEvent.get(), parent,
                 parent ? parent->Position() : sequence->position, 1.0f, false, -1, nullptr);
      }
      // Moves on even when the clip was missing or got no voice, so a bad key is skipped and
      // cannot hold up the rest.
      ++sequence->keyIndex;
      if (sequence->keyIndex >= keys.size()) {
        m_sequences.erase(m_sequences.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }

  // A delayed event that plays may queue nothing new (delays are off), but go by index.
  for (std::size_t i = 0; i < m_delayedEvents.size();) {
    auto& delayed = m_delayedEvents[i];
    delayed.delay -= dt;
    if (delayed.delay > 0.0f) {
      ++i;
      continue;
    }
    // Moved out before the erase, which would leave the reference dangling. The index stays, since
    // the next entry slides into this slot.
    DelayedEvent due = std::move(delayed);
    m_delayedEvents.erase(m_delayedEvents.begin() + static_cast<std::ptrdiff_t>(i));
    auto* parent = due.parent.Get();
    if (due.hasParent && !parent && !due.position) continue;
    PlayAudioEvent(due.audioEvent, parent, due.position, std::nullopt, false, -1, nullptr);
  }
}

// --- voices and layers -------------------------------------------------------------------------------

void AudioPlayer::StopSequences(int hash) {
  // -1 is shared by unrelated sequences, so it stops none of them. For other hashes the first
  // match is enough, as StartSequence reuses an entry with the same hash. Voices already started
  // by the sequence play on.
  if (hash == -1) return;
  auto it = std::find_if(m_sequences.begin(), m_sequences.end(), [hash](auto& s) { return s->Hash == hash; });
  if (it != m_sequences.end()) m_sequences.erase(it);
}

// Writes the shared table, then pushes the new value to the voices playing on that layer. Freed
// voices need no push: PlayClip calls ApplyVolume when they start.
void AudioPlayer::SetLayerVolume(int layer, float volume) {
  if (layer < 0 || layer > 1) throw Zr::ArgumentOutOfRangeException(fmt::format("layer {0} (0 or 1)", layer));
  (*m_layerVolume)[static_cast<std::size_t>(layer)] = volume;
  for (auto& voice : m_allAudioHandles)
    if (voice->m_alive && voice->m_layer == layer) voice->ApplyVolume();
}

float AudioPlayer::GetLayerVolume(int layer) const {
  if (layer < 0 || layer > 1) throw Zr::ArgumentOutOfRangeException(fmt::format("layer {0} (0 or 1)", layer));
  return (*m_layerVolume)[static_cast<std::size_t>(layer)];
}

void AudioPlayer::FreeAllHandles() {
  m_sequences.clear();
  m_delayedEvents.clear();
  for (auto& voice : m_allAudioHandles) voice->Free();
}

// The voice is updated and freed like the others but is missing from the fixed list, so PlayClip
// never picks it by itself: the caller passes it as the handle. Throws before Init, through
// MakeVoice.
std::shared_ptr<AudioHandle> AudioPlayer::CreateAudioHandle() {
  auto voice = MakeVoice();
  m_allAudioHandles.push_back(voice);
  return voice;
}

// Works on fixed and created voices. Removing a fixed one leaves PlayClip with one voice fewer
// until the next Init.
void AudioPlayer::DestroyAudioHandle(const std::shared_ptr<AudioHandle>& handle) {
  if (!handle) return;
  handle->Destroy();
  std::erase(m_allAudioHandles, handle);
  std::erase(m_fixedAudioHandles, handle);
}

}  // namespace ZibbleRaiders::Audio
