#include <nlohmann/json.hpp>

#include "room-server/RoomServer.h"

namespace LocalServices {

// The local stand-in for the items service's match rewards: every player earns the same medals.
std::string MatchResultJson(const std::string& userId) {
  uint64_t id = 0;
  for (char c : userId) {
    if (c < '0' || c > '9') {
      id = 0;
      break;
    }
    id = id * 10 + static_cast<uint64_t>(c - '0');
  }
  nlohmann::ordered_json j;
  j["UserId"] = static_cast<uint32_t>(id);
  j["MatchRewards"] = nlohmann::ordered_json::array(
      {{{"DefId", "item.currency.battlebond"}, {"Properties", {{"quantity", 25}}}}});
  j["BonusRewards"] = {{"Rewards", nlohmann::ordered_json::array()}};
  j["DailyLimits"] = {{"item.currency.battlebond", {{"Current", 25}, {"Max", 300}}}};
  j["LevelUpRewards"] = nlohmann::ordered_json::object();
  return j.dump();
}

}  // namespace LocalServices
