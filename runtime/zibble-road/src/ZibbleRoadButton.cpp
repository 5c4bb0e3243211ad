/*
 * Keeps the road button in step with the player's progress by reading the road afresh each time
 * the button is enabled. Refresh settles on one choice of the current block and hands its item to
 * the item view and its deal to the medal bar. A road that is completed, has nothing to choose or
 * cannot be read switches the button to its completed look instead.
 */
#include "ZibbleRaiders/UI/ZibbleRoad/ZibbleRoadButton.h"

#include <exception>

#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::UI::ZibbleRoad {

void ZibbleRoadButton::OnEnable() { Refresh(); }

void ZibbleRoadButton::ShowCompleted(bool completed) {
  if (auto* character = m_tutorialCharacter.Get()) character->SetActive(completed);
  if (auto* hourglass = m_hourglass.Get()) hourglass->SetActive(completed);
  if (auto* view = m_itemView.Get()) view->GetGameObject().SetActive(!completed);
  if (auto* bar = m_medalBar.Get()) bar->ShowText(!completed);
}

void ZibbleRoadButton::Refresh() {
  // Reset first, so that no early return below leaves a choice from the previous refresh.
  m_choice = {};
  if (!m_itemService || !m_utility) return;
  Extensions::ZibbleRoadData road;
  try {
    road = Extensions::GetZibbleRoad(*m_itemService, *m_utility);
  } catch (const std::exception& e) {
    // A road the game data and deals do not agree on: the menu stays usable.
    Zr::LogError(std::string("The road button cannot read the road: ") + e.what());
    ShowCompleted(true);
    return;
  }
  const UserZibbleRoadBlock* block = road.CurrentBlock();
  if (road.IsCompleted() || !block || block->Choices.empty()) {
    ShowCompleted(true);
    return;
  }
  ShowCompleted(false);
  // The first choice is the default, and it stays when nothing is selected or the stored id is not
  // in this block.
  m_choice = block->Choices.front();
  if (const auto selected = m_utility->GetSelectedZibbleRoadChoice())
    for (const ZibbleRoadChoice& choice : block->Choices)
      if (choice.Deal && choice.Deal->Id() == *selected) {
        m_choice = choice;
        break;
      }
  if (auto* view = m_itemView.Get()) view->UpdateItemView(m_choice.Item);
  // A choice may come without a deal, so the pointer is tested before it is dereferenced.
  if (auto* bar = m_medalBar.Get(); bar && m_choice.Deal) bar->Initialize(*m_choice.Deal);
}

void ZibbleRoadButton::Reflect(Zr::ClassBuilder<ZibbleRoadButton>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadButton")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ZibbleRoadButton::m_itemView>("m_itemView")
      .Field<&ZibbleRoadButton::m_medalBar>("m_medalBar")
      .Field<&ZibbleRoadButton::m_hourglass>("m_hourglass")
      .Field<&ZibbleRoadButton::m_tutorialCharacter>("m_tutorialCharacter")
      .Inject<&ZibbleRoadButton::m_itemService>("m_itemService")
      .Inject<&ZibbleRoadButton::m_utility>("m_utility");
}

}  // namespace ZibbleRaiders::UI::ZibbleRoad
