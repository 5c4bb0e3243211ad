#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "MapTestUtil.h"

using namespace MapTest;

namespace {

struct Link {
  int32_t from, to;
  bool noCost = false;
};

// Waypoints at (x, 0, z) with radius 1, and one-way links.
AIWaypointData Graph(const std::vector<std::pair<int, int>>& points, const std::vector<Link>& links) {
  AIWaypointData set;
  for (const auto& [x, z] : points) set.Waypoints.push_back({FPVector3{I(x), FP::Zero, I(z)}, FP::One, {}});
  for (const Link& l : links)
    set.Waypoints[static_cast<size_t>(l.from)].links.push_back(
        {l.to, l.noCost ? AIWaypointLinkFlags::NoCost : AIWaypointLinkFlags::None});
  set.InitPaths();
  return set;
}

TEST(WaypointPaths, CheapestCostAndNextStepOnSmallGraphs) {
  struct Query {
    int32_t from, to;
    FP cost;
    int32_t next;
  };
  struct Case {
    const char* name;
    AIWaypointData set;
    std::vector<Query> queries;
  };
  const FP none = FP::MaxValue;
  const Case cases[] = {
      {"one node", Graph({{0, 0}}, {}), {{0, 0, FP::Zero, -1}}},
      {"one-way chain",
       Graph({{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 2}}),
       {{0, 2, I(2), 1}, {1, 2, I(1), 2}, {2, 0, none, -1}, {1, 0, none, -1}}},
      // Three short hops beat one long link, whatever the order of the links.
      {"more hops, less cost",
       Graph({{0, 0}, {3, 4}, {6, 8}, {10, 0}}, {{0, 3}, {3, 2}, {0, 1}, {1, 2}}),
       {{0, 2, I(10), 1}, {0, 3, I(10), 3}, {3, 2, F("8.94427"), 2}}},
      // Two equal ways round a square: the lower next index, though its link comes second.
      {"tie goes to the lower index",
       Graph({{0, 0}, {0, 5}, {5, 0}, {5, 5}}, {{0, 2}, {0, 1}, {1, 3}, {2, 3}}),
       {{0, 3, I(10), 1}, {1, 3, I(5), 3}}},
      {"a no-cost link counts one",
       Graph({{0, 0}, {40, 0}, {1, 0}}, {{0, 1, true}, {0, 2}, {2, 1}}),
       {{0, 1, FP::One, 1}}},
      {"two islands",
       Graph({{0, 0}, {1, 0}, {9, 0}, {10, 0}}, {{0, 1}, {1, 0}, {2, 3}, {3, 2}}),
       {{0, 3, none, -1}, {3, 0, none, -1}, {2, 3, I(1), 3}}},
      // Loops of no length and links to itself never become a step.
      {"self links and twins",
       Graph({{0, 0}, {0, 0}, {3, 0}}, {{0, 0}, {0, 1}, {1, 0}, {1, 2}}),
       {{0, 2, I(3), 1}, {1, 2, I(3), 2}, {0, 1, FP::Zero, 1}, {0, 0, FP::Zero, -1}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.set.HasPaths()) << c.name;
    for (const Query& q : c.queries) {
      const FP cost = c.set.GetPathCost(q.from, q.to);
      EXPECT_LE(FPMath::Abs(cost - q.cost), F("0.001"))
          << c.name << ": cost " << q.from << " to " << q.to << " is " << cost.ToString();
      EXPECT_EQ(c.set.GetBestNextWaypoint(q.from, q.to), q.next)
          << c.name << ": next " << q.from << " to " << q.to;
    }
  }
}

// Every table entry of a random graph against Floyd-Warshall, and every next step on a cheapest path.
TEST(WaypointPaths, AgreeWithAllPairsOnARandomGraph) {
  Simkit::RNGSession rng(99);
  std::vector<std::pair<int, int>> points;
  std::vector<Link> links;
  const int n = 60;
  // A few share a spot, so links of no length join them.
  for (int i = 0; i < n; ++i)
    points.emplace_back(i % 7 == 0 ? 50 : rng.Next(0, 100), i % 7 == 0 ? 50 : rng.Next(0, 100));
  for (int i = 0; i < 180; ++i) links.push_back({rng.Next(0, n), rng.Next(0, n), rng.Next(0, 10) == 0});
  const AIWaypointData set = Graph(points, links);

  std::vector<std::vector<FP>> d(n, std::vector<FP>(n, FP::MaxValue));
  for (int i = 0; i < n; ++i) d[i][i] = FP::Zero;
  for (int w = 0; w < n; ++w)
    for (int l = 0; l < static_cast<int>(set.Waypoints[w].links.size()); ++l) {
      const int t = set.Waypoints[w].links[l].targetWpIndex;
      d[w][t] = FPMath::Min(d[w][t], set.GetLinkCost(w, l));
    }
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (d[i][k] != FP::MaxValue && d[k][j] != FP::MaxValue && d[i][k] + d[k][j] < d[i][j])
          d[i][j] = d[i][k] + d[k][j];

  for (int w = 0; w < n; ++w)
    for (int t = 0; t < n; ++t) {
      ASSERT_EQ(set.GetPathCost(w, t), d[w][t]) << w << " to " << t;
      const int32_t next = set.GetBestNextWaypoint(w, t);
      if (w == t || d[w][t] == FP::MaxValue) {
        EXPECT_EQ(next, -1) << w << " to " << t;
        continue;
      }
      // The step is a link of w and the rest of the way from it is exactly what remains.
      FP best = FP::MaxValue;
      for (int l = 0; l < static_cast<int>(set.Waypoints[w].links.size()); ++l)
        if (set.Waypoints[w].links[l].targetWpIndex == next) best = FPMath::Min(best, set.GetLinkCost(w, l));
      ASSERT_NE(best, FP::MaxValue) << w << " to " << t;
      EXPECT_EQ(best + d[next][t], d[w][t]) << w << " to " << t;
      // Following the steps reaches the target without a loop.
      int32_t at = w;
      for (int steps = 0; steps < n && at != t; ++steps) at = set.GetBestNextWaypoint(at, t);
      EXPECT_EQ(at, t) << w << " to " << t;
    }
}

TEST(WaypointPaths, RandomNextStepTakesOnlyLinksThatShortenTheWay) {
  // 0 links to 1 and 2 (both 5 from the goal 3) and to the dead end 4.
  const AIWaypointData set =
      Graph({{0, 0}, {0, 5}, {5, 0}, {5, 5}, {-5, 0}}, {{0, 1}, {0, 4}, {0, 2}, {1, 3}, {2, 3}, {4, 0}});
  Simkit::RNGSession rng(5);
  std::set<int32_t> seen;
  for (int i = 0; i < 64; ++i) seen.insert(set.GetRandomNextWaypoint(rng, 0, 3));
  EXPECT_EQ(seen, (std::set<int32_t>{1, 2}));
  // At the goal, at a dead end that cannot reach it, and with indices that are no waypoints: none,
  // and no draw is taken.
  const Simkit::RNGSession before = rng;
  EXPECT_EQ(set.GetRandomNextWaypoint(rng, 3, 3), -1);
  EXPECT_EQ(set.GetRandomNextWaypoint(rng, 3, 0), -1);
  EXPECT_EQ(set.GetRandomNextWaypoint(rng, -1, 3), -1);
  EXPECT_EQ(set.GetRandomNextWaypoint(rng, 0, 7), -1);
  EXPECT_EQ(rng, before);
}

TEST(WaypointLookups, ClosestAndWithinRadius) {
  AIWaypointData set;
  EXPECT_EQ(set.FindClosestWaypoint(FPVector3::Zero), -1);
  // A small node whose centre is nearer loses to a large one whose edge is nearer.
  set.Waypoints.push_back({FPVector3{I(3), FP::Zero, FP::Zero}, F("0.5"), {}});
  set.Waypoints.push_back({FPVector3{I(-5), FP::Zero, FP::Zero}, I(4), {}});
  set.Waypoints.push_back({FPVector3{I(-5), FP::Zero, FP::Zero}, I(4), {}});
  EXPECT_EQ(set.FindClosestWaypoint(FPVector3::Zero), 1);
  EXPECT_TRUE(set.IsInWaypointArea(FPVector3{I(-2), FP::Zero, FP::Zero}, 1));
  EXPECT_FALSE(set.IsInWaypointArea(FPVector3{I(-1), FP::Zero, FP::Zero}, 1));
  EXPECT_FALSE(set.IsInWaypointArea(FPVector3::Zero, 9));

  // Only the first 16 in range, by index, are candidates.
  AIWaypointData many;
  for (int i = 0; i < 30; ++i)
    many.Waypoints.push_back({FPVector3{I(i % 3), FP::Zero, FP::Zero}, FP::One, {}});
  Simkit::RNGSession rng(1);
  std::set<int32_t> seen;
  for (int i = 0; i < 200; ++i) seen.insert(many.FindRandomWaypointInRadius(rng, FPVector3::Zero, I(10)));
  EXPECT_EQ(*seen.rbegin(), 15);
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(many.FindRandomWaypointInRadius(rng, FPVector3{I(50), FP::Zero, FP::Zero}, I(10)), -1);
}

}  // namespace
