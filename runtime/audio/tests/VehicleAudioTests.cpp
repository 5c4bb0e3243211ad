// The vehicle engine's loop: where its pitch and volume head for each state and how fast they get
// there.
#include "PlayerFixture.h"

#include "ZibbleRaiders/Audio/GameplayAudio.h"

#include <gtest/gtest.h>

namespace {

using namespace ZibbleRaiders::Audio;
using namespace ZibbleRaiders::Audio::Testing;
using ZibbleRaiders::Simulation::VehicleState;

struct TargetCase {
  VehicleState State;
  float Speed;  // horizontal speed / forward maximum
  float Pitch, Volume;
};

TEST(VehicleAudioTargets, FollowTheStateAndTheSpeed) {
  VehicleAudio vehicle;  // 0.5 .. 2 pitch, 0.75 .. 1 volume
  for (const TargetCase& c : std::vector<TargetCase>{
           {VehicleState::Idle, 0.7f, 0.5f, 0.75f},
           {VehicleState::Move, 0.0f, 0.5f, 0.75f},
           {VehicleState::Move, 0.5f, 1.25f, 0.875f},
           {VehicleState::Move, 1.0f, 2.0f, 1.0f},
           // Past the forward maximum the pitch keeps rising; the volume does not.
           {VehicleState::Move, 2.0f, 3.5f, 1.0f},
           {VehicleState::Empty, 1.0f, 0.0f, 0.0f},
       }) {
    const auto t = vehicle.TargetFor(c.State, c.Speed);
    EXPECT_FLOAT_EQ(t.Pitch, c.Pitch) << static_cast<int>(c.State) << " at " << c.Speed;
    EXPECT_FLOAT_EQ(t.Volume, c.Volume) << static_cast<int>(c.State) << " at " << c.Speed;
  }
}

TEST_F(PlayerFixture, AnEngineRisesQuicklyAndFadesOutSlowly) {
  AddListener();
  Start();
  VehicleAudio vehicle;
  vehicle.engineAudioHandle = PlayAt(Event(Level(0.5f)), {0, 0, 0});
  ASSERT_NE(vehicle.engineAudioHandle, nullptr);
  auto& voice = *vehicle.engineAudioHandle;
  voice.SetVolume(0.0f);
  const auto moving = vehicle.TargetFor(VehicleState::Move, 1.0f);
  vehicle.StepToward(moving, 1.0f / 60.0f);
  // A sixth of the way up in one frame, the pitch at 2 per second.
  EXPECT_NEAR(voice.Volume(), 1.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(voice.Pitch(), 1.0f + 2.0f / 60.0f, 1e-5f);
  for (int i = 0; i < 120; ++i) vehicle.StepToward(moving, 1.0f / 60.0f);
  EXPECT_NEAR(voice.Volume(), 1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(voice.Pitch(), 2.0f);
  // Empty: down at 0.5 per second and a pitch falling at 1 per second.
  const auto empty = vehicle.TargetFor(VehicleState::Empty, 0.0f);
  for (int i = 0; i < 60; ++i) vehicle.StepToward(empty, 1.0f / 60.0f);
  EXPECT_NEAR(voice.Volume(), 0.5f, 1e-3f);
  EXPECT_NEAR(voice.Pitch(), 1.0f, 1e-3f);
  for (int i = 0; i < 60; ++i) vehicle.StepToward(empty, 1.0f / 60.0f);
  EXPECT_LT(voice.Volume(), 0.001f);
}

}  // namespace
