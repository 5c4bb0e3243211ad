/*
 * Picks maps, bot names, player names and room codes for a match, and turns JSON text into the
 * set-up records. Two sources of randomness are kept apart: a process-wide generator with a random
 * seed for picks that need not repeat, and a simulation RNG reset from the match seed for bot
 * names, so equal seeds give the same order. That order is cached until the seed or the number of
 * names changes. The JSON readers keep no state and pass the parsed object on to the matching
 * record builder.
 */
#include <random>

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <simkit/AssetJson.h>
#include <simkit/Frame.h>
#include <simkit/RNG.h>
#include <nlohmann/json.hpp>

#include "Json.h"
#include "ZibbleRaiders/Settings/MatchSetup.h"

namespace ZibbleRaiders {

namespace {
// Seeded once, on the first call, so later picks carry on one sequence.
std::mt19937& Random() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}
// The distribution includes both ends, hence count - 1. The count must be at least 1, since 0
// would wrap to the largest size_t; callers check for empty lists first.
size_t RandomIndex(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(Random()); }
}  // namespace

// The pointer leads into Maps and holds only until that vector changes. With duplicate entries the
// first one wins.
const MapDef* MapRoster::TryGetMapDef(MapRef map) const {
  for (const MapDef& d : Maps)
    if (d.Map == map) return &d;
  return nullptr;
}

const MapDef& MapRoster::GetMapDef(MapRef map) const {
  const MapDef* d = TryGetMapDef(map);
  if (d == nullptr) throw Zr::KeyNotFoundException("Map not found: " + std::to_string(map.Id));
  return *d;
}

const MapDef& MapRoster::GetRandomDef() const {
  if (Maps.empty()) throw Zr::InvalidOperationException("The map roster is empty");
  return Maps[RandomIndex(Maps.size())];
}

// A shuffle that fills the result from the back: each draw takes one index out of the list and
// puts it in the last slot still open. With count 3 and draws 0, 1, 0 the slots fill as
// result[2]=0, result[1]=2, result[0]=1, giving {1, 2, 0}.
std::vector<int32_t> BotNames::GenerateRandomOrder(int32_t seed, int32_t count) {
  Simkit::RNGSession rng;
  // Going through uint32_t stops sign extension, so seed -1 becomes 4294967295 and not the largest
  // 64-bit value.
  rng.Reset(static_cast<uint64_t>(static_cast<uint32_t>(seed)));
  std::vector<int32_t> list(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = i;
  std::vector<int32_t> result(static_cast<size_t>(count));
  while (!list.empty()) {
    const auto k = static_cast<size_t>(rng.Next(0, static_cast<int32_t>(list.size())));
    result[list.size() - 1] = list[k];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return result;
}

std::optional<std::string> BotNames::GetName(int32_t seed, uint8_t botIndex) {
  if (Names.empty()) return std::nullopt;
  const auto count = static_cast<int32_t>(Names.size());
  if (m_randomOrder.size() != Names.size() || m_randomSeed != seed) {
    m_randomOrder = GenerateRandomOrder(seed, count);
    m_randomSeed = seed;
  }
  // More bots than names wrap round: with 5 names, bot 7 gets the same name as bot 2.
  return Names[static_cast<size_t>(m_randomOrder[botIndex % Names.size()])];
}

std::optional<std::string> BotNames::GetName(const Simkit::Frame& frame, uint8_t botIndex) {
  // The cast is unchecked, so the frame must have been set up with a Simulation::RuntimeConfig.
  const auto* config = static_cast<const Simulation::RuntimeConfig*>(frame.Context().RuntimeConfig);
  if (config == nullptr) throw Zr::InvalidOperationException("The frame has no runtime configuration");
  return GetName(config->Seed, botIndex);
}

std::optional<std::string> PlayerNames::GetRandomName() const {
  // Also keeps RandomIndex from being called with a count of 0.
  if (Adjectives.empty() || Nouns.empty()) return std::nullopt;
  // Culture-invariant upper case of ASCII letters; other bytes stay.
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  return upper(Adjectives[RandomIndex(Adjectives.size())]) + upper(Nouns[RandomIndex(Nouns.size())]);
}

std::string RoomCodeHelper::CreateRoomCode(int32_t length) {
  std::string code;
  for (int32_t i = 0; i < length; ++i) code += Letters[RandomIndex(Letters.size())];
  return code;
}

bool RoomCodeHelper::ValidateRoomCodeChar(char c) { return c >= 'A' && c <= 'Z'; }

// Cleans typed input instead of rejecting it: "ab-1c" becomes "ABC". The result can be shorter
// than the input or empty, so a caller that needs a fixed length must check it.
std::string RoomCodeHelper::ValidateRoomCode(std::string_view code) {
  std::string out;
  for (char c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (ValidateRoomCodeChar(c)) out += c;
  }
  return out;
}

namespace MatchSetupJson {

Simulation::RuntimeConfig ReadRuntimeConfig(std::string_view jsonText) {
  return Settings::Json::RuntimeConfigFrom(Settings::Json::Parse(jsonText));
}
MapRoster ReadMapRoster(std::string_view jsonText) {
  return Settings::Json::MapRosterFrom(Settings::Json::Parse(jsonText));
}
GameModeDef ReadGameModeDef(std::string_view jsonText) {
  return Settings::Json::GameModeDefFrom(Settings::Json::Parse(jsonText));
}

}  // namespace MatchSetupJson

}  // namespace ZibbleRaiders
