#pragma once
// The reward wheel's spin notifications. The wheel raises them (runtime/rewards); they live here so
// that listeners below the screens, the menu music, can hear them.
#include <Zr/Delegate.h>

namespace ZibbleRaiders::Events {

struct RewardWheelSpinEvents {
  // A spin has started.
  static Zr::MulticastDelegate<void()>& OnStart();
  // The spin that started has ended: the wheel stands, or it was switched off while turning.
  static Zr::MulticastDelegate<void()>& OnComplete();
};

}  // namespace ZibbleRaiders::Events
