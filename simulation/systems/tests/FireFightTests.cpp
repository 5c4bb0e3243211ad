#include <gtest/gtest.h>

#include <map>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Testing/FireFight.h>

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::FireFight;

constexpr int kTicks = 360;

// Verified checksums by frame number.
using Checksums = std::map<std::int32_t, std::uint64_t>;

Checksums StraightRun(FireFight& fight) {
  auto frame = fight.MakeFrame();
  Checksums sums;
  for (int i = 0; i < kTicks; ++i) {
    fight.Step(*frame);
    sums[frame->Number() - 1] = frame->CalculateChecksum();
  }
  return sums;
}

// Like a predicting peer: a predicted branch of 1 to 8 frames with guessed input is run from the
// verified frame and thrown away before each verified tick, and now and then the verified frame
// goes through its snapshot form.
Checksums RunWithRollbacks(FireFight& fight) {
  auto verified = fight.MakeFrame();
  auto predicted = fight.MakeFrame();
  Checksums sums;
  for (int i = 0; i < kTicks; ++i) {
    if (i % 3 == 0) {
      predicted->CopyFrom(*verified);
      predicted->SetVerified(false);
      for (int k = 0; k <= i % 8; ++k) fight.Step(*predicted, k % 2 == 0);
    }
    if (i % 50 == 25) {
      const auto bytes = verified->Serialize();
      verified->Deserialize(bytes.data(), bytes.size());
    }
    fight.Step(*verified);
    sums[verified->Number() - 1] = verified->CalculateChecksum();
  }
  return sums;
}

TEST(GameFireFight, TwoRunsAndARunWithRollbacksGiveTheSameVerifiedChecksums) {
  FireFight fight(ZR_CONTENT_DIR);
  const Checksums first = StraightRun(fight);
  const Checksums second = StraightRun(fight);
  const Checksums rolledBack = RunWithRollbacks(fight);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kTicks));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, rolledBack);

  // It is a fight: shots were fired and hit (soldiers knocked over or downed hold their fire).
  auto frame = fight.MakeFrame();
  std::int32_t shots = 0, damage = 0;
  for (int i = 0; i < kTicks; ++i) {
    frame->Events().Clear();
    fight.Step(*frame);
    for (const auto& r : frame->Events().Records()) {
      if (r.Id == EventEntityShoot::Id) ++shots;
      if (r.Id == EventDamageDealt::Id) damage += frame->Events().Get<EventDamageDealt>(r).DamageInfo.Amount;
    }
  }
  EXPECT_GT(shots, 150);
  EXPECT_GT(damage, 500);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
