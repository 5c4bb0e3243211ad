#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Puts new player entities into teams by the game mode's strategy and sets the teams of entities.
class TeamManagementSystem : public Simkit::SystemSignalsOnly,
                             public ISignalAssignEntityTeam,
                             public ISignalPlayerEntityCreated,
                             public ISignalPlayerEntityDestroyed {
 public:
  TeamManagementSystem() : Simkit::SystemSignalsOnly("TeamManagementSystem") {}
  // The entity and its direct children that have a team take the new one. An entity without a
  // team is an InvalidOperationError: the callers only hand over entities that have one.
  void AssignEntityTeam(Frame& frame, EntityRef entity, std::int32_t teamId) override;
  void PlayerEntityCreated(Frame& frame, EntityRef playerEntity) override;
  void PlayerEntityDestroyed(Frame& frame, EntityRef playerEntity) override;

  static void AssignPlayerTeam(Frame& frame, EntityRef playerEntity);
  static void RemovePlayerFromTeam(Frame& frame, EntityRef playerEntity);
  // The team a new player joins among teams 1..teamCount (players with a team are counted,
  // humans and bots alike).
  static std::int32_t ResolveTeam(Frame& frame, TeamAssignmentStrategy strategy, std::int32_t teamCount);
};

}  // namespace ZibbleRaiders::Simulation
