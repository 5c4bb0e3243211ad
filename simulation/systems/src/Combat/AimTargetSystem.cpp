#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>

#include <ZibbleRaiders/Simulation/FrameLayout.h>

namespace ZibbleRaiders::Simulation {

namespace {

bool IdTaken(Frame& frame, std::uint16_t id, EntityRef except) {
  for (auto [entity, aimTarget] : frame.Filter<AimTarget>())
    if (aimTarget->Id == id && entity != except) return true;
  return false;
}

}  // namespace

EntityRef AimTargetSystem::FindAimTarget(Frame& frame, std::uint16_t id) {
  if (id == 0) return EntityRef::None;
  for (auto [entity, aimTarget] : frame.Filter<AimTarget>())
    if (aimTarget->Id == id) return entity;
  return EntityRef::None;
}

// The accepted id stays in the counter, so the next allocation starts by checking it again.
void AimTargetSystem::OnAdded(Frame& frame, EntityRef entity, AimTarget* component) {
  std::uint16_t& counter = Globals(frame).AimTargetIdCounter;
  const std::uint16_t start = counter;
  while (counter == 0 || IdTaken(frame, counter, entity)) {
    counter = static_cast<std::uint16_t>(counter + 1);
    if (counter == start) throw Simkit::InvalidOperationError("Could not allocate a new AimTarget Id");
  }
  component->Id = counter;
}

}  // namespace ZibbleRaiders::Simulation
