/*
 * Drives the client's side of a room connection as a state machine. A call checks the state, sends
 * a message through the transport and stores its callbacks; Service later polls the transport, and
 * the answers move the state from Connecting over Authenticating and Ready to Joining and InRoom.
 * Completion and failure callbacks go through the m_deferred queue, so they do not run inside the
 * call that caused them, whereas room updates and custom events reach their handlers directly
 * while a message is handled. Room operations are matched to their answers by operation number in
 * m_pending. Lost ends a connection that breaks or is closed by request, and fails whatever still
 * waits.
 */
#include "realtime/RealtimeClient.h"

#include <algorithm>
#include <chrono>

#include <simkit/Errors.h>

#include "realtime/Wire.h"

namespace Realtime {

namespace {
// A leave the server does not acknowledge by then is given up: the server is gone or unreachable.
constexpr int kLeaveWaitMs = 1000;

// The steady clock does not jump when the system time is changed, so deadlines stay valid. The
// values mean nothing outside comparisons with each other.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

const char* ErrorKind(int32_t code) {
  switch (code) {
    case ErrorCode::Ok:
      return "Ok";
    case ErrorCode::ConnectFailed:
      return "ConnectFailed";
    case ErrorCode::Timeout:
      return "Timeout";
    case ErrorCode::Disconnected:
      return "Disconnected";
    case ErrorCode::InvalidOperation:
      return "InvalidOperation";
    case ErrorCode::InvalidAuthentication:
      return "InvalidAuthentication";
    case ErrorCode::GameIdAlreadyExists:
      return "GameIdAlreadyExists";
    case ErrorCode::GameFull:
      return "GameFull";
    case ErrorCode::GameClosed:
      return "GameClosed";
    case ErrorCode::CustomAuthenticationFailed:
      return "CustomAuthenticationFailed";
    case ErrorCode::NoRandomMatchFound:
      return "NoRandomMatchFound";
    case ErrorCode::GameDoesNotExist:
      return "GameDoesNotExist";
  }
  // Codes can come straight from the server, so one without a name here still yields a usable
  // text.
  return "Error";
}

// Returns a pointer into Players, or null when nobody has that number. It dangles once the list
// changes; the client's own room is replaced whole by each room update.
const PlayerInfo* RoomInfo::FindPlayer(int32_t actorNumber) const {
  for (const PlayerInfo& p : Players)
    if (p.ActorNumber == actorNumber) return &p;
  return nullptr;
}

// Held by shared_ptr so that a subscription can keep a weak reference and outlive the client. The
// three lists draw their ids from one counter.
struct RealtimeClient::Handlers {
  template <class F>
  struct List {
    std::vector<std::pair<uint64_t, F>> Entries;
  };
  List<std::function<void(const EventData&)>> Events;
  List<std::function<void(const RoomInfo&)>> RoomUpdates;
  List<std::function<void(DisconnectCause, const std::string&)>> Disconnects;
  uint64_t Next = 1;
};

namespace {
// Adds the handler and returns a subscription that removes it again by id. The list must be a
// member of the object owner points to: the raw pointer to it is used only while the weak
// reference still locks, which makes ending a subscription after the client is gone a no-op.
template <class F>
Simkit::CallbackSubscription AddHandler(const std::shared_ptr<void>& owner,
                                        std::vector<std::pair<uint64_t, F>>& list, uint64_t& next, F fn) {
  const uint64_t id = next++;
  list.emplace_back(id, std::move(fn));
  std::weak_ptr<void> weak = owner;
  auto* entries = &list;
  return Simkit::CallbackSubscription([weak, entries, id] {
    if (auto alive = weak.lock()) std::erase_if(*entries, [id](const auto& e) { return e.first == id; });
  });
}
// Walks a copy, because a handler may subscribe or unsubscribe while it runs. A handler removed
// during the round is therefore still called in that round. The arguments are passed on as
// lvalues, since each handler needs them intact.
template <class F, class... A>
void Call(const std::vector<std::pair<uint64_t, F>>& list, A&&... args) {
  const auto copy = list;
  for (const auto& [id, fn] : copy) fn(args...);
}
}  // namespace

RealtimeClient::RealtimeClient(ConnectionProtocol protocol, TransportFaults faults)
    : m_protocol(protocol), m_faults(faults), m_handlers(std::make_shared<Handlers>()) {}

// May block for the leave wait of Disconnect, and runs the remaining callbacks on the destroying
// thread, outside Service.
RealtimeClient::~RealtimeClient() {
  // Pending calls still end in their failure callback.
  Disconnect();
  // Emptiness is tested anew each time, so callbacks queued by a callback run as well.
  while (!m_deferred.empty()) {
    auto fn = std::move(m_deferred.front());
    m_deferred.pop_front();
    fn();
  }
}

// Deadlines are computed when a call starts, so new values apply to later calls and not to those
// already waiting.
void RealtimeClient::SetTimeouts(int32_t connectMs, int32_t operationMs) {
  m_connectTimeoutMs = connectMs;
  m_operationTimeoutMs = operationMs;
}

// Captures copies of everything, because the pending entry or the caller's arguments may be gone
// when it runs. An empty callback is allowed.
void RealtimeClient::FailLater(const Failed& onFailure, int32_t code, const std::string& message) {
  Defer([onFailure, code, message] {
    if (onFailure) onFailure(ErrorInfo{code, ErrorKind(code), message});
  });
}

// Splits at the last colon, so "a:b:80" gives host "a:b" and port 80. An empty host, an empty
// port, a non-digit and port 0 are refused. The host may already be written when the result is
// false.
bool RealtimeClient::ParseServer(const std::string& server, std::string& host, uint16_t& port) const {
  const size_t colon = server.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= server.size()) return false;
  host = server.substr(0, colon);
  uint32_t p = 0;
  for (size_t i = colon + 1; i < server.size(); ++i) {
    if (server[i] < '0' || server[i] > '9') return false;
    p = p * 10 + static_cast<uint32_t>(server[i] - '0');
    // Checked after each digit, which also keeps p from overflowing: it never exceeds 65535 * 10 +
    // 9. "70000" is refused at its last digit.
    if (p > 65535) return false;
  }
  if (p == 0) return false;
  port = static_cast<uint16_t>(p);
  return true;
}

// On success this only leaves the client in Connecting; the rest happens in Service. The settings
// and callbacks are stored after the attempt has started, so a refused call leaves those of an
// earlier connection as they were.
void RealtimeClient::ConnectUsingSettings(const AppSettings& settings, const AuthenticationValues& auth,
                                          Done onConnected, Failed onFailure) {
  if (m_state != State::Disconnected) {
    FailLater(onFailure, ErrorCode::InvalidOperation, "The client is already connected or connecting");
    return;
  }
  std::string host;
  uint16_t port = 0;
  if (!ParseServer(settings.Server, host, port)) {
    FailLater(onFailure, ErrorCode::ConnectFailed,
              "No room server address (host:port) in the settings: \"" + settings.Server + "\"");
    return;
  }
  m_transport = Transport::Client(m_faults);
  m_peer = m_transport ? m_transport->Connect(host, port) : 0;
  if (m_peer == 0) {
    m_transport.reset();
    FailLater(onFailure, ErrorCode::ConnectFailed, "Cannot reach the room server " + settings.Server);
    return;
  }
  m_settings = settings;
  m_auth = auth;
  // A reason left from an earlier connection would otherwise be reported as the cause when this
  // one closes.
  m_serverReason.reset();
  m_regionsOnly = false;
  m_state = State::Connecting;
  // One deadline covers both phases: reaching Authenticating does not extend it.
  m_connectDeadline = NowMs() + m_connectTimeoutMs;
  m_onConnected = std::move(onConnected);
  m_onConnectFailed = std::move(onFailure);
}

// Borrows the connect path with no credentials and no success callback; a failure to connect
// reaches onFailure through it. Once connected, Handle asks for the regions instead of
// authenticating, and the answer closes the connection again.
void RealtimeClient::GetRegions(const AppSettings& settings,
                                std::function<void(const std::vector<Region>&)> onSuccess, Failed onFailure) {
  auto ok = std::make_shared<std::function<void(const std::vector<Region>&)>>(std::move(onSuccess));
  ConnectUsingSettings(settings, {}, nullptr, onFailure);
  if (m_state != State::Connecting) return;
  // Must follow ConnectUsingSettings, which clears the flag.
  m_regionsOnly = true;
  m_onRegions = [ok](const std::vector<Region>& r) { (*ok)(r); };
}

// Common path of the three ways into a room. The number inside the encoded message must equal
// opId, as the answer is looked up by it.
void RealtimeClient::EnterRoomOperation(std::vector<uint8_t> message, uint32_t opId, Done onJoined,
                                        Failed onFailure) {
  if (m_state != State::Ready) {
    FailLater(onFailure, ErrorCode::InvalidOperation,
              m_state == State::InRoom || m_state == State::Joining ? "Already in or joining a room"
                                                                    : "Not connected to the room server");
    return;
  }
  // Joining blocks a second room operation until this one is answered, times out or loses its
  // connection.
  m_state = State::Joining;
  m_pending[opId] = Pending{opId, NowMs() + m_operationTimeoutMs, std::move(onJoined), std::move(onFailure)};
  m_transport->Send(m_peer, true, message);
}

// Filter and creation options travel in one message, so the server can fall back to creating
// without another round trip. The number is taken before the state check; a refused call just
// leaves a gap.
void RealtimeClient::JoinRandomOrCreateRoom(const JoinRandomRoomParams& join, const EnterRoomParams& create,
                                            Done onJoined, Failed onFailure) {
  Wire::JoinRandom m;
  m.OpId = m_nextOp++;
  m.Join = join;
  m.Create = create;
  EnterRoomOperation(Wire::Encode(m), m.OpId, std::move(onJoined), std::move(onFailure));
}

// Sends the name alone: the options in params have no effect when joining.
void RealtimeClient::JoinRoom(const EnterRoomParams& params, Done onJoined, Failed onFailure) {
  Wire::JoinRoom m;
  m.OpId = m_nextOp++;
  m.Name = params.RoomName;
  EnterRoomOperation(Wire::Encode(m), m.OpId, std::move(onJoined), std::move(onFailure));
}

void RealtimeClient::CreateRoom(const EnterRoomParams& params, Done onJoined, Failed onFailure) {
  Wire::CreateRoom m;
  m.OpId = m_nextOp++;
  m.Params = params;
  EnterRoomOperation(Wire::Encode(m), m.OpId, std::move(onJoined), std::move(onFailure));
}

// Does not wait for an answer. The client is Ready at once and may join again, since the reliable
// channel keeps order and the server sees the leave before the next join. Messages of the old room
// that arrive while Ready are dropped by the state checks in HandleMessage.
void RealtimeClient::LeaveRoom() {
  if (m_state != State::InRoom) return;
  m_transport->Send(m_peer, true, Wire::Encode(Wire::LeaveRoom{m_nextOp++}));
  m_transport->Flush();
  m_state = State::Ready;
  m_room = RoomInfo{};
  m_actorNumber = 0;
  // Payloads of the old room must not be read as input of the next one.
  m_relay.clear();
}

// Blocks the caller for up to kLeaveWaitMs. Without a connection it does nothing, and callbacks
// already queued stay queued.
void RealtimeClient::Disconnect() {
  if (m_state == State::Disconnected) return;
  // The server must hear us leave: until it does, our place in the room stays taken and a
  // joiner waits on us for the game.
  if (m_transport) m_transport->DisconnectAndWait(m_peer, kLeaveWaitMs);
  Lost(DisconnectCause::ClientRequest, {});
}

// Resets the connection first and then queues the reports, so the callbacks find a client that can
// connect again. m_serverReason is kept for reading afterwards.
void RealtimeClient::Lost(DisconnectCause cause, const std::string& reason) {
  const State was = m_state;
  m_state = State::Disconnected;
  m_transport.reset();
  m_peer = 0;
  m_room = RoomInfo{};
  m_actorNumber = 0;
  m_relay.clear();
  const int32_t code = cause == DisconnectCause::Timeout ? ErrorCode::Timeout : ErrorCode::Disconnected;
  const std::string text = reason.empty() ? "The connection to the room server was closed" : reason;
  if (was == State::Connecting || was == State::Authenticating) {
    // Moved out and cleared so that the connect failure is reported once.
    Failed f = std::move(m_onConnectFailed);
    m_onConnected = nullptr;
    m_onConnectFailed = nullptr;
    m_onRegions = nullptr;
    // While connecting, a close by the server counts as ConnectFailed and a Disconnect of our own
    // as Disconnected.
    FailLater(f,
              cause == DisconnectCause::ClientRequest
                  ? ErrorCode::Disconnected
                  : (cause == DisconnectCause::Timeout ? ErrorCode::Timeout : ErrorCode::ConnectFailed),
              cause == DisconnectCause::Timeout ? "Connecting to the room server timed out" : text);
  }
  for (auto& [id, p] : m_pending) FailLater(p.OnFailed, code, text);
  m_pending.clear();
  // Subscribers hear only of connections that had become ready; a failed attempt is reported
  // through its own failure callback.
  if (was == State::Ready || was == State::Joining || was == State::InRoom) {
    auto handlers = m_handlers;
    Defer([handlers, cause, reason] { Call(handlers->Disconnects.Entries, cause, reason); });
  }
}

// The order matters: queued callbacks, then incoming messages, then time-outs, then the callbacks
// those two produced, so that results are reported in the same call.
void RealtimeClient::Service() {
  // Calls that failed at once report from here, never inside the call.
  while (!m_deferred.empty()) {
    // Taken off the queue before it runs, since the callback may queue more or call back into the
    // client.
    auto fn = std::move(m_deferred.front());
    m_deferred.pop_front();
    fn();
  }
  if (m_transport) {
    Transport::Event e;
    // Handling an event may close the connection (and drop the transport).
    while (m_transport && m_transport->Poll(e)) Handle(e);
  }
  // Read after polling: an answer that has already arrived wins over a deadline that passed in the
  // meantime.
  const int64_t now = NowMs();
  if (m_transport) m_transport->Flush();
  if ((m_state == State::Connecting || m_state == State::Authenticating) && now >= m_connectDeadline)
    Lost(DisconnectCause::Timeout, {});
  // FailLater only queues, so no callback can change m_pending during this loop. If the connection
  // was just lost, the map is already empty.
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    if (now < it->second.Deadline) {
      ++it;
      continue;
    }
    FailLater(it->second.OnFailed, ErrorCode::Timeout, "The room service did not answer in time");
    // A time-out frees the client for another attempt; an answer that still comes finds no entry
    // and is dealt with in HandleMessage.
    if (m_state == State::Joining) m_state = State::Ready;
    it = m_pending.erase(it);
  }
  while (!m_deferred.empty()) {
    auto fn = std::move(m_deferred.front());
    m_deferred.pop_front();
    fn();
  }
}

void RealtimeClient::Handle(const Transport::Event& e) {
  switch (e.Type) {
    case Transport::Event::Kind::Connected:
      if (m_state != State::Connecting) return;
      // Applies a limit chosen before this connection existed; 0 leaves the transport's own.
      if (m_keepAliveMs > 0) m_transport->SetTimeout(m_peer, static_cast<uint32_t>(m_keepAliveMs));
      if (m_regionsOnly) {
        m_transport->Send(m_peer, true, Wire::Encode(Wire::GetRegions{m_nextOp++}));
      } else {
        Wire::Authenticate a;
        a.AppId = m_settings.AppIdRealtime;
        a.AppVersion = m_settings.AppVersion;
        a.PostData = m_auth.PostData;
        a.Parameters = m_auth.Parameters;
        m_transport->Send(m_peer, true, Wire::Encode(a));
      }
      m_state = State::Authenticating;
      return;
    case Transport::Event::Kind::Disconnected:
      // A connection that ends without a stated reason counts as timed out, and pending operations
      // then fail with Timeout.
      Lost(m_serverReason ? DisconnectCause::ServerDisconnect : DisconnectCause::Timeout,
           m_serverReason.value_or(std::string()));
      return;
    case Transport::Event::Kind::Received:
      try {
        HandleMessage(e.Data);
      } catch (const Simkit::FormatError&) {
        // A malformed answer is dropped; the operation waiting for it times out.
      }
      return;
  }
}

// Each branch decodes before it changes anything, so a malformed message throws with the client's
// state untouched. Most branches also check that the client is in the state the message belongs
// to.
void RealtimeClient::HandleMessage(std::span<const uint8_t> bytes) {
  switch (Wire::PeekType(bytes)) {
    case Wire::Type::AuthResult: {
      if (m_state != State::Authenticating || m_regionsOnly) return;
      Wire::AuthResult m;
      Wire::Decode(bytes, m);
      if (m.Code != ErrorCode::Ok) {
        // A refusal skips Lost: the caller gets the server's own code, and disconnect subscribers
        // are not told, as the connection was never ready.
        Failed f = std::move(m_onConnectFailed);
        m_onConnectFailed = nullptr;
        m_onConnected = nullptr;
        FailLater(f, m.Code, m.Message);
        m_transport->Disconnect(m_peer);
        // Destroying the transport drops what is still queued, so the close has to go out first.
        m_transport->Flush();
        m_state = State::Disconnected;
        m_transport.reset();
        m_peer = 0;
        return;
      }
      m_userId = m.UserId;
      m_state = State::Ready;
      // Both callbacks are cleared, so a later loss cannot fail a connect that has succeeded.
      Done ok = std::move(m_onConnected);
      m_onConnected = nullptr;
      m_onConnectFailed = nullptr;
      if (ok) Defer(ok);
      return;
    }
    case Wire::Type::Regions: {
      if (!m_regionsOnly || !m_onRegions) return;
      Wire::Regions m;
      Wire::Decode(bytes, m);
      std::vector<Region> regions;
      // Each region gets the round trip to this one server; the regions themselves are not
      // measured.
      for (const std::string& code : m.Codes) regions.push_back({code, m_transport->RoundTripMs(m_peer)});
      auto ok = std::move(m_onRegions);
      m_onRegions = nullptr;
      m_onConnectFailed = nullptr;
      m_transport->Disconnect(m_peer);
      m_transport->Flush();
      m_state = State::Disconnected;
      m_transport.reset();
      m_peer = 0;
      // Runs after the connection is closed, so the callback may start a new one straight away.
      Defer([ok, regions] { ok(regions); });
      return;
    }
    case Wire::Type::OpResult: {
      Wire::OpResult m;
      Wire::Decode(bytes, m);
      auto it = m_pending.find(m.OpId);
      if (it == m_pending.end()) {
        // The join timed out here but the server placed us anyway: leave again.
        if (m.Code == ErrorCode::Ok && m.HasRoom && m_state != State::InRoom)
          m_transport->Send(m_peer, true, Wire::Encode(Wire::LeaveRoom{m_nextOp++}));
        return;
      }
      // Moved out before the erase, which destroys the entry.
      Pending p = std::move(it->second);
      m_pending.erase(it);
      if (m.Code == ErrorCode::Ok && m.HasRoom) {
        m_state = State::InRoom;
        m_room = std::move(m.Room);
        m_actorNumber = m.ActorNumber;
        if (p.OnDone) Defer(p.OnDone);
      } else {
        if (m_state == State::Joining) m_state = State::Ready;
        // An Ok without a room is still a failure of a join; passing code 0 to a failure callback
        // would read as success.
        const int32_t code = m.Code == ErrorCode::Ok ? ErrorCode::InvalidOperation : m.Code;
        FailLater(p.OnFailed, code, m.Message);
      }
      return;
    }
    case Wire::Type::RoomUpdate: {
      if (m_state != State::InRoom) return;
      Wire::RoomUpdate m;
      Wire::Decode(bytes, m);
      m_room = std::move(m.Room);
      // Called directly, while onJoined waits in the queue: an update polled in the same Service
      // as the join's answer reaches its handlers before onJoined runs.
      Call(m_handlers->RoomUpdates.Entries, m_room);
      return;
    }
    case Wire::Type::Event: {
      if (m_state != State::InRoom) return;
      Wire::Event m;
      Wire::Decode(bytes, m);
      Call(m_handlers->Events.Entries, m.Data);
      return;
    }
    case Wire::Type::Relayed: {
      if (m_state != State::InRoom) return;
      Wire::Relayed m;
      Wire::Decode(bytes, m);
      // Kept in order of arrival until ReceiveRelay takes them; nothing here limits their number.
      m_relay.push_back(std::move(m.Payload));
      return;
    }
    case Wire::Type::ServerDisconnect: {
      Wire::ServerDisconnect m;
      Wire::Decode(bytes, m);
      // A default text stands in for an empty reason, so users have something to show.
      m_serverReason = m.Reason.empty() ? std::string("Disconnected by the server") : m.Reason;
      // The server closes the connection right after; it counts as closed now.
      Lost(DisconnectCause::ServerDisconnect, *m_serverReason);
      return;
    }
    default:
      return;
  }
}

void RealtimeClient::SetRoomVisible(bool visible) {
  if (m_state != State::InRoom) return;
  // Changes the local copy at once; the next room update from the server overwrites it with the
  // server's value.
  m_room.IsVisible = visible;
  m_transport->Send(m_peer, true, Wire::Encode(Wire::SetRoomVisible{visible}));
}

// Dropped silently outside a room. No operation number is used, so the sender gets no
// confirmation.
void RealtimeClient::RaiseEvent(uint8_t code, const EventParameters& parameters) {
  if (m_state != State::InRoom) return;
  Wire::RaiseEvent m;
  m.Code = code;
  m.Parameters = parameters;
  m_transport->Send(m_peer, true, Wire::Encode(m));
}

Simkit::CallbackSubscription RealtimeClient::SubscribeEvent(std::function<void(const EventData&)> handler) {
  return AddHandler(std::shared_ptr<void>(m_handlers), m_handlers->Events.Entries, m_handlers->Next,
                    std::move(handler));
}

Simkit::CallbackSubscription RealtimeClient::SubscribeRoomUpdated(
    std::function<void(const RoomInfo&)> handler) {
  return AddHandler(std::shared_ptr<void>(m_handlers), m_handlers->RoomUpdates.Entries, m_handlers->Next,
                    std::move(handler));
}

// The handler runs from the deferred queue, after the failure callbacks of operations that were
// pending when the connection ended.
Simkit::CallbackSubscription RealtimeClient::SubscribeDisconnected(
    std::function<void(DisconnectCause, const std::string&)> handler) {
  return AddHandler(std::shared_ptr<void>(m_handlers), m_handlers->Disconnects.Entries, m_handlers->Next,
                    std::move(handler));
}

// Ignored outside a room. The caller chooses per message whether it must arrive or may be lost.
void RealtimeClient::SendRelay(std::span<const uint8_t> payload, bool reliable) {
  if (m_state != State::InRoom) return;
  Wire::Relay m;
  m.Payload.assign(payload.begin(), payload.end());
  m_transport->Send(m_peer, reliable, Wire::Encode(m));
  // Out at once: held until the next frame's service, a slow frame's input (and the commands it
  // carries) would reach the server after its tick's deadline.
  m_transport->Flush();
}

// Hands out one message per call, so call it until it returns false; payload is then left
// unchanged. New messages come in only through Service.
bool RealtimeClient::ReceiveRelay(std::vector<uint8_t>& payload) {
  if (m_relay.empty()) return false;
  payload = std::move(m_relay.front());
  m_relay.pop_front();
  return true;
}

// Gives 0 without a connection, which is not a measured value.
int32_t RealtimeClient::RoundTripTimeMs() const { return m_transport ? m_transport->RoundTripMs(m_peer) : 0; }

// A positive limit takes effect at once and again on each later connection. Zero or less is only
// remembered: the current connection keeps the limit it has.
void RealtimeClient::SetKeepAliveInBackground(int32_t ms) {
  m_keepAliveMs = ms;
  if (m_transport && m_peer != 0 && ms > 0) m_transport->SetTimeout(m_peer, static_cast<uint32_t>(ms));
}

}  // namespace Realtime
