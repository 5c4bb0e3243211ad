/*
 * Checks who is credited for a kill, how player counts turn into team totals and events, and which
 * score content is refused. ScoreWorld sets up two attackers on team 1 and a victim on team 2, and
 * the tests drive them through the fixture's Hit, Kill and Step. A hit leaves a tag on the victim,
 * a later kill reads it, and the counts are then compared kind by kind. Events have to be taken
 * from the frame before they can be examined, and destroyed entities count as gone after
 * CommitDestroys.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/TeamScoreSystem.h>

#include "ModesFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::ModesWorld;

// A point (radius 5) and the attack-and-defend score table (assist tags last 3 s).
const char* const kScoreContent = R"({"Assets": [
  {"$type": "EntityPrototype", "Path": "Test/Point", "Id": 9100, "Components": [
    {"$type": "CapturePointPrototype", "Radius": 5, "Height": 3, "MaxCapturePoint": 100},
    {"$type": "TeamPrototype", "TeamId": 2}, {"$type": "EnabledPrototype"}, {"$type": "Transform3DPrototype"}]},
  {"$type": "EntityPrototype", "Path": "Test/Scores", "Id": 9101, "Components": [
    {"$type": "ScoreConfigurationPrototype", "PlayerScoreConfig": 1403, "TeamScoreConfig": 1403}]},
  {"$type": "EntityPrototype", "Path": "Test/Mine", "Id": 9102, "Components": [
    {"$type": "ScoreOnKillPrototype", "ScoreType": 14}, {"$type": "TeamPrototype", "TeamId": 2}]}
]})";

// Far outside the radius 5 of a capture point spawned at the origin, so kills earn ObjectiveKill
// only when a test moves the victim there.
const FPVector3 kFar{FP::FromInt(50), FP::Zero, FP::FromInt(50)};

// A and B are team mates, so either can tag or finish the same victim. The score configuration is
// spawned before the players are added.
struct ScoreWorld : ModesWorld {
  EntityRef A, B, VictimPlayer, Victim;
  ScoreWorld() : ModesWorld(kScoreContent) {
    Spawn(9101, {});
    A = AddPlayer(1);
    AddCharacter(A, kFar);
    B = AddPlayer(1);
    AddCharacter(B, kFar);
    VictimPlayer = AddPlayer(2);
    Victim = AddCharacter(VictimPlayer, kFar);
  }
  std::vector<std::int32_t> Counts(EntityRef player) {
    const ScoreData& s = F->Get<ScoreComponent>(player).Score;
    // Two pointers cannot convert to int32 elements, so the braces select the range constructor
    // and copy the whole count array. The result stays valid when the component changes later.
    return {s.ScoreCounts, s.ScoreCounts + ScoreData::KindCount};
  }
  // Builds the expected array with zeros in every kind not named. Comparing it with Counts
  // therefore also catches kinds that were added by mistake, not just those that are missing.
  static std::vector<std::int32_t> Only(const std::vector<std::pair<ScoreType, std::int32_t>>& counts) {
    std::vector<std::int32_t> out(ScoreData::KindCount, 0);
    for (const auto& [type, count] : counts) out[static_cast<std::size_t>(type)] = count;
    return out;
  }
};

// The tagging player gets the kill, with at most one extra kind.
TEST(GameScore, KillCreditGoesToTheLastTaggerWithItsExtraKind) {
  struct Case {
    const char* what;
    // Who damaged the victim before the fatal hit, and the fatal hit's source and type.
    bool taggedByA;
    int source;  // 0 none (a fall), 1 A, 2 B, 3 the victim's own player
    DamageType type;
    bool onPoint;
    std::vector<std::pair<ScoreType, std::int32_t>> a, b;
  } cases[] = {
      {"a fall after A's hit",
       true,
       0,
       DamageType::DamageZone,
       false,
       {{ScoreType::Kill, 1}, {ScoreType::HazardKill, 1}},
       {}},
      {"the victim's own explosive after A's hit",
       true,
       3,
       DamageType::Explosion,
       false,
       {{ScoreType::Kill, 1}, {ScoreType::AssistedSuicide, 1}},
       {}},
      {"A's kick", false, 1, DamageType::Kick, false, {{ScoreType::Kill, 1}, {ScoreType::MeleeKill, 1}}, {}},
      {"A's bullet", false, 1, DamageType::Bullet, false, {{ScoreType::Kill, 1}}, {}},
      {"B finishes what A started", true, 2, DamageType::Bullet, false, {}, {{ScoreType::Kill, 1}}},
      {"A's bullet on a capture point",
       false,
       1,
       DamageType::Bullet,
       true,
       {{ScoreType::Kill, 1}, {ScoreType::ObjectiveKill, 1}},
       {}},
      {"a fall with nobody's hit before", false, 0, DamageType::DamageZone, false, {}, {}},
  };
  for (const Case& c : cases) {
    ScoreWorld w;
    // The point and the victim both go to the origin, which puts the victim inside the radius.
    if (c.onPoint) {
      w.Spawn(9100, {});
      w.Place(w.Victim, {});
    }
    // A hit of 0 damage still tags the victim but adds nothing to A's Damage count. A real amount
    // would break the comparison with Only, since no case lists Damage.
    if (c.taggedByA) w.Hit(w.Victim, w.A, 0);
    w.Step();
    // The order must match the numbers in Case::source: 3 is the victim's own player, as in the
    // explosive case.
    const EntityRef sources[] = {EntityRef::None, w.A, w.B, w.VictimPlayer};
    const EntityRef credited = w.Kill(w.Victim, sources[c.source], c.type);
    const bool anyone = !c.a.empty() || !c.b.empty();
    // The expected player follows from the lists: nobody if both are empty, A if a has entries,
    // otherwise B. No case fills both.
    EXPECT_EQ(credited, !anyone ? EntityRef::None : !c.a.empty() ? w.A : w.B) << c.what;
    EXPECT_EQ(w.Counts(w.A), ScoreWorld::Only(c.a)) << c.what;
    EXPECT_EQ(w.Counts(w.B), ScoreWorld::Only(c.b)) << c.what;
  }
}

// Lets a tag run out, then shows that the same kind of fall that credited A in the test above
// credits nobody.
TEST(GameScore, ATagOlderThanTheAssistDurationCreditsNobody) {
  ScoreWorld w;
  const std::int32_t tagged = w.Fr().Number();
  w.Hit(w.Victim, w.A, 10);
  ASSERT_GT(w.StepUntil([&] { return !w.Fr().Has<KillAssist>(w.Victim); }), 0);
  // Removed on the first frame whose age is more than the 3 s of the table, not before.
  const FP dt = w.Fr().DeltaTime();
  // The step that removed the tag has already moved the number on. The two checks below enclose
  // the limit from both sides: with a step of 0.25 s, an age of 12 frames (3.0 s) would keep the
  // tag and 13 (3.25 s) would drop it.
  const std::int32_t removedIn = w.Fr().Number() - 1;
  EXPECT_GT(dt * (removedIn - tagged), FP::FromInt(3));
  EXPECT_LE(dt * (removedIn - 1 - tagged), FP::FromInt(3));
  EXPECT_EQ(w.Kill(w.Victim, EntityRef::None, DamageType::DamageZone), EntityRef::None);
  EXPECT_EQ(w.Count(w.A, ScoreType::Kill), 0);
  // The damage already scored stays when the tag runs out; only the claim to the kill is lost.
  EXPECT_EQ(w.Count(w.A, ScoreType::Damage), 10);

  // A tagger that left the match credits nobody; a neutral victim is nobody's kill.
  w.Hit(w.Victim, w.B, 1);
  w.Fr().Destroy(w.B);
  // The destroy has to be committed before the kill, or the tagger would still be found.
  w.Fr().CommitDestroys();
  EXPECT_EQ(w.Kill(w.Victim, EntityRef::None, DamageType::DamageZone), EntityRef::None);
  w.Hit(w.Victim, w.A, 1);
  w.Fr().Get<Team>(w.Victim).TeamId = 0;
  EXPECT_EQ(w.Kill(w.Victim, w.A), EntityRef::None);
}

// Gunners and drivers of one vehicle assist each other: a kill from the turret seat credits the
// hover vehicle's driver, a kill by the driver credits every gunner, never the killer itself.
TEST(GameScore, VehicleCrewsAssistEachOthersKills) {
  ScoreWorld w;
  Frame& f = w.Fr();
  const EntityRef hover = f.Create(), turret = f.Create();
  f.Add<Vehicle>(hover);
  f.Add<Vehicle>(turret);
  // Parent holds a handle to a list kept by the frame, so the list is allocated and filled before
  // the component is added. The turret gets the matching link back through Child, so the two
  // vehicles know each other in both directions.
  const ListHandle<EntityRef> seats = f.AllocateList<EntityRef>(1);
  f.ResolveList(seats).Add(turret);
  f.Add<Parent>(hover, Parent{seats});
  Child child{};
  child.ParentEntity = hover;
  f.Add<Child>(turret, child);
  const EntityRef driver = f.Get<Player>(w.B).ControlledCharacter;
  const EntityRef gunner = f.Get<Player>(w.A).ControlledCharacter;
  // Each seat is also linked both ways, from the vehicle to its driver and from the character to
  // its vehicle. B drives the hover vehicle and A sits in the turret.
  f.Get<Vehicle>(hover).DriverEntity = driver;
  f.Get<Character>(driver).PilotedVehicle = hover;
  f.Get<Vehicle>(turret).DriverEntity = gunner;
  f.Get<Character>(gunner).PilotedVehicle = turret;

  w.Kill(w.Victim, w.A);
  EXPECT_EQ(w.Count(w.B, ScoreType::VehicleKillAssist), 1);
  EXPECT_EQ(w.Count(w.A, ScoreType::VehicleKillAssist), 0);
  // Now the driver kills: A rises to 1 while B stays at the 1 from the kill before, so the killer
  // gets no assist for itself.
  w.Kill(w.Victim, w.B);
  EXPECT_EQ(w.Count(w.A, ScoreType::VehicleKillAssist), 1);
  EXPECT_EQ(w.Count(w.B, ScoreType::VehicleKillAssist), 1);
  // Only a kill whose final hit came from the killer counts for the crew.
  w.Hit(w.Victim, w.A, 1);
  w.Kill(w.Victim, EntityRef::None, DamageType::DamageZone);
  EXPECT_EQ(w.Count(w.B, ScoreType::VehicleKillAssist), 1);
}

TEST(GameScore, TeamTotalsFollowVerifiedPlayerScores) {
  ScoreWorld w;
  Frame& f = w.Fr();
  // Both start at 0, so the -1 below must have been written by the call and cannot be left over.
  std::int32_t team = 0, points = 0;
  TeamScoreSystem::GetTeamWithHighestScore(f, team, points);
  EXPECT_EQ(team, -1) << "no team entities";

  ScoreSystem::AddPlayerScore(f, w.A, ScoreType::Kill, 1);
  ScoreSystem::AddPlayerScore(f, w.B, ScoreType::Damage, 20);
  w.Events.Take(f);
  // A kill is worth 100 points here and damage 1 a point: 1 * 100 + 20 * 1 = 120, the sum over
  // both members of team 1.
  EXPECT_EQ(TeamScoreSystem::GetTeamScore(f, 1), 100 + 20);
  TeamScoreSystem::GetTeamWithHighestScore(f, team, points);
  EXPECT_EQ(team, 1);
  EXPECT_EQ(points, 120);
  // Predicted frames change the player's counts but not the team's.
  f.SetVerified(false);
  ScoreSystem::AddPlayerScore(f, w.VictimPlayer, ScoreType::Kill, 2);
  EXPECT_EQ(w.Count(w.VictimPlayer, ScoreType::Kill), 2);
  EXPECT_EQ(TeamScoreSystem::GetTeamScore(f, 2), 0);
  EXPECT_TRUE(f.Events().Records().empty()) << "player and team score events are verified-only";
  f.SetVerified(true);
  ScoreSystem::AddPlayerScore(f, w.VictimPlayer, ScoreType::Damage, 20);
  // Brings team 2 to 20 + 100 = 120. The two predicted kills are not made up for in the total,
  // though they remain in the player's own count.
  ScoreSystem::AddPlayerScore(f, w.VictimPlayer, ScoreType::Kill, 1);
  TeamScoreSystem::GetTeamWithHighestScore(f, team, points);
  EXPECT_EQ(team, -1) << "120 to 120 is a tie";
  EXPECT_EQ(points, 120);
  // Death counts go down again on a revive and give no points.
  ScoreSystem::AddPlayerScore(f, w.A, ScoreType::Death, 1);
  // A negative count takes away. The two calls change no points but still raise their events,
  // which the totals below include.
  ScoreSystem::AddPlayerScore(f, w.A, ScoreType::Death, -1);
  EXPECT_EQ(w.Count(w.A, ScoreType::Death), 0);
  EXPECT_EQ(TeamScoreSystem::GetTeamScore(f, 1), 120);

  w.Events.Take(f);
  const auto teamEvents = w.Events.All<EventTeamScoreUpdated>();
  // Six verified changes: two before the predicted part and four after it. All still returns those
  // from the first Take, so index 1 is B's damage and index 3 the victim player's kill.
  ASSERT_EQ(teamEvents.size(), 6u);
  EXPECT_EQ(teamEvents[1].TeamId, 1);
  EXPECT_EQ(teamEvents[1].Score, 120);
  EXPECT_EQ(teamEvents[3].TeamId, 2);
  EXPECT_EQ(teamEvents[3].Score, 120);
  const auto playerEvents = w.Events.All<EventPlayerScoreUpdated>();
  ASSERT_EQ(playerEvents.size(), 6u);
  EXPECT_EQ(playerEvents[3].PlayerEntity, w.VictimPlayer);
  EXPECT_EQ(playerEvents[3].ScoreType, ScoreType::Kill);
  EXPECT_EQ(playerEvents[3].Count, 1);
  // Kind 0 is Kill: 2 predicted plus 1 verified make 3, while Count in the same event carries only
  // the change of 1.
  EXPECT_EQ(playerEvents[3].Score.ScoreCounts[0], 3) << "the copy of all counts after the change";

  // Without a team the count changes silently; a count of 0 does nothing.
  const EntityRef loner = w.AddPlayer(0);
  ScoreSystem::AddPlayerScore(f, loner, ScoreType::Kill, 1);
  ScoreSystem::AddPlayerScore(f, w.A, ScoreType::Kill, 0);
  w.Events.Take(f);
  EXPECT_EQ(w.Count(loner, ScoreType::Kill), 1);
  // Still six, as neither call raised an event.
  EXPECT_EQ(w.Events.All<EventPlayerScoreUpdated>().size(), 6u);

  // ResetMap clears every count and the team entities.
  f.Signal(&ISignalResetMap::ResetMap);
  // The reset marks the team entities for destruction; they have to be committed before the lookup
  // can return null.
  f.CommitDestroys();
  EXPECT_EQ(w.Counts(w.A), ScoreWorld::Only({}));
  EXPECT_EQ(TeamScoreSystem::GetTeamScoreComponent(f, 1), nullptr);
  TeamScoreSystem::GetTeamWithHighestScore(f, team, points);
  EXPECT_EQ(team, -1);
}

TEST(GameScore, DestroyedScoreOnKillEntitiesCreditEnemiesOnly) {
  ScoreWorld w;
  // The prototype gives the mine team 2, hostile to A, and its ScoreType 14 is the kind counted as
  // UtilityDestroyed.
  const EntityRef mine = w.Spawn(9102, {});
  w.Kill(mine, w.A);
  EXPECT_EQ(w.Count(w.A, ScoreType::UtilityDestroyed), 1);
  // The third argument replaces the prototype's team with 1, A's own, so the count must stay where
  // it was.
  const EntityRef own = w.Spawn(9102, {}, 1);
  w.Kill(own, w.A);
  EXPECT_EQ(w.Count(w.A, ScoreType::UtilityDestroyed), 1) << "a team mate's mine";
  w.Kill(mine, EntityRef::None);
  EXPECT_EQ(w.Count(w.A, ScoreType::UtilityDestroyed), 1) << "no source player";
}

// Content is refused on loading, with a message that names the asset, the member and its value.
// The text is compared as a whole, so a change of wording in the checks has to be made here too.
TEST(GameScore, ScoreContentTheTickCannotTakeIsRejected) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"$type": "EntityPrototype", "Path": "Test/Bad", "Id": 9190, "Components": [
          {"$type": "ScoreOnKillPrototype", "ScoreType": 17}]})",
       R"(Asset "Test/Bad": Member "ScoreType": 17 names no score kind)"},
      {R"({"$type": "ScoreConfig", "Path": "Test/BadScore", "Id": 9191, "AssistTagDuration": -1})",
       R"(Asset "Test/BadScore": Member "AssistTagDuration": -1 is negative; it is a time)"},
      {R"({"$type": "AttackAndDefendScoreConfig", "Path": "Test/BadScore", "Id": 9192,
          "CapturingAndDefendingScoreUpdateTime": -3})",
       R"(Asset "Test/BadScore": Member "CapturingAndDefendingScoreUpdateTime": -3 is negative; it is a time)"},
  };
  for (const Case& c : cases) Testing::ExpectContentRejected(c.text, c.message);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
