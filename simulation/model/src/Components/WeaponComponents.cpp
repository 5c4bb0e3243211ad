#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>

namespace ZibbleRaiders::Simulation {

// ---- ShootArrayData ----

void ShootArrayData::Add(std::int32_t originPointIndex, const FPVector3& origin, const FPVector3& direction) {
  if (ShotCount < 0 || ShotCount >= Capacity)
    throw Simkit::InvalidOperationError("Arithmetic operation resulted in an overflow.");
  Simulation::ShootData& shot = Shots[ShotCount++];
  shot.OriginPointIndex = originPointIndex;
  shot.OriginPointLocal = origin;
  shot.ShotDirection = direction;
}

}  // namespace ZibbleRaiders::Simulation
