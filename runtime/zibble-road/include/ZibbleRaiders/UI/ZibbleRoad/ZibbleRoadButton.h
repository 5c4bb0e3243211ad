#pragma once
// The main menu's way into the road: the unlock the player works towards with the medals so far,
// or, once the road is done, an hourglass and a character (more to come).
#include <memory>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "ZibbleRaiders/Economy/Progression.h"
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"

namespace ZibbleRaiders {
class ZrUtility;
}

namespace ZibbleRaiders::UI::ZibbleRoad {

class ZibbleRoadButton final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<::ZibbleRaiders::UI::ItemUiView> m_itemView;
  Zr::Engine::Ref<UI::Store::MayhemMedalBar> m_medalBar;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_hourglass;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_tutorialCharacter;

  // Read from the road again; done each time the button is shown.
  void Refresh();
  // The choice shown: the stored selection of the current block, else its first choice; none
  // once the road is done.
  const ZibbleRoadChoice& Choice() const noexcept { return m_choice; }
  static void Reflect(Zr::ClassBuilder<ZibbleRoadButton>& c);

 protected:
  void OnEnable() override;

 private:
  void ShowCompleted(bool completed);
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  ZibbleRoadChoice m_choice;
};

}  // namespace ZibbleRaiders::UI::ZibbleRoad
