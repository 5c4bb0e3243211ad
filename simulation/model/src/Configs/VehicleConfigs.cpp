#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>

namespace ZibbleRaiders::Simulation {

FP HoverVehicleConfig::CalculateHoverDampingCoefficient(FP mass) const {
  const std::int64_t n = HoverThrusters.empty() ? 1 : static_cast<std::int64_t>(HoverThrusters.size());
  return HoverDampingCoefficientRatio * FP::Two * FPMath::Sqrt(mass * HoverForce * mass / n);
}

}  // namespace ZibbleRaiders::Simulation
