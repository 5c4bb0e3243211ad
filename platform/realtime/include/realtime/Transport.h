#pragma once
// Our layer over ENet: peers by number, reliable and unreliable messages, and the test faults
// (datagram loss below ENet, delivery jitter above it). ENet stays out of this header.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "realtime/Types.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace Realtime {

class Transport {
 public:
  struct Event {
    enum class Kind : uint8_t { Connected, Disconnected, Received };
    Kind Type = Kind::Received;
    uint32_t Peer = 0;
    std::vector<uint8_t> Data;
  };

  // A server bound to host:port (port 0 takes a free one); nullptr when it cannot bind.
  static std::unique_ptr<Transport> Listen(const std::string& host, uint16_t port, size_t maxPeers,
                                           TransportFaults faults = {});
  static std::unique_ptr<Transport> Client(TransportFaults faults = {});
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Starts connecting; the peer's number, or 0 when the address does not resolve.
  uint32_t Connect(const std::string& host, uint16_t port);
  void Send(uint32_t peer, bool reliable, std::span<const uint8_t> data);
  // Closes after what was queued is sent.
  void Disconnect(uint32_t peer);
  // Closes after what was queued is sent and waits, up to waitMs, for the peer to acknowledge:
  // a close sent only once can be lost, and a peer that never hears it holds our place until it
  // times out. A peer that does not answer in time is dropped. True when it acknowledged.
  bool DisconnectAndWait(uint32_t peer, int waitMs);
  // Closes at once without waiting for the peer, so its place is free right away; what was
  // queued for it is dropped and no Disconnected event follows.
  void DisconnectNow(uint32_t peer);
  // Services ENet without blocking (up to waitMs when nothing is due) and hands out the next
  // event that is due; false when there is none.
  bool Poll(Event& out, int waitMs = 0);
  void Flush();
  uint16_t Port() const { return m_port; }
  int32_t RoundTripMs(uint32_t peer) const;
  // Most time a silent peer is kept before it counts as gone.
  void SetTimeout(uint32_t peer, uint32_t ms);

 private:
  explicit Transport(_ENetHost* host, TransportFaults faults);
  void Pump(int waitMs);
  static int Intercept(_ENetHost* host, _ENetEvent* event);
  struct Delayed {
    int64_t Due;
    Event E;
  };
  _ENetHost* m_host = nullptr;
  uint16_t m_port = 0;
  TransportFaults m_faults;
  uint64_t m_rng;
  uint32_t m_nextPeer = 1;
  std::unordered_map<uint32_t, _ENetPeer*> m_peers;
  std::unordered_map<uint32_t, int64_t> m_lastDue;
  std::deque<Delayed> m_delayed;

  uint32_t NextRandom();
};

}  // namespace Realtime
