#pragma once
// Angle and step helpers of the systems, on the kit's fixed-point maths.

#include <simkit/FPMath.h>

namespace ZibbleRaiders::Simulation {

struct FPMathUtils {
  using FP = Simkit::FP;

  static constexpr FP MoveTowards(FP current, FP target, FP maxDelta) {
    return Simkit::FPMath::MoveTowards(current, target, maxDelta);
  }
  // Signed shortest turn in (-180, 180]; the wrap into [0, 360) is a true modulo, so negative
  // differences do not come out on the wrong side.
  static constexpr FP DeltaAngle(FP current, FP target) {
    return Simkit::FPMath::DeltaAngle(current, target);
  }
  static constexpr FP MoveTowardsAngle(FP current, FP target, FP maxDelta) {
    return Simkit::FPMath::MoveTowardsAngle(current, target, maxDelta);
  }
  // An angle wrapped into [0, 360).
  static constexpr FP WrapAngle(FP degrees) { return Simkit::FPMath::Repeat(degrees, FP::FromInt(360)); }
};

}  // namespace ZibbleRaiders::Simulation
