#pragma once
// The messages between a realtime client and the room server. Each starts with its type byte;
// decoding is strict (truncated data, oversized fields and trailing bytes are FormatErrors),
// since both ends take them from the network, and takes only the one encoding Encode writes
// (texts present, map keys ascending and once, unused bits zero). A refused message leaves the
// one it was decoded into as it was.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "realtime/Types.h"

namespace Realtime::Wire {

// ENet channels: 0 reliable and ordered, 1 unreliable and sequenced.
constexpr uint8_t ReliableChannel = 0;
constexpr uint8_t UnreliableChannel = 1;
constexpr size_t MaxText = 4096;
constexpr size_t MaxProperties = 64;
constexpr size_t MaxPlayers = 64;
constexpr size_t MaxRelayBytes = size_t{64} << 20;

enum class Type : uint8_t {
  // client -> server
  Authenticate = 1,
  JoinRandom = 2,
  JoinRoom = 3,
  CreateRoom = 4,
  LeaveRoom = 5,
  SetRoomVisible = 6,
  RaiseEvent = 7,
  Relay = 8,
  GetRegions = 9,
  // server -> client
  AuthResult = 101,
  OpResult = 102,
  RoomUpdate = 103,
  Event = 104,
  Relayed = 105,
  Regions = 106,
  ServerDisconnect = 107,
};

struct Authenticate {
  std::string AppId;
  std::string AppVersion;
  std::map<std::string, std::string> PostData;
  std::map<std::string, std::string> Parameters;
};
struct AuthResult {
  int32_t Code = 0;
  std::string Message;
  std::string UserId;
};
struct JoinRandom {
  uint32_t OpId = 0;
  JoinRandomRoomParams Join;
  EnterRoomParams Create;
};
struct JoinRoom {
  uint32_t OpId = 0;
  std::string Name;
};
struct CreateRoom {
  uint32_t OpId = 0;
  EnterRoomParams Params;
};
struct LeaveRoom {
  uint32_t OpId = 0;
};
struct SetRoomVisible {
  bool Visible = true;
};
struct RaiseEvent {
  uint8_t Code = 0;
  EventParameters Parameters;
};
struct Relay {
  std::vector<uint8_t> Payload;
};
struct GetRegions {
  uint32_t OpId = 0;
};
struct OpResult {
  uint32_t OpId = 0;
  int32_t Code = 0;
  std::string Message;
  // Joins and creations: the room and this client's actor number in it.
  bool HasRoom = false;
  RoomInfo Room;
  int32_t ActorNumber = 0;
};
struct RoomUpdate {
  RoomInfo Room;
};
struct Event {
  EventData Data;
};
struct Relayed {
  std::vector<uint8_t> Payload;
};
struct Regions {
  uint32_t OpId = 0;
  std::vector<std::string> Codes;
};
struct ServerDisconnect {
  std::string Reason;
};

// FormatError for an empty or unknown message.
Type PeekType(std::span<const uint8_t> message);

#define ZR_WIRE_MESSAGE(Name)                       \
  std::vector<uint8_t> Encode(const Name& message); \
  void Decode(std::span<const uint8_t> bytes, Name& message);
ZR_WIRE_MESSAGE(Authenticate)
ZR_WIRE_MESSAGE(AuthResult)
ZR_WIRE_MESSAGE(JoinRandom)
ZR_WIRE_MESSAGE(JoinRoom)
ZR_WIRE_MESSAGE(CreateRoom)
ZR_WIRE_MESSAGE(LeaveRoom)
ZR_WIRE_MESSAGE(SetRoomVisible)
ZR_WIRE_MESSAGE(RaiseEvent)
ZR_WIRE_MESSAGE(Relay)
ZR_WIRE_MESSAGE(GetRegions)
ZR_WIRE_MESSAGE(OpResult)
ZR_WIRE_MESSAGE(RoomUpdate)
ZR_WIRE_MESSAGE(Event)
ZR_WIRE_MESSAGE(Relayed)
ZR_WIRE_MESSAGE(Regions)
ZR_WIRE_MESSAGE(ServerDisconnect)
#undef ZR_WIRE_MESSAGE

}  // namespace Realtime::Wire
