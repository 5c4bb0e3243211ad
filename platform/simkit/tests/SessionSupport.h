#pragma once
// Session tests: the kit's test world as a game definition, a fake clock, and a scripted input
// relay in the same process that the test releases tick by tick.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "simkit/Session.h"

namespace SessionSupport {

using namespace Simkit;

struct TestRuntime {
  int32_t Seed = 0;
};

// Raised every frame: the tick and the sum of the first four slots' MoveX, so a frame that was
// predicted with other input raises another one.
struct EvTick {
  static constexpr int32_t Id = 100;
  int32_t Tick;
  int32_t Sum;
};
// Raised every tenth frame with fields that never depend on input: confirmed, never canceled.
struct EvStable {
  static constexpr int32_t Id = 101;
  int32_t Tick;
};
struct EvVerified {
  static constexpr int32_t Id = 102;
  static constexpr bool VerifiedOnly = true;
  int32_t Tick;
};

class EventSystem : public SystemPerFrame {
 public:
  // The frame that raises the kit's game result (none: -1).
  static inline int32_t GameResultAt = -1;
  void Update(Frame& f) override {
    if (f.Number() == GameResultAt) f.Events().Raise<EventGameResult>(3);
    int32_t sum = 0;
    for (int32_t p = 0; p < 4; ++p) sum += f.GetInput<TestWorld::TestInput>(p)->MoveX;
    f.Events().Raise<EvTick>(f.Number(), sum);
    if (f.Number() % 10 == 0) f.Events().Raise<EvStable>(f.Number());
    f.Events().Raise<EvVerified>(f.Number());
  }
};

// Throws at a chosen tick (on a verified or a predicted frame).
class ThrowSystem : public SystemPerFrame {
 public:
  static inline int32_t ThrowAt = -1;
  static inline bool OnVerified = true;
  void Update(Frame& f) override {
    if (f.Number() == ThrowAt && f.IsVerified() == OnVerified) throw InvalidOperationError("boom");
    f.Globals<TestWorld::Globals>().Sum += 1;
  }
};

class NoPhysics : public SystemSignalsOnly {};

inline InputLayout MakeLayout() {
  InputLayout l;
  l.Field(0, 8).Field(1, 8).Field(2, 16).Field(4, 16);
  for (uint32_t b = 0; b < 5; ++b) l.ButtonField(8 + 12 * b);
  return l;
}

class TestGame : public IGameDefinition {
 public:
  RuntimeInfo Describe(const void* rc) const override {
    return {static_cast<const TestRuntime*>(rc)->Seed, 0, 0};
  }
  FrameConfig GetFrameConfig() const override { return TestWorld::Config(); }
  const InputLayout& GetInputLayout() const override { return m_layout; }
  void BuildSchedule(SystemSchedule& s, const SystemsConfig& kit,
                     const SystemFactory& factory) const override {
    factory.AddTo(s, kit);
    TestWorld::BuildSchedule(s);
    s.Add<EventSystem>();
    s.Add<ThrowSystem>();
  }
  void RegisterCommands(CommandRegistry&) const override {}
  std::vector<uint8_t> EncodeRuntimeConfig(const void* rc) const override {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), rc, 4);
    return b;
  }
  std::shared_ptr<const void> DecodeRuntimeConfig(std::span<const uint8_t> bytes) const override {
    if (bytes.size() != 4) throw FormatError("bad runtime config");
    auto rc = std::make_shared<TestRuntime>();
    std::memcpy(&rc->Seed, bytes.data(), 4);
    return rc;
  }

 private:
  InputLayout m_layout = MakeLayout();
};

// Whole ticks of 1/60 s without rounding drift.
struct FakeClock {
  int64_t Micros = 1'000'000;
  int64_t Ticks = 0;
  void AdvanceTicks(int ticks) {
    Ticks += ticks;
    Micros = 1'000'000 + (Ticks * 1'000'000 + 59) / 60;
  }
};

// Scripted input for a slot at a tick: moves change every tick, the button now and then.
inline void ScriptedInput(int32_t slot, int32_t tick, std::byte* record) {
  auto* in = reinterpret_cast<TestWorld::TestInput*>(record);
  const int64_t n = tick;
  in->MoveX = static_cast<int8_t>((n * 7 + slot * 13) % 255 - 127);
  in->RotX = static_cast<uint16_t>(n * 1000 + slot * 777);
  in->Buttons[0].Update(tick, ((n + slot * 3) % 11 + 11) % 11 < 2);
}

class ScriptServer;

class FakeCommunicator : public ICommunicator {
 public:
  FakeCommunicator(ScriptServer& server, int index) : m_server(server), m_index(index) {}
  void Service() override {}
  bool IsConnected() const override;
  std::optional<std::string> ServerDisconnectReason() const override;
  void Send(std::span<const uint8_t> message, bool reliable) override;
  bool Receive(std::vector<uint8_t>& message) override;
  int32_t RoundTripTimeMs() const override { return 0; }
  void OnSessionShutdown() override;

 private:
  ScriptServer& m_server;
  int m_index;
};

// An input relay in the test's hands: it answers start and join requests, stores each slot's
// input and releases verified input sets when the test says so. Slots without a client play
// scripted input.
class ScriptServer {
 public:
  struct Client {
    std::deque<std::vector<uint8_t>> Outbox;
    bool Connected = true;
    bool Live = true;  // receives verified input sets
    int32_t Slot = -1;
    std::optional<std::string> DisconnectReason;
  };

  int32_t PlayerCount = 4;
  // Slots played by the script from the first tick on.
  std::vector<int32_t> ScriptedSlots;
  // The server clock the messages report, ahead of the last released tick.
  int32_t ClockLead = 100;
  bool AnswerStart = true;
  std::vector<Protocol::VerifiedInputs> History;
  std::vector<std::vector<uint8_t>> Received;  // every message from any client
  int32_t DroppedForeignInput = 0;
  // Input messages are lost on the way while set (as late input is, once its tick is released).
  bool DropInput = false;

  std::unique_ptr<FakeCommunicator> Connect() {
    m_clients.push_back(std::make_unique<Client>());
    return std::make_unique<FakeCommunicator>(*this, static_cast<int>(m_clients.size() - 1));
  }
  Client& ClientAt(int index) { return *m_clients[static_cast<size_t>(index)]; }
  int32_t Released() const { return m_released; }

  void OnMessage(int from, std::span<const uint8_t> bytes) {
    Received.emplace_back(bytes.begin(), bytes.end());
    Client& c = ClientAt(from);
    switch (Protocol::PeekType(bytes)) {
      case Protocol::MessageType::StartRequest: {
        Protocol::StartRequest m;
        Protocol::Decode(bytes, m);
        if (!AnswerStart) return;
        if (!m_started) {
          m_started = true;
          m_config = m.SessionConfig;
          m_runtime = m.RuntimeConfig;
          PlayerCount = m.PlayerCount;
          m_last.assign(static_cast<size_t>(PlayerCount), {});
          for (int32_t s : ScriptedSlots) m_joins.push_back({s, 900 + s, {uint8_t(s)}});
        }
        Protocol::GameStart g;
        g.PlayerCount = PlayerCount;
        g.SessionConfig = m_config;
        g.RuntimeConfig = m_runtime;
        g.ServerTick = m_released + ClockLead;
        g.LateJoin = m_released > 0;
        c.Outbox.push_back(Protocol::Encode(g));
        if (g.LateJoin) {
          c.Live = false;
          m_waitingJoiner = from;
          for (size_t i = 0; i < m_clients.size(); ++i)
            if (static_cast<int>(i) != from && m_clients[i]->Live && m_clients[i]->Connected) {
              m_clients[i]->Outbox.push_back(Protocol::Encode(Protocol::SnapshotRequest{7}));
              break;
            }
        }
        return;
      }
      case Protocol::MessageType::AddPlayer: {
        Protocol::AddPlayer m;
        Protocol::Decode(bytes, m);
        int32_t slot = 0;
        while (slot < PlayerCount && (IsTaken(slot))) ++slot;
        if (slot >= PlayerCount) slot = -1;
        c.Slot = slot;
        if (slot >= 0) m_joins.push_back({slot, from + 1, m.Data});
        c.Outbox.push_back(Protocol::Encode(Protocol::PlayerAdded{m.LocalIndex, slot}));
        return;
      }
      case Protocol::MessageType::Input: {
        Protocol::Input m;
        Protocol::Decode(bytes, m);
        // A connection may only speak for its own slot.
        if (m.Slot != c.Slot) {
          ++DroppedForeignInput;
          return;
        }
        if (DropInput) return;
        for (auto& t : m.Ticks)
          if (t.Tick > m_released) m_inputs[m.Slot][t.Tick] = t;
        return;
      }
      case Protocol::MessageType::SnapshotData: {
        Protocol::SnapshotData m;
        Protocol::Decode(bytes, m);
        if (m_waitingJoiner < 0) return;
        // The heap's own top no longer matches the snapshot's size.
        if (CorruptSnapshot) m.Bytes[20 + 4] ^= 0x5A;
        if (SnapshotTick) {
          // A consistent forgery: the frame after the serial header carries the same number.
          m.Tick = *SnapshotTick;
          std::memcpy(m.Bytes.data() + 20 + offsetof(Detail::HeapHeader, Number), &m.Tick, sizeof m.Tick);
        }
        Client& joiner = ClientAt(m_waitingJoiner);
        joiner.Outbox.push_back(Protocol::Encode(Protocol::Snapshot{m.Tick, m.Bytes}));
        for (const auto& set : History)
          if (set.Tick > m.Tick) joiner.Outbox.push_back(Protocol::Encode(set));
        joiner.Live = true;
        m_waitingJoiner = -1;
        return;
      }
      default:
        return;
    }
  }

  bool CorruptSnapshot = false;
  // Forwards snapshots as if of this frame.
  std::optional<int32_t> SnapshotTick;

  // Releases the next tick: a client slot's own input when it arrived, else its last one.
  void Release() {
    Protocol::VerifiedInputs set;
    set.Tick = ++m_released;
    set.ServerTick = m_released + ClockLead;
    set.Slots.resize(static_cast<size_t>(PlayerCount));
    set.Joins = std::move(m_joins);
    m_joins.clear();
    for (const auto& j : set.Joins) m_present.push_back(j.Slot);
    for (int32_t s = 0; s < PlayerCount; ++s) {
      Protocol::SlotInput& in = set.Slots[static_cast<size_t>(s)];
      in.Present = std::find(m_present.begin(), m_present.end(), s) != m_present.end();
      if (!in.Present) continue;
      if (std::find(ScriptedSlots.begin(), ScriptedSlots.end(), s) != ScriptedSlots.end()) {
        std::vector<std::byte> record(68, std::byte{0});
        ScriptedInput(s, set.Tick, record.data());
        in.Input = MakeLayout().Encode(record.data());
      } else {
        auto& slotInputs = m_inputs[s];
        auto it = slotInputs.find(set.Tick);
        if (it != slotInputs.end()) {
          in.Input = it->second.Input;
          in.Command = it->second.Command;
        } else {
          in.Input = m_last[static_cast<size_t>(s)];
        }
        slotInputs.erase(slotInputs.begin(), slotInputs.upper_bound(set.Tick));
      }
      if (in.Input.empty()) in.Input.assign(MakeLayout().ByteCount(), 0);
      m_last[static_cast<size_t>(s)] = in.Input;
    }
    History.push_back(set);
    for (auto& c : m_clients)
      if (c->Live && c->Connected) c->Outbox.push_back(Protocol::Encode(set));
  }

  void Broadcast(const std::vector<uint8_t>& message) {
    for (auto& c : m_clients)
      if (c->Connected) c->Outbox.push_back(message);
  }

 private:
  bool IsTaken(int32_t slot) const {
    if (std::find(ScriptedSlots.begin(), ScriptedSlots.end(), slot) != ScriptedSlots.end()) return true;
    for (const auto& c : m_clients)
      if (c->Slot == slot) return true;
    return false;
  }

  std::vector<std::unique_ptr<Client>> m_clients;
  bool m_started = false;
  std::vector<uint8_t> m_config, m_runtime;
  int32_t m_released = 0;
  int m_waitingJoiner = -1;
  std::vector<Protocol::PlayerJoin> m_joins;
  std::vector<int32_t> m_present;
  std::vector<std::vector<uint8_t>> m_last;
  std::map<int32_t, std::map<int32_t, Protocol::TickInput>> m_inputs;
};

inline bool FakeCommunicator::IsConnected() const { return m_server.ClientAt(m_index).Connected; }
inline std::optional<std::string> FakeCommunicator::ServerDisconnectReason() const {
  return m_server.ClientAt(m_index).DisconnectReason;
}
inline void FakeCommunicator::Send(std::span<const uint8_t> message, bool) {
  m_server.OnMessage(m_index, message);
}
inline bool FakeCommunicator::Receive(std::vector<uint8_t>& message) {
  auto& box = m_server.ClientAt(m_index).Outbox;
  if (box.empty()) return false;
  message = std::move(box.front());
  box.pop_front();
  return true;
}
inline void FakeCommunicator::OnSessionShutdown() { m_server.ClientAt(m_index).Connected = false; }

// A multiplayer runner of the test game on the fake clock.
inline std::unique_ptr<SessionRunner> StartOnline(ScriptServer& server, FakeClock& clock, int32_t seed = 5,
                                                  SessionConfig config = {}, int32_t startTimeoutMs = 0) {
  TestWorld::Register();
  SessionStartArgs a;
  a.Game = std::make_shared<TestGame>();
  static AssetDB assets;
  a.Assets = &assets;
  a.RuntimeConfig = std::make_shared<TestRuntime>(TestRuntime{seed});
  a.Config = config;
  a.Mode = SessionMode::Multiplayer;
  a.Communicator = server.Connect();
  a.PlayerCount = 4;
  a.StartTimeoutMs = startTimeoutMs;
  a.ClientId = "test";
  a.DeltaTime = DeltaTimeType::EngineDeltaTime;
  a.EngineClockMicros = [&clock] { return clock.Micros; };
  a.RegisterSystems = [](SystemFactory& f) {
    f.Register("PhysicsSystem3D", [] { return std::unique_ptr<SystemBase>(new NoPhysics()); });
  };
  auto r = SessionRunner::Start(std::move(a));
  r->SetPollInput(ScriptedInput);
  return r;
}

}  // namespace SessionSupport
