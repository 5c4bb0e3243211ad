// The AI helpers that need no match: angles, the line-of-sight streak, distance scores, buttons
// set once per tick, and the aim settings of a bot's item.
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIUtil.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

FP F(const char* text) { return FP::FromString(text); }

TEST(GameBotUtil, AnglesAndDistanceScores) {
  struct Case {
    FPVector3 direction;
    FP yaw;
  } angles[] = {{FPVector3::Forward, FP::Zero},
                {FPVector3::Right, FP::FromInt(90)},
                {FPVector3::Back, FP::FromInt(180)},
                {FPVector3::Left, FP::FromInt(-90)}};
  for (const Case& c : angles)
    EXPECT_LE(FPMath::Abs(AIUtil::GetAngle(c.direction) - c.yaw), F("0.01")) << c.yaw.ToString();

  const FPVector3 origin{};
  EXPECT_EQ(AIUtil::DistanceScore(origin, origin, FP::FromInt(4)), FP::One);
  EXPECT_EQ(AIUtil::DistanceScore(origin, FPVector3{FP::FromInt(2), FP::Zero, FP::Zero}, FP::FromInt(4)),
            F("0.75"));
  EXPECT_EQ(AIUtil::DistanceScore(origin, FPVector3{FP::FromInt(4), FP::Zero, FP::Zero}, FP::FromInt(4)),
            FP::Zero);
  EXPECT_EQ(AIUtil::DistanceScore(origin, FPVector3{FP::FromInt(9), FP::Zero, FP::Zero}, FP::FromInt(4)),
            FP::Zero);
  EXPECT_EQ(AIUtil::DistanceScore(origin, origin, FP::Zero), FP::Zero) << "a maximum of 0 scores nothing";
}

TEST(GameBotUtil, TheLineOfSightStreakSaturatesAndRestarts) {
  Bot bot{};
  for (int i = 0; i < 300; ++i) AIUtil::IncrementLOSBlocked(bot);
  EXPECT_EQ(bot.LOSBlockedCount, 127);
  EXPECT_EQ(AIUtil::GetLOSBlockedCount(bot), 127);
  EXPECT_EQ(AIUtil::GetLOSValidCount(bot), 0);
  EXPECT_EQ(AIUtil::IncrementLOSValid(bot), 1) << "a clear result after blocked ones starts a clear streak";
  for (int i = 0; i < 300; ++i) AIUtil::IncrementLOSValid(bot);
  EXPECT_EQ(bot.LOSBlockedCount, -128);
  EXPECT_EQ(AIUtil::IncrementLOSValid(bot), 128);
  EXPECT_EQ(AIUtil::GetLOSValidCount(bot), 128);
  EXPECT_EQ(AIUtil::IncrementLOSBlocked(bot), 1);
  EXPECT_EQ(AIUtil::GetLOSValidCount(bot), 0);
}

TEST(GameBotUtil, ButtonsChangeOncePerTickAndAResetKeepsTheYaw) {
  Testing::SimWorld world;
  Frame& f = *world.F;
  Input input{};
  input.SetRotationX(FP::FromInt(90));
  input.MoveY = 100;
  input.AimTargetId = 7;
  AIUtil::CarryButtons(f, input);
  AIUtil::SetButton(f, input.Shoot, true);
  EXPECT_TRUE(input.WasPressed(InputButtons::Shoot));
  // The next tick the button is still down but no longer newly pressed.
  f.SetNumber(f.Number() + 1);
  AIUtil::CarryButtons(f, input);
  EXPECT_TRUE(input.IsDown(InputButtons::Shoot));
  EXPECT_FALSE(input.WasPressed(InputButtons::Shoot));
  // Within a tick the last value set wins: released and pressed again is still held.
  f.SetNumber(f.Number() + 1);
  AIUtil::CarryButtons(f, input);
  AIUtil::SetButton(f, input.Shoot, false);
  AIUtil::SetButton(f, input.Shoot, true);
  EXPECT_TRUE(input.IsDown(InputButtons::Shoot));
  EXPECT_FALSE(input.WasPressed(InputButtons::Shoot));
  EXPECT_FALSE(input.Shoot.WasReleased());
  AIUtil::SetButton(f, input.Jump, true);
  AIUtil::SetButton(f, input.Jump, false);
  EXPECT_FALSE(input.IsDown(InputButtons::Jump));
  EXPECT_FALSE(input.Jump.WasPressed());
  f.SetNumber(f.Number() + 1);
  AIUtil::CarryButtons(f, input);
  AIUtil::ResetInput(f, input);
  EXPECT_FALSE(input.IsDown(InputButtons::Shoot));
  EXPECT_TRUE(input.Shoot.WasReleased()) << "released the way a human lets go";
  EXPECT_EQ(input.MoveY, 0);
  EXPECT_EQ(input.AimTargetId, 0);
  EXPECT_EQ(input.RotationX(), FP::FromInt(90));
}

TEST(GameBotUtil, AimSettingsOfAnItem) {
  Testing::SimWorld world;
  Frame& f = *world.F;
  // No item: enemies, characters and vehicles that can be hurt and live, within 10.
  const AimSettings none = AIUtil::GetAimSettings(f, EntityRef::None);
  EXPECT_EQ(none.AimTargets, TargetTypes::Enemies);
  EXPECT_EQ(none.TargetTypeFilter, TargetTypeFilter::Character | TargetTypeFilter::Vehicle);
  EXPECT_EQ(none.RequiredFlags, TargetingFlags::Damageable | TargetingFlags::Alive);
  EXPECT_EQ(none.AimRange, FP::FromInt(10));
  // The turret deployer has only the bots' targeting: its range and what it is for.
  const EntityRef deployer = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1331});
  const AimSettings deploy = AIUtil::GetAimSettings(f, deployer);
  EXPECT_EQ(deploy.AimRange, FP::FromInt(18));
  EXPECT_EQ(deploy.AimTargets, TargetTypes::Enemies);
  // The rifle's own aim settings.
  const EntityRef rifle = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1310});
  EXPECT_GT(AIUtil::GetAimSettings(f, rifle).AimRange, FP::Zero);
  // An item a bot cannot aim is an error; content checks keep such items out of a match.
  const EntityRef bare = f.Create();
  EXPECT_THROW(AIUtil::GetAimSettings(f, bare), Simkit::InvalidOperationError);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
