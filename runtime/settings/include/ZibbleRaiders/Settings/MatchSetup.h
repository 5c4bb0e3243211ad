#pragma once
// The designers' records around a match: game modes, maps and map rosters, the bot and player
// name lists and the custom-room codes. The client never changes them; runtime configurations
// are copied before use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <Zr/Reflection.h>

namespace Simkit {
class Frame;
}
namespace ZibbleRaiders::Simulation {
class GameModeConfig;
}

namespace ZibbleRaiders {

using MapRef = Simkit::AssetRef<Simulation::ZRMap>;

struct MapDef {
  std::string DisplayName;
  // Address of the loading-screen picture and of the map's music playlist.
  std::string Loading;
  std::string Music;
  // The simulation's map asset; its id names the map everywhere ("MAP-GUID" too).
  MapRef Map{};
  Simkit::AssetRef<Simulation::GameModeConfig> GameMode{};
};

struct MapRoster {
  std::vector<MapDef> Maps;

  // The first definition of the map, else none.
  const MapDef* TryGetMapDef(MapRef map) const;
  // The same; a map that is not there is a Zr::KeyNotFoundException "Map not found: <id>".
  const MapDef& GetMapDef(MapRef map) const;
  // Uniformly random; an empty roster is a Zr::InvalidOperationException.
  const MapDef& GetRandomDef() const;
  MapRef GetRandomMap() const { return GetRandomDef().Map; }
};

struct GameModeDef {
  Simkit::AssetRef<Simulation::GameModeConfig> GameModeConfig{};
  MapRoster Maps;
  Simulation::RuntimeConfig RuntimeConfig;
  // Only players of one pool meet.
  int32_t MatchmakingPool = 0;
  std::string DisplayNameLocalizationKey;
  std::string DescriptionLocalizationKey;
};

// Bot names that every client of a match hands out alike: the order is shuffled from the
// match seed.
class BotNames {
 public:
  std::vector<std::string> Names;

  // None without names; otherwise the name of the slot for the frame's match seed.
  std::optional<std::string> GetName(const Simkit::Frame& frame, uint8_t botIndex);
  std::optional<std::string> GetName(int32_t seed, uint8_t botIndex);

 private:
  // The list 0 .. count-1 drawn from in turn, filled from its last position to its first.
  static std::vector<int32_t> GenerateRandomOrder(int32_t seed, int32_t count);
  std::vector<int32_t> m_randomOrder;
  int32_t m_randomSeed = 0;
};

struct PlayerNames {
  std::vector<std::string> Adjectives;
  std::vector<std::string> Nouns;

  // An upper-case adjective followed by an upper-case noun; none when a list is empty.
  std::optional<std::string> GetRandomName() const;

  // Authored on the screens that offer a random name.
  static void Reflect(Zr::ClassBuilder<PlayerNames>& c) {
    c.Name("ZibbleRaiders.PlayerNames")
        .Field<&PlayerNames::Adjectives>("Adjectives")
        .Field<&PlayerNames::Nouns>("Nouns");
  }
};

class RoomCodeHelper {
 public:
  static constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static std::string CreateRoomCode(int32_t length);
  // Upper case, every character that is not one of the 26 letters removed.
  static std::string ValidateRoomCode(std::string_view code);
  static bool ValidateRoomCodeChar(char c);
};

// Authoring data for building zone maps; nothing at run time.
struct RasterizeToZoneMap {
  struct RasterizeLayer {
    uint32_t layers = 0;
    float minHeight = 0;
    float maxHeight = 0;
    bool add = false;
    bool includeTriggers = false;
    std::string nameFilter;
    std::string nameExclude;
    std::vector<std::string> sceneObjects;
  };
  int32_t smoothing = 0;
  std::vector<RasterizeLayer> layers;
};

// Readers of the authored JSON forms (see content/settings/README.md); a value that does not fit
// is a Zr::FormatException naming the member.
namespace MatchSetupJson {
Simulation::RuntimeConfig ReadRuntimeConfig(std::string_view jsonText);
MapRoster ReadMapRoster(std::string_view jsonText);
GameModeDef ReadGameModeDef(std::string_view jsonText);
}  // namespace MatchSetupJson

}  // namespace ZibbleRaiders
