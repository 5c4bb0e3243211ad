#pragma once
// The items service's HTTP client. Requests carry the bearer token the token delegate returns
// when they are sent; completions (and the events they raise) arrive on the thread the HTTP
// client posts to, the main thread. Every call ends in exactly one of its two callbacks.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ZibbleRaiders/Items/Client/Abstractions/IItemService.h"
#include "Zr/Services/Http.h"

namespace ZibbleRaiders::Items::Client {

// Owns the HTTP connection shared by every request of the client.
class HttpClientProvider {
 public:
  // Over the composition root's client (its transport and main-thread post).
  explicit HttpClientProvider(std::shared_ptr<Zr::Services::HttpClient> httpClient);

  // ArgumentNullException naming "getAccessToken" when the delegate is empty.
  void SetAccessTokenProvider(Abstractions::GetAccessToken getAccessToken);
  // The client, and the headers of the next request ("Authorization" only with a token delegate).
  Zr::Services::HttpClient& GetHttpClient() const { return *m_httpClient; }
  Zr::Services::HttpHeaders RequestHeaders() const;
  // Cancels every pending request and forgets the token delegate.
  void Reset();

 private:
  std::shared_ptr<Zr::Services::HttpClient> m_httpClient;
  Abstractions::GetAccessToken m_getAccessToken;
};

class ItemsServiceClient final : public Abstractions::IItemService {
 public:
  // ArgumentNullException naming "BaseAddress" when the client has no base address.
  explicit ItemsServiceClient(std::shared_ptr<Zr::Services::HttpClient> httpClient);

  void SetAccessToken(Abstractions::GetAccessToken accessToken);

  void SubscribeInventoryUpdated(const Abstractions::InventoryUpdatedHandler& handler) override;
  void UnsubscribeInventoryUpdated(const Abstractions::InventoryUpdatedHandler& handler) override;
  void SubscribeDealsUpdated(const Abstractions::DealsUpdatedHandler& handler) override;
  void UnsubscribeDealsUpdated(const Abstractions::DealsUpdatedHandler& handler) override;
  std::uint32_t UserId() const override;
  void SetUserId(std::uint32_t userId) override;

  void ClaimBonusMatchReward(Abstractions::ClaimBonusRewardSuccess onSuccess,
                             Abstractions::Failure onFailure) override;
  void GetInventory(Abstractions::GetInventorySuccess onSuccess, Abstractions::Failure onFailure) override;
  void GetGameData(Abstractions::GetGameDataSuccess onSuccess, Abstractions::Failure onFailure) override;
  void GetDeals(Abstractions::GetDealsSuccess onSuccess, Abstractions::Failure onFailure) override;
  void PurchaseDeal(std::shared_ptr<Shared::Models::ShopDeal> deal, std::uint16_t numberOfTimes,
                    std::string priceName, bool useSubstitutePrice,
                    std::shared_ptr<Shared::Models::IapReceipt> receipt,
                    Abstractions::PurchaseDealSuccess onSuccess, Abstractions::Failure onFailure) override;
  std::shared_ptr<Shared::Models::ShopDeal> GetDealFromIapProductId(const std::string& productId) override;
  void Dispose() override {}

  // The last inventory (starts empty) and the last deals map (null until the first download).
  const std::shared_ptr<Shared::Models::Inventory>& Inventory() const noexcept;
  const std::shared_ptr<std::map<std::string, Shared::Models::ShopDeal>>& Deals() const noexcept;
  HttpClientProvider& Provider() noexcept;

  static void Reflect(Zr::ClassBuilder<ItemsServiceClient>& c) {
    c.Name("ZibbleRaiders.Items.Client.ItemsServiceClient")
        .Base<Abstractions::IItemService>()
        .NoConstructor();
  }

 private:
  // Everything a completion touches; completions hold it weakly, so a client that is gone still
  // answers its pending calls (with a failure) and nothing keeps it alive in a cycle.
  struct State;
  std::shared_ptr<State> m_state;
};

// The module "ZibbleRaiders.Items.Client" (references the shared records).
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Items::Client
