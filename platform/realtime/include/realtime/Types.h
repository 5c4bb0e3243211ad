#pragma once
// The realtime room service's vocabulary: typed properties, room options and what a client
// sees of a room, errors with their codes, and the transport's test faults.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Realtime {

// A room, player or event property value.
using PropertyValue = std::variant<bool, int32_t, int64_t, std::string>;
using Properties = std::map<std::string, PropertyValue>;
// Event parameters by key (key 0 carries the payload of custom events).
using EventParameters = std::map<uint8_t, PropertyValue>;

// Answer codes of the room service.
namespace ErrorCode {
constexpr int32_t Ok = 0;
constexpr int32_t ConnectFailed = -1;
constexpr int32_t Timeout = -2;
constexpr int32_t Disconnected = -3;
constexpr int32_t InvalidOperation = -4;
constexpr int32_t InvalidAuthentication = 32767;
constexpr int32_t GameIdAlreadyExists = 32766;
constexpr int32_t GameFull = 32765;
constexpr int32_t GameClosed = 32764;
constexpr int32_t CustomAuthenticationFailed = 32755;
constexpr int32_t NoRandomMatchFound = 32760;
constexpr int32_t GameDoesNotExist = 32758;
}  // namespace ErrorCode

struct ErrorInfo {
  int32_t Code = ErrorCode::Ok;
  // Short kind name, for example "CustomAuthenticationFailed", "GameIdAlreadyExists", "Timeout".
  std::string Kind;
  std::string Message;
};
// The kind name of a code.
const char* ErrorKind(int32_t code);

enum class ConnectionProtocol : int32_t { Udp = 0 };

// The application settings a client connects with.
struct AppSettings {
  std::string AppIdRealtime;
  std::string AppVersion;
  std::string FixedRegion;
  // "host:port" of the room server; the local server listens on loopback.
  std::string Server;
  ConnectionProtocol Protocol = ConnectionProtocol::Udp;
};

enum class CustomAuthenticationType : int32_t { Custom = 0 };

struct AuthenticationValues {
  CustomAuthenticationType AuthType = CustomAuthenticationType::Custom;
  // Sent as the authentication's post data ({"token": ...}).
  std::map<std::string, std::string> PostData;
  // Sent as the authentication's query parameters ("version", "appId").
  std::map<std::string, std::string> Parameters;
};

struct RoomOptions {
  int32_t MaxPlayers = 0;
  bool IsVisible = true;
  bool IsOpen = true;
  Properties CustomRoomProperties;
  // Names of the custom properties matchmaking may filter on.
  std::vector<std::string> CustomRoomPropertiesForLobby;
  std::vector<std::string> Plugins;
  int32_t PlayerTtlMs = 0;
  int32_t EmptyRoomTtlMs = 0;
  bool PublishUserId = false;
};

struct EnterRoomParams {
  // None lets the service name the room.
  std::string RoomName;
  RoomOptions Options;
};

enum class MatchmakingMode : int32_t { FillRoom = 0, SerialMatching = 1, RandomMatching = 2 };

struct JoinRandomRoomParams {
  Properties ExpectedCustomRoomProperties;
  MatchmakingMode Matchmaking = MatchmakingMode::FillRoom;
};

struct PlayerInfo {
  int32_t ActorNumber = 0;
  // The account user id the server took from the player's verified token (when published).
  std::string UserId;
};

struct RoomInfo {
  std::string Name;
  int32_t MaxPlayers = 0;
  bool IsVisible = true;
  bool IsOpen = true;
  Properties CustomProperties;
  std::vector<PlayerInfo> Players;
  int32_t MasterClientActorNumber = 0;

  const PlayerInfo* FindPlayer(int32_t actorNumber) const;
};

struct Region {
  std::string Code;
  int32_t Ping = 0;
};

// A custom event as it arrived; sender 0 is the server itself, never a player.
struct EventData {
  uint8_t Code = 0;
  int32_t Sender = 0;
  EventParameters Parameters;
};

enum class DisconnectCause : int32_t {
  None = 0,
  ClientRequest = 1,
  ServerDisconnect = 2,
  Timeout = 3,
  ConnectFailed = 4
};

// Faults the transport injects, for tests: a share of the UDP datagrams received is dropped
// (reliable messages come again, unreliable ones are lost) and every message is held back a
// random time up to JitterMs (in order).
struct TransportFaults {
  int32_t LossPercent = 0;
  int32_t JitterMs = 0;
  uint32_t Seed = 1;
};

}  // namespace Realtime
