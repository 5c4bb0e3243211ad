/*
 * Runs a deterministic game session, either alone on the local clock or against a server with
 * prediction and rollback. Update drives it: it reads the time, handles server messages, simulates
 * verified ticks in order, rolls the predicted frame back where its guess was wrong, samples input
 * and predicts ahead. The verified, predicted and spare frames share one schedule; a tick runs on
 * the spare, which is swapped in on success. Events are queued during ticks and delivered near the
 * end of Update. Start has to come first, and after Shutdown Update returns at once.
 */
#include "simkit/Session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

#include "simkit/Input.h"
#include "simkit/KitSystems.h"

namespace Simkit {

namespace {
constexpr int64_t kMicrosPerSecond = 1'000'000;
// Positions of the tick clock are kept in millionths of a tick.
constexpr int64_t kTickUnit = 1'000'000;
// Verified ticks simulated per Update at most (a late joiner's backlog spreads over updates).
constexpr int32_t kMaxVerifiedPerUpdate = 120;
// Local ticks per Update at most; after a longer stall the clock drops the time instead.
constexpr int32_t kMaxLocalPerUpdate = 10;
// Ticks of margin a client keeps so its input reaches the server before the server needs it.
constexpr int64_t kInputMarginTicks = 2;
// The clock jumps instead of drifting when it is further off than this.
constexpr int64_t kSnapTicks = 30;
// The highest frame a late joiner takes a snapshot of: frame numbers from there on, plus the
// prediction window and input delay, stay far inside int32_t (a match never comes near it).
constexpr int32_t kMaxSnapshotTick = std::numeric_limits<int32_t>::max() / 2;

// Handlers of one type H in the order they subscribed, shared by the sessions of the process
// through List. Ids count up and are not reused, so removing by id cannot hit a later handler.
template <class H>
struct CallbackList {
  struct Entry {
    uint64_t Id;
    H Fn;
  };
  std::vector<Entry> Entries;
  uint64_t Next = 1;
};

template <class H>
CallbackList<H>& List() {
  static CallbackList<H> list;
  return list;
}

template <class H>
CallbackSubscription Add(H handler) {
  auto& list = List<H>();
  const uint64_t id = list.Next++;
  list.Entries.push_back({id, std::move(handler)});
  return CallbackSubscription([id] {
    auto& l = List<H>();
    std::erase_if(l.Entries, [id](const auto& e) { return e.Id == id; });
  });
}

// Handlers may subscribe or unsubscribe while they run: the list is copied first.
template <class H, class... A>
void Invoke(A&&... args) {
  // A handler removed during this round still runs once from the copy, and one added waits for the
  // next round.
  const auto entries = List<H>().Entries;
  for (const auto& e : entries) e.Fn(args...);
}

using GameStartedFn = std::function<void(SessionRunner&)>;
// GameStarted, GameDestroyed and UpdateView handlers have the same signature. The empty tags make
// the latter two distinct types, so List keeps them apart; with plain std::function the three
// events would call one another's handlers.
struct GameDestroyedTag {};
struct UpdateViewTag {};
template <class Tag>
struct Tagged {
  std::function<void(SessionRunner&)> Fn;
  void operator()(SessionRunner& r) const { Fn(r); }
};
using GameDestroyedFn = Tagged<GameDestroyedTag>;
using UpdateViewFn = Tagged<UpdateViewTag>;
using SimulateFinishedFn = std::function<void(SessionRunner&, Frame&)>;
using PluginDisconnectFn = std::function<void(SessionRunner&, const std::string&)>;
using ShutdownFn = std::function<void(SessionRunner&, ShutdownCause, const std::string&)>;
using ChecksumErrorFn = std::function<void(SessionRunner&, int32_t)>;

int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SameSlots(const std::vector<Protocol::SlotInput>& a, const std::vector<Protocol::SlotInput>& b) {
  return a == b;
}
}  // namespace

// ------------------------------------------------------------------------------------------
// Callbacks

CallbackSubscription SessionCallbacks::SubscribeGameStarted(std::function<void(SessionRunner&)> handler) {
  return Add<GameStartedFn>(std::move(handler));
}
CallbackSubscription SessionCallbacks::SubscribeGameDestroyed(std::function<void(SessionRunner&)> handler) {
  return Add<GameDestroyedFn>(GameDestroyedFn{std::move(handler)});
}
CallbackSubscription SessionCallbacks::SubscribeUpdateView(std::function<void(SessionRunner&)> handler) {
  return Add<UpdateViewFn>(UpdateViewFn{std::move(handler)});
}
CallbackSubscription SessionCallbacks::SubscribeSimulateFinished(
    std::function<void(SessionRunner&, Frame&)> handler) {
  return Add<SimulateFinishedFn>(std::move(handler));
}
CallbackSubscription SessionCallbacks::SubscribePluginDisconnect(
    std::function<void(SessionRunner&, const std::string&)> handler) {
  return Add<PluginDisconnectFn>(std::move(handler));
}
CallbackSubscription SessionCallbacks::SubscribeShutdown(
    std::function<void(SessionRunner&, ShutdownCause, const std::string&)> handler) {
  return Add<ShutdownFn>(std::move(handler));
}
CallbackSubscription SessionCallbacks::SubscribeChecksumError(
    std::function<void(SessionRunner&, int32_t)> handler) {
  return Add<ChecksumErrorFn>(std::move(handler));
}
EventDispatcher& SessionCallbacks::Events() {
  static EventDispatcher dispatcher;
  return dispatcher;
}

const char* ToString(ShutdownCause cause) {
  switch (cause) {
    case ShutdownCause::Ok:
      return "Ok";
    case ShutdownCause::StartTimeout:
      return "StartTimeout";
    case ShutdownCause::NetworkError:
      return "NetworkError";
    case ShutdownCause::SimulationError:
      return "SimulationError";
    case ShutdownCause::SnapshotRejected:
      return "SnapshotRejected";
    case ShutdownCause::SnapshotTimeout:
      return "SnapshotTimeout";
    case ShutdownCause::ServerDisconnect:
      return "ServerDisconnect";
  }
  return "Unknown";
}

// ------------------------------------------------------------------------------------------
// Input layout

InputLayout& InputLayout::Field(uint32_t offset, int bits) {
  if (bits < 1 || bits > 64) ThrowArgumentOutOfRange("bits", "A plain input field has 1 to 64 bits");
  m_fields.push_back({offset, bits});
  m_bits += bits;
  m_extent = std::max(m_extent, offset + static_cast<uint32_t>((bits + 7) / 8));
  return *this;
}

InputLayout& InputLayout::ButtonField(uint32_t offset) {
  m_fields.push_back({offset, 0});
  m_bits += 1;
  m_extent = std::max(m_extent, offset + static_cast<uint32_t>(sizeof(Button)));
  return *this;
}

// Packs the fields in the order they were declared, with no tags between them. Both sides must
// therefore declare the same fields in the same order, or Apply reads bits of one field into
// another.
std::vector<uint8_t> InputLayout::Encode(const std::byte* record) const {
  BitStream s;
  for (const Entry& f : m_fields) {
    if (f.Bits == 0) {
      Button b;
      std::memcpy(&b, record + f.Offset, sizeof(b));
      s.WriteBits(b.IsDown() ? 1 : 0, 1);
    } else {
      uint64_t v = 0;
      std::memcpy(&v, record + f.Offset, static_cast<size_t>((f.Bits + 7) / 8));
      s.WriteBits(v, f.Bits);
    }
  }
  std::vector<uint8_t> out = s.Data();
  out.resize(ByteCount());
  return out;
}

// Unpacks one tick's input into a slot's record. Plain fields are overwritten, while a button is
// updated from its previous state and the frame number, so the slot must still hold the state of
// the tick before.
void InputLayout::Apply(std::span<const uint8_t> wire, std::byte* slot, int32_t frameNumber) const {
  if (wire.size() != ByteCount()) ThrowArgumentOutOfRange("wire", "Input of the wrong size");
  // Every slot of every tick goes through here: read the bits in place (the BitStream order,
  // least significant first).
  size_t bit = 0;
  // Takes bits up to the end of the current byte, then goes on in the next. Reading 12 bits from
  // bit 1 takes 7 from the first byte and 5 from the second, which land above the 7 already read.
  auto read = [&](int bits) {
    uint64_t v = 0;
    for (int got = 0; got < bits;) {
      const int offset = static_cast<int>(bit & 7u);
      const int take = std::min(8 - offset, bits - got);
      v |= static_cast<uint64_t>((wire[bit >> 3] >> offset) & ((1u << take) - 1u)) << got;
      got += take;
      bit += static_cast<size_t>(take);
    }
    return v;
  };
  for (const Entry& f : m_fields) {
    if (f.Bits == 0) {
      Button b;
      std::memcpy(&b, slot + f.Offset, sizeof(b));
      b.Update(frameNumber, read(1) != 0);
      std::memcpy(slot + f.Offset, &b, sizeof(b));
    } else {
      const size_t n = static_cast<size_t>((f.Bits + 7) / 8);
      uint64_t v = 0;
      std::memcpy(&v, slot + f.Offset, n);
      // Record bits beyond the field are kept: a 12-bit field has mask 0xFFF and leaves the top 4
      // bits of its second byte alone. Width 64 is treated apart because shifting a 64-bit value
      // by 64 is undefined.
      const uint64_t mask = f.Bits == 64 ? ~uint64_t{0} : ((uint64_t{1} << f.Bits) - 1);
      v = (v & ~mask) | (read(f.Bits) & mask);
      std::memcpy(slot + f.Offset, &v, n);
    }
  }
}

// ------------------------------------------------------------------------------------------
// Start and shutdown

std::unique_ptr<SessionRunner> SessionRunner::Start(SessionStartArgs args) {
  // The arguments are checked before the constructor runs, because it moves the game, the clock
  // and other parts out of args. A failed check throws while no session exists yet, so no
  // callbacks run.
  if (!args.Game) throw ArgumentOutOfRangeError("Game", "A session needs a game");
  if (args.Assets == nullptr) throw ArgumentOutOfRangeError("Assets", "A session needs an asset database");
  if (!args.RuntimeConfig)
    throw ArgumentOutOfRangeError("RuntimeConfig", "A session needs a runtime configuration");
  args.Config.Validate();
  const FrameConfig frameConfig = args.Game->GetFrameConfig();
  const int32_t maxPlayers = std::min<int32_t>(Protocol::MaxSlots, frameConfig.PlayerCount);
  if (args.PlayerCount < 1 || args.PlayerCount > maxPlayers)
    throw ArgumentOutOfRangeError("PlayerCount", "Player count out of range");
  if (args.Game->GetInputLayout().RecordExtent() > frameConfig.InputSize ||
      args.Game->GetInputLayout().ByteCount() > Protocol::MaxInputBytes)
    throw ArgumentOutOfRangeError("Game", "The input layout does not fit the input record");
  if (args.Mode == SessionMode::Multiplayer && !args.Communicator)
    throw ArgumentOutOfRangeError("Communicator", "A multiplayer session needs a communicator");
  if (args.DeltaTime == DeltaTimeType::EngineDeltaTime && !args.EngineClockMicros)
    throw ArgumentOutOfRangeError("EngineClockMicros", "The engine's clock is missing");
  std::unique_ptr<SessionRunner> runner(new SessionRunner(args));
  // A local game is set up at once, so errors from BeginGame reach the caller. Online the session
  // waits for GameStart, whose settings replace the ones sent here.
  if (runner->m_mode == SessionMode::Local) {
    runner->BeginGame(runner->m_playerCount, runner->m_config, runner->m_runtimeConfig);
  } else {
    Protocol::StartRequest request;
    request.ClientId = runner->m_clientId;
    request.PlayerCount = runner->m_playerCount;
    BitStream config;
    runner->m_config.Serialize(config);
    request.SessionConfig = config.Data();
    request.RuntimeConfig = runner->m_game->EncodeRuntimeConfig(runner->m_runtimeConfig.get());
    runner->SendMessage(Protocol::Encode(request), true);
  }
  return runner;
}

SessionRunner::SessionRunner(SessionStartArgs& args)
    : m_game(std::move(args.Game)),
      m_assets(args.Assets),
      m_runtimeConfig(std::move(args.RuntimeConfig)),
      m_config(args.Config),
      m_mode(args.Mode),
      m_communicator(args.Mode == SessionMode::Multiplayer ? std::move(args.Communicator) : nullptr),
      m_playerCount(args.PlayerCount),
      m_clientId(std::move(args.ClientId)),
      m_gameFlags(args.GameFlags),
      m_deltaTime(args.DeltaTime),
      m_engineClock(std::move(args.EngineClockMicros)),
      m_registerSystems(std::move(args.RegisterSystems)) {
  m_game->RegisterCommands(m_commands);
  m_lastNow = NowMicros();
  // Without a timeout the deadline is not set here; UpdateOnline takes zero as no limit.
  if (m_mode == SessionMode::Multiplayer && args.StartTimeoutMs > 0)
    m_startDeadline = m_lastNow + int64_t{args.StartTimeoutMs} * 1000;
}

// Destroying a running session shuts it down as Ok, so handlers still get their notice; after an
// earlier Shutdown this has no effect.
SessionRunner::~SessionRunner() { Shutdown(ShutdownCause::Ok); }

int64_t SessionRunner::NowMicros() const {
  return m_deltaTime == DeltaTimeType::EngineDeltaTime ? m_engineClock() : SteadyMicros();
}

// Builds the schedule and the three frames and brings frame 0 to its initial state. Online the
// arguments come from the server and replace the local settings, so peers start alike. It has to
// succeed before m_started is set, and it throws when the chosen systems asset is missing.
void SessionRunner::BeginGame(int32_t playerCount, const SessionConfig& config,
                              std::shared_ptr<const void> runtimeConfig) {
  m_playerCount = playerCount;
  m_config = config;
  m_runtimeConfig = std::move(runtimeConfig);
  const IGameDefinition::RuntimeInfo info = m_game->Describe(m_runtimeConfig.get());
  FrameConfig frameConfig = m_game->GetFrameConfig();
  // Without this asset the game's own frame config stands, and limits of zero or less keep its
  // values too. 64 megabytes shift to 67108864 bytes.
  if (const auto* sim = m_assets->Find<SimulationConfig>(info.SimulationConfig)) {
    if (sim->EntityCapacity > 0) frameConfig.MaxEntities = sim->EntityCapacity;
    if (sim->HeapReserveMegabytes > 0) frameConfig.HeapReserve = uint64_t(sim->HeapReserveMegabytes) << 20;
    m_checksums = sim->ChecksumsEnabled;
  }
  m_zeroInput.assign(m_game->GetInputLayout().ByteCount(), 0);

  SystemFactory factory;
  RegisterKitSystems(factory);
  if (m_registerSystems) m_registerSystems(factory);
  const SystemsConfig* authored =
      info.SystemsConfig != 0 ? m_assets->Find<SystemsConfig>(info.SystemsConfig) : nullptr;
  // An id of 0 picks the default systems. A given id that is not found is an error, because
  // quietly running other systems would put this peer out of step.
  if (info.SystemsConfig != 0 && authored == nullptr)
    ThrowInvalidOperation("Systems configuration " + std::to_string(info.SystemsConfig) + " not found");
  SystemsConfig kitSystems = authored != nullptr ? *authored : DefaultKitSystems();
  kitSystems.Systems.push_back({"DebugCommandSystem", m_config.DebugCommandsEnabled});
  m_schedule = std::make_unique<SystemSchedule>();
  m_game->BuildSchedule(*m_schedule, kitSystems, factory);

  FrameContext context;
  context.Schedule = m_schedule.get();
  context.Assets = m_assets;
  context.RuntimeConfig = m_runtimeConfig.get();
  context.Peer = &m_peer;
  m_verified = std::make_unique<Frame>(frameConfig, context);
  m_predicted = std::make_unique<Frame>(frameConfig, context);
  m_spare = std::make_unique<Frame>(frameConfig, context);
  Frame& f = *m_verified;
  f.SetNumber(0);
  f.SetVerified(true);
  f.SetDeltaTime(FP::One / m_config.UpdateFPS);
  // The cast through uint32_t stops sign extension: a seed of -1 becomes 4294967295.
  f.RNG().Reset(static_cast<uint64_t>(static_cast<uint32_t>(info.Seed)));
  f.SetPlayerCount(playerCount);
  // Init comes after the number, time step, random state and player count, which systems may read.
  // Events it raises are cleared and do not reach handlers.
  m_schedule->Init(f);
  f.Events().Clear();
  m_predicted->CopyFrom(f);
  m_verifiedTick = m_predictedTick = m_maxClockTick = 0;
  m_lastVerified.assign(static_cast<size_t>(playerCount), Protocol::SlotInput{});
  m_clock = 0;
}

// Ends the session once. The flag is set first, so a handler that calls Shutdown again returns at
// once and the first cause stays. GameDestroyed goes out only if GameStarted did, which keeps the
// two paired.
void SessionRunner::Shutdown(ShutdownCause cause, const std::string& message) {
  if (m_shutdown) return;
  m_shutdown = true;
  m_cause = cause;
  m_shutdownMessage = message;
  if (m_communicator) m_communicator->OnSessionShutdown();
  Invoke<ShutdownFn>(*this, cause, message);
  if (m_startedNotified) Invoke<GameDestroyedFn>(*this);
}

void SessionRunner::Fail(ShutdownCause cause, const std::string& message) { Shutdown(cause, message); }

// ------------------------------------------------------------------------------------------
// Players, input, commands

std::vector<int32_t> SessionRunner::LocalPlayers() const {
  std::vector<int32_t> slots;
  for (const LocalPlayer& p : m_localPlayers)
    if (p.Slot >= 0) slots.push_back(p.Slot);
  return slots;
}

// Players still waiting for the server have a negative slot, so a negative argument must not match
// them.
bool SessionRunner::IsLocalPlayer(int32_t slot) const {
  return std::any_of(m_localPlayers.begin(), m_localPlayers.end(),
                     [slot](const LocalPlayer& p) { return p.Slot == slot && slot >= 0; });
}

void SessionRunner::SetPredictionArea(const FPVector3& center, FP radius) {
  m_peer.HasPredictionArea = true;
  m_peer.PredictionAreaCenter = center;
  m_peer.PredictionAreaRadius = radius;
}

void SessionRunner::ClearPredictionArea() { m_peer.HasPredictionArea = false; }

// May be called before the game starts: the player is stored, and RequestPendingPlayers asks for a
// slot later. A local index can be used once. The record starts zeroed and is kept between polls,
// so a field the poll function leaves alone holds its last value.
void SessionRunner::AddPlayer(int32_t localIndex, std::vector<uint8_t> playerData) {
  if (localIndex < 0 || localIndex >= m_playerCount)
    throw ArgumentOutOfRangeError("localIndex", "Local player index out of range");
  if (playerData.size() > Protocol::MaxPlayerDataBytes)
    throw ArgumentOutOfRangeError("playerData", "Player data too large");
  for (const LocalPlayer& p : m_localPlayers)
    if (p.LocalIndex == localIndex)
      ThrowInvalidOperation("Local player " + std::to_string(localIndex) + " was already added");
  LocalPlayer p;
  p.LocalIndex = localIndex;
  p.Data = std::move(playerData);
  p.Record.assign(m_game->GetFrameConfig().InputSize, std::byte{0});
  m_localPlayers.push_back(std::move(p));
  RequestPendingPlayers();
}

// Asks for slots for players not yet requested. It runs from AddPlayer and again once the game has
// started; Requested keeps a player from being asked for twice.
void SessionRunner::RequestPendingPlayers() {
  if (!m_started || m_shutdown) return;
  for (LocalPlayer& p : m_localPlayers) {
    if (p.Requested) continue;
    p.Requested = true;
    if (m_mode == SessionMode::Local) {
      // Local players take the slot of their index.
      p.Slot = p.LocalIndex;
      m_peer.LocalPlayerMask |= uint64_t{1} << p.Slot;
      m_localJoins.push_back({p.Slot, 0, p.Data});
    } else {
      Protocol::AddPlayer m;
      m.LocalIndex = p.LocalIndex;
      m.Data = p.Data;
      SendMessage(Protocol::Encode(m), true);
    }
  }
}

// Queues a command for a local slot as bytes, so the caller may change or destroy the object
// afterwards. The queue gives up one command per tick. A slot that is not local throws, and so
// does a command over the size limit.
void SessionRunner::SendCommand(int32_t slot, DeterministicCommand& command) {
  for (LocalPlayer& p : m_localPlayers) {
    if (p.Slot != slot || slot < 0) continue;
    std::vector<uint8_t> bytes = m_commands.ToBytes(command);
    if (bytes.size() > Protocol::MaxCommandBytes)
      throw ArgumentOutOfRangeError("command", "Command too large");
    p.Commands.push_back(std::move(bytes));
    return;
  }
  ThrowInvalidOperation("Slot " + std::to_string(slot) + " is not a local player");
}

// A negative local setting means no limit of its own. Otherwise the smaller value counts: a local
// maximum of 4 with a rollback window of 8 gives 4, and 0 turns prediction off.
int32_t SessionRunner::PredictionWindow() const {
  const int32_t max = m_localConfig.MaxPredictedFrames;
  return max < 0 ? m_config.RollbackWindow : std::min(max, m_config.RollbackWindow);
}

// A local game has no trip to a server to hide, so it needs no delay. Online the local minimum is
// held within the session's range.
int32_t SessionRunner::InputDelay() const {
  if (m_mode == SessionMode::Local) return 0;
  return std::clamp(m_localConfig.MinInputDelay, m_config.InputDelayMin, m_config.InputDelayMax);
}

std::vector<uint8_t> SessionRunner::PollRecord(LocalPlayer& player, int32_t tick) {
  if (m_pollInput) m_pollInput(player.Slot, tick, player.Record.data());
  return m_game->GetInputLayout().Encode(player.Record.data());
}

// Samples every local slot's input up to inputTick (once per tick) and sends the newest ticks.
void SessionRunner::SampleLocalInputs(int32_t inputTick) {
  // Only the newest ticks go out: a slow frame samples more than that, and a command on an
  // older tick would never reach the server, however often it is queued again.
  const int32_t first = std::max(m_verifiedTick + 1, inputTick - m_config.InputRedundancy + 1);
  // With a redundancy of 4, verified tick 10 and input tick 20, first is 17: ticks 11 to 20 are
  // sampled if still due, and 17 to 20 are sent. The message for tick 21 repeats 18 to 20, which
  // covers a lost packet without reliable delivery.
  for (LocalPlayer& p : m_localPlayers) {
    if (p.Slot < 0 || inputTick <= p.LastInputTick) continue;
    for (int32_t t = std::max(p.LastInputTick + 1, m_verifiedTick + 1); t <= inputTick; ++t) {
      Protocol::TickInput in;
      in.Tick = t;
      in.Input = PollRecord(p, t);
      p.LastInput = in.Input;
      if (t >= first && !p.Commands.empty()) {
        in.Command = std::move(p.Commands.front());
        p.Commands.pop_front();
      }
      p.Inputs[t] = std::move(in);
    }
    p.LastInputTick = inputTick;
    Protocol::Input message;
    message.Slot = p.Slot;
    for (auto it = p.Inputs.lower_bound(first); it != p.Inputs.end(); ++it)
      message.Ticks.push_back(it->second);
    if (!message.Ticks.empty()) SendMessage(Protocol::Encode(message), false);
  }
}

// Without a connected communicator the message is dropped and the caller is not told.
void SessionRunner::SendMessage(const std::vector<uint8_t>& message, bool reliable) {
  if (m_communicator && m_communicator->IsConnected()) m_communicator->Send(message, reliable);
}

// ------------------------------------------------------------------------------------------
// Update

void SessionRunner::Update() {
  if (m_shutdown) return;
  const int64_t now = NowMicros();
  if (m_mode == SessionMode::Local)
    UpdateLocal(now);
  else
    UpdateOnline(now);
  m_lastNow = now;
  // A failed tick or a lost connection may have ended the session by now; events queued by earlier
  // ticks of this update are still delivered.
  if (m_shutdown) {
    FlushEvents();
    return;
  }
  // GameStarted is announced once, before the first events are delivered. Players added before the
  // start are requested right after it.
  if (m_started && !m_startedNotified) {
    m_startedNotified = true;
    Invoke<GameStartedFn>(*this);
    RequestPendingPlayers();
  }
  FlushEvents();
  m_stats.VerifiedFrame = m_verifiedTick;
  m_stats.PredictedFrame = m_mode == SessionMode::Local ? m_verifiedTick : m_predictedTick;
  m_stats.InputDelay = InputDelay();
  if (m_communicator) m_stats.PingMs = m_communicator->RoundTripTimeMs();
  if (m_startedNotified && !m_shutdown) Invoke<UpdateViewFn>(*this);
}

void SessionRunner::UpdateLocal(int64_t now) {
  // The first call just starts the game. Update then stores the time, so the wait between Start
  // and the first Update is not simulated.
  if (!m_started) {
    m_started = true;
    return;
  }
  // Microseconds times ticks per second gives millionths of a tick: 16667 at 60 per second is
  // 1000020, just over one tick.
  m_clock += (now - m_lastNow) * m_config.UpdateFPS;
  int32_t due = static_cast<int32_t>(m_clock / kTickUnit);
  // After a one-second stall at 60 ticks per second, 10 ticks run and the clock is set to that
  // point, so the other 50 are not made up later.
  if (due - m_verifiedTick > kMaxLocalPerUpdate) {
    due = m_verifiedTick + kMaxLocalPerUpdate;
    m_clock = int64_t{due} * kTickUnit;
  }
  while (m_verifiedTick < due && !m_shutdown) {
    // Builds the input set a server would send, so SimulateVerified can run it like an online
    // tick. Nothing is predicted, since the input is already known.
    Protocol::VerifiedInputs set;
    set.Tick = m_verifiedTick + 1;
    set.Slots.resize(static_cast<size_t>(m_playerCount));
    for (LocalPlayer& p : m_localPlayers) {
      if (p.Slot < 0) continue;
      Protocol::SlotInput& slot = set.Slots[static_cast<size_t>(p.Slot)];
      slot.Present = true;
      slot.Input = PollRecord(p, set.Tick);
      if (!p.Commands.empty()) {
        slot.Command = std::move(p.Commands.front());
        p.Commands.pop_front();
      }
    }
    set.Joins = std::move(m_localJoins);
    m_localJoins.clear();
    if (!SimulateVerified(set)) return;
  }
}

// The order matters here. Messages come before the connection test, so what arrived before a
// disconnect is still handled, and verified ticks come before prediction, so the guesses build on
// the newest confirmed state.
void SessionRunner::UpdateOnline(int64_t now) {
  const int64_t elapsed = std::max<int64_t>(0, now - m_lastNow);
  m_serverClock += elapsed * m_config.UpdateFPS;
  HandleMessages();
  if (m_shutdown) return;
  if (!m_communicator->IsConnected()) {
    if (auto reason = m_communicator->ServerDisconnectReason()) {
      Invoke<PluginDisconnectFn>(*this, *reason);
      Fail(ShutdownCause::ServerDisconnect, *reason);
    } else {
      Fail(ShutdownCause::NetworkError, "The connection to the room server was lost");
    }
    return;
  }
  if (!m_started) {
    if (m_awaitingSnapshot && now >= m_snapshotDeadline)
      Fail(ShutdownCause::SnapshotTimeout, "No snapshot of the running game arrived in time");
    else if (!m_awaitingSnapshot && m_startDeadline != 0 && now >= m_startDeadline)
      Fail(ShutdownCause::StartTimeout, "The game did not start in time");
    return;
  }

  // Verified ticks first; a prediction that did not hold is rolled back.
  bool rollback = false;
  for (int32_t n = 0; n < kMaxVerifiedPerUpdate; ++n) {
    // Ticks have to run without gaps, so the loop stops at the first missing one while later ticks
    // wait in m_incoming.
    auto it = m_incoming.find(m_verifiedTick + 1);
    if (it == m_incoming.end()) break;
    const Protocol::VerifiedInputs set = std::move(it->second);
    m_incoming.erase(it);
    // One wrong guess is enough to roll back, since the predicted ticks after it were built on it.
    // A tick beyond m_predictedTick was not guessed at all.
    if (set.Tick <= m_predictedTick && !PredictionHeld(set)) rollback = true;
    if (!SimulateVerified(set)) return;
  }
  m_incoming.erase(m_incoming.begin(), m_incoming.upper_bound(m_verifiedTick));
  m_predictedWith.erase(m_predictedWith.begin(), m_predictedWith.upper_bound(m_verifiedTick));
  // Verified ticks that overtook the prediction also restart it. With verified 103 and predicted
  // 108, redo is 5; with verified 110 it is 0.
  if (m_predictedTick < m_verifiedTick) rollback = true;
  if (rollback) {
    const int32_t redo = std::max(0, m_predictedTick - m_verifiedTick);
    m_predicted->CopyFrom(*m_verified);
    m_predictedTick = m_verifiedTick;
    ++m_stats.Rollbacks;
    m_stats.LastRollbackFrames = redo;
    m_stats.ResimulatedFrames += redo;
  }

  AdvanceClock(elapsed);
  // Input follows the clock; prediction follows it as far as the window allows.
  const int32_t clockTick = static_cast<int32_t>(std::max<int64_t>(0, m_clock / kTickUnit));
  // The clock can jump back, so input is sampled when it passes its highest tick so far, which
  // keeps a tick from being sampled twice.
  if (clockTick > m_maxClockTick) {
    m_maxClockTick = clockTick;
    SampleLocalInputs(clockTick + InputDelay());
  }
  // With verified tick 100, a window of 8 and the clock at 115, prediction stops at 108 and waits
  // for the server.
  const int32_t target = std::min(clockTick, m_verifiedTick + PredictionWindow());
  while (m_predictedTick < target)
    if (!SimulatePredicted(m_predictedTick + 1)) return;
}

// The tick clock follows the server's clock estimate, ahead by the trip time and a margin so
// input arrives in time; it runs up to a tenth faster or slower to get there, and jumps when it
// is far off.
void SessionRunner::AdvanceClock(int64_t elapsed) {
  const int64_t rtt = m_communicator ? m_communicator->RoundTripTimeMs() : 0;
  const int64_t fps = m_config.UpdateFPS;
  // The way to the server takes half the round trip: 100 ms at 60 ticks per second is 3 ticks.
  // With the margin of 2 and an input delay of 1, the clock aims 4 ticks ahead. A longer delay
  // lowers the aim, because input is then already sampled that much earlier.
  const int64_t desired =
      m_serverClock + rtt * 1000 * fps / 2 + (kInputMarginTicks - InputDelay()) * kTickUnit;
  const int64_t diff = desired - m_clock;
  int64_t permille = 1000;
  if (diff > kSnapTicks * kTickUnit || diff < -kSnapTicks * kTickUnit) {
    m_clock = desired;
  } else {
    // The correction grows by 2 percent per tick of error and is full at 5 ticks: one tick behind
    // gives 1020 permille.
    permille = 1000 + std::clamp<int64_t>(diff * 100 / (5 * kTickUnit), -100, 100);
    m_clock += elapsed * fps * permille / 1000;
  }
  m_stats.TimeScale = FP::FromRaw(permille * 65536 / 1000);
}

// Predicted ticks contain no joins, so a set with one does not hold. A tick without a stored guess
// also counts as wrong, which costs a resimulation but keeps the frames right.
bool SessionRunner::PredictionHeld(const Protocol::VerifiedInputs& set) const {
  if (!set.Joins.empty()) return false;
  auto it = m_predictedWith.find(set.Tick);
  return it != m_predictedWith.end() && SameSlots(it->second, set.Slots);
}

// ------------------------------------------------------------------------------------------
// Ticks

bool SessionRunner::RunTick(Frame& f, int32_t tick, bool verified,
                            const std::vector<Protocol::SlotInput>& slots,
                            const std::vector<Protocol::PlayerJoin>& joins) {
  // Runs one tick on f: joins, then presence, input and commands slot by slot, then the systems. A
  // false result means the session was shut down, so callers stop at once and do not swap f in.
  const InputLayout& layout = m_game->GetInputLayout();
  try {
    f.SetNumber(tick);
    f.SetVerified(verified);
    f.ClearCulled();
    for (const Protocol::PlayerJoin& j : joins)
      if (j.Slot >= 0 && j.Slot < m_playerCount) f.SetPlayerData(j.Slot, j.ActorId, j.Data);
    m_tickCommands.clear();
    for (int32_t s = 0; s < m_playerCount; ++s) {
      const Protocol::SlotInput* in =
          static_cast<size_t>(s) < slots.size() ? &slots[static_cast<size_t>(s)] : nullptr;
      const bool present = in != nullptr && in->Present;
      f.SetPlayerConnected(s, present);
      // A peer's input of the wrong size counts as no input.
      const bool sized = present && in->Input.size() == layout.ByteCount();
      // Absent slots get zero input too, which lets go of held buttons instead of leaving the last
      // state in place.
      layout.Apply(sized ? std::span<const uint8_t>(in->Input) : std::span<const uint8_t>(m_zeroInput),
                   f.InputSlot(s), tick);
      if (!present || in->Command.empty()) continue;
      try {
        m_tickCommands.push_back(m_commands.FromBytes(in->Command));
        f.SetPlayerCommand(s, m_tickCommands.back().get());
      } catch (const FormatError&) {
        // A command that does not decode is dropped; commands never fail a tick.
      }
    }
    m_schedule->Update(f);
    // m_tickCommands owns the decoded commands and the frame holds plain pointers to them, so the
    // frame lets go of them before the vector is cleared.
    f.ClearPlayerCommands();
    m_tickCommands.clear();
    return true;
  } catch (const std::exception& e) {
    f.ClearPlayerCommands();
    // The half-done tick is not kept, so its events must not stay behind either.
    f.Events().Clear();
    m_tickCommands.clear();
    Fail(ShutdownCause::SimulationError, "Simulation error in frame " + std::to_string(tick) +
                                             (verified ? " (Verified): " : " (Predicted): ") + e.what());
  } catch (...) {
    f.ClearPlayerCommands();
    f.Events().Clear();
    m_tickCommands.clear();
    Fail(ShutdownCause::SimulationError, "Simulation error in frame " + std::to_string(tick));
  }
  return false;
}

bool SessionRunner::SimulateVerified(const Protocol::VerifiedInputs& set) {
  // The tick runs on a copy, so a failing tick leaves the verified frame as it was.
  m_spare->CopyFrom(*m_verified);
  if (!RunTick(*m_spare, set.Tick, true, set.Slots, set.Joins)) return false;
  std::swap(m_verified, m_spare);
  m_verifiedTick = set.Tick;
  // The server's match-result plugin learns the end of the game from every client's report.
  if (m_mode == SessionMode::Multiplayer)
    for (const EventRecord& r : m_verified->Events().Records())
      if (r.Type == EventTypeTag<EventGameResult>()) {
        // The result has to be read before TrackEvents, which clears the frame's events.
        const EventGameResult& result = m_verified->Events().Get<EventGameResult>(r);
        SendMessage(Protocol::Encode(Protocol::GameResult{set.Tick, result.Result, result.WinnerSlots}),
                    true);
      }
  TrackEvents(*m_verified);
  // Presence and input are kept as the guess for later predicted ticks. The command is left out,
  // since it belongs to one tick and must not be repeated.
  for (int32_t s = 0; s < m_playerCount; ++s) {
    Protocol::SlotInput last;
    if (static_cast<size_t>(s) < set.Slots.size()) {
      last.Present = set.Slots[static_cast<size_t>(s)].Present;
      if (last.Present) last.Input = set.Slots[static_cast<size_t>(s)].Input;
    }
    m_lastVerified[static_cast<size_t>(s)] = std::move(last);
  }
  for (LocalPlayer& p : m_localPlayers) {
    // Input that reached the server after its tick was released was replaced, and a command it
    // carried with it: that command goes out again on the next tick, so a click is never lost.
    if (m_mode == SessionMode::Multiplayer && p.Slot >= 0) {
      // Say a command went out on tick 40 and the server's set for 40 has none in that slot. It
      // returns to the front of the queue, ahead of newer commands. The search has to come before
      // the erase below, which removes the entry.
      auto sent = p.Inputs.find(set.Tick);
      const bool carried = static_cast<size_t>(p.Slot) < set.Slots.size() &&
                           !set.Slots[static_cast<size_t>(p.Slot)].Command.empty();
      if (sent != p.Inputs.end() && !sent->second.Command.empty() && !carried)
        p.Commands.push_front(std::move(sent->second.Command));
    }
    p.Inputs.erase(p.Inputs.begin(), p.Inputs.upper_bound(m_verifiedTick));
  }
  // The verified state is reported because predicted frames may differ between peers. An interval
  // of 60 reports ticks 60, 120 and so on.
  if (m_mode == SessionMode::Multiplayer && m_checksums && m_config.ChecksumInterval > 0 &&
      set.Tick % m_config.ChecksumInterval == 0) {
    Protocol::Checksum c;
    c.Tick = set.Tick;
    c.Value = m_verified->CalculateChecksum();
    SendMessage(Protocol::Encode(c), true);
  }
  Invoke<SimulateFinishedFn>(*this, *m_verified);
  return true;
}

// Guesses one tick beyond the predicted frame. Remote slots repeat their last verified input,
// while local slots use the sample for this tick or else the newest one. The tables of slots are
// kept so that PredictionHeld can compare them with the server's set.
bool SessionRunner::SimulatePredicted(int32_t tick) {
  std::vector<Protocol::SlotInput> slots(static_cast<size_t>(m_playerCount));
  for (int32_t s = 0; s < m_playerCount; ++s) {
    Protocol::SlotInput& in = slots[static_cast<size_t>(s)];
    in = m_lastVerified[static_cast<size_t>(s)];
    for (const LocalPlayer& p : m_localPlayers) {
      if (p.Slot != s) continue;
      // A local slot counts as present once verified state says so; assuming a join early would
      // make the guess fail.
      in.Present = in.Present || m_verified->IsPlayerConnected(s);
      auto it = p.Inputs.find(tick);
      if (it != p.Inputs.end()) {
        in.Input = it->second.Input;
        in.Command = it->second.Command;
      } else if (!p.LastInput.empty()) {
        in.Input = p.LastInput;
      }
    }
  }
  m_spare->CopyFrom(*m_predicted);
  if (!RunTick(*m_spare, tick, false, slots, {})) return false;
  std::swap(m_predicted, m_spare);
  m_predictedTick = tick;
  m_predictedWith[tick] = std::move(slots);
  TrackEvents(*m_predicted);
  Invoke<SimulateFinishedFn>(*this, *m_predicted);
  return true;
}

// ------------------------------------------------------------------------------------------
// Events

void SessionRunner::TrackEvents(Frame& frame) {
  // Turns the events of a finished tick into Raise, Confirm and Cancel entries. Say tick 50 raises
  // an event when first predicted. If a second prediction raises it again, nothing is queued; if
  // the verified tick does, Confirm follows; if a later run lacks it, Cancel follows. An event
  // first met in the verified tick gets Raise and Confirm together.
  FrameEvents& events = frame.Events();
  events.Seal();
  const int32_t number = frame.Number();
  const bool verified = frame.IsVerified();
  std::vector<TrackedEvent>& tracked = m_tracked[number];
  for (TrackedEvent& t : tracked) t.Seen = false;
  std::vector<std::pair<uint64_t, int32_t>> occurrences;
  auto queue = [&](DispatchKind kind, const void* type, std::vector<std::byte> data, int32_t id,
                   uint64_t hash) {
    // A canceled event was only ever a prediction.
    const bool synced = verified && kind != DispatchKind::Cancel;
    QueuedEvent q{kind, type, std::move(data), EventInfo{}};
    q.Info.Id = id;
    q.Info.FrameNumber = number;
    q.Info.Verified = synced;
    q.Info.Hash = hash;
    q.Info.Flags = synced ? EventFlagSynced : 0u;
    q.Info.Game = this;
    m_eventQueue.push_back(std::move(q));
  };
  for (const EventRecord& r : events.Records()) {
    // The same event twice in one frame is two occurrences.
    int32_t k = 0;
    // The first occurrence of a hash gets k 0 and the second 1, so two equal events in one frame
    // are matched and canceled one by one.
    for (auto& [h, n] : occurrences)
      if (h == r.Hash) k = ++n;
    if (k == 0) occurrences.emplace_back(r.Hash, 0);
    // The payload is copied because the frame's events are cleared below, while the queue is read
    // after the ticks are done.
    std::vector<std::byte> data(events.Data(r), events.Data(r) + r.Size);
    auto found = std::find_if(tracked.begin(), tracked.end(), [&](const TrackedEvent& t) {
      return t.Hash == r.Hash && t.Occurrence == k && t.Type == r.Type && !t.Seen;
    });
    if (found == tracked.end()) {
      queue(DispatchKind::Raise, r.Type, data, r.Id, r.Hash);
      if (verified)
        queue(DispatchKind::Confirm, r.Type, std::move(data), r.Id, r.Hash);
      else
        tracked.push_back({r.Id, r.Hash, k, r.Type, std::move(data), true});
    } else {
      found->Seen = true;
      if (verified) queue(DispatchKind::Confirm, r.Type, std::move(data), r.Id, r.Hash);
    }
  }
  // Predicted occurrences this pass (or the verified frame) no longer raised are taken back.
  for (TrackedEvent& t : tracked)
    if (!t.Seen) queue(DispatchKind::Cancel, t.Type, std::move(t.Data), t.Id, t.Hash);
  if (verified) {
    // The frame is final, so its entries and older ones go. This destroys the vector that tracked
    // refers to, so tracked must not be used afterwards.
    m_tracked.erase(m_tracked.begin(), m_tracked.upper_bound(number));
  } else {
    std::erase_if(tracked, [](const TrackedEvent& t) { return !t.Seen; });
  }
  events.Clear();
}

// Delivers queued events outside the ticks, so their handlers do not run in the middle of a
// simulation step. The queue is moved to a local first: events queued by a handler wait for the
// next flush and do not disturb the loop.
void SessionRunner::FlushEvents() {
  if (m_eventQueue.empty()) return;
  std::vector<QueuedEvent> queue = std::move(m_eventQueue);
  m_eventQueue.clear();
  EventDispatcher& d = SessionCallbacks::Events();
  for (const QueuedEvent& q : queue) {
    switch (q.Kind) {
      case DispatchKind::Raise:
        d.Raise(q.Type, q.Data.data(), q.Info);
        break;
      case DispatchKind::Cancel:
        d.Cancel(q.Type, q.Data.data(), q.Info);
        break;
      case DispatchKind::Confirm:
        d.Confirm(q.Type, q.Data.data(), q.Info);
        break;
    }
  }
}

// ------------------------------------------------------------------------------------------
// Messages from the server

void SessionRunner::HandleMessages() {
  m_communicator->Service();
  std::vector<uint8_t> message;
  // A message can shut the session down, and what follows it is then left unread.
  while (!m_shutdown && m_communicator->Receive(message)) {
    try {
      HandleMessage(message);
    } catch (const FormatError&) {
      // A malformed message from the network is dropped.
    }
  }
}

void SessionRunner::HandleMessage(std::span<const uint8_t> message) {
  const int64_t now = NowMicros();
  switch (Protocol::PeekType(message)) {
    case Protocol::MessageType::GameStart: {
      if (m_started || m_awaitingSnapshot) return;
      Protocol::GameStart m;
      Protocol::Decode(message, m);
      SessionConfig config;
      std::shared_ptr<const void> runtimeConfig;
      // Bad settings end the session, because the game cannot run without them. Catching here also
      // keeps a FormatError from reaching HandleMessages, which would just drop the message.
      try {
        BitStream s(m.SessionConfig);
        config.Serialize(s);
        runtimeConfig = m_game->DecodeRuntimeConfig(m.RuntimeConfig);
        if (!runtimeConfig) throw FormatError("no runtime configuration");
        if (m.PlayerCount > std::min<int32_t>(Protocol::MaxSlots, m_game->GetFrameConfig().PlayerCount))
          throw FormatError("player count out of range");
      } catch (const std::exception& e) {
        Fail(ShutdownCause::NetworkError,
             std::string("The room's game configuration is invalid: ") + e.what());
        return;
      }
      try {
        BeginGame(m.PlayerCount, config, std::move(runtimeConfig));
      } catch (const std::exception& e) {
        Fail(ShutdownCause::SimulationError, std::string("The game could not be set up: ") + e.what());
        return;
      }
      // BeginGame has to come first, because m_config.UpdateFPS is the server's value from then
      // on. The server's tick is moved on by half a round trip, the time the message was on its
      // way.
      m_serverClock = int64_t{m.ServerTick} * kTickUnit +
                      int64_t{m_communicator->RoundTripTimeMs()} * 1000 * m_config.UpdateFPS / 2;
      m_clock = m_serverClock;
      // A late joiner holds frame 0 here and waits for the state of the running game. Verified
      // inputs that arrive meanwhile are kept in m_incoming.
      if (m.LateJoin) {
        m_awaitingSnapshot = true;
        m_snapshotDeadline = now + int64_t{m_config.SnapshotTimeoutSeconds} * kMicrosPerSecond;
      } else {
        m_started = true;
      }
      return;
    }
    case Protocol::MessageType::Snapshot: {
      if (!m_awaitingSnapshot) return;
      Protocol::Snapshot m;
      Protocol::Decode(message, m);
      try {
        if (m.Tick > kMaxSnapshotTick) throw FormatError("the snapshot's frame cannot advance");
        // Untrusted bytes from another client: the frame checks them completely first.
        m_verified->Deserialize(reinterpret_cast<const std::byte*>(m.Bytes.data()), m.Bytes.size());
        if (m_verified->Number() != m.Tick || !m_verified->IsVerified() ||
            m_verified->PlayerCount() != m_playerCount)
          throw FormatError("the snapshot does not match its frame");
      } catch (const std::exception& e) {
        m_awaitingSnapshot = false;
        Fail(ShutdownCause::SnapshotRejected,
             std::string("The snapshot of the running game was rejected: ") + e.what());
        return;
      }
      m_awaitingSnapshot = false;
      m_started = true;
      m_verifiedTick = m_predictedTick = m.Tick;
      m_predicted->CopyFrom(*m_verified);
      // Presence is taken from the snapshot while the input stays empty. RunTick replaces input of
      // the wrong length with zeros until a verified tick brings real values.
      for (int32_t s = 0; s < m_playerCount; ++s)
        m_lastVerified[static_cast<size_t>(s)].Present = m_verified->IsPlayerConnected(s);
      // The snapshot already contains the effect of ticks up to its own, so the next one to run is
      // m.Tick + 1.
      m_incoming.erase(m_incoming.begin(), m_incoming.upper_bound(m.Tick));
      return;
    }
    case Protocol::MessageType::VerifiedInputs: {
      if (!m_started && !m_awaitingSnapshot) return;
      Protocol::VerifiedInputs m;
      Protocol::Decode(message, m);
      // The tick the server should have reached by now. With the clock at 100 and an estimate of
      // 98.4, the clock drops by 1.6 / 16, or 0.1 tick.
      const int64_t estimate = int64_t{m.ServerTick} * kTickUnit +
                               int64_t{m_communicator->RoundTripTimeMs()} * 1000 * m_config.UpdateFPS / 2;
      // Late messages understate the server's clock: take a higher estimate at once, a lower
      // one slowly.
      if (estimate > m_serverClock)
        m_serverClock = estimate;
      else
        m_serverClock -= (m_serverClock - estimate) / 16;
      if (m.Tick > m_verifiedTick) m_incoming[m.Tick] = std::move(m);
      return;
    }
    case Protocol::MessageType::PlayerAdded: {
      Protocol::PlayerAdded m;
      Protocol::Decode(message, m);
      for (LocalPlayer& p : m_localPlayers) {
        if (p.LocalIndex != m.LocalIndex || p.Slot >= 0) continue;
        if (m.Slot < 0 || m.Slot >= m_playerCount) return;  // the session is full
        p.Slot = m.Slot;
        // Sampling starts after the newest tick the clock has asked input for. With the clock's
        // peak at 50, a delay of 2 and verified ticks behind that, the first sampled tick is 53,
        // and earlier ones are not filled in.
        p.LastInputTick = std::max(m_verifiedTick, m_maxClockTick + InputDelay());
        m_peer.LocalPlayerMask |= uint64_t{1} << m.Slot;
      }
      return;
    }
    case Protocol::MessageType::Desync: {
      Protocol::Desync m;
      Protocol::Decode(message, m);
      // Keeps the earliest reported frame; 0 stands for none so far.
      if (m_stats.DesyncFrame == 0 || m.Tick < m_stats.DesyncFrame) m_stats.DesyncFrame = m.Tick;
      Invoke<ChecksumErrorFn>(*this, m.Tick);
      return;
    }
    case Protocol::MessageType::SnapshotRequest: {
      if (!m_started) return;
      Protocol::SnapshotRequest m;
      Protocol::Decode(message, m);
      Protocol::SnapshotData reply;
      reply.RequestId = m.RequestId;
      // The verified frame is sent and not the predicted one, because the receiver has to start
      // from confirmed state; its Snapshot case rejects a frame without the verified flag.
      reply.Tick = m_verifiedTick;
      const std::vector<std::byte> bytes = m_verified->Serialize();
      reply.Bytes.assign(reinterpret_cast<const uint8_t*>(bytes.data()),
                         reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
      SendMessage(Protocol::Encode(reply), true);
      return;
    }
    default:
      return;
  }
}

}  // namespace Simkit
