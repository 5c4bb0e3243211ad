/*
 * Answers questions about an entity from its components: whether its team passes a filter, which
 * entity holds its health, and who owns it. The health lookups share FindWith, which tries the
 * entity itself and then, for a vehicle, its parent.
 */
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>

namespace ZibbleRaiders::Simulation {

bool CheckTeamFilter(Frame& frame, TeamFlags teamFilter, EntityRef entity) {
  const std::int32_t team = GetTeamId(frame, entity);
  // A shift by a negative count or by 32 and more is undefined, so such a team fails whatever the
  // filter. Team 3 tests bit 3, mask value 8.
  if (team < 0 || team > 31) return false;
  return ((static_cast<std::uint32_t>(teamFilter) >> team) & 1u) != 0;
}

namespace {
template <typename... Ts>
bool HasAny(Frame& frame, EntityRef entity) {
  return (frame.Has<Ts>(entity) || ...);
}

template <typename... Ts>
EntityRef FindWith(Frame& frame, EntityRef entity) {
  if (HasAny<Ts...>(frame, entity)) return entity;
  Child child{};
  // The climb is a single step: a parent without the wanted components ends the search, even if it
  // has a parent of its own.
  if (frame.Has<Vehicle>(entity) && frame.TryGet<Child>(entity, child) &&
      HasAny<Ts...>(frame, child.ParentEntity))
    return child.ParentEntity;
  return EntityRef::None;
}
}  // namespace

EntityRef FindEntityWithHealth(Frame& frame, EntityRef entity) { return FindWith<Health>(frame, entity); }
EntityRef FindEntityWithHealthOrBuildable(Frame& frame, EntityRef entity) {
  return FindWith<Health, Buildable>(frame, entity);
}

EntityRef GetOwningPlayer(Frame& frame, EntityRef entity) {
  return GetComponentOrDefault<Owner>(frame, entity).OwnerPlayer;
}
EntityRef GetOwningEntity(Frame& frame, EntityRef entity) {
  return GetComponentOrDefault<Owner>(frame, entity).OwnerEntity;
}

bool TryGetOwningPlayer(Frame& frame, EntityRef entity, EntityRef& result) {
  Owner owner{};
  const bool found = frame.TryGet<Owner>(entity, owner);
  // The result is written on failure too, with the default owner's value, so a caller's old value
  // does not survive.
  result = owner.OwnerPlayer;
  return found;
}

bool TryGetOwningEntity(Frame& frame, EntityRef entity, EntityRef& result) {
  Owner owner{};
  const bool found = frame.TryGet<Owner>(entity, owner);
  result = owner.OwnerEntity;
  return found;
}

bool IsHumanOwnedEntity(Frame& frame, EntityRef entity) {
  const EntityRef player = GetOwningPlayer(frame, entity);
  return frame.Exists(player) && frame.Has<PlayerLink>(player);
}

}  // namespace ZibbleRaiders::Simulation
