/*
 * Answers nearest-waypoint and route queries over a graph of waypoints. InitPaths searches
 * backwards along the links from every target and stores, for each start, the total cost and the
 * next waypoint to step to. The cost and next-step queries then only look up that table, and the
 * random step chooses among links that bring the target closer in cost. The table is not refreshed
 * when waypoints or links change, so InitPaths has to run again after an edit. The two position
 * searches use the waypoints alone and work without it.
 */
#include "ZibbleRaiders/Simulation/Map/AIWaypointData.h"

#include <algorithm>
#include <climits>
#include <queue>

namespace ZibbleRaiders::Simulation {

namespace {

// Capacity of the stack array below. The scan ends once it is full, so with more than 16 hits the
// lowest indices are the ones drawn from.
constexpr int32_t kMaxRadiusCandidates = 16;

struct LinkRef {
  int32_t wpIndex = 0;
  int32_t linkIndex = 0;
};

struct PathIterator {
  int32_t wpIndex = 0;
  FP cost{};
};

// Cheapest first; equal costs by index. No two entries share both (a node is pushed again only at
// a strictly lower cost), so the pop order is the same for any heap.
struct CheaperFirst {
  // std::priority_queue keeps the greatest element on top, hence the reversed comparisons: cost 2
  // pops before cost 5.
  bool operator()(const PathIterator& a, const PathIterator& b) const {
    return a.cost != b.cost ? a.cost > b.cost : a.wpIndex > b.wpIndex;
  }
};

}  // namespace

// Measures to the edge of the radius, which is negative inside it: 10 away with radius 4 counts as
// 6 and beats 7 away with radius 0. Ties keep the lower index, and an empty set gives -1.
int32_t AIWaypointData::FindClosestWaypoint(FPVector3 p) const {
  int32_t best = -1;
  FP bestDistance{};
  for (int32_t i = 0; i < Count(); ++i) {
    const AIWaypoint& wp = Waypoints[static_cast<size_t>(i)];
    const FPVector3 d = wp.position - p;
    // The root only where it can win: beyond (best + radius + 1 raw) it cannot, exactly.
    if (best >= 0) {
      const FP reach = bestDistance + wp.radius;
      const Simkit::Detail::UInt128 bound = static_cast<Simkit::Detail::UInt128>(reach.RawValue + 1);
      if (reach.RawValue >= 0 && reach.RawValue < INT64_MAX && d.SqrMagnitudeRaw() > bound * bound) continue;
    }
    const FP distance = d.Magnitude() - wp.radius;
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// The border is excluded. With no candidate the generator is not advanced, which matters to
// anything replaying the same random sequence.
int32_t AIWaypointData::FindRandomWaypointInRadius(Simkit::RNGSession& rng, FPVector3 p, FP r) const {
  int32_t candidates[kMaxRadiusCandidates];
  int32_t count = 0;
  const FP r2 = r * r;
  for (int32_t i = 0; i < Count() && count < kMaxRadiusCandidates; ++i)
    if ((Waypoints[static_cast<size_t>(i)].position - p).SqrMagnitude() < r2) candidates[count++] = i;
  if (count == 0) return -1;
  return candidates[rng.Next(0, count)];
}

// NoCost links cost one, not zero. An index or link target out of range throws, so callers check
// targets first.
FP AIWaypointData::GetLinkCost(int32_t w, int32_t l) const {
  const AIWaypoint& from = Waypoints.at(static_cast<size_t>(w));
  const AIWaypointLink& link = from.links.at(static_cast<size_t>(l));
  if ((static_cast<int32_t>(link.flags) & static_cast<int32_t>(AIWaypointLinkFlags::NoCost)) != 0)
    return FP::One;
  return (Waypoints.at(static_cast<size_t>(link.targetWpIndex)).position - from.position).Magnitude();
}

// MaxValue also marks a target with no route, so callers can compare results without a separate
// check.
FP AIWaypointData::GetPathCost(int32_t w, int32_t t) const {
  if (!IsValidWaypointIndex(w) || !IsValidWaypointIndex(t) || !HasPaths()) return FP::MaxValue;
  return wpPathData[static_cast<size_t>(w)].targets[static_cast<size_t>(t)].cost;
}

// Also -1 when w equals t or no route exists, since InitPaths leaves those entries unset.
int32_t AIWaypointData::GetBestNextWaypoint(int32_t w, int32_t t) const {
  if (!IsValidWaypointIndex(w) || !IsValidWaypointIndex(t) || !HasPaths()) return -1;
  return wpPathData[static_cast<size_t>(w)].targets[static_cast<size_t>(t)].nextWaypoint;
}

// The comparison is strict, so following such links lowers the cost at every step and cannot
// circle. Without paths both sides are MaxValue and no link qualifies.
bool AIWaypointData::ShouldUseLink(int32_t w, int32_t l, int32_t t) const {
  const int32_t next = Waypoints.at(static_cast<size_t>(w)).links.at(static_cast<size_t>(l)).targetWpIndex;
  return GetPathCost(next, t) < GetPathCost(w, t);
}

int32_t AIWaypointData::GetRandomNextWaypoint(Simkit::RNGSession& rng, int32_t w, int32_t t) const {
  if (!IsValidWaypointIndex(w) || !IsValidWaypointIndex(t)) return -1;
  const std::vector<AIWaypointLink>& links = Waypoints[static_cast<size_t>(w)].links;
  const auto count = static_cast<int32_t>(links.size());
  int32_t useful = 0;
  for (int32_t l = 0; l < count; ++l) useful += ShouldUseLink(w, l, t) ? 1 : 0;
  if (useful == 0) return -1;
  // The chosen one among the useful links, in link order.
  int32_t pick = rng.Next(0, useful);
  // pick counts down only on useful links. With links 1, 3 and 4 useful and pick 1, link 1 lowers
  // it to 0 and link 3 is returned.
  for (int32_t l = 0; l < count; ++l)
    if (ShouldUseLink(w, l, t) && pick-- == 0) return links[static_cast<size_t>(l)].targetWpIndex;
  return -1;
}

void AIWaypointData::InitPaths() {
  const size_t n = Waypoints.size();
  wpPathData.assign(n, AIPathData{std::vector<AIPathTarget>(n)});
  if (n == 0) return;

  // Links indexed by their target, because each search spreads from the target to the waypoints
  // that lead to it. Invalid targets are dropped here, which keeps GetLinkCost from throwing
  // below.
  std::vector<std::vector<LinkRef>> incoming(n);
  for (size_t w = 0; w < n; ++w)
    for (size_t l = 0; l < Waypoints[w].links.size(); ++l) {
      const int32_t target = Waypoints[w].links[l].targetWpIndex;
      if (IsValidWaypointIndex(target))
        incoming[static_cast<size_t>(target)].push_back({static_cast<int32_t>(w), static_cast<int32_t>(l)});
    }

  std::vector<FP> pathCost(n);
  std::vector<int32_t> fromIndex(n);
  std::vector<bool> settled(n);
  // For links 0 to 1 of length 3 and 1 to 2 of length 4, target 2 gives waypoint 1 cost 4 and
  // waypoint 0 cost 7 with next waypoint 1.
  for (size_t t = 0; t < n; ++t) {
    std::fill(pathCost.begin(), pathCost.end(), FP::MaxValue);
    std::fill(fromIndex.begin(), fromIndex.end(), -1);
    std::fill(settled.begin(), settled.end(), false);
    std::priority_queue<PathIterator, std::vector<PathIterator>, CheaperFirst> heap;
    pathCost[t] = FP::Zero;
    heap.push({static_cast<int32_t>(t), FP::Zero});
    while (!heap.empty()) {
      const PathIterator top = heap.top();
      heap.pop();
      const auto p = static_cast<size_t>(top.wpIndex);
      if (top.cost > pathCost[p]) continue;  // superseded by a cheaper entry
      settled[p] = true;
      for (const LinkRef& in : incoming[p]) {
        const auto s = static_cast<size_t>(in.wpIndex);
        // The target keeps cost zero and no next waypoint, even when it lies on a loop.
        if (s == t || s == p) continue;
        const FP linkCost = GetLinkCost(in.wpIndex, in.linkIndex);
        // Tested by subtraction because the sum itself could overflow.
        if (linkCost > FP::MaxValue - pathCost[p]) continue;  // too far to count
        const FP cost = linkCost + pathCost[p];
        if (cost < pathCost[s]) {
          pathCost[s] = cost;
          fromIndex[s] = top.wpIndex;
          heap.push({in.wpIndex, cost});
        } else if (cost == pathCost[s] && !settled[s] && top.wpIndex < fromIndex[s]) {
          // Only toward nodes settled before s, so that links of no length cannot close a loop.
          fromIndex[s] = top.wpIndex;
        }
      }
    }
    for (size_t w = 0; w < n; ++w) wpPathData[w].targets[t] = {fromIndex[w], pathCost[w]};
  }
}

}  // namespace ZibbleRaiders::Simulation
