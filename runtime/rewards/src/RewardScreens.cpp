#include "ZibbleRaiders/UI/Rewards/RewardScreens.h"

#include "Engine/Localization.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::HSM::Rewards {

namespace Points = Kelvora::HSM::Attributes;

namespace {

constexpr const char* Table = "General";

std::shared_ptr<IRewardContext> RequireRewards(std::shared_ptr<IRewardContext> context, bool assertion) {
  if (context) return context;
  if (assertion) throw Zr::AssertionFailedException("Unable to retrieve IRewardContext");
  throw Zr::Exception("Unable to retrieve IRewardContext");
}

std::string NameKeyOf(const Items::Client::Engine::IItemPtr& item) {
  std::shared_ptr<IDisplayDataComponent> display;
  if (item && item->TryGetComponent(display) && display) return display->DisplayName();
  return {};
}

}  // namespace

void CheckRewardCount::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_rewardContext = RequireRewards(FindContext<IRewardContext>(), true);
}
void CheckRewardCount::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  if (m_rewardContext->Rewards().empty())
    throw Zr::AssertionFailedException("m_rewardContext.Rewards is null or empty!");
  Exit(m_rewardContext->Rewards().size() == 1 ? m_one : m_multiple);
}
void CheckRewardCount::Reflect(Zr::ClassBuilder<CheckRewardCount>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.CheckRewardCount")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Point<&CheckRewardCount::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckRewardCount::m_one>("m_one", Points::StateOutPoint, {"One"})
      .Point<&CheckRewardCount::m_multiple>("m_multiple", Points::StateOutPoint, {"Multiple"});
}

void ShowFirstWheelReward::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_rewardContext = RequireRewards(FindContext<IRewardContext>(), false);
}
void ShowFirstWheelReward::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  m_rewardContext->SetSpinIndex(-1);
  Exit(m_exit);
}
void ShowFirstWheelReward::Reflect(Zr::ClassBuilder<ShowFirstWheelReward>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.ShowFirstWheelReward")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Point<&ShowFirstWheelReward::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&ShowFirstWheelReward::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

void ShowNextWheelReward::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_rewardContext = RequireRewards(FindContext<IRewardContext>(), false);
}
void ShowNextWheelReward::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  const std::int32_t index = m_rewardContext->SpinIndex();
  m_rewardContext->SetSpinIndex(index >= 0 ? index + 1 : 0);
  Exit(m_exit);
}
void ShowNextWheelReward::Reflect(Zr::ClassBuilder<ShowNextWheelReward>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.ShowNextWheelReward")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Point<&ShowNextWheelReward::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&ShowNextWheelReward::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

std::string RewardScreen::NameOf(Zr::Engine::Localization* localization, const std::string& key,
                                 std::int32_t quantity) {
  if (!localization || !localization->HasEntry(Table, key)) return key;
  if (quantity > 1)
    return localization->GetLocalizedString(Table, key + " Amount", {std::to_string(quantity)});
  return localization->GetLocalizedString(Table, key);
}

void RewardScreen::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                      const std::string&) {
  std::shared_ptr<IRewardContext> context;
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(context);
  m_rewardContext = RequireRewards(context, true);
}

void RewardScreen::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  const auto& rewards = m_rewardContext->Rewards();
  const std::int32_t index = std::max(0, m_rewardContext->SpinIndex());
  if (static_cast<std::size_t>(index) < rewards.size()) Init(rewards[static_cast<std::size_t>(index)]);
}

void RewardScreen::Init(const Reward& reward) {
  const std::string key = NameKeyOf(reward.Item);
  if (auto* name = m_itemName.Get()) {
    name->GetGameObject().SetActive(!key.empty());
    if (!key.empty())
      name->SetText(NameOf(m_localization.get(), key, reward.Item ? reward.Item->Quantity() : 0));
  }
  const bool duplicate = reward.DuplicateZibbleTokensAmount.has_value();
  if (auto* claim = m_buttonClaim.Get()) claim->SetActive(!duplicate);
  if (auto* convert = m_buttonConvert.Get()) convert->SetActive(duplicate);
  if (auto* amount = m_convertQuantity.Get()) {
    amount->GetGameObject().SetActive(duplicate);
    if (duplicate)
      amount->SetText(Utils::Extensions::ExtensionMethods::Format(*reward.DuplicateZibbleTokensAmount));
  }
}

void RewardScreen::Reflect(Zr::ClassBuilder<RewardScreen>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.RewardScreen")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&RewardScreen::m_itemName>("m_itemName")
      .Field<&RewardScreen::m_buttonClaim>("m_buttonClaim")
      .Field<&RewardScreen::m_buttonConvert>("m_buttonConvert")
      .Field<&RewardScreen::m_convertQuantity>("m_convertQuantity")
      .Inject<&RewardScreen::m_localization>("m_localization");
}

void RewardsScreen::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                       const std::string&) {
  std::shared_ptr<IRewardContext> context;
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(context);
  m_rewardContext = RequireRewards(context, true);
}

void RewardsScreen::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  auto deal = m_rewardContext->RewardsDeal();
  if (auto* header = m_headerText.Get())
    header->SetText(
        deal ? (m_localization ? m_localization->GetLocalizedString(Table, deal->Name()) : deal->Name())
             : std::string());
  auto* row = m_rowTemplate.Get();
  if (!row || !m_engine) return;
  row->GetGameObject().SetActive(false);
  for (auto& old : m_rows)
    if (auto* text = old.Get()) GetWorld().Destroy(text->GetGameObject());
  m_rows.clear();
  for (const Reward& reward : m_rewardContext->Rewards()) {
    auto& clone = m_engine->Instantiate(*row, row->GetTransform().Parent());
    const std::string key = NameKeyOf(reward.Item);
    clone.SetText(RewardScreen::NameOf(m_localization.get(),
                                       key.empty() && reward.Item ? reward.Item->ItemId() : key,
                                       reward.Item ? reward.Item->Quantity() : 0));
    clone.GetGameObject().SetActive(true);
    m_rows.emplace_back(&clone);
  }
}

void RewardsScreen::Reflect(Zr::ClassBuilder<RewardsScreen>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.RewardsScreen")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&RewardsScreen::m_headerText>("m_headerText")
      .Field<&RewardsScreen::m_rowTemplate>("m_rowTemplate")
      .Inject<&RewardsScreen::m_localization>("m_localization")
      .Inject<&RewardsScreen::m_engine>("m_engine");
}

}  // namespace ZibbleRaiders::HSM::Rewards
