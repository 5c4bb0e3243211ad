/*
 * Drives the main menu's small widgets: the login-bonus tile and daily-win row, battery, clock,
 * graphics preset, "new" markers, experience lock, version label and feedback link. Each widget
 * reads an injected service or a settings group and pushes the result into its UI elements,
 * checking that an element is there before touching it. Text and markers are refreshed on
 * lifecycle calls, then by routines, events or per-frame checks depending on the widget. Handlers
 * and routines started on entry or enable are taken down on exit or disable. Inventory reads that
 * come too early count as zero or empty.
 */
#include "ZibbleRaiders/UI/MainMenu/MenuWidgets.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/args.h>
#include <fmt/format.h>

#include <Engine/Application.h>
#include <Engine/DeviceInfo.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>
#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Economy/ItemIdUtility.h>
#include <ZibbleRaiders/Economy/ZrUtility.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/UI/Rewards/DailyLoginBonus.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <Zr/Services/Platform/CustomerSupport.h>

namespace ZibbleRaiders::HSM {

void MainMenu::OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                  const std::string&) {
  // Must succeed before OnStateEntered, which dereferences m_context without a check of its own.
  // Throwing here stops a menu that has no login-bonus context at set-up, rather than later at the
  // tile.
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_context))
    throw Zr::AssertionFailedException("Unable to retrieve IDailyLoginBonusContext");
}

std::int32_t MainMenu::DailyWins() const {
  // No service and an inventory that has not arrived both give 0, so callers can pass the result
  // straight to the row.
  if (!m_itemService) return 0;
  try {
    return Extensions::GetItemQuantityOrZero(*m_itemService, ItemIdUtility::DailyWinTicketId);
  } catch (const Zr::InvalidOperationException&) {
    return 0;  // before the inventory has come
  }
}

void MainMenu::OnStateEntered(::Kelvora::HSM::IEntryPoint*) {
  if (auto* tile = m_dailyLoginBonusElement.Get()) tile->SetData(*m_context);
  if (m_unreadMessageNotification.Alive())
    m_unreadMessageNotification->SetActive(m_customerSupport && m_customerSupport->UnreadMessageCount() > 0);
  // Steps are set first and progress second, so the progress applies to the row just built.
  // Without an item service the row is left untouched.
  if (auto* row = m_dailyWinChainBlocks.Get(); row && m_itemService) {
    try {
      row->Init(Extensions::GetDailyWinChainQuest(*m_itemService));
    } catch (const Zr::InvalidOperationException&) {
      row->Init({});  // before the deals have come: no steps
    }
    row->SetProgress(DailyWins(), false);
  }
  // m_listening keeps a second entry without an exit between from subscribing twice, which would
  // update the row twice for one inventory change.
  if (m_itemService && !m_listening) {
    m_itemService->SubscribeInventoryUpdated(
        Items::Client::Engine::InventoryChangedHandler::Bind<&MainMenu::OnInventoryUpdated>(this));
    m_listening = true;
  }
  if (m_analyticsManager) m_analyticsManager->MenuNavigation("MainMenu");
}

void MainMenu::OnStateExit(::Kelvora::HSM::IExitPoint*) {
  // The flag is set only where m_itemService was non-null, so it also guards this dereference. The
  // handler is bound again from the same method and object, so that it matches the one subscribed.
  if (m_listening)
    m_itemService->UnsubscribeInventoryUpdated(
        Items::Client::Engine::InventoryChangedHandler::Bind<&MainMenu::OnInventoryUpdated>(this));
  m_listening = false;
}

// Only the progress is refreshed here. The chain's steps stay as OnStateEntered built them until
// the menu is entered again.
void MainMenu::OnInventoryUpdated() {
  if (auto* row = m_dailyWinChainBlocks.Get()) row->SetProgress(DailyWins(), false);
}

// m_context is left out of this list because it comes from the state's context provider in
// OnStateInitialized, not from injection.
void MainMenu::Reflect(Zr::ClassBuilder<MainMenu>& c) {
  c.Name("ZibbleRaiders.HSM.MainMenu")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Field<&MainMenu::m_dailyLoginBonusElement>("m_dailyLoginBonusElement")
      .Field<&MainMenu::m_unreadMessageNotification>("m_unreadMessageNotification")
      .Field<&MainMenu::m_dailyWinChainBlocks>("m_dailyWinChainBlocks")
      .Inject<&MainMenu::m_time>("m_time")
      .Inject<&MainMenu::m_itemService>("m_itemService")
      .Inject<&MainMenu::m_analyticsManager>("m_analyticsManager")
      .Inject<&MainMenu::m_customerSupport>("m_customerSupport");
}

}  // namespace ZibbleRaiders::HSM

namespace ZibbleRaiders::UI {

namespace {
// The settings' rule: halves go to the even neighbour.
int RoundHalfToEven(float value) {
  // Flooring keeps rest in the range 0 to 1 for negative values too. For example 37.5 gives floor
  // 37 and rest 0.5, and as 37 is odd the result is 38; 62.5 has the even floor 62 and stays 62.
  // The test is "!= 0" because an odd negative number has remainder -1 in C++.
  const float floor = std::floor(value);
  const float rest = value - floor;
  int result = static_cast<int>(floor);
  if (rest > 0.5f || (rest == 0.5f && result % 2 != 0)) ++result;
  return result;
}

// Before the inventory has come the player counts as new.
int TotalXp(const std::shared_ptr<ZrUtility>& utility) {
  // A missing utility is treated like an inventory that has not come: 0 XP, so experience gates
  // stay closed rather than opening by accident.
  if (!utility) return 0;
  try {
    return utility->GetTotalXp();
  } catch (const Zr::InvalidOperationException&) {
    return 0;
  }
}

// The format is only known at run time, so a bad one shows up as an exception and not at compile
// time. The bare value is then shown. Since the argument is a string, a numeric format such as
// {0:d} also ends in that fallback.
std::string FormatOne(const std::string& format, const std::string& value) {
  try {
    return fmt::format(fmt::runtime(format), value);
  } catch (const fmt::format_error&) {
    return value;
  }
}
}  // namespace

// --- battery ---------------------------------------------------------------------------------------

bool BatteryLevelDisplay::Charging() const {
  // Without a device the status is Unknown, which counts as not charging. Full counts as charging,
  // so the colour does not change back when the battery tops out on the charger.
  const auto status = m_device ? m_device->BatteryStatus() : Zr::Engine::BatteryStatus::Unknown;
  return status == Zr::Engine::BatteryStatus::Charging || status == Zr::Engine::BatteryStatus::Full;
}

glm::vec4 BatteryLevelDisplay::ColorFor(float level, bool charging) const {
  // Charging is tested first, so a nearly empty battery on the charger takes the charging colour
  // and not the low one. The threshold is inclusive and is compared in percent, the scale Refresh
  // passes in.
  if (charging) return m_chargingBatteryColor;
  if (m_showLowBatteryWarning && level <= m_lowBatteryThreshold) return m_lowBatteryColor;
  return m_normalBatteryColor;
}

void BatteryLevelDisplay::Refresh() {
  // The device reports a fraction, so 0.5 becomes 50. With no device the -1 becomes -100, which
  // takes the same blank-text path as a device that has no battery.
  const float level = (m_device ? m_device->BatteryLevel() : -1.0f) * 100.0f;
  const bool charging = Charging();
  if (m_batteryText.Alive()) {
    // A device without a battery reports a negative level: nothing to show, not "-100%".
    m_batteryText->SetText(level < 0.0f
                               ? std::string()
                               : FormatOne(m_displayFormat, fmt::format("{0}", RoundHalfToEven(level))));
    m_batteryText->SetColor(ColorFor(level, charging));
  }
  // Stored even when there is no text element. WatchCharging compares against the charging state
  // kept here, so one change of state leads to one refresh and not to one every second.
  m_lastBatteryLevel = level;
  m_lastChargingState = charging;
}

void BatteryLevelDisplay::Awake() {
  m_lastChargingState = Charging();
  Refresh();
}

void BatteryLevelDisplay::OnEnable() {
  Refresh();
  // Two routines run side by side: a slow one for the level and a fast one for the charger. Their
  // handles are kept so that OnDisable can stop both; without that, enabling again would start a
  // second pair.
  m_refreshRoutine = StartRoutine(RefreshEveryMinute());
  m_chargingRoutine = StartRoutine(WatchCharging());
}

void BatteryLevelDisplay::OnDisable() {
  if (m_refreshRoutine) StopRoutine(*m_refreshRoutine);
  if (m_chargingRoutine) StopRoutine(*m_chargingRoutine);
  m_refreshRoutine.reset();
  m_chargingRoutine.reset();
}

// Catches up at once on return to the app, instead of leaving an old level on screen until the
// next minute's wait ends. A hidden widget is skipped, as OnEnable refreshes it when it comes
// back.
void BatteryLevelDisplay::OnApplicationFocus(bool hasFocus) {
  if (hasFocus && GetGameObject().ActiveInHierarchy()) Refresh();
}

Zr::Engine::Routine BatteryLevelDisplay::RefreshEveryMinute() {
  for (;;) {
    // The wait comes before the refresh because OnEnable has just refreshed.
    co_await Zr::Engine::WaitForSeconds{60.0f};
    Refresh();
  }
}

Zr::Engine::Routine BatteryLevelDisplay::WatchCharging() {
  for (;;) {
    co_await Zr::Engine::WaitForSeconds{1.0f};
    // Polls the status each second but redraws only when it differs from the last drawn one, so
    // plugging in shows within about a second. A change of level alone waits for the minute
    // routine.
    if (Charging() != m_lastChargingState) Refresh();
  }
}

void BatteryLevelDisplay::Reflect(Zr::ClassBuilder<BatteryLevelDisplay>& c) {
  c.Name("ZibbleRaiders.UI.BatteryLevelDisplay")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&BatteryLevelDisplay::m_batteryText>("m_batteryText")
      .Field<&BatteryLevelDisplay::m_displayFormat>("m_displayFormat")
      .Field<&BatteryLevelDisplay::m_showLowBatteryWarning>("m_showLowBatteryWarning")
      .Field<&BatteryLevelDisplay::m_lowBatteryThreshold>("m_lowBatteryThreshold")
      .Field<&BatteryLevelDisplay::m_lowBatteryColor>("m_lowBatteryColor")
      .Field<&BatteryLevelDisplay::m_normalBatteryColor>("m_normalBatteryColor")
      .Field<&BatteryLevelDisplay::m_chargingBatteryColor>("m_chargingBatteryColor")
      .Inject<&BatteryLevelDisplay::m_device>("m_device");
}

// --- clock -----------------------------------------------------------------------------------------

std::string DeviceTimeDisplay::ShortTimePattern(const std::string& culture) {
  // The cultures the client ships in; every other one reads the 24-hour clock.
  if (culture == "en-US" || culture == "en") return "h:mm tt";
  if (culture == "en-GB") return "HH:mm";
  return "HH:mm";
}

std::string DeviceTimeDisplay::TimePattern() const {
  // With the system format switched off the culture is ignored and the 24-hour clock is used.
  // Without a device the culture is empty, which ShortTimePattern also answers with the 24-hour
  // pattern.
  if (!m_useSystemTimeFormat) return "HH:mm";
  std::string pattern = ShortTimePattern(m_device ? m_device->CultureName() : std::string());
  // The longer form has to go first: taking ":s" out of "HH:mm:ss" would leave "HH:mms", while
  // taking out ":ss" leaves "HH:mm". The search starts again after each erase because the
  // positions have shifted.
  for (const char* seconds : {":ss", ":s"})
    for (auto at = pattern.find(seconds); at != std::string::npos; at = pattern.find(seconds))
      pattern.erase(at, std::char_traits<char>::length(seconds));
  return pattern;
}

std::string DeviceTimeDisplay::Format(const std::string& pattern, int hour, int minute) {
  std::string out;
  // Works through the pattern one run of equal characters at a time. "h:mm tt" at 15:05 splits
  // into h, :, mm, a space and tt, giving "3:05 PM". Two or more of a letter pad to two digits, a
  // single one does not, and characters with no meaning here are copied as they stand.
  for (std::size_t i = 0; i < pattern.size();) {
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == pattern[i]) ++run;
    const char c = pattern[i];
    // The 12-hour clock has no zero: hours 0 and 12 both read 12, and 13 reads 1.
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    if (c == 'H')
      out += run >= 2 ? fmt::format("{0:02}", hour) : fmt::format("{0}", hour);
    else if (c == 'h')
      out += run >= 2 ? fmt::format("{0:02}", twelve) : fmt::format("{0}", twelve);
    else if (c == 'm')
      out += run >= 2 ? fmt::format("{0:02}", minute) : fmt::format("{0}", minute);
    else if (c == 't')
      out += run >= 2 ? (hour < 12 ? "AM" : "PM") : (hour < 12 ? "A" : "P");
    else
      out.append(run, c);
    i += run;
  }
  return out;
}

void DeviceTimeDisplay::UpdateTime() {
  // Tick still runs its loop when the text is gone, so the check belongs here and not in the
  // callers.
  if (!m_timeText.Alive()) return;
  const std::time_t now =
      std::chrono::system_clock::to_time_t(m_device ? m_device->Now() : std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // The stored pattern is filled in OnEnable. Awake calls this earlier, when it can still be
  // empty, and the pattern is then worked out on the spot.
  m_timeText->SetText(
      Format(m_timePattern.empty() ? TimePattern() : m_timePattern, local.tm_hour, local.tm_min));
}

void DeviceTimeDisplay::Awake() {
  if (m_timeText.Alive()) m_timeText->SetColor(m_timeColor);
  UpdateTime();
}

Zr::Engine::Routine DeviceTimeDisplay::Tick() {
  for (;;) {
    UpdateTime();
    // The time is read again after the update to find how much of the minute is left. At 45
    // seconds past, the wait is 15 seconds; at 0 it is a full 60. Fractions of a second are
    // dropped, so the wake-up falls slightly after the minute turns and not before it, which would
    // show the old minute for another round.
    const std::time_t now =
        std::chrono::system_clock::to_time_t(m_device ? m_device->Now() : std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    co_await Zr::Engine::WaitForSeconds{static_cast<float>(60 - local.tm_sec)};
  }
}

void DeviceTimeDisplay::Restart() {
  // The running loop is stopped first; otherwise each focus or enable would add another one.
  if (m_routine) StopRoutine(*m_routine);
  m_routine = StartRoutine(Tick());
}

void DeviceTimeDisplay::OnEnable() {
  // The pattern is set before UpdateTime, which would otherwise draw with the one kept from the
  // last time the clock was enabled.
  m_timePattern = TimePattern();
  UpdateTime();
  Restart();
  if (m_localization)
    m_localization->SelectedLocaleChanged +=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&DeviceTimeDisplay::OnLocaleChanged>(this);
}

void DeviceTimeDisplay::OnDisable() {
  if (m_routine) StopRoutine(*m_routine);
  m_routine.reset();
  if (m_localization)
    m_localization->SelectedLocaleChanged -=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&DeviceTimeDisplay::OnLocaleChanged>(this);
}

void DeviceTimeDisplay::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus || !GetGameObject().ActiveInHierarchy()) return;
  UpdateTime();
  // A wait begun before the app lost focus may no longer end on a minute boundary, so the loop
  // starts over and measures the rest of the current minute afresh.
  Restart();
}

// Only the stored pattern changes here. The text follows at the next UpdateTime.
void DeviceTimeDisplay::OnLocaleChanged(const Zr::Engine::Locale&) { m_timePattern = TimePattern(); }

void DeviceTimeDisplay::Reflect(Zr::ClassBuilder<DeviceTimeDisplay>& c) {
  c.Name("ZibbleRaiders.UI.DeviceTimeDisplay")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&DeviceTimeDisplay::m_timeText>("m_timeText")
      .Field<&DeviceTimeDisplay::m_timeColor>("m_timeColor")
      .Field<&DeviceTimeDisplay::m_useSystemTimeFormat>("m_useSystemTimeFormat")
      .Inject<&DeviceTimeDisplay::m_device>("m_device")
      .Inject<&DeviceTimeDisplay::m_localization>("m_localization");
}

// --- graphics preset -------------------------------------------------------------------------------

void GraphicsPresetDisplay::UpdateDisplay() {
  const auto names = Settings::EnginePlatform::Rendering().QualityLevelNames();
  // An index outside the list of names gives an empty name instead of reading past the end.
  const int level = Settings::GraphicsSettings::QualityLevel().Value();
  const std::string name =
      level >= 0 && level < static_cast<int>(names.size()) ? names[level] : std::string();
  const int percent = RoundHalfToEven(Settings::GraphicsSettings::RenderScale().Value());
  // The whole display disappears when there is nothing reduced to report: the top preset at full
  // render scale. The scale is compared after rounding, so 99.6 counts as 100 and hides it, while
  // 99.4 becomes 99 and shows it.
  const bool hidden = name == m_maxQualityPresetName && percent == 100;
  // Text, description and panel are switched as one group, and a missing one becomes a null
  // pointer that the loop skips. This happens before the early return, so the group is hidden even
  // when there is no preset text.
  for (auto* o : {m_presetText.Alive() ? &m_presetText->GetGameObject() : nullptr,
                  m_descText.Alive() ? &m_descText->GetGameObject() : nullptr, m_backgroundPanel.Get()})
    if (o != nullptr) o->SetActive(!hidden);
  if (hidden || !m_presetText.Alive()) return;
  const std::string localized = m_localization && m_localization->HasEntry("General", name)
                                    ? m_localization->GetLocalizedString("General", name)
                                    : name;
  // The format gets the name as {0} and the percentage as {1}. If it is malformed, the name alone
  // is shown.
  try {
    m_presetText->SetText(fmt::format(fmt::runtime(m_format), localized, percent));
  } catch (const fmt::format_error&) {
    m_presetText->SetText(localized);
  }
}

void GraphicsPresetDisplay::Awake() {
  if (m_presetText.Alive()) m_presetText->SetColor(m_textColor);
  // Recorded before drawing, so the first Update finds no difference and does not draw the same
  // thing again.
  m_lastQualityLevel = Settings::GraphicsSettings::QualityLevel().Value();
  m_lastRenderScale = Settings::GraphicsSettings::RenderScale().Value();
  UpdateDisplay();
}

void GraphicsPresetDisplay::OnEnable() { UpdateDisplay(); }
void GraphicsPresetDisplay::Update() { CheckForChanges(); }
void GraphicsPresetDisplay::OnApplicationFocus(bool hasFocus) {
  if (hasFocus) CheckForChanges();
}

void GraphicsPresetDisplay::CheckForChanges() {
  const int level = Settings::GraphicsSettings::QualityLevel().Value();
  const float scale = Settings::GraphicsSettings::RenderScale().Value();
  // Runs every frame, so it leaves early unless something moved. The scale is compared with the
  // last accepted value and not with the last frame's, so a slow drift still triggers a redraw
  // once it adds up to more than 0.01.
  if (level == m_lastQualityLevel && std::fabs(scale - m_lastRenderScale) <= 0.01f) return;
  m_lastQualityLevel = level;
  m_lastRenderScale = scale;
  UpdateDisplay();
}

void GraphicsPresetDisplay::Reflect(Zr::ClassBuilder<GraphicsPresetDisplay>& c) {
  c.Name("ZibbleRaiders.UI.GraphicsPresetDisplay")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&GraphicsPresetDisplay::m_presetText>("m_presetText")
      .Field<&GraphicsPresetDisplay::m_descText>("m_descText")
      .Field<&GraphicsPresetDisplay::m_backgroundPanel>("m_backgroundPanel")
      .Field<&GraphicsPresetDisplay::m_textColor>("m_textColor")
      .Field<&GraphicsPresetDisplay::m_format>("m_format")
      .Field<&GraphicsPresetDisplay::m_maxQualityPresetName>("m_maxQualityPresetName")
      .Inject<&GraphicsPresetDisplay::m_localization>("m_localization");
}

// --- new content -----------------------------------------------------------------------------------

bool GenericNewIndicator::IsNew(const std::string& path) const {
  // This path is not announced until the player has 10000 XP: at 9999 the answer is false whatever
  // is stored, and at 10000 the stored flag decides. Other paths go straight to the flag.
  if (path == AttackAndDefendPath && TotalXp(m_zrUtility) < 10000) return false;
  // A path never stored reads as 0 and so counts as new; ClearNew writes 1 to end that.
  return Utils::PreferencesHelper::GetInt(path, 0) == 0;
}

bool GenericNewIndicator::IsNew() const {
  if (IsNew(m_mainPath)) return true;
  // One new sub-path is enough to light the marker, even when the main path has been seen.
  for (const std::string& p : m_subPaths)
    if (IsNew(p)) return true;
  return false;
}

void GenericNewIndicator::ClearNew(const std::string& path) { Utils::PreferencesHelper::SetInt(path, 1); }

void GenericNewIndicator::UpdateMarker() {
  if (m_newIndicator.Alive()) m_newIndicator->SetActive(IsNew());
}

void GenericNewIndicator::OnEnable() {
  // Tested before UpdateMarker, because that call may itself hide the marker. A marker hidden by
  // it still gets its click handler on this pass.
  if (!m_newIndicator.Alive() || !m_newIndicator->ActiveInHierarchy()) return;
  UpdateMarker();
  if (m_button.Alive() && !m_listening) {
    m_button->OnClick() += Zr::Delegate<void()>::Bind<&GenericNewIndicator::OnButtonClicked>(this);
    m_listening = true;
  }
}

void GenericNewIndicator::OnDisable() {
  if (m_button.Alive() && m_listening)
    m_button->OnClick() -= Zr::Delegate<void()>::Bind<&GenericNewIndicator::OnButtonClicked>(this);
  // Cleared even if the button is already gone, so that the next OnEnable can subscribe to
  // whatever button is there.
  m_listening = false;
}

void GenericNewIndicator::OnButtonClicked() {
  // Only the main path is marked as seen. The marker is worked out again and stays lit while a
  // sub-path is still new.
  ClearNew(m_mainPath);
  UpdateMarker();
}

void GenericNewIndicator::Reflect(Zr::ClassBuilder<GenericNewIndicator>& c) {
  c.Name("ZibbleRaiders.UI.GenericNewIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&GenericNewIndicator::m_mainPath>("m_mainPath")
      .Field<&GenericNewIndicator::m_subPaths>("m_subPaths")
      .Field<&GenericNewIndicator::m_button>("m_button")
      .Field<&GenericNewIndicator::m_newIndicator>("m_newIndicator")
      .Inject<&GenericNewIndicator::m_zrUtility>("m_zrUtility");
}

// --- experience lock -------------------------------------------------------------------------------

void ExpRequirementOverlay::OnEnable() {
  const int xp = TotalXp(m_zrUtility);
  // Reaching RequiredXp exactly unlocks; one point less does not. The two lists are then switched
  // in opposite directions, so an object belongs in one of them and not in both.
  const bool unlocked = xp > RequiredXp - 1;
  for (auto& o : m_enableWhenLocked)
    if (o.Alive()) o->SetActive(!unlocked);
  for (auto& o : m_enableWhenUnlocked)
    if (o.Alive()) o->SetActive(unlocked);
  // The cast makes this a fractional division. The ratio passes 1 once the player has more than
  // RequiredXp. The value is set without notifying, so slider listeners do not take it for player
  // input.
  if (m_expSlider.Alive()) m_expSlider->SetValueWithoutNotify(static_cast<float>(xp) / RequiredXp);
  if (m_expText.Alive()) m_expText->SetText(fmt::format("{0} / {1}", xp, RequiredXp));
  if (m_expExplainer.Alive() && m_localization)
    m_expExplainer->SetText(m_localization->GetLocalizedString("General", "ScoreRequiredToUnlock"));
}

void ExpRequirementOverlay::Reflect(Zr::ClassBuilder<ExpRequirementOverlay>& c) {
  c.Name("ZibbleRaiders.UI.ExpRequirementOverlay")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&ExpRequirementOverlay::m_expText>("m_expText")
      .Field<&ExpRequirementOverlay::m_expExplainer>("m_expExplainer")
      .Field<&ExpRequirementOverlay::m_expSlider>("m_expSlider")
      .Field<&ExpRequirementOverlay::m_enableWhenLocked>("m_enableWhenLocked")
      .Field<&ExpRequirementOverlay::m_enableWhenUnlocked>("m_enableWhenUnlocked")
      .Inject<&ExpRequirementOverlay::m_zrUtility>("m_zrUtility")
      .Inject<&ExpRequirementOverlay::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI

namespace ZibbleRaiders::UI::MainMenu {

void GameVersion::Start() {
  // Subscribed from Start to OnDestroy rather than on enable and disable, so the label also
  // follows a language change made while it is disabled.
  if (m_localization) {
    m_localization->SelectedLocaleChanged +=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&GameVersion::OnLocaleChanged>(this);
    m_listening = true;
  }
  Refresh();
}

void GameVersion::OnDestroy() {
  // m_listening is true only if Start found a localization service, so the pointer needs no check
  // of its own.
  if (m_listening)
    m_localization->SelectedLocaleChanged -=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&GameVersion::OnLocaleChanged>(this);
}

void GameVersion::OnLocaleChanged(const Zr::Engine::Locale&) { Refresh(); }

void GameVersion::Refresh() {
  if (!m_gameVersionText.Alive()) return;
  const auto config = Settings::AppConfig::Instance();
  // The label is looked up on each refresh, which is what lets OnLocaleChanged translate it by
  // calling Refresh. Without localization it falls back to the English word, and without a config
  // the number is left empty.
  const std::string label =
      m_localization ? m_localization->GetLocalizedString("General", "Version") : "Version";
  m_gameVersionText->SetText(label + " " + (config ? config->GetFullVersion() : std::string()));
}

void GameVersion::Reflect(Zr::ClassBuilder<GameVersion>& c) {
  c.Name("ZibbleRaiders.UI.MainMenu.GameVersion")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&GameVersion::m_gameVersionText>("m_gameVersionText")
      .Inject<&GameVersion::m_localization>("m_localization");
}

void FeedbackButton::OpenFeedbackLink() { Zr::Engine::Application::OpenURL(m_feedbackUrl); }

void FeedbackButton::Reflect(Zr::ClassBuilder<FeedbackButton>& c) {
  // OpenFeedbackLink is registered as a method beside the URL field, which makes it reachable by
  // name through reflection.
  c.Name("ZibbleRaiders.UI.MainMenu.FeedbackButton")
      .Base<Zr::Engine::Behaviour>()
      .Field<&FeedbackButton::m_feedbackUrl>("m_feedbackUrl")
      .Method<&FeedbackButton::OpenFeedbackLink>("OpenFeedbackLink");
}

}  // namespace ZibbleRaiders::UI::MainMenu
