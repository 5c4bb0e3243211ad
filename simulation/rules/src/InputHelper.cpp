/*
 * Finds the input that drives an entity, by way of its owning player, and gives an empty Input
 * when there is none.
 */
#include <ZibbleRaiders/Simulation/Rules/InputHelper.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

bool InputHelper::TryGetInputPtr(Frame& frame, EntityRef playerEntity, Input*& input) {
  input = nullptr;
  PlayerLink link{};
  // A linked player comes before a Bot component. A link whose player is invalid or whose slot is
  // out of range falls through to the bot.
  if (frame.TryGet<PlayerLink>(playerEntity, link) && link.Player.IsValid() &&
      link.Player.Slot() < Input::MaxCount) {
    input = &GetPlayerInput(frame, link.Player);
    return true;
  }
  Bot* bot = nullptr;
  if (frame.TryGetPointer<Bot>(playerEntity, bot)) {
    input = &bot->Input;
    return true;
  }
  return false;
}

Input InputHelper::GetInput(Frame& frame, EntityRef playerEntity) {
  Input* input = nullptr;
  return TryGetInputPtr(frame, playerEntity, input) ? *input : Input{};
}

Input InputHelper::GetOwnerInput(Frame& frame, EntityRef entity) {
  EntityRef player{};
  return GetOwnerInput(frame, entity, player);
}

Input InputHelper::GetOwnerInput(Frame& frame, EntityRef entity, EntityRef& playerEntity) {
  // Without an owning player the result is a default Input, which callers cannot tell from a
  // player pressing nothing.
  if (!TryGetOwningPlayer(frame, entity, playerEntity)) return Input{};
  return GetInput(frame, playerEntity);
}

}  // namespace ZibbleRaiders::Simulation
