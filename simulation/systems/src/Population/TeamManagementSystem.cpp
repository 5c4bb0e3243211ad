/*
 * Gives new players a team and passes team changes on to other entities. PlayerSystem's signals
 * drive it: creation leads to AssignPlayerTeam, which takes a forced team or asks ResolveTeam for
 * one of the smallest teams, and removal leads to the leave notices. Spawned entities take a
 * separate path through AssignEntityTeam, which also reaches their children.
 */
#include <ZibbleRaiders/Simulation/Systems/Population/TeamManagementSystem.h>

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation {

void TeamManagementSystem::PlayerEntityCreated(Frame& frame, EntityRef playerEntity) {
  AssignPlayerTeam(frame, playerEntity);
}

void TeamManagementSystem::PlayerEntityDestroyed(Frame& frame, EntityRef playerEntity) {
  RemovePlayerFromTeam(frame, playerEntity);
}

// Picks among the teams with the fewest players; the strategy just settles ties. With 3, 2 and 2
// players in teams 1 to 3, EqualFill gives 2, EqualReverseFill gives 3 and EqualRandomFill gives 2
// or 3.
std::int32_t TeamManagementSystem::ResolveTeam(Frame& frame, TeamAssignmentStrategy strategy,
                                               std::int32_t teamCount) {
  if (teamCount <= 0) return 0;
  // One extra element lets the team number serve as the index; element 0 stays unused.
  std::vector<std::int32_t> counts(static_cast<std::size_t>(teamCount) + 1, 0);
  for (auto [entity, player, team] : frame.Filter<Player, Team>())
    if (team->TeamId >= 1 && team->TeamId <= teamCount) ++counts[static_cast<std::size_t>(team->TeamId)];
  switch (strategy) {
    case TeamAssignmentStrategy::EqualFill: {
      std::int32_t best = 1;
      // The strict comparison keeps the first team found on a tie, so the loop direction alone
      // separates the two fill orders.
      for (std::int32_t t = 2; t <= teamCount; ++t)
        if (counts[t] < counts[best]) best = t;
      return best;
    }
    case TeamAssignmentStrategy::EqualReverseFill: {
      std::int32_t best = teamCount;
      for (std::int32_t t = teamCount - 1; t >= 1; --t)
        if (counts[t] < counts[best]) best = t;
      return best;
    }
    case TeamAssignmentStrategy::EqualRandomFill: {
      std::int32_t smallest = counts[1];
      for (std::int32_t t = 2; t <= teamCount; ++t) smallest = counts[t] < smallest ? counts[t] : smallest;
      std::vector<std::int32_t> candidates;
      for (std::int32_t t = 1; t <= teamCount; ++t)
        if (counts[t] == smallest) candidates.push_back(t);
      // Drawn from the frame's own generator so that each simulation of this frame reaches the
      // same team.
      return candidates[static_cast<std::size_t>(
          frame.RNG().Next(0, static_cast<std::int32_t>(candidates.size())))];
    }
  }
  throw Simkit::InvalidOperationError("Invalid team assignment strategy " +
                                      std::to_string(static_cast<std::int32_t>(strategy)) + " ");
}

void TeamManagementSystem::AssignPlayerTeam(Frame& frame, EntityRef playerEntity) {
  const std::int32_t forced = GetRuntimeConfig(frame).ForcedPlayerTeam;
  std::int32_t teamCount = 2;
  std::int32_t team = 0;
  // The forced team applies to human players; bots still go through the balancing below.
  if (forced != 0 && IsHumanPlayerEntity(frame, playerEntity)) {
    team = forced;
  } else {
    GameModeComponent* mode = nullptr;
    const GameModeConfig* config = nullptr;
    // The config is assigned inside the condition, after the singleton was found. Without a mode
    // or its config, two teams are filled evenly.
    if (frame.TryGetSingleton(mode) && (config = frame.FindAsset(mode->GameModeConfig)) != nullptr) {
      teamCount = config->TeamCount;
      team = ResolveTeam(frame, config->TeamAssignment, teamCount);
    } else {
      team = ResolveTeam(frame, TeamAssignmentStrategy::EqualFill, teamCount);
    }
  }
  // Catches a negative forced team as well as the 0 that ResolveTeam returns for a team count of 0
  // or less.
  if (team <= 0) throw Simkit::InvalidOperationError("Failed to assign team " + std::to_string(teamCount));
  // Stored before the signal and the event, so listeners already find the team on the player.
  frame.Set<Team>(playerEntity, Team{team});
  frame.Signal(&ISignalTeamJoined::TeamJoined, team, playerEntity);
  frame.Events().Raise<EventTeamJoined>(team, playerEntity);
}

// The Team component stays on the entity, which PlayerSystem destroys right after these notices.
void TeamManagementSystem::RemovePlayerFromTeam(Frame& frame, EntityRef playerEntity) {
  Team team{};
  if (!frame.TryGet<Team>(playerEntity, team)) return;
  frame.Signal(&ISignalTeamLeft::TeamLeft, team.TeamId, playerEntity);
  frame.Events().Raise<EventTeamLeft>(team.TeamId, playerEntity);
}

void TeamManagementSystem::AssignEntityTeam(Frame& frame, EntityRef entity, std::int32_t teamId) {
  // Every caller hands over an entity that content or its own check gives a team.
  Team* team = nullptr;
  if (!frame.TryGetPointer(entity, team))
    throw Simkit::InvalidOperationError("AssignEntityTeam: " + entity.ToString() + " has no Team");
  team->TeamId = teamId;
  frame.Events().Raise<EventEntityTeamAssigned>(entity, teamId);
  Parent parent{};
  FrameList<EntityRef> children;
  if (!frame.TryGet<Parent>(entity, parent) || !frame.TryResolveList(parent.ChildEntities, children)) return;
  // Reaches direct children, not deeper levels, and passes over those without a Team instead of
  // throwing.
  for (const EntityRef child : children) {
    Team* childTeam = nullptr;
    if (!frame.TryGetPointer(child, childTeam)) continue;
    childTeam->TeamId = teamId;
    frame.Events().Raise<EventEntityTeamAssigned>(child, teamId);
  }
}

}  // namespace ZibbleRaiders::Simulation
