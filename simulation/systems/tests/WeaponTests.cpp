/*
 * Drives weapons frame by frame and checks when they fire, aim, cool down, reload, overheat and
 * set off what they deployed. The JSON defines small weapon entities with short durations, and
 * WeaponWorld loads them, gives a soldier two of them and starts at frame 100. A test writes the
 * slot's buttons or aim target for the coming frame, runs one tick, then reads the weapon's state
 * and the events of that tick. Tick moves the frame number on, so the frame just run is f.Number()
 * - 1 and new input is stamped with f.Number(). Expected frames such as 116 follow from that start
 * and the durations.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponCooldownSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponOverheatSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponReloadSystem.h>

#include "CombatFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::CombatWorld;
using Testing::V;

// Times are whole frames at 64 frames per second.
constexpr const char* kWeapons = R"({"Assets": [
  {"$type": "EntityPrototype", "Path": "Test/Round", "Id": 93000, "Components": [
    {"$type": "ProjectilePrototype", "HitTargets": 10, "HitDamage": 1, "Speed": 50, "TimeToLive": 0.5, "HitLayerMask": 2}]},
  {"$type": "EntityPrototype", "Path": "Test/Tap", "Id": 93001, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3, "ShootMoveSpeedMultiplier": 0.7},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "AimRange": 30}},
    {"$type": "WeaponActivateOnPressPrototype"},
    {"$type": "WeaponCooldownPrototype", "CooldownSeconds": 0.25},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 2, "BulletsPerShot": 1, "ProjectilePrototype": 93000,
     "ShootOriginPoints": [{"X": -1, "Y": 1, "Z": 0}, {"X": 0, "Y": 1, "Z": 0}, {"X": 1, "Y": 1, "Z": 0}]}]},
  {"$type": "EntityPrototype", "Path": "Test/Hold", "Id": 93002, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "AimRange": 30}},
    {"$type": "WeaponActivateOnHoldPrototype", "MinAimDuration": 0, "ActiveDuration": 0.125, "ActivationRequiresTarget": true},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "BulletsPerShot": 2, "ProjectilePrototype": 93000,
     "ShootOriginPoints": [{"X": -1, "Y": 1, "Z": 0}, {"X": 0, "Y": 1, "Z": 0}, {"X": 1, "Y": 1, "Z": 0}]}]},
  {"$type": "EntityPrototype", "Path": "Test/Release", "Id": 93003, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "AimRange": 30}},
    {"$type": "WeaponActivateOnReleasePrototype", "MinAimDuration": 0.25, "ActiveDuration": 0.125},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "BulletsPerShot": 1, "ProjectilePrototype": 93000,
     "ShootOriginPoints": [{"X": 0, "Y": 1, "Z": 0}]}]},
  {"$type": "EntityPrototype", "Path": "Test/Periodic", "Id": 93004, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "AimRange": 30}},
    {"$type": "WeaponActivatePeriodicPrototype", "AimDuration": 0.125, "ActiveDuration": 0.25},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "BulletsPerShot": 1, "ProjectilePrototype": 93000,
     "ShootOriginPoints": [{"X": 0, "Y": 1, "Z": 0}]}]},
  {"$type": "EntityPrototype", "Path": "Test/Hot", "Id": 93005, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "AimRange": 30}},
    {"$type": "WeaponActivateOnHoldPrototype", "MinAimDuration": 0, "ActiveDuration": 0},
    {"$type": "WeaponFireratePrototype", "FireRatePerSecond": 64},
    {"$type": "WeaponOverheatPrototype", "OverheatLimit": 10, "OverheatAddAmount": 4, "OverheatRemovalAmount": 0,
     "OverheatDuration": 0.5},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "BulletsPerShot": 1, "ProjectilePrototype": 93000,
     "ShootOriginPoints": [{"X": 0, "Y": 1, "Z": 0}]}]},
  {"$type": "EntityPrototype", "Path": "Test/Reloader", "Id": 93006, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "AimRange": 30}},
    {"$type": "WeaponActivateOnPressPrototype"},
    {"$type": "WeaponCooldownPrototype", "CooldownSeconds": 0.25},
    {"$type": "WeaponReloadPrototype", "MaxAmmo": 2, "ReloadStartDelay": 0.125, "ReloadDuration": 0.25, "ReloadAmmoCount": 1},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "BulletsPerShot": 1, "ProjectilePrototype": 93000,
     "ShootOriginPoints": [{"X": 0, "Y": 1, "Z": 0}]}]},
  {"$type": "EntityPrototype", "Path": "Test/Device", "Id": 93008, "Components": [
    {"$type": "Transform3DPrototype"},
    {"$type": "HealthPrototype", "Amount": 10, "MaxAmount": 10},
    {"$type": "WeaponPostActivateChildPrototype", "CanActivate": true, "ActivateIfOrphaned": false, "ActivationTime": 0.25}]},
  {"$type": "EntityPrototype", "Path": "Test/Charge", "Id": 93009, "Components": [
    {"$type": "Transform3DPrototype"},
    {"$type": "HealthPrototype", "Amount": 10, "MaxAmount": 10},
    {"$type": "WeaponPostActivateChildPrototype", "CanActivate": true, "ActivateIfOrphaned": true, "ActivationTime": 0}]},
  {"$type": "EntityPrototype", "Path": "Test/Deployer", "Id": 93007, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "WeaponActivateOnPressPrototype"},
    {"$type": "WeaponPostActivatePrototype"},
    {"$type": "WeaponSpawnEntityPrototype", "SpawnPrototype": 93008, "Offset": {"X": 0, "Y": 0, "Z": 1.5}}]},
  {"$type": "EntityPrototype", "Path": "Test/ChargeThrower", "Id": 93010, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "WeaponActivateOnPressPrototype"},
    {"$type": "WeaponPostActivatePrototype"},
    {"$type": "WeaponSpawnEntityPrototype", "SpawnPrototype": 93009, "Offset": {"X": 0, "Y": 0, "Z": 1.5}}]},
  {"$type": "EntityPrototype", "Path": "Test/Burst", "Id": 93011, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "AimRange": 30}},
    {"$type": "WeaponActivateOnHoldPrototype", "MinAimDuration": 0, "ActiveDuration": 0},
    {"$type": "WeaponFireratePrototype", "FireRatePerSecond": 10},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "BulletsPerShot": 1, "ProjectilePrototype": 93000,
     "ShootOriginPoints": [{"X": 0, "Y": 1, "Z": 0}]}]},
  {"$type": "EntityPrototype", "Path": "Test/Hose", "Id": 93012, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "AimRange": 30}},
    {"$type": "WeaponActivateOnHoldPrototype", "MinAimDuration": 0, "ActiveDuration": 0},
    {"$type": "WeaponFireratePrototype", "FireRatePerSecond": 150},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "BulletsPerShot": 1, "ProjectilePrototype": 93000,
     "ShootOriginPoints": [{"X": 0, "Y": 1, "Z": 0}]}]}
]})";

// A soldier of slot 0 standing on the floor with a loadout of two items; the slot's buttons are
// scripted per frame and reach the items through the loadout system.
struct WeaponWorld : CombatWorld {
  // Weapon and Utility are the item entities made for the loadout, not the prototype ids passed to
  // the constructor. Both belong to Shooter, which in turn belongs to Player.
  EntityRef Player, Shooter, Weapon, Utility;
  // The assets are loaded first because the loadout refers to its items by prototype id. With
  // exactTime false the fixture's own frame time stays in force, which the fire rate test uses for
  // its 60 frames a second.
  explicit WeaponWorld(std::uint64_t weapon, std::uint64_t utility = 93001, bool exactTime = true) {
    Load(kWeapons);
    // 1/64 has an exact fixed-point value, so durations turn into whole frames without rounding:
    // 0.125 s is 8 frames, 0.25 s is 16 and 0.5 s is 32. The exact frame counts expected below
    // depend on it.
    if (exactTime) F->SetDeltaTime(FP::One / 64);
    // Tests use absolute frames counted from here, for example 116 for a shot 16 frames after the
    // first one. Changing the start shifts those numbers. It also leaves 0 free to mean "not yet"
    // in variables such as firedAt.
    F->SetNumber(100);
    F->GetSystem<Simkit::Physics::PhysicsSystem3D>().SetStaticWorld(&Testing::Floor());
    Player = CombatWorld::Player(1);
    // Slot 0 must match the slot that ButtonOf, Cancel and Aim write to, or the scripted input
    // would not belong to this soldier's player.
    F->Add<PlayerLink>(Player, PlayerLink{PlayerRef::FromSlot(0)});
    Shooter = Soldier(Player, FPVector3::Zero);
    Loadout loadout{};
    loadout.WeaponEntityPrototype = AssetRef<EntityPrototype>{weapon};
    loadout.UtilityEntityPrototype = AssetRef<EntityPrototype>{utility};
    F->Add<Loadout>(Shooter, loadout);
    // The item entities are read back once, straight after the Add, so they must already exist at
    // that point. Tests pass these copies to Step before the first tick has run.
    Weapon = F->Get<Loadout>(Shooter).WeaponEntity;
    Utility = F->Get<Loadout>(Shooter).UtilityEntity;
  }
  // The slot's button that drives the item.
  Button& ButtonOf(EntityRef item) {
    // Returns a reference into the frame's input, so a test can overwrite the whole Button as well
    // as update it. An entity that is not the utility item falls through to the Shoot button.
    Input& input = GetPlayerInput(*F, 0);
    return item == Utility ? input.Utility : input.Shoot;
  }
  // Only writes the button for the coming frame. The caller has to run a tick afterwards for it to
  // have an effect, and has to release it again with a second call.
  void Cancel(bool down) { GetPlayerInput(*F, 0).Cancel.Update(F->Number(), down); }
  // The slot picks the target by its aim-target id, as the client sends it.
  void Aim(EntityRef target) { GetPlayerInput(*F, 0).AimTargetId = F->Get<AimTarget>(target).Id; }
  // Holds (or releases) an item's button for the next tick, then runs it.
  void Step(EntityRef item, bool down) {
    // The button is stamped before the tick, while Number() is still the frame about to run. The
    // other item's button is left as it was, so both can be held by updating one by hand and
    // stepping the other.
    ButtonOf(item).Update(F->Number(), down);
    Tick();
  }
  // The type has to be qualified because the member named Weapon hides it inside this struct.
  Simulation::Weapon& W(EntityRef item) { return F->Get<Simulation::Weapon>(item); }
  // Counts shoot events of the last tick, not rounds: a volley from three muzzles with two rounds
  // each is one event but six projectiles. Read it before the next tick, which brings its own
  // events.
  std::int32_t Shots() { return static_cast<std::int32_t>(Events<EventEntityShoot>().size()); }
};

// The first shot falls in frame 100 and the second press in 101, so the loop below starts at frame
// 102 with the cooldown already running.
TEST(GameWeapons, OnPressFiresOnceAPressThenCoolsDown) {
  WeaponWorld w(93001);
  Frame& f = w.f();
  w.Step(w.Weapon, true);
  EXPECT_EQ(w.Shots(), 1);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Shoot);
  // Pressed again in the next frame: it finds the weapon in Shoot and returns it to Idle.
  w.ButtonOf(w.Weapon) = Button{f.Number() - 1, f.Number(), f.Number()};
  w.Tick();
  EXPECT_EQ(w.Shots(), 0);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Idle);
  EXPECT_TRUE(EnumUtil::HasFlag(w.W(w.Weapon).ActivationFlags, WeaponActivationFlags::Cooldown));
  EXPECT_EQ(WeaponCooldownSystem::GetNormalizedCooldownTime(f, w.Weapon),
            FP::One - FP::One / 8);  // 2 of 16 frames

  // The cooldown of 0.25 s holds for 16 frames from the shot.
  std::vector<std::int32_t> firedAt;
  // Presses fall on even frames, 102, 104 and so on, and the cooldown also ends on even ones: 100
  // + 16 = 116, then 116 + 16 = 132. The 40 ticks end at frame 141, before a further shot at 148
  // could come.
  for (int i = 0; i < 40; ++i) {
    auto& btn = w.ButtonOf(w.Weapon);
    // Writing the Button whole makes a fresh press or release on alternate frames, whatever its
    // state was before. The two forms differ only in which of the first two values is the current
    // frame.
    btn = i % 2 == 0 ? Button{f.Number() - 1, f.Number(), f.Number()}
                     : Button{f.Number(), f.Number() - 1, f.Number()};
    w.Tick();
    if (w.Shots() > 0) firedAt.push_back(f.Number() - 1);
  }
  EXPECT_EQ(firedAt, (std::vector<std::int32_t>{116, 132}));
}

// The press weapon uses ShootPattern 2 and the hold weapon ShootPattern 1, with the same three
// origin points. The first gives one muzzle per press, the second uses the three together.
TEST(GameWeapons, LoopFiresFromOneMuzzleAfterAnotherAndSimultaneousFromAll) {
  WeaponWorld w(93001, 93002);
  Frame& f = w.f();
  std::vector<std::int32_t> muzzles;
  // Each round takes 18 frames, one pressed, one released and 16 idle, which is more than the
  // 16-frame cooldown, so each press fires. The fourth press shows the muzzle index wrapping from
  // 2 back to 0.
  for (int i = 0; i < 4; ++i) {
    w.Step(w.Weapon, true);
    for (const auto& shot : w.Events<EventEntityShoot>())
      muzzles.push_back(shot.ShootArrayData.Shots[0].OriginPointIndex);
    w.Step(w.Weapon, false);
    w.Ticks(16);
  }
  EXPECT_EQ(muzzles, (std::vector<std::int32_t>{0, 1, 2, 0}));

  // The hold weapon needs a target: aim at an enemy, then every muzzle fires two rounds.
  const EntityRef enemy = w.Target(V(0, 1, 10), 2, 100);
  AimTarget aim{};
  aim.Type = TargetTypeFilter::Character;
  aim.Size = FP::Half;
  f.Add<AimTarget>(enemy, aim);
  w.Aim(enemy);
  // Rounds live for 0.5 s, 32 frames, and the last tap shot is only 18 frames old, so it may still
  // be in flight. Taking the difference counts just the new volley: 3 muzzles times 2 rounds is 6.
  const std::int32_t before = f.Count<Projectile>();
  w.Step(w.Utility, true);
  const auto shots = w.Events<EventEntityShoot>();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].ShootArrayData.ShotCount, 3);
  EXPECT_EQ(shots[0].TargetEntity, enemy);
  EXPECT_EQ(f.Count<Projectile>() - before, 6);
}

// ActivationRequiresTarget is set on this weapon, so holding the button alone gets it no further
// than Aim. The button stays held while the enemy appears, which shows that no new press is needed
// to fire.
TEST(GameWeapons, OnHoldWithATargetToFindAimsUntilOneIsValid) {
  WeaponWorld w(93002);
  Frame& f = w.f();
  w.Step(w.Weapon, true);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Aim);
  EXPECT_EQ(w.Shots(), 0);
  const EntityRef enemy = w.Target(V(0, 1, 10), 2, 100);
  AimTarget aim{};
  aim.Type = TargetTypeFilter::Character;
  aim.Size = FP::Half;
  f.Add<AimTarget>(enemy, aim);
  w.Aim(enemy);
  w.Step(w.Weapon, true);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Shoot);
  EXPECT_EQ(w.Shots(), 1);
  // Held with the target kept: it stays in Shoot without a new activation.
  w.Step(w.Weapon, true);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Shoot);
  EXPECT_EQ(w.Shots(), 0);
  // Released, it leaves Shoot once ActiveDuration (8 frames) has passed.
  std::int32_t frames = 0;
  // The last held frame is 102, so the eighth released step is frame 110, exactly 8 frames later.
  // The limit of 20 ends the loop if the weapon stays in Shoot, and the count check then fails.
  while (w.W(w.Weapon).WeaponState == WeaponState::Shoot && frames < 20) {
    w.Step(w.Weapon, false);
    ++frames;
  }
  EXPECT_EQ(frames, 8);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Idle);
}

// MinAimDuration is 0.25 s, 16 frames. An early release does not drop the shot but leaves it
// pending until the aim has lasted that long.
TEST(GameWeapons, OnReleaseFiresWhenTheMinimumAimIsReachedUnlessCancelled) {
  WeaponWorld w(93003);
  Frame& f = w.f();
  w.Step(w.Weapon, true);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Aim);
  const std::int32_t aimed = f.Number() - 1;
  // Only one frame of aiming has passed, yet the result is the full 0.25 s: this is the configured
  // aim time, not the time spent so far.
  EXPECT_EQ(WeaponActivationSystem::GetAimDuration(f, w.Weapon), FP::One / 4);
  w.Step(w.Weapon, false);  // released after one frame
  std::int32_t firedAt = 0;
  for (int i = 0; i < 30 && firedAt == 0; ++i) {
    w.Step(w.Weapon, false);
    if (w.Shots() > 0) firedAt = f.Number() - 1;
  }
  // Aiming begins in frame 100 and the release comes in 101, but the shot leaves in 116. The 8
  // ticks that follow cover the ActiveDuration of 0.125 s, after which the weapon is Idle.
  EXPECT_EQ(firedAt - aimed, 16);
  w.Ticks(8);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Idle);

  w.Step(w.Weapon, true);
  w.Step(w.Weapon, false);
  // The cancel is pressed after the release, while the shot is still pending, and must be written
  // before the Step that is to see it. The 30 steps afterwards outlast the 16-frame aim, so a shot
  // that was merely delayed would be counted.
  w.Cancel(true);
  w.Step(w.Weapon, false);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Idle);
  w.Cancel(false);
  std::int32_t shots = 0;
  for (int i = 0; i < 30; ++i) {
    w.Step(w.Weapon, false);
    shots += w.Shots();
  }
  EXPECT_EQ(shots, 0);
}

TEST(GameWeapons, PeriodicAlternatesAimAndShootWhileHeldAndATapActivatesOnce) {
  WeaponWorld w(93004);
  Frame& f = w.f();
  std::vector<std::int32_t> shots;
  // One cycle is 8 + 16 = 24 frames, so shots come at 100 + 8 = 108, then 132 and 156. The 60
  // steps end at frame 159, before the next one at 180.
  for (int i = 0; i < 60; ++i) {
    w.Step(w.Weapon, true);
    if (w.Shots() > 0) shots.push_back(f.Number() - 1);
  }
  // Aim 8 frames, Shoot 16, Aim 8 ...
  EXPECT_EQ(shots, (std::vector<std::int32_t>{108, 132, 156}));
  for (int i = 0; i < 20; ++i) w.Step(w.Weapon, false);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Idle);

  std::int32_t tapShots = 0;
  w.Step(w.Weapon, true);
  // The tap is in frame 180 and its shot is due 8 frames later. A second cycle would fire 24
  // frames after that, at 212, which still lies inside the 40 steps, so the total of 1 rules it
  // out.
  for (int i = 0; i < 40; ++i) {
    w.Step(w.Weapon, false);
    tapShots += w.Shots();
  }
  EXPECT_EQ(tapShots, 1);
}

TEST(GameWeapons, TheWeaponAndTheUtilityNeverActAtOnceAndAimingSlows) {
  WeaponWorld w(93004, 93003);
  w.Step(w.Weapon, true);
  EXPECT_EQ(w.W(w.Weapon).WeaponState, WeaponState::Aim);
  // Sets the utility's button for the same frame that the next Step runs, so both buttons are down
  // at once. The weapon was already aiming and keeps the turn, and the utility stays Idle.
  w.ButtonOf(w.Utility).Update(w.f().Number(), true);
  w.Step(w.Weapon, true);
  EXPECT_EQ(w.W(w.Utility).WeaponState, WeaponState::Idle);
  EXPECT_TRUE(WeaponActivationSystem::IsLoadoutItemActive(w.f(), w.Weapon));

  // A weapon in use slows its holder: 0.7 takes 30 percent off the next frame's movement.
  WeaponWorld tap(93001);
  tap.Step(tap.Weapon, true);
  // 0.7 is stored as 45875 / 65536, slightly less than 0.7, so the expected value is about
  // -30.0003 and not -30. Building it from the raw number keeps the comparison exact.
  EXPECT_EQ(tap.f().Get<SpeedMultiplier>(tap.Shooter).PreviousValue,
            FP::FromRaw(45875) * 100 - FP::FromInt(100));
}

// Ten shots a second at 60 frames a second: one shot every six frames, the first at once; above
// the frame rate several leave in one frame.
TEST(GameWeapons, FireRateSpacesTheShotsOfABurst) {
  WeaponWorld w(93011, 93001, false);
  Frame& f = w.f();
  std::vector<std::int32_t> shots;
  for (int i = 0; i < 19; ++i) {
    w.Step(w.Weapon, true);
    // Adds one entry per shot, so a frame that fired twice would appear twice. Subtracting 100
    // makes the frames relative to the start.
    for (int k = 0; k < w.Shots(); ++k) shots.push_back(f.Number() - 1 - 100);
  }
  EXPECT_EQ(shots, (std::vector<std::int32_t>{0, 6, 12, 18}));

  WeaponWorld hose(93012, 93001, false);
  std::vector<std::int32_t> perFrame;
  for (int i = 0; i < 4; ++i) {
    hose.Step(hose.Weapon, true);
    perFrame.push_back(hose.Shots());
  }
  // Shots are due every 0.4 frames: at 0, then 0.4 and 0.8, then 1.2, 1.6 and 2.0, then 2.4 and
  // 2.8. Each frame fires those due by its own time, which gives 1, 2, 3 and 2.
  EXPECT_EQ(perFrame, (std::vector<std::int32_t>{1, 2, 3, 2}));  // 150 a second is 2.5 a frame
}

// A rifle burst at every shipped character standing on level ground 6 m ahead: each round is
// tested for hits below the aim point, and that point must lie within the character's capsule,
// or the rounds pass over its head.
TEST(GameWeapons, ARifleBurstAtEveryShippedCharacterOnLevelGroundHitsItsBody) {
  std::vector<std::uint64_t> characters;
  // This world exists only for the search and is gone after the statement, so only ids are kept.
  // The test prototypes loaded with it declare no Character and are not picked up.
  WeaponWorld(1310).Assets.ForEach([&](const Simkit::AssetObject& asset) {
    const auto* prototype = Simkit::CastTo<EntityPrototype>(&asset);
    if (prototype != nullptr && prototype->FindForComponent<Character>() != nullptr)
      characters.push_back(asset.Id);
  });
  ASSERT_GE(characters.size(), 2u) << "the soldier and the tutorial's enemy at least";
  for (const std::uint64_t id : characters) {
    SCOPED_TRACE("character prototype " + std::to_string(id));
    // Each character gets a new world, so health, rounds in flight and heat or cooldown do not
    // carry over from the previous one.
    WeaponWorld w(1310);
    Frame& f = w.f();
    const EntityRef target = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{id});
    f.Set<Transform3D>(target, Transform3D{V(0, 0, 6), FPQuaternion::Identity});
    f.Set<Team>(target, Team{2});

    const AimTargetData data = AimingHelper::GetAimTargetData(f, target);
    const SimulationConfig& config = GetSimulationConfig(f);
    // Heights above the feet.
    const FP tested = data.GetAimPosition(f).Y - config.AimTargetYOffset;
    const Shape3D& body = f.Get<Simkit::Physics::PhysicsCollider3D>(target).Shape;
    ASSERT_EQ(body.Type, Simkit::Physics::Shape3DType::Capsule);
    // The capsule is upright around PositionOffset.Y, and its ends lie Extent + Radius above and
    // below that. The tested height has to fall between the two.
    EXPECT_LE(tested, body.PositionOffset.Y + body.Extent + body.Radius);
    EXPECT_GE(tested, body.PositionOffset.Y - body.Extent - body.Radius);

    w.Aim(target);
    std::int32_t shots = 0, hits = 0;
    // The button is held for 40 frames, and the other 50 give the last rounds time to land.
    // Without them a round still in flight would count as a shot but not as a hit.
    for (int i = 0; i < 90; ++i) {
      w.Step(w.Weapon, i < 40);
      shots += w.Shots();
      for (const auto& hit : w.Events<EventProjectileHit>()) hits += hit.HitData.Entity == target ? 1 : 0;
    }
    // Rules out an empty pass: with no shots at all, the equality of hits and shots below would
    // hold as well.
    EXPECT_GE(shots, 3);
    EXPECT_EQ(hits, shots);
    EXPECT_EQ(f.Count<Projectile>(), 0);
    EXPECT_LT(w.HealthOf(target), 100);
  }
}

// Two rounds; the second runs out during its cooldown, so the reload waits (flags 3) until the
// cooldown has passed, then adds a round per step until the magazine is full.
TEST(GameWeapons, ReloadWaitsForTheCooldownOfTheLastRoundThenStepsToFull) {
  WeaponWorld w(93006);
  Frame& f = w.f();
  // The shots are counted between the two steps because the release tick replaces the events. The
  // release also makes the next call a new press.
  auto press = [&] {
    w.Step(w.Weapon, true);
    const std::int32_t n = w.Shots();
    w.Step(w.Weapon, false);
    return n;
  };
  EXPECT_EQ(press(), 1);
  w.Ticks(14);  // cooled down 16 frames after the shot
  // The second shot is in frame 116. The first one's reload needs 8 frames of delay plus 16 for a
  // round, 24 in all, so nothing has been added back by then and the magazine of 2 is empty.
  EXPECT_EQ(press(), 1);
  const auto& reload = f.Get<WeaponReload>(w.Weapon);
  EXPECT_EQ(reload.Ammo, 0);
  EXPECT_EQ(EnumUtil::EnumToInt(w.W(w.Weapon).ActivationFlags), 3);
  // Two steps have run since the emptying shot began its frame, so this is 118 - 2 = 116.
  const std::int32_t emptied = f.Number() - 2;
  std::vector<std::int32_t> reloaded;
  std::int32_t ammo = 0;
  for (int i = 0; i < 80; ++i) {
    w.Step(w.Weapon, false);
    if (f.Get<WeaponReload>(w.Weapon).Ammo != ammo) {
      ammo = f.Get<WeaponReload>(w.Weapon).Ammo;
      reloaded.push_back(f.Number() - 1 - emptied);
    }
  }
  // While blocked the step restarts every frame, the last time in the frame before the cooldown
  // ends (16 frames after the shot); each step of 0.25 s then takes 16 frames.
  EXPECT_EQ(reloaded, (std::vector<std::int32_t>{31, 47}));
  EXPECT_EQ(ammo, 2);
  EXPECT_FALSE(WeaponReloadSystem::IsReloading(f, w.Weapon));
  EXPECT_EQ(w.W(w.Weapon).ActivationFlags, WeaponActivationFlags::None);
}

TEST(GameWeapons, AShotDuringAReloadRestartsItsDelay) {
  WeaponWorld w(93006);
  Frame& f = w.f();
  w.Step(w.Weapon, true);
  w.Step(w.Weapon, false);
  // The reload is scheduled 8 frames after the shot (delay 0.125 s): start = shot + 8 - 1.
  const std::int32_t shot = f.Number() - 2;
  EXPECT_EQ(f.Get<WeaponReload>(w.Weapon).ReloadStartFrame, shot + 7);
  w.Ticks(14);
  // This shot is in frame 116, when the reload scheduled for 107 is under way but its 16 frames
  // are not over. The start moves to 116 + 7 = 123.
  w.Step(w.Weapon, true);
  EXPECT_EQ(f.Get<WeaponReload>(w.Weapon).ReloadStartFrame, f.Number() - 1 + 7);
}

// Whatever the heat was, at the limit the weapon is blocked for OverheatDuration: 0.5 s, 32 frames.
TEST(GameWeapons, OverheatingBlocksForTheOverheatDuration) {
  WeaponWorld w(93005);
  Frame& f = w.f();
  std::int32_t shots = 0, overheatedAt = 0, cooledAt = 0;
  // The fire rate equals the frame rate, so the weapon fires in frames 100, 101 and 102 and is
  // then blocked for 32 frames. After three more shots the second block lasts beyond frame 159,
  // the last step, which limits the total to 6.
  for (int i = 0; i < 60; ++i) {
    w.Step(w.Weapon, true);
    shots += w.Shots();
    const bool hot = WeaponOverheatSystem::IsOverheated(f, w.Weapon);
    if (hot && overheatedAt == 0) overheatedAt = f.Number() - 1;
    if (!hot && overheatedAt != 0 && cooledAt == 0) cooledAt = f.Number() - 1;
  }
  EXPECT_EQ(shots, 3 + 3);  // 4, 8, 10 (held at the limit); then again after cooling
  EXPECT_EQ(cooledAt - overheatedAt, 32);
  bool overheated = false;
  FP heat{};
  EXPECT_TRUE(WeaponOverheatSystem::TryGetOverheatNormalized(f, w.Weapon, overheated, heat));
}

// The first press spawns the device and the second, after a release, sets it off. The weapon
// carries the PostActivate flag for as long as its child is waiting.
TEST(GameWeapons, ADeployedChildIsSetOffByASecondPressNotByTheFirst) {
  WeaponWorld w(93007);
  Frame& f = w.f();
  w.Step(w.Weapon, true);
  w.Step(w.Weapon, false);
  EntityRef device = f.Get<WeaponPostActivate>(w.Weapon).Child;
  ASSERT_TRUE(f.Exists(device));
  EXPECT_FALSE(f.Has<DestroyTimer>(device));
  // The raw value is 98304 / 65536 = 1.5, the spawn Offset, and the shooter stands at the origin.
  EXPECT_EQ(f.Get<Transform3D>(device).Position, V(FP::Zero, FP::Zero, FP::FromRaw(98304)));
  EXPECT_TRUE(EnumUtil::HasFlag(w.W(w.Weapon).ActivationFlags, WeaponActivationFlags::PostActivate));
  w.Step(w.Weapon, true);
  // The destroy timer kills it when it runs out.
  ASSERT_TRUE(f.Has<DestroyTimer>(device));
  EXPECT_EQ(f.Get<DestroyTimer>(device).DestroyType, EntityDestroyType::Kill);
  // 0.25 s, counting down from this frame on.
  EXPECT_EQ(f.Get<DestroyTimer>(device).Timer, FP::One / 4 - f.DeltaTime());
  const auto triggered = w.Events<EventEntityTriggered>();
  ASSERT_EQ(triggered.size(), 1u);
  EXPECT_EQ(triggered[0].Entity, device);
  EXPECT_EQ(triggered[0].OtherEntity, w.Weapon);
  // Once the child is gone, one more tick clears the flag, so the weapon is free for another
  // press.
  f.Destroy(device);
  w.Step(w.Weapon, false);
  EXPECT_EQ(w.W(w.Weapon).ActivationFlags, WeaponActivationFlags::None);
}

// A child whose holder is downed goes off on its own only with ActivateIfOrphaned.
TEST(GameWeapons, AnOrphanedChildDetonatesOnlyWhenItSaysSo) {
  WeaponWorld w(93007, 93010);
  Frame& f = w.f();
  w.Step(w.Weapon, true);
  w.Step(w.Weapon, false);
  const EntityRef device = f.Get<WeaponPostActivate>(w.Weapon).Child;
  // Taking the component off the weapon cuts the link to the device. The 20 ticks exceed its
  // ActivationTime of 16 frames, so a timer started by this would have shown its effect by now.
  f.Remove<WeaponPostActivate>(w.Weapon);
  w.Ticks(20);
  EXPECT_TRUE(f.Exists(device));
  EXPECT_FALSE(f.Has<DestroyTimer>(device));

  w.Step(w.Utility, true);
  w.Step(w.Utility, false);
  const EntityRef charge = f.Get<WeaponPostActivate>(w.Utility).Child;
  ASSERT_TRUE(f.Exists(charge));
  // Here the link is broken by the holder's state and not by removing a component. The earlier
  // device still exists, so the single event expected below also shows that it stays quiet.
  CharacterSystem::ForceEnterState(f, w.Shooter, CharacterState::Downed);
  w.Tick();
  // Its activation time is 0: the destroy timer kills it in the same frame.
  const auto triggered = w.Events<EventEntityTriggered>();
  ASSERT_EQ(triggered.size(), 1u);
  EXPECT_EQ(triggered[0].Entity, charge);
  EXPECT_FALSE(f.Exists(charge));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
