/*
 * Tests what changes an entity's motion or health from outside: speed contributions, zones,
 * terrain, jump pads, force fields, moving platforms, invulnerability and timed healing. A test
 * puts components on the frame by hand, then either calls one system's method directly, which
 * isolates its arithmetic, or ticks the world, which also covers timing and order. Tables of cases
 * that need a world build a fresh one for each row, so no state leaks from one row into the next.
 * Heals are observed as signals, through a logging system added to the schedule. Frame counts rest
 * on 60 ticks a second, and values are 16.16 fixed point.
 */
#include <gtest/gtest.h>

#include <vector>

#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterHealthRegenerationSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/ForceFieldSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/InvulnerabilitySystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/JumpPadSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/RevitalizeSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedMultiplierSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedZoneSystem.h>

#include "MatchFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Simkit::Physics::PhysicsBody3D;
using Testing::MatchWorld;
using Testing::PlaceCharacter;

// Speed contributions are whole percentages, so 20 means 20 % and not 0.2.
FP Percent(std::int32_t p) { return FP::FromInt(p); }

// Contributions gather during a frame and the tick moves their sum into PreviousValue, which is
// what readers see. Here -30 + 50 = 20, so the multiplier is 1 + 20/100.
TEST(GameMovementModifiers, SpeedMultiplierSumsAFramesContributionsAndLapses) {
  MatchWorld w;
  Frame& f = *w.F;
  const EntityRef e = f.Create();
  // A zero contribution must not create the component, since its mere presence is what other
  // checks look at.
  SpeedMultiplierSystem::AddSpeedMultiplier(f, e, FP::Zero);
  EXPECT_FALSE(f.Has<SpeedMultiplier>(e));
  SpeedMultiplierSystem::AddSpeedMultiplier(f, e, Percent(-30));
  SpeedMultiplierSystem::AddSpeedMultiplier(f, e, Percent(50));
  w.Tick();
  EXPECT_EQ(f.Get<SpeedMultiplier>(e).PreviousValue, Percent(20));
  // 1.2 × 65536 is 78643.2, and the fraction is dropped, so the raw value is compared exactly.
  EXPECT_EQ(f.Get<SpeedMultiplier>(e).GetMultiplier(), FP::FromRaw(78643));  // 1.2
  w.Tick();  // no contribution: kept one more update
  ASSERT_TRUE(f.Has<SpeedMultiplier>(e));
  // The second tick without a contribution removes the component, so an effect has to contribute
  // again every frame to last.
  w.Tick();
  EXPECT_FALSE(f.Has<SpeedMultiplier>(e));
}

// With drag 0.5 the X speed of 8 halves to 4. Drag 2 would overshoot, and the result stops at 0
// instead of turning the body round. A zone with 0 % leaves the velocity alone even though its
// drag is 0.5, and adds no SpeedMultiplier.
TEST(GameMovementModifiers, SpeedZones) {
  struct Case {
    std::int32_t Percent;
    FP Drag;
    FP ExpectedX;
  } cases[] = {{0, FP::Half, FP::FromInt(8)}, {10, FP::Half, FP::FromInt(4)}, {10, FP::Two, FP::Zero}};
  for (const Case& c : cases) {
    MatchWorld w;
    Frame& f = *w.F;
    const EntityRef zone = f.Create();
    f.Add<Zone>(zone, Zone{f.AllocateHashSet<EntityRef>()});
    f.Add<SpeedZone>(zone, SpeedZone{c.Drag, Percent(c.Percent)});
    const EntityRef body = f.Create();
    f.Add<PhysicsBody3D>(body, PhysicsBody3D::CreateDynamic(FP::One, Shape3D::CreateSphere(FP::Half)));
    // The body is entered in the zone's set by hand, so no physics overlap has to happen first.
    f.ResolveHashSet(f.Get<Zone>(zone).EntitiesInZone).Add(body);
    f.Get<PhysicsBody3D>(body).Velocity = {FP::FromInt(8), FP::FromInt(3), FP::Zero};
    SpeedZoneSystem zones;
    // Update is called directly and the world is never ticked, so gravity and the solver cannot
    // alter the velocity being compared.
    zones.Update(f, zone, &f.Get<Zone>(zone), &f.Get<SpeedZone>(zone));
    EXPECT_EQ(f.Get<PhysicsBody3D>(body).Velocity.X, c.ExpectedX) << c.Percent;
    // Drag works on the horizontal speed only; a falling body keeps its vertical speed.
    EXPECT_EQ(f.Get<PhysicsBody3D>(body).Velocity.Y, FP::FromInt(3)) << c.Percent;
    EXPECT_EQ(f.Has<SpeedMultiplier>(body), c.Percent != 0) << c.Percent;
  }
}

// The full map's river and acid pool drag at the walker every frame; at full stick it still wades
// out, and out of the acid before it is downed.
TEST(GameMovementModifiers, ACharacterWadesOutOfTheMapsWaterAndAcidAtFullStick) {
  // The start points have to lie on the named ground of the full map, and 127 is the largest stick
  // value an int8 holds. The directions are chosen per row, because the way out differs.
  struct Case {
    const char* ground;
    FPVector3 start;  // world units
    std::int8_t moveX, moveY;
  } cases[] = {{"Water", {FP::FromString("22.5"), FP::Zero, FP::FromString("71.4")}, 0, 127},
               {"Acid", {FP::FromInt(45), FP::Zero, FP::FromInt(30)}, 127, 0}};
  for (const Case& c : cases) {
    MatchWorld w(MatchWorld::Ground::FullMap);
    Frame& f = *w.F;
    const ZRMap& map = *GetFrameMap(f);
    const TerrainPalette& palette = *f.FindAsset(map.TerrainPalette);
    const auto groundName = [&](FPVector3 at) {
      return palette.GetGroundType(map.GetGroundTypeIndex(at)).Name;
    };
    // Stops the test if the map or palette changes under it; a walker that starts on dry ground
    // would pass the final check without wading anywhere.
    ASSERT_EQ(groundName(c.start), c.ground);
    const EntityRef character = PlaceCharacter(f, w.Connect(0), c.start);
    // 180 ticks are 3 s. The stick is driven again before each one, so the input holds for the
    // whole walk.
    for (std::int32_t i = 0; i < 180; ++i) {
      w.Drive(0, c.moveX, c.moveY);
      w.Tick();
    }
    const FPVector3 end = f.Get<Transform3D>(character).Position;
    EXPECT_NE(groundName(end), c.ground)
        << c.ground << ": still in it after 3 s, at " << end.X.ToString() << ", " << end.Z.ToString();
    EXPECT_NE(f.Get<Character>(character).State, CharacterState::Downed) << c.ground;
  }
}

// The table separates being launched from changing state. A downed character is thrown but stays
// Downed even on a dive pad, while one in a vehicle is not launched at all. A pad without a Team
// component launches either team.
TEST(GameMovementModifiers, JumpPads) {
  struct Case {
    const char* What;
    std::int32_t PadTeam, Team;
    CharacterState State;
    JumpPadCharacterState Force;
    bool LaunchUp;  // a purely vertical launch
    bool Launched;
    CharacterState After;
  } cases[] = {
      {"team pad, own team", 1, 1, CharacterState::Idle, JumpPadCharacterState::None, false, true,
       CharacterState::Jump},
      {"team pad, other team", 1, 2, CharacterState::Idle, JumpPadCharacterState::None, false, false,
       CharacterState::Idle},
      {"neutral pad", 0, 2, CharacterState::Idle, JumpPadCharacterState::Ragdoll, false, true,
       CharacterState::Ragdoll},
      {"dive pad", 0, 1, CharacterState::Run, JumpPadCharacterState::Dive, false, true, CharacterState::Dive},
      {"vertical dive pad", 0, 1, CharacterState::Run, JumpPadCharacterState::Dive, true, true,
       CharacterState::Dive},
      {"in a vehicle", 0, 1, CharacterState::InVehicle, JumpPadCharacterState::None, false, false,
       CharacterState::InVehicle},
      {"downed", 0, 1, CharacterState::Downed, JumpPadCharacterState::Dive, false, true,
       CharacterState::Downed},
  };
  for (const Case& c : cases) {
    MatchWorld w;
    Frame& f = *w.F;
    const EntityRef character = PlaceCharacter(f, EntityRef::None, {}, c.Team);
    // The state is forced before the trigger, because the launch decision and the resulting state
    // both depend on it.
    if (c.State != CharacterState::Idle) CharacterSystem::ForceEnterState(f, character, c.State);
    const EntityRef pad = f.Create();
    // A yaw of 90 degrees turns local +z to world +x, so the launch (0, 10, 5) should arrive as
    // (5, 10, 0). An unrotated pad could not show that the velocity is taken in the pad's own
    // space.
    const Transform3D padTransform = Transform3D::Create({}, FPQuaternion::FromYaw(FP::FromInt(90)));
    f.Add<Transform3D>(pad, padTransform);
    JumpPad jumpPad{};
    jumpPad.ForceCharacterState = c.Force;
    jumpPad.Layers = Simkit::Physics::LayerBit(1);
    jumpPad.LaunchVelocity = {FP::Zero, FP::FromInt(10), c.LaunchUp ? FP::Zero : FP::FromInt(5)};
    f.Add<JumpPad>(pad, jumpPad);
    if (c.PadTeam != 0) f.Add<Team>(pad, Team{c.PadTeam});
    const FPQuaternion before = f.Get<Transform3D>(character).Rotation;
    EXPECT_EQ(JumpPadSystem::TriggerJumpPad(f, pad, padTransform, jumpPad, character), c.Launched) << c.What;
    EXPECT_EQ(f.Get<Character>(character).State, c.After) << c.What;
    // A refused launch promises nothing about velocity, so the remaining checks apply to launched
    // rows only.
    if (!c.Launched) continue;
    const FPVector3 v = f.Get<PhysicsBody3D>(character).Velocity;
    EXPECT_EQ(v.Y, FP::FromInt(10)) << c.What;
    // Rounded, because turning the vector in fixed point leaves a small error on X.
    EXPECT_EQ(FPMath::RoundToInt(v.X), c.LaunchUp ? 0 : 5) << c.What;  // the pad's local forward turned to +x
    // A dive turns the character towards its horizontal launch direction. A purely vertical launch
    // has no such direction, so there the rotation must be exactly the one taken before the
    // trigger.
    if (c.Force == JumpPadCharacterState::Dive && c.State != CharacterState::Downed) {
      EXPECT_EQ(f.Get<Transform3D>(character).Rotation == before, c.LaunchUp) << c.What;
    }
  }
}

TEST(GameMovementModifiers, AnAuthoredPadLaunchesACharacterThatLandsOnIt) {
  MatchWorld w;
  Frame& f = *w.F;
  const EntityRef pad = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1620});
  // Starts 2 units up, so the character falls onto the pad and contact comes from the physics
  // step, not from a direct call.
  const EntityRef character = PlaceCharacter(f, w.Connect(0), {FP::Zero, FP::FromInt(2), FP::Zero});
  std::int32_t triggered = 0;
  w.OnEvents = [&](Frame& frame) {
    for (const auto& r : frame.Events().Records())
      if (r.Id == EventEntityTriggered::Id && frame.Events().Get<EventEntityTriggered>(r).Entity == pad)
        ++triggered;
  };
  FP highest = FP::Zero;
  for (std::int32_t i = 0; i < 120; ++i) {
    w.Tick();
    highest = FPMath::Max(highest, f.Get<Transform3D>(character).Position.Y);
  }
  // Exactly one trigger over 2 s: the contact must not fire again on the frames that follow the
  // launch.
  EXPECT_EQ(triggered, 1);
  EXPECT_GT(highest, FP::FromInt(5));  // launched well above its fall height
}

// The push adds 1 per call along the direction, up to a speed of 3. In the last row 2.5 + 1 would
// give 3.5, so it stops at 3. Speed across the direction, the X of 1 in the second row, is kept.
TEST(GameMovementModifiers, ForceFieldsPushAlongTheirDirection) {
  struct Case {
    FPVector3 Velocity, Expected;
  } cases[] = {
      {{FP::Zero, FP::Zero, FP::FromInt(8)}, {FP::Zero, FP::Zero, FP::FromInt(8)}},  // faster than the push
      {{FP::One, FP::Zero, FP::FromInt(-3)}, {FP::One, FP::Zero, FP::One}},          // against: dropped, +1
      {{FP::Zero, FP::Zero, FP::FromRaw(5 * 65536 / 2)},
       {FP::Zero, FP::Zero, FP::FromInt(3)}},  // tops up to 3
  };
  for (const Case& c : cases) {
    FPVector3 v = c.Velocity;
    ForceFieldSystem::AdjustVelocity(v, FPVector3::Forward, FP::FromInt(3));
    EXPECT_EQ(v, c.Expected);
  }
}

// The platform covers 4 units in 1 s, so its velocity is 4 while it moves. A row that stays off
// must neither move nor report a velocity.
TEST(GameMovementModifiers, MovingPlatformsFollowTheirEnabledState) {
  struct Case {
    FP Time;
    bool Enabled;
    FPVector3 After60;
  } cases[] = {
      {FP::One, true, {FP::FromInt(4), FP::Zero, FP::Zero}},
      {FP::One, false, {FP::Zero, FP::Zero, FP::Zero}},
      {FP::Zero, true, {FP::Zero, FP::Zero, FP::Zero}},  // no movement time: stays off
  };
  for (const Case& c : cases) {
    MatchWorld w;
    Frame& f = *w.F;
    const EntityRef platform = f.Create();
    f.Add<Transform3D>(platform, Transform3D{});
    f.Add<PhysicsBody3D>(platform, PhysicsBody3D::CreateKinematic());
    MovementSwitch movement{};
    movement.MovementTime = c.Time;
    movement.OnPosition = {FP::FromInt(4), FP::Zero, FP::Zero};
    f.Add<MovementSwitch>(platform, movement);
    // This tick has to come before SetEnabled: the platform records its off position in it, and
    // OnPosition is reached from there.
    w.Tick();  // takes its original transform, off
    SetEnabled(f, platform, c.Enabled);
    w.Run(30);
    if (c.Enabled && c.Time > FP::Zero) {
      // 30 frames is halfway through the 60-frame move, so the platform is still travelling.
      EXPECT_EQ(f.Get<PhysicsBody3D>(platform).Velocity.X, FP::FromInt(4));
    }
    // 30 + 40 = 70 frames leaves ten spare after the move, enough to see that the platform has
    // arrived and its velocity is back to zero.
    w.Run(40);
    EXPECT_EQ(FPMath::RoundToInt(f.Get<Transform3D>(platform).Position.X), c.After60.X.AsInt());
    EXPECT_EQ(f.Get<PhysicsBody3D>(platform).Velocity, FPVector3::Zero);
  }
}

// The zone's handlers are called directly, so entering and leaving need no overlap. The zone
// admits team 1 only, with a delay of 1 s.
TEST(GameMovementModifiers, InvulnerabilityZones) {
  MatchWorld w;
  Frame& f = *w.F;
  const EntityRef zone = f.Create();
  f.Add<InvulnerabilityZone>(zone, InvulnerabilityZone{TeamFlags::Team1, 0, FP::One});
  const EntityRef friendOf = f.Create(), enemy = f.Create();
  f.Add<Team>(friendOf, Team{1});
  f.Add<Team>(enemy, Team{2});
  // Inside when the zone is switched on: protected after its delay.
  SetEnabled(f, zone, true);
  InvulnerabilitySystem zones;
  zones.EntityAddedInZone(f, friendOf, zone, nullptr);
  zones.EntityAddedInZone(f, enemy, zone, nullptr);
  EXPECT_FALSE(InvulnerabilitySystem::IsInvulnerable(f, friendOf));
  EXPECT_FALSE(f.Has<Invulnerability>(enemy));
  // The component exists at once but carries a start frame 60 ahead, which is why IsInvulnerable
  // is still false above.
  EXPECT_EQ(f.Get<Invulnerability>(friendOf).StartFrameNumber, f.Number() + 60);
  // Walking into a zone enabled long ago: at once; leaving: gone.
  w.Run(10);
  zones.EntityAddedInZone(f, friendOf, zone, nullptr);
  EXPECT_TRUE(InvulnerabilitySystem::IsInvulnerable(f, friendOf));
  // Leaving removes the component itself, so no later frame can bring the protection back.
  zones.EntityRemovedFromZone(f, friendOf, zone, nullptr);
  EXPECT_FALSE(f.Has<Invulnerability>(friendOf));
}

// Records heals.
struct HealLog final : Simkit::SystemSignalsOnly, ISignalAddHealth {
  HealLog() : Simkit::SystemSignalsOnly("HealLog") {}
  std::vector<std::int32_t> Amounts;
  // Keeps the amount asked for by the signal, in the order raised; the health actually gained is
  // not looked at.
  void AddHealth(Frame&, EntityRef, EntityRef, std::int32_t amount) override { Amounts.push_back(amount); }
};

// A tick heals a percentage of the maximum: 5 % of 100 is 5. The row with 0.4 % shows that a tick
// can happen and be stamped without raising a heal of 0.
TEST(GameHealthGiving, RegenerationTicks) {
  struct Case {
    FP Delay, Percent;
    std::int32_t Amount, MaxAmount;
    CharacterState State;
    std::vector<std::int32_t> Heals;
    bool TickStamped;
  } cases[] = {
      {FP::Zero, FP::One, 50, 100, CharacterState::Idle, {}, false},           // switched off
      {FP::One, FP::FromRaw(26214), 50, 100, CharacterState::Idle, {}, true},  // 0.4 % rounds to 0
      {FP::One, FP::FromInt(5), 50, 100, CharacterState::Idle, {5}, true},
      {FP::One, FP::FromInt(5), 100, 100, CharacterState::Idle, {}, false},  // full
      {FP::One, FP::FromInt(5), 50, 100, CharacterState::Downed, {}, false},
  };
  for (const Case& c : cases) {
    HealLog* log = nullptr;
    // The schedule holds the log, so the pointer is good only while w lives.
    MatchWorld w(MatchWorld::Ground::Floor, [&](Simkit::SystemSchedule& s) { log = &s.Add<HealLog>(); });
    Frame& f = *w.F;
    auto config = std::make_unique<TeamDeathmatchConfig>();
    config->Id = 990002;
    config->HealthRegenerationDelay = c.Delay;
    config->HealthRegenerationPercent = c.Percent;
    config->HealthRegenerationUpdateTime = FP::One;
    // The fields are set before this, since the move leaves config empty. The game mode below
    // finds it again by its id.
    w.Assets.Add(std::move(config));
    GameModeComponent mode{};
    mode.GameModeConfig = AssetRef<GameModeConfig>{990002};
    f.SetSingleton(mode);
    const EntityRef character = PlaceCharacter(f, EntityRef::None, {});
    if (c.State != CharacterState::Idle) CharacterSystem::ForceEnterState(f, character, c.State);
    Health& health = f.Get<Health>(character);
    health.Amount = c.Amount;
    health.MaxAmount = c.MaxAmount;
    // The first heal is due after 60 frames and the next after 120, so 100 frames hold exactly
    // one.
    w.Run(100);  // one tick: after the delay, then a second later
    EXPECT_EQ(log->Amounts, c.Heals);
    EXPECT_EQ(f.Get<Health>(character).LastHealthRegeneratedFrame != 0, c.TickStamped);
  }
}

// The healer offers 20 every half second, but the target has 95 of 100, so only 5 is signalled,
// and only 5 is credited to the owning player as Healing score.
TEST(GameHealthGiving, RevitalizeHealsWhatIsMissingAtItsInterval) {
  HealLog* log = nullptr;
  MatchWorld w(MatchWorld::Ground::Floor, [&](Simkit::SystemSchedule& s) { log = &s.Add<HealLog>(); });
  Frame& f = *w.F;
  const EntityRef player = w.Connect(0);
  f.Set<ScoreComponent>(player, ScoreComponent{});
  const EntityRef target = f.Create();
  f.Add<Health>(target, Health{95, 0, 0, 100, false});
  const EntityRef healer = f.Create();
  f.Add<RevitalizeTarget>(healer, RevitalizeTarget{20, RevitalizeType::Healing, FP::Half, FP::Zero});
  f.Add<TargetReference>(healer, TargetReference{target});
  f.Add<Owner>(healer, Owner{EntityRef::None, player});
  // The first frame at which the accumulated time reaches the interval.
  std::int32_t frames = 0;
  // Counted with the real step and not written as 30: if 1/60 rounds down to raw 1092, 30 steps
  // give 32760, short of the 32768 that make one half, and a 31st is needed.
  for (FP t{}; t < FP::Half; t += f.DeltaTime()) ++frames;
  w.Run(frames - 1);
  EXPECT_TRUE(log->Amounts.empty());
  w.Tick();
  EXPECT_EQ(log->Amounts, (std::vector<std::int32_t>{5}));
  EXPECT_EQ(f.Get<ScoreComponent>(player).Score.GetCount(ScoreType::Healing), 5);
  // A missing target pauses it.
  f.Get<TargetReference>(healer).TargetEntity = EntityRef::None;
  // If the timer still ran, ten frames would add about a sixth of a second, so an equal value
  // proves that it stands still.
  const FP timer = f.Get<RevitalizeTarget>(healer).Timer;
  w.Run(10);
  EXPECT_EQ(f.Get<RevitalizeTarget>(healer).Timer, timer);
  // A value outside the enum raises, so it can't be credited as some other score.
  EXPECT_THROW(RevitalizeSystem::ToScoreType(static_cast<RevitalizeType>(7)),
               Simkit::ArgumentOutOfRangeError);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
