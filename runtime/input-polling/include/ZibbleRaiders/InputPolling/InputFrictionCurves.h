#pragma once
// Speed factors over a range: the vertical look moves slower or faster depending on where in its
// range the pitch is. The camera sets the curves from its authored ones.
#include <optional>

#include <Engine/AnimationCurve.h>

namespace ZibbleRaiders {

struct InputFrictionCurves {
  // Normalised position 0..1 to a speed factor, for a positive and for a negative delta; an
  // absent curve is factor 1.
  std::optional<Zr::Engine::AnimationCurve> Positive;
  std::optional<Zr::Engine::AnimationCurve> Negative;

  // Moves `value` by `delta` within min..max in steps of at most 5 % of the range, each scaled
  // by the curve at the position reached. A delta of 0 (or not finite) leaves `value` as it is.
  float ApplyDeltaWithFriction(float value, float delta, float min, float max) const;
};

}  // namespace ZibbleRaiders
