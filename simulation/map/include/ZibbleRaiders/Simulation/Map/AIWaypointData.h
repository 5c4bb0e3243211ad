#pragma once
// The bots' waypoint graphs as the map carries them: one set per move type. The path tables are
// not authored: they are built from the graph when the set loads (InitPaths), so no tick pays for
// them and the shared asset is never written during a match.
#include <cstdint>
#include <string>
#include <vector>

#include <simkit/RNG.h>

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

  bool IsInArea(FPVector3 p) const { return (p - position).SqrMagnitude() < radius * radius; }
};

struct AIPathTarget {
  // The node after this one on a cheapest path to the target; -1 when the target is this node or
  // cannot be reached.
  int32_t nextWaypoint = -1;
  FP cost = FP::MaxValue;
};

struct AIPathData {
  std::vector<AIPathTarget> targets;
};

struct AIWaypointData {
  // A bot keeps its waypoint in a byte where 255 means none.
  static constexpr int32_t MaxWaypoints = 255;

  AIMoveType MoveType = AIMoveType::Infantry;
  std::vector<AIWaypoint> Waypoints;
  // wpPathData[w].targets[t]: the way from w towards t.
  std::vector<AIPathData> wpPathData;

  int32_t Count() const { return static_cast<int32_t>(Waypoints.size()); }
  bool IsValidWaypointIndex(int32_t i) const { return i >= 0 && i < Count(); }
  bool IsInWaypointArea(FPVector3 p, int32_t i) const {
    return IsValidWaypointIndex(i) && Waypoints[static_cast<size_t>(i)].IsInArea(p);
  }

  // The waypoint whose area edge is nearest (negative inside); the first of equals; -1 when empty.
  int32_t FindClosestWaypoint(FPVector3 p) const;
  // One of the first 16 waypoints (by index) whose centre lies within r of p, drawn from rng; -1
  // when none does. The draw is taken only when there is a candidate.
  int32_t FindRandomWaypointInRadius(Simkit::RNGSession& rng, FPVector3 p, FP r) const;

  // 1 for a NoCost link, else the distance between the two centres.
  FP GetLinkCost(int32_t w, int32_t l) const;
  // The cheapest cost from w to t: 0 at t itself, the largest value when t cannot be reached or
  // either index is not a waypoint.
  FP GetPathCost(int32_t w, int32_t t) const;
  // The next node on a cheapest path from w to t, -1 at t or when t cannot be reached.
  int32_t GetBestNextWaypoint(int32_t w, int32_t t) const;
  // The link leads strictly closer to t.
  bool ShouldUseLink(int32_t w, int32_t l, int32_t t) const;
  // One of w's link targets that leads strictly closer to t, drawn from rng in link order; -1 when
  // none does (at t, at a dead end, or with an index that is not a waypoint).
  int32_t GetRandomNextWaypoint(Simkit::RNGSession& rng, int32_t w, int32_t t) const;

  // Builds the all-pairs tables: for every target a Dijkstra search backwards along the links.
  // Ties between paths of equal cost go to the lower next-waypoint index, so every build of a set
  // gives the same tables.
  void InitPaths();
  bool HasPaths() const { return wpPathData.size() == Waypoints.size(); }

  // Authored values a bot could not walk: fail(member, message) for too many waypoints, a
  // negative radius or a link to no waypoint of the set. Members are named from `at`.
  template <class Fail>
  void Validate(const std::string& at, Fail&& fail) const {
    if (Count() > MaxWaypoints)
      fail(at + ".Waypoints", "holds " + std::to_string(Count()) + " waypoints; a set has at most " +
                                  std::to_string(MaxWaypoints));
    for (size_t w = 0; w < Waypoints.size(); ++w) {
      const AIWaypoint& wp = Waypoints[w];
      const std::string node = at + ".Waypoints[" + std::to_string(w) + "]";
      if (wp.radius < FP::Zero) fail(node + ".radius", "must not be negative");
      for (size_t l = 0; l < wp.links.size(); ++l)
        if (!IsValidWaypointIndex(wp.links[l].targetWpIndex))
          fail(node + ".links[" + std::to_string(l) + "].targetWpIndex", "is not a waypoint of the set");
    }
  }
};

}  // namespace ZibbleRaiders::Simulation
