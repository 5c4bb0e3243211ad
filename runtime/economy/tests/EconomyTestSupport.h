#pragma once
// The items side over the real catalogue with the service's answers held in JSON texts that a
// test writes: the inventory, the deals and the game data, served by an in-memory transport.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <Kelvora/Identity/Testing/FakeIdentityService.h>
#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/Module.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/Module.h"
#include "Zr/Exceptions.h"
#include "Zr/Preferences.h"
#include "Zr/Services/FakeHttpTransport.h"

namespace EconomyTest {

using Json = nlohmann::json;
using ZibbleRaiders::Extensions;
using ZibbleRaiders::ItemIdUtility;
using ZibbleRaiders::ZrUtility;
namespace ClientEngine = ZibbleRaiders::Items::Client::Engine;
using DateTime = ZibbleRaiders::Items::Shared::Models::DateTime;

inline const std::filesystem::path kContent = ZR_CONTENT_DIR;

// An inventory entry; ids are numbered so each entry has its own instance id.
inline Json Owned(const std::string& defId, Json properties = nullptr) {
  static int next = 0;
  char guid[40];
  std::snprintf(guid, sizeof guid, "00000000-0000-4000-8000-%012d", ++next);
  return {{"item_instance_id", guid}, {"def_id", defId}, {"properties", properties}};
}
inline Json Amount(const std::string& defId, int quantity) {
  return {{"def_id", defId}, {"properties", {{"quantity", quantity}}}};
}

// A deal in the service's encoding; add members to the result.
inline Json Deal(const std::string& id) { return {{"id", id}}; }
inline Json Price(Json items) { return {{"default", std::move(items)}}; }

inline DateTime At(int year, unsigned month, unsigned day, int hour = 0) {
  return std::chrono::time_point_cast<DateTime::duration>(
      std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours{hour});
}

// The fake identity that keeps its sign-in subscribers, so a test can sign in another player.
class FakeIdentity : public Kelvora::Identity::Testing::FakeIdentityService {
 public:
  using EventHandler = Kelvora::Identity::Client::Abstractions::EventHandler;
  std::vector<EventHandler> signedIn;
  void SubscribeSignedIn(const EventHandler& handler) override { signedIn.push_back(handler); }
  void UnsubscribeSignedIn(const EventHandler& handler) override { std::erase(signedIn, handler); }
  void SignIn(std::uint64_t userId) {
    Who.UserId = userId;
    CurrentStatus = Status::SignedIn;
    for (const EventHandler& handler : std::vector<EventHandler>(signedIn)) handler();
  }
};

// The identity's server clock, at the time a test sets.
class FakeTime final : public Kelvora::Identity::Client::Engine::IIdentityTime {
 public:
  explicit FakeTime(const DateTime& now) : m_now(now) {}
  Kelvora::Identity::Client::Abstractions::Models::UtcTime TimeNow() const override { return m_now; }
  Kelvora::Identity::Client::Threading::Task<void> RefreshTask() const override { return {}; }

 private:
  const DateTime& m_now;
};

struct ItemsFixture {
  ItemsFixture() {
    Zr::Engine::EngineModule();
    ZibbleRaiders::Economy::Module();
    Zr::SetPreferences(preferences);
    world.Assets().SetContentRoot(kContent);
    fake->On("GET", "/api/inventory/", [this](const Zr::Services::HttpRequest&) {
      if (inventoryStatus != 200)
        return Zr::Services::FakeHttpTransport::Json(inventoryStatus, "unavailable");
      return Zr::Services::FakeHttpTransport::Json(
          200, Json{{"items", inventory}, {"next_drop_times", nextDropTimes}}.dump());
    });
    fake->On("GET", "/api/shop/deals", [this](const Zr::Services::HttpRequest&) {
      Json byId = Json::object();
      for (const Json& deal : deals) byId[deal.at("id").get<std::string>()] = deal;
      return Zr::Services::FakeHttpTransport::Json(200, Json{{"deals", byId}}.dump());
    });
    fake->On("GET", "/api/config/gamedata/", [this](const Zr::Services::HttpRequest&) {
      return Zr::Services::FakeHttpTransport::Json(200, gameData.dump());
    });
    fake->On("POST", "/api/shop/purchase", [this](const Zr::Services::HttpRequest& request) {
      purchases.push_back(Json::parse(request.Body).at("deal").at("id").get<std::string>());
      if (purchaseStatus != 200) return Zr::Services::FakeHttpTransport::Json(purchaseStatus, "refused");
      return Zr::Services::FakeHttpTransport::Json(
          200, Json{{"roll_info", Json::array()}, {"updated_inventory", inventory}}.dump());
    });
    services.AddSingleton<Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher,
                          Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>(
        [this](auto&) { return dispatcher; });
    ClientEngine::Extension::AddEngineItems(services, "http://items.test/", world.Assets(), fake);
    services.AddSingleton<Kelvora::Engine::ECS::IEntityDB, Kelvora::Engine::ECS::EntityDB>();
    provider = services.Build();
    const std::string catalogue = world.Assets().Load<Zr::Engine::TextAsset>("items/items")->Text();
    ClientEngine::Extension::UseEngineItems(*provider, catalogue, [] { return std::string("token"); });
    service = provider->Resolve<ClientEngine::IEngineItemService>();
  }
  ~ItemsFixture() {
    utility.reset();
    Zr::SetPreferences(nullptr);
  }

  // Downloads the three caches; fails the test when that does not succeed.
  void Start() {
    bool done = false;
    service->Initialize([&] { done = true; },
                        [](std::int32_t status, const std::string& error) {
                          ADD_FAILURE() << "start-up failed: " << status << " " << error;
                        });
    dispatcher->Drain();
    ASSERT_TRUE(done);
  }
  // Reads the inventory again after a test changed it.
  void Refresh() {
    bool done = false;
    service->UpdateInventory([&] { done = true; },
                             [](std::int32_t, const std::string& e) { ADD_FAILURE() << e; });
    dispatcher->Drain();
    ASSERT_TRUE(done);
  }
  // Makes the utility over the identity (signed in as `userId`) and a fixed server clock.
  void UseUtility(std::uint64_t userId = 42) {
    identity->Who.UserId = userId;
    utility = std::make_shared<ZrUtility>(time, identity, service);
  }
  ClientEngine::IEngineItemService& Items() { return *service; }
  // The utility of UseUtility; made signed in as 42 on first use when a test did not call it.
  ZrUtility& Utility() {
    if (!utility) UseUtility();
    return *utility;
  }
  std::shared_ptr<ClientEngine::IShopDeal> DealOf(const std::string& id) { return service->GetDeal(id); }

  Json inventory = Json::array();
  Json nextDropTimes = Json::object();
  Json deals = Json::array();
  Json gameData = {{"leveling", {{"item_leveling", Json::object()}}}, {"zibble_road", Json::array()}};
  int inventoryStatus = 200;
  int purchaseStatus = 200;
  std::vector<std::string> purchases;
  DateTime now = At(2026, 3, 1, 12);

  std::shared_ptr<Zr::InMemoryPreferences> preferences = std::make_shared<Zr::InMemoryPreferences>();
  std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>();
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(now);
  Zr::Engine::World world;
  std::shared_ptr<Zr::Services::FakeHttpTransport> fake = std::make_shared<Zr::Services::FakeHttpTransport>();
  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> dispatcher =
      std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
  Kelvora::DependencyInjection::ServiceCollection services;
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> provider;
  std::shared_ptr<ClientEngine::IEngineItemService> service;
  std::shared_ptr<ZrUtility> utility;
};

// The message of the error `run` raises; "no error" when it raises none.
inline std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Zr::Exception& e) {
    return e.Message();
  }
  return "no error";
}

// Levels 2..n of one class at the given experience figures ("exp" of level L is what it takes
// to go from L - 1 to L).
inline Json Leveling(const std::map<std::string, std::map<int, int>>& classes) {
  Json itemLeveling = Json::object();
  for (const auto& [classId, levels] : classes) {
    Json table = Json::object();
    for (const auto& [level, exp] : levels)
      table[std::to_string(level)] = {{"exp", exp}, {"rewards", nullptr}};
    itemLeveling[classId] = {{"levels", table}};
  }
  return {{"item_leveling", itemLeveling}};
}

}  // namespace EconomyTest
