#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>

#include <ZibbleRaiders/Simulation/FrameLayout.h>

#include <bit>
#include <vector>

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

// Every aim target of a frame in entity order with where its record lies, as the walk above
// meets them. The records stay where they are while the frame's structure stamp is the same,
// and the ids are read through the pointers at each look-up, so an id written in place is seen.
struct AimTargetEntry {
  EntityRef Entity;
  const AimTarget* Target;
};

struct AimTargetList {
  std::uint64_t Stamp = 0;
  std::vector<AimTargetEntry> Entries;
};

const std::vector<AimTargetEntry>& AimTargets(Frame& frame) {
  // Two lists, so a session that steps its verified and predicted frames in turn keeps both.
  thread_local AimTargetList lists[2];
  thread_local std::uint32_t newest = 0;
  const std::uint64_t stamp = frame.StructureStamp();
  if (lists[newest].Stamp == stamp) return lists[newest].Entries;
  if (lists[newest ^ 1u].Stamp == stamp) {
    newest ^= 1u;
    return lists[newest].Entries;
  }
  newest ^= 1u;
  AimTargetList& list = lists[newest];
  list.Stamp = stamp;
  list.Entries.clear();
  auto filter = frame.Filter<AimTarget>();
  decltype(filter)::Block block;
  AimTarget* targets;
  while (filter.NextBlock(block, targets))
    for (std::uint64_t bits = block.Mask; bits != 0; bits &= bits - 1) {
      const auto b = static_cast<std::uint32_t>(std::countr_zero(bits));
      list.Entries.push_back({block.Entity(b), &targets[b]});
    }
  return list.Entries;
}

}  // namespace

EntityRef AimTargetSystem::FindAimTarget(Frame& frame, std::uint16_t id) {
  if (id == 0) return EntityRef::None;
  // Every loadout item looks its target up each tick: the list spares the walk over the blocks.
  for (const AimTargetEntry& entry : AimTargets(frame))
    if (entry.Target->Id == id) return entry.Entity;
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
