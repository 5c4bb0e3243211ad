#pragma once
// The session runner: one client's side of a match, ticked at the session configuration's fixed
// rate from a real clock.
//
// Local mode (practice, bots) simulates every tick as verified from the local input at once.
// Multiplayer mode talks to the room server's input relay through an ICommunicator: the client
// samples its input every tick (for the tick its input delay names), sends it, and predicts up
// to the prediction window ahead of its last verified frame, repeating each remote slot's last
// confirmed input. A tick becomes verified when the server's input set for it arrives; when
// that set differs from what the prediction used, the predicted frames are rolled back to the
// verified one and simulated again. Verified frames are checksummed and the checksums go to the
// server, which reports the first frame on which clients differ. A client that joins a running
// game loads a snapshot another client sent through the server; the snapshot is checked
// completely before it replaces anything.
//
// Events raised on predicted frames reach the client once; a re-simulation that raises the same
// event (same type and fields) does not raise it again, one that no longer raises it cancels
// it, and the verified frame confirms it. An exception inside a tick ends the session: the
// frame is put back as it was at the tick's start and the cause is reported.
//
// Everything here runs on the thread that calls Update (the main thread).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "simkit/Assets.h"
#include "simkit/Commands.h"
#include "simkit/Events.h"
#include "simkit/Frame.h"
#include "simkit/SessionProtocol.h"
#include "simkit/Settings.h"
#include "simkit/Subscription.h"
#include "simkit/Systems.h"

namespace Simkit {

// How the game's input record travels as player input: plain fields as their low bits, buttons
// as one bit (down or not), from which the receiver rebuilds the button's frame numbers.
class InputLayout {
 public:
  // A plain field of 1..64 bits, stored little-endian at the record offset.
  InputLayout& Field(uint32_t offset, int bits);
  // A Button at the record offset.
  InputLayout& ButtonField(uint32_t offset);

  int32_t BitCount() const { return m_bits; }
  size_t ByteCount() const { return static_cast<size_t>((m_bits + 7) / 8); }
  // The bytes a record past its last field needs.
  uint32_t RecordExtent() const { return m_extent; }

  // Wire form of a record; a button goes as Button::IsDown.
  std::vector<uint8_t> Encode(const std::byte* record) const;
  // Writes a wire record into a frame's input slot for a frame number: plain fields are
  // copied, each button is updated with its bit. A wire of the wrong size is an
  // ArgumentOutOfRangeError.
  void Apply(std::span<const uint8_t> wire, std::byte* slot, int32_t frameNumber) const;

 private:
  struct Entry {
    uint32_t Offset;
    int Bits;  // 0: button
  };
  std::vector<Entry> m_fields;
  int32_t m_bits = 0;
  uint32_t m_extent = 0;
};

// What a session needs of the game. The runtime configuration is the game's record, handed
// around as an opaque pointer.
class IGameDefinition {
 public:
  virtual ~IGameDefinition() = default;

  struct RuntimeInfo {
    int32_t Seed = 0;
    uint64_t SimulationConfig = 0;
    uint64_t SystemsConfig = 0;
  };
  virtual RuntimeInfo Describe(const void* runtimeConfig) const = 0;
  virtual FrameConfig GetFrameConfig() const = 0;
  virtual const InputLayout& GetInputLayout() const = 0;
  // Adds the kit's systems (kitSystems through factory), then the game's.
  virtual void BuildSchedule(SystemSchedule& schedule, const SystemsConfig& kitSystems,
                             const SystemFactory& factory) const = 0;
  virtual void RegisterCommands(CommandRegistry& registry) const = 0;
  // The session-start form of the runtime configuration; a bad one is a FormatError.
  virtual std::vector<uint8_t> EncodeRuntimeConfig(const void* runtimeConfig) const = 0;
  virtual std::shared_ptr<const void> DecodeRuntimeConfig(std::span<const uint8_t> bytes) const = 0;
};

// The session's line to the room server's input relay.
class ICommunicator {
 public:
  virtual ~ICommunicator() = default;
  // Pumps the transport; messages that arrived become available to Receive.
  virtual void Service() = 0;
  virtual bool IsConnected() const = 0;
  // The reason the server gave when it closed the connection, if it did.
  virtual std::optional<std::string> ServerDisconnectReason() const = 0;
  virtual void Send(std::span<const uint8_t> message, bool reliable) = 0;
  // The next message from the server; false when there is none.
  virtual bool Receive(std::vector<uint8_t>& message) = 0;
  virtual int32_t RoundTripTimeMs() const = 0;
  // The session ends (the communicator may close the connection).
  virtual void OnSessionShutdown() = 0;
};

enum class SessionMode : int32_t { Multiplayer = 0, Local = 1 };
enum class DeltaTimeType : int32_t { Default = 0, EngineDeltaTime = 1 };
enum class ShutdownCause : int32_t {
  Ok = 0,
  StartTimeout = 1,
  NetworkError = 2,
  SimulationError = 3,
  SnapshotRejected = 4,
  SnapshotTimeout = 5,
  ServerDisconnect = 6,
};
const char* ToString(ShutdownCause cause);

// Live settings of this client (never shared with peers); the runner reads them every update.
struct SessionLocalConfig {
  // Frames between sampling the local input and the tick it drives (clamped to the session
  // configuration's bounds).
  int32_t MinInputDelay = 0;
  // Frames this client predicts at most: -1 for the session's prediction window, 0 for none
  // (the client then shows verified frames only).
  int32_t MaxPredictedFrames = -1;
};

struct SessionStats {
  int32_t PingMs = 0;
  int32_t VerifiedFrame = 0;
  int32_t PredictedFrame = 0;
  int32_t InputDelay = 0;
  // Rate of the local tick clock against real time while it catches up or waits (1 steady).
  FP TimeScale = FP::One;
  int32_t Rollbacks = 0;
  int32_t ResimulatedFrames = 0;
  // Predicted frames the last rollback simulated again.
  int32_t LastRollbackFrames = 0;
  // First frame whose checksum differed between clients (0: none).
  int32_t DesyncFrame = 0;
};

struct SessionStartArgs {
  std::shared_ptr<const IGameDefinition> Game;
  const AssetDB* Assets = nullptr;
  std::shared_ptr<const void> RuntimeConfig;
  SessionConfig Config;
  SessionMode Mode = SessionMode::Local;
  // Multiplayer only.
  std::unique_ptr<ICommunicator> Communicator;
  int32_t PlayerCount = 1;
  // How long a multiplayer session waits for its game to start (0: forever).
  int32_t StartTimeoutMs = 0;
  std::string ClientId;
  int32_t GameFlags = 0;
  // Default: the kit measures real time itself. EngineDeltaTime: EngineClockMicros is read.
  DeltaTimeType DeltaTime = DeltaTimeType::Default;
  std::function<int64_t()> EngineClockMicros;
  // Registers kit systems that live above the kit (physics) with the factory.
  std::function<void(SystemFactory&)> RegisterSystems;
};

class SessionRunner;

// The kit's game callbacks, for every session of the process (main thread).
class SessionCallbacks {
 public:
  // The game's frames exist (for a late joiner: once its snapshot loaded).
  static CallbackSubscription SubscribeGameStarted(std::function<void(SessionRunner&)> handler);
  // The session ended; its frames stay readable until the runner is destroyed.
  static CallbackSubscription SubscribeGameDestroyed(std::function<void(SessionRunner&)> handler);
  // Once per Update while the game runs, after the simulation and the events.
  static CallbackSubscription SubscribeUpdateView(std::function<void(SessionRunner&)> handler);
  // After every simulated frame, with that frame.
  static CallbackSubscription SubscribeSimulateFinished(std::function<void(SessionRunner&, Frame&)> handler);
  // The room server closed the session with a reason.
  static CallbackSubscription SubscribePluginDisconnect(
      std::function<void(SessionRunner&, const std::string&)> handler);
  static CallbackSubscription SubscribeShutdown(
      std::function<void(SessionRunner&, ShutdownCause, const std::string&)> handler);
  // The server found clients whose checksums differ; the frame is the first one.
  static CallbackSubscription SubscribeChecksumError(std::function<void(SessionRunner&, int32_t)> handler);
  // Simulation events of every session (raised, canceled, confirmed).
  static EventDispatcher& Events();
};

class SessionRunner {
 public:
  // Invalid arguments are ArgumentOutOfRangeErrors; the runner starts at once (local) or asks
  // the server to start (multiplayer) and is then driven by Update.
  static std::unique_ptr<SessionRunner> Start(SessionStartArgs args);
  ~SessionRunner();
  SessionRunner(const SessionRunner&) = delete;
  SessionRunner& operator=(const SessionRunner&) = delete;

  // Once per rendered frame: network, clock, ticks, events, view update.
  void Update();
  // Ends the session (only the first call counts).
  void Shutdown(ShutdownCause cause = ShutdownCause::Ok, const std::string& message = {});
  bool IsRunning() const { return !m_shutdown; }
  bool IsGameStarted() const { return m_started; }
  ShutdownCause Cause() const { return m_cause; }
  const std::string& ShutdownMessage() const { return m_shutdownMessage; }

  // The last verified and the newest predicted frame (the same frame in local mode); null
  // before the game started.
  Frame* Verified() const { return m_verified.get(); }
  Frame* Predicted() const { return m_mode == SessionMode::Local ? m_verified.get() : m_predicted.get(); }

  SessionMode Mode() const { return m_mode; }
  int32_t PlayerCount() const { return m_playerCount; }
  // Slots this client controls, in local index order.
  std::vector<int32_t> LocalPlayers() const;
  bool IsLocalPlayer(int32_t slot) const;
  const std::string& ClientId() const { return m_clientId; }
  int32_t GameFlags() const { return m_gameFlags; }
  const SessionConfig& Config() const { return m_config; }
  SessionLocalConfig& LocalConfig() { return m_localConfig; }
  const SessionStats& Stats() const { return m_stats; }
  const void* RuntimeConfig() const { return m_runtimeConfig.get(); }
  const AssetDB* Assets() const { return m_assets; }
  const IGameDefinition& Game() const { return *m_game; }
  SystemSchedule& Schedule() { return *m_schedule; }
  const CommandRegistry& Commands() const { return m_commands; }
  ICommunicator* Communicator() const { return m_communicator.get(); }

  // The sphere this client predicts in full; entities outside it are culled on predicted frames.
  void SetPredictionArea(const FPVector3& center, FP radius);
  void ClearPredictionArea();

  // Adds a player of this client (its record in the game's wire form); the server (or, in
  // local mode, the runner) binds it to a slot, and every peer sees it from one tick on.
  void AddPlayer(int32_t localIndex, std::vector<uint8_t> playerData);
  // Fills a local slot's input record for a tick. The record persists between calls.
  using PollInputFn = std::function<void(int32_t slot, int32_t tick, std::byte* record)>;
  void SetPollInput(PollInputFn fn) { m_pollInput = std::move(fn); }
  // Queues a command of a local slot; it goes with the next tick's input, one command per tick.
  void SendCommand(int32_t slot, DeterministicCommand& command);

 private:
  struct LocalPlayer {
    int32_t LocalIndex = 0;
    int32_t Slot = -1;
    std::vector<uint8_t> Data;
    bool Requested = false;
    std::vector<std::byte> Record;
    std::vector<uint8_t> LastInput;
    int32_t LastInputTick = 0;
    std::map<int32_t, Protocol::TickInput> Inputs;
    std::deque<std::vector<uint8_t>> Commands;
  };
  struct TrackedEvent {
    int32_t Id;
    uint64_t Hash;
    int32_t Occurrence;
    const void* Type;
    std::vector<std::byte> Data;
    bool Seen;
  };
  enum class DispatchKind : uint8_t { Raise, Cancel, Confirm };
  struct QueuedEvent {
    DispatchKind Kind;
    const void* Type;
    std::vector<std::byte> Data;
    EventInfo Info;
  };

  explicit SessionRunner(SessionStartArgs& args);
  int64_t NowMicros() const;
  void BeginGame(int32_t playerCount, const SessionConfig& config, std::shared_ptr<const void> runtimeConfig);
  void HandleMessages();
  void HandleMessage(std::span<const uint8_t> message);
  void UpdateLocal(int64_t now);
  void UpdateOnline(int64_t now);
  void AdvanceClock(int64_t elapsed);
  bool SimulateVerified(const Protocol::VerifiedInputs& set);
  bool SimulatePredicted(int32_t tick);
  bool RunTick(Frame& frame, int32_t tick, bool verified, const std::vector<Protocol::SlotInput>& slots,
               const std::vector<Protocol::PlayerJoin>& joins);
  bool PredictionHeld(const Protocol::VerifiedInputs& set) const;
  void SampleLocalInputs(int32_t inputTick);
  std::vector<uint8_t> PollRecord(LocalPlayer& player, int32_t tick);
  void TrackEvents(Frame& frame);
  void FlushEvents();
  void SendMessage(const std::vector<uint8_t>& message, bool reliable);
  void RequestPendingPlayers();
  void Fail(ShutdownCause cause, const std::string& message);
  int32_t InputDelay() const;
  int32_t PredictionWindow() const;

  std::shared_ptr<const IGameDefinition> m_game;
  const AssetDB* m_assets = nullptr;
  std::shared_ptr<const void> m_runtimeConfig;
  SessionConfig m_config;
  SessionLocalConfig m_localConfig;
  SessionStats m_stats;
  SessionMode m_mode = SessionMode::Local;
  std::unique_ptr<ICommunicator> m_communicator;
  int32_t m_playerCount = 0;
  std::string m_clientId;
  int32_t m_gameFlags = 0;
  DeltaTimeType m_deltaTime = DeltaTimeType::Default;
  std::function<int64_t()> m_engineClock;
  std::function<void(SystemFactory&)> m_registerSystems;
  PollInputFn m_pollInput;

  std::unique_ptr<SystemSchedule> m_schedule;
  CommandRegistry m_commands;
  PeerView m_peer;
  std::unique_ptr<Frame> m_verified, m_predicted, m_spare;
  int32_t m_verifiedTick = 0;
  int32_t m_predictedTick = 0;
  int32_t m_maxClockTick = 0;
  bool m_checksums = true;
  std::vector<uint8_t> m_zeroInput;

  bool m_started = false;
  bool m_awaitingSnapshot = false;
  bool m_shutdown = false;
  bool m_startedNotified = false;
  ShutdownCause m_cause = ShutdownCause::Ok;
  std::string m_shutdownMessage;
  int64_t m_startDeadline = 0;
  int64_t m_snapshotDeadline = 0;

  // Clock, in millionths of a tick.
  int64_t m_lastNow = 0;
  int64_t m_clock = 0;
  int64_t m_serverClock = 0;

  std::vector<LocalPlayer> m_localPlayers;
  std::vector<Protocol::PlayerJoin> m_localJoins;
  std::map<int32_t, Protocol::VerifiedInputs> m_incoming;
  std::vector<Protocol::SlotInput> m_lastVerified;
  std::map<int32_t, std::vector<Protocol::SlotInput>> m_predictedWith;
  std::vector<std::unique_ptr<DeterministicCommand>> m_tickCommands;
  std::map<int32_t, std::vector<TrackedEvent>> m_tracked;
  std::vector<QueuedEvent> m_eventQueue;
};

}  // namespace Simkit
