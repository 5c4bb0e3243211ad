/*
 * Drives characters through their state machine in a running match and checks states, events,
 * bodies and scores frame by frame. Input is set with Drive before a Tick, and a change asked for
 * by input starts on the following frame, so many checks tick once more before they look. Signals,
 * commands and forced entries act without that delay. After a tick the frame number has already
 * moved on, so the frame just run is Number() - 1. The tests cover movement, coyote time, kicking,
 * being downed, carried and revived, and grabs that fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>

#include "MatchFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Simkit::Physics::PhysicsBody3D;
using Testing::MatchWorld;
using Testing::PlaceCharacter;

// The states a character went through, without repeats.
struct StateTrace {
  std::vector<CharacterState> States;
  void Record(const Character& c) {
    // Only neighbouring repeats are dropped, so a state entered again later is listed again, as
    // Idle is at both ends of the movement test.
    if (States.empty() || States.back() != c.State) States.push_back(c.State);
  }
};

// A match on a floor with one connected player and its character, placed where the test asks. The
// extra systems are passed on so that a test can listen to signals.
struct CharacterWorld : MatchWorld {
  EntityRef Player, Soldier;
  explicit CharacterWorld(FPVector3 at = {}, const ExtraSystems& extra = {})
      : MatchWorld(Ground::Floor, extra) {
    Player = Connect(0);
    Soldier = PlaceCharacter(*F, Player, at, GetTeamId(*F, Player));
    // The character announces its first state when it is made; the tests look at what follows.
    F->Events().Clear();
  }
  const Character& C() { return F->Get<Character>(Soldier); }
  PhysicsBody3D& Body() { return F->Get<PhysicsBody3D>(Soldier); }
};

TEST(GameCharacterStates, RunJumpDiveAndSlideBackToIdleOnAFloor) {
  CharacterWorld w;
  StateTrace trace;
  bool slid = false;
  for (std::int32_t i = 0; i < 400; ++i) {
    const bool moving = i >= 20 && i < 76;
    // Forward is held for frames 20 to 75. The first jump press, at 50, leaves the ground, and the
    // second, at 60, comes while still in the air and turns the jump into a dive.
    w.Drive(0, 0, moving ? 127 : 0, /*jump=*/i == 50 || i == 60);
    w.Tick();
    trace.Record(w.C());
    // A slide has no state of its own: it is a dive that is on the ground with its slide start
    // time set, where -1 means not sliding. The trace cannot show it, so it is noted here.
    if (w.C().State == CharacterState::Dive && w.C().OnGround() && w.C().SlideStartTime != FP::MinusOne)
      slid = true;
  }
  EXPECT_EQ(trace.States,
            (std::vector<CharacterState>{CharacterState::Idle, CharacterState::Run, CharacterState::Jump,
                                         CharacterState::Dive, CharacterState::Idle}));
  EXPECT_TRUE(slid);
  EXPECT_TRUE(w.C().OnGround());
  // The dive went forward and its cooldown runs.
  EXPECT_GT(w.F->Get<Transform3D>(w.Soldier).Position.Z, FP::FromInt(8));
  EXPECT_GT(w.C().DiveCooldownFrame, 60);
  EXPECT_FALSE(w.C().StartDiveCooldown);
}

TEST(GameCharacterStates, StateChangesTakeEffectNextFrameWithOneEventEach) {
  CharacterWorld w;
  std::vector<EventChangeCharacterState> changes;
  // Events are collected while each tick's frame is at hand, so that changes from several ticks
  // can be compared together.
  w.OnEvents = [&](Frame& f) {
    for (const auto& r : f.Events().Records())
      if (r.Id == EventChangeCharacterState::Id)
        changes.push_back(f.Events().Get<EventChangeCharacterState>(r));
  };
  w.Run(5);
  EXPECT_TRUE(changes.empty());  // Idle returning Idle raises nothing
  w.Drive(0, 0, 127);
  w.Tick();
  EXPECT_EQ(w.C().State, CharacterState::Idle);  // Update asked for Run: it starts next frame
  EXPECT_EQ(w.C().NextState, CharacterState::Run);
  w.Drive(0, 0, 127);
  w.Tick();
  EXPECT_EQ(w.C().State, CharacterState::Run);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].FromState, CharacterState::Idle);
  EXPECT_EQ(changes[0].ToState, CharacterState::Run);

  // Predicted frames change state without the event.
  changes.clear();
  // Two predicted ticks are needed: the first asks for Idle, the second enters it.
  w.Drive(0, 0, 0);
  w.Tick(false);
  w.Drive(0, 0, 0);
  w.Tick(false);
  EXPECT_EQ(w.C().State, CharacterState::Idle);
  EXPECT_TRUE(changes.empty());
}

TEST(GameCharacterStates, CoyoteTimeAllowsAJumpJustAfterWalkingOffAnEdge) {
  // The same run off the edge is made twice, with the jump pressed 3 and then 20 frames after
  // leaving the ground, on either side of the coyote time.
  for (const std::int32_t late : {3, 20}) {
    // Near the floor's far edge, running off it.
    CharacterWorld w({FP::Zero, FP::Zero, FP::FromInt(98)});
    std::int32_t leftGround = -1;
    // The loop ends right after the frame with the jump press. If the ground is left at frame 10
    // with a delay of 3, the press comes at 13 and frame 14 is not run here.
    for (std::int32_t i = 0; i < 200 && (leftGround < 0 || i <= leftGround + late); ++i) {
      const bool jump = leftGround >= 0 && i == leftGround + late;
      w.Drive(0, 0, 127, jump);
      w.Tick();
      if (leftGround < 0 && w.C().State == CharacterState::Run && !w.C().OnGround()) leftGround = i;
    }
    ASSERT_GE(leftGround, 0);
    // One more tick, because the jump asked for on the last frame starts on this one.
    w.Drive(0, 0, 127);
    w.Tick();
    if (late == 3) {
      EXPECT_EQ(w.C().State, CharacterState::Jump) << "a jump within the coyote time";
      EXPECT_GT(w.Body().Velocity.Y, FP::FromInt(5));
    } else {
      EXPECT_EQ(w.C().State, CharacterState::Run) << "too late to jump";
      EXPECT_LT(w.Body().Velocity.Y, FP::Zero);
    }
  }
}

TEST(GameCharacterStates, KickLandsAfterItsTimeAndRagdollsItsTarget) {
  CharacterWorld w;
  const EntityRef enemyPlayer = w.Connect(1);
  // An enemy one unit ahead (+z), a team mate beside it is not kicked.
  const EntityRef enemy = PlaceCharacter(*w.F, enemyPlayer, {FP::Zero, FP::Zero, FP::One}, 2);
  // The mate stands half a unit to the side at the same distance ahead, so its team, not its
  // place, must be what spares it.
  const EntityRef mate = PlaceCharacter(*w.F, EntityRef::None, {FP::Half, FP::Zero, FP::One}, 1);
  std::vector<std::int32_t> kickHits, kicks;
  std::vector<EntityRef> hitTargets;
  w.OnEvents = [&](Frame& f) {
    for (const auto& r : f.Events().Records()) {
      if (r.Id == EventKickHit::Id) {
        kickHits.push_back(f.Number());
        hitTargets.push_back(f.Events().Get<EventKickHit>(r).Target);
      }
      if (r.Id == EventKicked::Id) kicks.push_back(f.Number());
    }
  };
  w.Run(3);
  w.Drive(0, 0, 0, false, /*kick=*/true);
  w.Tick();
  // The tick has already advanced the number, so this is the frame that saw the key.
  const std::int32_t pressed = w.F->Number() - 1;
  w.Drive(0, 0, 0);
  w.Tick();
  EXPECT_EQ(w.C().State, CharacterState::Kick);
  // The config holds seconds; at 60 frames per second this gives the frames from the start of the
  // kick to its hit.
  const std::int32_t kickTime = FPMath::RoundToInt(w.F->GetAsset(w.C().CharacterConfig).KickTime * 60);
  for (std::int32_t i = 0; i < kickTime + 3; ++i) {
    w.Drive(0, 0, 0);
    w.Tick();
    // Until the hit event arrives the enemy must not fall, so the ragdoll cannot come early.
    if (kickHits.empty()) {
      EXPECT_NE(w.F->Get<Character>(enemy).State, CharacterState::Ragdoll);
    }
  }
  ASSERT_EQ(kicks.size(), 1u);
  // Exactly one hit, on the same frame as the kick event.
  EXPECT_EQ(kickHits, (std::vector<std::int32_t>{kicks[0]}));
  EXPECT_EQ(hitTargets, (std::vector<EntityRef>{enemy}));
  // The kick state starts on the frame after the press, so the time is counted from pressed + 1.
  EXPECT_GE(kicks[0] - (pressed + 1), kickTime);
  EXPECT_EQ(w.F->Get<Character>(enemy).State, CharacterState::Ragdoll);
  EXPECT_NE(w.F->Get<Character>(mate).State, CharacterState::Ragdoll);
  EXPECT_GT(w.F->Get<PhysicsBody3D>(enemy).Velocity.Z, FP::Zero);
  // The cooldown holds the next kick back.
  EXPECT_GT(w.C().KickCooldownFrame, w.F->Number());
}

// Records the heals that reach the health system.
struct HealRecorder final : Simkit::SystemSignalsOnly, ISignalAddHealth {
  // It overrides the heal signal alone and keeps the amounts in the order they arrive.
  HealRecorder() : Simkit::SystemSignalsOnly("HealRecorder") {}
  std::vector<std::int32_t> Amounts;
  void AddHealth(Frame&, EntityRef, EntityRef, std::int32_t amount) override { Amounts.push_back(amount); }
};

TEST(GameCharacterStates, DownedIsCarriedByATeamMateAndRevivedWithTheDeathWithdrawn) {
  HealRecorder* heals = nullptr;
  // The schedule holds the recorder, and the pointer to it is filled in while the world is built,
  // so it must not be used once the world is gone.
  CharacterWorld w({}, [&](Simkit::SystemSchedule& s) { heals = &s.Add<HealRecorder>(); });
  Frame& f = *w.F;
  w.Connect(1);                                 // EqualFill: team 2
  const EntityRef victimPlayer = w.Connect(2);  // and team 1 again, like slot 0
  ASSERT_EQ(GetTeamId(f, victimPlayer), GetTeamId(f, w.Player));
  const EntityRef victim =
      PlaceCharacter(f, victimPlayer, {FP::Zero, FP::Zero, FP::One}, GetTeamId(f, victimPlayer));
  // Both players need a score component, as the death is counted on the victim and the revive on
  // the carrier.
  for (const EntityRef p : {w.Player, victimPlayer}) f.Set<ScoreComponent>(p, ScoreComponent{});
  auto deaths = [&] { return f.Get<ScoreComponent>(victimPlayer).Score.GetCount(ScoreType::Death); };
  w.Run(3);

  DamageInfo killed{};
  killed.TargetEntity = victim;
  // Sent directly, without any damage, so the test depends on the reaction to a death and not on
  // health values.
  f.Signal(&ISignalEntityDied::EntityDied, killed);
  EXPECT_EQ(f.Get<Character>(victim).State, CharacterState::Downed);
  EXPECT_EQ(deaths(), 1);
  EXPECT_TRUE(f.Get<KickTarget>(victim).IsFriendlyFireOn);
  // A second death of a downed character changes nothing.
  f.Signal(&ISignalEntityDied::EntityDied, killed);
  EXPECT_EQ(deaths(), 1);
  w.Run(30);

  // The team mate picks it up through the interact command and carries it.
  const InteractionData offered = InteractHelper::CheckInteraction(f, w.Soldier);
  ASSERT_EQ(offered.Type, InteractionType::StartGrab);
  ASSERT_EQ(offered.Target, victim);
  InteractCommand grab;
  grab.Interaction = offered;
  f.SetPlayerCommand(0, &grab);
  w.Drive(0, 0, 0);
  w.Tick();
  // The command takes effect in the same tick, unlike a change asked for by movement input.
  EXPECT_EQ(w.C().State, CharacterState::GrabCharacter);
  EXPECT_EQ(f.Get<GrabTarget>(victim).GrabCharacterCount, 1);
  for (std::int32_t i = 0; i < 60; ++i) {
    w.Drive(0, 0, 127);
    w.Tick();
  }
  const FPVector3 carrier = f.Get<Transform3D>(w.Soldier).Position;
  const FPVector3 carried = f.Get<Transform3D>(victim).Position;
  EXPECT_GT(carrier.Z, FP::FromInt(2));                                          // it walked
  // The raw value is 1.5 units. The carrier has walked more than 2, so a victim left behind at its
  // start could stay this close for a short way only.
  EXPECT_LT(FPVector3::Distance(carrier, carried), FP::FromRaw(3 * 65536 / 2));  // with the victim in hand
  EXPECT_EQ(f.Get<Character>(victim).State, CharacterState::Downed);

  // A revive entity of the carrier revives it in the one frame it lives.
  const EntityRef revive = f.Create();
  f.Add<ReviveTarget>(revive, ReviveTarget{FP::FromInt(50)});
  f.Add<TargetReference>(revive, TargetReference{victim});
  DescendOwnership(f, revive, w.Soldier);
  w.Drive(0, 0, 0);
  w.Tick();
  EXPECT_FALSE(f.Exists(revive));
  EXPECT_EQ(f.Get<Character>(victim).State, CharacterState::Idle);
  // The death counted when the victim went down is taken back, from 1 to 0.
  EXPECT_EQ(deaths(), 0);
  EXPECT_EQ(f.Get<ScoreComponent>(w.Player).Score.GetCount(ScoreType::Revive), 1);
  EXPECT_EQ(heals->Amounts, (std::vector<std::int32_t>{50}));
  EXPECT_FALSE(f.Has<GrabTarget>(victim));
  // Two ticks let the carrier notice the missing target and then enter Idle on the next frame.
  for (std::int32_t i = 0; i < 2; ++i) {
    w.Drive(0, 0, 0);
    w.Tick();
  }
  EXPECT_EQ(w.C().State, CharacterState::Idle);  // the carrier noticed its load is gone
  EXPECT_FALSE(w.C().IsGrabbing);
}

TEST(GameCharacterStates, ADownedCharacterNotRevivedIsDestroyedAtItsTimerAndKeepsTheDeath) {
  CharacterWorld w;
  Frame& f = *w.F;
  f.Set<ScoreComponent>(w.Player, ScoreComponent{});
  w.Runtime.DownedTimer = FP::FromInt(2);
  w.Run(2);
  DamageInfo killed{};
  killed.TargetEntity = w.Soldier;
  f.Signal(&ISignalEntityDied::EntityDied, killed);
  // The signal is sent between ticks, so this is the number of the frame that runs next.
  const std::int32_t downedAt = f.Number();
  std::int32_t destroyedAt = -1;
  for (std::int32_t i = 0; i < 200 && destroyedAt < 0; ++i) {
    w.Tick();
    if (!f.Exists(w.Soldier)) destroyedAt = f.Number() - 1;
  }
  // The first frame whose time reaches the downed time plus the timer.
  const FP dt = f.DeltaTime();
  // Two seconds are about 120 frames, but 1/60 is not exact in fixed point. Counting with the same
  // rounded dt finds the right frame where a fixed 120 could miss it by one.
  std::int32_t expected = downedAt;
  while (dt * expected < dt * downedAt + FP::FromInt(2)) ++expected;
  EXPECT_EQ(destroyedAt, expected);
  EXPECT_EQ(f.Get<ScoreComponent>(w.Player).Score.GetCount(ScoreType::Death), 1);
}

TEST(GameCharacterStates, GrabStatesWithoutATargetEndInIdleWithOneEvent) {
  CharacterWorld w;
  Frame& f = *w.F;
  std::vector<EventChangeCharacterState> changes;
  w.OnEvents = [&](Frame& frame) {
    for (const auto& r : frame.Events().Records())
      if (r.Id == EventChangeCharacterState::Id)
        changes.push_back(frame.Events().Get<EventChangeCharacterState>(r));
  };
  w.Run(2);
  // A crate already held by someone else.
  const EntityRef crate = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1800});
  // A count of 1 marks the crate as taken, so the grab below has a target but cannot hold it.
  f.Get<GrabTarget>(crate).GrabCharacterCount = 1;
  f.Get<Character>(w.Soldier).GrabTarget = crate;
  // Entering fails at once: the character is back in Idle with its target cleared before a tick
  // has run.
  CharacterSystem::ForceEnterState(f, w.Soldier, CharacterState::GrabMapItem);
  EXPECT_EQ(w.C().State, CharacterState::Idle);
  EXPECT_FALSE(w.C().GrabTarget.IsValid());
  w.Tick();
  // Only the end in Idle is announced; the grab state that never held raises no event of its own.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].ToState, CharacterState::Idle);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
