/*
 * Checks the frame helpers for teams, ownership, lifetime, loadout and prototype lookup in one
 * running scenario. Later checks reuse the entities made earlier, so the order of the steps
 * matters.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::SimWorld;

TEST(GameFrameHelpers, TeamsOwnershipAndLifetime) {
  SimWorld w(false);
  Frame& f = *w.F;
  const EntityRef neutral = f.Create(), red = f.Create(), blue = f.Create();
  f.Add<Team>(red, Team{1});
  f.Add<Team>(blue, Team{2});
  const TeamFlags both = TeamFlags::Team1 | TeamFlags::Team2;
  // An entity without a Team component counts as neutral, and a mask of both teams does not
  // include it.
  EXPECT_FALSE(CheckTeamFilter(f, both, neutral));
  EXPECT_TRUE(CheckTeamFilter(f, both, red));
  EXPECT_TRUE(CheckTeamFilter(f, both, blue));
  EXPECT_TRUE(CheckTeamFilter(f, TeamFlags::Neutral, neutral));
  EXPECT_FALSE(CheckTeamFilter(f, TeamFlags::Team1, blue));
  // Starting at -1 shows that a failed lookup still writes 0.
  std::int32_t team = -1;
  EXPECT_FALSE(TryGetTeamId(f, neutral, team));
  EXPECT_EQ(team, 0);

  const EntityRef player = f.Create();
  f.Add<PlayerLink>(player, PlayerLink{PlayerRef::FromSlot(0)});
  const EntityRef character = f.Create(), weapon = f.Create(), shot = f.Create();
  // Builds the chain player, character, weapon, shot. Only the first call names the player; the
  // later ones inherit it, while the direct owner is just the previous link.
  DescendOwnership(f, character, player, player);
  DescendOwnership(f, weapon, character);
  DescendOwnership(f, shot, weapon);
  EXPECT_EQ(GetOwningPlayer(f, shot), player);
  EXPECT_EQ(GetOwningEntity(f, shot), weapon);
  EXPECT_TRUE(IsHumanOwnedEntity(f, shot));
  // The player entity was given no owner, so it is not human-owned itself.
  EXPECT_FALSE(IsHumanOwnedEntity(f, player));

  // Without a spawn timestamp the lifetime reads as INT32_MAX; once stamped, it counts frames from
  // there.
  EXPECT_EQ(GetLifetimeFrames(f, shot), INT32_MAX);
  SetSpawnTimestamp(f, shot);
  f.SetNumber(f.Number() + 5);
  EXPECT_EQ(GetLifetimeFrames(f, shot), 5);
  std::int32_t enabledFrame = 0;
  EXPECT_FALSE(IsEnabled(f, shot, enabledFrame));
  EXPECT_EQ(enabledFrame, INT32_MAX);

  EntityRef result{};
  EXPECT_FALSE(TryGetWeaponEntity(f, character, result));
  EXPECT_THROW(GetWeaponEntity(f, character), Simkit::SimulationError);
  // Only the last slot is filled, so the weapon lookup succeeds and the utility lookup still
  // fails.
  f.Add<Loadout>(character, Loadout{{}, {}, {}, weapon});
  EXPECT_TRUE(TryGetWeaponEntity(f, character, result));
  EXPECT_EQ(result, weapon);
  EXPECT_FALSE(TryGetUtilityEntity(f, character, result));
  EXPECT_EQ(LoadoutHelper::GetConfigAssetId(f, weapon), 0u);

  try {
    GetComponentPrototype<Simkit::ComponentPrototype>(f, weapon);
    ADD_FAILURE();
  } catch (const Simkit::InvalidOperationError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Entity " + weapon.ToString() + " doesn't have SourceEntityPrototype component");
  }
  try {
    GetComponentPrototype<Simkit::ComponentPrototype>(f, AssetRef<EntityPrototype>{123});
    ADD_FAILURE();
  } catch (const Simkit::InvalidOperationError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid EntityPrototype 123");
  }
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
