// The proving grounds: a bot match on the map that shows each simulation feature with a view,
// played headless with the client's entity views over it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <Engine/Module.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Audio/Module.h>
#include <ZibbleRaiders/Character/Module.h>
#include <ZibbleRaiders/Effects/Module.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Rendering/Module.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Testing/BotMatch.h>

#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"
#include "ZibbleRaiders/EntityViews/EntityViewCache.h"

namespace {

using ZibbleRaiders::Simulation::Testing::BotMatch;
namespace Sim = ZibbleRaiders::Simulation;

// Three minutes of match time: the bots, whose rounds hit, fight at length before one of them runs
// over the speed strip (after about 137 s).
TEST(ProvingGrounds, ABotMatchPlaysEveryFeatureAndShowsItsViews) {
  BotMatch match(ZR_CONTENT_DIR, BotMatch::ProvingGrounds, 6, 180);
  std::unique_ptr<Sim::Frame> frame = match.MakeFrame();
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  std::vector<std::string> errors;
  world.Log().MessageReceived +=
      Zr::Delegate<void(const Zr::Engine::LogMessage&)>([&](const Zr::Engine::LogMessage& m) {
        if (m.Type == Zr::Engine::LogType::Error || m.Type == Zr::Engine::LogType::Exception)
          errors.push_back(m.Message);
      });
  ZibbleRaiders::EntityViews::Module();
  ZibbleRaiders::Rendering::Module();
  ZibbleRaiders::Audio::Module();
  ZibbleRaiders::Character::Module();
  ZibbleRaiders::Effects::Module();
  world.Assets().SetContentRoot(ZR_CONTENT_DIR);
  world.Assets().MountFolder(ZR_GENERATED_DIR);
  Zr::Engine::GameObject& setUp = world.CreateGameObject("SetUp");
  auto& gocs = setUp.AddComponent<ZibbleRaiders::GOCS::GOCSystem>();
  auto* cache = &setUp.AddComponent<ZibbleRaiders::EntityViews::EntityViewCache>();
  cache->SetGOCS(&gocs);
  // Every view template the content names loads, with what it draws and plays.
  ASSERT_NO_THROW(cache->Templates().LoadAll(match.Assets, world));

  // What each feature did, and which view assets were on screen.
  std::set<uint64_t> viewsSeen;
  bool liftRaised = false, fieldOn = false, zoneSped = false, supplyCame = false, supplyWent = false;
  int maxSupplies = 0;
  for (int i = 0; i < 60 * 175; ++i) {
    match.Step(*frame);
    cache->OnSimulateFinished(*frame);
    if (i % 2 != 0) continue;
    clock.Advance(2.0 / 60.0);
    cache->UpdateViews({nullptr, frame.get(), frame.get(), 60});
    world.Tick();
    for (auto [e, sw] : frame->Filter<Sim::MovementSwitch>()) {
      (void)sw;
      liftRaised = liftRaised || Sim::IsEnabled(*frame, e);
    }
    for (auto [e, field] : frame->Filter<Sim::ForceField>()) {
      (void)field;
      fieldOn = fieldOn || Sim::IsEnabled(*frame, e);
    }
    for (auto [e, multiplier] : frame->Filter<Sim::SpeedMultiplier>()) {
      (void)e;
      zoneSped = zoneSped || multiplier->AdditionalSpeedPercent == Simkit::FP::FromInt(60) ||
                 multiplier->PreviousValue == Simkit::FP::FromInt(60);
    }
    int supplies = 0;
    for (auto [e, timer] : frame->Filter<Sim::DestroyTimer>()) {
      (void)timer;
      // Drones and poison clouds, which follow a target, time out too.
      if (!frame->Has<Sim::TargetReference>(e)) ++supplies;
    }
    supplyCame = supplyCame || supplies > 0;
    supplyWent = supplyWent || supplies < maxSupplies;
    maxSupplies = std::max(maxSupplies, supplies);
    for (Simkit::EntityView* view : world.FindObjectsOfType<Simkit::EntityView>())
      if (view->GetGameObject().ActiveInHierarchy() && !view->EntityRef.IsNone())
        viewsSeen.insert(view->AssetGuid);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_GT(frame->Count<Sim::Character>(), 0);
  EXPECT_TRUE(supplyCame && supplyWent)
      << "supply crates come back to their spawn points, and their timers remove them";
  EXPECT_LE(maxSupplies, 2);
  EXPECT_TRUE(zoneSped);
  EXPECT_TRUE(liftRaised) << "someone stepped on the plate";
  EXPECT_TRUE(fieldOn);
  for (uint64_t id : {3000u, 3017u, 3018u, 3030u, 3031u, 3032u, 3033u, 3034u, 3035u, 3040u, 3041u, 3042u,
                      3043u, 3044u, 3045u})
    EXPECT_TRUE(viewsSeen.count(id)) << "view asset " << id;
}

}  // namespace
