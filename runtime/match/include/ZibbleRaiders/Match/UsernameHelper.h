#pragma once
// Display names of players and bots in a match.
#include <string>
#include <string_view>

#include <simkit/EntityRef.h>

namespace Simkit {
class Frame;
}

namespace ZibbleRaiders::Utils {

class UsernameHelper {
 public:
  // A human player's name from its player record ("PlayerUnknown" without one), a bot's from
  // its configuration asset (the name override when set, else its names list's name for the
  // bot's index; "BotUnknown" when that gives none), otherwise "Bot".
  static std::string GetUsername(Simkit::Frame& frame, Simkit::EntityRef playerEntity);
  // Utils::WithoutPostFix, where the match's helpers are at hand.
  static std::string WithoutPostFix(std::string_view username);
  // WithoutPostFix of the name of the entity's owning player entity.
  static std::string GetOwnerUsernameWithoutPostFix(Simkit::Frame& frame, Simkit::EntityRef entity);
};

}  // namespace ZibbleRaiders::Utils
