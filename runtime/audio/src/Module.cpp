/*
 * Registers the audio types with the reflection registry, so that events, settings, generators and
 * playlists can be read from authored assets and behaviours can be created by name. The list of
 * modules names what these types build on, and the callback then adds the enum, the plain data
 * types, the players and the music behaviours.
 */
#include "ZibbleRaiders/Audio/Module.h"

#include "ZibbleRaiders/Audio/AudioEvent.h"
#include "ZibbleRaiders/Audio/AudioPlayer.h"
#include "ZibbleRaiders/Audio/GameplayAudio.h"
#include "ZibbleRaiders/Audio/MusicSystem.h"
#include "ZibbleRaiders/Audio/UIAudioSystem.h"

#include <Engine/AssetRef.h>
#include <Engine/Module.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Settings/ISystem.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/UI/Module.h>
#include <Zr/ReflectionJson.h>

namespace ZibbleRaiders::Audio {

const Zr::Module& Module() {
  // The dependencies are obtained by calling their own module functions, so those calls have
  // returned before DefineModule runs for this module.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Audio",
      {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &Settings::Module(), &UI::Module(), &GOCS::Module(),
       &Kelvora::DependencyInjection::EngineModule()},
      [](Zr::ModuleBuilder& m) {
        // These strings are what authored events write, for instance "m_mixer": "UI", so renaming
        // one breaks existing content.
        m.Enum<AudioMixerAssignment>("ZibbleRaiders.Audio.AudioMixerAssignment",
                                     {{"None", AudioMixerAssignment::None},
                                      {"Music", AudioMixerAssignment::Music},
                                      {"Sfx", AudioMixerAssignment::Sfx},
                                      {"UI", AudioMixerAssignment::UI}});
        m.Class<AudioGenerator::Layer>().Class<AudioGenerator>();
        // Layers is a vector inside an authored generator, and its container type is registered
        // separately from the element class.
        Zr::Json::RegisterContainer<std::vector<AudioGenerator::Layer>>();
        Zr::Engine::RegisterAssetRefType<Zr::Engine::ObjectAsset>();
        m.Class<ClipDef>().Class<AudioSequence::Key>().Class<AudioSequence>().Class<AudioEvent>();
        Zr::Json::RegisterContainer<std::vector<ClipDef>>();
        Zr::Json::RegisterContainer<std::vector<AudioSequence::Key>>();
        // The voice template is authored by address.
        Zr::Engine::RegisterAssetRefType<Zr::Engine::Template>();
        m.Class<AudioSettings>();
        m.Class<AudioPlayer>().Class<UIAudioSystem>();
        m.Class<CommonAudioConfig>()
            .Class<OnStartPlaySound>()
            .Class<OnStartPlayLoopSound>()
            .Class<VehicleAudio>();
        m.Class<GameplayAudioSystem>().Class<VehicleAudioSystem>();
        // MusicSystem comes before the two behaviours that name it as their base.
        m.Class<MusicPlayList>().Class<MusicSystem>().Class<GameplayMusicSystem>().Class<MenuMusicSystem>();
      });
}

}  // namespace ZibbleRaiders::Audio
