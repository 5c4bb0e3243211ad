/*
 * Builds the simulation's asset database on demand with a loader that must be set first, and
 * shares it across the process. Database honours the ShouldInitMap flag, while Configs takes
 * whatever is loaded or builds without maps.
 */
#include "ZibbleRaiders/Settings/SimulationAssets.h"

#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <Zr/Exceptions.h>
#include <simkit/Assets.h>

namespace ZibbleRaiders::Settings {

namespace {
struct State {
  SimulationAssets::ContentLoader Loader;
  std::shared_ptr<Simkit::AssetDB> Current;
  // Keeps the last replaced database alive, so references to it survive one replacement.
  std::shared_ptr<Simkit::AssetDB> Previous;
  bool MapsBuilt = false;
};
State& Global() {
  static State state;
  return state;
}
}  // namespace

void SimulationAssets::SetContentLoader(ContentLoader loader) { Global().Loader = std::move(loader); }

const Simkit::AssetDB& SimulationAssets::Database() {
  State& s = Global();
  const bool build = Simulation::ZRMap::ShouldInitMap;
  // A database with maps serves both cases; one built without them is replaced as soon as maps are
  // wanted.
  if (s.Current && (s.MapsBuilt || !build)) return *s.Current;
  if (!s.Loader) throw Zr::InvalidOperationException("The simulation's content source is not set");
  auto db = std::make_shared<Simkit::AssetDB>();
  // Fills a new object first, so if the loader throws, Current stays as it was.
  s.Loader(*db);
  if (s.Current) s.Previous = std::move(s.Current);
  s.Current = std::move(db);
  s.MapsBuilt = build;
  return *s.Current;
}

const Simkit::AssetDB& SimulationAssets::Configs() {
  State& s = Global();
  if (s.Current) return *s.Current;
  const bool build = Simulation::ZRMap::ShouldInitMap;
  // Database reads this flag, so it is off for the build and put back on both ways out.
  Simulation::ZRMap::ShouldInitMap = false;
  try {
    const Simkit::AssetDB& db = Database();
    Simulation::ZRMap::ShouldInitMap = build;
    return db;
  } catch (...) {
    Simulation::ZRMap::ShouldInitMap = build;
    throw;
  }
}

void SimulationAssets::UnloadGlobalAssets() {
  State& s = Global();
  // A second unload in a row must not overwrite Previous with nothing.
  if (!s.Current) return;
  s.Previous = std::move(s.Current);
  s.MapsBuilt = false;
}

bool SimulationAssets::IsLoaded() { return Global().Current != nullptr; }

bool SimulationAssets::HasContentLoader() { return static_cast<bool>(Global().Loader); }

}  // namespace ZibbleRaiders::Settings
