/*
 * Parses the application configuration from JSON text and keeps one shared, read-only instance of
 * it. Instance asks the installed resource source for "AppConfig" on first use and caches the
 * parsed result, so a source has to be set before then. FromJson reads its own fields and hands
 * the larger sub-objects to the Json readers; kit errors surface as a FormatException.
 */
#include "ZibbleRaiders/Settings/AppConfig.h"

#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <simkit/AssetJson.h>
#include <simkit/Errors.h>

#include "Json.h"

namespace ZibbleRaiders::Settings {

namespace {
struct State {
  std::shared_ptr<const AppConfig> Instance;
  AppConfig::ResourceSource Source;
};
State& Current() {
  static State state;
  return state;
}
// A missing member reads as a shared empty object, while one that is present but not an object,
// null included, throws. The returned reference can point into j, so j must outlive it.
const nlohmann::json& Member(const nlohmann::json& j, const char* name) {
  static const nlohmann::json empty = nlohmann::json::object();
  if (!j.contains(name)) return empty;
  const auto& m = j.at(name);
  if (!m.is_object())
    throw Zr::FormatException(std::string("AppConfig: \"") + name + "\": expected an object");
  return m;
}
}  // namespace

AppConfig AppConfig::FromJson(std::string_view jsonText) {
  const nlohmann::json j = Json::Parse(jsonText);
  if (!j.is_object()) throw Zr::FormatException("AppConfig: expected an object");
  AppConfig c;
  try {
    c.Version = Simkit::Json::GetString(j, "Version");
    c.BuildVersionCode = Simkit::Json::GetString(j, "BuildVersionCode");
    Simkit::Json::ReadSessionConfig(Member(j, "DeterministicConfig"), c.DeterministicConfig);
  } catch (const Simkit::SimulationError& e) {
    throw Zr::FormatException(std::string("AppConfig: ") + e.what());
  }
  c.TutorialConfig = Json::RuntimeConfigFrom(Member(j, "TutorialConfig"));
  c.PracticeMatchConfig = Json::RuntimeConfigFrom(Member(j, "PracticeMatchConfig"));
  c.CustomGameConfig = Json::RuntimeConfigFrom(Member(j, "CustomGameConfig"));
  c.NewbieGameMode = Json::GameModeDefFrom(Member(j, "NewbieGameMode"));
  c.AllMaps = Json::MapRosterFrom(Member(j, "AllMaps"));
  c.CustomRoomMaps = Json::MapRosterFrom(Member(j, "CustomRoomMaps"));
  return c;
}

std::shared_ptr<const AppConfig> AppConfig::Instance() {
  State& s = Current();
  if (s.Instance) return s.Instance;
  // A missing text or a parse error caches nothing, so the next call asks the source again.
  std::optional<std::string> text = s.Source ? s.Source("AppConfig") : std::nullopt;
  if (!text) {
    Zr::LogError("You need to create AppConfig from context menu \"Assets/ZibbleRaiders/AppConfig\"");
    return nullptr;
  }
  s.Instance = std::make_shared<const AppConfig>(FromJson(*text));
  return s.Instance;
}

// An instance already cached stays in use until Reset, whatever the new source holds.
void AppConfig::SetResourceSource(ResourceSource source) { Current().Source = std::move(source); }

std::optional<std::string> AppConfig::ReadResource(std::string_view name) {
  const State& s = Current();
  return s.Source ? s.Source(name) : std::nullopt;
}

// Callers that still hold the shared pointer keep the old configuration.
void AppConfig::Reset() { Current().Instance.reset(); }

}  // namespace ZibbleRaiders::Settings
