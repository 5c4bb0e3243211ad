/*
 * Wraps one ENet host, listening or single-peer client, and turns its callbacks and events into a
 * queue the caller drains with Poll. Peers are known by a number, kept both as the key in m_peers
 * and in the ENet peer's data pointer; 0 stands for no peer. Poll runs Pump, which stamps each
 * event with a due time and appends it to m_delayed, then returns the first one that is due.
 * Outgoing data waits inside ENet until the host is serviced or flushed.
 */
#include "realtime/Transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace Realtime {

namespace {
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
void InitializeOnce() {
  static std::once_flag once;
  std::call_once(once, [] { enet_initialize(); });
}
// The transport being serviced on this thread, for the datagram filter.
thread_local Transport* t_servicing = nullptr;
}  // namespace

// The random state starts from the seed, so equal seeds give equal draws. The + 1 matters for seed
// 0, since a xorshift state of zero would stay zero.
Transport::Transport(ENetHost* host, TransportFaults faults)
    : m_host(host), m_faults(faults), m_rng(faults.Seed * 0x9E3779B97F4A7C15ULL + 1) {
  ENetAddress a{};
  // Asks the socket for its port, because binding to port 0 lets the system choose one.
  if (enet_socket_get_address(host->socket, &a) == 0) m_port = a.port;
  if (faults.LossPercent > 0) host->intercept = &Transport::Intercept;
}

Transport::~Transport() {
  if (m_host == nullptr) return;
  for (auto& [id, peer] : m_peers) enet_peer_disconnect_now(peer, 0);
  enet_host_flush(m_host);
  enet_host_destroy(m_host);
}

std::unique_ptr<Transport> Transport::Listen(const std::string& host, uint16_t port, size_t maxPeers,
                                             TransportFaults faults) {
  InitializeOnce();
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, host.c_str()) != 0 &&
      enet_address_set_host(&address, host.c_str()) != 0)
    return nullptr;
  address.port = port;
  ENetHost* h = enet_host_create(&address, maxPeers, 2, 0, 0);
  if (h == nullptr) return nullptr;
  return std::unique_ptr<Transport>(new Transport(h, faults));
}

std::unique_ptr<Transport> Transport::Client(TransportFaults faults) {
  InitializeOnce();
  // With a null address and one peer slot the host takes no incoming connections, and a second
  // Connect returns 0 while the first is in use.
  ENetHost* h = enet_host_create(nullptr, 1, 2, 0, 0);
  if (h == nullptr) return nullptr;
  return std::unique_ptr<Transport>(new Transport(h, faults));
}

uint32_t Transport::NextRandom() {
  m_rng ^= m_rng << 13;
  m_rng ^= m_rng >> 7;
  m_rng ^= m_rng << 17;
  return static_cast<uint32_t>(m_rng >> 16);
}

int Transport::Intercept(ENetHost*, ENetEvent*) {
  Transport* t = t_servicing;
  if (t == nullptr || t->m_faults.LossPercent <= 0) return 0;
  // Returning 1 makes ENet drop the received datagram. With LossPercent 10, draws 0 to 9 are
  // dropped and 10 to 99 pass.
  return static_cast<int32_t>(t->NextRandom() % 100) < t->m_faults.LossPercent ? 1 : 0;
}

uint32_t Transport::Connect(const std::string& host, uint16_t port) {
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, host.c_str()) != 0 &&
      enet_address_set_host(&address, host.c_str()) != 0)
    return 0;
  address.port = port;
  ENetPeer* peer = enet_host_connect(m_host, &address, 2, 0);
  if (peer == nullptr) return 0;
  const uint32_t id = m_nextPeer++;
  // The id is usable at once, before the handshake ends; Pump finds it here and so does not number
  // the peer again.
  peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  m_peers[id] = peer;
  return id;
}

void Transport::Send(uint32_t peer, bool reliable, std::span<const uint8_t> data) {
  auto it = m_peers.find(peer);
  if (it == m_peers.end()) return;
  ENetPacket* p = enet_packet_create(data.data(), data.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (p == nullptr) return;
  // ENet owns the packet only once it is queued, so a failed send must free it. Reliable data uses
  // channel 0, the rest channel 1.
  if (enet_peer_send(it->second, reliable ? 0 : 1, p) != 0) enet_packet_destroy(p);
}

void Transport::Disconnect(uint32_t peer) {
  auto it = m_peers.find(peer);
  if (it == m_peers.end()) return;
  // ENet first sends what is queued. The peer stays in m_peers until Pump sees the disconnect
  // event.
  enet_peer_disconnect_later(it->second, 0);
}

// Services the host itself in slices of at most 5 ms until this peer's disconnect event or the
// deadline. Either way the peer is forgotten, and Poll reports no Disconnected event for it.
bool Transport::DisconnectAndWait(uint32_t peer, int waitMs) {
  auto it = m_peers.find(peer);
  if (it == m_peers.end()) return false;
  ENetPeer* p = it->second;
  enet_peer_disconnect_later(p, 0);
  const int64_t end = NowMs() + waitMs;
  t_servicing = this;
  bool acknowledged = false;
  for (int64_t now = NowMs(); !acknowledged && now < end; now = NowMs()) {
    ENetEvent e;
    if (enet_host_service(m_host, &e, static_cast<enet_uint32>(std::min<int64_t>(end - now, 5))) <= 0)
      continue;
    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    acknowledged = e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == p;
  }
  t_servicing = nullptr;
  if (!acknowledged) {
    DisconnectNow(peer);
    return false;
  }
  m_peers.erase(peer);
  p->data = nullptr;
  std::erase_if(m_delayed, [peer](const Delayed& d) { return d.E.Peer == peer; });
  m_lastDue.erase(peer);
  return true;
}

void Transport::DisconnectNow(uint32_t peer) {
  auto it = m_peers.find(peer);
  if (it == m_peers.end()) return;
  ENetPeer* p = it->second;
  m_peers.erase(it);
  // ENet reuses peer slots, so a stale id left here would make the next incoming connection look
  // already numbered.
  p->data = nullptr;
  enet_peer_disconnect_now(p, 0);
  std::erase_if(m_delayed, [peer](const Delayed& d) { return d.E.Peer == peer; });
  m_lastDue.erase(peer);
}

void Transport::Flush() { enet_host_flush(m_host); }

int32_t Transport::RoundTripMs(uint32_t peer) const {
  auto it = m_peers.find(peer);
  return it == m_peers.end() ? 0 : static_cast<int32_t>(it->second->roundTripTime);
}

void Transport::SetTimeout(uint32_t peer, uint32_t ms) {
  auto it = m_peers.find(peer);
  // The 0 keeps ENet's default limit; equal minimum and maximum make ms the bound for
  // unacknowledged reliable data.
  if (it != m_peers.end()) enet_peer_timeout(it->second, 0, ms, ms);
}

void Transport::Pump(int waitMs) {
  t_servicing = this;
  ENetEvent e;
  int r = enet_host_service(m_host, &e, static_cast<enet_uint32>(waitMs < 0 ? 0 : waitMs));
  while (r > 0) {
    Event ev;
    if (e.type == ENET_EVENT_TYPE_CONNECT) {
      uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.peer->data));
      if (id == 0) {  // an incoming connection
        id = m_nextPeer++;
        e.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        m_peers[id] = e.peer;
      }
      ev.Type = Event::Kind::Connected;
      ev.Peer = id;
    } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
      ev.Type = Event::Kind::Disconnected;
      ev.Peer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.peer->data));
      m_peers.erase(ev.Peer);
      e.peer->data = nullptr;
    } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      ev.Type = Event::Kind::Received;
      ev.Peer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.peer->data));
      ev.Data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
      enet_packet_destroy(e.packet);
    }
    if (ev.Peer != 0) {
      const int64_t now = NowMs();
      int64_t due = now;
      // The draw runs from 0 to JitterMs inclusive.
      if (m_faults.JitterMs > 0)
        due += static_cast<int64_t>(NextRandom() % static_cast<uint32_t>(m_faults.JitterMs + 1));
      // Per peer the order stays as it arrived.
      int64_t& last = m_lastDue[ev.Peer];
      // If one event is due at 1030 and the next draws 1015, the second is raised to 1030, and
      // Poll's front-to-back scan keeps their order.
      if (due < last) due = last;
      last = due;
      m_delayed.push_back({due, std::move(ev)});
    }
    // Takes further events ENet already holds, without waiting again.
    r = enet_host_check_events(m_host, &e);
  }
  t_servicing = nullptr;
}

bool Transport::Poll(Event& out, int waitMs) {
  const int64_t now = NowMs();
  bool due = false;
  for (const Delayed& d : m_delayed)
    if (d.Due <= now) {
      due = true;
      break;
    }
  Pump(due ? 0 : waitMs);
  // Read again after the wait, so events that fell due meanwhile count. The queue is not sorted by
  // time across peers, hence the full scan.
  const int64_t later = NowMs();
  for (auto it = m_delayed.begin(); it != m_delayed.end(); ++it) {
    if (it->Due > later) continue;
    out = std::move(it->E);
    m_delayed.erase(it);
    if (out.Type == Event::Kind::Disconnected) m_lastDue.erase(out.Peer);
    return true;
  }
  return false;
}

}  // namespace Realtime
