#pragma once
// Stand-ins for the match presentation's sound player and interface sound system: until the
// audio layer exists they play nothing. The player's mixer is the engine's, with the game's
// groups, so the volumes the settings write reach every source routed through it.
#include <memory>
#include <string>

#include <Zr/Reflection.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/UI/UIAudio.h>

#include "ZibbleRaiders/Settings/ISystem.h"

namespace ZibbleRaiders::Audio {

class AudioPlayer final : public IAudioPlayer, public Systems::ISystem, public Systems::IAlwaysUpdatableSystem {
public:
    IAudioMixer& Mixer() override { return m_mixer; }
    // The engine mixer behind Mixer(), for the sources and the sound device.
    const std::shared_ptr<Zr::Engine::AudioMixer>& EngineMixer() const noexcept { return m_mixer.Mixer(); }
    void Init() override {}
    void Destroy() override {}
    void UpdateAlways() override {}
    static void Reflect(Zr::ClassBuilder<AudioPlayer>& c) {
        c.Name("ZibbleRaiders.Audio.AudioPlayer")
            .Base<IAudioPlayer>()
            .Base<Systems::ISystem>()
            .Base<Systems::IAlwaysUpdatableSystem>()
            .Constructor<>();
    }

private:
    EngineAudioMixer m_mixer;
};

class UIAudioSystem final : public UI::IUIAudio, public Systems::ISystem, public Systems::IAlwaysUpdatableSystem {
public:
    void PlayUIAudioEvent(const std::string&) override {}
    void Init() override {}
    void Destroy() override {}
    void UpdateAlways() override {}
    static void Reflect(Zr::ClassBuilder<UIAudioSystem>& c) {
        c.Name("ZibbleRaiders.Audio.UIAudioSystem")
            .Base<UI::IUIAudio>()
            .Base<Systems::ISystem>()
            .Base<Systems::IAlwaysUpdatableSystem>()
            .Constructor<>();
    }
};

}  // namespace ZibbleRaiders::Audio
