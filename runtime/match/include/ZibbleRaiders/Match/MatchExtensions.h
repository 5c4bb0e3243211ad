#pragma once
// The match-data helpers of ExtensionMethods (target zr_managers, which has the session and the
// room they read).
#include <cstdint>
#include <string_view>
#include <vector>

#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"

namespace Simkit {
class Frame;
struct EventInfo;
struct PlayerRef;
}  // namespace Simkit

namespace ZibbleRaiders::Simulation {
enum class Class : std::int32_t;
struct RuntimeConfig;
}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Utils::Extensions::ExtensionMethods {

// The frame a simulation event was raised in: the game's verified frame for a synced event,
// else its predicted frame. An event without a running game is an AssertionFailedException
// "Game in <type> callback is not type of SimGame!".
Simkit::Frame* GetFrame(const Simkit::EventInfo& info, std::string_view eventTypeName);
template <class TEvent>
Simkit::Frame* GetFrame(const TEvent&, const Simkit::EventInfo& info) {
  return GetFrame(info, TEvent::TypeName);
}
// The single classes in a class-flags value, in the order Assault, Medic, Engineer, Scout.
std::vector<Simulation::Class> ToArray(Simulation::Class simClass);
// The account user id behind a player slot, through the slot's actor in the realtime room.
// A slot without an actor is an AssertionFailedException; a user id text that is no unsigned
// 64-bit number (none, as in a room that does not publish ids, or one too large) is a
// FormatException.
std::uint64_t PlayerToUserId(const Simkit::Frame& frame, Simkit::PlayerRef player);
// A private copy of a match's runtime configuration.
Simulation::RuntimeConfig Clone(const Simulation::RuntimeConfig& config);

}  // namespace ZibbleRaiders::Utils::Extensions::ExtensionMethods
