/*
 * Carries out what players ask for: changing seats, interacting and spawning. Execute resolves the
 * player to a character or player entity and passes it to a method that works on entities, which
 * can also be called directly. That method checks the request against the current frame and drops
 * it silently if it does not hold. Accepted requests mostly end in a signal, so the actual change
 * is made by whoever handles that signal.
 */
#include <ZibbleRaiders/Simulation/Rules/Commands.h>

#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/ItemIdMapping.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/InputHelper.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>

namespace ZibbleRaiders::Simulation {

// ---- ChangeSeatCommand ----

void ChangeSeatCommand::Serialize(BitStream& stream) { stream.Serialize(Seat); }

void ChangeSeatCommand::Execute(Frame& frame, PlayerRef player) {
  ExecuteForCharacter(frame, FindPlayerCharacter(frame, player));
}

void ChangeSeatCommand::ExecuteForCharacter(Frame& frame, EntityRef character) const {
  // Seat 0 is the root vehicle and seat 1 the first vehicle among its children. Other numbers stop
  // here, although the search below could count further.
  if (Seat != 0 && Seat != 1) return;
  Character* c = nullptr;
  if (!frame.TryGetPointer<Character>(character, c) || c->State != CharacterState::InVehicle) return;
  const EntityRef current = c->PilotedVehicle;
  EntityRef target{};
  if (TryFindVehicleSeat(frame, current, Seat, target))
    frame.Signal(&ISignalChangeSeat::ChangeSeat, current, target, character);
}

// Finds a free seat by number, starting from any vehicle of the group. target is None unless the
// result is true.
bool ChangeSeatCommand::TryFindVehicleSeat(Frame& frame, EntityRef vehicleEntity, std::int32_t seat,
                                           EntityRef& target) {
  target = EntityRef::None;
  // Going up to the root first makes the numbering the same whichever seat the character is in
  // now.
  const EntityRef root = Vehicle::FindParentVehicle(frame, vehicleEntity);
  Vehicle* rootVehicle = nullptr;
  if (!frame.TryGetPointer<Vehicle>(root, rootVehicle)) return false;
  if (seat == 0) {
    // The root is refused when the character is already in it or when it has a driver.
    if (root == vehicleEntity || rootVehicle->DriverEntity.IsValid()) return false;
    target = root;
    return true;
  }
  if (seat < 1) return false;
  Parent* parent = nullptr;
  if (!frame.TryGetPointer<Parent>(root, parent)) return false;
  FrameList<EntityRef> children;
  if (!frame.TryResolveList(parent->ChildEntities, children)) return false;
  std::int32_t counted = 0;
  for (const EntityRef child : children) {
    Vehicle* v = nullptr;
    // Children that are not vehicles do not use up a number: in the list prop, turret A, turret B,
    // seat 1 is turret A and seat 2 is turret B.
    if (!frame.TryGetPointer<Vehicle>(child, v)) continue;
    if (++counted != seat) continue;
    // A taken seat ends the search; the next free one is not offered instead.
    if (v->DriverEntity.IsValid()) return false;
    target = child;
    return true;
  }
  return false;
}

// ---- InteractCommand ----

void InteractCommand::Serialize(BitStream& stream) {
  // The type travels as one byte through a local that is assigned back afterwards, so the same
  // body serves writing and reading. Values of InteractionType must therefore fit in a byte.
  std::uint8_t type = static_cast<std::uint8_t>(Interaction.Type);
  stream.Serialize(type);
  Interaction.Type = static_cast<InteractionType>(type);
  stream.Serialize(Interaction.Target);
}

bool InteractCommand::ValidateInteraction(Frame& frame, EntityRef characterEntity,
                                          const InteractionData& received) {
  // The interaction is worked out again from the current frame and must match in both type and
  // target. If the seat has been taken or another object has become the nearest choice since the
  // player pressed the button, the request fails.
  return InteractHelper::CheckInteraction(frame, characterEntity) == received;
}

void InteractCommand::Execute(Frame& frame, PlayerRef player) {
  ExecuteForCharacter(frame, FindPlayerCharacter(frame, player));
}

void InteractCommand::ExecuteForCharacter(Frame& frame, EntityRef character) const {
  // None is dropped before validation, because CheckInteraction also returns None when there is
  // nothing to interact with and the two could match.
  if (!frame.Exists(character) || Interaction.Type == InteractionType::None) return;
  if (!ValidateInteraction(frame, character, Interaction)) return;
  const EntityRef target = Interaction.Target;
  switch (Interaction.Type) {
    case InteractionType::EnterVehicle:
      frame.Signal(&ISignalEnterVehicle::EnterVehicle, target, character);
      break;
    case InteractionType::ExitVehicle:
      frame.Signal(&ISignalExitVehicle::ExitVehicle, target, character);
      break;
    case InteractionType::StartGrab: {
      // The grab target is kept only when a grab state is entered; a target left set without
      // one would turn every later interaction into an EndGrab.
      CharacterState state = CharacterState::None;
      // An entity with both components is grabbed as a map item, since that test comes first.
      if (frame.Has<MapItem>(target))
        state = CharacterState::GrabMapItem;
      else if (frame.Has<Character>(target))
        state = CharacterState::GrabCharacter;
      if (state == CharacterState::None) break;
      // Set before the signal, so its handlers already find the target on the character.
      frame.Get<Character>(character).GrabTarget = target;
      frame.Signal(&ISignalForceCharacterState::ForceCharacterState, character, state);
      break;
    }
    case InteractionType::EndGrab: {
      const Input input = InputHelper::GetOwnerInput(frame, character);
      // Letting go leads straight into the state that fits the owner's current input: movement on
      // either axis gives Run, none gives Idle.
      const CharacterState state =
          (input.MoveX != 0 || input.MoveY != 0) ? CharacterState::Run : CharacterState::Idle;
      frame.Signal(&ISignalForceCharacterState::ForceCharacterState, character, state);
      break;
    }
    default:
      break;
  }
}

// ---- RequestSpawnCommand ----

void RequestSpawnCommand::Serialize(BitStream& stream) {
  // The order of these calls is the data format, so it has to be the same for writing and reading.
  stream.Serialize(ClassConfig);
  stream.Serialize(Weapon);
  stream.Serialize(Utility);
  stream.Serialize(HatItemId);
  stream.Serialize(ShoulderPadsItemId);
  stream.Serialize(OutfitItemId);
}

namespace {

// An absent id always fits, while a present one may fill the capacity exactly.
bool ItemIdFits(const std::optional<std::string>& id) {
  return !id.has_value() || id->size() <= ItemIdText::Capacity;
}

ItemIdText ToText(const std::optional<std::string>& id) {
  return id.has_value() ? ItemIdText::Create(*id) : ItemIdText{};
}

// A loadout item is allowed when it is the class's default or a mapped item of that kind.
bool IsAllowedItem(const Frame& frame, AssetRef<EntityPrototype> item, AssetRef<EntityPrototype> classDefault,
                   const ItemIdMappingList<WeaponConfig>* mapped) {
  // An unset item is allowed and passed on as it is; one that is set but cannot be found is
  // refused, even if it equals the class default.
  if (!item.IsValid()) return true;
  if (frame.FindAsset(item) == nullptr) return false;
  if (item == classDefault) return true;
  if (mapped == nullptr) return false;
  for (const auto& entry : mapped->Mappings) {
    // The mapping lists configs rather than prototypes, so each entry is resolved and its
    // WeaponPrototype compared. Entries that do not resolve are skipped.
    const WeaponConfig* config = frame.FindAsset(entry.AssetRef);
    if (config != nullptr && config->WeaponPrototype == item) return true;
  }
  return false;
}

}  // namespace

bool RequestSpawnCommand::IsValid(const Frame& frame) const {
  if (!ItemIdFits(HatItemId) || !ItemIdFits(ShoulderPadsItemId) || !ItemIdFits(OutfitItemId)) return false;
  const Simulation::ClassConfig* classConfig = frame.FindAsset(ClassConfig);
  if (classConfig == nullptr) return false;
  // GetItemIdMapping throws without a runtime configuration, so that is tested first. With no
  // mapping, only unset items and the class defaults pass.
  const ItemIdMapping* mapping = frame.Context().RuntimeConfig != nullptr ? GetItemIdMapping(frame) : nullptr;
  return IsAllowedItem(frame, Weapon, classConfig->DefaultWeapon, mapping ? &mapping->Weapons : nullptr) &&
         IsAllowedItem(frame, Utility, classConfig->DefaultUtility, mapping ? &mapping->Utilities : nullptr);
}

void RequestSpawnCommand::Execute(Frame& frame, PlayerRef player) {
  EntityRef playerEntity{};
  if (FindPlayerEntity(frame, player, playerEntity)) ExecuteForPlayerEntity(frame, playerEntity);
}

void RequestSpawnCommand::ExecuteForPlayerEntity(Frame& frame, EntityRef playerEntity) const {
  Player* p = nullptr;
  if (!frame.TryGetPointer<Player>(playerEntity, p)) return;
  // A player has at most one character.
  if (frame.Exists(p->ControlledCharacter)) return;
  // Has to come before the signal: it ensures that the class config exists and that the ids fit
  // the capacity of the texts ToText creates.
  if (!IsValid(frame)) return;
  frame.Signal(&ISignalSpawnCharacter::SpawnCharacter, playerEntity, ClassConfig, Weapon, Utility,
               ToText(HatItemId), ToText(ShoulderPadsItemId), ToText(OutfitItemId));
}

void AddCommandFactoriesUser(Simkit::CommandRegistry& registry) {
  registry.Register<ChangeSeatCommand>();
  registry.Register<InteractCommand>();
  registry.Register<RequestSpawnCommand>();
}

}  // namespace ZibbleRaiders::Simulation
