#pragma once
// What the room connection calls of services that other parts of the client provide: the app
// state switch, the practice-match progress and skill level the item service knows, telemetry
// and crash reporting, and two stored settings. The composition root implements it over those
// services.
#include <cstdint>
#include <string>
#include <vector>

namespace Simkit {
class AssetDB;
}

namespace ZibbleRaiders::Managers {

class IServerManagerServices {
 public:
  virtual ~IServerManagerServices() = default;
  // AppManager.ChangeState(Gameplay).
  virtual void ChangeToGameplayState() = 0;
  // Extensions.IsPracticeMatchCompleted / SavePracticeMatchCompletion, ZrUtility.GetSkillLevel.
  virtual bool IsPracticeMatchCompleted() = 0;
  virtual void SavePracticeMatchCompletion() = 0;
  virtual int32_t GetSkillLevel() = 0;
  // ItemIdUtility.CharacterClassItemIds, in order.
  virtual std::vector<std::string> CharacterClassItemIds() = 0;
  // AnalyticsManager.OnboardingProgress.
  virtual void OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName,
                                  int32_t seconds) = 0;
  // CrashCloudCrashReporter: a breadcrumb line, and a non-fatal error record.
  virtual void CrashLog(const std::string& text) = 0;
  virtual void RecordNonFatal(const std::string& message) = 0;
  // ServerSettings.RegionCode's value and ServerSettings.ValidateRegionCode.
  virtual std::string RegionCode() = 0;
  virtual bool ValidateRegionCode(const std::string& code) = 0;
  // TutorialSettings.PracticeMatchStarted.
  virtual void SetPracticeMatchStarted(bool started) = 0;
  // The simulation's global asset database.
  virtual const Simkit::AssetDB& SimulationAssets() = 0;
};

}  // namespace ZibbleRaiders::Managers
