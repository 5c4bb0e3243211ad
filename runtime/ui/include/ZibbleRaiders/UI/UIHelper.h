#pragma once
// Counting and filling routines, eased out cubically (1 - (1 - x)^3); the caller runs them.
#include <Engine/Ref.h>
#include <Engine/Routine.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Zr::Engine::UI {
class Slider;
class Text;
}  // namespace Zr::Engine::UI

namespace ZibbleRaiders::Utils::UI {

class UIHelper {
 public:
  // Fills the slider from `startValue` to exactly `endValue` over `duration` game seconds.
  static Zr::Engine::Routine SliderRoutine(Zr::Engine::Ref<Zr::Engine::UI::Slider> slider, float startValue,
                                           float endValue, float duration);
  // Counts the text from `startValue` to `endValue`: it shows `text` with "{0}" replaced by the
  // number in the shared integer format ("1 234"). `onValueTick` is called whenever the count has
  // moved on by `tickFrequencyValue` since the last call (the first from the start value), and
  // once more at the end when the last call was below the end.
  static Zr::Engine::Routine TallyRoutine(Zr::Engine::Ref<Zr::Engine::UI::Text> textElement,
                                          std::int32_t startValue, std::int32_t endValue, float duration,
                                          std::string text, std::function<void()> onValueTick = {},
                                          std::int32_t tickFrequencyValue = 0);
};

}  // namespace ZibbleRaiders::Utils::UI
