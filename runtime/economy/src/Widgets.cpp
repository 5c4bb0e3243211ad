// The price button, the medal bar, the token counter and the class experience line.
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"

#include <cmath>

#include <fmt/format.h>

#include <Engine/RectTransform.h>

#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/MatchRewards/ClassXP.h"
#include "ZibbleRaiders/UI/UIHelper.h"

namespace ZibbleRaiders::UI::Store {

using Items::Client::Engine::InventoryChangedHandler;
namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

// ---- PurchaseButton ----

void PurchaseButton::SetPrice(std::int32_t price, bool canAfford) {
  // Text and plus icon are looked up separately, and a missing one is skipped while the rest of
  // the button still updates.
  if (Zr::Engine::UI::Text* text = m_text.Get()) {
    text->SetText(std::to_string(price));
    text->SetColor(canAfford ? m_defaultTextColor : m_invalidTextColor);
  }
  if (Zr::Engine::GameObject* plus = m_plusIcon.Get()) plus->SetActive(!canAfford);
  // The two calls take opposite flags, so a change of affordability removes one style as it adds
  // the other.
  EnableInClassList(m_defaultState, canAfford);
  EnableInClassList(m_invalidState, !canAfford);
  // The price's width changed: lay its row out now, not next frame.
  if (Zr::Engine::UI::Text* text = m_text.Get())
    if (auto* parent = dynamic_cast<Zr::Engine::RectTransform*>(text->GetTransform().Parent()))
      parent->ForceUpdateLayout();
}

void PurchaseButton::Reflect(Zr::ClassBuilder<PurchaseButton>& c) {
  c.Name("ZibbleRaiders.UI.Store.PurchaseButton")
      .Base<UIStyleButton>()
      .Field<&PurchaseButton::m_defaultState>("m_defaultState")
      .Field<&PurchaseButton::m_invalidState>("m_invalidState")
      .Field<&PurchaseButton::m_defaultTextColor>("m_defaultTextColor")
      .Field<&PurchaseButton::m_invalidTextColor>("m_invalidTextColor")
      .Field<&PurchaseButton::m_text>("m_text")
      .Field<&PurchaseButton::m_plusIcon>("m_plusIcon");
}

// ---- InventoryWidget ----

void InventoryWidget::OnEnable() {
  // The flag keeps a repeated enable from subscribing twice. The refresh below runs on every
  // enable, because changes made while the widget was disabled were not heard.
  if (m_itemService && !m_subscribed) {
    m_itemService->SubscribeInventoryUpdated(
        InventoryChangedHandler::Bind<&InventoryWidget::OnInventoryUpdated>(this));
    m_subscribed = true;
  }
  if (m_itemService) Refresh();
}

// The flag is set only after subscribing through the service, so no separate null test is needed
// here. The binding names the same method and object as in OnEnable, which is what identifies the
// handler to remove.
void InventoryWidget::OnDisable() {
  if (!m_subscribed) return;
  m_itemService->UnsubscribeInventoryUpdated(
      InventoryChangedHandler::Bind<&InventoryWidget::OnInventoryUpdated>(this));
  m_subscribed = false;
}

void InventoryWidget::Reflect(Zr::ClassBuilder<InventoryWidget>& c) {
  c.Name("ZibbleRaiders.UI.Store.InventoryWidget")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Abstract()
      .Inject<&InventoryWidget::m_itemService>("m_itemService");
}

// ---- MayhemMedalBar ----

void MayhemMedalBar::Initialize(const Items::Client::Engine::IShopDeal& deal) {
  // The target is stored even when the service is not injected yet; the bar is then drawn by a
  // later Refresh, such as the one in OnEnable.
  m_maxAmount = ExtensionMethods::GetMayhemMedalPrice(deal, "default", true);
  if (m_itemService) Refresh();
}

void MayhemMedalBar::Initialize(std::int32_t maxAmount) {
  m_maxAmount = maxAmount;
  if (m_itemService) Refresh();
}

void MayhemMedalBar::ShowText(bool show) {
  if (Zr::Engine::UI::Text* text = m_counterText.Get()) text->GetGameObject().SetActive(show);
}

// Uses the item service without a test, so callers check it first, as Initialize and OnEnable do.
void MayhemMedalBar::Refresh() {
  const std::int32_t medals = Extensions::GetMayhemMedals(*m_itemService);
  // Both numbers become floats before the division, since 30 / 120 in integers would be 0 instead
  // of 0.25. A target of 0 shows an empty bar rather than dividing by zero. The ratio is not
  // capped here: 150 medals for a target of 120 pass 1.25 to the slider and show "150/120".
  if (Zr::Engine::UI::Slider* slider = m_slider.Get())
    slider->SetValue(m_maxAmount == 0 ? 0.0f : static_cast<float>(medals) / static_cast<float>(m_maxAmount));
  if (Zr::Engine::UI::Text* text = m_counterText.Get())
    text->SetText(fmt::format("{0}/{1}", medals, m_maxAmount));
}

void MayhemMedalBar::Reflect(Zr::ClassBuilder<MayhemMedalBar>& c) {
  c.Name("ZibbleRaiders.UI.Store.MayhemMedalBar")
      .Base<InventoryWidget>()
      .Field<&MayhemMedalBar::m_slider>("m_slider")
      .Field<&MayhemMedalBar::m_counterText>("m_counterText");
}

// ---- ZibbleTokensCounter ----

void ZibbleTokensCounter::Refresh() {
  if (Zr::Engine::UI::Text* text = m_counterText.Get())
    text->SetText(ExtensionMethods::Format(Extensions::GetZibbleTokens(*m_itemService)));
}

void ZibbleTokensCounter::Reflect(Zr::ClassBuilder<ZibbleTokensCounter>& c) {
  c.Name("ZibbleRaiders.UI.Store.ZibbleTokensCounter")
      .Base<InventoryWidget>()
      .Field<&ZibbleTokensCounter::m_counterText>("m_counterText");
}

}  // namespace ZibbleRaiders::UI::Store

namespace ZibbleRaiders::UI::MatchRewards {

// Call this before RewardSequence, which reads the lock flag and total stored here. A locked class
// returns early with the previous total still in place; that does no harm, because the sequence
// tests the lock first.
void ClassXP::Init(std::int32_t totalExp, bool isMaxLevel, bool locked) {
  m_locked = locked;
  if (Zr::Engine::GameObject* lock = m_lockIcon.Get()) lock->SetActive(locked);
  Zr::Engine::UI::Text* text = m_expText.Get();
  if (text) text->GetGameObject().SetActive(!locked);
  if (locked) return;
  m_totalExp = totalExp;
  if (text) text->SetText(isMaxLevel ? "MAX" : "+ 0 XP");
}

// The duration grows with the amount but levels off at 5, so large rewards do not count up
// endlessly. For 1000 the result is 5 * (1 - e^-0.1), about 0.48; for 10000 it is about 3.16. Zero
// and negative amounts take no time.
float ClassXP::CalculateTallyDuration(std::int32_t exp) {
  if (exp <= 0) return 0.0f;
  return static_cast<float>(5.0 * (1.0 - std::exp(-static_cast<double>(exp) * 0.0001)));
}

// With a locked class or nothing earned the routine ends at once, leaving the text as Init set it.
// Otherwise it counts from 0 to the total, continuing from the "+ 0 XP" that Init shows below the
// maximum level.
Zr::Engine::Routine ClassXP::RewardSequence() {
  if (m_locked || m_totalExp == 0) co_return;
  co_await Utils::UI::UIHelper::TallyRoutine(m_expText, 0, m_totalExp, CalculateTallyDuration(m_totalExp),
                                             "+ {0} XP");
}

void ClassXP::Reflect(Zr::ClassBuilder<ClassXP>& c) {
  c.Name("ZibbleRaiders.UI.MatchRewards.ClassXP")
      .Base<Zr::Engine::Behaviour>()
      .Field<&ClassXP::m_expText>("m_expText")
      .Field<&ClassXP::m_lockIcon>("m_lockIcon");
}

}  // namespace ZibbleRaiders::UI::MatchRewards
