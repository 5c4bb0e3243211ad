#pragma once
// Random directions drawn from a deterministic generator (the frame's or a weapon's), in a fixed
// draw order, and the de-duplication of sorted query hits.

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

struct ExtensionMethods {
  // z uniform in [-1, 1], then an angle uniform in [0, 2 pi).
  static FPVector3 OnUnitSphere(RNGSession& rng) {
    const FP z = rng.NextInclusive(FP::MinusOne, FP::One);
    const FP angle = rng.Next(FP::Zero, FP::PiTimes2);
    const FP r = FPMath::Sqrt(FPMath::Max(FP::Zero, FP::One - z * z));
    return {r * FPMath::Cos(angle), r * FPMath::Sin(angle), z};
  }
  // A point on the unit sphere scaled by a fraction in [0, 1).
  static FPVector3 InsideUnitSphere(RNGSession& rng) {
    const FPVector3 v = OnUnitSphere(rng);
    return v * rng.NextFP();
  }
  // A point in the horizontal plane: an angle, then a distance in [0, radius).
  static FPVector3 InCircle(RNGSession& rng, FP radius) {
    const FP angle = rng.Next(FP::Zero, FP::PiTimes2);
    const FP distance = rng.Next(FP::Zero, radius);
    return {FPMath::Cos(angle) * distance, FP::Zero, FPMath::Sin(angle) * distance};
  }
  // Hits in order, skipping a hit on the same entity as the hit kept just before it.
  template <typename Hits, typename Visit>
  static void WithUniqueEntities(const Hits& hits, Visit&& visit) {
    EntityRef previous{};
    bool first = true;
    for (const auto& hit : hits) {
      if (!first && hit.Entity == previous) continue;
      first = false;
      previous = hit.Entity;
      visit(hit);
    }
  }
};

}  // namespace ZibbleRaiders::Simulation
