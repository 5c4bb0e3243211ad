#pragma once
// The screen that covers start-up and every app-state change: a bar gliding toward the target
// the shell sets, a download bar with a megabyte counter while content downloads, and, before a
// match, the map's name and picture and the game mode's icon and name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Engine/Assets.h>
#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Kelvora/DependencyInjection/IInject.h>

namespace Zr::Engine::UI {
class Text;
class Image;
class RectTransform;
}  // namespace Zr::Engine::UI
namespace Zr::Engine {
class RectTransform;
class Localization;
}  // namespace Zr::Engine

namespace ZibbleRaiders {

// Stand-in for the in-match controls' fill meter: the fill rect's width follows the fraction, and
// after a drop the trailing rect decays toward it.
class ChickenOMeter : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::RectTransform> m_fill;
  Zr::Engine::Ref<Zr::Engine::RectTransform> m_trail;
  float m_trailDecayPerSecond = 1.0f;

  void SetFill(float fill);
  float Fill() const noexcept { return m_fillValue; }
  float TrailFill() const noexcept { return m_trailValue; }
  static void Reflect(Zr::ClassBuilder<ChickenOMeter>& c);

 protected:
  void Update() override;

 private:
  void Show();
  float m_fillValue = 0.0f;
  float m_trailValue = 0.0f;
};

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::UI::LoadingScreen {

// The shell's bar targets in percent.
enum class LoadingProgress : int32_t {
  BuildServices = 2,
  InitializeSDKs = 4,
  InitializeServices = 6,
  InitializeSettings = 8,
  InitializeMapManager = 10,
  InitializeAnalytics = 12,
  InitializeEngineGamingServices = 14,
  WaitForIdentity = 16,
  PostLogin = 18,
  StateEnd = 20,
  LoadResourcesBeforeSceneLoading = 40,
  ChangeScene = 60,
  LoadResourcesAfterSceneLoading = 100,
};
const char* ToString(LoadingProgress progress);

class LoadingBar : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<ChickenOMeter> m_meter;
  int m_maxLoadingProgress = 100;
  int m_currentLoadingProgress = 0;

  void SetProgress(int progress, int maxProgress);
  void SetMaxProgress(int maxProgress);
  void SetCurrentProgress(int progress);
  static void Reflect(Zr::ClassBuilder<LoadingBar>& c);

 private:
  // The meter shows current / maximum; nothing happens while the maximum is 0.
  void Refresh();
};

class LoadingScreen : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<LoadingBar> m_loadingBar;
  Zr::Engine::Ref<LoadingBar> m_downloadBar;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_downloadingText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_mapName;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_gameModeIcon;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_gameModeName;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_backgroundSprite;

  // Shows the map's name, picture and game mode when the map id is one of the roster's.
  void Init(uint64_t map);
  void SetTargetProgress(LoadingProgress progress) { m_targetProgress = static_cast<int>(progress); }
  void SetProgressSpeed(float percentPerSecond) { m_progressSpeed = percentPerSecond; }
  // Once per frame: the shown progress grows toward the target at the speed, capped at it.
  void UpdateProgressStep();
  // The shown progress, rounded half to even, is below the target.
  bool InProgress() const;
  void SetDownloadStatus(const std::optional<Zr::Engine::DownloadStatus>& status);
  static float BytesToMegaBytes(int64_t bytes) { return static_cast<float>(bytes) / 1024.0f / 1024.0f; }

  int TargetProgress() const noexcept { return m_targetProgress; }
  float CurrentProgress() const noexcept { return m_currentProgress; }
  float ProgressSpeed() const noexcept { return m_progressSpeed; }

  static void Reflect(Zr::ClassBuilder<LoadingScreen>& c);

 protected:
  void Awake() override;

 private:
  // Filled when the screen is made through the injecting engine; the game mode's name is then
  // localised, otherwise its key is shown.
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  int m_targetProgress = 0;
  float m_currentProgress = 0.0f;
  float m_progressSpeed = 0.0f;
};

// Loads a scene by address once the listed objects have become inactive, optionally refusing a
// scene that would need a download.
class ConditionalLoadScene : public Zr::Engine::Behaviour {
 public:
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_requiredInactiveObjects;
  std::string m_sceneAsset;
  bool m_allowDownload = true;
  static void Reflect(Zr::ClassBuilder<ConditionalLoadScene>& c);

 protected:
  void Start() override;

 private:
  Zr::Engine::Routine Run();
};

// "ZibbleRaiders.UI.LoadingScreen": the loading screen, its bars and the meter stand-in.
const Zr::Module& Module();

}  // namespace ZibbleRaiders::UI::LoadingScreen
