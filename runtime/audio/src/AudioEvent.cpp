/*
 * Registers sound events, their parts and the player's settings for reflection, and turns asset
 * addresses into usable objects. For a loop, LoopedClip asks LoopGenerator for the generator asset
 * and then has it render its clip, so the first request for a generated loop can cost a whole mix.
 * Assets of the wrong type raise an exception that names the address.
 */
#include "ZibbleRaiders/Audio/AudioEvent.h"

#include <Zr/Exceptions.h>

namespace ZibbleRaiders::Audio {

void ClipDef::Reflect(Zr::ClassBuilder<ClipDef>& c) {
  c.Name("ZibbleRaiders.Audio.ClipDef").Field<&ClipDef::clip>("clip");
}

void AudioSequence::Key::Reflect(Zr::ClassBuilder<Key>& c) {
  c.Name("ZibbleRaiders.Audio.AudioSequence.Key").Field<&Key::time>("time").Field<&Key::clip>("clip");
}

void AudioSequence::Reflect(Zr::ClassBuilder<AudioSequence>& c) {
  c.Name("ZibbleRaiders.Audio.AudioSequence").Field<&AudioSequence::m_keys>("m_keys");
}

// Each string is the name registered for its field, separate from the C++ member, so renaming a
// member need not change the registered name. m_name is not in this list; Load fills it.
void AudioEvent::Reflect(Zr::ClassBuilder<AudioEvent>& c) {
  c.Name("ZibbleRaiders.Audio.AudioEvent")
      .Field<&AudioEvent::m_volume>("m_volume")
      .Field<&AudioEvent::m_randomPitch>("m_randomPitch")
      .Field<&AudioEvent::m_defaultSequenceLength>("m_defaultSequenceLength")
      .Field<&AudioEvent::m_maxDistance>("m_maxDistance")
      .Field<&AudioEvent::m_bypassEffects>("m_bypassEffects")
      .Field<&AudioEvent::m_clips>("m_clips")
      .Field<&AudioEvent::m_sequence>("m_sequence")
      .Field<&AudioEvent::m_loopedClip>("m_loopedClip")
      .Field<&AudioEvent::m_loopGenerator>("m_loopGenerator")
      .Field<&AudioEvent::m_mixer>("m_mixer")
      .Field<&AudioEvent::m_delay>("m_delay")
      .Field<&AudioEvent::m_randomDelay>("m_randomDelay")
      .Field<&AudioEvent::m_playOutsideMaxDistance>("m_playOutsideMaxDistance")
      .Field<&AudioEvent::m_fadePriorityOverTime>("m_fadePriorityOverTime")
      .Field<&AudioEvent::m_minPriority>("m_minPriority")
      .Field<&AudioEvent::m_maxPriority>("m_maxPriority")
      .Field<&AudioEvent::m_spatialBlend>("m_spatialBlend");
}

std::shared_ptr<AudioEvent> AudioEvent::Load(Zr::Engine::AssetDatabase& assets, const std::string& address) {
  auto audioEvent = assets.Load<Zr::Engine::ObjectAsset>(address)->As<AudioEvent>();
  if (!audioEvent) throw Zr::InvalidCastException("Asset '" + address + "' is not an audio event");
  // An event that already has a name keeps it; the address is the fallback.
  if (audioEvent->m_name.empty()) audioEvent->m_name = address;
  return audioEvent;
}

// Null means that no generator asset was found, which LoopedClip passes on as no loop; an asset of
// another type throws instead.
std::shared_ptr<AudioGenerator> AudioEvent::LoopGenerator(Zr::Engine::AssetDatabase& assets) const {
  auto asset = m_loopGenerator.Get(assets);
  if (!asset) return nullptr;
  auto generator = asset->As<AudioGenerator>();
  if (!generator)
    throw Zr::InvalidCastException("Asset '" + m_loopGenerator.Address() + "' is not an audio generator");
  // The name must be set before the clip is generated, because GenerateOutput builds the clip's
  // name from it and the clip is then cached.
  if (generator->Name().empty()) generator->SetName(m_loopGenerator.Address());
  return generator;
}

// A directly assigned clip wins, and the generator is then not even loaded.
std::shared_ptr<Zr::Engine::AudioClip> AudioEvent::LoopedClip(Zr::Engine::AssetDatabase& assets) const {
  if (m_loopedClip.clip.IsSet()) return m_loopedClip.clip.Get(assets);
  auto generator = LoopGenerator(assets);
  return generator ? generator->GetGeneratedClip(assets) : nullptr;
}

void AudioSettings::Reflect(Zr::ClassBuilder<AudioSettings>& c) {
  c.Name("ZibbleRaiders.Audio.AudioSettings")
      .Field<&AudioSettings::m_audioSourceTemplate>("m_audioSourceTemplate")
      .Field<&AudioSettings::m_audioSourceCount>("m_audioSourceCount")
      .Field<&AudioSettings::m_audioEnabled>("m_audioEnabled")
      .Field<&AudioSettings::m_audioMixer>("m_audioMixer");
}

}  // namespace ZibbleRaiders::Audio
