#pragma once
// The drop box check: with a drop key held, the box deal becomes the purchase the graph makes next;
// the practice match's box (the medals held), the wait for the next daily drop, the gift popup,
// and the screen that opens the bought box before its rewards are shown.
#include <memory>
#include <string>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/CommonStates/CommonStates.h>

#include "Engine/RectTransform.h"
#include "Engine/Ref.h"
#include "Engine/Routine.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/UI/Loadout/RenderSceneControls.h"
#include "ZibbleRaiders/UI/StyleSystem/UIStyleElement.h"
#include "ZibbleRaiders/Utils/HSM/StateMixin.h"

namespace Kelvora::Identity::Client::Engine {
class IIdentityTime;
}
namespace Zr::Engine {
class Localization;
class Material;
}  // namespace Zr::Engine

namespace ZibbleRaiders::HSM::ZibbleDrops {

class CheckZibbleDropAvailable final : public StateMixin<Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static constexpr const char* BoxDealId = "deal.zibbledrop.box";
  static void Reflect(Zr::ClassBuilder<CheckZibbleDropAvailable>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_true, m_false;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Store::IPurchasingContext> m_context;
};

// After the practice match: the box holds the player's whole medal balance, shown as its reward.
class PreparePracticeZibbleDrop final : public StateMixin<Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static void Reflect(Zr::ClassBuilder<PreparePracticeZibbleDrop>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_done;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Rewards::IRewardContext> m_context;
};

// Leaves through "Drop" once the server's "daily" drop time has come (server clock, checked each
// second), or through "Stop" when the inventory names no daily drop.
class WaitForNextDrop final : public StateMixin<Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static constexpr const char* DropName = "daily";
  ~WaitForNextDrop() override;
  static void Reflect(Zr::ClassBuilder<WaitForNextDrop>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  // False (and "Stop" taken) when there is no daily drop time.
  bool ReadDropTime();
  void OnInventoryUpdated();
  void Subscribe(bool subscribe);
  void StopWaiting();
  Zr::Engine::Routine Wait();

  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_drop, m_stop;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> m_time;
  std::shared_ptr<Kelvora::HSM::Context::IHSMRoutineRunner> m_routineRunner;
  Items::Shared::Models::DateTime m_nextDropTime{};
  Zr::Engine::RoutineHandle m_routine{};
  bool m_subscribed = false;
  bool m_active = false;
};

// Offers one authored deal as a gift: shown while the deal is available and its requirements
// hold, else left through "Exit" at once. Its button makes the deal the purchase the graph makes.
class GiftPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                        public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_dealId;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;

  void OnButtonClicked();
  const std::shared_ptr<Items::Client::Engine::IShopDeal>& Deal() const { return m_deal; }
  static void Reflect(Zr::ClassBuilder<GiftPopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> m_time;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<Store::IPurchasingContext> m_purchasingContext;
  std::shared_ptr<Items::Client::Engine::IShopDeal> m_deal;
};

}  // namespace ZibbleRaiders::HSM::ZibbleDrops

namespace Zr::Engine::Input {
class InputSystem;
}
namespace ZibbleRaiders {
class ZrUtility;
}

namespace ZibbleRaiders::UI::ZibbleDrops {

// The time left to the next daily drop, shown while its object is active: it appears one frame
// after it is shown, and any press hides it again (a press on it at once, elsewhere a frame later).
class InfoPopup final : public Zr::Engine::Behaviour,
                        public Kelvora::DependencyInjection::IInject,
                        public Zr::Engine::UI::IPointerDownHandler {
 public:
  static constexpr const char* AppearClass = "infopopup:appear";
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_container;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  // An entry of the "General" table whose one argument is the time left.
  std::string m_textEntry = "NextDailyDropIn";

  void Show();
  void Hide();
  void Refresh();
  void OnPointerDown(Zr::Engine::UI::PointerEventData& data) override;
  static void Reflect(Zr::ClassBuilder<InfoPopup>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<Zr::Engine::Input::InputSystem> m_input;
  int m_framesShown = 0;
  bool m_hideNextFrame = false;
};

// The drop box before its rewards: ready (tap to open) -> opening (the lid, the glow rising) ->
// moving forwards -> handed to the graph through the button binder. ReActivate brings it back to
// ready by moving backwards. The case is the live 3-D preview of its render-scene image, whose glow
// material's "_Main_Multiplier" is the glow; a template without the case falls back to its flat lid
// and glow picture, the lid opening in a fixed time.
class ZibbleDropScreen final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // How long the box movement is waited for, whatever the movement's own length.
  static constexpr float MoveSeconds = 1.1f;
  // The case's lid animation.
  static constexpr float OpenSeconds = 0.6f;

  Zr::Engine::Ref<Kelvora::HSM::CommonStates::HSMButtonBinder> m_buttonBinder;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_tapToOpenText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_dropCountText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_rays;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_fullScreenButton;
  Zr::Engine::Ref<Zr::Engine::RectTransform> m_box;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_lid;
  Zr::Engine::Ref<Zr::Engine::UI::Graphic> m_glow;
  Zr::Engine::Ref<UI::UIRenderSceneImage> m_renderSceneImage;
  static constexpr const char* GlowMaterialName = "M_VFX_Case_ZibbleDropBox_Glow";
  static constexpr const char* GlowProperty = "_Main_Multiplier";

  void OpenDrop();
  void ReActivate();
  void FadeInGlow(float duration);
  void FadeOutGlow(float duration);
  float GlowMultiplier() const;
  // Ready to be opened: the full-screen button and the tap-to-open text are shown.
  bool Ready() const;
  // The 3-D case (none without a renderer).
  UI::UIRenderScene_Case* Case() const { return m_case.Get(); }
  static void Reflect(Zr::ClassBuilder<ZibbleDropScreen>& c);

 protected:
  void OnEnable() override;
  void Start() override;

 private:
  void SetGlow(float value);
  void OnOpeningStarted();
  void OnOpeningFinished();
  Zr::Engine::Routine PlayOpenAnimation();
  Zr::Engine::Routine PlayMoveAnimation(bool forward);
  Zr::Engine::Routine FadeGlow(float start, float end, float duration);
  void SetShown(const Zr::Engine::Ref<Zr::Engine::GameObject>& object, bool shown);
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  // Where the box goes when it moves forwards: up and out of the screen.
  static constexpr glm::vec2 MoveOffset{0.f, 900.f};
  glm::vec2 m_restPosition{0.f, 0.f};
  bool m_restKnown = false;
  Zr::Engine::RoutineHandle m_glowRoutine{};
  std::shared_ptr<UI::ICharacterPreview> m_caseScene;
  Zr::Engine::Ref<UI::UIRenderScene_Case> m_case;
  std::shared_ptr<Zr::Engine::Material> m_glowMaterial;
};

}  // namespace ZibbleRaiders::UI::ZibbleDrops
