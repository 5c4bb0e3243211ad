#pragma once
// The session runner's line to the room's input relay, over a realtime client that is in a
// room. When the session shuts down it can disconnect the client.
#include <simkit/Session.h>

#include "realtime/RealtimeClient.h"

namespace Realtime {

class SessionCommunicator : public Simkit::ICommunicator {
 public:
  SessionCommunicator(std::shared_ptr<RealtimeClient> client, bool disconnectOnShutdown)
      : m_client(std::move(client)), m_disconnectOnShutdown(disconnectOnShutdown) {}

  void Service() override { m_client->Service(); }
  bool IsConnected() const override { return m_client->InRoom(); }
  std::optional<std::string> ServerDisconnectReason() const override {
    return m_client->ServerDisconnectReason();
  }
  void Send(std::span<const uint8_t> message, bool reliable) override {
    m_client->SendRelay(message, reliable);
  }
  bool Receive(std::vector<uint8_t>& message) override { return m_client->ReceiveRelay(message); }
  int32_t RoundTripTimeMs() const override { return m_client->RoundTripTimeMs(); }
  void OnSessionShutdown() override {
    if (m_disconnectOnShutdown) m_client->Disconnect();
  }
  RealtimeClient& Client() const { return *m_client; }

 private:
  std::shared_ptr<RealtimeClient> m_client;
  bool m_disconnectOnShutdown;
};

}  // namespace Realtime
