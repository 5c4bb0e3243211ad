/*
 * Runs coroutines that carry a slider or a number in a text from one value to another along a
 * cubic ease-out, one step a frame. Each fetches its widget anew after every wait, ends quietly if
 * it is gone, and writes the exact end value after the loop.
 */
#include "ZibbleRaiders/UI/UIHelper.h"

#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"

#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <fmt/format.h>

namespace ZibbleRaiders::Utils::UI {

namespace {
float EaseOutCubic(float x) {
  const float u = 1.0f - x;
  return 1.0f - u * u * u;
}

std::string Show(const std::string& text, std::int32_t value) {
  const std::string number = Extensions::ExtensionMethods::Format(value);
  try {
    // The text is known only at run time, so its format is checked here and a bad one throws.
    return fmt::format(fmt::runtime(text), number);
  } catch (const fmt::format_error&) {
    return number;  // an authored text that is no format shows the number alone
  }
}
}  // namespace

Zr::Engine::Routine UIHelper::SliderRoutine(Zr::Engine::Ref<Zr::Engine::UI::Slider> slider, float startValue,
                                            float endValue, float duration) {
  // A duration of zero or less skips the loop and goes straight to the end value.
  for (float elapsed = 0.0f; elapsed < duration;) {
    Zr::Engine::UI::Slider* s = slider.Get();
    if (!s) co_return;
    s->SetValue(startValue + EaseOutCubic(elapsed / duration) * (endValue - startValue));
    elapsed += s->GetWorld().Time().DeltaTime;
    co_await Zr::Engine::NextFrame{};
  }
  if (Zr::Engine::UI::Slider* s = slider.Get()) s->SetValue(endValue);
}

Zr::Engine::Routine UIHelper::TallyRoutine(Zr::Engine::Ref<Zr::Engine::UI::Text> textElement,
                                           std::int32_t startValue, std::int32_t endValue, float duration,
                                           std::string text, std::function<void()> onValueTick,
                                           std::int32_t tickFrequencyValue) {
  std::int64_t lastTicked = startValue;
  for (float elapsed = 0.0f; elapsed < duration;) {
    Zr::Engine::UI::Text* t = textElement.Get();
    if (!t) co_return;
    // The difference is taken in 64 bits because two 32-bit ends can lie further apart than 32
    // bits hold. From 100 to 200 at half time the ease is 0.875, which shows 187.
    const auto value = static_cast<std::int32_t>(
        startValue +
        static_cast<std::int64_t>(EaseOutCubic(elapsed / duration) *
                                  static_cast<float>(static_cast<std::int64_t>(endValue) - startValue)));
    // Measured from the value last ticked, not from fixed multiples: with a frequency of 10, a
    // tick at 14 puts the next at 24 or later.
    if (onValueTick && value >= lastTicked + tickFrequencyValue) {
      onValueTick();
      lastTicked = value;
    }
    t->SetText(Show(text, value));
    elapsed += t->GetWorld().Time().DeltaTime;
    co_await Zr::Engine::NextFrame{};
  }
  // A last tick marks the end value of an upward count if the loop had not reached it.
  if (onValueTick && lastTicked < endValue) onValueTick();
  if (Zr::Engine::UI::Text* t = textElement.Get()) t->SetText(Show(text, endValue));
}

}  // namespace ZibbleRaiders::Utils::UI
