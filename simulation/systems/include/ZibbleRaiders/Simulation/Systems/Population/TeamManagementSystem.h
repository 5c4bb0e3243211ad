#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Assigns entities and players to teams and keeps the teams' member lists.
class TeamManagementSystem : public Simkit::SystemSignalsOnly,
                             public ISignalAssignEntityTeam,
                             public ISignalPlayerEntityCreated,
                             public ISignalPlayerEntityDestroyed {
 public:
  TeamManagementSystem() : Simkit::SystemSignalsOnly("TeamManagementSystem") {}
  void AssignEntityTeam(Frame& frame, EntityRef entity, std::int32_t teamId) override;
  void PlayerEntityCreated(Frame& frame, EntityRef playerEntity) override;
  void PlayerEntityDestroyed(Frame& frame, EntityRef playerEntity) override;
};

}  // namespace ZibbleRaiders::Simulation
