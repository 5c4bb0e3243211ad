#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>

#include <ZibbleRaiders/Simulation/FrameLayout.h>

#include <bit>

namespace ZibbleRaiders::Simulation {

namespace {

// The first aim target with the id, in entity order, other than `except`. Every loadout item
// looks its target up each tick, so the walk reads a block of 64 entities at a time.
EntityRef FindById(Frame& frame, std::uint16_t id, EntityRef except) {
  auto filter = frame.Filter<AimTarget>();
  decltype(filter)::Block block;
  AimTarget* targets;
  while (filter.NextBlock(block, targets)) {
    for (std::uint64_t bits = block.Mask; bits != 0; bits &= bits - 1) {
      const auto b = static_cast<std::uint32_t>(std::countr_zero(bits));
      if (targets[b].Id != id) continue;
      const EntityRef entity = block.Entity(b);
      if (entity != except) return entity;
    }
  }
  return EntityRef::None;
}

bool IdTaken(Frame& frame, std::uint16_t id, EntityRef except) {
  return !FindById(frame, id, except).IsNone();
}

}  // namespace

EntityRef AimTargetSystem::FindAimTarget(Frame& frame, std::uint16_t id) {
  if (id == 0) return EntityRef::None;
  return FindById(frame, id, EntityRef::None);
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
