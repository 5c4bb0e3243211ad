#pragma once
// What is about to be bought: screens and tiles write it, the purchase states read it. The data
// lives as long as the screen object that carries the context.
#include <cstdint>
#include <memory>
#include <string>

// The state-machine headers first: they name the engine as "Engine::" from inside Kelvora.
#include "Kelvora/HSM/Runtime/Context/Context.h"
#include "Kelvora/HSM/Runtime/Core.h"

#include "Engine/GameObject.h"
#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"

namespace ZibbleRaiders::HSM::Store {

// The rarity chances a wheel deal advertises, in whole percent; all zero shows none.
struct DisplayedChances {
  std::int32_t Common = 0;
  std::int32_t Uncommon = 0;
  std::int32_t Rare = 0;
  std::int32_t Epic = 0;
  std::int32_t Legendary = 0;
  bool operator==(const DisplayedChances&) const = default;
  static void Reflect(Zr::ClassBuilder<DisplayedChances>& c) {
    c.Name("ZibbleRaiders.HSM.Store.DisplayedChances")
        .Field<&DisplayedChances::Common>("Common")
        .Field<&DisplayedChances::Uncommon>("Uncommon")
        .Field<&DisplayedChances::Rare>("Rare")
        .Field<&DisplayedChances::Epic>("Epic")
        .Field<&DisplayedChances::Legendary>("Legendary");
  }
};

class DealPurchasingData {
 public:
  std::shared_ptr<Items::Client::Engine::IShopDeal> Deal;  // may be null
  // "default" (currency or free tickets) or "ad" (ad spin tickets).
  std::string PriceName = "default";
  bool UseSubstitutePrice = false;
  DisplayedChances Chances;
  std::int32_t PurchaseCount = 1;

  // A new record with the same values; the deal is shared, not copied.
  std::shared_ptr<DealPurchasingData> Clone() const { return std::make_shared<DealPurchasingData>(*this); }
};

class IPurchasingContext : public Kelvora::HSM::IHSMContext {
 public:
  // Null until the first SetPurchasingData.
  virtual std::shared_ptr<DealPurchasingData> CurrentDeal() const = 0;
  // The record kept by SaveCurrentDealForLater; null otherwise.
  virtual std::shared_ptr<DealPurchasingData> SavedDeal() const = 0;
  // Creates the current record on first use, then overwrites all five fields of that record.
  virtual void SetPurchasingData(std::shared_ptr<Items::Client::Engine::IShopDeal> shopDeal,
                                 const std::string& priceName, bool useSubstitutePrice,
                                 std::int32_t purchaseCount, DisplayedChances chances) = 0;
  // The saved record becomes a clone of the current one.
  virtual void SaveCurrentDealForLater() = 0;
  // The saved record itself becomes current; nothing stays saved.
  virtual void RestoreSavedDeal() = 0;
  // InvalidOperationException without a current record.
  virtual void ChangePurchaseCount(std::int32_t purchaseCount) = 0;
  static void Reflect(Zr::ClassBuilder<IPurchasingContext>& c) {
    c.Name("ZibbleRaiders.HSM.Store.IPurchasingContext").Interface().Base<Kelvora::HSM::IHSMContext>();
  }
};

class PurchasingContext final : public Zr::Engine::Behaviour,
                                public Kelvora::HSM::IHSMContextBinding,
                                public IPurchasingContext {
 public:
  std::shared_ptr<DealPurchasingData> CurrentDeal() const override { return m_currentDeal; }
  std::shared_ptr<DealPurchasingData> SavedDeal() const override { return m_savedDeal; }
  void SetPurchasingData(std::shared_ptr<Items::Client::Engine::IShopDeal> shopDeal,
                         const std::string& priceName, bool useSubstitutePrice, std::int32_t purchaseCount,
                         DisplayedChances chances) override;
  void SaveCurrentDealForLater() override;
  void RestoreSavedDeal() override;
  void ChangePurchaseCount(std::int32_t purchaseCount) override;

  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<IPurchasingContext>(), Kelvora::HSM::ContextOf<IPurchasingContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<PurchasingContext>& c);

 private:
  std::shared_ptr<DealPurchasingData> m_currentDeal;
  std::shared_ptr<DealPurchasingData> m_savedDeal;
};

}  // namespace ZibbleRaiders::HSM::Store
