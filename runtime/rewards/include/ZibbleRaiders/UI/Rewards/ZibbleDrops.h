#pragma once
// The drop box check: with a drop key held, the box deal becomes the purchase the graph makes next.
#include <memory>
#include <string>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Utils/HSM/StateMixin.h"

namespace ZibbleRaiders::HSM::ZibbleDrops {

class CheckZibbleDropAvailable final : public StateMixin<Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static constexpr const char* BoxDealId = "deal.zibbledrop.box";
  static void Reflect(Zr::ClassBuilder<CheckZibbleDropAvailable>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_true, m_false;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Store::IPurchasingContext> m_context;
};

}  // namespace ZibbleRaiders::HSM::ZibbleDrops
