#pragma once
// The messages a session runner and the room server's input relay exchange. They travel as the
// payload of the realtime room's relay channel; each starts with its type byte. The server
// never runs the simulation: input and commands are opaque bytes to it.
//
// Decoding is strict: a message that is truncated, carries more than its limits or has bytes
// left over is a FormatError, since every message comes from the network.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simkit/BitStream.h"

namespace Simkit::Protocol {

// Limits of what a message may carry.
constexpr int32_t MaxSlots = 64;
constexpr size_t MaxInputBytes = 64;
constexpr size_t MaxCommandBytes = 2048;
constexpr size_t MaxPlayerDataBytes = 16384;
constexpr size_t MaxConfigBytes = 65536;
constexpr size_t MaxSnapshotBytes = size_t{64} << 20;
constexpr size_t MaxTicksPerInput = 16;
constexpr size_t MaxJoinsPerTick = MaxSlots;

enum class MessageType : uint8_t {
  // client -> server
  StartRequest = 1,
  AddPlayer = 2,
  Input = 3,
  Checksum = 4,
  SnapshotData = 5,
  GameResult = 6,
  // server -> client
  GameStart = 16,
  PlayerAdded = 17,
  VerifiedInputs = 18,
  Desync = 19,
  SnapshotRequest = 20,
  Snapshot = 21,
};

// The first client to start a room's game sets its configuration; later ones play it.
struct StartRequest {
  std::string ClientId;
  int32_t PlayerCount = 0;
  std::vector<uint8_t> SessionConfig;
  std::vector<uint8_t> RuntimeConfig;
};

struct GameStart {
  int32_t PlayerCount = 0;
  std::vector<uint8_t> SessionConfig;
  std::vector<uint8_t> RuntimeConfig;
  // The server's tick clock when it sent this.
  int32_t ServerTick = 0;
  // The game already runs: a snapshot follows before any verified input.
  bool LateJoin = false;
};

struct AddPlayer {
  int32_t LocalIndex = 0;
  std::vector<uint8_t> Data;
};

struct PlayerAdded {
  int32_t LocalIndex = 0;
  // The slot bound to this connection, or -1 when the session is full.
  int32_t Slot = -1;
};

struct TickInput {
  int32_t Tick = 0;
  std::vector<uint8_t> Input;
  std::vector<uint8_t> Command;  // empty: none
};

// A slot's input for its newest ticks (the last few repeated).
struct Input {
  int32_t Slot = 0;
  std::vector<TickInput> Ticks;
};

struct SlotInput {
  bool Present = false;
  std::vector<uint8_t> Input;
  std::vector<uint8_t> Command;
  friend bool operator==(const SlotInput&, const SlotInput&) = default;
};

struct PlayerJoin {
  int32_t Slot = 0;
  int32_t ActorId = 0;
  std::vector<uint8_t> Data;
  friend bool operator==(const PlayerJoin&, const PlayerJoin&) = default;
};

// Every slot's confirmed input of one tick; what makes that tick's frame verified.
struct VerifiedInputs {
  int32_t Tick = 0;
  int32_t ServerTick = 0;
  std::vector<SlotInput> Slots;
  std::vector<PlayerJoin> Joins;
};

struct Checksum {
  int32_t Tick = 0;
  uint64_t Value = 0;
};

// The game's result as a verified frame raised it; the server ends the match once every client
// of the room has reported the same one.
struct GameResult {
  int32_t Tick = 0;
  int32_t Result = 0;
  uint32_t WinnerSlots = 0;
};

// The first tick whose checksums differ between clients.
struct Desync {
  int32_t Tick = 0;
};

struct SnapshotRequest {
  uint32_t RequestId = 0;
};

struct SnapshotData {
  uint32_t RequestId = 0;
  int32_t Tick = 0;
  std::vector<uint8_t> Bytes;
};

struct Snapshot {
  int32_t Tick = 0;
  std::vector<uint8_t> Bytes;
};

// Type of an encoded message; FormatError for an empty or unknown one.
MessageType PeekType(std::span<const uint8_t> message);

std::vector<uint8_t> Encode(const StartRequest& m);
std::vector<uint8_t> Encode(const AddPlayer& m);
std::vector<uint8_t> Encode(const Input& m);
std::vector<uint8_t> Encode(const Checksum& m);
std::vector<uint8_t> Encode(const SnapshotData& m);
std::vector<uint8_t> Encode(const GameResult& m);
std::vector<uint8_t> Encode(const GameStart& m);
std::vector<uint8_t> Encode(const PlayerAdded& m);
std::vector<uint8_t> Encode(const VerifiedInputs& m);
std::vector<uint8_t> Encode(const Desync& m);
std::vector<uint8_t> Encode(const SnapshotRequest& m);
std::vector<uint8_t> Encode(const Snapshot& m);

void Decode(std::span<const uint8_t> message, StartRequest& m);
void Decode(std::span<const uint8_t> message, AddPlayer& m);
void Decode(std::span<const uint8_t> message, Input& m);
void Decode(std::span<const uint8_t> message, Checksum& m);
void Decode(std::span<const uint8_t> message, SnapshotData& m);
void Decode(std::span<const uint8_t> message, GameResult& m);
void Decode(std::span<const uint8_t> message, GameStart& m);
void Decode(std::span<const uint8_t> message, PlayerAdded& m);
void Decode(std::span<const uint8_t> message, VerifiedInputs& m);
void Decode(std::span<const uint8_t> message, Desync& m);
void Decode(std::span<const uint8_t> message, SnapshotRequest& m);
void Decode(std::span<const uint8_t> message, Snapshot& m);

}  // namespace Simkit::Protocol
