/*
 * Runs rooms over one transport: peers connect, authenticate, enter a room and then play through
 * its input relay, which collects input per slot and releases it tick by tick to all live clients.
 * Service drives everything: it handles incoming messages, sends finished match results, advances
 * the relays and removes expired rooms. Peers and rooms have no lock, so they belong to the one
 * thread that calls Service; reward answers from other threads cross over through a locked queue.
 * A client has to authenticate, join a room, send a start request and ask for a slot before its
 * input counts.
 */
#include "room-server/RoomServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include <realtime/Transport.h>
#include <realtime/Wire.h>
#include <simkit/BitStream.h>
#include <simkit/Errors.h>
#include <simkit/SessionProtocol.h>
#include <simkit/Settings.h>

namespace LocalServices {

using namespace Realtime;
namespace P = Simkit::Protocol;

namespace {
// Milliseconds of a clock that never goes backwards, whatever happens to the wall clock. The
// values mean something only as differences.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// Event code of the match result.
constexpr uint8_t kMatchResultEvent = 123;
// How far ahead of the released tick a client's input is kept.
constexpr int32_t kInputHorizon = 600;
// A snapshot source that does not answer is replaced after this long.
constexpr int64_t kSnapshotRetryMs = 3000;
}  // namespace

// Tokens are kept in the order they were added. When one is added twice, Verify finds the first
// entry and its user.
void StaticTokenVerifier::Add(std::string token, std::string userId) {
  m_tokens.emplace_back(std::move(token), std::move(userId));
}

// Searches the list from the front. An empty token matches nothing, even if an empty one was
// added.
ITokenVerifier::Result StaticTokenVerifier::Verify(const std::string& token) const {
  for (const auto& [t, user] : m_tokens)
    if (!token.empty() && t == token) return {true, user, {}};
  return {false, {}, "Invalid token"};
}

// Holds all server state behind the public class. Apart from the counters and the pending results,
// nothing here is guarded, so its methods must not run on two threads at once.
class RoomServer::Impl {
 public:
  explicit Impl(RoomServerOptions options) : m_options(std::move(options)) {
    m_transport = Transport::Listen(m_options.Host, m_options.Port, m_options.MaxPeers, m_options.Transport);
    if (!m_transport)
      throw std::runtime_error("The room server cannot listen on " + m_options.Host + ":" +
                               std::to_string(m_options.Port));
  }

  uint16_t Port() const { return m_transport->Port(); }

  // One turn of the server. It waits up to `waitMs` for the first event, then drains the rest
  // without waiting, so a busy turn does not add a wait per message.
  void Service(int waitMs) {
    Transport::Event e;
    bool first = true;
    while (m_transport->Poll(e, first ? waitMs : 0)) {
      first = false;
      Handle(e);
    }
    SendReadyResults();
    // Read after the events are handled, so times stamped while handling them are not later than
    // `now`.
    const int64_t now = NowMs();
    DropUnauthenticated(now);
    for (auto it = m_rooms.begin(); it != m_rooms.end();) {
      Room& room = *it->second;
      if (room.Relay.Started) TickRelay(room, now);
      // A room that was just created is not caught here although its EmptySince is still 0: Create
      // puts the first player in before it returns. A time to live of 0 removes an empty room in
      // the next pass.
      if (room.Players.empty() && now - room.EmptySince >= room.Options.EmptyRoomTtlMs) {
        it = m_rooms.erase(it);
        continue;
      }
      ++it;
    }
    m_transport->Flush();
  }

  // Tells each peer the reason, then keeps handling events for a short while so that the closing
  // can complete.
  void DisconnectAll(const std::string& reason) {
    Wire::ServerDisconnect m{reason};
    const auto bytes = Wire::Encode(m);
    for (auto& [id, peer] : m_peers) {
      m_transport->Send(id, true, bytes);
      // Closes once the reason is through.
      m_transport->Disconnect(id);
    }
    m_transport->Flush();
    // Every Disconnected event removes its peer in Handle, so the loop ends as soon as the table
    // is empty and otherwise after about 200 ms. A peer that does not react cannot hold up the
    // shutdown.
    const int64_t end = NowMs() + 200;
    Transport::Event e;
    while (!m_peers.empty() && NowMs() < end)
      if (m_transport->Poll(e, 5)) Handle(e);
  }

  // Reads each atomic on its own. Called from another thread, it may catch some counters before
  // and others after the same message.
  RoomServer::Counters Counters() const {
    RoomServer::Counters c;
    c.Authenticated = m_authenticated;
    c.AuthenticationsRefused = m_refused;
    c.UnauthenticatedDropped = m_unauthenticatedDropped;
    c.ForeignInputDropped = m_foreignInput;
    c.DesyncsReported = m_desyncs;
    c.MatchResultsSent = m_results;
    c.SnapshotsForwarded = m_snapshots;
    return c;
  }

 private:
  // An empty RoomName together with Actor 0 means the peer is in no room; Enter and LeaveRoom
  // change the two together.
  struct Peer {
    uint32_t Id = 0;
    int64_t ConnectedAt = 0;
    bool Authenticated = false;
    std::string UserId;
    std::string AppVersion;
    std::string RoomName;
    int32_t Actor = 0;
  };

  // One player's place in the game. Owner 0 marks it free. Inputs holds what has arrived for ticks
  // not yet released, and Release removes the entries it has passed.
  struct SlotState {
    uint32_t Owner = 0;  // peer
    // Set when the join goes out in a released set. Until then the slot has an owner but is not
    // present in the game.
    bool Joined = false;
    // What the slot repeats when its input is late; empty until a first input was released.
    std::vector<uint8_t> LastInput;
    std::map<int32_t, P::TickInput> Inputs;
  };

  // A client that has sent a start request. Live turns true once it has the game state: at once
  // for those who start before the first tick, after the snapshot for late joiners. Only live
  // members receive released sets.
  struct Member {
    bool Live = false;
    // The game result this client's verified frames raised (tick 0: none yet).
    int32_t ResultTick = 0;
    int32_t Result = 0;
    uint32_t WinnerSlots = 0;
  };

  // An open request for the game state: Source was asked for its frame on behalf of Joiner.
  // RequestId ties the answer to this entry.
  struct SnapshotWait {
    uint32_t Joiner = 0;
    uint32_t Source = 0;
    uint32_t RequestId = 0;
    int64_t SentAt = 0;
  };

  // The input relay of one room.
  struct InputRelay {
    bool Started = false;
    int64_t StartMs = 0;
    Simkit::SessionConfig Config;
    std::vector<uint8_t> ConfigBytes, RuntimeBytes;
    int32_t PlayerCount = 0;
    // The last tick sent out. Ticks are released in order without gaps, so the next is always this
    // plus one; 0 means the game has not moved yet.
    int32_t Released = 0;
    std::map<uint32_t, Member> Members;
    std::vector<SlotState> Slots;
    // Joins waiting for the next release, which carries them to all clients in the same tick.
    std::vector<P::PlayerJoin> Joins;
    // The encoded sets of the most recent ticks, oldest first, from which a late joiner catches up
    // after its snapshot.
    std::deque<std::pair<int32_t, std::vector<uint8_t>>> History;
    // Tick, then peer, then the checksum that peer reported for it.
    std::map<int32_t, std::map<uint32_t, uint64_t>> Checksums;
    // The earliest tick at which checksums differed, 0 while none did.
    int32_t DesyncTick = 0;
    std::vector<SnapshotWait> Snapshots;
    uint32_t NextRequest = 1;
    bool ResultSent = false;
  };

  struct Room {
    std::string Name;
    std::string AppVersion;
    // The options as given at creation. Visibility and the player limit are copied out of them,
    // and the copies below are what the server goes by.
    RoomOptions Options;
    bool Visible = true;
    bool Open = true;
    int32_t MaxPlayers = 0;
    std::map<int32_t, uint32_t> Players;  // actor -> peer
    // Only ever counts up, so a number is not given out again in the same room after its player
    // left.
    int32_t NextActor = 1;
    // The actor number of the master client, 0 while the room is empty.
    int32_t Master = 0;
    int64_t EmptySince = 0;
    InputRelay Relay;
  };

  void Send(uint32_t peer, const std::vector<uint8_t>& bytes, bool reliable = true) {
    m_transport->Send(peer, reliable, bytes);
  }
  // Wraps a message of the input protocol in the outer wire format. It always goes reliably: the
  // relay does not resend, and a client that missed a set would have a gap in its ticks.
  void SendRelay(uint32_t peer, const std::vector<uint8_t>& payload) {
    Wire::Relayed m;
    m.Payload = payload;
    Send(peer, Wire::Encode(m));
  }

  void Handle(const Transport::Event& e) {
    switch (e.Type) {
      case Transport::Event::Kind::Connected: {
        Peer& peer = m_peers[e.Peer];
        peer.Id = e.Peer;
        peer.ConnectedAt = NowMs();
        return;
      }
      case Transport::Event::Kind::Disconnected:
        // Has to come before the erase, because LeaveRoom finds the room through the peer's entry.
        LeaveRoom(e.Peer);
        m_peers.erase(e.Peer);
        return;
      case Transport::Event::Kind::Received:
        try {
          HandleMessage(e.Peer, e.Data);
        } catch (const Simkit::FormatError&) {
          // A malformed message is dropped.
        } catch (const Simkit::ArgumentOutOfRangeError&) {}
        return;
    }
  }

  void HandleMessage(uint32_t from, std::span<const uint8_t> bytes) {
    auto pit = m_peers.find(from);
    // Messages from a peer that is no longer in the table are ignored, for example one that was
    // just dropped for not authenticating.
    if (pit == m_peers.end()) return;
    Peer& peer = pit->second;
    const Wire::Type type = Wire::PeekType(bytes);
    if (type == Wire::Type::GetRegions) {
      Wire::GetRegions m;
      Wire::Decode(bytes, m);
      Send(from, Wire::Encode(Wire::Regions{m.OpId, m_options.Regions}));
      return;
    }
    if (type == Wire::Type::Authenticate) {
      Wire::Authenticate m;
      Wire::Decode(bytes, m);
      Authenticate(peer, m);
      return;
    }
    // Nothing but the two above before the token was accepted.
    if (!peer.Authenticated) return;
    switch (type) {
      case Wire::Type::JoinRandom: {
        Wire::JoinRandom m;
        Wire::Decode(bytes, m);
        // With this fault switched on the request is read but gets neither a room nor an error, so
        // the client is left to its own time-out.
        if (m_options.Faults.IgnoreJoins) return;
        JoinRandom(peer, m);
        return;
      }
      case Wire::Type::JoinRoom: {
        Wire::JoinRoom m;
        Wire::Decode(bytes, m);
        if (m_options.Faults.IgnoreJoins) return;
        JoinByName(peer, m);
        return;
      }
      case Wire::Type::CreateRoom: {
        Wire::CreateRoom m;
        Wire::Decode(bytes, m);
        if (m_options.Faults.IgnoreJoins) return;
        Create(peer, m.OpId, m.Params);
        return;
      }
      case Wire::Type::LeaveRoom:
        // The leaver gets no answer; the remaining players are sent the changed room.
        LeaveRoom(from);
        return;
      case Wire::Type::SetRoomVisible: {
        Wire::SetRoomVisible m;
        Wire::Decode(bytes, m);
        Room* room = RoomOf(peer);
        // Only the master client decides.
        if (room == nullptr || room->Master != peer.Actor || room->Visible == m.Visible) return;
        room->Visible = m.Visible;
        BroadcastRoom(*room);
        return;
      }
      case Wire::Type::RaiseEvent: {
        Wire::RaiseEvent m;
        Wire::Decode(bytes, m);
        Room* room = RoomOf(peer);
        if (room == nullptr) return;
        // The sender is the server's to state: a player cannot pass for the server (0).
        Wire::Event ev;
        ev.Data.Code = m.Code;
        ev.Data.Sender = peer.Actor;
        ev.Data.Parameters = std::move(m.Parameters);
        const auto out = Wire::Encode(ev);
        // The event goes to the others in the room and is not echoed to its sender.
        for (const auto& [actor, p] : room->Players)
          if (p != from) Send(p, out);
        return;
      }
      case Wire::Type::Relay: {
        Wire::Relay m;
        Wire::Decode(bytes, m);
        Room* room = RoomOf(peer);
        if (room != nullptr) OnRelay(*room, peer, m.Payload);
        return;
      }
      default:
        return;
    }
  }

  // A connection without an accepted token holds a place in the peer table: past the time-out
  // it goes at once, without waiting for the other end to agree.
  void DropUnauthenticated(int64_t now) {
    // Collected first, since erasing from the peer table while walking it would invalidate the
    // iterator.
    std::vector<uint32_t> late;
    for (const auto& [id, peer] : m_peers)
      if (!peer.Authenticated && now - peer.ConnectedAt >= m_options.AuthenticationTimeoutMs)
        late.push_back(id);
    if (late.empty()) return;
    const auto reason = Wire::Encode(Wire::ServerDisconnect{"Authentication timed out"});
    for (uint32_t id : late) Send(id, reason);
    // The reason must be on its way before DisconnectNow, which does not wait for queued messages.
    m_transport->Flush();
    for (uint32_t id : late) {
      m_transport->DisconnectNow(id);
      // The entry is removed here directly. LeaveRoom is not needed, as a peer cannot enter a room
      // before its token was accepted.
      m_peers.erase(id);
      ++m_unauthenticatedDropped;
    }
  }

  // Checks application id, token and verifier in that order, and the first failure answers and
  // disconnects. On success the peer takes the user id from the verifier, not from anything the
  // client states about itself.
  void Authenticate(Peer& peer, const Wire::Authenticate& m) {
    Wire::AuthResult r;
    auto reject = [&](const std::string& message) {
      ++m_refused;
      r.Code = ErrorCode::CustomAuthenticationFailed;
      r.Message = message;
      Send(peer.Id, Wire::Encode(r));
      m_transport->Disconnect(peer.Id);
    };
    // A second request on an accepted connection is ignored, so the user id stays the same for as
    // long as the connection lasts.
    if (peer.Authenticated) return;
    auto param = [&](const char* name) {
      auto it = m.Parameters.find(name);
      return it == m.Parameters.end() ? std::string() : it->second;
    };
    // The id may come as a parameter or in the message's own field; one match is enough. An empty
    // AppId in the options turns the check off.
    if (!m_options.AppId.empty() && param("appId") != m_options.AppId && m.AppId != m_options.AppId) {
      reject("Unknown application id");
      return;
    }
    auto token = m.PostData.find("token");
    if (token == m.PostData.end() || token->second.empty()) {
      reject("Authentication token missing");
      return;
    }
    if (!m_options.Verifier) {
      reject("Authentication is not configured");
      return;
    }
    // Runs on the thread that calls Service, so a verifier that takes long holds up all rooms for
    // that time.
    const ITokenVerifier::Result v = m_options.Verifier->Verify(token->second);
    if (!v.Valid || v.UserId.empty()) {
      reject(v.Error.empty() ? "Invalid token" : v.Error);
      return;
    }
    ++m_authenticated;
    peer.Authenticated = true;
    peer.UserId = v.UserId;
    // The "version" parameter wins over the message's field. The result decides which rooms the
    // peer can find, as joining compares it with the room's version.
    peer.AppVersion = param("version").empty() ? m.AppVersion : param("version");
    r.Code = ErrorCode::Ok;
    r.UserId = v.UserId;
    Send(peer.Id, Wire::Encode(r));
  }

  // ---- rooms ----

  Room* RoomOf(const Peer& peer) {
    if (peer.RoomName.empty()) return nullptr;
    auto it = m_rooms.find(peer.RoomName);
    return it == m_rooms.end() ? nullptr : it->second.get();
  }

  RoomInfo Info(const Room& room) const {
    RoomInfo info;
    info.Name = room.Name;
    info.MaxPlayers = room.MaxPlayers;
    info.IsVisible = room.Visible;
    info.IsOpen = room.Open;
    info.CustomProperties = room.Options.CustomRoomProperties;
    info.MasterClientActorNumber = room.Master;
    for (const auto& [actor, p] : room.Players) {
      PlayerInfo pi;
      pi.ActorNumber = actor;
      auto it = m_peers.find(p);
      // User ids are shown to the other players only when the room's options say so; otherwise the
      // field stays as it was constructed.
      if (room.Options.PublishUserId && it != m_peers.end()) pi.UserId = it->second.UserId;
      info.Players.push_back(std::move(pi));
    }
    return info;
  }

  void BroadcastRoom(const Room& room) {
    const auto bytes = Wire::Encode(Wire::RoomUpdate{Info(room)});
    for (const auto& [actor, p] : room.Players) Send(p, bytes);
  }

  // The operation id goes back with the error so that the client can tell which of its requests
  // failed.
  void Fail(const Peer& peer, uint32_t opId, int32_t code, const std::string& message) {
    Wire::OpResult r;
    r.OpId = opId;
    r.Code = code;
    r.Message = message;
    Send(peer.Id, Wire::Encode(r));
  }

  // A limit of 0 means no limit, so such a room is never full.
  bool Full(const Room& room) const {
    return room.MaxPlayers > 0 && static_cast<int32_t>(room.Players.size()) >= room.MaxPlayers;
  }

  // The common end of creating and joining. The caller has already checked that the peer is in no
  // room and that this one has space. The newcomer gets the answer to its operation, the others a
  // room update.
  void Enter(Peer& peer, Room& room, uint32_t opId) {
    const int32_t actor = room.NextActor++;
    // Added before Info is built, so the newcomer finds itself in the player list it receives.
    room.Players[actor] = peer.Id;
    if (room.Master == 0) room.Master = actor;
    peer.RoomName = room.Name;
    peer.Actor = actor;
    Wire::OpResult r;
    r.OpId = opId;
    r.HasRoom = true;
    r.Room = Info(room);
    r.ActorNumber = actor;
    Send(peer.Id, Wire::Encode(r));
    for (const auto& [a, p] : room.Players)
      if (p != peer.Id) Send(p, Wire::Encode(Wire::RoomUpdate{Info(room)}));
  }

  void Create(Peer& peer, uint32_t opId, const EnterRoomParams& params) {
    if (!peer.RoomName.empty()) {
      Fail(peer, opId, ErrorCode::InvalidOperation, "Already in a room");
      return;
    }
    std::string name = params.RoomName;
    if (name.empty()) {
      // A client may have taken a name of this form already, so counting goes on until one is
      // free: if "room-1" exists, the next is "room-2".
      do name = "room-" + std::to_string(m_nextRoom++);
      while (m_rooms.count(name) != 0);
    } else if (m_rooms.count(name) != 0) {
      Fail(peer, opId, ErrorCode::GameIdAlreadyExists, "A game with the name " + name + " already exists");
      return;
    }
    auto room = std::make_unique<Room>();
    room->Name = name;
    room->AppVersion = peer.AppVersion;
    room->Options = params.Options;
    room->Visible = params.Options.IsVisible;
    room->Open = params.Options.IsOpen;
    // Negative values become 0, which Full reads as no limit, and larger values are cut to what
    // the wire format allows.
    room->MaxPlayers = std::clamp(params.Options.MaxPlayers, 0, static_cast<int32_t>(Wire::MaxPlayers));
    // Taken before the move: the pointer changes hands, but the room itself stays where it is.
    Room& ref = *room;
    m_rooms[name] = std::move(room);
    Enter(peer, ref, opId);
  }

  // Looks for a visible, open room of the same version with space and the wanted properties, and
  // creates one from the same message when there is none.
  void JoinRandom(Peer& peer, const Wire::JoinRandom& m) {
    if (!peer.RoomName.empty()) {
      Fail(peer, m.OpId, ErrorCode::InvalidOperation, "Already in a room");
      return;
    }
    Room* best = nullptr;
    for (auto& [name, room] : m_rooms) {
      if (!room->Visible || !room->Open || Full(*room) || room->AppVersion != peer.AppVersion) continue;
      bool matches = true;
      // Only the properties the client names are compared. Naming none matches every room, and
      // extra properties of the room do no harm.
      for (const auto& [key, value] : m.Join.ExpectedCustomRoomProperties) {
        auto it = room->Options.CustomRoomProperties.find(key);
        if (it == room->Options.CustomRoomProperties.end() || it->second != value) matches = false;
      }
      if (!matches) continue;
      // Fill rooms: the fullest room first.
      if (best == nullptr || room->Players.size() > best->Players.size()) best = room.get();
    }
    if (best != nullptr) {
      Enter(peer, *best, m.OpId);
      return;
    }
    Create(peer, m.OpId, m.Create);
  }

  // A room can be joined by name even when it is not visible. One of another version is reported
  // as missing, just like a name that does not exist.
  void JoinByName(Peer& peer, const Wire::JoinRoom& m) {
    if (!peer.RoomName.empty()) {
      Fail(peer, m.OpId, ErrorCode::InvalidOperation, "Already in a room");
      return;
    }
    auto it = m_rooms.find(m.Name);
    if (it == m_rooms.end() || it->second->AppVersion != peer.AppVersion) {
      Fail(peer, m.OpId, ErrorCode::GameDoesNotExist, "Game does not exist");
      return;
    }
    Room& room = *it->second;
    if (!room.Open) {
      Fail(peer, m.OpId, ErrorCode::GameClosed, "Game closed");
      return;
    }
    if (Full(room)) {
      Fail(peer, m.OpId, ErrorCode::GameFull, "Game full");
      return;
    }
    Enter(peer, room, m.OpId);
  }

  // Safe to call for a peer without a room: nothing is then sent or changed in any room. The room
  // itself stays until its time to live in Service has passed.
  void LeaveRoom(uint32_t peerId) {
    auto pit = m_peers.find(peerId);
    if (pit == m_peers.end()) return;
    Peer& peer = pit->second;
    Room* room = RoomOf(peer);
    // Cleared only after RoomOf has looked the room up by this name.
    peer.RoomName.clear();
    const int32_t actor = peer.Actor;
    peer.Actor = 0;
    if (room == nullptr) return;
    // Must come before RelayLeave, which may find that all remaining clients agree and end the
    // match. The leaver would otherwise still be listed for rewards.
    room->Players.erase(actor);
    RelayLeave(*room, peerId);
    // The lowest actor number takes over, which is the player who has been in the room longest.
    if (room->Master == actor) room->Master = room->Players.empty() ? 0 : room->Players.begin()->first;
    if (room->Players.empty())
      room->EmptySince = NowMs();
    else
      BroadcastRoom(*room);
  }

  // ---- input relay ----

  void OnRelay(Room& room, Peer& peer, std::span<const uint8_t> payload) {
    InputRelay& r = room.Relay;
    switch (P::PeekType(payload)) {
      case P::MessageType::StartRequest: {
        P::StartRequest m;
        P::Decode(payload, m);
        if (m_options.Faults.IgnoreStart || r.Members.count(peer.Id) != 0) return;
        if (!r.Started) {
          // The room's first configuration is the one every client plays.
          Simkit::SessionConfig config;
          // Read before Started is set: a configuration that throws here leaves the relay
          // unstarted, and the next start request can try again.
          Simkit::BitStream s(m.SessionConfig);
          config.Serialize(s);
          r.Started = true;
          r.StartMs = NowMs();
          r.Config = config;
          // The bytes are kept as they came, so each later client receives exactly the first one's
          // configuration.
          r.ConfigBytes = m.SessionConfig;
          r.RuntimeBytes = m.RuntimeConfig;
          r.PlayerCount = m.PlayerCount;
          r.Slots.assign(static_cast<size_t>(m.PlayerCount), SlotState{});
        }
        P::GameStart g;
        g.PlayerCount = r.PlayerCount;
        g.SessionConfig = r.ConfigBytes;
        g.RuntimeConfig = r.RuntimeBytes;
        g.ServerTick = ClockTick(r, NowMs());
        // Once a tick was released, a newcomer cannot build the state from the configuration alone
        // and needs a snapshot first.
        g.LateJoin = r.Released > 0;
        Member& member = r.Members[peer.Id];
        member.Live = !g.LateJoin;
        SendRelay(peer.Id, P::Encode(g));
        if (g.LateJoin) RequestSnapshot(r, peer.Id, 0);
        return;
      }
      case P::MessageType::AddPlayer: {
        P::AddPlayer m;
        P::Decode(payload, m);
        if (r.Members.count(peer.Id) == 0) return;
        int32_t slot = -1;
        for (int32_t s = 0; s < r.PlayerCount; ++s) {
          // A repeated request gets no answer, and the slot already given stays as it is.
          if (r.Slots[static_cast<size_t>(s)].Owner == peer.Id) return;  // one slot per connection
          if (slot < 0 && r.Slots[static_cast<size_t>(s)].Owner == 0) slot = s;
        }
        if (slot >= 0) {
          SlotState& st = r.Slots[static_cast<size_t>(slot)];
          // Starts from a clean slot, so no input of a former owner is repeated for the new one.
          st = SlotState{};
          st.Owner = peer.Id;
          r.Joins.push_back({slot, peer.Actor, m.Data});
        }
        // The answer is also sent when all slots are taken, with slot -1.
        SendRelay(peer.Id, P::Encode(P::PlayerAdded{m.LocalIndex, slot}));
        return;
      }
      case P::MessageType::Input: {
        P::Input m;
        P::Decode(payload, m);
        // A connection speaks for the slot it was given, and for no other.
        if (m.Slot < 0 || m.Slot >= r.PlayerCount || r.Slots[static_cast<size_t>(m.Slot)].Owner != peer.Id) {
          ++m_foreignInput;
          return;
        }
        SlotState& st = r.Slots[static_cast<size_t>(m.Slot)];
        // Ticks already released are too late, and the upper bound limits what one client can pile
        // up. With Released at 100, ticks 101 to 700 are kept. A tick sent twice keeps the later
        // input.
        for (P::TickInput& t : m.Ticks)
          if (t.Tick > r.Released && t.Tick <= r.Released + kInputHorizon) st.Inputs[t.Tick] = std::move(t);
        return;
      }
      case P::MessageType::Checksum: {
        P::Checksum m;
        P::Decode(payload, m);
        // A checksum can only belong to a tick the clients have been given.
        if (m.Tick <= 0 || m.Tick > r.Released) return;
        auto& sums = r.Checksums[m.Tick];
        sums[peer.Id] = m.Value;
        // Compares the new value with those of the other clients for this tick. A mismatch is
        // reported only if it is earlier than the one known: after a desync at tick 50, one at 40
        // is still sent, one at 60 is not.
        for (const auto& [p, v] : sums) {
          if (v == m.Value || (r.DesyncTick != 0 && r.DesyncTick <= m.Tick)) continue;
          r.DesyncTick = m.Tick;
          ++m_desyncs;
          const auto out = P::Encode(P::Desync{m.Tick});
          for (const auto& [mp, member] : r.Members)
            if (member.Live) SendRelay(mp, out);
          break;
        }
        return;
      }
      case P::MessageType::GameResult: {
        P::GameResult m;
        P::Decode(payload, m);
        auto it = r.Members.find(peer.Id);
        // No client can end the match for the others: every live client must report the same
        // result of the same verified tick (the timer stays the end when they never do).
        if (it == r.Members.end() || m.Tick <= 0 || m.Tick > r.Released || it->second.ResultTick != 0) return;
        // A tick other than 0 marks the report as made, so the check above ignores further ones: a
        // client cannot change its mind to match the others.
        it->second.ResultTick = m.Tick;
        it->second.Result = m.Result;
        it->second.WinnerSlots = m.WinnerSlots;
        CheckGameResults(room);
        return;
      }
      case P::MessageType::SnapshotData: {
        P::SnapshotData m;
        P::Decode(payload, m);
        // Both id and source must fit, so an answer from a source that was replaced in the
        // meantime finds no entry and is ignored.
        auto it = std::find_if(r.Snapshots.begin(), r.Snapshots.end(), [&](const SnapshotWait& w) {
          return w.RequestId == m.RequestId && w.Source == peer.Id;
        });
        if (it == r.Snapshots.end()) return;
        // Copied before the erase, which ends the life of the entry.
        const uint32_t joiner = it->Joiner;
        r.Snapshots.erase(it);
        if (r.Members.count(joiner) == 0) return;
        // The joiner needs every verified set after the snapshot's tick.
        if (m.Tick > r.Released ||
            (m.Tick < r.Released && (r.History.empty() || r.History.front().first > m.Tick + 1))) {
          // With the history starting at tick 150, a snapshot of tick 149 can still be continued,
          // but one of 148 would miss tick 149. Such a snapshot is thrown away and another client
          // is asked.
          RequestSnapshot(r, joiner, peer.Id);
          return;
        }
        // The snapshot goes first, then the later sets in order, and only then does the joiner
        // turn live. No release can come between these steps on this thread, so the joiner sees no
        // gap and no tick twice.
        SendRelay(joiner, P::Encode(P::Snapshot{m.Tick, std::move(m.Bytes)}));
        for (const auto& [tick, bytes] : r.History)
          if (tick > m.Tick) SendRelay(joiner, bytes);
        r.Members[joiner].Live = true;
        ++m_snapshots;
        return;
      }
      default:
        return;
    }
  }

  // Asks a live client other than the joiner (and the one to avoid) for its verified frame.
  void RequestSnapshot(InputRelay& r, uint32_t joiner, uint32_t avoid) {
    // Takes the first suitable member in the order of peer ids; members still waiting for a
    // snapshot themselves are passed over.
    for (const auto& [p, member] : r.Members) {
      if (!member.Live || p == joiner || p == avoid) continue;
      SnapshotWait w{joiner, p, r.NextRequest++, NowMs()};
      r.Snapshots.push_back(w);
      SendRelay(p, P::Encode(P::SnapshotRequest{w.RequestId}));
      return;
    }
    // When nobody else is live, the avoided client gets another chance. The second call passes 0,
    // so this repeats at most once.
    if (avoid != 0) RequestSnapshot(r, joiner, 0);
  }

  // Removes all traces of a peer from the relay: its membership, its slot, its waiting join and
  // the snapshots it asked for or should have sent.
  void RelayLeave(Room& room, uint32_t peerId) {
    InputRelay& r = room.Relay;
    r.Members.erase(peerId);
    for (SlotState& s : r.Slots)
      if (s.Owner == peerId) s = SlotState{};
    // Needs the slots freed above. A join left in the list would be announced for a slot that no
    // longer has an owner.
    std::erase_if(r.Joins,
                  [&](const P::PlayerJoin& j) { return r.Slots[static_cast<size_t>(j.Slot)].Owner == 0; });
    // New requests are added to r.Snapshots, which must not change while erase_if walks it, so the
    // joiners are noted and served afterwards.
    std::vector<uint32_t> retry;
    std::erase_if(r.Snapshots, [&](const SnapshotWait& w) {
      if (w.Joiner == peerId) return true;
      if (w.Source == peerId) {
        retry.push_back(w.Joiner);
        return true;
      }
      return false;
    });
    for (uint32_t j : retry) RequestSnapshot(r, j, peerId);
    if (r.Members.empty()) {
      // With the last member gone the game is over, and the next start request in this room begins
      // a new one from tick 0 with its own configuration.
      room.Relay = InputRelay{};
      return;
    }
    // Joiners still waiting for the game, with no player left to send it, would wait for ever.
    if (std::none_of(r.Members.begin(), r.Members.end(), [](const auto& m) { return m.second.Live; })) {
      const auto reason = Wire::Encode(Wire::ServerDisconnect{"No player is left to send the game"});
      for (const auto& [p, member] : r.Members) {
        Send(p, reason);
        m_transport->Disconnect(p);
      }
      m_transport->Flush();
      return;
    }
    // The leaver may have been the only one whose result was missing or different.
    CheckGameResults(room);
  }

  // The tick that should be running by now, rounded down: 500 ms after the start at 60 updates a
  // second gives 30. The product is formed in 64 bits and narrowed only after the division.
  int32_t ClockTick(const InputRelay& r, int64_t now) const {
    return static_cast<int32_t>((now - r.StartMs) * r.Config.UpdateFPS / 1000);
  }

  // Releases every tick whose input is complete, or whose deadline passed.
  void TickRelay(Room& room, int64_t now) {
    InputRelay& r = room.Relay;
    const int32_t clock = ClockTick(r, now);
    // Rounded up to whole ticks, so a client never gets less than the configured time: 40 ms at 60
    // updates a second is 2.4 ticks and becomes 3.
    const int32_t deadline = (r.Config.InputDeadlineMs * r.Config.UpdateFPS + 999) / 1000;
    // Releases as many ticks as are due, so a server that was held up catches up in one call.
    for (;;) {
      const int32_t t = r.Released + 1;
      bool any = false, complete = true;
      for (int32_t s = 0; s < r.PlayerCount; ++s) {
        const SlotState& st = r.Slots[static_cast<size_t>(s)];
        if (st.Owner == 0) continue;
        any = true;
        if (st.Inputs.count(t) == 0) complete = false;
      }
      // Complete input may run ahead of the clock, but never beyond the prediction window.
      const bool early = any && complete && t <= clock + r.Config.RollbackWindow;
      // With a deadline of 3 and a window of 8, tick 10 goes out from clock 2 on if all input is
      // there, and at clock 13 without it. When no slot has an owner there is nothing to wait for,
      // and the tick follows the clock.
      if (!early && clock < t + (any ? deadline : 0)) break;
      Release(room, t, clock);
    }
    for (auto it = r.Snapshots.begin(); it != r.Snapshots.end();) {
      if (now - it->SentAt < kSnapshotRetryMs) {
        ++it;
        continue;
      }
      const uint32_t joiner = it->Joiner, source = it->Source;
      it = r.Snapshots.erase(it);
      RequestSnapshot(r, joiner, source);
      // RequestSnapshot may have added to the vector and made `it` invalid, so the loop stops
      // after one replacement. Further overdue requests are handled in the next calls.
      break;
    }
    // Match time is counted in released ticks, not in clock time: 300 seconds at 60 updates a
    // second end with tick 18000.
    const int32_t matchTicks = m_options.MatchSeconds * r.Config.UpdateFPS;
    if (!r.ResultSent && !m_options.Faults.NoMatchResult && r.Released >= matchTicks) SendMatchResults(room);
  }

  // Builds the one set of inputs that all clients simulate for this tick, sends it to the live
  // members and keeps it for late joiners. Ticks must be passed in order, each one above Released.
  void Release(Room& room, int32_t tick, int32_t clock) {
    InputRelay& r = room.Relay;
    P::VerifiedInputs set;
    set.Tick = tick;
    set.ServerTick = clock;
    set.Slots.resize(static_cast<size_t>(r.PlayerCount));
    set.Joins = std::move(r.Joins);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before new joins
    // are added.
    r.Joins.clear();
    // Done before the slots are filled, so a new player's join and its first input travel in the
    // same set.
    for (const P::PlayerJoin& j : set.Joins) r.Slots[static_cast<size_t>(j.Slot)].Joined = true;
    for (int32_t s = 0; s < r.PlayerCount; ++s) {
      SlotState& st = r.Slots[static_cast<size_t>(s)];
      P::SlotInput& in = set.Slots[static_cast<size_t>(s)];
      if (st.Owner == 0 || !st.Joined) continue;
      in.Present = true;
      auto it = st.Inputs.find(tick);
      if (it != st.Inputs.end()) {
        in.Input = std::move(it->second.Input);
        in.Command = std::move(it->second.Command);
        // Copied from the set, because the stored input was moved out just above.
        st.LastInput = in.Input;
      } else {
        // Late input: the slot repeats its last one and its command is lost.
        in.Input = st.LastInput;
      }
      // Removes this tick and anything older, which can no longer be used.
      st.Inputs.erase(st.Inputs.begin(), st.Inputs.upper_bound(tick));
    }
    r.Released = tick;
    // Encoded once, so live clients and later joiners get identical bytes.
    auto bytes = P::Encode(set);
    for (const auto& [p, member] : r.Members)
      if (member.Live) SendRelay(p, bytes);
    r.History.emplace_back(tick, std::move(bytes));
    // With 10 seconds at 60 updates, `keep` is 600: after tick 700 the history holds ticks 101 to
    // 700, and checksums below tick 100 are forgotten.
    const int32_t keep = m_options.HistorySeconds * r.Config.UpdateFPS;
    while (!r.History.empty() && r.History.front().first <= tick - keep) r.History.pop_front();
    r.Checksums.erase(r.Checksums.begin(), r.Checksums.lower_bound(tick - keep));
  }

  // The match ends early when every live client reported the same game result.
  void CheckGameResults(Room& room) {
    InputRelay& r = room.Relay;
    if (r.ResultSent || m_options.Faults.NoMatchResult) return;
    const Member* first = nullptr;
    for (const auto& [p, member] : r.Members) {
      // A joiner still waiting for its snapshot has not seen the game and must not hold up the
      // end.
      if (!member.Live) continue;
      if (member.ResultTick == 0) return;
      if (first == nullptr) first = &member;
      if (member.ResultTick != first->ResultTick || member.Result != first->Result ||
          member.WinnerSlots != first->WinnerSlots)
        return;
    }
    if (first != nullptr) SendMatchResults(room, first->WinnerSlots);
  }

  // The match-result plugin: the items service grants each verified player's rewards, and each
  // player gets its own from the server (sender 0) once they are known. `winnerSlots` are the
  // winners every live client agreed on (none when the server's timer ended the match); a player
  // wins through the slots the server bound to its own connection, never through a claim.
  void SendMatchResults(Room& room, uint32_t winnerSlots = 0) {
    // Set before anything else, so neither the timer nor a later report can end the same match
    // again, even while the rewards are still on their way.
    room.Relay.ResultSent = true;
    std::vector<std::pair<uint32_t, std::string>> players;
    std::vector<MatchPlayer> scores;
    for (const auto& [actor, p] : room.Players) {
      auto it = m_peers.find(p);
      if (it == m_peers.end() || !it->second.Authenticated) continue;
      players.emplace_back(p, it->second.UserId);
      MatchPlayer score{it->second.UserId, 0};
      const auto& slots = room.Relay.Slots;
      // The mask has 32 bits, and shifting by 32 or more would be undefined. A mask of 5 is binary
      // 101, so the owners of slots 0 and 2 win.
      for (size_t s = 0; s < slots.size() && s < 32; ++s)
        if (slots[s].Owner == p && slots[s].Joined && (winnerSlots >> s & 1u) != 0) score.PodiumPlacement = 1;
      scores.push_back(std::move(score));
    }
    if (players.empty()) return;
    if (!m_options.MatchRewards) {
      for (const auto& [peer, user] : players) SendResult(peer, user, NoRewardsJson(user));
      return;
    }
    // The answer may come on another thread, and after the server is gone: it only queues.
    m_options.MatchRewards->GrantMatchRewards(
        scores, [results = m_pendingResults, players](IMatchRewards::Rewards rewards) {
          std::lock_guard<std::mutex> lock(results->Mutex);
          // Uses the list copied when the match ended, so players who leave before the answer are
          // still queued; SendResult sorts them out.
          for (const auto& [peer, user] : players) {
            auto reward = rewards.find(user);
            results->Ready.push_back(
                {peer, user, reward != rewards.end() ? reward->second : NoRewardsJson(user)});
          }
        });
  }

  // The queue is swapped out under the lock and sent after it is released, so the thread that
  // delivers rewards does not wait for the sending.
  void SendReadyResults() {
    std::vector<PendingResults::Result> ready;
    {
      std::lock_guard<std::mutex> lock(m_pendingResults->Mutex);
      ready.swap(m_pendingResults->Ready);
    }
    for (const auto& r : ready) SendResult(r.Peer, r.UserId, r.Json);
  }

  // Only to the connection that played: a peer id taken over by someone else gets nothing.
  void SendResult(uint32_t peer, const std::string& userId, const std::string& json) {
    auto it = m_peers.find(peer);
    if (it == m_peers.end() || it->second.UserId != userId) return;
    Wire::Event ev;
    ev.Data.Code = kMatchResultEvent;
    ev.Data.Sender = 0;
    // The reward travels as JSON text in parameter 0 of the event.
    ev.Data.Parameters[0] = json;
    Send(peer, Wire::Encode(ev));
    ++m_results;
  }

  // Where reward answers wait for the next turn of Service. The mutex must be held for any access
  // to Ready.
  struct PendingResults {
    struct Result {
      uint32_t Peer = 0;
      std::string UserId, Json;
    };
    std::mutex Mutex;
    std::vector<Result> Ready;
  };
  // Shared with the completion given to the rewards service, which keeps it alive: an answer that
  // comes after the server was destroyed still has a place to write to.
  std::shared_ptr<PendingResults> m_pendingResults = std::make_shared<PendingResults>();

  RoomServerOptions m_options;
  std::unique_ptr<Transport> m_transport;
  // A map keeps its entries in place, so a Peer reference held while handling a message survives
  // changes to other entries.
  std::map<uint32_t, Peer> m_peers;
  std::map<std::string, std::unique_ptr<Room>> m_rooms;
  uint64_t m_nextRoom = 1;
  // Atomic because GetCounters may be called while the background thread is counting.
  std::atomic<int32_t> m_authenticated{0}, m_refused{0}, m_foreignInput{0}, m_desyncs{0}, m_results{0},
      m_snapshots{0}, m_unauthenticatedDropped{0};
};

RoomServer::RoomServer(RoomServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

// Stop joins the background thread before m_impl goes away, which that thread still uses;
// destroying a thread that was not joined would end the process.
RoomServer::~RoomServer() { Stop(); }

uint16_t RoomServer::Port() const { return m_impl->Port(); }

// For a caller that drives the server itself. It must not be combined with RunInBackground, whose
// thread calls the same unguarded method.
void RoomServer::Service(int waitMs) { m_impl->Service(waitMs); }

// The exchange lets only the first call start a thread; further calls return while it is running.
void RoomServer::RunInBackground() {
  if (m_running.exchange(true)) return;
  m_thread = std::thread([this] {
    while (m_running.load()) m_impl->Service(2);
    // Runs on the same thread once the loop has ended, so it cannot overlap with a turn of
    // Service.
    m_impl->DisconnectAll("Server shutting down");
  });
}

// May be called repeatedly: only the call that turns m_running off joins. It returns after the
// goodbye to the peers is done, and does nothing if the server never ran in the background.
void RoomServer::Stop() {
  if (m_running.exchange(false) && m_thread.joinable()) m_thread.join();
}

// Works on the calling thread, so it is meant for a server driven through Service; the background
// thread says its own goodbye when stopped.
void RoomServer::DisconnectAll(const std::string& reason) { m_impl->DisconnectAll(reason); }

RoomServer::Counters RoomServer::GetCounters() const { return m_impl->Counters(); }

}  // namespace LocalServices
