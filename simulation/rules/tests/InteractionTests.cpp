/*
 * Checks who may grab an object or enter a vehicle, and where input is read from for humans, bots
 * and the things they own. The interaction test changes the same crate and vehicle step by step,
 * so each expectation depends on the changes before it.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Rules/InputHelper.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::SimWorld;

TEST(GameInteractHelper, GrabTargetsAndEnterableVehicles) {
  SimWorld w(true);
  Frame& f = *w.F;
  const EntityRef crate = f.Create(AssetRef<EntityPrototype>{1800});  // one grabber at a time
  EntityRef grab{};
  EXPECT_TRUE(InteractHelper::CheckGrabTarget(f, crate, grab));
  EXPECT_EQ(grab, crate);
  GrabTarget::StartGrab(f, crate, f.Create());
  EXPECT_FALSE(InteractHelper::CheckGrabTarget(f, crate, grab));
  // Start and end must alternate: a second start on a held crate asserts, as does ending a grab
  // that is already over.
  EXPECT_THROW(GrabTarget::StartGrab(f, crate, f.Create()), AssertionError);
  GrabTarget::EndGrab(f, crate);
  EXPECT_TRUE(InteractHelper::CheckGrabTarget(f, crate, grab));
  EXPECT_THROW(GrabTarget::EndGrab(f, crate), AssertionError);

  const EntityRef hover = f.Create();
  f.Add<Vehicle>(hover);
  f.Add<Team>(hover, Team{2});
  EntityRef seat{};
  EXPECT_TRUE(InteractHelper::FindEnterableVehicle(f, 2, hover, seat));
  EXPECT_FALSE(InteractHelper::FindEnterableVehicle(f, 1, hover, seat));
  // Team 0 opens the vehicle to team 1, which was refused while it belonged to team 2. A driver
  // then closes it again.
  f.Get<Team>(hover).TeamId = 0;
  EXPECT_TRUE(InteractHelper::CanEnterVehicle(f, 1, hover));
  f.Get<Vehicle>(hover).DriverEntity = crate;
  EXPECT_FALSE(InteractHelper::CanEnterVehicle(f, 1, hover));
}

TEST(GameInputHelper, BotsReadTheirOwnRecordHumansTheirSlot) {
  SimWorld w(false);
  Frame& f = *w.F;
  const EntityRef human = f.Create();
  // Slot 19 is the highest valid one, as the check with 20 below shows.
  f.Add<PlayerLink>(human, PlayerLink{PlayerRef::FromSlot(19)});
  GetPlayerInput(f, 19).MoveX = 11;
  const EntityRef bot = f.Create();
  Bot b{};
  b.Input.MoveX = 22;
  f.Add<Bot>(bot, b);
  const EntityRef weapon = f.Create();
  f.Add<Owner>(weapon, Owner{bot, bot});
  EXPECT_EQ(InputHelper::GetInput(f, human).MoveX, 11);
  EXPECT_EQ(InputHelper::GetOwnerInput(f, weapon).MoveX, 22);
  // GetInput does not follow ownership: asked about the weapon itself it yields empty input, and
  // only GetOwnerInput reaches the bot's record. An entity without an owner also gives empty
  // input.
  EXPECT_EQ(InputHelper::GetInput(f, weapon).MoveX, 0);
  EXPECT_EQ(InputHelper::GetOwnerInput(f, f.Create()).MoveX, 0);
  EXPECT_THROW(GetPlayerInput(f, 20), Simkit::ArgumentOutOfRangeError);
  try {
    GetPlayerInput(f, -1);
  } catch (const Simkit::ArgumentOutOfRangeError& e) {
    EXPECT_EQ(e.ParamName(), "player");
  }
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
