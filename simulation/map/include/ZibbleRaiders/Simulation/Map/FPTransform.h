#pragma once
// A placed piece of the map: position, rotation and scale.
#include "ZibbleRaiders/Simulation/Map/MapCore.h"

namespace ZibbleRaiders::Simulation {

struct FPTransform {
  FPVector3 Position{};
  FPQuaternion Rotation = FPQuaternion::Identity;
  FPVector3 Scale = FPVector3::One;

  constexpr FPVector3 TransformPoint(FPVector3 p) const {
    return Position + Rotation * FPVector3::Scale(Scale, p);
  }

  friend constexpr bool operator==(const FPTransform&, const FPTransform&) = default;
};

}  // namespace ZibbleRaiders::Simulation
