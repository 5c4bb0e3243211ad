#pragma once
// Stand-in for the interface sound system: until it is built, screens' sounds play nothing.
#include <string>

#include <ZibbleRaiders/UI/UIAudio.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/Settings/ISystem.h"

namespace ZibbleRaiders::Audio {

class UIAudioSystem final : public UI::IUIAudio,
                            public Systems::ISystem,
                            public Systems::IAlwaysUpdatableSystem {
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
