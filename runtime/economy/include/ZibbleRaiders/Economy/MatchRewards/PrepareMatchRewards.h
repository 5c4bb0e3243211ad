#pragma once
// After a match: snapshots quest progress and class scores from the cached inventory, refreshes
// the inventory from the server (three tries, one second apart), derives the quest progress and
// the class score gains, and buys every reached quest reward deal, one request at a time. It
// always leaves through "Done". Everything the player earns was granted by the server already.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h"

#include "ZibbleRaiders/Economy/IDealPurchases.h"
#include "ZibbleRaiders/Economy/MatchRewards/MatchRewardsContext.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"

namespace ZibbleRaiders::HSM::MatchEndRewards {

class PrepareMatchRewards final : public Kelvora::HSM::StateHandlers::HSMClassState {
 public:
  static constexpr std::int32_t MaxInventoryRequests = 3;

  PrepareMatchRewards(std::shared_ptr<Items::Client::Engine::IEngineItemService> itemService,
                      std::shared_ptr<Managers::IDealPurchases> storeManager);
  ~PrepareMatchRewards() override;

  // The placeholder quest of the practice match: one step at progress 1, shown going 0 -> 1.
  static QuestProgressData GetPracticeQuestProgressData(
      Items::Client::Engine::IEngineItemService& itemService);
  // The progress each quest made between the snapshot and the refreshed inventory.
  static std::vector<QuestProgressData> GetQuestProgressData(
      Items::Client::Engine::IEngineItemService& itemService,
      const std::map<std::string, std::int32_t>& progressBeforeMatch);

  static void Reflect(Zr::ClassBuilder<PrepareMatchRewards>& c);

 protected:
  // AssertionFailedException without the routine runner or the match rewards context above.
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  void RequestUpdate();
  void OnInventoryUpdateSuccess();
  void OnInventoryUpdateFailed(std::int32_t code, const std::string& message);
  Zr::Engine::Routine RetryInventoryUpdate();
  Zr::Engine::Routine PurchaseAllDeals(std::vector<std::shared_ptr<Items::Client::Engine::IShopDeal>> deals);
  void OnPurchaseSucceeded(const Managers::DealPurchaseEventData&) { m_waitingForRequest = false; }
  void OnPurchaseFailed(std::int32_t, const std::string&) { m_waitingForRequest = false; }
  void Subscribe(bool subscribe);
  void StopRoutines();
  void Done();

  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_practiceEntry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_done;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Managers::IDealPurchases> m_storeManager;
  std::shared_ptr<Kelvora::HSM::Context::IHSMRoutineRunner> m_routineRunner;
  std::shared_ptr<UI::MatchRewards::IMatchRewardsContext> m_context;

  std::map<std::string, std::int32_t> m_progressItemsBeforeMatch;
  std::map<std::string, std::int32_t> m_classScoresBeforeMatch;
  bool m_waitingForRequest = false;
  std::int32_t m_inventoryUpdateFailures = 0;
  bool m_subscribed = false;
  std::vector<Zr::Engine::RoutineHandle> m_routines;
  // Held by the item service's callbacks weakly: an answer after the state is gone is dropped.
  std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
  // Which run an answer belongs to: a new entry makes earlier answers stale.
  std::uint64_t m_run = 0;
};

}  // namespace ZibbleRaiders::HSM::MatchEndRewards
