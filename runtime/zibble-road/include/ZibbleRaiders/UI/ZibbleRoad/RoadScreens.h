#pragma once
// The road's screens around the road itself: the tutorial, the choice of the next unlock and the
// medal tally before an unlock.
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/Ref.h"
#include "Engine/Routine.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Progression.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"

namespace Zr::Engine {
class Localization;
}
namespace ZibbleRaiders {
class ZrUtility;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::UI::ZibbleRoad {

// Marks the road's tutorial as seen (bound to the tutorial screen's button).
class ZibbleRoadTutorial final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void SetTutorialSeen();
  static void Reflect(Zr::ClassBuilder<ZibbleRoadTutorial>& c);

 private:
  std::shared_ptr<ZrUtility> m_utility;
};

// One choice of the switch screen.
class ZibbleRoadChoiceItem final : public Zr::Engine::Behaviour,
                                   public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_button;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_selectedFrame;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_newItemText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_priceText;

  void Initialize(const ZibbleRoadChoice& choice);
  void SetSelected(bool selected);
  bool IsSelected() const;
  static void Reflect(Zr::ClassBuilder<ZibbleRoadChoiceItem>& c);

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

// Choose the next unlock of the current block; one choice is chosen at once.
class ZibbleRoadSwitch final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                               public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_backButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_callToActionText;
  std::vector<Zr::Engine::Ref<ZibbleRoadChoiceItem>> m_choiceItems;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_additionalInfoText;

  void OnCardClicked(std::int32_t index);
  static void Reflect(Zr::ClassBuilder<ZibbleRoadSwitch>& c);

 protected:
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  void RefreshSelection();
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  UserZibbleRoadBlock m_block;
  std::int32_t m_roadIndex = -1;
};

// The medals counted up to the unlock's price, a flash, then the completion and a tap to go on.
class ZibbleRoadUnlock final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                               public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_itemNameText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_barText;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_slider;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_flashEffect;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_completeEnabledObjects;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_tapToContinue;

  // The tick step of a tally to `max`: max / 15 in whole numbers, at least 1.
  static std::int32_t TickStep(std::int32_t max);
  bool Done() const noexcept { return m_done; }
  static void Reflect(Zr::ClassBuilder<ZibbleRoadUnlock>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  Zr::Engine::Routine Tally(std::int32_t max);
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<HSM::Store::IPurchasingContext> m_purchasingContext;
  std::shared_ptr<ZibbleRoadContext> m_roadContext;
  bool m_done = false;
};

}  // namespace ZibbleRaiders::UI::ZibbleRoad
