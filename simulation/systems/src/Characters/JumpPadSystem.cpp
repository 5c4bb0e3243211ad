#include <ZibbleRaiders/Simulation/Systems/Characters/JumpPadSystem.h>

namespace ZibbleRaiders::Simulation {

void JumpPadSystem::OnCollisionEnter3D(Frame& /*frame*/, Simkit::Physics::CollisionInfo3D& /*info*/) {}

}  // namespace ZibbleRaiders::Simulation
