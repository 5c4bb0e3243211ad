#pragma once
// What a purchase granted, in reveal order: the purchase states fill it, the reward wheel and
// the reward screens read it. The data lives as long as the screen object that carries it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The state-machine headers first: they name the engine as "Engine::" from inside Kelvora.
#include "Kelvora/HSM/Runtime/Context/Context.h"
#include "Kelvora/HSM/Runtime/Core.h"

#include "Engine/GameObject.h"
#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"
#include "ZibbleRaiders/Items/Shared/Models.h"

namespace ZibbleRaiders::HSM::Rewards {

struct Reward {
  Items::Client::Engine::IItemPtr Item;  // its Quantity is the amount granted
  std::int32_t Quantity = 0;
  // The tokens granted instead when the rolled item was owned already.
  std::optional<std::int32_t> DuplicateZibbleTokensAmount;
};

class IRewardContext : public Kelvora::HSM::IHSMContext {
 public:
  // The deal whose rewards were last added; null after Clear.
  virtual std::shared_ptr<Items::Client::Engine::IShopDeal> RewardsDeal() const = 0;
  virtual void AddReward(Reward reward) = 0;
  virtual const std::vector<Reward>& Rewards() const = 0;
  // The reward being revealed; -1 before the first.
  virtual std::int32_t SpinIndex() const = 0;
  virtual void SetSpinIndex(std::int32_t index) = 0;
  // The wheel spins of the current purchase.
  virtual std::int32_t RewardCount() const = 0;
  virtual void SetRewardCount(std::int32_t count) = 0;
  // Rewards from the deal's fixed items that can be shown; false when none could.
  virtual bool TryAddItemsFrom(std::shared_ptr<Items::Client::Engine::IShopDeal> deal) = 0;
  // Rewards from the server's rolls among the deal's chance items, in roll order.
  virtual bool TryAddRolledItemsFrom(std::shared_ptr<Items::Client::Engine::IShopDeal> deal,
                                     const std::vector<Items::Shared::Models::RollInfo>& rollInfos) = 0;
  // Empties the list and the deal, SpinIndex 0; RewardCount stays.
  virtual void Clear() = 0;
  static void Reflect(Zr::ClassBuilder<IRewardContext>& c) {
    c.Name("ZibbleRaiders.HSM.Rewards.IRewardContext").Interface().Base<Kelvora::HSM::IHSMContext>();
  }
};

class RewardContext final : public Zr::Engine::Behaviour,
                            public Kelvora::HSM::IHSMContextBinding,
                            public IRewardContext {
 public:
  std::shared_ptr<Items::Client::Engine::IShopDeal> RewardsDeal() const override { return m_rewardsDeal; }
  void AddReward(Reward reward) override { m_rewards.push_back(std::move(reward)); }
  const std::vector<Reward>& Rewards() const override { return m_rewards; }
  std::int32_t SpinIndex() const override { return m_spinIndex; }
  void SetSpinIndex(std::int32_t index) override { m_spinIndex = index; }
  std::int32_t RewardCount() const override { return m_rewardCount; }
  void SetRewardCount(std::int32_t count) override { m_rewardCount = count; }
  bool TryAddItemsFrom(std::shared_ptr<Items::Client::Engine::IShopDeal> deal) override;
  bool TryAddRolledItemsFrom(std::shared_ptr<Items::Client::Engine::IShopDeal> deal,
                             const std::vector<Items::Shared::Models::RollInfo>& rollInfos) override;
  void Clear() override;

  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<IRewardContext>(), Kelvora::HSM::ContextOf<IRewardContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<RewardContext>& c);

 private:
  std::vector<Reward> m_rewards;
  std::shared_ptr<Items::Client::Engine::IShopDeal> m_rewardsDeal;
  std::int32_t m_spinIndex = -1;
  std::int32_t m_rewardCount = 0;
};

}  // namespace ZibbleRaiders::HSM::Rewards
