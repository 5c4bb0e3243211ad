#include "ZibbleRaiders/InputPolling/InputFrictionCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZibbleRaiders {

float InputFrictionCurves::ApplyDeltaWithFriction(float value, float delta, float min, float max) const {
  if (delta == 0.0f || !std::isfinite(delta)) return value;
  const float range = max - min;
  float remaining = std::abs(delta) / range;
  float t = (value - min) / range;
  const std::optional<Zr::Engine::AnimationCurve>& curve = delta > 0.0f ? Positive : Negative;
  const float sign = delta > 0.0f ? 1.0f : -1.0f;
  while (remaining > std::numeric_limits<float>::denorm_min()) {
    const float factor = curve ? curve->Evaluate(t) : 1.0f;
    const float step = std::min(remaining, 0.05f);
    remaining -= step;
    const float next = std::clamp(t + step * sign * factor, 0.0f, 1.0f);
    // The factor depends on t alone, so once a step leaves t where it is, no later (never
    // larger) step moves it either: a huge delta must not spin here.
    if (next == t) break;
    t = next;
  }
  return min + range * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace ZibbleRaiders
