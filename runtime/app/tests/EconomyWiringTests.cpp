/*
 * Runs the client's real service container over a fake HTTP transport and checks skill level,
 * server clock, loadout cards and deal purchases. A test creates a Client and, where item data
 * matters, fills its JSON fields and calls Start, which downloads them through the item service.
 * Services resolved from the container are then compared with that data. Results can arrive on
 * later frames, so waiting means ticking the world in a bounded loop. A Client sets and clears
 * process-wide preferences and services, so only one should live at a time.
 */
#include <gtest/gtest.h>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/Managers/AppManager.h"

#include <nlohmann/json.hpp>

#include "Engine/Assets.h"
#include "Engine/Input.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/App/ClientSources.h"
#include "ZibbleRaiders/App/CompositionRoot.h"
#include "ZibbleRaiders/App/ShellServices.h"
#include "ZibbleRaiders/Economy/ItemIdUtility.h"
#include "ZibbleRaiders/Economy/StoreManager.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "Zr/Preferences.h"
#include "Zr/Services/FakeHttpTransport.h"

namespace {

using namespace ZibbleRaiders;
using Json = nlohmann::json;

// The server clock, fixed.
class FixedTime final : public Kelvora::Identity::Client::Engine::IIdentityTime {
 public:
  Kelvora::Identity::Client::Abstractions::Models::UtcTime TimeNow() const override {
    return std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
  }
  Kelvora::Identity::Client::Threading::Task<void> RefreshTask() const override { return {}; }
};

// The counter runs on across tests, so each call gives a new instance id. The first ends in
// 000000000001 and has 36 characters, which fit the 40-byte buffer with their terminator. Without
// a second argument the properties are JSON null.
Json Owned(const std::string& defId, Json properties = nullptr) {
  static int next = 0;
  char guid[40];
  std::snprintf(guid, sizeof guid, "00000000-0000-4000-8000-%012d", ++next);
  return {{"item_instance_id", guid}, {"def_id", defId}, {"properties", properties}};
}

// WeaponDeal("rifle") gives deal.zibbleroad.weapon.rifle, selling one item.weapon.rifle for 300
// battlebond under the price name "default". The tests repeat these ids, the 300 and the price
// name, so they change together.
Json WeaponDeal(const std::string& weapon) {
  return {{"id", "deal.zibbleroad.weapon." + weapon},
          {"items", {{{"def_id", "item.weapon." + weapon}, {"properties", {{"quantity", 1}}}}}},
          {"prices",
           {{"default", {{{"def_id", "item.currency.battlebond"}, {"properties", {{"quantity", 300}}}}}}}}};
}

// The whole client's container over an items service whose answers the test writes.
struct Client {
  // The handlers capture this and read the JSON fields when a request arrives, so a test can still
  // fill them after construction. A copied or moved Client would leave them pointing at the old
  // object.
  Client() {
    Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
    world.Assets().SetContentRoot(ZR_CONTENT_DIR);
    fake->On("GET", "/api/inventory/", [this](const Zr::Services::HttpRequest&) {
      return Zr::Services::FakeHttpTransport::Json(
          200, Json{{"items", inventory}, {"next_drop_times", Json::object()}}.dump());
    });
    fake->On("GET", "/api/shop/deals", [this](const Zr::Services::HttpRequest&) {
      Json byId = Json::object();
      // Keyed by id, so of two deals with the same id the later one replaces the earlier.
      for (const Json& deal : deals) byId[deal.at("id").get<std::string>()] = deal;
      return Zr::Services::FakeHttpTransport::Json(200, Json{{"deals", byId}}.dump());
    });
    fake->On("GET", "/api/config/gamedata/", [this](const Zr::Services::HttpRequest&) {
      return Zr::Services::FakeHttpTransport::Json(200, gameData.dump());
    });
    fake->On("POST", "/api/shop/purchase", [this](const Zr::Services::HttpRequest& request) {
      // Keeps the id the client asked for; at() throws if the body lacks it. The reply sends the
      // inventory back unchanged, so 1000 battlebond stay 1000 after a purchase.
      purchases.push_back(Json::parse(request.Body).at("deal").at("id").get<std::string>());
      return Zr::Services::FakeHttpTransport::Json(
          200, Json{{"roll_info", Json::array()}, {"updated_inventory", inventory}}.dump());
    });
    App::ClientOptions options;
    options.ItemsAddress = "http://items.test/";
    options.Transport = fake;
    provider = App::BuildServices(
        world, input, options, [](Kelvora::DependencyInjection::EngineServiceCollection& services) {
          services.AddSingleton<Kelvora::Identity::Client::Engine::IIdentityTime>(
              [](auto&) -> std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> {
                return std::make_shared<FixedTime>();
              });
        });
    items = provider->Resolve<Items::Client::Engine::IEngineItemService>();
  }
  // Members are destroyed only after this body, so the services stop and are disposed while world,
  // input and transport still exist.
  ~Client() {
    App::StopServices(*provider);
    provider->Dispose();
    App::ReleaseServices();
    Zr::SetPreferences(nullptr);
  }
  // Downloads the caches; the answers are handed over on the next frames.
  void Start() {
    const std::string catalogue = world.Assets().Load<Zr::Engine::TextAsset>("items/items")->Text();
    Items::Client::Engine::Extension::UseEngineItems(*provider, catalogue,
                                                     [] { return std::string("token"); });
    bool done = false;
    items->Initialize(
        [&] { done = true; },
        [](std::int32_t status, const std::string& error) { ADD_FAILURE() << status << " " << error; });
    // Stops at the first frame that sets done, after ten at most. An error leaves done false, so
    // the assertion fails as well; it returns from Start only, and the calling test goes on.
    for (int i = 0; i < 10 && !done; ++i) world.Tick();
    ASSERT_TRUE(done);
  }

  Json inventory = Json::array();
  Json deals = Json::array();
  Json gameData = {{"leveling", {{"item_leveling", Json::object()}}}, {"zibble_road", Json::array()}};
  std::vector<std::string> purchases;
  // Declared before input, which takes its log, and therefore destroyed after it.
  Zr::Engine::World world;
  Zr::Engine::Input::InputSystem input{world.Log()};
  std::shared_ptr<Zr::Services::FakeHttpTransport> fake = std::make_shared<Zr::Services::FakeHttpTransport>();
  std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> provider;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> items;
};

TEST(EconomyWiring, TheMatchmakingSkillLevelFollowsTheClassesExperience) {
  const char* medic = "item.characterclass.medic";
  // The pair sits on either side of the change: 9999 experience gives 0, 10000 gives 2. The item's
  // own level field is 1 in both cases, so an answer copied from it would fail.
  const std::pair<int, int> cases[] = {{9999, 0}, {10000, 2}};
  for (const auto& [exp, level] : cases) {
    Client c;
    c.gameData["leveling"] = Json::parse(
        R"({"item_leveling": {"item.characterclass.medic": {"levels": {"2": {"exp": 20000, "rewards": null}}}}})");
    c.inventory = {Owned(medic, {{"level", 1}, {"exp", exp}})};
    c.Start();
    EXPECT_EQ(c.provider->Resolve<Managers::IServerManagerServices>()->GetSkillLevel(), level) << exp;
  }
}

// The container holds one utility, on the identity's server clock.
TEST(EconomyWiring, TheUtilityIsOneServiceOnTheServerClock) {
  Client c;
  auto utility = c.provider->Resolve<ZrUtility>();
  ASSERT_NE(utility, nullptr);
  EXPECT_EQ(utility, c.provider->Resolve<ZrUtility>());
  // The same date as FixedTime returns; change both together.
  EXPECT_EQ(utility->TimeNow(), std::chrono::sys_days{std::chrono::year{2026} / 3 / 1});
}

TEST(EconomyWiring, NewItemTrackingReadsTheLoadoutCards) {
  Client c;
  c.deals = {WeaponDeal("rifle")};
  c.inventory = {Owned("item.weapon.smg")};
  c.Start();
  std::vector<std::tuple<std::string, Settings::ItemCardState, int32_t>> cards;
  for (const auto& card : c.provider->Resolve<Settings::INewItemSource>()->GetLoadoutCards(
           ItemIdUtility::WeaponDealIdPrefix, "item.weapon."))
    cards.emplace_back(card.ItemId, card.State, card.MedalPrice);
  // Order counts as well. The smg is owned and has no deal, so its price is 0; the rifle is not
  // owned but has a deal, so it is locked at that deal's 300.
  EXPECT_EQ(cards, (std::vector<std::tuple<std::string, Settings::ItemCardState, int32_t>>{
                       {"item.weapon.smg", Settings::ItemCardState::Owned, 0},
                       {"item.weapon.rifle", Settings::ItemCardState::LoadoutLocked, 300}}));
}

TEST(EconomyWiring, DealPurchasesGoThroughTheStoreToTheItemService) {
  Client c;
  c.deals = {WeaponDeal("rifle")};
  c.inventory = {Owned("item.currency.battlebond", {{"quantity", 1000}})};
  c.Start();
  auto purchases = c.provider->Resolve<Managers::IDealPurchases>();
  ASSERT_NE(dynamic_cast<Managers::StoreManager*>(purchases.get()), nullptr);
  // Compared as interface pointers, because a base may sit at another address than the
  // StoreManager itself.
  EXPECT_EQ(purchases.get(),
            static_cast<Managers::IDealPurchases*>(c.provider->Resolve<Managers::StoreManager>().get()));
  std::vector<std::string> granted;
  purchases->OnDealPurchaseSuccess() += Managers::IDealPurchases::DealPurchaseSuccess::Handler(
      [&](const Managers::DealPurchaseEventData& e) { granted.push_back(e.Deal->Id() + " " + e.PriceJson); });
  purchases->PurchaseDeal(c.items->GetDeal("deal.zibbleroad.weapon.rifle"), 1, "default", false);
  for (int i = 0; i < 5 && granted.empty(); ++i) c.world.Tick();
  EXPECT_EQ(c.purchases, std::vector<std::string>{"deal.zibbleroad.weapon.rifle"});
  // Compared as text, so key order and spacing matter. The price is in the client's own spelling,
  // DefId and Properties, where the server's deal has def_id and properties.
  EXPECT_EQ(
      granted,
      std::vector<std::string>{
          R"(deal.zibbleroad.weapon.rifle [{"DefId":"item.currency.battlebond","Properties":{"quantity":300},"IsExpReward":false}])"});
}

}  // namespace
