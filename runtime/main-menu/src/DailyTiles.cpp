#include "ZibbleRaiders/UI/MainMenu/DailyTiles.h"

#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemComponents.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemImplementers.h>
#include <ZibbleRaiders/UI/Rewards/DailyLoginBonus.h>
#include <Zr/Log.h>

namespace ZibbleRaiders::UI::DailyLoginBonus {

namespace ClientEngine = Items::Client::Engine;

void DailyLoginBonusElement::Start() {
  if (m_localization && !m_listening) {
    m_localization->SelectedLocaleChanged +=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&DailyLoginBonusElement::OnLocaleChanged>(this);
    m_listening = true;
  }
}

void DailyLoginBonusElement::OnDestroy() {
  if (m_listening)
    m_localization->SelectedLocaleChanged -=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&DailyLoginBonusElement::OnLocaleChanged>(this);
  m_listening = false;
}

void DailyLoginBonusElement::RefreshName() {
  auto* text = m_eventNameText.Get();
  if (!text || m_localizationEntry.empty()) return;
  text->SetText(m_localization && m_localization->HasEntry("General", m_localizationEntry)
                    ? m_localization->GetLocalizedString("General", m_localizationEntry)
                    : m_localizationEntry);
}

void DailyLoginBonusElement::SetData(IDailyLoginBonusContext& context) {
  if (!context.IsAvailable()) {
    GetGameObject().SetActive(false);
    return;
  }
  GetGameObject().SetActive(true);
  m_localizationEntry = context.EventName().value_or(std::string());
  RefreshName();
  if (auto* image = m_renderSceneImage.Get()) image->GetGameObject().SetActive(false);
  auto* reward = m_rewardImage.Get();
  if (reward) reward->GetGameObject().SetActive(false);
  const auto& deals = context.Deals();
  ClientEngine::Sequence<ClientEngine::IItemPtr> items;
  if (deals.empty() || !deals.back() ||
      !deals.back()->TryGetItems<Items::ItemImplementers::RewardWheelImplementer>(items))
    return;
  const auto list = items.ToVector();
  if (list.empty() || !list.front()) return;
  // Model previews need the item preview scenes; a currency shows its picture for the amount.
  std::shared_ptr<::IModelPreviewComponent> model;
  if (list.front()->TryGetComponent(model) && model && !model->ModelPreview().empty()) return;
  std::shared_ptr<::ICurrencyPreviewComponent> currency;
  if (!reward || !list.front()->TryGetComponent(currency) || !currency) return;
  const auto sprite = ::ICurrencyPreviewComponentExtensions::GetTexture(*currency, list.front()->Quantity());
  if (!sprite) return;
  reward->SetSprite(*sprite);
  reward->GetGameObject().SetActive(true);
}

void DailyLoginBonusElement::Reflect(Zr::ClassBuilder<DailyLoginBonusElement>& c) {
  c.Name("ZibbleRaiders.UI.DailyLoginBonus.DailyLoginBonusElement")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&DailyLoginBonusElement::m_eventNameText>("m_eventNameText")
      .Field<&DailyLoginBonusElement::m_renderSceneImage>("m_renderSceneImage")
      .Field<&DailyLoginBonusElement::m_rewardImage>("m_rewardImage")
      .Inject<&DailyLoginBonusElement::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI::DailyLoginBonus
