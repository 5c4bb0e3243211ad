/*
 * Turns JSON text into the configuration types, field by field, through the kit's readers. The
 * readers of single objects run their fields inside Guard, so a kit error comes out as a
 * FormatException prefixed with the type being read. A game mode contains a map roster and a
 * runtime configuration, which go through the same functions that read them on their own.
 */
#include "Json.h"

#include <Zr/Exceptions.h>
#include <simkit/AssetJson.h>
#include <simkit/Errors.h>

namespace ZibbleRaiders::Settings::Json {

namespace K = Simkit::Json;
using nlohmann::json;

namespace {
// The kit reports bad fields as its own errors; the client's kind is FormatException.
template <class F>
auto Guard(const char* what, F&& read) {
  // Only the kit's errors are translated; a FormatException from a nested reader passes through
  // with its own prefix.
  try {
    return read();
  } catch (const Simkit::SimulationError& e) {
    throw Zr::FormatException(std::string(what) + ": " + e.what());
  }
}
int32_t I32(const json& j, const char* name) { return K::GetInt32(j, name); }
// A missing member, or a j that is no object, gives the shared empty object. A member of the wrong
// type throws the kit's error, so calls belong inside Guard.
const json& Object(const json& j, const char* name) {
  static const json empty = json::object();
  if (!j.is_object() || !j.contains(name)) return empty;
  const json& m = j.at(name);
  if (!m.is_object()) throw Simkit::FormatError(std::string("\"") + name + "\": expected an object");
  return m;
}
}  // namespace

json Parse(std::string_view text) {
  return Guard("Malformed JSON", [&] { return K::ParseExact(text); });
}

Simulation::RuntimeConfig RuntimeConfigFrom(const json& j) {
  return Guard("RuntimeConfig", [&] {
    // An empty object passes this check, so a missing sub-object is read field by field like an
    // object with no members.
    if (!j.is_object()) throw Simkit::FormatError("expected an object");
    Simulation::RuntimeConfig c;
    c.Seed = I32(j, "Seed");
    c.Map = K::GetAssetRef<Simulation::ZRMap>(j, "Map");
    c.SimulationConfig = K::GetAssetRef<Simulation::SimulationConfig>(j, "SimulationConfig");
    c.SystemsConfig = K::GetAssetRef<Simkit::SystemsConfig>(j, "SystemsConfig");
    c.IsTutorialEnabled = K::GetBool(j, "IsTutorialEnabled");
    c.MinPlayerCount = I32(j, "MinPlayerCount");
    c.MaxPlayerCount = I32(j, "MaxPlayerCount");
    c.MaxClients = I32(j, "MaxClients");
    c.PlayerDamageTakenMultiplier = K::GetFP(j, "PlayerDamageTakenMultiplier");
    c.BotMatchConfig = K::GetAssetRef<Simulation::BotMatchConfig>(j, "BotMatchConfig");
    c.ForcedPlayerTeam = I32(j, "ForcedPlayerTeam");
    c.ForcedClass = K::GetAssetRef<Simulation::ClassConfig>(j, "ForcedClass");
    c.ForcedWeapon = K::GetAssetRef<Simkit::EntityPrototype>(j, "ForcedWeapon");
    c.ForcedUtility = K::GetAssetRef<Simkit::EntityPrototype>(j, "ForcedUtility");
    c.DownedTimer = K::GetFP(j, "DownedTimer");
    return c;
  });
}

MapDef MapDefFrom(const json& j) {
  return Guard("MapDef", [&] {
    MapDef d;
    d.DisplayName = K::GetString(j, "DisplayName");
    d.Loading = K::GetString(j, "Loading");
    d.Music = K::GetString(j, "Music");
    d.Map = K::GetAssetRef<Simulation::ZRMap>(j, "Map");
    d.GameMode = K::GetAssetRef<Simulation::GameModeConfig>(j, "GameMode");
    return d;
  });
}

MapRoster MapRosterFrom(const json& j) {
  MapRoster r;
  // No "Maps" member means an empty roster, but a null or other non-array value throws.
  if (!j.is_object() || !j.contains("Maps")) return r;
  const json& maps = j.at("Maps");
  if (!maps.is_array()) throw Zr::FormatException("MapRoster: \"Maps\": expected an array");
  // Entries keep their order, and one entry that fails to read rejects the whole roster.
  for (const json& m : maps) r.Maps.push_back(MapDefFrom(m));
  return r;
}

GameModeDef GameModeDefFrom(const json& j) {
  GameModeDef d = Guard("GameModeDef", [&] {
    GameModeDef g;
    g.GameModeConfig = K::GetAssetRef<Simulation::GameModeConfig>(j, "GameModeConfig");
    g.MatchmakingPool = I32(j, "MatchmakingPool");
    g.DisplayNameLocalizationKey = K::GetString(j, "DisplayNameLocalizationKey");
    g.DescriptionLocalizationKey = K::GetString(j, "DescriptionLocalizationKey");
    return g;
  });
  // Guard returns by value, so the sub-object is a copy that lives until MapRosterFrom is done.
  // The roster has its own "Maps" array, so a game mode's maps sit at "Maps" inside "Maps".
  d.Maps = MapRosterFrom(Guard("GameModeDef", [&] { return Object(j, "Maps"); }));
  d.RuntimeConfig = RuntimeConfigFrom(Guard("GameModeDef", [&] { return Object(j, "RuntimeConfig"); }));
  return d;
}

}  // namespace ZibbleRaiders::Settings::Json
