/*
 * Supplies in-memory doubles for the ports that ServerManager and GameplayManager call, and loads
 * the content a match runs on. The doubles answer from public fields that a test sets beforehand,
 * and they count or record calls for it to compare afterwards. Content fills one asset database
 * for the whole process on its first call and points AppConfig at the same directory in that step;
 * FakeServices hands the database out through SimulationAssets.
 */
#pragma once
// Test doubles of the services the room connection and the match session call, and the
// content they run on.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Kelvora/Identity/Testing/FakeIdentityService.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <simkit/Assets.h>

#include "ZibbleRaiders/Match/GameplayPorts.h"
#include "ZibbleRaiders/Match/ServerManagerServices.h"

namespace ManagersSupport {

using namespace ZibbleRaiders::Managers;
namespace Id = Kelvora::Identity::Client::Abstractions;

// A file that cannot be opened gives an empty string and no error, so a wrong path shows up only
// in whatever parses the text.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The simulation's content and the build configuration from content/.
inline const Simkit::AssetDB& Content(const std::string& contentDir) {
  // Only the first call's contentDir counts; later calls get the same database whatever they pass.
  static Simkit::AssetDB db;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(contentDir + "/simulation"))
      if (e.path().extension() == ".json") files.push_back(e.path());
    // directory_iterator promises no order, so sorting keeps the load order the same on each
    // machine.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) ZibbleRaiders::Simulation::LoadSimulationContent(ReadFile(f), db);
    // The maps as the client loads them, palettes and pieces first: a match starts only on
    // content that passes the match content check.
    std::vector<std::filesystem::path> maps;
    for (const auto& e : std::filesystem::directory_iterator(contentDir + "/maps"))
      if (e.path().extension() == ".json") maps.push_back(e.path());
    std::sort(maps.begin(), maps.end());
    // The stable form keeps the sorted order of the rest: a, temperate, z becomes temperate, a, z.
    std::stable_partition(maps.begin(), maps.end(),
                          [](const std::filesystem::path& p) { return p.filename() == "temperate.json"; });
    for (const auto& f : maps) ZibbleRaiders::Simulation::LoadMapContent(ReadFile(f), db);
    ZibbleRaiders::Settings::AppConfig::SetResourceSource(
        [contentDir](std::string_view name) -> std::optional<std::string> {
          if (name != "AppConfig") return std::nullopt;
          return ReadFile(contentDir + "/settings/AppConfig.json");
        });
  }
  return db;
}

using FakeIdentity = Kelvora::Identity::Testing::FakeIdentityService;

class FakeServices : public IServerManagerServices {
 public:
  explicit FakeServices(std::string contentDir) : m_contentDir(std::move(contentDir)) {}
  int GameplayStates = 0;
  bool PracticeCompleted = false;
  int Saves = 0;
  int32_t SkillLevel = 2;
  std::vector<std::string> Onboarding;
  std::vector<std::string> Crash;
  std::vector<std::string> NonFatal;
  bool PracticeStarted = false;

  void ChangeToGameplayState() override { ++GameplayStates; }
  bool IsPracticeMatchCompleted() override { return PracticeCompleted; }
  // Also flips PracticeCompleted, so a later IsPracticeMatchCompleted answers true as it would
  // after a real save. Saves shows whether a save happened at all.
  void SavePracticeMatchCompletion() override {
    ++Saves;
    PracticeCompleted = true;
  }
  int32_t GetSkillLevel() override { return SkillLevel; }
  std::vector<std::string> CharacterClassItemIds() override {
    return {"item.characterclass.medic", "item.characterclass.assault", "item.characterclass.scout",
            "item.characterclass.engineer"};
  }
  void OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName,
                          int32_t seconds) override {
    // One string per report, for example "PracticeMatch/20/Start/0", so a test can compare whole
    // lists.
    Onboarding.push_back(phase + "/" + std::to_string(id) + "/" + eventName + "/" + std::to_string(seconds));
  }
  void CrashLog(const std::string& text) override { Crash.push_back(text); }
  void RecordNonFatal(const std::string& message) override { NonFatal.push_back(message); }
  std::string RegionCode() override { return "best"; }
  bool ValidateRegionCode(const std::string&) override { return true; }
  void SetPracticeMatchStarted(bool started) override { PracticeStarted = started; }
  // The first call in a process reads the files from disk; the reference stays valid until the
  // process ends because the database is static.
  const Simkit::AssetDB& SimulationAssets() override { return Content(m_contentDir); }

 private:
  std::string m_contentDir;
};

class FakeInput : public IInputContextState {
 public:
  bool Gameplay = true;
  bool IsGameplayContextActive() const override { return Gameplay; }
};

// One object plays all three roles: it returns itself as view cache and as camera, so the calls to
// each land in one list and their order can be checked.
class FakeViews : public IGameplaySystemSetup, public IEntityViewCache, public IGameplayCamera {
 public:
  std::vector<std::string> Calls;
  int Simulated = 0;
  IEntityViewCache* EntityViewCache() override { return this; }
  IGameplayCamera* Camera() override { return this; }
  ::ZibbleRaiders::GOCS::GOCSystem* GOCS() override { return nullptr; }
  void InvokeUpdate() override { Calls.push_back("InvokeUpdate"); }
  void UpdateViews(Simkit::SessionRunner&) override { Calls.push_back("UpdateViews"); }
  // Counted apart from Calls, so simulated frames do not get between the view steps in that list.
  void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override { ++Simulated; }
  Simkit::EntityView* GetView(Simkit::EntityRef) override {
    // Only a non-null mark that a view exists. The object is no EntityView, so the pointer must
    // not be dereferenced.
    return reinterpret_cast<Simkit::EntityView*>(this);
  }
  void Deinit() override { Calls.push_back("Deinit"); }
  void UpdateCamera() override { Calls.push_back("UpdateCamera"); }
  WorldPoint PointAhead(double distance) const override { return {1.0, 0.0, distance}; }
};

}  // namespace ManagersSupport
