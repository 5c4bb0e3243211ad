#include "ZibbleRaiders/UI/Rewards/ZibbleDrops.h"

#include "ZibbleRaiders/Economy/Extensions.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::HSM::ZibbleDrops {

void CheckZibbleDropAvailable::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_context = FindContext<Store::IPurchasingContext>();
  if (!m_context) throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
}

void CheckZibbleDropAvailable::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  if (!m_itemService || Extensions::GetZibbleDropKeys(*m_itemService) <= 0) {
    Exit(m_false);
    return;
  }
  // A key without the box deal on offer opens nothing: the flow goes on as without a key.
  std::shared_ptr<Items::Client::Engine::IShopDeal> deal;
  if (!m_itemService->TryGetDeal(BoxDealId, deal) || !deal) {
    Zr::LogError(std::string("Could not get deal: \"") + BoxDealId + "\"!");
    Exit(m_false);
    return;
  }
  m_context->SetPurchasingData(deal, "default", false, 1, {});
  Exit(m_true);
}

void CheckZibbleDropAvailable::Reflect(Zr::ClassBuilder<CheckZibbleDropAvailable>& c) {
  namespace Points = Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.ZibbleDrops.CheckZibbleDropAvailable")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&CheckZibbleDropAvailable::m_itemService>("m_itemService")
      .Point<&CheckZibbleDropAvailable::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckZibbleDropAvailable::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckZibbleDropAvailable::m_false>("m_false", Points::StateOutPoint, {"False"});
}

}  // namespace ZibbleRaiders::HSM::ZibbleDrops
