/*
 * Menu widgets that show game modes and let the player pick one. Buttons and info panels keep no
 * record of the choice: they write a mode name to the GameModeContext found among their parents
 * and read it back from there. A click saves the name, then has the buttons under that context
 * redraw their highlight and the info panels refill their text. CurrentGameMode stands apart and
 * takes the mode of the running match from the simulation frame.
 */
#include "ZibbleRaiders/HSM/Flow/GameModeWidgets.h"

#include <Engine/GameObject.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <Zr/Log.h>
#include <simkit/Frame.h>

namespace ZibbleRaiders::UI {

namespace {
// Cuts an address down to the part after its last slash: "Modes/Arena" gives "Arena", and "Arena"
// stays as it is. GetGameMode compares names cut the same way.
std::string NameOf(const std::string& address) {
  const auto slash = address.find_last_of('/');
  return slash == std::string::npos ? address : address.substr(slash + 1);
}
}  // namespace

void GameModeInfo::Refresh() {
  auto* context = GetGameObject().GetComponentInParent<HSM::GameModeContext>(true);
  std::shared_ptr<const GameModeDef> mode;
  // The mode is either the player's saved choice or the one set on this widget. A missing context
  // and a name the context does not list both leave it null, and the texts then keep what they
  // showed before.
  if (context != nullptr)
    mode = m_useSelectedGameMode ? context->SelectedGameMode() : context->GetGameMode(NameOf(m_gameModeDef));
  if (!mode) {
    Zr::LogError(GetGameObject().Name() + " undefined GameModeDef");
    return;
  }
  auto text = [&](const char* table, const std::string& key) {
    // Without a localization service the raw key is shown.
    return m_localization ? m_localization->GetLocalizedString(table, key) : key;
  };
  if (m_nameText.Alive()) m_nameText->SetText(text("General", mode->DisplayNameLocalizationKey));
  if (m_descriptionText.Alive())
    m_descriptionText->SetText(text("Descriptions", mode->DescriptionLocalizationKey));
}

void GameModeInfo::Reflect(Zr::ClassBuilder<GameModeInfo>& c) {
  c.Name("ZibbleRaiders.UI.GameModeInfo")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&GameModeInfo::m_gameModeDef>("m_gameModeDef")
      .Field<&GameModeInfo::m_useSelectedGameMode>("m_useSelectedGameMode")
      .Field<&GameModeInfo::m_nameText>("m_nameText")
      .Field<&GameModeInfo::m_descriptionText>("m_descriptionText")
      .Field<&GameModeInfo::m_icon>("m_icon")
      .Inject<&GameModeInfo::m_localization>("m_localization");
}

void CurrentGameMode::OnEnable() {
  Simulation::GameModeComponent* mode = nullptr;
  auto* frame = m_gameplayManager ? m_gameplayManager->Verified() : nullptr;
  const Simulation::GameModeConfig* config = nullptr;
  // The tests run left to right, so the database is asked only once the frame holds a game mode
  // and the assets are loaded.
  if (frame != nullptr && frame->TryGetSingleton(mode) && Settings::SimulationAssets::IsLoaded())
    config = Settings::SimulationAssets::Database().Find<Simulation::GameModeConfig>(mode->GameModeConfig);
  if (config == nullptr) {
    if (gameModeNameText.Alive()) gameModeNameText->SetEnabled(false);
    if (gameModeIcon.Alive()) gameModeIcon->SetEnabled(false);
    return;
  }
  if (gameModeNameText.Alive())
    gameModeNameText->SetText(m_localization
                                  ? m_localization->GetLocalizedString("General", config->LocalizationKey())
                                  : config->LocalizationKey());
  if (gameModeIcon.Alive()) gameModeIcon->SetSprite(config->Icon());
}

void CurrentGameMode::Reflect(Zr::ClassBuilder<CurrentGameMode>& c) {
  c.Name("ZibbleRaiders.UI.CurrentGameMode")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&CurrentGameMode::gameModeNameText>("gameModeNameText")
      .Field<&CurrentGameMode::gameModeIcon>("gameModeIcon")
      .Inject<&CurrentGameMode::m_gameplayManager>("m_gameplayManager")
      .Inject<&CurrentGameMode::m_localization>("m_localization");
}

HSM::GameModeContext* GameModeSelectionButton::Context() const {
  return GetGameObject().GetComponentInParent<HSM::GameModeContext>(true);
}

void GameModeSelectionButton::OnEnable() {
  // The flag keeps a second enable from adding the delegate again, which would run OnClick twice
  // per click.
  if (m_button.Alive() && !m_listening) {
    m_button->OnClick() += Zr::Delegate<void()>::Bind<&GameModeSelectionButton::OnClick>(this);
    m_listening = true;
  }
  ShowSelection();
}

void GameModeSelectionButton::OnClick() {
  auto* context = Context();
  if (context == nullptr) return;
  // Saved first, because ShowSelection and Refresh read the choice back from the context.
  context->SetSelectedGameMode(NameOf(m_gameModeDef));
  // The picker's other buttons and the description follow the new choice.
  for (auto* button : context->GetGameObject().GetComponentsInChildren<GameModeSelectionButton>())
    button->ShowSelection();
  for (auto* info : context->GetGameObject().GetComponentsInChildren<GameModeInfo>()) info->Refresh();
}

void GameModeSelectionButton::ShowSelection() {
  auto* context = Context();
  if (context == nullptr || !m_button.Alive()) return;
  auto selected = context->SelectedGameMode();
  auto mine = context->GetGameMode(NameOf(m_gameModeDef));
  // GetGameMode builds a new object on each call, so modes are compared by content, not by
  // pointer. Both fields must agree: of two modes with config 7 but different matchmaking pools,
  // selecting one leaves the other unlit.
  m_button->EnableInClassList("button-selected", selected && mine &&
                                                     selected->GameModeConfig.Id == mine->GameModeConfig.Id &&
                                                     selected->MatchmakingPool == mine->MatchmakingPool);
}

void GameModeSelectionButton::Reflect(Zr::ClassBuilder<GameModeSelectionButton>& c) {
  c.Name("ZibbleRaiders.UI.GameModeSelectionButton")
      .Base<Zr::Engine::Behaviour>()
      .Field<&GameModeSelectionButton::m_gameModeDef>("m_gameModeDef")
      .Field<&GameModeSelectionButton::m_button>("m_button");
}

}  // namespace ZibbleRaiders::UI
