#pragma once
// The simulation's global asset database: the simulation content and the maps, loaded on first
// use from the source the composition root sets. A read while ZRMap::ShouldInitMap is false loads
// the maps without building them; the first read that needs them built loads them again. Ending
// an app state unloads the database; the previous one is kept until the next unload, so a session
// that is being let go can still reach its assets.
#include <functional>
#include <memory>

namespace Simkit {
class AssetDB;
}

namespace ZibbleRaiders::Settings {

class SimulationAssets {
 public:
  using ContentLoader = std::function<void(Simkit::AssetDB& db)>;
  static void SetContentLoader(ContentLoader loader);
  // Throws Zr::InvalidOperationException when no loader was set.
  static const Simkit::AssetDB& Database();
  // For reading configurations (classes, weapons, game modes) outside a match: the database
  // loaded, its maps built or not, else one loaded without building the maps. The menu needs no
  // built map, and the match that does loads its own after the menu's end unloads this one.
  static const Simkit::AssetDB& Configs();
  static void UnloadGlobalAssets();
  static bool IsLoaded();
  // Whether a content source is set (a match can load the database).
  static bool HasContentLoader();
};

}  // namespace ZibbleRaiders::Settings
