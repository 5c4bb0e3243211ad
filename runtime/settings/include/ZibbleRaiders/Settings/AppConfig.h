#pragma once
// The build's configuration record: version, the session configuration of every match, the
// tutorial, practice and custom-game match configurations, the game mode for new players and
// the map rosters.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <simkit/Settings.h>

#include "ZibbleRaiders/Settings/MatchSetup.h"

namespace ZibbleRaiders::Settings {

class AppConfig {
 public:
  std::string Version;
  std::string BuildVersionCode;
  Simkit::SessionConfig DeterministicConfig;
  Simulation::RuntimeConfig TutorialConfig;
  Simulation::RuntimeConfig PracticeMatchConfig;
  Simulation::RuntimeConfig CustomGameConfig;
  GameModeDef NewbieGameMode;
  MapRoster AllMaps;
  MapRoster CustomRoomMaps;

  // Version + "." + BuildVersionCode.
  std::string GetFullVersion() const { return Version + "." + BuildVersionCode; }

  // The record named "AppConfig" of the build's resources, loaded on first use and again on
  // every use while it is missing; none (after logging the error) when there is none.
  static std::shared_ptr<const AppConfig> Instance();
  // Where the build's resources come from: the text of a named resource, or none.
  using ResourceSource = std::function<std::optional<std::string>(std::string_view name)>;
  static void SetResourceSource(ResourceSource source);
  // Another text resource of the build ("items", the item catalogue), from the same source.
  static std::optional<std::string> ReadResource(std::string_view name);
  // Forgets the loaded record (the next use loads it again).
  static void Reset();

  // Zr::FormatException for text that is not an AppConfig.
  static AppConfig FromJson(std::string_view jsonText);
};

}  // namespace ZibbleRaiders::Settings
