/*
 * Runs the custom room popup and the label that shows a room's code. The popup writes the typed
 * code, the chosen map and the bot count into an ICustomGamePopupContext, and the join and create
 * buttons hand those values to the server manager. Success switches the shell to Gameplay; failure
 * puts the message on screen and frees the buttons again. OnStateInitialized has to come first,
 * because it loads the maps, finds the context and attaches the widget handlers. Map index and bot
 * count are kept in the preferences, so a later popup starts from them.
 */
#include "ZibbleRaiders/HSM/Flow/CustomGame.h"

#include <algorithm>
#include <cmath>

#include <Engine/GameObject.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::HSM::CustomGame {

// Filled on first use with a copy of the app config's CustomGameConfig, or with defaults when
// there is no config. Callers get a reference to that copy, so the popup's edits stay here and do
// not reach the shared settings.
Simulation::RuntimeConfig& CustomGamePopupContext::RuntimeConfig() {
  if (!m_runtimeConfig) {
    const auto config = Settings::AppConfig::Instance();
    m_runtimeConfig = config ? config->CustomGameConfig : Simulation::RuntimeConfig{};
  }
  return *m_runtimeConfig;
}

::Kelvora::HSM::ProvidedContextList CustomGamePopupContext::ProvidedContext() {
  // Registered under the interface type, which is the type the popup asks for in
  // OnStateInitialized.
  return {{Zr::TypeOf<ICustomGamePopupContext>(), ::Kelvora::HSM::ContextOf<ICustomGamePopupContext>(this)}};
}

void CustomGamePopupContext::Reflect(Zr::ClassBuilder<CustomGamePopupContext>& c) {
  c.Name("ZibbleRaiders.HSM.CustomGame.CustomGamePopupContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<ICustomGamePopupContext>()
      .Base<::Kelvora::HSM::IHSMContextBinding>();
}

}  // namespace ZibbleRaiders::HSM::CustomGame

namespace ZibbleRaiders::UI {

namespace {
// Rounds to the nearest integer and sends exact halves to the even neighbour: 2.5 has floor 2,
// which is even, and stays 2, while 3.5 has floor 3, which is odd, and becomes 4. Because it
// starts from floor, rest is not negative for values below zero either: -2.5 gives floor -3, rest
// 0.5 and the result -2.
int RoundHalfToEven(float value) {
  const float floor = std::floor(value);
  const float rest = value - floor;
  int result = static_cast<int>(floor);
  if (rest > 0.5f || (rest == 0.5f && result % 2 != 0)) ++result;
  return result;
}
const glm::vec4 White{1, 1, 1, 1};
const glm::vec4 ErrorRed{1.0f, 0.3607843f, 0.3607843f, 1.0f};
}  // namespace

// Without a localization the key itself is shown, so the popup still says something.
std::string CustomGamePopup::General(const char* key) const {
  return m_localization ? m_localization->GetLocalizedString("General", key) : std::string(key);
}

void CustomGamePopup::SetUpMaps() {
  const auto config = Settings::AppConfig::Instance();
  m_maps = config ? config->CustomRoomMaps.Maps : std::vector<ZibbleRaiders::MapDef>{};
  std::vector<std::string> names;
  // Same order as m_maps, so an index reported by the selector can be used on m_maps directly.
  for (const auto& map : m_maps) names.push_back(map.DisplayName);
  const int stored = Utils::PreferencesHelper::GetInt(CustomMapIndexKey, DefaultMapIndex);
  // The stored index may come from a longer map list: 7 with three maps becomes 2. The empty list
  // is handled apart because std::clamp needs an upper bound that is not below the lower one.
  const int index = m_maps.empty() ? 0 : std::clamp(stored, 0, static_cast<int>(m_maps.size()) - 1);
  if (m_mapSelector.Alive()) {
    m_mapSelector->Init(index, names);
    // Attached after the first selection, which is no choice of the player's.
    m_mapSelector->OnSelectionChanged +=
        Zr::Delegate<void(int, const std::string&)>::Bind<&CustomGamePopup::OnMapSelected>(this);
  }
}

namespace {
// A typed character of the room code: upper-cased, and kept only when it is a letter of a code.
char32_t RoomCodeCharacter(const std::string&, std::size_t, char32_t c) {
  const char32_t upper = c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
  // The ASCII test comes before the cast, since narrowing could turn another character into a
  // valid letter: U+0141 cut to one byte is 0x41, an 'A'. Returning 0 drops the character.
  return upper < 0x80 && ZibbleRaiders::RoomCodeHelper::ValidateRoomCodeChar(static_cast<char>(upper)) ? upper
                                                                                                       : 0;
}
}  // namespace

void CustomGamePopup::OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                         const std::string&) {
  // A second call would attach every handler again and run each change or click twice.
  if (m_initialized) return;
  m_initialized = true;
  if (m_roomNameInputField.Alive()) {
    m_roomNameInputField->OnValueChanged() +=
        Zr::Delegate<void(const std::string&)>::Bind<&CustomGamePopup::OnRoomNameChanged>(this);
    m_roomNameInputField->OnEndEdit() +=
        Zr::Delegate<void(const std::string&)>::Bind<&CustomGamePopup::OnRoomNameChanged>(this);
    m_roomNameInputField->OnValidateInput() =
        Zr::Engine::UI::InputField::Validator::Bind<&RoomCodeCharacter>();
  }
  SetUpMaps();
  // The context is looked up before the slider is set below, because OnBotCountChanged writes the
  // player counts into it.
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(m_context);
  if (!m_context) throw Zr::InvalidOperationException("ICustomGamePopupContext not found");
  m_context->RoomName() = m_roomNameInputField.Alive() ? m_roomNameInputField->GetText() : std::string();
  const int selected = m_mapSelector.Alive() ? m_mapSelector->SelectionIndex() : 0;
  // SetUpMaps selected the stored map before OnMapSelected was attached, so that map has to be put
  // into the config by hand. With no maps the config keeps the Map it came with.
  if (selected >= 0 && selected < static_cast<int>(m_maps.size()))
    m_context->RuntimeConfig().Map = m_maps[static_cast<std::size_t>(selected)].Map;
  if (m_botCountSlider.Alive()) {
    m_botCountSlider->OnValueChanged() +=
        Zr::Delegate<void(float)>::Bind<&CustomGamePopup::OnBotCountChanged>(this);
    // The slider's own rounded value is the default when no count was stored. The handler is
    // already attached, so a change raised by SetValue goes through OnBotCountChanged to the
    // config and the label.
    const int stored =
        Utils::PreferencesHelper::GetInt(BotCountKey, RoundHalfToEven(m_botCountSlider->Value()));
    m_botCountSlider->SetValue(static_cast<float>(stored));
  }
  if (m_joinButton.Alive())
    m_joinButton->OnClick() += Zr::Delegate<void()>::Bind<&CustomGamePopup::OnJoinClicked>(this);
  if (m_createButton.Alive())
    m_createButton->OnClick() += Zr::Delegate<void()>::Bind<&CustomGamePopup::OnCreateClicked>(this);
}

// Clears what the last visit left behind. OnSuccess does not reset m_inProgress, so without this
// the buttons would stay dead when the popup is entered again.
void CustomGamePopup::OnStateEntered(::Kelvora::HSM::IEntryPoint*) {
  Info("", White);
  m_inProgress = false;
  if (m_analyticsManager) m_analyticsManager->MenuNavigation("CustomGames");
}

// Server requests may still be pending here. Their callbacks look at this flag before they touch
// the popup, so a late answer is dropped.
void CustomGamePopup::OnDestroy() {
  *m_alive = false;
  EngineStateBinding::OnDestroy();
}

void CustomGamePopup::OnRoomNameChanged(const std::string& text) {
  // Typed and pasted text alike: upper case, letters only.
  const std::string code = ZibbleRaiders::RoomCodeHelper::ValidateRoomCode(text);
  if (m_context) m_context->RoomName() = code;
  // The corrected text is written back without a notification, otherwise this handler would be
  // called again from inside itself.
  if (code != text && m_roomNameInputField.Alive()) m_roomNameInputField->SetTextWithoutNotify(code);
}

void CustomGamePopup::OnMapSelected(int index, const std::string&) {
  if (index < 0 || index >= static_cast<int>(m_maps.size())) return;
  m_context->RuntimeConfig().Map = m_maps[static_cast<std::size_t>(index)].Map;
  Utils::PreferencesHelper::SetInt(CustomMapIndexKey, index);
}

// Minimum and maximum get the same number, so the room has a fixed size: a slider at 4 asks for
// exactly 4 players.
void CustomGamePopup::OnBotCountChanged(float value) {
  const int count = RoundHalfToEven(value);
  if (m_context) {
    m_context->RuntimeConfig().MinPlayerCount = count;
    m_context->RuntimeConfig().MaxPlayerCount = count;
  }
  Utils::PreferencesHelper::SetInt(BotCountKey, count);
  if (m_botCountText.Alive()) m_botCountText->SetText(std::to_string(count));
}

void CustomGamePopup::Info(const std::string& text, const glm::vec4& color) {
  if (!m_infoText.Alive()) return;
  m_infoText->SetText(text);
  m_infoText->SetColor(color);
}

void CustomGamePopup::OnJoinClicked() {
  // One flag covers both buttons, so a join and a create cannot run at the same time. An empty
  // code sends nothing.
  if (m_inProgress || !m_context || m_context->RoomName().empty()) return;
  m_inProgress = true;
  Info(General("JoiningRoom"), White);
  std::weak_ptr<bool> alive = m_alive;
  // The callbacks capture a raw this, which may be gone when the server answers. They therefore
  // test the weakly held flag first and call OnSuccess or OnFailure only while it is still true.
  m_serverManager->JoinCustomRoom(
      m_context->RoomName(),
      [this, alive] {
        if (!alive.expired() && *alive.lock()) OnSuccess();
      },
      [this, alive](const std::string& message) {
        if (!alive.expired() && *alive.lock()) OnFailure(message);
      });
}

void CustomGamePopup::OnCreateClicked() {
  if (m_inProgress || !m_context) return;
  m_inProgress = true;
  Info(General("CreatingRoom"), White);
  std::weak_ptr<bool> alive = m_alive;
  // Unlike joining, this needs no room code; the context's config carries the map and the player
  // counts. The callbacks use the same guard as in OnJoinClicked.
  m_serverManager->CreateCustomRoom(
      m_context->RuntimeConfig(),
      [this, alive] {
        if (!alive.expired() && *alive.lock()) OnSuccess();
      },
      [this, alive](const std::string& message) {
        if (!alive.expired() && *alive.lock()) OnFailure(message);
      });
}

// m_inProgress stays set, so further clicks do nothing while the shell changes state.
void CustomGamePopup::OnSuccess() {
  if (auto* shell = Managers::AppManager::Instance()) shell->ChangeState(Managers::AppState::Gameplay);
}

void CustomGamePopup::OnFailure(const std::string& message) {
  // Cleared so that the player can try again after reading the message.
  m_inProgress = false;
  Info("ERROR:\n" + message, ErrorRed);
}

// The code tolerates a null analytics manager or localization, but the join and create buttons
// need m_serverManager to be injected before the first click.
void CustomGamePopup::Reflect(Zr::ClassBuilder<CustomGamePopup>& c) {
  c.Name("ZibbleRaiders.UI.CustomGamePopup")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Field<&CustomGamePopup::m_roomNameInputField>("m_roomNameInputField")
      .Field<&CustomGamePopup::m_mapSelector>("m_mapSelector")
      .Field<&CustomGamePopup::m_botCountSlider>("m_botCountSlider")
      .Field<&CustomGamePopup::m_botCountText>("m_botCountText")
      .Field<&CustomGamePopup::m_infoText>("m_infoText")
      .Field<&CustomGamePopup::m_joinButton>("m_joinButton")
      .Field<&CustomGamePopup::m_createButton>("m_createButton")
      .Inject<&CustomGamePopup::m_serverManager>("m_serverManager")
      .Inject<&CustomGamePopup::m_analyticsManager>("m_analyticsManager")
      .Inject<&CustomGamePopup::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI

namespace ZibbleRaiders {

void RoomCodeText::Awake() {
  if (m_localization) {
    m_localization->SelectedLocaleChanged +=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&RoomCodeText::OnLocaleChanged>(this);
    // Remembers that the handler was attached, so OnDestroy detaches it only when Awake ran with a
    // localization.
    m_listening = true;
  }
}

void RoomCodeText::OnDestroy() {
  if (m_listening)
    m_localization->SelectedLocaleChanged -=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&RoomCodeText::OnLocaleChanged>(this);
}

void RoomCodeText::Start() {
  // The code is read once and kept; Refresh works from this copy and does not ask the server
  // manager again.
  m_roomCode = m_serverManager ? m_serverManager->GetCustomRoomCode() : std::string();
  Refresh();
}

void RoomCodeText::Refresh() {
  if (!m_roomCodeText.Alive()) return;
  // With no room code the label's whole object is switched off, so no empty caption is left on
  // screen. Without a localization the bare code is shown.
  m_roomCodeText->GetGameObject().SetActive(!m_roomCode.empty());
  if (m_roomCode.empty()) return;
  m_roomCodeText->SetText(m_localization ? m_localization->Format("General", "RoomCode", m_roomCode)
                                         : m_roomCode);
}

void RoomCodeText::Reflect(Zr::ClassBuilder<RoomCodeText>& c) {
  c.Name("ZibbleRaiders.RoomCodeText")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&RoomCodeText::m_roomCodeText>("m_roomCodeText")
      .Inject<&RoomCodeText::m_serverManager>("m_serverManager")
      .Inject<&RoomCodeText::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders
