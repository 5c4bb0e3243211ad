#pragma once
// Stand-ins for the match presentation's sound player and interface sound system: until the
// audio layer exists they play nothing; the mixer keeps the exposed volumes the settings write.
#include <map>
#include <string>
#include <string_view>

#include <Zr/Reflection.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/UI/UIAudio.h>

#include "ZibbleRaiders/Settings/ISystem.h"

namespace ZibbleRaiders::Audio {

class AudioMixerStandIn final : public IAudioMixer {
public:
    bool SetFloat(std::string_view parameter, float decibels) override;
    bool GetFloat(std::string_view parameter, float& decibels) const override;

private:
    std::map<std::string, float, std::less<>> m_values{{"MasterVolume", 0.0f}, {"MusicVolume", 0.0f}, {"SFXVolume", 0.0f}, {"UIVolume", 0.0f}};
};

class AudioPlayer final : public IAudioPlayer, public Systems::ISystem, public Systems::IAlwaysUpdatableSystem {
public:
    IAudioMixer& Mixer() override { return m_mixer; }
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
    AudioMixerStandIn m_mixer;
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
