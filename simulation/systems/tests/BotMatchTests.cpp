// Whole matches of 20 bots on the full map, played to their result by the bots alone: the line-up
// fills the places, the bots spawn, fight, take points and the mode names a winner; and every run
// of the same match is the same, frame by frame, also when predicted frames are thrown away in
// between.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Testing/BotMatch.h>

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::BotMatch;

// What a run showed, and its verified checksums by frame number.
struct Outcome {
  std::map<std::int32_t, std::uint64_t> Checksums;
  std::int32_t Players = 0;
  std::int32_t Kills[3] = {};
  // The teams each capture point passed to, in order.
  std::map<std::uint32_t, std::vector<std::int32_t>> PointOwners;
  std::int32_t Winner = -1;
  std::int32_t ResultFrame = 0;
};

// Runs until the mode has named its winner and left the win/lose phase, at most `frames` ticks.
// With rollbacks, a predicted branch of a few frames is run from the verified frame and dropped
// before every third tick, as a peer that mispredicts does.
Outcome Play(BotMatch& match, std::int32_t frames, bool rollbacks = false) {
  auto f = match.MakeFrame();
  auto predicted = rollbacks ? match.MakeFrame() : nullptr;
  Outcome out;
  for (std::int32_t i = 0; i < frames; ++i) {
    if (predicted && i % 3 == 0) {
      predicted->CopyFrom(*f);
      predicted->SetVerified(false);
      for (std::int32_t k = 0; k <= i % 5; ++k) match.Step(*predicted);
    }
    f->Events().Clear();
    match.Schedule.Update(*f);
    for (const auto& r : f->Events().Records()) {
      if (r.Id == EventCapturePointStateChanged::Id) {
        const auto& e = f->Events().Get<EventCapturePointStateChanged>(r);
        if (e.NextState == CapturePointState::FinishCapture)
          out.PointOwners[static_cast<std::uint32_t>(e.Entity.Index)].push_back(0);
      }
      if (r.Id == Simkit::EventGameResult::Id && out.Winner < 0) {
        out.Winner = f->Events().Get<Simkit::EventGameResult>(r).Result;
        out.ResultFrame = f->Number();
      }
    }
    // The owner a point passed to, now that the frame has finished.
    for (auto& [index, owners] : out.PointOwners)
      if (!owners.empty() && owners.back() == 0)
        for (auto [entity, point] : f->Filter<CapturePoint>())
          if (static_cast<std::uint32_t>(entity.Index) == index) owners.back() = GetTeamId(*f, entity);
    out.Checksums[f->Number()] = f->CalculateChecksum();
    f->Events().Clear();
    f->ClearPlayerCommands();
    f->SetNumber(f->Number() + 1);
    GameModeComponent* mode = nullptr;
    if (out.Winner >= 0 && f->TryGetSingleton(mode) && mode->GameModeState != GameModeState::WinLose) break;
  }
  out.Players = f->Count<Player>();
  for (auto [entity, score] : f->Filter<ScoreComponent>()) {
    const std::int32_t team = GetTeamId(*f, entity);
    if (team == 1 || team == 2) out.Kills[team] += score->Score.GetCount(ScoreType::Kill);
  }
  return out;
}

std::int32_t Seconds(const Outcome& o) { return o.ResultFrame / 60; }

TEST(GameBotMatch, AttackAndDefendOfTwentyBotsRunsToItsResultTheSameEveryTime) {
  // 40 seconds of match time (the authored seven minutes are played in the benchmark), in a match
  // whose attackers take A within them.
  BotMatch match(ZR_CONTENT_DIR, BotMatch::AttackAndDefend, 20, 40);
  match.Runtime.Seed = 6;
  const std::int32_t limit = 60 * (5 + 40 + 60 + 10);
  const Outcome first = Play(match, limit);
  EXPECT_EQ(first.Players, 20);
  EXPECT_GT(first.Kills[1], 0);
  EXPECT_GT(first.Kills[2], 0);
  // Point A went from the defenders to the attackers, which bought them time for B.
  ASSERT_EQ(first.PointOwners.size(), 1u);
  EXPECT_EQ(first.PointOwners.begin()->second, (std::vector<std::int32_t>{1}));
  ASSERT_GE(first.Winner, 1) << "no result in the match time";
  EXPECT_LE(Seconds(first), 5 + 40 + 60);

  const Outcome second = Play(match, limit);
  EXPECT_EQ(first.Checksums, second.Checksums);
  const Outcome rolledBack = Play(match, limit, true);
  EXPECT_EQ(first.Checksums, rolledBack.Checksums);
}

// The physics queries read a list of the entity colliders kept between calls; here every query
// of 30 seconds of the bot match (verified ticks, and predicted branches thrown away in between)
// is also answered by the full walk over the frame, and both must pick the same colliders, and
// the match must be the one played without the check.
TEST(GameBotMatch, EveryQueryOfThirtySecondsFindsWhatTheFullWalkFinds) {
  BotMatch match(ZR_CONTENT_DIR, BotMatch::AttackAndDefend);
  const std::int32_t frames = 60 * 30;
  const Outcome plain = Play(match, frames, true);
  const std::uint64_t before = Simkit::Physics::Testing::ColliderListChecks();
  Simkit::Physics::Testing::SetColliderListCheck(true);
  Outcome checked;
  EXPECT_NO_THROW(checked = Play(match, frames, true));
  Simkit::Physics::Testing::SetColliderListCheck(false);
  EXPECT_EQ(plain.Checksums, checked.Checksums);
  // Ground checks, lines of sight and projectiles: thousands of queries a second.
  EXPECT_GT(Simkit::Physics::Testing::ColliderListChecks() - before, std::uint64_t{frames} * 20);
}

TEST(GameBotMatch, TeamDeathmatchOfTwentyBotsRunsToItsResultTheSameEveryTime) {
  // The authored five minutes; the score limit ends it sooner.
  BotMatch match(ZR_CONTENT_DIR, BotMatch::TeamDeathmatch);
  const std::int32_t limit = 60 * (5 + 300 + 10);
  const Outcome first = Play(match, limit);
  EXPECT_EQ(first.Players, 20);
  EXPECT_GT(first.Kills[1], 0);
  EXPECT_GT(first.Kills[2], 0);
  ASSERT_GE(first.Winner, 1) << "no result in the match time";
  EXPECT_LE(Seconds(first), 5 + 300);
  const Outcome second = Play(match, limit);
  EXPECT_EQ(first.Checksums, second.Checksums);
}

// The proving grounds' beacons at the spawn points tag whoever stands there with a drone: the
// hunter drone follows its target and fires homing darts that poison it (damage over time), the
// medic drone sends revive pulses. Each shows up in the frames of a bot match there.
TEST(GameBotMatch, TheProvingGroundsShowDronesHomingDartsPoisonAndRevivePulses) {
  BotMatch match(ZR_CONTENT_DIR, BotMatch::ProvingGrounds, 6, 90);
  auto f = match.MakeFrame();
  // Frames in which each was seen at work on a character; a dart's first heading.
  std::int32_t drones = 0, darts = 0, turned = 0, poisoned = 0, pulses = 0;
  std::map<EntityRef, FPVector3> heading;
  const auto onCharacter = [&](const TargetReference& target) {
    return f->Has<Character>(target.TargetEntity);
  };
  for (std::int32_t i = 0; i < 60 * 85; ++i) {
    match.Step(*f);
    for (auto [e, drone, target] : f->Filter<Drone, TargetReference>())
      if (onCharacter(*target)) ++drones;
    for (auto [e, dart, target, projectile] : f->Filter<ProjectileHoming, TargetReference, Projectile>()) {
      if (!onCharacter(*target)) continue;
      ++darts;
      const FPVector3 flat{projectile->Velocity.X, FP::Zero, projectile->Velocity.Z};
      const auto [at, first] = heading.try_emplace(e, flat);
      if (!first && FPVector3::Cross(at->second, flat).Y != FP::Zero) ++turned;
    }
    for (auto [e, damage, target] : f->Filter<DamageTarget, TargetReference>())
      if (onCharacter(*target)) ++poisoned;
    for (auto [e, revive, target] : f->Filter<ReviveTarget, TargetReference>())
      if (onCharacter(*target)) ++pulses;
  }
  EXPECT_GT(drones, 0);
  EXPECT_GT(darts, 0);
  EXPECT_GT(turned, 0) << "homing turns darts toward their target";
  EXPECT_GT(poisoned, 0);
  EXPECT_GT(pulses, 0);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
