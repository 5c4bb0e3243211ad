#pragma once
// The menu's daily rows: the daily-win chain (one block per win, rewards on the steps that have
// one) and the daily-login tile that tells the running login event and its last reward.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Engine/GameObject.h>
#include <Engine/Localization.h>
#include <Engine/Ref.h>
#include <Engine/Routine.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Economy/Progression.h>
#include <ZibbleRaiders/UI/Rewards/QuestChain.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <ZibbleRaiders/UI/Widgets.h>

namespace Kelvora::DependencyInjection {
class IEngine;
}
namespace ZibbleRaiders::UI::DailyLoginBonus {
class IDailyLoginBonusContext;
}

namespace ZibbleRaiders::UI::DailyLoginBonus {

// The menu's tile of the daily login event: hidden unless the event can be shown.
class DailyLoginBonusElement final : public Zr::Engine::Behaviour,
                                     public Kelvora::DependencyInjection::IInject {
 public:
  void SetData(IDailyLoginBonusContext& context);
  static void Reflect(Zr::ClassBuilder<DailyLoginBonusElement>& c);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void RefreshName();
  void OnLocaleChanged(const Zr::Engine::Locale&) { RefreshName(); }

  Zr::Engine::Ref<Zr::Engine::UI::Text> m_eventNameText;
  // The model preview of the reward; stays hidden until items have preview scenes.
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_renderSceneImage;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_rewardImage;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::string m_localizationEntry;
  bool m_listening = false;
};

}  // namespace ZibbleRaiders::UI::DailyLoginBonus
