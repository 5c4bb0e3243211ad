#pragma once
// What a purchase granted: the states that route by the number of rewards and step through the
// wheel spins, the single reward screen and the list of rewards.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/Ref.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Events/RewardWheelEvents.h"
#include "ZibbleRaiders/Utils/HSM/StateMixin.h"

namespace Zr::Engine {
class Localization;
}
namespace Kelvora::DependencyInjection {
class IEngine;
}

namespace ZibbleRaiders::HSM::Rewards {

using RewardState = StateMixin<Kelvora::HSM::StateHandlers::HSMClassState>;

class CheckRewardCount final : public RewardState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckRewardCount>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_one, m_multiple;
  std::shared_ptr<IRewardContext> m_rewardContext;
};

// The reward shown is the one at the spin index: the first wheel reward starts it at -1 and the
// next one moves it on.
class ShowFirstWheelReward final : public RewardState {
 public:
  static void Reflect(Zr::ClassBuilder<ShowFirstWheelReward>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_exit;
  std::shared_ptr<IRewardContext> m_rewardContext;
};

class ShowNextWheelReward final : public RewardState {
 public:
  static void Reflect(Zr::ClassBuilder<ShowNextWheelReward>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_exit;
  std::shared_ptr<IRewardContext> m_rewardContext;
};

// One reward revealed: its name in the rarity's colours, the class it is for, and its tokens
// when it was a duplicate.
class RewardScreen final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                           public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_itemName;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_buttonClaim;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_buttonConvert;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_convertQuantity;

  void Init(const Reward& reward);
  // The reward's name: "<key> Amount" with the quantity for more than one, the key's own text
  // for one, the key itself when the table has no text for it.
  static std::string NameOf(Zr::Engine::Localization* localization, const std::string& key,
                            std::int32_t quantity);
  static void Reflect(Zr::ClassBuilder<RewardScreen>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IRewardContext> m_rewardContext;
};

// Every reward of a purchase as a row under its deal's name.
class RewardsScreen final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                            public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_rowTemplate;
  static void Reflect(Zr::ClassBuilder<RewardsScreen>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<IRewardContext> m_rewardContext;
  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Text>> m_rows;
};

}  // namespace ZibbleRaiders::HSM::Rewards

namespace ZibbleRaiders::HSM::Rewards {

// The wheel: its slots run round a circle and slow down onto the prize slot.
class RewardWheelSpinner final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_slotTemplate;
  float m_radius = 300.f;
  std::int32_t m_slotCount = 32;
  float m_spinDurationInSeconds = 4.f;
  float m_minSpinLengthInAngles = 1080.f;

  // Raised when a spin starts and when it has ended (the menu music listens).
  static Zr::MulticastDelegate<void()>& OnStart() {
    return ::ZibbleRaiders::Events::RewardWheelSpinEvents::OnStart();
  }
  static Zr::MulticastDelegate<void()>& OnComplete() {
    return ::ZibbleRaiders::Events::RewardWheelSpinEvents::OnComplete();
  }

  void Spin(const std::vector<std::string>& slotNames, std::int32_t rewardIndex);
  bool IsSpinning() const noexcept { return m_spinning; }
  float SpinProgress01() const noexcept;
  static void Reflect(Zr::ClassBuilder<RewardWheelSpinner>& c);

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  void Place(float angle);
  void Finish();
  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Text>> m_slots;
  float m_seconds = 0.f;
  float m_targetAngle = 0.f;
  bool m_spinning = false;
};

// The wheel screen: the purchased spin's prize among the deal's other prizes; leaves through
// "Exit" once the wheel stands.
class RewardWheelScreen final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                                public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<RewardWheelSpinner> m_spinner;
  static void Reflect(Zr::ClassBuilder<RewardWheelScreen>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateUpdate() override;

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IRewardContext> m_rewardContext;
  bool m_waiting = false;
};

}  // namespace ZibbleRaiders::HSM::Rewards
