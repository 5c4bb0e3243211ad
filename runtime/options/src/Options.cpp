/*
 * Holds the settings screen, its region popup and the contexts they share with the state graph.
 * Control handlers write into the settings' global current values; OptionsContext then compares
 * those with the stored ones and either applies and saves them or loads the stored ones back, so
 * the screen itself keeps no list of changes. Entering the screen fills the controls first and
 * attaches the handlers last, and leaving detaches them again. The popup builds its buttons from
 * the region list held by RegionListContext, and a pressed button writes its code into the same
 * kind of current value.
 */
#include "ZibbleRaiders/UI/Options/Options.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <Engine/Assets.h>
#include <Engine/Module.h>
#include <Engine/World.h>
#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>
#include <ZibbleRaiders/PushNotifications/LocalPushNotifications.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/UI/Module.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <Zr/Services/Platform/CustomerSupport.h>

namespace ZibbleRaiders::HSM::Options {

using Settings::AudioSettings;
using Settings::ControlsSettings;
using Settings::DeveloperSettings;
using Settings::GraphicsSettings;
using Settings::ServerSettings;
using Settings::SettingCategory;

// --- contexts --------------------------------------------------------------------------------------

bool OptionsContext::HasUnappliedSettings() {
  // The categories come from a global list, so this also sees changes made outside the options
  // screen. The search stops at the first changed category, and an empty list gives false.
  const auto& categories = SettingCategory::AllCategories();
  return std::any_of(categories.begin(), categories.end(),
                     [](SettingCategory* c) { return c->HasChanged(); });
}

// Unchanged categories are skipped, so nothing is applied again without need.
void OptionsContext::ApplyUnappliedSettings() {
  for (SettingCategory* category : SettingCategory::AllCategories()) {
    if (!category->HasChanged()) continue;
    category->Apply();
    category->Save();
  }
  // Saving a category and saving the preferences are separate steps: the preferences are saved
  // once, after the loop, rather than once for each category. This runs even when no category had
  // changed.
  Zr::GetPreferences().Save();
}

// Unlike applying, this does not ask HasChanged. Load has to come before Apply, so that Apply
// works on the stored values. Apply is needed too: a volume dragged on the screen is already
// audible, and loading alone would not bring the old loudness back.
void OptionsContext::RevertSettings() {
  for (SettingCategory* category : SettingCategory::AllCategories()) {
    category->Load();
    category->Apply();
  }
}

::Kelvora::HSM::ProvidedContextList OptionsContext::ProvidedContext() {
  // Offered under the interface type, which is what CheckUnappliedOptions asks for. A lookup by
  // the concrete class is not covered by this entry.
  return {{Zr::TypeOf<IOptionsContext>(), ::Kelvora::HSM::ContextOf<IOptionsContext>(this)}};
}

void OptionsContext::Reflect(Zr::ClassBuilder<OptionsContext>& c) {
  // The two actions are registered by name. HasUnappliedSettings is not; CheckUnappliedOptions
  // calls it through the interface instead.
  c.Name("ZibbleRaiders.HSM.Options.OptionsContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<IOptionsContext>()
      .Base<::Kelvora::HSM::IHSMContextBinding>()
      .Method<&OptionsContext::ApplyUnappliedSettings>("ApplyUnappliedSettings")
      .Method<&OptionsContext::RevertSettings>("RevertSettings");
}

// On equal pings the earlier region wins, because min_element keeps the first smallest one. With
// pings 80, 35 and 35 the second region is returned.
std::string RegionListContext::BestRegion(const std::vector<Realtime::Region>& regions) {
  const auto best =
      std::min_element(regions.begin(), regions.end(),
                       [](const Realtime::Region& a, const Realtime::Region& b) { return a.Ping < b.Ping; });
  // An empty list makes min_element return end, which must not be dereferenced.
  return best == regions.end() ? std::string() : best->Code;
}

::Kelvora::HSM::ProvidedContextList RegionListContext::ProvidedContext() {
  // The popup looks the list up as IRegionListContext, so that is the type it is offered under.
  return {{Zr::TypeOf<IRegionListContext>(), ::Kelvora::HSM::ContextOf<IRegionListContext>(this)}};
}

void RegionListContext::Reflect(Zr::ClassBuilder<RegionListContext>& c) {
  c.Name("ZibbleRaiders.HSM.Options.RegionListContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<IRegionListContext>()
      .Base<::Kelvora::HSM::IHSMContextBinding>();
}

// A pure decision state: it leaves again during its own entry. The context is tested before it is
// used, so a graph without one takes the false exit, as if nothing had changed.
void CheckUnappliedOptions::OnStateEnter(::Kelvora::HSM::IEntryPoint*) {
  auto context = FindContext<IOptionsContext>();
  Exit(context && context->HasUnappliedSettings() ? m_true : m_false);
}

void CheckUnappliedOptions::Reflect(Zr::ClassBuilder<CheckUnappliedOptions>& c) {
  namespace Points = ::Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.Options.CheckUnappliedOptions")
      .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Point<&CheckUnappliedOptions::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckUnappliedOptions::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckUnappliedOptions::m_false>("m_false", Points::StateOutPoint, {"False"});
}

// --- the screen ------------------------------------------------------------------------------------

int Options::RoundHalfToEven(float value) {
  const float floor = std::floor(value);
  const float rest = value - floor;
  int result = static_cast<int>(floor);
  if (rest > 0.5f || (rest == 0.5f && result % 2 != 0)) ++result;
  return result;
}

// A word starts at the beginning and after white space, a hyphen or an underscore. Other
// characters, digits included, do not start one, so "eu-west" gives "Eu-West" but "us2east" gives
// "Us2east". Letters inside a word are lowered, so "EU" gives "Eu".
std::string Options::TitleCase(const std::string& text) {
  std::string out = text;
  bool start = true;
  for (char& c : out) {
    // The character functions take an int in the unsigned char range; passing a negative char
    // would be undefined behaviour.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) != 0) {
      c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
      start = false;
    } else {
      start = std::isspace(u) != 0 || c == '-' || c == '_';
    }
  }
  return out;
}

void Options::OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                 const std::string&) {
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(m_messageContext);
  // OnStateEntered uses this context without testing it, so its absence has to show up here.
  Zr::Assert(m_messageContext != nullptr, "Unable to retrieve IMessagePopupContext");
}

void Options::OnStateEntered(::Kelvora::HSM::IEntryPoint*) {
  // Keys: the confirmation popup translates them.
  m_messageContext->SetHeader("ApplySettings");
  m_messageContext->SetMessage("AreYouSureApplySettings");
  // Set to an empty list on purpose, so that arguments given with another message are not left for
  // this one.
  m_messageContext->SetMessageArguments({});
  // Every control is filled before its handler is attached, so filling stores nothing.
  if (m_qualitySelector.Alive())
    m_qualitySelector->Init(GraphicsSettings::QualityLevel().Value(),
                            Settings::EnginePlatform::Rendering().QualityLevelNames());
  // The names are listed in the order of AvailableLocales, and OnLanguage uses the selector's
  // index directly in that same list. Sorting or filtering the names here would make it pick the
  // wrong language.
  if (m_languageSelector.Alive() && m_localization) {
    std::vector<std::string> names;
    for (const auto& locale : m_localization->AvailableLocales()) names.push_back(locale.Name);
    m_languageSelector->Init(static_cast<int>(m_localization->SelectedLocaleIndex()), names);
  }
  // Shown as on only if the service exists, permission is held and notifications are scheduled.
  // Permission alone is not enough.
  if (m_localNotificationsToggle.Alive())
    m_localNotificationsToggle->SetIsOnWithoutNotify(m_localPushNotifications &&
                                                     m_localPushNotifications->HasNotificationPermission() &&
                                                     m_localPushNotifications->AreNotificationsScheduled());
  if (m_textureSelector.Alive()) m_textureSelector->Init(GraphicsSettings::TextureDetail().Value());
  if (m_fpsSelector.Alive()) m_fpsSelector->Init(GraphicsSettings::RefreshRate().Value());
  // Controls are optional: a reference that is not alive is skipped, here and in Attach. The
  // setters without notification change what is shown without raising the control's change event.
  auto slider = [](Zr::Engine::Ref<Zr::Engine::UI::Slider>& s, float value) {
    if (s.Alive()) s->SetValueWithoutNotify(value);
  };
  auto toggle = [](Zr::Engine::Ref<Zr::Engine::UI::Toggle>& t, bool on) {
    if (t.Alive()) t->SetIsOnWithoutNotify(on);
  };
  slider(m_renderScaleSlider, GraphicsSettings::RenderScale().Value());
  // The range is set before the value, so the value is placed on the final scale.
  if (m_aimSensitivitySlider.Alive()) m_aimSensitivitySlider->SetRange(0.006f, 0.6f);
  slider(m_aimSensitivitySlider, ControlsSettings::AimSensitivity().Value());
  slider(m_masterVolumeSlider, AudioSettings::MasterVolume().Value());
  slider(m_musicVolumeSlider, AudioSettings::MusicVolume().Value());
  slider(m_sfxVolumeSlider, AudioSettings::SFXVolume().Value());
  slider(m_uiVolumeSlider, AudioSettings::UIVolume().Value());
  // The opacities are whole numbers shown on float sliders; their handlers round the slider's
  // value back.
  slider(m_hudOpacitySlider, static_cast<float>(DeveloperSettings::HudOpacity().Value()));
  slider(m_controlsOpacitySlider, static_cast<float>(DeveloperSettings::ControlsOpacity().Value()));
  toggle(m_shadowsToggle, GraphicsSettings::Shadows().Value());
  toggle(m_cameraShakeToggle, GraphicsSettings::CameraShake().Value());
  toggle(m_systemInfoOverlayToggle, GraphicsSettings::SystemInfoOverlay().Value());
  toggle(m_dynamicMovePadToggle, ControlsSettings::DynamicMovePad().Value());
  toggle(m_renderingDebuggerToggle, DeveloperSettings::RenderingDebugger().Value());
  UpdateServerRegion();
  if (m_unreadMessageNotification.Alive())
    m_unreadMessageNotification->SetActive(m_customerSupport && m_customerSupport->UnreadMessageCount() > 0);
  if (m_analyticsManager) m_analyticsManager->MenuNavigation("Options");
  // Must stay last: from here on a change of a control is written into the settings.
  Attach(true);
}

// Neither applies nor reverts anything, so changed values stay current for the graph to check
// afterwards. A permission request still waiting is stopped, as it would otherwise resume and
// touch the toggle after the screen was left.
void Options::OnStateExit(::Kelvora::HSM::IExitPoint*) {
  Attach(false);
  if (m_permission) StopRoutine(*m_permission);
  m_permission.reset();
}

void Options::Attach(bool attach) {
  // Makes repeated calls harmless. Attaching twice would subscribe each handler twice, and a
  // single detach would then leave one behind.
  if (attach == m_attached) return;
  m_attached = attach;
  // One list below serves both directions, so a control added there is also detached. Removal
  // passes a newly bound delegate, not the one that was added, and so relies on delegates with the
  // same object and method comparing equal.
  auto selector = [attach](Zr::Engine::Ref<UI::OptionSelector>& s,
                           Zr::Delegate<void(int, const std::string&)> d) {
    if (!s.Alive()) return;
    if (attach)
      s->OnSelectionChanged += d;
    else
      s->OnSelectionChanged -= d;
  };
  auto slider = [attach](Zr::Engine::Ref<Zr::Engine::UI::Slider>& s, Zr::Delegate<void(float)> d) {
    if (!s.Alive()) return;
    if (attach)
      s->OnValueChanged() += d;
    else
      s->OnValueChanged() -= d;
  };
  auto toggle = [attach](Zr::Engine::Ref<Zr::Engine::UI::Toggle>& t, Zr::Delegate<void(bool)> d) {
    if (!t.Alive()) return;
    if (attach)
      t->OnValueChanged() += d;
    else
      t->OnValueChanged() -= d;
  };
  using S = Zr::Delegate<void(int, const std::string&)>;
  using F = Zr::Delegate<void(float)>;
  using B = Zr::Delegate<void(bool)>;
  selector(m_languageSelector, S::Bind<&Options::OnLanguage>(this));
  selector(m_qualitySelector, S::Bind<&Options::OnQuality>(this));
  selector(m_textureSelector, S::Bind<&Options::OnTexture>(this));
  selector(m_fpsSelector, S::Bind<&Options::OnFps>(this));
  slider(m_renderScaleSlider, F::Bind<&Options::OnRenderScale>(this));
  slider(m_aimSensitivitySlider, F::Bind<&Options::OnAimSensitivity>(this));
  slider(m_hudOpacitySlider, F::Bind<&Options::OnHudOpacity>(this));
  slider(m_controlsOpacitySlider, F::Bind<&Options::OnControlsOpacity>(this));
  slider(m_masterVolumeSlider, F::Bind<&Options::OnMasterVolume>(this));
  slider(m_musicVolumeSlider, F::Bind<&Options::OnMusicVolume>(this));
  slider(m_sfxVolumeSlider, F::Bind<&Options::OnSfxVolume>(this));
  slider(m_uiVolumeSlider, F::Bind<&Options::OnUiVolume>(this));
  toggle(m_shadowsToggle, B::Bind<&Options::OnShadows>(this));
  toggle(m_cameraShakeToggle, B::Bind<&Options::OnCameraShake>(this));
  toggle(m_systemInfoOverlayToggle, B::Bind<&Options::OnSystemInfoOverlay>(this));
  toggle(m_dynamicMovePadToggle, B::Bind<&Options::OnDynamicMovePad>(this));
  toggle(m_renderingDebuggerToggle, B::Bind<&Options::OnRenderingDebugger>(this));
  toggle(m_localNotificationsToggle, B::Bind<&Options::OnNotifications>(this));
}

// The index comes from the selector and is checked against the locales as they are now: with three
// locales, 2 is accepted while 3 and -1 are ignored. Without localization the choice has no
// effect.
void Options::OnLanguage(int index, const std::string&) {
  if (!m_localization) return;
  const auto& locales = m_localization->AvailableLocales();
  if (index < 0 || index >= static_cast<int>(locales.size())) return;
  // Stored at once under "selected-locale", whatever happens to the other changes.
  m_localization->SetSelectedLocale(static_cast<std::size_t>(index));
  Utils::PreferencesHelper::SetString(Zr::Engine::Localization::SelectedLocaleKey, locales[index].Code);
  Zr::GetPreferences().Save();
  // The region name is a localized text set by hand, so it has to be fetched again, and only after
  // the new locale has been selected.
  UpdateServerRegion();
}

// This handler and the ones down to the opacities only change the current value. That difference
// from the stored value is what HasUnappliedSettings later reports, and nothing takes effect
// before Apply.
void Options::OnQuality(int index, const std::string&) { GraphicsSettings::QualityLevel().Value() = index; }
void Options::OnTexture(int index, const std::string&) { GraphicsSettings::TextureDetail().Value() = index; }
void Options::OnFps(int index, const std::string&) { GraphicsSettings::RefreshRate().Value() = index; }
void Options::OnRenderScale(float value) { GraphicsSettings::RenderScale().Value() = value; }
void Options::OnAimSensitivity(float value) { ControlsSettings::AimSensitivity().Value() = value; }
void Options::OnShadows(bool on) { GraphicsSettings::Shadows().Value() = on; }
void Options::OnCameraShake(bool on) { GraphicsSettings::CameraShake().Value() = on; }
void Options::OnSystemInfoOverlay(bool on) { GraphicsSettings::SystemInfoOverlay().Value() = on; }
void Options::OnDynamicMovePad(bool on) { ControlsSettings::DynamicMovePad().Value() = on; }
void Options::OnRenderingDebugger(bool on) { DeveloperSettings::RenderingDebugger().Value() = on; }
// The setting is a whole number, so the slider's value is rounded: 62.5 is kept as 62 and 63.5 as
// 64.
void Options::OnHudOpacity(float value) { DeveloperSettings::HudOpacity().Value() = RoundHalfToEven(value); }
void Options::OnControlsOpacity(float value) {
  DeveloperSettings::ControlsOpacity().Value() = RoundHalfToEven(value);
}
// Volumes are heard while dragging: applied, not stored.
void Options::OnMasterVolume(float value) {
  // The value is set before Apply, which is called on this one setting and not on the whole audio
  // category. As nothing is saved, the stored volume remains for RevertSettings to load.
  AudioSettings::MasterVolume().Value() = value;
  AudioSettings::MasterVolume().Apply();
}
void Options::OnMusicVolume(float value) {
  AudioSettings::MusicVolume().Value() = value;
  AudioSettings::MusicVolume().Apply();
}
void Options::OnSfxVolume(float value) {
  AudioSettings::SFXVolume().Value() = value;
  AudioSettings::SFXVolume().Apply();
}
void Options::OnUiVolume(float value) {
  AudioSettings::UIVolume().Value() = value;
  AudioSettings::UIVolume().Apply();
}

void Options::OnNotifications(bool on) {
  // The routine started below uses the service without testing it, so this check guards it too.
  if (!m_localPushNotifications) return;
  if (!on) {
    m_localPushNotifications->UnScheduleNotifications();
    return;
  }
  // A request that is still waiting is replaced, so that m_permission refers to the latest one and
  // OnStateExit can stop it.
  if (m_permission) StopRoutine(*m_permission);
  m_permission = StartRoutine(AskNotificationPermission());
}

// The answer is read from the service after the wait, not taken from the request. The toggle is
// then set to the real outcome, so a refusal switches it back off.
Zr::Engine::Routine Options::AskNotificationPermission() {
  co_await m_localPushNotifications->AskPermission();
  const bool granted = m_localPushNotifications->HasNotificationPermission();
  if (granted) m_localPushNotifications->ScheduleNotifications();
  // Set without notification, since raising the event would run OnNotifications again and start
  // another request or unschedule.
  if (m_localNotificationsToggle.Alive()) m_localNotificationsToggle->SetIsOnWithoutNotify(granted);
  // The routine is about to end, so its handle is dropped and neither OnStateExit nor a new
  // request tries to stop it.
  m_permission.reset();
}

// The region code in title case is the key into the "General" table, so "eu" is looked up as "Eu".
// Without localization the key itself is shown. RegionButton::Init builds its text in the same
// way, and the two should stay alike so that a region has one name in both places.
void Options::UpdateServerRegion() {
  if (!m_currentRegionNameText.Alive()) return;
  const std::string key = TitleCase(ServerSettings::CurrentRegionCode());
  m_currentRegionNameText->SetText(m_localization ? m_localization->GetLocalizedString("General", key) : key);
}

void Options::Reflect(Zr::ClassBuilder<Options>& c) {
  // The names are plain strings, so renaming a member in the code does not rename it here.
  // UpdateServerRegion is registered as a method and can therefore also be run by name, to refresh
  // the region text without entering the screen again.
  c.Name("ZibbleRaiders.HSM.Options.Options")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Field<&Options::m_languageSelector>("m_languageSelector")
      .Field<&Options::m_localNotificationsToggle>("m_localNotificationsToggle")
      .Field<&Options::m_qualitySelector>("m_qualitySelector")
      .Field<&Options::m_textureSelector>("m_textureSelector")
      .Field<&Options::m_renderScaleSlider>("m_renderScaleSlider")
      .Field<&Options::m_shadowsToggle>("m_shadowsToggle")
      .Field<&Options::m_fpsSelector>("m_fpsSelector")
      .Field<&Options::m_cameraShakeToggle>("m_cameraShakeToggle")
      .Field<&Options::m_systemInfoOverlayToggle>("m_systemInfoOverlayToggle")
      .Field<&Options::m_aimSensitivitySlider>("m_aimSensitivitySlider")
      .Field<&Options::m_dynamicMovePadToggle>("m_dynamicMovePadToggle")
      .Field<&Options::m_masterVolumeSlider>("m_masterVolumeSlider")
      .Field<&Options::m_musicVolumeSlider>("m_musicVolumeSlider")
      .Field<&Options::m_sfxVolumeSlider>("m_sfxVolumeSlider")
      .Field<&Options::m_uiVolumeSlider>("m_uiVolumeSlider")
      .Field<&Options::m_hudOpacitySlider>("m_hudOpacitySlider")
      .Field<&Options::m_controlsOpacitySlider>("m_controlsOpacitySlider")
      .Field<&Options::m_renderingDebuggerToggle>("m_renderingDebuggerToggle")
      .Field<&Options::m_currentRegionNameText>("m_currentRegionNameText")
      .Field<&Options::m_unreadMessageNotification>("m_unreadMessageNotification")
      .Inject<&Options::m_analyticsManager>("m_analyticsManager")
      .Inject<&Options::m_customerSupport>("m_customerSupport")
      .Inject<&Options::m_localPushNotifications>("m_localPushNotifications")
      .Inject<&Options::m_localization>("m_localization")
      .Method<&Options::UpdateServerRegion>("UpdateServerRegion");
}

// --- the region popup ------------------------------------------------------------------------------

void RegionSelectionPopup::OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                              const std::string&) {
  m_buttons.clear();
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(m_regionListContext);
  // OnStateEntered reads the region list through this pointer without a test.
  Zr::Assert(m_regionListContext != nullptr, "Unable to retrieve IRegionListContext in RegionSelectionPopup");
}

// Creates one button under the popup's root and records it in m_buttons, which is how OnStateExit
// finds what to destroy. The caller must still call Init, as the new button has no region code
// yet.
UI::Options::RegionButton* RegionSelectionPopup::Add() {
  auto button = GetWorld().Assets().Load<Zr::Engine::Template>(m_regionButtonTemplate);
  // Created through the injection engine because RegionButton has an injected localization, which
  // Init reads to show the name.
  Zr::Engine::GameObject& object = m_engine->Instantiate(*button, m_buttonRootTransform.Get());
  auto* region = object.GetComponent<UI::Options::RegionButton>();
  if (region == nullptr)
    throw Zr::InvalidOperationException("The region button template has no RegionButton");
  m_buttons.emplace_back(region);
  return region;
}

void RegionSelectionPopup::OnStateEntered(::Kelvora::HSM::IEntryPoint*) {
  // This is the current value, which may be a choice not yet stored, so reopening the popup shows
  // the player's last pick.
  const std::string current = ServerSettings::RegionCode().Value();
  const auto& regions = m_regionListContext->RegionHandler();
  const std::string best = RegionListContext::BestRegion(regions);
  // The automatic choice comes first and is never marked as recommended; the mark goes to the real
  // region of lowest ping. With current set to the automatic code and pings of 40 for "eu" and 110
  // for "us", the automatic button is selected and "eu" carries the mark. With no regions this is
  // the only button.
  Add()->Init(ServerSettings::BestRegionCode, current == ServerSettings::BestRegionCode, false);
  for (const Realtime::Region& region : regions)
    Add()->Init(region.Code, region.Code == current, region.Code == best);
}

void RegionSelectionPopup::OnStateExit(::Kelvora::HSM::IExitPoint*) {
  // The whole object is destroyed, not just the button component. Buttons already gone are
  // skipped, and the list is emptied so that the next entry starts afresh.
  for (auto& button : m_buttons)
    if (button.Alive()) GetWorld().Destroy(button->GetGameObject());
  m_buttons.clear();
}

void RegionSelectionPopup::Reflect(Zr::ClassBuilder<RegionSelectionPopup>& c) {
  c.Name("ZibbleRaiders.HSM.Options.RegionSelectionPopup")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Field<&RegionSelectionPopup::m_buttonRootTransform>("m_buttonRootTransform")
      .Field<&RegionSelectionPopup::m_regionButtonTemplate>("m_regionButtonTemplate")
      .Inject<&RegionSelectionPopup::m_engine>("m_engine");
}

}  // namespace ZibbleRaiders::HSM::Options

namespace ZibbleRaiders::UI::Options {

// The code is kept exactly as given, because OnToggle writes it into the setting; title case is
// only for the text key.
void RegionButton::Init(const std::string& code, bool selected, bool recommended) {
  m_regionCode = code;
  const std::string key = HSM::Options::Options::TitleCase(code);
  if (m_regionNameText.Alive())
    m_regionNameText->SetText(m_localization ? m_localization->GetLocalizedString("General", key) : key);
  // Without notification, so that filling the list does not count as the player picking a region.
  // OnToggle does not run for it, which is why UpdateLook is called below.
  if (m_toggle.Alive()) m_toggle->SetIsOnWithoutNotify(selected);
  if (m_recommended.Alive()) m_recommended->SetActive(recommended);
  UpdateLook(selected);
}

void RegionButton::OnEnable() {
  // The flag keeps the handler from being subscribed twice, which would run OnToggle twice for one
  // press.
  if (m_toggle.Alive() && !m_listening) {
    m_toggle->OnValueChanged() += Zr::Delegate<void(bool)>::Bind<&RegionButton::OnToggle>(this);
    m_listening = true;
  }
}

void RegionButton::OnDisable() {
  if (m_toggle.Alive() && m_listening)
    m_toggle->OnValueChanged() -= Zr::Delegate<void(bool)>::Bind<&RegionButton::OnToggle>(this);
  // Cleared even if the toggle is gone, so that a later OnEnable can subscribe again.
  m_listening = false;
}

// Keeps one button of the group selected. If "eu" is on and "us" is pressed, "us" becomes the
// current region and "eu" is switched off with notification; its own OnToggle(false) finds a
// current region other than "eu" and only updates its look. Pressing "us" once more arrives here
// as false while "us" is current, and is undone.
void RegionButton::OnToggle(bool on) {
  // The new code must be written before the other buttons are switched off. In the other order the
  // old button would still find its own code current and turn itself on again.
  if (on) {
    // Staged like every other option: applied and stored only when the player confirms.
    Settings::ServerSettings::RegionCode().Value() = m_regionCode;
    // The buttons beside it form one group.
    if (auto* parent = GetGameObject().Parent())
      for (auto* other : parent->GetComponentsInChildren<RegionButton>())
        if (other != this && other->m_toggle.Alive() && other->m_toggle->IsOn())
          other->m_toggle->SetIsOn(false);
  } else if (Settings::ServerSettings::RegionCode().Value() == m_regionCode && m_toggle.Alive()) {
    // The picked region stays picked until another one is.
    m_toggle->SetIsOnWithoutNotify(true);
    // The look has to match the toggle just put back on; with false the picked button would be
    // drawn as unselected.
    on = true;
  }
  UpdateLook(on);
}

// The two backgrounds are always given opposite states, so one call fully sets the look whatever
// it was before. Each part is optional.
void RegionButton::UpdateLook(bool on) {
  if (m_styleElement.Alive()) m_styleElement->EnableInClassList("button-selected", on);
  if (m_selectedBackground.Alive()) m_selectedBackground->SetActive(on);
  if (m_unselectedBackground.Alive()) m_unselectedBackground->SetActive(!on);
}

void RegionButton::Reflect(Zr::ClassBuilder<RegionButton>& c) {
  c.Name("ZibbleRaiders.UI.Options.RegionButton")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&RegionButton::m_selectedBackground>("m_selectedBackground")
      .Field<&RegionButton::m_unselectedBackground>("m_unselectedBackground")
      .Field<&RegionButton::m_regionNameText>("m_regionNameText")
      .Field<&RegionButton::m_toggle>("m_toggle")
      .Field<&RegionButton::m_recommended>("m_recommended")
      .Field<&RegionButton::m_styleElement>("m_styleElement")
      .Inject<&RegionButton::m_localization>("m_localization");
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI.Options",
      {&Zr::Engine::EngineModule(), &Kelvora::HSM::Module(), &ZibbleRaiders::UI::Module()},
      [](Zr::ModuleBuilder& m) {
        // A class with a Reflect function in this module also has to be listed here to be
        // registered with it. Each interface stands ahead of the context that implements it.
        m.Class<HSM::Options::IOptionsContext>()
            .Class<HSM::Options::OptionsContext>()
            .Class<HSM::Options::IRegionListContext>()
            .Class<HSM::Options::RegionListContext>()
            .Class<HSM::Options::CheckUnappliedOptions>()
            .Class<HSM::Options::Options>()
            .Class<HSM::Options::RegionSelectionPopup>()
            .Class<RegionButton>();
      });
}

}  // namespace ZibbleRaiders::UI::Options
