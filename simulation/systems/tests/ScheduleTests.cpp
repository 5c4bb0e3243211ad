/*
 * Pins down the order in which the simulation's systems run and shows that a match replays
 * identically. One test compares the built schedule with a table of names and a few fixed indices.
 * The other fills a world through Populate, steps it with RunFrames and compares the checksums
 * taken after each tick, first between two separate runs and then against a world restored from a
 * snapshot. DriveInput derives the input from the frame number alone, so a restored world receives
 * the same input as the run it continues.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/HealthSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystemFrameEnd.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/GameModeSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerCommandsSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Vehicles/VehicleSystem.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::SimWorld;

// Lists the names in running order without the two entries that precede them, so entry i sits at
// schedule index i + 2. Adding, removing or moving a system means changing this table together
// with the literals in the test below: the two 62s and the indices 25 and 63.
const char* const kGameSystems[] = {"ZRMapSystem",
                                    "PlayerSystem",
                                    "EntityParentingSystem",
                                    "PhysicsHelperSystem",
                                    "AimTargetSystem",
                                    "BotSystem",
                                    "InvulnerabilitySystem",
                                    "StaticColliderReferenceSystem",
                                    "BuildSystem",
                                    "CapturePointSystem",
                                    "CharacterHealthRegenerationSystem",
                                    "CharacterSpawnSystem",
                                    "CharacterSystem",
                                    "DamageReductionSystem",
                                    "DamageZoneSystem",
                                    "DespawnSystem",
                                    "EnablerControllerSystem",
                                    "ExplosionSystem",
                                    "GameModeSystem",
                                    "GrabSystem",
                                    "HealthSystem",
                                    "KillAssistSystem",
                                    "MapItemSystem",
                                    "PlayerCommandsSystem",
                                    "ProjectileHomingSystem",
                                    "ProjectileSystem",
                                    "ScoreSystem",
                                    "TeamScoreSystem",
                                    "SpawnPointSystem",
                                    "StatusEffectSystem",
                                    "TeamManagementSystem",
                                    "LoadoutSystem",
                                    "VehicleSystem",
                                    "WeaponCooldownSystem",
                                    "WeaponReloadSystem",
                                    "WeaponOverheatSystem",
                                    "WeaponActivationSystem",
                                    "WeaponSystem",
                                    "WeaponShootProjectileSystem",
                                    "WeaponSpawnEntitySystem",
                                    "WeaponPostActivateSystem",
                                    "SetTargetAsParentSystem",
                                    "ReviveSystem",
                                    "CollisionDamageSystem",
                                    "ZoneSystem",
                                    "ForceFieldSystem",
                                    "JumpPadSystem",
                                    "SpeedMultiplierSystem",
                                    "SpeedZoneSystem",
                                    "ZRMapGroundSpeedSystem",
                                    "SpawnWithConditionSystem",
                                    "DroneSystem",
                                    "SetTargetingFlagsSystem",
                                    "RepairSystem",
                                    "MovementSwitchSystem",
                                    "MapEventSystem",
                                    "RevitalizeSystem",
                                    "EntityEventSystem",
                                    "DamageOverTimeSystem",
                                    "TemperatureSystem",
                                    "DestroyTimerSystem",
                                    "CustomViewSystem.FrameEnd"};

TEST(GameSchedule, GameSystemsFollowTheKitsInTheirFixedOrder) {
  SimWorld w(false);
  // The kit's physics step and the custom-view system come first.
  ASSERT_EQ(w.Schedule.Count(), 2 + 62);
  // The first entry is checked by type, the second by name. The count was asserted before, so a
  // schedule that is too short ends the test instead of being read past its end.
  EXPECT_NE(dynamic_cast<Simkit::Physics::PhysicsSystem3D*>(&w.Schedule.At(0)), nullptr);
  EXPECT_EQ(w.Schedule.At(1).Name(), "CustomViewSystem");
  // The 62 is written out and not taken from the table, so the two have to agree. The streamed i
  // names the table position on a mismatch.
  for (int i = 0; i < 62; ++i) EXPECT_EQ(w.Schedule.At(i + 2).Name(), kGameSystems[i]) << i;
  // PlayerCommandsSystem is entry 23 of the table, counted from 0, plus the 2 before it. The
  // frame-end system is entry 61 and so has index 63, the last of 64.
  EXPECT_EQ(w.F->GetSystem<PlayerCommandsSystem>().RuntimeIndex(), 25);
  EXPECT_EQ(w.F->GetSystem<CustomViewSystemFrameEnd>().RuntimeIndex(), 63);
  // Signals reach their implementers in schedule order.
  EXPECT_LT(w.F->GetSystem<CharacterSystem>().RuntimeIndex(), w.F->GetSystem<VehicleSystem>().RuntimeIndex());
  // The game mode is at index 20 and the score at 28, so a signal that both implement reaches the
  // mode first.
  EXPECT_LT(w.F->GetSystem<GameModeSystem>().RuntimeIndex(), w.F->GetSystem<ScoreSystem>().RuntimeIndex());
  try {
    // A schedule with nothing in it must throw on a lookup. ADD_FAILURE is reached only if
    // GetSystem returns, and rfind with position 0 tests for a prefix, which leaves the rest of
    // the message open.
    Simkit::SystemSchedule empty;
    empty.GetSystem<HealthSystem>();
    ADD_FAILURE();
  } catch (const Simkit::InvalidOperationError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("System not found: ", 0), 0u);
  }
}

// A small match: the game mode, a player with a character and a weapon, map furniture.
void Populate(Frame& f) {
  CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1410});
  const EntityRef player = f.Create();
  f.Add<Player>(player);
  // Slot 0 is the slot whose input DriveInput writes; with another one the player would not follow
  // that input.
  f.Add<PlayerLink>(player, PlayerLink{PlayerRef::FromSlot(0)});
  const EntityRef character = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1101});
  f.Set<Transform3D>(character, Transform3D{});
  f.Get<Player>(player).ControlledCharacter = character;
  DescendOwnership(f, character, player, player);
  const EntityRef weapon = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1310});
  DescendOwnership(f, weapon, character);
  CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1800});
  CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1610});
}

// Depends on nothing but the frame, so no input log is needed to replay a run. At frame 22 the
// direction is (22 % 3 - 1, 3 % 3 - 1) = (0, -1), the rotation is 154, and Shoot is down because
// 22 / 11 = 2 is even. The direction parts stay within -1 to 1, and Shoot changes every 11 frames.
void DriveInput(Frame& f) {
  Input& input = GetPlayerInput(f, 0);
  const std::int32_t n = f.Number();
  input.SetDirection({FP::FromInt((n % 3) - 1), FP::FromInt(((n / 7) % 3) - 1)});
  input.SetRotationX(FP::FromInt(n * 7));
  input.Shoot.Update(n, (n / 11) % 2 == 0);
  // Something that draws from the frame's generator every tick.
  Globals(f).AimTargetIdCounter = static_cast<std::uint16_t>(f.RNG().NextUInt());
}

// Input must be written before the tick that reads it, and the sum is taken after it. The function
// starts from whatever frame the world is in, so two calls of 300 give the same sequence as one
// call of 600.
std::vector<std::uint64_t> RunFrames(SimWorld& w, int frames) {
  std::vector<std::uint64_t> sums;
  for (int i = 0; i < frames; ++i) {
    DriveInput(*w.F);
    w.Tick();
    sums.push_back(w.F->CalculateChecksum());
  }
  return sums;
}

TEST(GameSchedule, SixHundredFramesAreDeterministicAndResumeFromASnapshot) {
  SimWorld first;
  Populate(*first.F);
  const std::vector<std::uint64_t> a = RunFrames(first, 600);

  SimWorld second;
  Populate(*second.F);
  const std::vector<std::uint64_t> head = RunFrames(second, 300);
  // Taken between the two halves, so it holds the state after frame 300 of this run. That b equals
  // a also shows that serializing does not disturb the world it reads.
  const std::vector<std::byte> snapshot = second.F->Serialize();
  const std::vector<std::uint64_t> tail = RunFrames(second, 300);

  std::vector<std::uint64_t> b = head;
  b.insert(b.end(), tail.begin(), tail.end());
  EXPECT_EQ(a, b);
  // Guards the comparison itself: a checksum that never changed would make the two runs look equal
  // too.
  EXPECT_NE(a[0], a[1]);

  SimWorld restored;
  // Populate is not called here: entities, globals, generator and frame number have to come from
  // the snapshot. The checksum is compared before any tick, so a bad restore shows apart from a
  // run that drifts later.
  restored.F->Deserialize(snapshot.data(), snapshot.size());
  EXPECT_EQ(restored.F->CalculateChecksum(), head.back());
  EXPECT_EQ(RunFrames(restored, 300), tail);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
