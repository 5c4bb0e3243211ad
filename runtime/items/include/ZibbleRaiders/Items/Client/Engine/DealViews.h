#pragma once
// Deals as the game sees them: private copies of the deals cache that hand out their granted
// items, prize entries, prices and requirements as item instances of the item database.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Client/Engine/IItem.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponent.h"
#include "ZibbleRaiders/Items/Client/Engine/Sequence.h"
#include "ZibbleRaiders/Items/Shared/Models.h"

namespace ZibbleRaiders::Items::Client::Engine {

class IItemEntityDb;

class IChanceItem {
 public:
  virtual ~IChanceItem() = default;
  virtual const IItemPtr& Item() const = 0;  // null when the entry has no item
  virtual std::int32_t Chance() const = 0;
  virtual bool TryGetDuplicate(IItemPtr& duplicate) const = 0;
};

class IDealRequirements {
 public:
  virtual ~IDealRequirements() = default;
  template <class T>
  bool TryGetMustHave(Sequence<IItemPtr>& mustHaves) const {
    return TryGetMustHave(ImplementerType::Of<T>(), mustHaves);
  }
  template <class T>
  bool TryGetMustNotHave(Sequence<IItemPtr>& mustNotHaves) const {
    return TryGetMustNotHave(ImplementerType::Of<T>(), mustNotHaves);
  }
  virtual bool TryGetMustHave(const ImplementerType& type, Sequence<IItemPtr>& mustHaves) const = 0;
  virtual bool TryGetMustNotHave(const ImplementerType& type, Sequence<IItemPtr>& mustNotHaves) const = 0;
};

class IShopDeal {
 public:
  virtual ~IShopDeal() = default;
  virtual const std::string& Id() const = 0;
  virtual const std::string& Name() const = 0;
  virtual const std::string& Description() const = 0;
  // A real-money deal: its store product id is present and not empty.
  virtual bool IsIap() const = 0;
  virtual std::optional<Shared::Models::DateTime> StartTime() const = 0;
  virtual std::optional<Shared::Models::DateTime> EndTime() const = 0;

  template <class T>
  bool TryGetItems(Sequence<IItemPtr>& items) const {
    return TryGetItems(ImplementerType::Of<T>(), items);
  }
  template <class T>
  bool TryGetChanceItems(std::vector<std::shared_ptr<IChanceItem>>& chanceItems) const {
    return TryGetChanceItems(ImplementerType::Of<T>(), chanceItems);
  }
  template <class T>
  bool TryGetPriceItemsUsingSubstitutePrice(const std::string& priceName, std::int32_t substituteAmount,
                                            Sequence<IItemPtr>& priceItems) const {
    return TryGetPriceItemsUsingSubstitutePrice(ImplementerType::Of<T>(), priceName, substituteAmount,
                                                priceItems);
  }
  template <class T>
  bool TryGetPriceItems(const std::string& priceName, bool substitutePrice,
                        Sequence<IItemPtr>& priceItems) const {
    return TryGetPriceItems(ImplementerType::Of<T>(), priceName, substitutePrice, priceItems);
  }

  virtual bool TryGetItems(const ImplementerType& type, Sequence<IItemPtr>& items) const = 0;
  virtual bool TryGetChanceItems(const ImplementerType& type,
                                 std::vector<std::shared_ptr<IChanceItem>>& chanceItems) const = 0;
  virtual bool TryGetPriceItemsUsingSubstitutePrice(const ImplementerType& type, const std::string& priceName,
                                                    std::int32_t substituteAmount,
                                                    Sequence<IItemPtr>& priceItems) const = 0;
  virtual bool TryGetPriceItems(const ImplementerType& type, const std::string& priceName,
                                bool substitutePrice, Sequence<IItemPtr>& priceItems) const = 0;
  // Hands out the product id (also when it is empty) and answers IsIap.
  virtual bool TryGetIapProductId(std::string& productId) const = 0;
  virtual bool TryGetRequirements(std::shared_ptr<IDealRequirements>& requirements) const = 0;
  // Plain copies of a price list; false when the list is absent or empty.
  virtual bool TryGetPriceData(const std::string& priceName, Sequence<Shared::Models::Item>& data) const = 0;
  // What a purchase granted: the deal's items, then per roll the rolled entry's item (or its
  // duplicate). A roll outside the entries, or a duplicate the entry does not have, is an error.
  virtual std::vector<Shared::Models::Item> GetGainedItemsData(
      const std::vector<Shared::Models::RollInfo>* rollInfo) const = 0;
};

class EngineChanceItem final : public IChanceItem {
 public:
  IItemPtr m_item;
  std::int32_t m_chance = 0;
  IItemPtr m_duplicate;

  const IItemPtr& Item() const override { return m_item; }
  std::int32_t Chance() const override { return m_chance; }
  bool TryGetDuplicate(IItemPtr& duplicate) const override {
    duplicate = m_duplicate;
    return m_duplicate != nullptr;
  }
};

class EngineDealRequirements final : public IDealRequirements {
 public:
  // ArgumentNullException naming "itemEntityDb" without an item database.
  EngineDealRequirements(std::string dealId, Shared::Models::ItemListPtr mustHaves,
                         Shared::Models::ItemListPtr mustNotHaves,
                         std::shared_ptr<IItemEntityDb> itemEntityDb);
  bool TryGetMustHave(const ImplementerType& type, Sequence<IItemPtr>& mustHaves) const override;
  bool TryGetMustNotHave(const ImplementerType& type, Sequence<IItemPtr>& mustNotHaves) const override;
  using IDealRequirements::TryGetMustHave;
  using IDealRequirements::TryGetMustNotHave;

 private:
  std::string m_dealId;
  Shared::Models::ItemListPtr m_mustHaves;  // the deal's own lists
  Shared::Models::ItemListPtr m_mustNotHaves;
  std::shared_ptr<IItemEntityDb> m_itemEntityDb;
};

// A deal record with its views; every one the caches hand out is a private deep copy.
class EngineShopDeal final : public Shared::Models::ShopDeal, public IShopDeal {
 public:
  std::shared_ptr<IItemEntityDb> ItemEntityDb;  // never encoded

  const std::string& Id() const override { return ShopDeal::Id; }
  const std::string& Name() const override { return ShopDeal::Name; }
  const std::string& Description() const override { return ShopDeal::Description; }
  bool IsIap() const override { return !PriceIapProductId.empty(); }
  std::optional<Shared::Models::DateTime> StartTime() const override { return ShopDeal::StartTime; }
  std::optional<Shared::Models::DateTime> EndTime() const override { return ShopDeal::EndTime; }

  using IShopDeal::TryGetChanceItems;
  using IShopDeal::TryGetItems;
  using IShopDeal::TryGetPriceItems;
  using IShopDeal::TryGetPriceItemsUsingSubstitutePrice;
  bool TryGetItems(const ImplementerType& type, Sequence<IItemPtr>& items) const override;
  bool TryGetChanceItems(const ImplementerType& type,
                         std::vector<std::shared_ptr<IChanceItem>>& chanceItems) const override;
  bool TryGetPriceItemsUsingSubstitutePrice(const ImplementerType& type, const std::string& priceName,
                                            std::int32_t substituteAmount,
                                            Sequence<IItemPtr>& priceItems) const override;
  bool TryGetPriceItems(const ImplementerType& type, const std::string& priceName, bool substitutePrice,
                        Sequence<IItemPtr>& priceItems) const override;
  bool TryGetIapProductId(std::string& productId) const override;
  bool TryGetRequirements(std::shared_ptr<IDealRequirements>& requirements) const override;
  bool TryGetPriceData(const std::string& priceName, Sequence<Shared::Models::Item>& data) const override;
  std::vector<Shared::Models::Item> GetGainedItemsData(
      const std::vector<Shared::Models::RollInfo>* rollInfo) const override;

  std::shared_ptr<Shared::Models::ShopDeal> DeepClone() const override;
  static void Reflect(Zr::ClassBuilder<EngineShopDeal>& c);
};

// A new deal view: the deal written in the plain encoding and read back as an EngineShopDeal
// over `itemEntityDb`.
std::shared_ptr<EngineShopDeal> ToEngineShopDeal(const Shared::Models::ShopDeal& shopDeal,
                                                 std::shared_ptr<IItemEntityDb> itemEntityDb);

}  // namespace ZibbleRaiders::Items::Client::Engine
