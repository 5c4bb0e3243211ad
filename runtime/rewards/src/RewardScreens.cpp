/*
 * Runs the reward part of a state machine: small states choose between one and several rewards and
 * move a shared spin index, and screens read that index to show a reward, a list of cards or a
 * prize wheel. The wheel screen builds the slots from a deal, puts the won item among them and
 * starts the spinner, which turns frame by frame and calls back when it has settled. An indicator
 * follows the spinner's rotation to tilt a pointer and play notes. Contexts are fetched at
 * initialisation, before a state is entered.
 */
#include "ZibbleRaiders/UI/Rewards/RewardScreens.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "Engine/Localization.h"
#include "Engine/RectTransform.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/UI/Rewards/RewardWheel.h"
#include "ZibbleRaiders/UI/Rewards/RewardWheelStates.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::HSM::Rewards {

namespace Points = Kelvora::HSM::Attributes;

namespace {

// The localisation table for all text lookups below, from item names to deal titles and the spins
// left.
constexpr const char* Table = "General";

// Callers keep the result and use it without further null checks, because a missing context ends
// here in an exception. The flag picks its type: an assertion failure for true, a plain exception
// for false.
std::shared_ptr<IRewardContext> RequireRewards(std::shared_ptr<IRewardContext> context, bool assertion) {
  if (context) return context;
  if (assertion) throw Zr::AssertionFailedException("Unable to retrieve IRewardContext");
  throw Zr::Exception("Unable to retrieve IRewardContext");
}

// An empty result stands for no item or no display component. RewardScreen::Init hides the name
// label on it.
std::string NameKeyOf(const Items::Client::Engine::IItemPtr& item) {
  std::shared_ptr<IDisplayDataComponent> display;
  if (item && item->TryGetComponent(display) && display) return display->DisplayName();
  return {};
}

}  // namespace

void CheckRewardCount::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_rewardContext = RequireRewards(FindContext<IRewardContext>(), true);
}
// Leaves in the same call that enters: one reward takes m_one, two or more take m_multiple. An
// empty list throws, since neither exit would fit it.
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
  // -1 means that no spin has been counted yet. The screens clamp it with max(0, index), so they
  // still show reward 0, and ShowNextWheelReward turns it into 0.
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
  // Any negative index becomes 0 and others go up by one, so calls after a reset give 0, 1, 2.
  // There is no upper limit here: RewardScreen ignores an index past the end and RewardWheelScreen
  // wraps it.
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

// Falls back to the bare key when there is no localisation or no entry for it. A quantity above 1
// picks a second entry: key "Gem" with 3 looks up "Gem Amount" with the argument "3", while 0 or 1
// looks up "Gem".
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
  // A binding without a provider leaves the context null, which RequireRewards then turns into the
  // exception.
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(context);
  m_rewardContext = RequireRewards(context, true);
}

void RewardScreen::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  const auto& rewards = m_rewardContext->Rewards();
  const std::int32_t index = std::max(0, m_rewardContext->SpinIndex());
  // The index is at least 0 after the clamp, so the cast cannot wrap. An index past the last
  // reward leaves the widgets as they were.
  if (static_cast<std::size_t>(index) < rewards.size()) Init(rewards[static_cast<std::size_t>(index)]);
}

// Each widget is optional and is skipped when its reference is empty. The claim and convert
// buttons exclude each other, so exactly one of them is switched on if both are present.
void RewardScreen::Init(const Reward& reward) {
  if (auto* view = m_itemUiView.Get()) view->UpdateItemView(reward.Item);
  const std::string key = NameKeyOf(reward.Item);
  if (auto* name = m_itemName.Get()) {
    name->GetGameObject().SetActive(!key.empty());
    if (!key.empty())
      name->SetText(NameOf(m_localization.get(), key, reward.Item ? reward.Item->Quantity() : 0));
  }
  // The presence of an amount marks a duplicate, not its value: an amount of 0 still shows the
  // convert button and the text "0" would stand for.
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
      .Field<&RewardScreen::m_itemUiView>("m_itemUiView")
      .Inject<&RewardScreen::m_localization>("m_localization");
}

void RewardsScreen::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                       const std::string&) {
  std::shared_ptr<IRewardContext> context;
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(context);
  m_rewardContext = RequireRewards(context, true);
}

void RewardsScreen::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  Init(m_rewardContext->Rewards(), m_rewardContext->RewardsDeal());
}

// Keeps a copy of the rewards for PlayRarityAudio, then rebuilds the header, the background and
// the cards. Without a deal the header is emptied and the background takes the free deal's colour.
void RewardsScreen::Init(const std::vector<Reward>& rewards,
                         const std::shared_ptr<Items::Client::Engine::IShopDeal>& rewardsDeal) {
  m_rewards = rewards;
  if (auto* header = m_headerText.Get())
    header->SetText(rewardsDeal
                        ? (m_localization ? m_localization->GetLocalizedString(Table, rewardsDeal->Name())
                                          : rewardsDeal->Name())
                        : std::string());
  if (auto* background = m_backgroundImage.Get(); background && m_raritySettings) {
    ItemRarity rarity = ItemRarity::Common;
    // The condition is evaluated first, so TryGetDealRarity has filled in rarity before
    // GetBackgroundColor reads it. A deal without a rarity takes the same colour as no deal.
    background->SetColor(rewardsDeal &&
                                 Utils::Extensions::ExtensionMethods::TryGetDealRarity(*rewardsDeal, rarity)
                             ? m_raritySettings->GetBackgroundColor(rarity)
                             : m_raritySettings->FreeDeal().BackgroundColor);
  }
  auto* container = RewardsContainer.Get();
  auto* prototype = ItemCardTemplate.Get();
  if (!container) return;
  // The template may stand in the container: it is kept, and never shown itself.
  if (prototype) prototype->GetGameObject().SetActive(false);
  // Walks from the last child to the first, so with three children it visits 2, 1 and 0, and a
  // child that leaves the container does not shift those still to come.
  for (std::size_t i = container->ChildCount(); i-- > 0;) {
    auto& child = container->GetChild(i).GetGameObject();
    if (prototype && &child == &prototype->GetGameObject()) continue;
    // Gone from the layout at once, though destroyed at the frame's end.
    child.SetActive(false);
    GetWorld().Destroy(child);
  }
  // The handles point at the cards just destroyed, so they go even when no template or engine
  // service is there to make new ones.
  m_cards.clear();
  if (!prototype || !m_engine) return;
  for (const Reward& reward : m_rewards) {
    auto& card = m_engine->Instantiate(*prototype, container);
    // The template was switched off above, so its copy is switched on explicitly.
    card.GetGameObject().SetActive(true);
    ::ZibbleRaiders::UI::Loadout::ItemCardData data;
    data.Item = reward.Item;
    data.State = ::ZibbleRaiders::UI::Loadout::ItemCardState::Owned;
    card.Initialize(data, false, reward.DuplicateZibbleTokensAmount);
    m_cards.emplace_back(&card);
  }
}

// Picks one jingle for the whole list, that of the highest rarity by enum value. Items without a
// rarity component are passed over, and if none has one, the Common jingle is used. It reads the
// copy made by Init, so it does nothing before the screen has been filled.
void RewardsScreen::PlayRarityAudio() {
  if (m_rewards.empty()) return;
  ItemRarity highest = ItemRarity::Common;
  bool any = false;
  for (const Reward& reward : m_rewards) {
    std::shared_ptr<IItemRarityComponent> rarity;
    if (!reward.Item || !reward.Item->TryGetComponent(rarity) || !rarity) continue;
    // The flag lets the first rarity found replace the starting value whatever its rank; after
    // that only a higher one does.
    if (!any || static_cast<int>(rarity->Rarity()) > static_cast<int>(highest)) highest = rarity->Rarity();
    any = true;
  }
  // The jingles belong to the concrete settings class, not to the injected interface. Another
  // implementation makes the cast null and the screen stays silent.
  const auto* rarities = dynamic_cast<const Items::Settings::RaritySettings*>(m_raritySettings.get());
  if (!rarities || !m_uiAudio) return;
  const std::string jingle = rarities->GetJingle(highest);
  if (!jingle.empty()) m_uiAudio->PlayUIAudioEvent(jingle);
}

void RewardsScreen::Reflect(Zr::ClassBuilder<RewardsScreen>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.RewardsScreen")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&RewardsScreen::ItemCardTemplate>("ItemCardTemplate")
      .Field<&RewardsScreen::RewardsContainer>("RewardsContainer")
      .Field<&RewardsScreen::m_headerText>("m_headerText")
      .Field<&RewardsScreen::m_backgroundImage>("m_backgroundImage")
      .Inject<&RewardsScreen::m_localization>("m_localization")
      .Inject<&RewardsScreen::m_engine>("m_engine")
      .Inject<&RewardsScreen::m_raritySettings>("m_raritySettings")
      .Inject<&RewardsScreen::m_uiAudio>("m_uiAudio")
      .Method<&RewardsScreen::PlayRarityAudio>("PlayRarityAudio");
}

}  // namespace ZibbleRaiders::HSM::Rewards

namespace ZibbleRaiders::HSM::Rewards {

// Puts swapped ends back in order: a minimum of 0.4 with a maximum of 0.2 comes back as 0.2 and
// 0.4. The values are fractions of one slot's angle, as Spin multiplies them by the step.
std::pair<float, float> RewardWheelSpinSetting::GetAngleOffsets01() const {
  return {std::min(std::clamp(m_minAngleOffset01, 0.f, 0.5f), m_maxAngleOffset01),
          std::max(std::clamp(m_maxAngleOffset01, 0.f, 0.5f), m_minAngleOffset01)};
}

void RewardWheelSpinSetting::Reflect(Zr::ClassBuilder<RewardWheelSpinSetting>& c) {
  c.Name("ZibbleRaiders.UI.RewardWheel.RewardWheelSpinSetting")
      .Field<&RewardWheelSpinSetting::Overshoot>("Overshoot")
      .Field<&RewardWheelSpinSetting::SpinCurve>("SpinCurve")
      .Field<&RewardWheelSpinSetting::m_minAngleOffset01>("m_minAngleOffset01")
      .Field<&RewardWheelSpinSetting::m_maxAngleOffset01>("m_maxAngleOffset01");
}

// Eight slots give 45 degrees. The lower limit of 1 avoids a division by zero before the first
// spin has made any slot, when the result is 360.
float RewardWheelSpinner::GetAngleStepBetweenRewards() const noexcept {
  return 360.f / static_cast<float>(std::max<std::size_t>(1, m_slots.size()));
}

namespace {
// Accepts null, so callers can pass optional widgets unchecked.
void Show(Zr::Engine::Component* c, bool shown) {
  if (c) c->GetGameObject().SetActive(shown);
}
// Keeps the graphic's own alpha.
void Tint(Zr::Engine::UI::Image* image, const glm::vec4& color) {
  if (image) image->SetColor({color.r, color.g, color.b, image->Color().a});
}
}  // namespace

// Slots are reused from spin to spin, so the previous item's preview, class icon and quantity are
// hidden before the new ones are chosen. A null item stops after that reset, with a Common
// background. The rarity stored here is read again by the spinner to choose the win jingle.
void RewardWheelElement::Init(const Items::Client::Engine::IItemPtr& item, const glm::vec4& color) {
  m_item = item;
  m_rarity = ItemRarity::Common;
  if (m_raritySettings) Tint(m_background.Get(), m_raritySettings->GetBackgroundColor(ItemRarity::Common));
  Show(m_classIcon.Get(), false);
  Show(m_renderScene.Get(), false);
  Show(m_texturePreview.Get(), false);
  Show(m_quantityText.Get(), false);
  if (auto* animator = m_rewardAnimator.Get()) {
    // A trigger not used stays set: the last spin's win must not replay on this one.
    animator->ResetTrigger("GainReward");
    animator->SetTrigger("Idle");
  }
  if (!item) return;
  // Records that a model is shown, so that a currency texture is not laid over it further down.
  bool preview = false;
  std::shared_ptr<IModelPreviewComponent> model;
  if (auto* scene = m_renderScene.Get();
      scene && item->TryGetComponent(model) && model && !model->ModelPreview().empty()) {
    Show(scene, true);
    scene->SetStaticRenderScene(model->ModelPreview(), color);
    preview = true;
  }
  std::shared_ptr<IItemRarityComponent> rarity;
  std::shared_ptr<ICurrencyPreviewComponent> currency;
  // The item's own rarity comes first. The currency branch, with its texture, is reached only by
  // items without a rarity component.
  if (item->TryGetComponent(rarity) && rarity) {
    m_rarity = rarity->Rarity();
  } else if (item->TryGetComponent(currency) && currency) {
    // A currency has no fixed rarity: the amount decides, so the same currency can be coloured
    // differently in two slots.
    m_rarity = ICurrencyPreviewComponentExtensions::GetRarity(*currency, item->Quantity());
    if (auto* texture = m_texturePreview.Get(); texture && !preview) {
      texture->SetSprite(
          ICurrencyPreviewComponentExtensions::GetTexture(*currency, item->Quantity()).value_or(""));
      Show(texture, true);
    }
  }
  if (m_raritySettings) {
    // Replaces the Common tint set at the top, now that the item's rarity is known.
    Tint(m_background.Get(), m_raritySettings->GetBackgroundColor(m_rarity));
    Tint(m_glow.Get(), m_raritySettings->GetVfxColor(m_rarity));
    if (auto* icon = m_icon.Get()) {
      const std::string sprite = m_raritySettings->GetIcon(m_rarity);
      icon->SetSprite(sprite);
      Show(icon, !sprite.empty());
    }
  }
  std::shared_ptr<ISupportedClassesComponent> classes;
  if (auto* classIcon = m_classIcon.Get();
      classIcon && item->TryGetComponent(classes) && classes && !classes->SupportedClassesIcon().empty()) {
    classIcon->SetSprite(classes->SupportedClassesIcon());
    Show(classIcon, true);
  }
  if (auto* quantity = m_quantityText.Get()) {
    quantity->SetText(Utils::Extensions::ExtensionMethods::Format(item->Quantity()));
    // The class icon and the quantity exclude each other. This has to follow the class icon step,
    // because it reads whether that step switched the icon on.
    Show(quantity, !(m_classIcon.Get() && m_classIcon.Get()->GetGameObject().ActiveSelf()));
  }
}

// The mirror of the trigger handling in Init: a pending "Idle" is cleared first, so it cannot pull
// the animator back out of the win animation.
void RewardWheelElement::PlayGainRewardAnimation() {
  if (auto* animator = m_rewardAnimator.Get()) {
    animator->ResetTrigger("Idle");
    animator->SetTrigger("GainReward");
  }
}

void RewardWheelElement::Reflect(Zr::ClassBuilder<RewardWheelElement>& c) {
  c.Name("ZibbleRaiders.UI.RewardWheel.RewardWheelElement")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&RewardWheelElement::m_background>("m_background")
      .Field<&RewardWheelElement::m_renderScene>("m_renderScene")
      .Field<&RewardWheelElement::m_icon>("m_icon")
      .Field<&RewardWheelElement::m_classIcon>("m_classIcon")
      .Field<&RewardWheelElement::m_glow>("m_glow")
      .Field<&RewardWheelElement::m_texturePreview>("m_texturePreview")
      .Field<&RewardWheelElement::m_quantityText>("m_quantityText")
      .Field<&RewardWheelElement::m_rewardAnimator>("m_rewardAnimator")
      .Inject<&RewardWheelElement::m_raritySettings>("m_raritySettings");
}

// Fills the slots, ends any running spin, draws a setting, works out the final angle and enters
// the main phase; Update does the turning. rewardIndex is the position of the prize in slotItems.
// The callback runs when the wheel has settled, or is dropped if the wheel is switched off before
// that.
void RewardWheelSpinner::Spin(const std::vector<Items::Client::Engine::IItemPtr>& slotItems,
                              std::int32_t rewardIndex, std::function<void()> completed) {
  auto* source = m_slotTemplate.Get();
  if (!source) {
    // Without a template there is nothing to turn, so the caller is told at once that the spin is
    // over. OnStart and OnComplete are not raised in this case.
    if (completed) completed();
    return;
  }
  source->GetGameObject().SetActive(false);
  // The slots' services are filled as they are made.
  while (m_slots.size() < slotItems.size()) {
    // The pool grows and is never shrunk here; slots beyond the item count are switched off below.
    // Copies go under the template's own parent.
    auto& clone = m_engine ? m_engine->Instantiate(source->GetGameObject(), source->GetTransform().Parent())
                           : GetWorld().Instantiate(source->GetGameObject(), source->GetTransform().Parent());
    m_slots.emplace_back(clone.GetComponent<RewardWheelElement>());
  }
  const glm::vec4 color = m_teamColors ? m_teamColors->GetMainColor(m_teamId) : glm::vec4(1.f);
  for (std::size_t i = 0; i < m_slots.size(); ++i)
    if (auto* slot = m_slots[i].Get()) {
      slot->GetGameObject().SetActive(i < slotItems.size());
      if (i < slotItems.size()) slot->Init(slotItems[i], color);
    }
  // A spin that replaces a running one ends that one first: every start has one completion.
  if (IsSpinning()) Finish();
  // Has to come after the Finish above, which stops the background loop.
  StartBackgroundAudio();
  // Stored after the old spin was finished. Earlier, Finish would have called the new callback on
  // behalf of the old spin.
  m_completed = std::move(completed);
  m_rewardIndex = rewardIndex;
  m_speedMultiplier = 1.f;
  m_spedUp = false;
  m_correctionRaised = false;

  // Without settings a default one is used. Otherwise one is drawn evenly; the distribution
  // includes both ends, hence size minus 1.
  m_setting = m_spinSettings.empty() ? RewardWheelSpinSetting{}
                                     : m_spinSettings[std::uniform_int_distribution<std::size_t>(
                                           0, m_spinSettings.size() - 1)(m_random)];
  const auto [low, high] = m_setting.GetAngleOffsets01();
  const float u = std::uniform_real_distribution<float>(low, std::max(low, high))(m_random);
  // With 8 items the step is 45 degrees, and a draw of 0.4 gives an offset of -18. The wheel then
  // stops 18 degrees short of the prize's centre, still within the 22.5 degrees that belong to its
  // slot.
  const float step = 360.f / static_cast<float>(std::max<std::size_t>(1, slotItems.size()));
  float offset = -step * u;
  m_overshoot = 0.f;
  m_duration = m_spinDurationInSeconds;
  if (m_setting.Overshoot) {
    m_overshoot = m_overshoot01 * step;
    offset = std::min(offset, m_overshoot);
  } else {
    // No correction phase follows a spin without overshoot, so its time is added to the main
    // phase.
    m_duration += m_correctionDurationInSeconds;
  }
  // The angle at which the prize stands near the top. With 8 slots, a minimum length of 720, prize
  // index 3 and an offset of -18 it is 720 + 135 - 18 = 837 degrees.
  m_spinAngle = offset + m_minSpinLengthInAngles + step * static_cast<float>(rewardIndex);
  m_spinSeconds = 0.f;
  m_correction = 0.f;
  m_rotation = 0.f;
  // Puts the slots at their starting places now, rather than leaving them where the last spin
  // ended until the next Update.
  Place(0.f);
  m_phase = Phase::Main;
  // Raised last, so that handlers find the new spin fully set up.
  OnStart().Invoke();
}

// Does nothing on a wheel at rest. The factor stays until the next Spin sets it back to 1, and it
// speeds up the main phase, the correction and the lag. The end wait is shortened through m_spedUp
// instead, which counts only if it is set before that wait begins.
void RewardWheelSpinner::SpeedUpSpin() {
  if (!IsSpinning()) return;
  m_speedMultiplier = 21.f;
  m_spedUp = true;
}

// Measured against the main and correction durations together, whether or not the setting
// overshoots. A total of 0 counts as finished, which also avoids dividing by it.
float RewardWheelSpinner::SpinProgress01() const noexcept {
  const float whole = m_spinDurationInSeconds + m_correctionDurationInSeconds;
  return whole > 0 ? std::min(1.f, m_spinSeconds / whole) : 1.f;
}

// The wheel follows its target with a lag (a fraction of the gap each frame), as a rotation
// interpolated towards another does.
void RewardWheelSpinner::TurnTowards(float target, float dt) {
  // At normal speed and a frame of 0.02 seconds the factor is 0.06, so a gap of 100 degrees closes
  // by 6. Sped up it would be 1.26; the limit of 1 makes the wheel land on the target instead of
  // passing it.
  m_rotation += (target - m_rotation) * std::min(1.f, dt * m_speedMultiplier * 3.f);
  Place(m_rotation);
}

// Advances one phase per call at most: Main, then Correction if the setting overshoots, then
// EndWait, then Idle.
void RewardWheelSpinner::Update() {
  const float dt = GetWorld().Time().DeltaTime;
  const auto curve = [this](float t) { return m_setting.SpinCurve.Evaluate(t); };
  switch (m_phase) {
    case Phase::Idle:
      return;
    case Phase::Main: {
      // Tested before the time advances, so the frame that reaches the full duration still turns
      // the wheel with t at 1, and the phase changes one update later.
      const bool last = m_spinSeconds >= m_duration;
      if (!last) m_spinSeconds = std::min(m_spinSeconds + m_speedMultiplier * dt, m_duration);
      const float t = m_duration > 0 ? m_spinSeconds / m_duration : 1.f;
      // The curve scales the whole way including the overshoot, which is 0 for settings without
      // one.
      TurnTowards((m_spinAngle + m_overshoot) * curve(t), dt);
      // One more update once the main phase is over, then the correction or the end.
      if (last) {
        if (m_setting.Overshoot) {
          m_phase = Phase::Correction;
        } else {
          BeginEndWait();
        }
      }
      return;
    }
    case Phase::Correction: {
      const bool last = m_correction >= 1.f;
      // Plays the curve backwards, so the overshoot shrinks as m_correction goes from 0 to 1. With
      // a linear curve and an overshoot of 20 degrees, a correction of 0.25 aims 15 degrees past
      // the final angle.
      TurnTowards(m_spinAngle + curve(1.f - std::min(1.f, m_correction)) * m_overshoot, dt);
      if (last) {
        BeginEndWait();
        return;
      }
      const float step = m_speedMultiplier * dt;
      m_correction += step;
      m_spinSeconds += step;
      // Raised once per spin, past the halfway point. The check follows the addition, so a long
      // frame that jumps from 0.3 past 1 still raises it.
      if (!m_correctionRaised && m_correction > 0.5f) {
        m_correctionRaised = true;
        StartCorrection.Invoke();
      }
      return;
    }
    case Phase::EndWait:
      // The wheel lags its target; it goes on settling and stands exactly on the prize at the
      // end, so that it never shows a neighbour of what was won.
      TurnTowards(m_spinAngle, dt);
      // Counts plain frame time, without the speed factor.
      m_endWait -= dt;
      if (m_endWait <= 0.f) {
        m_rotation = m_spinAngle;
        Place(m_rotation);
        // Last action of the phase: the callbacks may start another spin, whose state must not be
        // touched afterwards.
        Finish();
      }
      return;
  }
}

// Sets the phase and the wait before looking for the prize slot, so the spin still ends in due
// time when that slot is missing and the jingle and animation are skipped.
void RewardWheelSpinner::BeginEndWait() {
  m_phase = Phase::EndWait;
  m_endWait = m_spedUp ? 0.25f : 1.f;
  // The loop is silenced before the prize jingle plays.
  StopBackgroundAudio();
  const std::size_t prize = static_cast<std::size_t>(std::max(0, m_rewardIndex));
  auto* slot = prize < m_slots.size() ? m_slots[prize].Get() : nullptr;
  if (!slot) return;
  // The jingles are the client's own rarity settings'.
  const auto* rarities = dynamic_cast<const Items::Settings::RaritySettings*>(m_raritySettings.get());
  if (rarities && m_uiAudio) {
    const std::string jingle = rarities->GetJingle(slot->Rarity());
    if (!jingle.empty()) m_uiAudio->PlayUIAudioEvent(jingle);
  }
  // Drawn over its neighbours while it grows.
  slot->GetTransform().SetAsLastSibling();
  slot->PlayGainRewardAnimation();
}

void RewardWheelSpinner::StartBackgroundAudio() {
  // The member holds a single loop handle, so the old loop must be stopped before the handle is
  // overwritten.
  StopBackgroundAudio();
  if (m_uiAudio && !m_backgroundAudio.empty())
    m_backgroundLoop = m_uiAudio->PlayUIAudioLoop(m_backgroundAudio);
}

void RewardWheelSpinner::StopBackgroundAudio() {
  // A handle of 0 means that no loop is playing. It is cleared as it is read, so the repeated
  // calls from the end wait, Finish, OnDisable and OnDestroy stop a loop just once.
  if (const std::uint64_t loop = std::exchange(m_backgroundLoop, 0); loop != 0 && m_uiAudio)
    m_uiAudio->StopUIAudioLoop(loop);
}

void RewardWheelSpinner::Finish() {
  StopBackgroundAudio();
  // The wheel is idle before anyone is told, so a callback that starts a spin is not taken for one
  // that replaces a running spin.
  m_phase = Phase::Idle;
  OnComplete().Invoke();
  // The callback is moved out of the member before it runs, so a new spin started inside it can
  // store its own.
  if (auto completed = std::exchange(m_completed, {})) completed();
}

// A wheel switched off mid-spin still ends its spin, so the music does not stay lowered and its
// loop does not play on behind the next screen.
void RewardWheelSpinner::OnDisable() {
  StopBackgroundAudio();
  if (IsSpinning()) {
    m_phase = Phase::Idle;
    // Unlike Finish, this drops the caller's callback: listeners of OnComplete hear the end, but
    // the screen is not sent to its exit by a wheel that was switched off.
    m_completed = {};
    OnComplete().Invoke();
  }
}

void RewardWheelSpinner::OnDestroy() { StopBackgroundAudio(); }

// The prize slot ends at the top: slot i sits at its angle minus the wheel's turn.
void RewardWheelSpinner::Place(float angle) {
  const std::size_t count = m_slots.size();
  for (std::size_t i = 0; i < count; ++i) {
    auto* slot = m_slots[i].Get();
    if (!slot) continue;
    auto* rect = dynamic_cast<Zr::Engine::RectTransform*>(&slot->GetTransform());
    if (!rect) continue;
    // 90 degrees is the top, and slots follow counter-clockwise: of 8 slots, slot 2 starts at 180,
    // on the left. A growing angle turns the wheel clockwise, so slot 2 reaches the top at 90. In
    // the example of 837 degrees, slot 3 ends at 108, 18 degrees from the top.
    const float degrees = 90.f + 360.f * static_cast<float>(i) / static_cast<float>(count) - angle;
    const float radians = degrees * 3.14159265f / 180.f;
    rect->SetAnchoredPosition({m_radius * std::cos(radians), m_radius * std::sin(radians)});
  }
}

// Several reflected names differ from their members: m_minSpinLengthInAngles is known as
// "MinSpinLengthInAngles". Renaming a member leaves its reflected name alone; changing the string
// does not.
void RewardWheelSpinner::Reflect(Zr::ClassBuilder<RewardWheelSpinner>& c) {
  c.Name("ZibbleRaiders.UI.RewardWheel.RewardWheelSpinner")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&RewardWheelSpinner::m_slotTemplate>("m_slotTemplate")
      .Field<&RewardWheelSpinner::m_radius>("m_radius")
      .Field<&RewardWheelSpinner::m_slotCount>("m_slotCount")
      .Field<&RewardWheelSpinner::m_minSpinLengthInAngles>("MinSpinLengthInAngles")
      .Field<&RewardWheelSpinner::m_spinDurationInSeconds>("SpinDurationInSeconds")
      .Field<&RewardWheelSpinner::m_correctionDurationInSeconds>("CorrectionDurationInSeconds")
      .Field<&RewardWheelSpinner::m_spinSettings>("SpinSettings")
      .Field<&RewardWheelSpinner::m_overshoot01>("Overshoot01")
      .Field<&RewardWheelSpinner::m_intervalOfValuableItems>("IntervalOfValuableItems")
      .Field<&RewardWheelSpinner::m_chanceForCheapSlotToBeValuable>("ChanceForCheapSlotToBeValuable")
      .Field<&RewardWheelSpinner::m_teamId>("m_teamId")
      .Field<&RewardWheelSpinner::m_backgroundAudio>("m_backgroundAudio")
      .Inject<&RewardWheelSpinner::m_teamColors>("m_teamColors")
      .Inject<&RewardWheelSpinner::m_engine>("m_engine")
      .Inject<&RewardWheelSpinner::m_raritySettings>("m_raritySettings")
      .Inject<&RewardWheelSpinner::m_uiAudio>("m_uiAudio")
      .Method<&RewardWheelSpinner::SpeedUpSpin>("SpeedUpSpin");
}

void RewardWheelIndicatorSetting::Reflect(Zr::ClassBuilder<RewardWheelIndicatorSetting>& c) {
  c.Name("ZibbleRaiders.UI.RewardWheel.RewardWheelIndicatorSetting")
      .Field<&RewardWheelIndicatorSetting::NormalizedAngleStart>("NormalizedAngleStart")
      .Field<&RewardWheelIndicatorSetting::StartAngle>("StartAngle")
      .Field<&RewardWheelIndicatorSetting::PlayMelody>("PlayMelody");
}

// Gives the position within one slot as a fraction from 0 to 1. A rotation of -837 with a step of
// 45 and an offset of 0.5 reads back as 243, becomes 265.5 with the offset, leaves 40.5 within the
// step and returns 0.9.
float RewardWheelIndicator::NormalizedAngle(float wheelRotation, float step, float offset01) {
  if (step <= 0.f) return 0.f;
  // The wheel's rotation as an angle of 0 to 360 degrees, as a rotation reads it back.
  float euler = std::fmod(wheelRotation, 360.f);
  if (euler < 0.f) euler += 360.f;
  float a = std::fmod(euler + step * offset01, step);
  if (a < 0.f) a += step;
  return a / step;
}

// Finds the last entry whose start has been reached, so the list must be sorted by start. With
// starts of 0, 0.3 and 0.8, an angle of 0.5 gives index 1. Before the first start, and for an
// empty list, the result is 0, so callers check for empty before indexing.
std::size_t RewardWheelIndicator::CurrentSetting(const std::vector<RewardWheelIndicatorSetting>& sorted,
                                                 float normalizedAngle) {
  std::size_t current = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i].NormalizedAngleStart <= normalizedAngle) current = i;
  return current;
}

// Blends linearly between the current entry's angle and the next one's. With 10 degrees at 0.2 and
// 30 degrees at 0.6, an angle of 0.3 is a quarter of the way and gives 15.
float RewardWheelIndicator::PointerAngle(const std::vector<RewardWheelIndicatorSetting>& sorted,
                                         float normalizedAngle) {
  if (sorted.empty()) return 0.f;
  const std::size_t current = CurrentSetting(sorted, normalizedAngle);
  const RewardWheelIndicatorSetting& from = sorted[current];
  const RewardWheelIndicatorSetting& to = sorted[(current + 1) % sorted.size()];
  // For the last entry this is negative, as from 0.8 back to 0, and the clamp then holds t at 0. A
  // single entry is its own successor, with a span of 0.
  const float span = to.NormalizedAngleStart - from.NormalizedAngleStart;
  // The last stretch runs to the first one's start past the wrap: it holds its own angle.
  const float t =
      span != 0.f ? std::clamp((normalizedAngle - from.NormalizedAngleStart) / span, 0.f, 1.f) : 0.f;
  return from.StartAngle + (to.StartAngle - from.StartAngle) * t;
}

void RewardWheelIndicator::Begin() {
  m_begun = true;
  // CurrentSetting relies on this order. The sort is stable, so entries with equal starts keep
  // their listed order and the later one is chosen.
  std::stable_sort(IndicatorSettings.begin(), IndicatorSettings.end(),
                   [](const RewardWheelIndicatorSetting& a, const RewardWheelIndicatorSetting& b) {
                     return a.NormalizedAngleStart < b.NormalizedAngleStart;
                   });
  if (auto* spinner = Spinner.Get()) {
    spinner->StartCorrection += Zr::Delegate<void()>::Bind<&RewardWheelIndicator::PlayNextMelody>(this);
    // Remembered apart from Spinner, so that OnDestroy unsubscribes from the very wheel subscribed
    // to here, even if the field has changed since.
    m_subscribedTo = spinner;
  }
}

// Finds where the pointer stands within the passing slot, plays notes, then tilts the pointer.
// Early in a spin the notes are paced by a timer; later each change of setting can sound one.
void RewardWheelIndicator::LateUpdate() {
  if (!m_begun) Begin();
  auto* spinner = Spinner.Get();
  if (!spinner || IndicatorSettings.empty()) return;
  m_angleStep = spinner->GetAngleStepBetweenRewards();
  // The wheel turns clockwise: its rotation about the screen axis is the negative of its turn.
  m_normalizedAngle = NormalizedAngle(-spinner->Rotation(), m_angleStep, Offset01);
  const std::size_t current = CurrentSetting(IndicatorSettings, m_normalizedAngle);

  const auto& time = GetWorld().Time();
  // The paced part lasts while the spin's progress is below FakeMelodyProgress01.
  if (spinner->IsSpinning() && FakeMelodyProgress01 > spinner->SpinProgress01()) {
    m_fakeMelodyTimer += time.DeltaTime;
    // Catches up after a long frame: with an interval of 0.1 and 0.25 on the timer, two notes play
    // and 0.05 is carried over. The test for a positive interval keeps the loop from running
    // forever.
    while (FakeMelodyInterval > 0.f && m_fakeMelodyTimer > FakeMelodyInterval) {
      m_fakeMelodyTimer -= FakeMelodyInterval;
      PlayNextMelody();
      m_previousFakeMelodyTime = time.Time;
    }
  } else {
    m_fakeMelodyTimer = 0.f;
    // The previous setting is not updated during the paced part, so the first comparison after it
    // can already find a change.
    if (m_previousSetting != current) {
      // The first value ever seen has nothing to be compared with, so it is stored without a note.
      const bool first = !m_previousSetting.has_value();
      m_previousSetting = current;
      // A border passing sounds its note, unless a paced note has only just played; the pointer
      // standing still on the wheel at rest plays nothing.
      if (!first && spinner->IsSpinning() && IndicatorSettings[current].PlayMelody &&
          (m_previousFakeMelodyTime < 0.0 || time.Time - m_previousFakeMelodyTime > 0.1))
        PlayNextMelody();
    }
  }
  m_angle = PointerAngle(IndicatorSettings, m_normalizedAngle);
  GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(m_angle), glm::vec3(0.f, 0.f, 1.f)));
}

void RewardWheelIndicator::PlayNextMelody() {
  if (m_melodies.empty()) return;
  // Cycles through the list: with three melodies, the fourth note is the first melody again. The
  // empty check above keeps the remainder from dividing by zero.
  const std::string& melody = m_melodies[static_cast<std::size_t>(m_melodyIndex) % m_melodies.size()];
  ++m_melodyIndex;
  if (m_uiAudio) m_uiAudio->PlayUIAudioEvent(melody);
}

void RewardWheelIndicator::OnDestroy() {
  if (auto* spinner = m_subscribedTo.Get())
    spinner->StartCorrection -= Zr::Delegate<void()>::Bind<&RewardWheelIndicator::PlayNextMelody>(this);
}

void RewardWheelIndicator::Reflect(Zr::ClassBuilder<RewardWheelIndicator>& c) {
  c.Name("ZibbleRaiders.UI.RewardWheel.RewardWheelIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&RewardWheelIndicator::Spinner>("Spinner")
      .Field<&RewardWheelIndicator::IndicatorSettings>("IndicatorSettings")
      .Field<&RewardWheelIndicator::Offset01>("Offset01")
      .Field<&RewardWheelIndicator::FakeMelodyProgress01>("FakeMelodyProgress01")
      .Field<&RewardWheelIndicator::FakeMelodyInterval>("FakeMelodyInterval")
      .Field<&RewardWheelIndicator::m_melodies>("m_melodies")
      .Inject<&RewardWheelIndicator::m_uiAudio>("m_uiAudio");
}

void RewardWheelScreen::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                           const std::string&) {
  std::shared_ptr<IRewardContext> context;
  auto* provider = binding.ContextProvider();
  if (provider) provider->TryGetContext(context);
  m_rewardContext = RequireRewards(context, true);
  // Both contexts are required, and failing here means OnStateEntered can use them unchecked.
  if (!provider || !provider->TryGetContext(m_wheelContext) || !m_wheelContext)
    throw Zr::AssertionFailedException("Unable to retrieve IRewardWheelContext");
}

// Shows the spins left and the deal's title, sorts the deal's items into pools, fills the slots
// from them, puts the prize in one and starts the spin. A missing deal, an empty chance list or an
// empty reward list throws.
void RewardWheelScreen::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  // Marks this visit to the state. The spin's callback compares it, so a completion that arrives
  // after the state was left or entered again is ignored.
  const std::uint64_t entry = ++m_entry;
  auto* spinner = m_spinner.Get();
  const auto& rewards = m_rewardContext->Rewards();
  const std::int32_t spinIndex = std::max(0, m_rewardContext->SpinIndex());
  const std::int32_t left = m_rewardContext->RewardCount() - spinIndex - 1;
  if (auto* spins = m_spinsText.Get()) {
    // With 3 rewards and index 0 the text shows 2 left; at index 2 no further spin remains and it
    // is hidden.
    spins->GetGameObject().SetActive(m_rewardContext->RewardCount() - spinIndex > 1);
    spins->SetText(m_localization ? m_localization->Format(Table, "SpinsLeftAmount", left)
                                  : std::to_string(left));
  }
  auto deal = m_wheelContext->WheelDeal();
  if (!deal) throw Zr::AssertionFailedException("IRewardWheelContext.WheelDeal is null");
  if (auto* title = m_titleText.Get())
    title->SetText(m_localization ? m_localization->GetLocalizedString(Table, deal->Name()) : deal->Name());
  std::vector<std::shared_ptr<Items::Client::Engine::IChanceItem>> chances;
  deal->TryGetChanceItems<Items::ItemImplementers::RewardWheelImplementer>(chances);
  if (chances.empty()) throw Zr::AssertionFailedException("No chance items in '" + deal->Name() + "'");
  if (rewards.empty()) throw Zr::AssertionFailedException("rewards is null or empty");
  if (!spinner) {
    // Without a wheel the state leaves at once, so the flow does not get stuck on it.
    OnExitState("Exit");
    return;
  }
  // The pools by rarity: the cheap ones (the first 5 commons, 8 uncommons and 8 rares) shuffled,
  // the valuable ones in deal order. A currency counts by the band of its quantity.
  std::vector<Items::Client::Engine::IItemPtr> commons, uncommons, rares, valuable;
  for (const auto& chance : chances) {
    const auto& item = chance ? chance->Item() : nullptr;
    if (!item) continue;
    std::shared_ptr<ICurrencyPreviewComponent> currency;
    std::shared_ptr<IItemRarityComponent> rarity;
    // The currency's band is preferred to a rarity component, and items with neither are left out
    // of the pools.
    const bool byBand = item->TryGetComponent(currency) && currency;
    if (!byBand && !(item->TryGetComponent(rarity) && rarity)) continue;
    const ItemRarity r = byBand ? ICurrencyPreviewComponentExtensions::GetRarity(*currency, item->Quantity())
                                : rarity->Rarity();
    if (r == ItemRarity::Common && commons.size() < 5) commons.push_back(item);
    if (r == ItemRarity::Uncommon && uncommons.size() < 8) uncommons.push_back(item);
    if (r == ItemRarity::Rare && rares.size() < 8) rares.push_back(item);
    // A currency enters the valuable pool only in the Legendary band; in the Epic or Mythic band
    // it goes into no pool.
    if (r == ItemRarity::Legendary || (!byBand && (r == ItemRarity::Epic || r == ItemRarity::Mythic)))
      valuable.push_back(item);
  }
  std::vector<Items::Client::Engine::IItemPtr> cheap;
  for (const auto* pool : {&commons, &uncommons, &rares})
    for (const auto& item : *pool)
      if (std::find(cheap.begin(), cheap.end(), item) == cheap.end()) cheap.push_back(item);
  // The generator has the platform's default seed.
  std::mt19937 random;
  // The same generator serves the shuffle, the fill and the prize position, in that order, so one
  // more draw anywhere changes what follows.
  UI::RewardWheel::ShuffleArray(cheap, random);
  // An index past the end wraps: index 4 of 3 rewards gives reward 1. The list was checked for
  // empty above, so the remainder is defined.
  const auto& prize = rewards[static_cast<std::size_t>(spinIndex) % rewards.size()].Item;
  // Gives the fill at least one item to work with when no chance item fitted a pool.
  if (cheap.empty() && valuable.empty()) cheap.push_back(prize);
  UI::RewardWheel::WheelSlotFill<Items::Client::Engine::IItemPtr> fill(
      cheap, valuable, spinner->m_intervalOfValuableItems, spinner->m_chanceForCheapSlotToBeValuable);
  // The positions in both pools are kept on the spinner between visits, so the next wheel goes on
  // from where this one stopped.
  fill.SetPositions(spinner->m_cheapItemIndex, spinner->m_valuableItemIndex);
  const std::int32_t slots = std::max(1, spinner->m_slotCount);
  std::vector<Items::Client::Engine::IItemPtr> items = fill.Fill(slots, random);
  std::tie(spinner->m_cheapItemIndex, spinner->m_valuableItemIndex) = fill.Positions();
  // The last slot is never the prize.
  const std::int32_t rewardIndex =
      std::uniform_int_distribution<std::int32_t>(0, std::max(0, slots - 2))(random);
  // Replaces what the fill chose for that slot. With 8 slots the index lies from 0 to 6; with a
  // single slot it is 0.
  items[static_cast<std::size_t>(rewardIndex)] = prize;
  spinner->Spin(items, rewardIndex, [this, entry] {
    if (entry == m_entry) OnExitState("Exit");
  });
}

// Makes the number held by a running spin's callback out of date, so that spin can no longer
// trigger an exit.
void RewardWheelScreen::OnStateExit(Kelvora::HSM::IExitPoint*) { ++m_entry; }

void RewardWheelScreen::Reflect(Zr::ClassBuilder<RewardWheelScreen>& c) {
  c.Name("ZibbleRaiders.UI.RewardWheel.RewardWheelScreen")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&RewardWheelScreen::m_spinner>("m_spinner")
      .Field<&RewardWheelScreen::m_spinsText>("m_spinsText")
      .Field<&RewardWheelScreen::m_titleText>("m_titleText")
      .Inject<&RewardWheelScreen::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::HSM::Rewards
