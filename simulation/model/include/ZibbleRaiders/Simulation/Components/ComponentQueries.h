#pragma once
// Read-only queries over the game's components: teams, ownership, the parent chain and who takes
// damage. The components' own operations need them, so they sit with the components; systems
// reach them through the frame helpers. They answer none or 0 rather than failing.

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

template <typename T>
T GetComponentOrDefault(Frame& frame, EntityRef entity) {
  T value{};
  frame.TryGet<T>(entity, value);
  return value;
}

// Inline: bots and aiming ask for teams millions of times in a match.
inline bool TryGetTeamId(Frame& frame, EntityRef entity, std::int32_t& teamId) {
  const Team* team = frame.Find<Team>(entity);
  teamId = team != nullptr ? team->TeamId : 0;
  return team != nullptr;
}
inline std::int32_t GetTeamId(Frame& frame, EntityRef entity) {
  std::int32_t team = 0;
  TryGetTeamId(frame, entity, team);
  return team;
}
bool CheckTeamFilter(Frame& frame, TeamFlags teamFilter, EntityRef entity);

// Seats pass damage to their vehicle.
EntityRef FindEntityWithHealth(Frame& frame, EntityRef entity);
EntityRef FindEntityWithHealthOrBuildable(Frame& frame, EntityRef entity);

// The highest entity on the parent chain (the entity itself included) that has T.
template <typename T>
bool FindRootComponent(Frame& frame, EntityRef entity, T*& component, EntityRef& rootEntity) {
  component = nullptr;
  rootEntity = EntityRef::None;
  EntityRef current = entity;
  // A cycle in authored parenting must not hang the tick.
  for (std::int32_t guard = 0; guard < 1024 && frame.Exists(current); ++guard) {
    T* c = nullptr;
    if (frame.TryGetPointer<T>(current, c)) {
      component = c;
      rootEntity = current;
    }
    Child* child = nullptr;
    if (!frame.TryGetPointer<Child>(current, child)) break;
    current = child->ParentEntity;
  }
  return component != nullptr;
}

EntityRef GetOwningPlayer(Frame& frame, EntityRef entity);
EntityRef GetOwningEntity(Frame& frame, EntityRef entity);
bool TryGetOwningPlayer(Frame& frame, EntityRef entity, EntityRef& result);
bool TryGetOwningEntity(Frame& frame, EntityRef entity, EntityRef& result);
bool IsHumanOwnedEntity(Frame& frame, EntityRef entity);

}  // namespace ZibbleRaiders::Simulation
