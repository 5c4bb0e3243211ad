#pragma once
// The bots' waypoint graphs as the map carries them: one set per move type. The path tables are
// not authored; the bot code builds them from the graph on first use.
#include <cstdint>
#include <vector>

#include "ZibbleRaiders/Simulation/Map/MapCore.h"
#include "ZibbleRaiders/Simulation/Map/MapEnums.h"

namespace ZibbleRaiders::Simulation {

struct AIWaypointLink {
  int32_t targetWpIndex = 0;
  AIWaypointLinkFlags flags = AIWaypointLinkFlags::None;
};

struct AIWaypoint {
  FPVector3 position{};
  FP radius{};
  std::vector<AIWaypointLink> links;
};

struct AIPathTarget {
  int32_t nextWaypoint = -1;
  FP cost = FP::MaxValue;
};

struct AIPathData {
  std::vector<AIPathTarget> targets;
};

struct AIWaypointData {
  AIMoveType MoveType = AIMoveType::Infantry;
  std::vector<AIWaypoint> Waypoints;
  std::vector<AIPathData> wpPathData;
};

}  // namespace ZibbleRaiders::Simulation
