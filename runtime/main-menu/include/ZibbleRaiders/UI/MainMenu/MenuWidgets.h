/*
 * Declares the main menu's state binding and a set of independent widgets, each writing into scene
 * objects it holds as Ref fields. Control enters through overridden hooks: state entry and exit
 * for MainMenu, and calls such as Awake, OnEnable or Start for most widgets. Apart from
 * FeedbackButton, the classes receive their services as shared_ptr members through IInject. None
 * of them holds a reference to another; what has to last between calls sits in the object's own
 * last-value fields, listening flags and routine handles.
 */
#pragma once
// The main menu's screen logic and the small widgets the menu screens place where they need them:
// battery, clock, graphics preset, new-content markers, the experience lock, the version line and
// the feedback link. Each refreshes itself from the device, the settings or the inventory.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Engine/GameObject.h>
#include <Engine/Localization.h>
#include <Engine/Ref.h>
#include <Engine/Routine.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>
#include <ZibbleRaiders/UI/MainMenu/DailyTiles.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>

#include <glm/glm.hpp>

namespace Zr::Engine {
// Declared rather than included: a shared_ptr member can be held with an incomplete type, so only
// code that calls the service needs its full header.
class IDeviceInfo;
}
namespace ZibbleRaiders {
class ZrUtility;
}
namespace ZibbleRaiders::Managers {
class AnalyticsManager;
}
namespace Zr::Services {
class ICustomerSupportService;
}
namespace Kelvora::Identity::Client::Engine {
class IIdentityTime;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::HSM {

// The main menu's screen binding: the daily-login tile, the unread-support marker and the
// daily-win row, which follows every inventory update while the menu is shown.
class MainMenu final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                       public ::Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<MainMenu>& c);

 protected:
  void OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;
  // Has to accept a null exit point and a second call, because OnDestroy passes nullptr and also
  // runs after a normal exit.
  void OnStateExit(::Kelvora::HSM::IExitPoint* exitPoint) override;
  // The app state can drop the menu without leaving it first.
  void OnDestroy() override { OnStateExit(nullptr); }

 private:
  // Receives no data with the call, so the new win count has to be looked up instead of being
  // taken from an argument.
  void OnInventoryUpdated();
  // The type matches QuestChainBlocks::SetProgress, where 0 completes no block and a count above
  // the row's length completes every block.
  std::int32_t DailyWins() const;

  // SetData switches this object off when the event is unavailable and on again when it is
  // available, so one tile serves both cases.
  Zr::Engine::Ref<UI::DailyLoginBonus::DailyLoginBonusElement> m_dailyLoginBonusElement;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_unreadMessageNotification;
  // Init has to come before SetProgress, which only walks the blocks that Init has put in the
  // list.
  Zr::Engine::Ref<UI::MatchRewards::QuestChainBlocks> m_dailyWinChainBlocks;
  std::shared_ptr<::Kelvora::Identity::Client::Engine::IIdentityTime> m_time;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  std::shared_ptr<Zr::Services::ICustomerSupportService> m_customerSupport;
  std::shared_ptr<UI::DailyLoginBonus::IDailyLoginBonusContext> m_context;
  // Exit can run twice, on leaving and again on destruction; this flag lets the second run see
  // that nothing is left to detach.
  bool m_listening = false;
};

}  // namespace ZibbleRaiders::HSM

namespace ZibbleRaiders::UI {

// Shows the battery level as text. The minute refresh and the charging watch are separate
// coroutines with separate handles, so either can be started or stopped without the other.
class BatteryLevelDisplay final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // The level shown (0..100) and the colour it is shown in, for a level and charging state.
  glm::vec4 ColorFor(float level, bool charging) const;
  void Refresh();
  static void Reflect(Zr::ClassBuilder<BatteryLevelDisplay>& c);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  bool Charging() const;
  Zr::Engine::Routine RefreshEveryMinute();
  Zr::Engine::Routine WatchCharging();

  Zr::Engine::Ref<Zr::Engine::UI::Text> m_batteryText;
  // The level takes the place of {0}, so 57 reads as "57%".
  std::string m_displayFormat = "{0}%";
  bool m_showLowBatteryWarning = true;
  // On the same 0..100 scale as the level: 20 means a fifth of a full battery, and 0.2 would be
  // almost empty.
  float m_lowBatteryThreshold = 20.0f;
  glm::vec4 m_lowBatteryColor{1, 0, 0, 1};
  glm::vec4 m_normalBatteryColor{1, 1, 1, 1};
  glm::vec4 m_chargingBatteryColor{0, 1, 0, 1};
  // Zero here and false below are starting values, not readings, so a comparison with them before
  // the first refresh says nothing about a change.
  float m_lastBatteryLevel = 0.0f;
  bool m_lastChargingState = false;
  // Kept as members because starting and stopping happen in separate calls; an empty optional
  // means there is no routine to stop.
  std::optional<Zr::Engine::RoutineHandle> m_refreshRoutine, m_chargingRoutine;
  std::shared_ptr<Zr::Engine::IDeviceInfo> m_device;
};

class DeviceTimeDisplay final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // The culture's short-time pattern without seconds, or "HH:mm".
  std::string TimePattern() const;
  // The device's local time in the pattern.
  void UpdateTime();
  // Takes the hour and minute as arguments instead of reading the clock. With "HH:mm", 9 and 5
  // make "09:05".
  static std::string Format(const std::string& pattern, int hour, int minute);
  static std::string ShortTimePattern(const std::string& culture);
  static void Reflect(Zr::ClassBuilder<DeviceTimeDisplay>& c);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  Zr::Engine::Routine Tick();
  void Restart();
  // A short-time pattern belongs to a culture, so a change of language can alter the layout of the
  // time and not just its digits.
  void OnLocaleChanged(const Zr::Engine::Locale& locale);

  Zr::Engine::Ref<Zr::Engine::UI::Text> m_timeText;
  glm::vec4 m_timeColor{1, 1, 1, 1};
  bool m_useSystemTimeFormat = true;
  std::string m_timePattern;
  std::optional<Zr::Engine::RoutineHandle> m_routine;
  std::shared_ptr<Zr::Engine::IDeviceInfo> m_device;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

// Update gives this widget a look at the settings every frame. The two m_last fields keep the
// previous quality level and render scale, so an unchanged frame can be recognised without
// rebuilding the text.
class GraphicsPresetDisplay final : public Zr::Engine::Behaviour,
                                    public Kelvora::DependencyInjection::IInject {
 public:
  void UpdateDisplay();
  static void Reflect(Zr::ClassBuilder<GraphicsPresetDisplay>& c);

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  void CheckForChanges();

  Zr::Engine::Ref<Zr::Engine::UI::Text> m_presetText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_descText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_backgroundPanel;
  glm::vec4 m_textColor{1, 1, 1, 1};
  // The percent sign is part of the format, so {1} takes a number already scaled to 100: 75, not
  // 0.75.
  std::string m_format = "{0} - {1}%";
  std::string m_maxQualityPresetName = "Quality";
  int m_lastQualityLevel = 0;
  float m_lastRenderScale = 0.0f;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

class GenericNewIndicator final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // Paths are plain strings, so the same spelling has to be used wherever this one is checked or
  // cleared.
  static constexpr const char* AttackAndDefendPath = "GameMode/AttackAndDefend";
  bool IsNew(const std::string& path) const;
  bool IsNew() const;
  // Static, so a path can be cleared by code that has no indicator at hand.
  static void ClearNew(const std::string& path);
  void OnButtonClicked();
  static void Reflect(Zr::ClassBuilder<GenericNewIndicator>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void UpdateMarker();

  std::string m_mainPath;
  std::vector<std::string> m_subPaths;
  Zr::Engine::Ref<UIStyleButton> m_button;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_newIndicator;
  bool m_listening = false;
  std::shared_ptr<ZrUtility> m_zrUtility;
};

// OnEnable is the only hook it overrides, so the lock is worked out as the overlay appears.
class ExpRequirementOverlay final : public Zr::Engine::Behaviour,
                                    public Kelvora::DependencyInjection::IInject {
 public:
  // The full amount, not a remainder: a player with 2500 is a quarter of the way there.
  static constexpr int RequiredXp = 10000;
  static void Reflect(Zr::ClassBuilder<ExpRequirementOverlay>& c);

 protected:
  void OnEnable() override;

 private:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_expText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_expExplainer;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_expSlider;
  // This list and the next stand for opposite states, so an object belongs in one of them at most.
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_enableWhenLocked;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_enableWhenUnlocked;
  std::shared_ptr<ZrUtility> m_zrUtility;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

}  // namespace ZibbleRaiders::UI

namespace ZibbleRaiders::UI::MainMenu {

// Its hooks are Start and OnDestroy, not OnEnable and OnDisable, so hiding and showing the object
// does not by itself end its listening.
class GameVersion final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void Refresh();
  static void Reflect(Zr::ClassBuilder<GameVersion>& c);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void OnLocaleChanged(const Zr::Engine::Locale& locale);
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_gameVersionText;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  bool m_listening = false;
};

class FeedbackButton final : public Zr::Engine::Behaviour {
 public:
  void OpenFeedbackLink();
  static void Reflect(Zr::ClassBuilder<FeedbackButton>& c);

 private:
  std::string m_feedbackUrl;
};

// The module "ZibbleRaiders.UI.MainMenu".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::UI::MainMenu
