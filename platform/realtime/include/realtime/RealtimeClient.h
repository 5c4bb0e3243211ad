#pragma once
// The client of the realtime room service: connect with custom authentication, join a random
// room of a pool or create one, create and join rooms by name, room and player properties,
// custom events, the master client, leaving and disconnecting.
//
// Every asynchronous call ends in exactly one of its two callbacks: the success one, or the
// failure one with an ErrorInfo (service answers, time-outs, a lost connection, a call made in
// the wrong state). Callbacks and event handlers run inside Service, on the thread that calls
// it (the main thread); nothing runs on another thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <simkit/Subscription.h>

#include "realtime/Transport.h"
#include "realtime/Types.h"

namespace Realtime {

class RealtimeClient {
 public:
  using Done = std::function<void()>;
  using Failed = std::function<void(const ErrorInfo&)>;

  explicit RealtimeClient(ConnectionProtocol protocol = ConnectionProtocol::Udp, TransportFaults faults = {});
  ~RealtimeClient();
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;

  // Time-outs of the connection (transport and authentication) and of each room operation.
  void SetTimeouts(int32_t connectMs, int32_t operationMs);

  // Connects to settings.Server and authenticates; onConnected once the server accepted the
  // token.
  void ConnectUsingSettings(const AppSettings& settings, const AuthenticationValues& auth, Done onConnected,
                            Failed onFailure);
  void JoinRandomOrCreateRoom(const JoinRandomRoomParams& join, const EnterRoomParams& create, Done onJoined,
                              Failed onFailure);
  void JoinRoom(const EnterRoomParams& params, Done onJoined, Failed onFailure);
  void CreateRoom(const EnterRoomParams& params, Done onJoined, Failed onFailure);
  void LeaveRoom();
  // Closes the connection; pending calls fail with Disconnected.
  void Disconnect();
  // Connects to the server of the settings, reads its region list (with the round trip as the
  // ping) and disconnects.
  void GetRegions(const AppSettings& settings, std::function<void(const std::vector<Region>&)> onSuccess,
                  Failed onFailure);

  // Pumps the transport, runs due callbacks and handlers, checks time-outs.
  void Service();

  bool IsConnected() const { return m_state >= State::Ready; }
  bool IsConnectedAndReady() const { return m_state == State::Ready || m_state == State::InRoom; }
  bool InRoom() const { return m_state == State::InRoom; }
  const RoomInfo* CurrentRoom() const { return m_state == State::InRoom ? &m_room : nullptr; }
  int32_t LocalActorNumber() const { return m_actorNumber; }
  bool IsMasterClient() const { return InRoom() && m_room.MasterClientActorNumber == m_actorNumber; }
  // The user id the server took from this client's token.
  const std::string& UserId() const { return m_userId; }
  const std::string& ServerAddress() const { return m_settings.Server; }
  const std::string& FixedRegion() const { return m_settings.FixedRegion; }
  // Only the master client's changes count; the server tells everybody.
  void SetRoomVisible(bool visible);

  // Sends a custom event to the other players of the room.
  void RaiseEvent(uint8_t code, const EventParameters& parameters);
  Simkit::CallbackSubscription SubscribeEvent(std::function<void(const EventData&)> handler);
  Simkit::CallbackSubscription SubscribeRoomUpdated(std::function<void(const RoomInfo&)> handler);
  // The connection ended; the reason is the server's when it closed it.
  Simkit::CallbackSubscription SubscribeDisconnected(
      std::function<void(DisconnectCause, const std::string&)> handler);
  std::optional<std::string> ServerDisconnectReason() const { return m_serverReason; }

  // The session relay: messages between this client's session runner and the room's input relay.
  void SendRelay(std::span<const uint8_t> payload, bool reliable);
  bool ReceiveRelay(std::vector<uint8_t>& payload);

  int32_t RoundTripTimeMs() const;
  // Most time the connection survives without an answer (while the app is in the background).
  void SetKeepAliveInBackground(int32_t ms);

 private:
  enum class State : uint8_t { Disconnected, Connecting, Authenticating, Ready, Joining, InRoom };
  struct Pending {
    uint32_t OpId;
    int64_t Deadline;
    Done OnDone;
    Failed OnFailed;
  };
  void Defer(std::function<void()> fn) { m_deferred.push_back(std::move(fn)); }
  void FailLater(const Failed& onFailure, int32_t code, const std::string& message);
  void Handle(const Transport::Event& e);
  void HandleMessage(std::span<const uint8_t> bytes);
  void EnterRoomOperation(std::vector<uint8_t> message, uint32_t opId, Done onJoined, Failed onFailure);
  void Lost(DisconnectCause cause, const std::string& reason);
  bool ParseServer(const std::string& server, std::string& host, uint16_t& port) const;

  ConnectionProtocol m_protocol;
  TransportFaults m_faults;
  std::unique_ptr<Transport> m_transport;
  uint32_t m_peer = 0;
  State m_state = State::Disconnected;
  AppSettings m_settings;
  AuthenticationValues m_auth;
  int32_t m_connectTimeoutMs = 10000;
  int32_t m_operationTimeoutMs = 10000;
  int32_t m_keepAliveMs = 0;
  int64_t m_connectDeadline = 0;
  Done m_onConnected;
  Failed m_onConnectFailed;
  std::map<uint32_t, Pending> m_pending;
  uint32_t m_nextOp = 1;
  std::deque<std::function<void()>> m_deferred;
  RoomInfo m_room;
  int32_t m_actorNumber = 0;
  std::string m_userId;
  std::optional<std::string> m_serverReason;
  std::deque<std::vector<uint8_t>> m_relay;
  // Region list request of GetRegions.
  bool m_regionsOnly = false;
  std::function<void(const std::vector<Region>&)> m_onRegions;

  struct Handlers;
  std::shared_ptr<Handlers> m_handlers;
};

}  // namespace Realtime
