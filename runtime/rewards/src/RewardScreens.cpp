#include "ZibbleRaiders/UI/Rewards/RewardScreens.h"

#include <cmath>
#include <random>

#include "Engine/Localization.h"
#include "Engine/RectTransform.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/UI/Rewards/RewardWheel.h"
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

namespace ZibbleRaiders::HSM::Rewards {

void RewardWheelSpinner::Spin(const std::vector<std::string>& slotNames, std::int32_t rewardIndex) {
  auto* source = m_slotTemplate.Get();
  if (!source) return;
  source->GetGameObject().SetActive(false);
  while (m_slots.size() < slotNames.size()) {
    auto& clone = GetWorld().Instantiate(source->GetGameObject(), source->GetTransform().Parent());
    m_slots.emplace_back(clone.GetComponent<Zr::Engine::UI::Text>());
  }
  for (std::size_t i = 0; i < m_slots.size(); ++i)
    if (auto* slot = m_slots[i].Get()) {
      slot->GetGameObject().SetActive(i < slotNames.size());
      if (i < slotNames.size()) slot->SetText(slotNames[i]);
    }
  const float step = 360.f / static_cast<float>(std::max<std::size_t>(1, slotNames.size()));
  m_targetAngle = m_minSpinLengthInAngles + step * static_cast<float>(rewardIndex);
  m_seconds = 0.f;
  // A spin that replaces a running one ends that one first: every start has one completion.
  if (m_spinning) Finish();
  m_spinning = true;
  Place(0.f);
  OnStart().Invoke();
}

void RewardWheelSpinner::Finish() {
  m_spinning = false;
  OnComplete().Invoke();
}

// A wheel switched off mid-spin still ends its spin, so the music does not stay lowered.
void RewardWheelSpinner::OnDisable() {
  if (m_spinning) Finish();
}

float RewardWheelSpinner::SpinProgress01() const noexcept {
  return m_spinDurationInSeconds > 0 ? std::min(1.f, m_seconds / m_spinDurationInSeconds) : 1.f;
}

void RewardWheelSpinner::Update() {
  if (!m_spinning) return;
  m_seconds += GetWorld().Time().DeltaTime;
  const float t = SpinProgress01();
  const float eased = 1.f - (1.f - t) * (1.f - t) * (1.f - t);
  Place(m_targetAngle * eased);
  if (t >= 1.f) Finish();
}

// The prize slot ends at the top: slot i sits at its angle minus the wheel's turn.
void RewardWheelSpinner::Place(float angle) {
  const std::size_t count = m_slots.size();
  for (std::size_t i = 0; i < count; ++i) {
    auto* slot = m_slots[i].Get();
    if (!slot) continue;
    auto* rect = dynamic_cast<Zr::Engine::RectTransform*>(&slot->GetTransform());
    if (!rect) continue;
    const float degrees = 90.f + 360.f * static_cast<float>(i) / static_cast<float>(count) - angle;
    const float radians = degrees * 3.14159265f / 180.f;
    rect->SetAnchoredPosition({m_radius * std::cos(radians), m_radius * std::sin(radians)});
  }
}

void RewardWheelSpinner::Reflect(Zr::ClassBuilder<RewardWheelSpinner>& c) {
  c.Name("ZibbleRaiders.UI.RewardWheel.RewardWheelSpinner")
      .Base<Zr::Engine::Behaviour>()
      .Field<&RewardWheelSpinner::m_slotTemplate>("m_slotTemplate")
      .Field<&RewardWheelSpinner::m_radius>("m_radius")
      .Field<&RewardWheelSpinner::m_slotCount>("m_slotCount")
      .Field<&RewardWheelSpinner::m_spinDurationInSeconds>("SpinDurationInSeconds")
      .Field<&RewardWheelSpinner::m_minSpinLengthInAngles>("MinSpinLengthInAngles");
}

void RewardWheelScreen::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                           const std::string&) {
  std::shared_ptr<IRewardContext> context;
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(context);
  m_rewardContext = RequireRewards(context, true);
}

void RewardWheelScreen::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  auto* spinner = m_spinner.Get();
  const auto& rewards = m_rewardContext->Rewards();
  if (!spinner || rewards.empty()) {
    OnExitState("Exit");
    return;
  }
  auto nameOf = [this](const Items::Client::Engine::IItemPtr& item) {
    const std::string key = NameKeyOf(item);
    return RewardScreen::NameOf(m_localization.get(), key.empty() && item ? item->ItemId() : key,
                                item ? item->Quantity() : 0);
  };
  // The other prizes of the deal fill the slots; the generator has the platform's default seed.
  std::vector<std::string> cheap, valuable;
  std::vector<std::shared_ptr<Items::Client::Engine::IChanceItem>> chances;
  if (auto deal = m_rewardContext->RewardsDeal())
    deal->TryGetChanceItems<Items::ItemImplementers::ItemImplementer>(chances);
  for (const auto& chance : chances)
    if (chance && chance->Item())
      (chance->Chance() <= 10 ? valuable : cheap).push_back(nameOf(chance->Item()));
  std::mt19937 random;
  UI::RewardWheel::ShuffleArray(cheap, random);
  const std::string prize = nameOf(
      rewards[static_cast<std::size_t>(std::max(0, m_rewardContext->SpinIndex())) % rewards.size()].Item);
  if (cheap.empty() && valuable.empty()) cheap.push_back(prize);
  UI::RewardWheel::WheelSlotFill<std::string> fill(cheap, valuable);
  const std::int32_t slots = std::max(1, spinner->m_slotCount);
  std::vector<std::string> names = fill.Fill(slots, random);
  const std::int32_t rewardIndex =
      std::uniform_int_distribution<std::int32_t>(0, std::max(0, slots - 2))(random);
  names[static_cast<std::size_t>(rewardIndex)] = prize;
  spinner->Spin(names, rewardIndex);
  m_waiting = true;
}

void RewardWheelScreen::OnStateUpdate() {
  auto* spinner = m_spinner.Get();
  if (!m_waiting || (spinner && spinner->IsSpinning())) return;
  m_waiting = false;
  OnExitState("Exit");
}

void RewardWheelScreen::Reflect(Zr::ClassBuilder<RewardWheelScreen>& c) {
  c.Name("ZibbleRaiders.UI.RewardWheel.RewardWheelScreen")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&RewardWheelScreen::m_spinner>("m_spinner")
      .Inject<&RewardWheelScreen::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::HSM::Rewards
