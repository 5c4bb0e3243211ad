/*
 * Answers questions about a match from its frames and the realtime room: the frame behind an
 * event, the classes in a flags value, a player's account id and the names to display. The account
 * lookup goes from slot to actor to room player and throws when a link is missing, while the name
 * lookups fall back to fixed texts.
 */
#include <charconv>
#include <system_error>

#include <ZibbleRaiders/Settings/MatchSetup.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>
#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <simkit/Events.h>
#include <simkit/Session.h>
#include "ZibbleRaiders/Match/MatchExtensions.h"

#include "ZibbleRaiders/Match/ServerManager.h"
#include "ZibbleRaiders/Match/SimulationGame.h"
#include "ZibbleRaiders/Match/UsernameHelper.h"
#include "ZibbleRaiders/Utils/Usernames.h"

namespace ZibbleRaiders::Utils::Extensions {

using Simulation::Class;

Simkit::Frame* ExtensionMethods::GetFrame(const Simkit::EventInfo& info, std::string_view eventTypeName) {
  if (info.Game == nullptr)
    throw Zr::AssertionFailedException(
        fmt::format("Game in {0} callback is not type of SimGame!", eventTypeName));
  return (info.Flags & Simkit::EventFlagSynced) != 0 ? info.Game->Verified() : info.Game->Predicted();
}

std::vector<Class> ExtensionMethods::ToArray(Class simClass) {
  std::vector<Class> out;
  // The order of the result comes from this list, not from the flag values. Bits outside these
  // four classes are ignored, and a value with none of them gives an empty vector.
  for (Class c : {Class::Assault, Class::Medic, Class::Engineer, Class::Scout})
    if ((static_cast<int32_t>(simClass) & static_cast<int32_t>(c)) != 0) out.push_back(c);
  return out;
}

std::uint64_t ExtensionMethods::PlayerToUserId(const Simkit::Frame& frame, Simkit::PlayerRef player) {
  // Validity and range are tested before the slot is used to read the frame, so a bad slot ends as
  // missing data and reaches the assertion below.
  const auto data = player.IsValid() && player.Slot() < frame.Config().PlayerCount
                        ? frame.GetPlayerData(player.Slot())
                        : std::nullopt;
  const auto& client = Managers::ServerManager::Client;
  const Realtime::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
  const Realtime::PlayerInfo* roomPlayer =
      data && room != nullptr ? room->FindPlayer(data->ActorId) : nullptr;
  if (roomPlayer == nullptr)
    throw Zr::AssertionFailedException("RuntimePlayer data doesn't exist for " +
                                       std::to_string(player.Slot()) + "!");
  // No id (a room that does not publish them) and one past 64 bits are no account: never 0 or a
  // wrapped number that would name somebody else.
  const std::string& text = roomPlayer->UserId;
  std::uint64_t id = 0;
  const char* end = text.data() + text.size();
  // Parsing stops at the first character that is not a digit, so "12a" yields 12 and is caught
  // only by comparing last with end. 18446744073709551616, one past the largest value, is reported
  // as out of range.
  const auto [last, ec] = std::from_chars(text.data(), end, id);
  if (ec == std::errc::result_out_of_range)
    throw Zr::FormatException(
        fmt::format("The room player's user id {0} does not fit in an unsigned 64-bit number", text));
  if (text.empty() || ec != std::errc{} || last != end)
    throw Zr::FormatException(fmt::format("The room player's user id \"{0}\" is not a number", text));
  return id;
}

Simulation::RuntimeConfig ExtensionMethods::Clone(const Simulation::RuntimeConfig& config) { return config; }

}  // namespace ZibbleRaiders::Utils::Extensions

namespace ZibbleRaiders::Utils {

namespace {
// The configuration's name override, else its names list's name for the bot's index.
std::optional<std::string> BotName(Simkit::Frame& frame, const Simulation::Bot& bot) {
  const Simulation::BotPlayerConfig* config = frame.FindAsset(bot.Config);
  if (config == nullptr) return std::nullopt;
  if (!config->nameOverride.empty()) return config->nameOverride;
  BotNames names;
  names.Names = config->Names;
  return names.GetName(frame, bot.BotIndex);
}
}  // namespace

// The link is tested first, so an entity that also has a Bot component counts as human. An empty
// bot name becomes "BotUnknown", but an empty human name is returned as it is.
std::string UsernameHelper::GetUsername(Simkit::Frame& frame, Simkit::EntityRef playerEntity) {
  Simulation::PlayerLink* link = nullptr;
  if (frame.TryGetPointer(playerEntity, link)) {
    const auto data = Managers::SimulationGame::GetPlayerData(frame, link->Player.Slot());
    return data ? data->Player.Username : "PlayerUnknown";
  }
  Simulation::Bot* bot = nullptr;
  if (frame.TryGetPointer(playerEntity, bot)) {
    const std::optional<std::string> name = BotName(frame, *bot);
    return name && !name->empty() ? *name : "BotUnknown";
  }
  return "Bot";
}

std::string UsernameHelper::WithoutPostFix(std::string_view username) {
  // The qualifier is needed: without it the name would find this member and call itself forever.
  return Utils::WithoutPostFix(username);
}

std::string UsernameHelper::GetOwnerUsernameWithoutPostFix(Simkit::Frame& frame, Simkit::EntityRef entity) {
  Simulation::Owner* owner = nullptr;
  // An entity without an Owner is looked up as None, not as itself, so passing a player entity
  // directly does not fall back to its own name.
  const Simkit::EntityRef player =
      frame.TryGetPointer(entity, owner) ? owner->OwnerPlayer : Simkit::EntityRef::None;
  return WithoutPostFix(GetUsername(frame, player));
}

}  // namespace ZibbleRaiders::Utils
