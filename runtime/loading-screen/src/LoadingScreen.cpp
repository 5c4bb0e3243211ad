/*
 * Turns a target percentage and a speed into a gliding value, which the bar converts to a fraction
 * and the meter to anchor widths. The glide advances in UpdateProgressStep, which the screen's
 * owner has to call each frame, while the meter's trail decays in its own Update. Download figures
 * take a separate path into a second bar and a text, and Init fills in the map's look from the app
 * config and the simulation assets. Apart from the screen, a small behaviour polls a list of
 * objects and loads a scene once none of them is active.
 */
#include "ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <Engine/Localization.h>
#include <Engine/Module.h>
#include <Engine/RectTransform.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <Zr/Exceptions.h>
#include <simkit/Assets.h>

namespace ZibbleRaiders {

void ChickenOMeter::SetFill(float fill) {
  // Clamping keeps the rects inside their parent: a progress of 150 out of 100 arrives as 1.5 and
  // is shown as a full bar.
  m_fillValue = std::clamp(fill, 0.0f, 1.0f);
  // A rise takes the trail along; a drop leaves it to decay.
  if (m_fillValue > m_trailValue) m_trailValue = m_fillValue;
  // Has to be called here, because Update returns early when the trail has caught up and would
  // never draw a rise.
  Show();
}

void ChickenOMeter::Update() {
  // At rest the trail equals the fill, so idle frames write no anchors.
  if (m_trailValue <= m_fillValue) return;
  // The max stops the trail at the fill: from 1.0 toward 0.9 at 1 per second, a frame of 0.25 s
  // would give 0.75, so 0.9 is kept.
  m_trailValue = std::max(m_fillValue, m_trailValue - m_trailDecayPerSecond * GetWorld().Time().DeltaTime);
  Show();
}

void ChickenOMeter::Show() {
  // Just the x anchor carries the fraction; y is read back and written unchanged, which keeps the
  // authored height. Either rect may be unset.
  if (auto* fill = m_fill.Get()) fill->SetAnchorMax({m_fillValue, fill->AnchorMax().y});
  if (auto* trail = m_trail.Get()) trail->SetAnchorMax({m_trailValue, trail->AnchorMax().y});
}

void ChickenOMeter::Reflect(Zr::ClassBuilder<ChickenOMeter>& c) {
  // The running fill and trail values are not registered; they start at 0 and are rebuilt by
  // SetFill.
  c.Name("ZibbleRaiders.ChickenOMeter")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ChickenOMeter::m_fill>("m_fill")
      .Field<&ChickenOMeter::m_trail>("m_trail")
      .Field<&ChickenOMeter::m_trailDecayPerSecond>("m_trailDecayPerSecond");
}

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::UI::LoadingScreen {

const char* ToString(LoadingProgress progress) {
  // There is no default label, so a compiler that checks enum switches can point out an enumerator
  // added without a name.
  switch (progress) {
    case LoadingProgress::BuildServices:
      return "BuildServices";
    case LoadingProgress::InitializeSDKs:
      return "InitializeSDKs";
    case LoadingProgress::InitializeServices:
      return "InitializeServices";
    case LoadingProgress::InitializeSettings:
      return "InitializeSettings";
    case LoadingProgress::InitializeMapManager:
      return "InitializeMapManager";
    case LoadingProgress::InitializeAnalytics:
      return "InitializeAnalytics";
    case LoadingProgress::InitializeEngineGamingServices:
      return "InitializeEngineGamingServices";
    case LoadingProgress::WaitForIdentity:
      return "WaitForIdentity";
    case LoadingProgress::PostLogin:
      return "PostLogin";
    case LoadingProgress::StateEnd:
      return "StateEnd";
    case LoadingProgress::LoadResourcesBeforeSceneLoading:
      return "LoadResourcesBeforeSceneLoading";
    case LoadingProgress::ChangeScene:
      return "ChangeScene";
    case LoadingProgress::LoadResourcesAfterSceneLoading:
      return "LoadResourcesAfterSceneLoading";
  }
  // Reached by an integer cast that matches no enumerator, such as 50.
  return "Unknown";
}

// --- bar -------------------------------------------------------------------------------------

void LoadingBar::SetProgress(int progress, int maxProgress) {
  // Both values are stored before the single refresh. Going from 40 of 100 to 3072 of 10240
  // through the two separate setters could draw 3072 / 100 in between, which clamps to full and
  // pulls the trail up with it.
  m_currentLoadingProgress = progress;
  m_maxLoadingProgress = maxProgress;
  Refresh();
}
void LoadingBar::SetMaxProgress(int maxProgress) {
  // Rescales the progress already stored: 50 of 100 drops from 0.5 to 0.25 when the maximum
  // becomes 200.
  m_maxLoadingProgress = maxProgress;
  Refresh();
}
void LoadingBar::SetCurrentProgress(int progress) {
  m_currentLoadingProgress = progress;
  Refresh();
}
void LoadingBar::Refresh() {
  // The fields keep what was set, so a later nonzero maximum draws the stored progress.
  if (m_maxLoadingProgress == 0) return;
  if (auto* meter = m_meter.Get())
    meter->SetFill(static_cast<float>(m_currentLoadingProgress) / static_cast<float>(m_maxLoadingProgress));
}

void LoadingBar::Reflect(Zr::ClassBuilder<LoadingBar>& c) {
  c.Name("ZibbleRaiders.UI.LoadingScreen.LoadingBar")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&LoadingBar::m_meter>("m_meter")
      .Field<&LoadingBar::m_maxLoadingProgress>("m_maxLoadingProgress")
      .Field<&LoadingBar::m_currentLoadingProgress>("m_currentLoadingProgress");
}

// --- screen ----------------------------------------------------------------------------------

void LoadingScreen::Awake() {
  // The target and the speed are left alone, so values set before Awake stay in force.
  m_currentProgress = 0.0f;
  // Also fixes the maximum at 100, which UpdateProgressStep relies on when it passes bare
  // percentages.
  if (auto* bar = m_loadingBar.Get()) bar->SetProgress(0, 100);
  if (auto* download = m_downloadBar.Get()) download->GetGameObject().SetActive(false);
}

void LoadingScreen::Init(uint64_t map) {
  // An id of 0 means no map. Each early return in this method leaves the remaining widgets as they
  // were instead of clearing them.
  if (map == 0) return;
  auto config = Settings::AppConfig::Instance();
  if (!config) return;
  const MapDef* def = config->AllMaps.TryGetMapDef(MapRef{map});
  if (def == nullptr) return;
  if (auto* name = m_mapName.Get()) name->SetText(def->DisplayName);
  if (auto* background = m_backgroundSprite.Get()) background->SetSprite(def->Loading);
  // The name and the picture are already in place by now, so a map without a game mode still shows
  // both.
  if (def->GameMode.Id == 0) return;
  auto* icon = m_gameModeIcon.Get();
  if (icon == nullptr) return;
  const auto* mode = Settings::SimulationAssets::Database().Find<Simulation::GameModeConfig>(def->GameMode);
  if (mode == nullptr) return;
  icon->SetSprite(mode->Icon());
  if (auto* modeName = m_gameModeName.Get())
    modeName->SetText(m_localization ? m_localization->GetLocalizedString("General", mode->LocalizationKey())
                                     : mode->LocalizationKey());
}

void LoadingScreen::UpdateProgressStep() {
  const float target = static_cast<float>(m_targetProgress);
  // The shown value never runs backwards: at 60 with a new target of 40 it stays at 60 until a
  // target above that is set.
  if (m_currentProgress >= target) return;
  // At a speed of 50, a frame of 0.1 s adds 5, so 40 becomes 45, while 58 stops at a target of 60
  // instead of reaching 63.
  m_currentProgress =
      std::min(target, m_currentProgress + m_progressSpeed * GetWorld().Time().UnscaledDeltaTime);
  // The cast truncates, so 59.5 is drawn as 59. The fraction stays in m_currentProgress, otherwise
  // steps smaller than one percent would never add up.
  if (auto* bar = m_loadingBar.Get()) bar->SetCurrentProgress(static_cast<int>(m_currentProgress));
}

// The enum's targets are even, so a value exactly half a percent short rounds up to the target and
// counts as finished: 59.5 against 60 is done, 59.4 is not.
bool LoadingScreen::InProgress() const {
  // nearbyint rounds half to even in the default rounding mode.
  return std::nearbyint(m_currentProgress) < static_cast<float>(m_targetProgress);
}

void LoadingScreen::SetDownloadStatus(const std::optional<Zr::Engine::DownloadStatus>& status) {
  auto* bar = m_downloadBar.Get();
  // No status, nothing to fetch and a finished download all hide the bar.
  if (!status || status->TotalBytes == 0 || status->IsDone) {
    if (bar != nullptr) bar->GetGameObject().SetActive(false);
    return;
  }
  if (bar != nullptr) {
    bar->GetGameObject().SetActive(true);
    // Counting in units of 1024 bytes keeps large downloads within int: 3 GiB is 3221225472 bytes,
    // too many for 32 bits, but 3145728 units fit. A total below 1024 bytes becomes 0, which
    // Refresh skips.
    bar->SetProgress(static_cast<int>(status->DownloadedBytes / 1024),
                     static_cast<int>(status->TotalBytes / 1024));
  }
  if (auto* text = m_downloadingText.Get())
    text->SetText(fmt::format("{0:.1f} / {1:.1f} MB",
                              BytesToMegaBytes(static_cast<int64_t>(status->DownloadedBytes)),
                              BytesToMegaBytes(static_cast<int64_t>(status->TotalBytes))));
}

void LoadingScreen::Reflect(Zr::ClassBuilder<LoadingScreen>& c) {
  c.Name("ZibbleRaiders.UI.LoadingScreen.LoadingScreen")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&LoadingScreen::m_loadingBar>("m_loadingBar")
      .Field<&LoadingScreen::m_downloadBar>("m_downloadBar")
      .Field<&LoadingScreen::m_downloadingText>("m_downloadingText")
      .Field<&LoadingScreen::m_mapName>("m_mapName")
      .Field<&LoadingScreen::m_gameModeIcon>("m_gameModeIcon")
      .Field<&LoadingScreen::m_gameModeName>("m_gameModeName")
      .Field<&LoadingScreen::m_backgroundSprite>("m_backgroundSprite")
      .Inject<&LoadingScreen::m_localization>("m_localization");
}

// --- conditional scene load -------------------------------------------------------------------

void ConditionalLoadScene::Start() { StartRoutine(Run()); }

Zr::Engine::Routine ConditionalLoadScene::Run() {
  // With an empty list this is false at once, and the scene loads without waiting a frame.
  auto anyActive = [this] {
    return std::any_of(m_requiredInactiveObjects.begin(), m_requiredInactiveObjects.end(),
                       [](const Zr::Engine::Ref<Zr::Engine::GameObject>& o) {
                         const Zr::Engine::GameObject* go = o.Get();
                         // An unset reference counts as inactive, so an empty entry cannot hold
                         // the load back.
                         return go != nullptr && go->ActiveInHierarchy();
                       });
  };
  while (anyActive()) co_await Zr::Engine::NextFrame{};
  // The content is on the device: its download size is 0, so a scene that may not be
  // downloaded loads as well.
  GetWorld().LoadSceneAsync(m_sceneAsset);
}

void ConditionalLoadScene::Reflect(Zr::ClassBuilder<ConditionalLoadScene>& c) {
  c.Name("ZibbleRaiders.ConditionalLoadScene")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ConditionalLoadScene::m_requiredInactiveObjects>("m_requiredInactiveObjects")
      .Field<&ConditionalLoadScene::m_sceneAsset>("m_sceneAsset")
      .Field<&ConditionalLoadScene::m_allowDownload>("m_allowDownload");
}

const Zr::Module& Module() {
  // EngineModule() is evaluated as an argument, so the engine's module is obtained before this one
  // is defined.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI.LoadingScreen", {&Zr::Engine::EngineModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<ChickenOMeter>().Class<LoadingBar>().Class<LoadingScreen>().Class<ConditionalLoadScene>();
      });
}

}  // namespace ZibbleRaiders::UI::LoadingScreen
