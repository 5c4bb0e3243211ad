#pragma once
// The options screen: it writes the settings' current values without applying or storing them
// (volumes are applied while dragging; the language and notifications take effect at once), and
// the graph around it asks on leaving whether to apply and store the changes or to go back to
// the stored values. The server region is picked in a popup over the room service's regions.
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The state machine's headers name the engine as Engine:: from inside Kelvora: first.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Engine/GameObject.h>
#include <Engine/Localization.h>
#include <Engine/Ref.h>
#include <Engine/Routine.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <ZibbleRaiders/UI/Widgets.h>
#include <ZibbleRaiders/Utils/HSM/MessagePopupContext.h>
#include <ZibbleRaiders/Utils/HSM/StateMixin.h>
#include <realtime/Types.h>

namespace ZibbleRaiders::Managers {
class AnalyticsManager;
}
namespace Zr::Services {
class ICustomerSupportService;
}
namespace ZibbleRaiders::PushNotifications {
class ILocalPushNotifications;
}

namespace ZibbleRaiders::HSM::Options {

class IOptionsContext : public ::Kelvora::HSM::IHSMContext {
 public:
  virtual bool HasUnappliedSettings() = 0;
  virtual void ApplyUnappliedSettings() = 0;
  virtual void RevertSettings() = 0;
  static void Reflect(Zr::ClassBuilder<IOptionsContext>& c) {
    c.Name("ZibbleRaiders.HSM.Options.IOptionsContext").Interface().Base<::Kelvora::HSM::IHSMContext>();
  }
};

class OptionsContext final : public Zr::Engine::Behaviour,
                             public IOptionsContext,
                             public ::Kelvora::HSM::IHSMContextBinding {
 public:
  // Some category's current value differs from its stored one.
  bool HasUnappliedSettings() override;
  // Applies and stores the categories that changed, and only those.
  void ApplyUnappliedSettings() override;
  // Every category back to its stored values, applied.
  void RevertSettings() override;
  ::Kelvora::HSM::ProvidedContextList ProvidedContext() override;
  static void Reflect(Zr::ClassBuilder<OptionsContext>& c);
};

class IRegionListContext : public ::Kelvora::HSM::IHSMContext {
 public:
  virtual const std::vector<Realtime::Region>& RegionHandler() const = 0;
  virtual void SetRegionHandler(std::vector<Realtime::Region> regions) = 0;
  static void Reflect(Zr::ClassBuilder<IRegionListContext>& c) {
    c.Name("ZibbleRaiders.HSM.Options.IRegionListContext").Interface().Base<::Kelvora::HSM::IHSMContext>();
  }
};

// The room service's regions with their pings; the one of lowest ping is the best.
class RegionListContext final : public Zr::Engine::Behaviour,
                                public IRegionListContext,
                                public ::Kelvora::HSM::IHSMContextBinding {
 public:
  const std::vector<Realtime::Region>& RegionHandler() const override { return m_regions; }
  void SetRegionHandler(std::vector<Realtime::Region> regions) override { m_regions = std::move(regions); }
  // The code of the region of lowest ping; empty without regions.
  static std::string BestRegion(const std::vector<Realtime::Region>& regions);
  ::Kelvora::HSM::ProvidedContextList ProvidedContext() override;
  static void Reflect(Zr::ClassBuilder<RegionListContext>& c);

 private:
  std::vector<Realtime::Region> m_regions;
};

// "True" when the options context reports changes that are not applied; "False" without one.
class CheckUnappliedOptions final : public StateMixin<::Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static void Reflect(Zr::ClassBuilder<CheckUnappliedOptions>& c);

 protected:
  void OnStateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<::Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<::Kelvora::HSM::IExitPoint> m_true, m_false;
};

class Options final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                      public ::Kelvora::DependencyInjection::IInject {
 public:
  void UpdateServerRegion();
  // Culture-invariant: the first letter of each word upper case ("best" gives "Best").
  static std::string TitleCase(const std::string& text);
  static int RoundHalfToEven(float value);
  static void Reflect(Zr::ClassBuilder<Options>& c);

 protected:
  void OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(::Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  void Attach(bool attach);
  void OnLanguage(int index, const std::string&);
  void OnQuality(int index, const std::string&);
  void OnTexture(int index, const std::string&);
  void OnFps(int index, const std::string&);
  void OnRenderScale(float value);
  void OnAimSensitivity(float value);
  void OnShadows(bool on);
  void OnCameraShake(bool on);
  void OnSystemInfoOverlay(bool on);
  void OnDynamicMovePad(bool on);
  void OnRenderingDebugger(bool on);
  void OnHudOpacity(float value);
  void OnControlsOpacity(float value);
  void OnMasterVolume(float value);
  void OnMusicVolume(float value);
  void OnSfxVolume(float value);
  void OnUiVolume(float value);
  void OnNotifications(bool on);
  Zr::Engine::Routine AskNotificationPermission();

  Zr::Engine::Ref<UI::OptionSelector> m_languageSelector;
  Zr::Engine::Ref<Zr::Engine::UI::Toggle> m_localNotificationsToggle;
  Zr::Engine::Ref<UI::OptionSelector> m_qualitySelector;
  Zr::Engine::Ref<UI::OptionSelector> m_textureSelector;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_renderScaleSlider;
  Zr::Engine::Ref<Zr::Engine::UI::Toggle> m_shadowsToggle;
  Zr::Engine::Ref<UI::OptionSelector> m_fpsSelector;
  Zr::Engine::Ref<Zr::Engine::UI::Toggle> m_cameraShakeToggle;
  Zr::Engine::Ref<Zr::Engine::UI::Toggle> m_systemInfoOverlayToggle;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_aimSensitivitySlider;
  Zr::Engine::Ref<Zr::Engine::UI::Toggle> m_dynamicMovePadToggle;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_masterVolumeSlider;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_musicVolumeSlider;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_sfxVolumeSlider;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_uiVolumeSlider;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_hudOpacitySlider;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_controlsOpacitySlider;
  Zr::Engine::Ref<Zr::Engine::UI::Toggle> m_renderingDebuggerToggle;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_currentRegionNameText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_unreadMessageNotification;
  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  std::shared_ptr<Zr::Services::ICustomerSupportService> m_customerSupport;
  std::shared_ptr<PushNotifications::ILocalPushNotifications> m_localPushNotifications;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IMessagePopupContext> m_messageContext;
  std::optional<Zr::Engine::RoutineHandle> m_permission;
  bool m_attached = false;
};

}  // namespace ZibbleRaiders::HSM::Options

namespace ZibbleRaiders::UI::Options {

class RegionButton final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void Init(const std::string& code, bool selected, bool recommended);
  const std::string& RegionCode() const noexcept { return m_regionCode; }
  static void Reflect(Zr::ClassBuilder<RegionButton>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnToggle(bool on);
  void UpdateLook(bool on);

  Zr::Engine::Ref<Zr::Engine::GameObject> m_selectedBackground;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_unselectedBackground;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_regionNameText;
  Zr::Engine::Ref<Zr::Engine::UI::Toggle> m_toggle;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_recommended;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_styleElement;
  std::string m_regionCode;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  bool m_listening = false;
};

}  // namespace ZibbleRaiders::UI::Options

namespace ZibbleRaiders::HSM::Options {

// Lists the automatic choice and every region as buttons, the current (possibly staged) region
// selected and the best one marked.
class RegionSelectionPopup final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                                   public ::Kelvora::DependencyInjection::IInject {
 public:
  const std::vector<Zr::Engine::Ref<UI::Options::RegionButton>>& Buttons() const noexcept {
    return m_buttons;
  }
  static void Reflect(Zr::ClassBuilder<RegionSelectionPopup>& c);

 protected:
  void OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(::Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  UI::Options::RegionButton* Add();
  Zr::Engine::Ref<Zr::Engine::Transform> m_buttonRootTransform;
  std::string m_regionButtonTemplate;
  std::vector<Zr::Engine::Ref<UI::Options::RegionButton>> m_buttons;
  std::shared_ptr<IRegionListContext> m_regionListContext;
  std::shared_ptr<::Kelvora::DependencyInjection::IEngine> m_engine;
};

}  // namespace ZibbleRaiders::HSM::Options

namespace ZibbleRaiders::UI::Options {
// The module "ZibbleRaiders.UI.Options".
const Zr::Module& Module();
}  // namespace ZibbleRaiders::UI::Options
