/*
 * Checks the player commands from their bit layout up to their effect in a tick. The wire tests
 * serialize a command, compare sizes and bytes, and read it back. The behaviour tests build a
 * small world with PlayerCommandsSystem and a recorder system, set a command on a player slot,
 * tick once and look at which signals the recorder received. The recorders only note the calls, so
 * a state change that would normally follow a signal has to be written into the frame by the test
 * itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerCommandsSystem.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::SimWorld;

// Serialize works in both directions: a default-built BitStream collects bits, and one built over
// existing bytes fills the command in. That is why the command is taken by non-const reference
// even though this helper only writes.
std::vector<std::uint8_t> Bytes(Simkit::DeterministicCommand& command) {
  BitStream out;
  command.Serialize(out);
  return out.Data();
}

// A negative seat must survive the trip even though it is never a usable one. As a 32-bit two's
// complement number -2 is 0xFFFFFFFE, and the low byte goes first, which gives FE FF FF FF.
TEST(GameCommandWire, ChangeSeatIs32Bits) {
  ChangeSeatCommand c;
  c.Seat = -2;
  BitStream out;
  c.Serialize(out);
  EXPECT_EQ(out.BitPosition(), 32u);
  EXPECT_EQ(out.Data(), (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  ChangeSeatCommand back;
  BitStream in(out.Data());
  back.Serialize(in);
  EXPECT_EQ(back.Seat, -2);
}

// 8 bits of type and 64 bits of entity make 72 bits, or 9 bytes. StartGrab is written as 3, the
// entity's first number 0x01020304 follows low byte first as 04 03 02 01, and its second number as
// 7 0 0 0.
TEST(GameCommandWire, InteractIsTypeByteThenEntity) {
  InteractCommand c;
  c.Interaction = {InteractionType::StartGrab, EntityRef{0x01020304, 7}};
  BitStream out;
  c.Serialize(out);
  EXPECT_EQ(out.BitPosition(), 8u + 64u);
  EXPECT_EQ(out.Data(), (std::vector<std::uint8_t>{3, 0x04, 0x03, 0x02, 0x01, 7, 0, 0, 0}));
  InteractCommand back;
  BitStream in(out.Data());
  back.Serialize(in);
  EXPECT_EQ(back.Interaction, c.Interaction);
}

// The strings are not byte-aligned, so the size is checked in bits: 192 for the ids, 73 for the
// hat, 1 for the absent text and 17 for the last one, 283 together. A rounded byte count could
// hide a stray bit.
TEST(GameCommandWire, RequestSpawnRoundTripsBitForBit) {
  RequestSpawnCommand c;
  c.ClassConfig = {0x1122334455667788ULL};
  c.Weapon = {1310};
  c.Utility = {};
  c.HatItemId = "hat.red";
  c.ShoulderPadsItemId = std::nullopt;
  c.OutfitItemId = "";
  BitStream out;
  c.Serialize(out);
  // Three ids, then: present bit + 16-bit count + 7 bytes; absent bit; present bit + zero count.
  EXPECT_EQ(out.BitPosition(), 3u * 64u + (1u + 16u + 56u) + 1u + (1u + 16u));
  BitStream raw(out.Data());
  EXPECT_EQ(raw.ReadBits(64), 0x1122334455667788ULL);
  EXPECT_EQ(raw.ReadBits(64), 1310u);
  EXPECT_EQ(raw.ReadBits(64), 0u);
  // The hat is set and yet its bit reads 0, so a 0 announces that text follows. Reading it the
  // other way round would shift everything after it.
  EXPECT_EQ(raw.ReadBits(1), 0u);
  // The count is in bytes, 7 for "hat.red", and the characters start right after it at bit 209 of
  // the stream.
  EXPECT_EQ(raw.ReadBits(16), 7u);
  EXPECT_EQ(raw.ReadBits(8), static_cast<std::uint64_t>('h'));

  RequestSpawnCommand back;
  BitStream in(out.Data());
  back.Serialize(in);
  EXPECT_EQ(back.ClassConfig, c.ClassConfig);
  EXPECT_EQ(back.Weapon, c.Weapon);
  EXPECT_EQ(back.Utility, c.Utility);
  EXPECT_EQ(back.HatItemId, c.HatItemId);
  EXPECT_EQ(back.ShoulderPadsItemId, std::nullopt);
  EXPECT_EQ(back.OutfitItemId, std::optional<std::string>(""));
  // Writing the decoded command again must give the same bytes, which also catches a difference
  // that the member comparisons above would miss.
  EXPECT_EQ(Bytes(back), out.Data());
}

// A command's index depends on the order of registration, so reordering RegisterCommands or
// inserting a command before the last one would change the indices expected here.
TEST(GameCommandWire, RegisteredAfterTheKitsCommandsInOrder) {
  Simkit::CommandRegistry registry;
  RegisterCommands(registry);
  ChangeSeatCommand seat;
  InteractCommand interact;
  RequestSpawnCommand spawn;
  EXPECT_EQ(registry.IndexOf(seat), Simkit::CommandRegistry::FirstUserIndex);
  EXPECT_EQ(registry.IndexOf(interact), Simkit::CommandRegistry::FirstUserIndex + 1);
  EXPECT_EQ(registry.IndexOf(spawn), Simkit::CommandRegistry::FirstUserIndex + 2);
  spawn.ClassConfig = {1200};
  spawn.OutfitItemId = "outfit.blue";
  const auto bytes = registry.ToBytes(spawn);
  // FromBytes gets nothing but the bytes, so the command's type must be recovered from them. The
  // cast to a reference throws std::bad_cast if another type comes back, which fails the test.
  auto command = registry.FromBytes(bytes);
  auto& decoded = dynamic_cast<RequestSpawnCommand&>(*command);
  EXPECT_EQ(decoded.ClassConfig, spawn.ClassConfig);
  EXPECT_EQ(decoded.OutfitItemId, spawn.OutfitItemId);
}

// Records the spawn requests that reach the character spawner.
struct SpawnRecorder final : Simkit::SystemSignalsOnly, ISignalSpawnCharacter {
  SpawnRecorder() : Simkit::SystemSignalsOnly("SpawnRecorder") {}
  struct Call {
    EntityRef Player;
    std::uint64_t Class, Weapon, Utility;
    std::string Hat;
  };
  std::vector<Call> Calls;
  // Only notes the call and creates no character. The player's ControlledCharacter therefore stays
  // unset after a recorded spawn, and a test that needs a living character must assign one.
  void SpawnCharacter(Frame&, EntityRef playerEntity, AssetRef<ClassConfig> classConfig,
                      AssetRef<EntityPrototype> weapon, AssetRef<EntityPrototype> utility,
                      const ItemIdText& hat, const ItemIdText&, const ItemIdText&) override {
    Calls.push_back({playerEntity, classConfig.Id, weapon.Id, utility.Id, hat.ToString()});
  }
};

// One player entity linked to slot 3, with the command system and the recorder as the systems
// added. Run uses that slot by default; passing another one reaches no player.
struct CommandWorld : SimWorld {
  SpawnRecorder* Recorder = nullptr;
  EntityRef PlayerEntity;
  CommandWorld()
      : SimWorld(true, [](Simkit::SystemSchedule& s) {
          s.Add<PlayerCommandsSystem>();
          s.Add<SpawnRecorder>();
        }) {
    // The base class is constructed before Recorder's own null initializer runs, so a pointer
    // stored from inside the build lambda would be overwritten. Looking the system up afterwards
    // avoids that.
    Recorder = Schedule.FindSystem<SpawnRecorder>();
    PlayerEntity = F->Create();
    F->Add<Player>(PlayerEntity);
    F->Add<PlayerLink>(PlayerEntity, PlayerLink{PlayerRef::FromSlot(3)});
  }
  void Run(Simkit::DeterministicCommand& command, bool verified, std::int32_t slot = 3) {
    F->SetVerified(verified);
    // The frame is given a pointer to the caller's command. The tick happens before Run returns,
    // so the command is alive while the system reads it.
    F->SetPlayerCommand(slot, &command);
    Tick();
  }
};

// A request that passes the checks as it stands. Tests change one member at a time, so a rejection
// can be put down to that member.
RequestSpawnCommand ValidSpawn() {
  RequestSpawnCommand c;
  c.ClassConfig = {1200};
  c.Weapon = {1310};   // the class default
  c.Utility = {1332};  // a mapped utility
  c.HatItemId = "hat.red";
  return c;
}

// Spawning waits for the verified frame: the same command is dropped when predicted and recorded
// once when verified. The class, utility and hat are then compared to show that they reach the
// signal unchanged.
TEST(GameRequestSpawnCommand, OnlyTheVerifiedFrameSpawnsAndOnlyOnce) {
  CommandWorld w;
  RequestSpawnCommand c = ValidSpawn();
  w.Run(c, /*verified=*/false);
  EXPECT_TRUE(w.Recorder->Calls.empty());
  w.Run(c, /*verified=*/true);
  ASSERT_EQ(w.Recorder->Calls.size(), 1u);
  EXPECT_EQ(w.Recorder->Calls[0].Player, w.PlayerEntity);
  EXPECT_EQ(w.Recorder->Calls[0].Class, 1200u);
  EXPECT_EQ(w.Recorder->Calls[0].Utility, 1332u);
  EXPECT_EQ(w.Recorder->Calls[0].Hat, "hat.red");

  // With a living character the request is ignored.
  const EntityRef character = w.F->Create();
  // Any valid entity is enough to make the player count as having a character here; this one has
  // no components.
  w.F->Get<Player>(w.PlayerEntity).ControlledCharacter = character;
  w.Run(c, true);
  EXPECT_EQ(w.Recorder->Calls.size(), 1u);
  // A slot without a player entity does nothing.
  w.F->Get<Player>(w.PlayerEntity).ControlledCharacter = EntityRef::None;
  // ControlledCharacter was cleared first, so the empty slot 4 is the only thing left that can
  // stop this otherwise valid request.
  w.Run(c, true, 4);
  EXPECT_EQ(w.Recorder->Calls.size(), 1u);
}

// Rejection has to be complete: no exception out of the tick, no signal, and a frame whose
// checksum is what it was before.
TEST(GameRequestSpawnCommand, InvalidRequestsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(RequestSpawnCommand&)> edit;
  } cases[] = {
      {"unknown class", [](RequestSpawnCommand& c) { c.ClassConfig = {999999}; }},
      {"class id of another asset type", [](RequestSpawnCommand& c) { c.ClassConfig = {1300}; }},
      {"missing weapon prototype", [](RequestSpawnCommand& c) { c.Weapon = {424242}; }},
      {"weapon that is no item", [](RequestSpawnCommand& c) { c.Weapon = {1340}; }},
      {"weapon used as utility", [](RequestSpawnCommand& c) { c.Utility = {1313}; }},
      {"hat id of 31 bytes", [](RequestSpawnCommand& c) { c.HatItemId = std::string(31, 'h'); }},
      {"outfit id of 40 bytes", [](RequestSpawnCommand& c) { c.OutfitItemId = std::string(40, 'o'); }},
  };
  for (const auto& tc : cases) {
    // A new world for each case, so the recorder starts empty and one case cannot disturb the
    // checksum of the next.
    CommandWorld w;
    RequestSpawnCommand c = ValidSpawn();
    tc.edit(c);
    const std::uint64_t before = w.F->CalculateChecksum();
    EXPECT_NO_THROW(w.Run(c, true)) << tc.what;
    EXPECT_TRUE(w.Recorder->Calls.empty()) << tc.what;
    // The tick moved the frame number on by one, and the number counts towards the checksum.
    // Setting it back leaves only changes made by the command to show up as a difference.
    w.F->SetNumber(w.F->Number() - 1);
    EXPECT_EQ(w.F->CalculateChecksum(), before) << tc.what;
  }
  // The limits are inclusive: 30 bytes and a mapped weapon of another class still pass.
  CommandWorld w;
  RequestSpawnCommand c = ValidSpawn();
  // 30 bytes is the longest id that passes, next to the 31 rejected above. Weapon 1313 was refused
  // as a utility in the table but is accepted here as a weapon.
  c.HatItemId = std::string(30, 'h');
  c.Weapon = {1313};
  w.Run(c, true);
  EXPECT_EQ(w.Recorder->Calls.size(), 1u);
}

// Records seat changes.
struct SeatRecorder final : Simkit::SystemSignalsOnly, ISignalChangeSeat {
  SeatRecorder() : Simkit::SystemSignalsOnly("SeatRecorder") {}
  std::vector<EntityRef> Targets;
  void ChangeSeat(Frame&, EntityRef, EntityRef target, EntityRef) override { Targets.push_back(target); }
};

// Seats are counted over vehicles only, starting at the root: 0 is the hover vehicle and 1 the
// turret. The crate is skipped because it has no Vehicle component, and it is placed before the
// turret so that counting plain children would give a different answer.
TEST(GameChangeSeatCommand, SeatRulesAndPrediction) {
  // Declared before the world because the build lambda writes to it by reference while the world
  // is being constructed.
  SeatRecorder* recorder = nullptr;
  SimWorld w(false, [&](Simkit::SystemSchedule& s) {
    s.Add<PlayerCommandsSystem>();
    recorder = &s.Add<SeatRecorder>();
  });
  Frame& f = *w.F;
  // A hover vehicle with a crate child and then a turret seat.
  const EntityRef hover = f.Create();
  f.Add<Vehicle>(hover);
  const EntityRef crate = f.Create();
  const EntityRef turret = f.Create();
  f.Add<Vehicle>(turret);
  Parent parent{f.AllocateList<EntityRef>()};
  f.ResolveList(parent.ChildEntities).Add(crate);
  f.ResolveList(parent.ChildEntities).Add(turret);
  f.Add<Parent>(hover, parent);
  for (EntityRef child : {crate, turret}) f.Add<Child>(child, Child{0, hover, 0, Transform3D{}});

  const EntityRef player = f.Create();
  const EntityRef character = f.Create();
  f.Add<Player>(player, Player{character});
  f.Add<PlayerLink>(player, PlayerLink{PlayerRef::FromSlot(0)});
  Character c{};
  c.State = CharacterState::InVehicle;
  c.PilotedVehicle = hover;
  f.Add<Character>(character, c);
  // The vehicle and the character must point at each other: PilotedVehicle tells where the
  // character sits, and DriverEntity marks that seat as taken.
  f.Get<Vehicle>(hover).DriverEntity = character;

  auto run = [&](std::int32_t seat, bool verified) {
    ChangeSeatCommand command;
    command.Seat = seat;
    f.SetVerified(verified);
    f.SetPlayerCommand(0, &command);
    w.Tick();
  };
  // With only seats 0 and 1 in this vehicle, 2 lies past the end and -1 before the start; both are
  // dropped without a signal.
  run(2, true);
  run(-1, true);
  run(0, true);  // already in the root's driver seat
  EXPECT_TRUE(recorder->Targets.empty());
  run(1, false);  // predicted: seat changes run on predicted frames too
  ASSERT_EQ(recorder->Targets.size(), 1u);
  EXPECT_EQ(recorder->Targets[0], turret);

  EntityRef target{};
  // Any driver makes the seat taken, so the turret that was found a moment ago is now refused.
  f.Get<Vehicle>(turret).DriverEntity = player;
  EXPECT_FALSE(ChangeSeatCommand::TryFindVehicleSeat(f, hover, 1, target));
  f.Get<Vehicle>(hover).DriverEntity = EntityRef::None;
  // The search starts from the turret this time and still finds the hover vehicle as seat 0, so
  // numbering begins at the root whichever part is passed in. The driver had to be cleared first,
  // since the recorder moved nobody.
  EXPECT_TRUE(ChangeSeatCommand::TryFindVehicleSeat(f, turret, 0, target));
  EXPECT_EQ(target, hover);
}

// Records forced character states.
struct StateRecorder final : Simkit::SystemSignalsOnly, ISignalForceCharacterState, ISignalExitVehicle {
  StateRecorder() : Simkit::SystemSignalsOnly("StateRecorder") {}
  std::vector<CharacterState> States;
  std::vector<EntityRef> Exits;
  // Records the requested state without applying it, so the character keeps the state the test
  // gave it and several requests can be sent in a row.
  void ForceCharacterState(Frame&, EntityRef, CharacterState state) override { States.push_back(state); }
  void ExitVehicle(Frame&, EntityRef vehicle, EntityRef) override { Exits.push_back(vehicle); }
};

// An interaction names its target, and the system compares it with what the character can do now.
// A request that no longer fits is dropped instead of acting on another entity.
TEST(GameInteractCommand, StaleRequestsAreDroppedAndEndGrabFollowsTheStick) {
  StateRecorder* recorder = nullptr;
  SimWorld w(true, [&](Simkit::SystemSchedule& s) {
    s.Add<PlayerCommandsSystem>();
    recorder = &s.Add<StateRecorder>();
  });
  Frame& f = *w.F;
  const EntityRef player = f.Create();
  const EntityRef character = f.Create();
  const EntityRef vehicle = f.Create();
  f.Add<Player>(player, Player{character});
  f.Add<PlayerLink>(player, PlayerLink{PlayerRef::FromSlot(1)});
  f.Add<Owner>(character, Owner{player, player});
  Character c{};
  c.State = CharacterState::InVehicle;
  c.PilotedVehicle = vehicle;
  f.Add<Character>(character, c);

  auto run = [&](InteractionData data) {
    InteractCommand command;
    command.Interaction = data;
    f.SetPlayerCommand(1, &command);
    w.Tick();
  };
  run({InteractionType::ExitVehicle, f.Create()});  // another vehicle: stale
  EXPECT_TRUE(recorder->Exits.empty());
  run({InteractionType::ExitVehicle, vehicle});
  ASSERT_EQ(recorder->Exits.size(), 1u);

  // Holding something: the one interaction is EndGrab; the stick decides the next state.
  Character& held = f.Get<Character>(character);
  held.State = CharacterState::GrabMapItem;
  // The vehicle has to be cleared along with the new state, since the character was set up as a
  // pilot and should now only be holding something.
  held.PilotedVehicle = EntityRef::None;
  held.GrabTarget = vehicle;
  run({InteractionType::EndGrab, vehicle});
  // The first EndGrab ran with the stick at rest and gives Idle. With MoveY at 40 the same request
  // gives Run, so the order of these two runs is the order of the expected list.
  GetPlayerInput(f, PlayerRef::FromSlot(1)).MoveY = 40;
  run({InteractionType::EndGrab, vehicle});
  EXPECT_EQ(recorder->States, (std::vector<CharacterState>{CharacterState::Idle, CharacterState::Run}));
  EXPECT_EQ(InteractHelper::CheckInteraction(f, player).Type, InteractionType::None);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Simulation {
namespace {

using Simkit::Physics::PhysicsCollider3D;

// A soldier of the authored prototype, linked to slot 2, for tests that go through the real search
// for something to interact with. The recorder notes forced states but does not enter them.
struct GrabWorld {
  StateRecorder* Recorder = nullptr;
  SimWorld W{true, [](Simkit::SystemSchedule& s) {
               s.Add<PlayerCommandsSystem>();
               s.Add<StateRecorder>();
             }};
  EntityRef PlayerEntity, CharacterEntity;

  GrabWorld() {
    Recorder = W.Schedule.FindSystem<StateRecorder>();
    Frame& f = *W.F;
    PlayerEntity = f.Create();
    CharacterEntity = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1101});
    f.Add<Player>(PlayerEntity, Player{CharacterEntity});
    f.Add<PlayerLink>(PlayerEntity, PlayerLink{PlayerRef::FromSlot(2)});
    // Puts the soldier at the origin, which the fixed position used by PlaceInFront relies on.
    // Moving it would put the objects out of place.
    f.Set<Transform3D>(CharacterEntity, Transform3D{});
  }
  // Something grabbable right in front of the character.
  EntityRef PlaceInFront(AssetRef<EntityPrototype> prototype) {
    // Without a valid prototype this makes a bare entity, and Set then supplies the transform and
    // collider it lacks. The sphere of radius one half sits one up and one ahead along z, so it
    // spans 0.5 to 1.5 in that direction.
    Frame& f = *W.F;
    const EntityRef e = prototype.IsValid() ? f.Create(prototype) : f.Create();
    f.Set<Transform3D>(e, Transform3D::Create({FP::Zero, FP::One, FP::One}));
    f.Set<PhysicsCollider3D>(e, PhysicsCollider3D::Create(Shape3D::CreateSphere(FP::Half), 1));
    return e;
  }
  void Interact(InteractionData data) {
    InteractCommand command;
    command.Interaction = data;
    W.F->SetPlayerCommand(2, &command);
    W.Tick();
  }
};

// The offered interaction is sent back unchanged, so the test covers both the search and the check
// made when the command arrives.
TEST(GameInteractCommand, StartGrabOnAMapItemEntersTheGrabState) {
  GrabWorld g;
  Frame& f = *g.W.F;
  const EntityRef crate = g.PlaceInFront(AssetRef<EntityPrototype>{1800});
  const InteractionData offered = InteractHelper::CheckInteraction(f, g.CharacterEntity);
  ASSERT_EQ(offered.Type, InteractionType::StartGrab);
  EXPECT_EQ(offered.Target, crate);
  g.Interact(offered);
  // The recorder does not set this; GrabTarget is filled in while the command is handled, and the
  // EndGrab offered below names the same entity.
  EXPECT_EQ(f.Get<Character>(g.CharacterEntity).GrabTarget, crate);
  EXPECT_EQ(g.Recorder->States, (std::vector<CharacterState>{CharacterState::GrabMapItem}));
  // Now the one interaction is letting go.
  EXPECT_EQ(InteractHelper::CheckInteraction(f, g.CharacterEntity),
            (InteractionData{InteractionType::EndGrab, crate}));
}

// The object is offered for grabbing, but there is no state to hold it in. GrabTarget must then
// stay empty, or the character would be left holding something without being in a grab state.
TEST(GameInteractCommand, StartGrabWithoutAGrabStateLeavesTheCharacterFree) {
  GrabWorld g;
  Frame& f = *g.W.F;
  // A grab target that is neither a map item nor a character.
  const EntityRef thing = g.PlaceInFront({});
  f.Add<GrabTarget>(thing, GrabTarget{0, 0, AssetRef<GrabTargetConfig>{1801}, {}});
  const InteractionData offered = InteractHelper::CheckInteraction(f, g.CharacterEntity);
  ASSERT_EQ(offered.Type, InteractionType::StartGrab);
  g.Interact(offered);
  EXPECT_FALSE(f.Get<Character>(g.CharacterEntity).GrabTarget.IsValid());
  EXPECT_TRUE(g.Recorder->States.empty());
  EXPECT_EQ(InteractHelper::CheckInteraction(f, g.CharacterEntity).Type, InteractionType::StartGrab);

  // A character in a state outside its interact states finds nothing.
  f.Get<Character>(g.CharacterEntity).State = CharacterState::Dive;
  // The object is still in reach and was offered just above, so None can only come from the Dive
  // state.
  EXPECT_EQ(InteractHelper::CheckInteraction(f, g.CharacterEntity).Type, InteractionType::None);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
