#pragma once
// A wheel tile's prize preview: a character of a random class wearing one of the wheel's
// headwear prizes, in a random team colour. Needs a UIRenderSceneImage on the same object.
#include <memory>
#include <random>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/GameObject.h"
#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"

namespace ZibbleRaiders::UI::Store {

class WheelRewardPreview final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void SetWheelDeal(const std::shared_ptr<Items::Client::Engine::IShopDeal>& wheelDeal);
  static void Reflect(Zr::ClassBuilder<WheelRewardPreview>& c);

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;  // injected
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;                // injected

 private:
  void Hide();
  std::mt19937 m_random;
};

}  // namespace ZibbleRaiders::UI::Store
