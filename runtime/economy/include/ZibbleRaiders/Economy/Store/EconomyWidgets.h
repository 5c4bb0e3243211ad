#pragma once
// The economy's small widgets: the price button (a token price and whether it can be paid), the
// medal bar (how far the player's medals are towards a deal's medal price) and the token
// counter. The bar and the counter follow the inventory while they are enabled.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec4.hpp>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>

#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/UI/UIStyleButton.h"

namespace ZibbleRaiders::UI::Store {

class PurchaseButton final : public UIStyleButton {
 public:
  // The price in decimal, coloured and styled as payable or not; the plus icon (buy more)
  // shows exactly when it is not.
  void SetPrice(std::int32_t price, bool canAfford);
  static void Reflect(Zr::ClassBuilder<PurchaseButton>& c);

 private:
  std::string m_defaultState = "button-purchase";
  std::string m_invalidState = "button-purchase-invalid";
  glm::vec4 m_defaultTextColor{1, 1, 1, 1};
  glm::vec4 m_invalidTextColor{1, 0, 0, 1};
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_plusIcon;
};

// Shows something of the inventory: refreshed when enabled, and at every inventory change while
// enabled.
class InventoryWidget : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  static void Reflect(Zr::ClassBuilder<InventoryWidget>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  virtual void Refresh() = 0;

 private:
  void OnInventoryUpdated() { Refresh(); }
  bool m_subscribed = false;
};

class MayhemMedalBar final : public InventoryWidget {
 public:
  // Towards the medal price of the deal's substitute "default" list.
  void Initialize(const Items::Client::Engine::IShopDeal& deal);
  void Initialize(std::int32_t maxAmount);
  void ShowText(bool show);
  std::int32_t MaxAmount() const noexcept { return m_maxAmount; }
  static void Reflect(Zr::ClassBuilder<MayhemMedalBar>& c);

 protected:
  void Refresh() override;

 private:
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_slider;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_counterText;
  std::int32_t m_maxAmount = 0;
};

class ZibbleTokensCounter final : public InventoryWidget {
 public:
  static void Reflect(Zr::ClassBuilder<ZibbleTokensCounter>& c);

 protected:
  void Refresh() override;

 private:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_counterText;
};

}  // namespace ZibbleRaiders::UI::Store
