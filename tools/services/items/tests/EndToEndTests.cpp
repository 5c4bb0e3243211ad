// The client's engine item service against the local items service: start-up downloads, a deal
// view bought with enough and with too little currency.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <Kelvora/Engine/ECS/EntityDB.hpp>

#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Items/Client/Engine/Module.h"
#include "ZibbleRaiders/LocalServices/Items/ItemsService.h"
#include "Zr/Services/CurlHttpTransport.h"
#include "Zr/Services/Tokens.h"

namespace {

using namespace ZibbleRaiders::Items;
namespace ClientEngine = ZibbleRaiders::Items::Client::Engine;

// Answers each asset request with an empty pointer, so the item database is built from the
// catalogue text alone.
class NoAssets final : public ClientEngine::IItemAssetLoader {
 public:
  Zr::ObjectPtr LoadSettingsAsset(const std::string&) override { return {}; }
};

// The test thread plays the main thread: HTTP completions are queued on the dispatcher and run
// when `pump` drains it.
TEST(ItemsEndToEnd, TheEngineServiceBuysThroughTheLocalService) {
  ClientEngine::Module();
  const auto key = Zr::Services::RsaKey::Generate(2048);
  // The process id keeps parallel runs apart; remove_all clears what an earlier run with the same
  // id left behind.
  const auto folder = std::filesystem::temp_directory_path() / ("zr-items-e2e-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  LocalServices::Items::ItemsServiceOptions options;
  options.DataDirectory = folder;
  options.IdentityPublicKey = key.PublicKey();
  // The options are copied, not moved, because their catalogue is read again below to set up the
  // client's database.
  LocalServices::Items::ItemsService service(options);
  service.Start();

  auto dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
  auto http = std::make_shared<Zr::Services::HttpClient>(Zr::Services::CreateCurlTransport(),
                                                         Zr::Services::PostThrough(dispatcher));
  http->SetBaseAddress(service.BaseAddress());
  auto store = std::make_shared<Kelvora::Engine::ECS::EntityDB>();
  auto db = std::make_shared<ClientEngine::ItemEntityDb>(store, std::make_shared<NoAssets>());
  db->Initialize(options.Content.Catalogue);
  // One ItemEntityDb object fills four of the constructor's parameters, so they all work on the
  // same entities in `store`.
  auto items = std::make_shared<ClientEngine::EngineItemService>(
      std::make_shared<Client::ItemsServiceClient>(http), dispatcher, db, db, db, db, store);
  // The subject is a string here, while the service tests sign a bare number. The fixed expiry
  // lies far ahead, so the test does not depend on the day it runs.
  const std::string token =
      Zr::Services::SignToken(key, R"({"iss":"zr-identity","sub":"5","exp":4102444800})");
  // This overload only hands over the token source. It comes before the start-up download, whose
  // requests need the token.
  items->Initialize([token] { return token; });

  // `done` is taken by reference, as the callbacks flip it while Drain runs. They run on this same
  // thread, so a plain bool is enough.
  auto pump = [&](const bool& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      dispatcher->Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done);
  };
  bool started = false;
  items->Initialize([&] { started = true; },
                    [&](std::int32_t status, const std::string& error) { FAIL() << status << " " << error; });
  pump(started);

  ClientEngine::IItemPtr tokens;
  ASSERT_TRUE(items->TryGetInventoryItem<CurrencyImplementer>("item.currency.zibbletoken", tokens));
  EXPECT_EQ(tokens->Quantity(), 100);
  auto cap = items->GetDeal("deal.headwear.cap");
  ClientEngine::Sequence<ClientEngine::IItemPtr> price;
  ASSERT_TRUE(cap->TryGetPriceItems<CurrencyImplementer>("default", false, price));
  EXPECT_EQ(price.ToVector().at(0)->Quantity(), 60);

  bool bought = false;
  items->PurchaseDeal(
      cap, 1, "default", false, nullptr, [&](const auto&) { bought = true; },
      [&](std::int32_t status, const std::string& error) { FAIL() << status << " " << error; });
  pump(bought);
  // `tokens` was fetched before the purchase and shows the new amount, 100 - 60 = 40, so the
  // pointer follows the cache and need not be fetched again.
  EXPECT_EQ(tokens->Quantity(), 40);
  ClientEngine::IItemPtr hat;
  EXPECT_TRUE(items->TryGetInventoryItem<ItemImplementers::ItemImplementer>("item.headwear.cap", hat));

  // Too little: refused with the service's reason, the cache as it was.
  bool refused = false;
  std::string reason;
  items->PurchaseDeal(
      items->GetDeal("deal.outfit.arctic"), 1, "default", false, nullptr, [&](const auto&) { FAIL(); },
      [&](std::int32_t status, const std::string& error) {
        // Only a 400 ends the wait. Another status leaves `refused` false, and the pump fails at
        // its deadline.
        refused = status == 400;
        reason = error;
      });
  pump(refused);
  EXPECT_EQ(reason, "Not enough item.currency.zibbletoken");
  // The refused deal costs more than the 40 left, and the cached amount must not have moved.
  EXPECT_EQ(tokens->Quantity(), 40);

  // Stopped before the folder goes, so that no request is being served from files that are
  // deleted.
  service.Stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
