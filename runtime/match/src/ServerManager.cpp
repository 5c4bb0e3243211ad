/*
 * Carries a client from a join request to the end of a match. A join packs its choices into
 * PlayParameters and connects; once in a room, Joined stores the parameters and the client,
 * StartSimGame builds a session runner from them, and LeaveGame or a disconnect callback drops
 * runner and client through ForgetSession. The practice match skips the network part. UpdateAlways
 * has to be called regularly, because it pumps the clients and the runner and completes the waits.
 * The match result arrives as a room event and is published to whoever registered with
 * AwaitMatchResult.
 */
#include "ZibbleRaiders/Match/ServerManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Items/Shared/Encoding.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <Zr/ReflectionJson.h>
#include <fmt/format.h>
#include <realtime/SessionCommunicator.h>

#include "ZibbleRaiders/Events/EventManager.h"

namespace ZibbleRaiders {

const char* ToString(PlayType type) {
  switch (type) {
    case PlayType::PracticeMatch:
      return "PracticeMatch";
    case PlayType::JoinRandomRoom:
      return "JoinRandomRoom";
    case PlayType::JoinCustomRoom:
      return "JoinCustomRoom";
    case PlayType::CreateCustomRoom:
      return "CreateCustomRoom";
  }
  // Reached by a value outside the four cases, such as a bad cast, so logs and error texts still
  // get a printable name.
  return "Unknown";
}

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::Managers {

using Settings::AppConfig;
using Simulation::GameModeState;

namespace {
// Written to the room by its creator and used as the join filter, so both sides of a random join
// must use this same key.
constexpr const char* kPool = "MM-POOL";
// Joined refuses a room without this property, so CreateRoomParams writes it for random and custom
// rooms alike.
constexpr const char* kMapGuid = "MAP-GUID";
constexpr const char* kHideRoom = "HIDE-ROOM";
// Its presence marks a custom room; the readers test for the key and ignore the value.
constexpr const char* kCustomRoom = "CUSTOM-ROOM";
constexpr int32_t kKeepAliveMs = 30000;
constexpr int32_t kStartTimeoutMs = 10000;
// Serves both as the item DefId in reward lists and as the key into DailyLimits.
constexpr const char* kMedals = "item.currency.battlebond";

// Monotonic, so the deadlines in m_resultWaits do not move when the system time is changed. Its
// epoch differs from that of SystemNowMs, and values of the two must not be mixed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// Wall-clock time, used for both ends of the practice match duration: JoinPracticeMatch stores the
// start and LeaveGame subtracts it.
int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The caller should hold the returned pointer for as long as it uses references into the config,
// as JoinRandomRoom does with its game mode.
std::shared_ptr<const AppConfig> RequireAppConfig() {
  auto config = AppConfig::Instance();
  if (!config) throw Zr::InvalidOperationException("AppConfig is missing");
  return config;
}

// Fills the template in place: the hyphens and the 4 stay, an x becomes a hex digit, and y becomes
// one of 8, 9, a or b. A draw of 13 for y gives 13 & 3 = 1, which picks 9.
std::string NewGuid() {
  std::random_device rd;
  std::uniform_int_distribution<int> hex(0, 15);
  std::string s = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
  for (char& c : s) {
    if (c == 'x')
      c = "0123456789abcdef"[hex(rd)];
    else if (c == 'y')
      c = "89ab"[hex(rd) & 3];
  }
  return s;
}

// Turns a property of whatever type into text for the mismatch reports. The bool case has to come
// before the fallback, since std::to_string would print true as 1.
std::string PropertyText(const Realtime::PropertyValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::string>)
          return x;
        else if constexpr (std::is_same_v<X, bool>)
          return x ? "True" : "False";
        else
          return std::to_string(x);
      },
      v);
}

// An empty string counts as blank, because all_of holds on an empty range. The unsigned char
// parameter keeps bytes above 127 from reaching isspace as negative values, which is undefined.
bool IsBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Takes the quantity of the first matching item and does not sum duplicates. A null list and a
// list without medals both give 0, so callers can pass an absent reward straight in.
int32_t MedalsIn(const Items::Shared::Models::ItemList* items) {
  if (items == nullptr) return 0;
  for (const Items::Shared::Models::Item& i : *items)
    if (i.DefId == kMedals) return i.GetQuantity();
  return 0;
}
}  // namespace

ServerManager::ServerManager(
    std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> identityService,
    std::shared_ptr<IServerManagerServices> services, std::shared_ptr<IGameplayManager> gameplayManager,
    ServerManagerOptions options)
    : m_identityService(std::move(identityService)),
      m_services(std::move(services)),
      m_gameplayManager(std::move(gameplayManager)),
      m_options(std::move(options)),
      m_game(std::make_shared<SimulationGame>()) {
  // The checks read the members, as the parameters have already been moved from at this point.
  if (!m_identityService) throw Zr::ArgumentNullException("identityService");
  if (!m_services) throw Zr::ArgumentNullException("services");
  if (!m_gameplayManager) throw Zr::ArgumentNullException("gameplayManager");
}

// Destroy may have been called before; a second run then finds the lists empty and the client
// gone.
ServerManager::~ServerManager() { Destroy(); }

// The callbacks are raised for whichever runner is affected, so the handlers compare it with
// m_simRunner. The lambdas hold a bare this, which Destroy covers by dropping the handles. Calling
// Init twice without Destroy between would subscribe twice.
void ServerManager::Init() {
  m_disposables.push_back(Simkit::SessionCallbacks::SubscribePluginDisconnect(
      [this](Simkit::SessionRunner& r, const std::string& reason) { OnPluginDisconnect(r, reason); }));
  m_disposables.push_back(Simkit::SessionCallbacks::SubscribeShutdown(
      [this](Simkit::SessionRunner& r, Simkit::ShutdownCause cause, const std::string& message) {
        OnSessionEnded(r, cause, message);
      }));
}

void ServerManager::Destroy() {
  // Subscriptions go first, so ending the clients below no longer reaches the session handlers.
  // The pending client is then moved out of its member before it is released: if its failure
  // callback runs, fail finds m_pendingClient empty and does not disconnect it again.
  m_disposables.clear();
  // A connect-and-join still running ends in its failure callback now, while all is alive.
  if (auto pending = std::move(m_pendingClient)) pending.reset();
  m_regionClients.clear();
  m_eventSubscription.Dispose();
  if (Client) {
    Client->Disconnect();
    Client.reset();
  }
}

// ------------------------------------------------------------------------------------------
// Joining

std::shared_ptr<Simulation::RuntimeConfig> ServerManager::CopyConfig(
    const Simulation::RuntimeConfig& config) const {
  // Joins write the map, seed or team into their config, and a private copy keeps those writes out
  // of the shared AppConfig and the caller's object.
  return std::make_shared<Simulation::RuntimeConfig>(config);
}

// The distribution includes both ends, so the upper bound of INT32_MAX - 1 keeps INT32_MAX itself
// from being drawn. The generator is static and shared by all calls, without a lock.
int32_t ServerManager::RandomSeed() {
  static std::mt19937 rng{std::random_device{}()};
  return std::uniform_int_distribution<int32_t>(INT32_MIN, INT32_MAX - 1)(rng);
}

// No client is connected here: the parameters are stored directly, which is what Joined does for
// the online modes. StartSimGame later sees PracticeMatch and runs a local session.
void ServerManager::JoinPracticeMatch() {
  if (m_isConnecting) {
    Zr::LogError("JoinPracticeMatch: Join already in progress");
    return;
  }
  auto app = RequireAppConfig();
  // The start time is taken under the same condition that LeaveGame tests before it reads it, so
  // the duration has a valid start.
  if (!m_services->IsPracticeMatchCompleted()) {
    m_services->OnboardingProgress("PracticeMatch", 20, "Start", 0);
    m_services->SetPracticeMatchStarted(true);
    m_matchStartTimeMs = SystemNowMs();
  }
  m_services->CrashLog("Starting practice match");
  m_playParams = PlayParameters{PlayType::PracticeMatch, {}, CopyConfig(app->PracticeMatchConfig), 0};
  // No server result is due for a practice match, so a wait registered now completes on the next
  // update instead of running into its timeout.
  m_isMatchResultHandled = true;
  m_services->ChangeToGameplayState();
}

// Prepares a private config with a drawn map and seed, then connects. The map counts only if this
// client ends up creating the room; when it joins an existing one, Joined replaces the map with
// the room's. A missing AppConfig throws to the caller, because the connect has not begun and
// onFailure is not yet in play.
void ServerManager::JoinRandomRoom(const GameModeDef& chosen, std::function<void()> onSuccess,
                                   Failure onFailure) {
  if (m_isConnecting) {
    Zr::LogError("JoinRandomRoom: Join already in progress");
    return;
  }
  auto app = RequireAppConfig();
  // New players all meet in one mode.
  const GameModeDef& mode = m_services->GetSkillLevel() == 0 ? app->NewbieGameMode : chosen;
  (void)m_services->SimulationAssets().Find(mode.GameModeConfig.Id);
  auto config = CopyConfig(mode.RuntimeConfig);
  config->Map = mode.Maps.GetRandomMap();
  config->Seed = RandomSeed();
  // -1 stands for no forced team and is turned into team 1; other values pass through unchanged.
  if (config->ForcedPlayerTeam == -1) config->ForcedPlayerTeam = 1;
  ConnectUsingSettings(PlayParameters{PlayType::JoinRandomRoom, {}, config, mode.MatchmakingPool},
                       std::move(onSuccess), std::move(onFailure));
}

// The config comes from AppConfig and gets neither a seed nor a map here; the map is filled in by
// Joined from the room that the code names.
void ServerManager::JoinCustomRoom(const std::string& roomCode, std::function<void()> onSuccess,
                                   Failure onFailure) {
  if (m_isConnecting) {
    Zr::LogError("JoinCustomRoom: Join already in progress");
    return;
  }
  auto app = RequireAppConfig();
  ConnectUsingSettings(
      PlayParameters{PlayType::JoinCustomRoom, roomCode, CopyConfig(app->CustomGameConfig), 0},
      std::move(onSuccess), std::move(onFailure));
}

// The room code is not known yet: it is drawn once the client has connected, and GetCustomRoomCode
// returns it after the join.
void ServerManager::CreateCustomRoom(const Simulation::RuntimeConfig& config, std::function<void()> onSuccess,
                                     Failure onFailure) {
  if (m_isConnecting) {
    Zr::LogError("CreateCustomRoom: Join already in progress");
    return;
  }
  auto copy = CopyConfig(config);
  copy->Seed = RandomSeed();
  ConnectUsingSettings(PlayParameters{PlayType::CreateCustomRoom, {}, copy, 0}, std::move(onSuccess),
                       std::move(onFailure));
}

// An empty roomName means a matchmaking room, which is visible; a named one is hidden and marked
// as custom, so it is entered by its code.
Realtime::RoomOptions ServerManager::CreateRoomParams(const Simulation::RuntimeConfig& config,
                                                      const std::string& roomName) const {
  auto app = AppConfig::Instance();
  Realtime::RoomOptions o;
  o.IsVisible = roomName.empty();
  o.MaxPlayers = config.MaxClients;
  o.Plugins = {m_options.PluginName};
  o.CustomRoomProperties[kHideRoom] = true;
  // Room properties carry signed numbers, so the id is cast here and cast back in Joined. An id of
  // 2^64 - 1 travels as -1 and returns unchanged.
  o.CustomRoomProperties[kMapGuid] = static_cast<int64_t>(config.Map.Id);
  if (!roomName.empty()) o.CustomRoomProperties[kCustomRoom] = true;
  // Times are configured in seconds and sent in milliseconds, 10 becoming 10000. Without an
  // AppConfig the RoomOptions defaults stay in force.
  if (app) {
    o.PlayerTtlMs = app->DeterministicConfig.PlayerTimeToLiveSeconds * 1000;
    o.EmptyRoomTtlMs = app->DeterministicConfig.EmptyRoomTimeToLiveSeconds * 1000;
  }
  o.PublishUserId = true;
  return o;
}

// Returns before the join is finished; the rest runs in callbacks while UpdateAlways services
// m_pendingClient. The outcome goes to onSuccess or onFailure, and that includes Zr exceptions
// thrown during setup, which are caught and sent through fail. The callers check m_isConnecting
// first, as this method does not.
void ServerManager::ConnectUsingSettings(PlayParameters playParams, std::function<void()> onSuccess,
                                         Failure onFailure) {
  m_isConnecting = true;
  // Shared by the copies of succeed and fail held in the various callbacks, so the first outcome
  // silences the later ones, such as a connection error that follows a failed join.
  auto done = std::make_shared<bool>(false);
  // The connect-and-join ends exactly once, whatever the path.
  auto succeed = [this, done, onSuccess](const std::shared_ptr<Realtime::RealtimeClient>&) {
    if (*done) return;
    *done = true;
    // The state is cleared before onSuccess runs, so that callback may start another join.
    // Releasing m_pendingClient does not end the connection, because Joined has stored the client
    // in Client by now.
    m_isConnecting = false;
    m_pendingClient.reset();
    if (onSuccess) onSuccess();
  };
  auto fail = [this, done, onFailure](const std::string& kind, const std::string& message,
                                      bool authentication) {
    if (*done) return;
    *done = true;
    m_isConnecting = false;
    // It is empty when setup failed before the client was made, for example on a missing
    // AppConfig.
    if (m_pendingClient) {
      m_pendingClient->Disconnect();
      m_pendingClient.reset();
    }
    JoinFailed(kind, message, authentication, onFailure);
  };
  try {
    auto app = RequireAppConfig();
    Realtime::AppSettings settings = m_options.RealtimeSettings;
    // A server or region set in the options wins; the region code from the services is consulted
    // only when both are empty. A code that fails validation is cleared, and the connect goes on
    // as if none had been chosen.
    if (settings.Server.empty() && settings.FixedRegion.empty()) {
      std::string code = m_services->RegionCode();
      if (!m_services->ValidateRegionCode(code)) {
        Zr::LogError("Failed to validate region code: " + code);
        code.clear();
      }
      // Empty or "best" lets the service pick the best region.
      if (!code.empty() && code != "best") settings.FixedRegion = code;
    }
    auto client = std::make_shared<Realtime::RealtimeClient>(settings.Protocol, m_options.Faults);
    client->SetTimeouts(m_options.ConnectTimeoutMs, m_options.OperationTimeoutMs);
    Realtime::AuthenticationValues auth;
    auth.AuthType = Realtime::CustomAuthenticationType::Custom;
    auth.PostData["token"] = m_identityService->GetAccessToken().RawToken();
    auth.Parameters["version"] = app->Version;
    auth.Parameters["appId"] = settings.AppIdRealtime;
    Zr::LogInfo("Using custom auth parameters: version:" + app->Version + " appId:" + settings.AppIdRealtime);
    Zr::LogInfo(fmt::format("Connect using settings, FixedRegion:{0} AppVersion:{1} JoinRoomType:{2}",
                            settings.FixedRegion, settings.AppVersion, ToString(playParams.PlayType)));
    // Stored before connecting, so that fail can find the client to disconnect even if an error is
    // reported during the call itself.
    m_pendingClient = client;
    // The callbacks hold the client weakly. A strong pointer in a callback that the client stores
    // would make it own itself and keep it from being freed.
    std::weak_ptr<Realtime::RealtimeClient> weak = client;
    client->ConnectUsingSettings(
        settings, auth,
        [this, weak, playParams, succeed, fail, settings]() {
          auto c = weak.lock();
          if (!c) return;
          const std::string where =
              settings.FixedRegion.empty()
                  ? "Connected to master server '" + settings.Server + "'"
                  : "Connected to master server in region '" + settings.FixedRegion + "'";
          Zr::LogInfo(where + ", UserId: " + c->UserId());
          Realtime::Properties expected;
          // Builds the joined callback for a given set of expected properties. Joined reports
          // trouble by throwing, and the catch turns that into fail, which also disconnects the
          // client.
          auto onJoined = [this, weak, playParams, succeed, fail](Realtime::Properties expectedProps) {
            return [this, weak, playParams, succeed, fail, expectedProps]() {
              auto joined = weak.lock();
              if (!joined) return;
              try {
                Joined(
                    joined, playParams, expectedProps, [succeed, joined] { succeed(joined); }, nullptr);
              } catch (const Zr::Exception& e) {
                fail(e.KindName(), e.Message(), false);
              }
            };
          };
          auto onFailed = [this, fail, playParams](const Realtime::ErrorInfo& e) {
            // A code that is already taken gets its own message and ends the attempt; no second
            // code is drawn.
            if (playParams.PlayType == PlayType::CreateCustomRoom &&
                e.Code == Realtime::ErrorCode::GameIdAlreadyExists) {
              fail("Exception", "Failed to create custom room: GameIdAlreadyExists", false);
              return;
            }
            fail(e.Kind, e.Message, false);
          };
          switch (playParams.PlayType) {
            case PlayType::JoinRandomRoom: {
              Realtime::JoinRandomRoomParams join;
              // The pool is both the filter and a property of the room created when none fits, so
              // the expected properties hold whichever way the room was entered.
              join.ExpectedCustomRoomProperties[kPool] = playParams.MatchmakingPool;
              join.Matchmaking = Realtime::MatchmakingMode::FillRoom;
              Realtime::EnterRoomParams create;
              create.Options = CreateRoomParams(*playParams.RuntimeConfig, {});
              create.Options.CustomRoomProperties[kPool] = playParams.MatchmakingPool;
              create.Options.CustomRoomPropertiesForLobby = {kPool};
              c->JoinRandomOrCreateRoom(join, create, onJoined(join.ExpectedCustomRoomProperties), onFailed);
              return;
            }
            case PlayType::JoinCustomRoom: {
              // By now the client is connected, so going through fail is what disconnects it
              // again.
              if (playParams.JoinRoomCode.empty() || IsBlank(playParams.JoinRoomCode)) {
                fail("AssertionFailedException", "JoinCustomRoom: Room name is empty", false);
                return;
              }
              Realtime::EnterRoomParams p;
              p.RoomName = playParams.JoinRoomCode;
              // Nothing is expected of the room beyond its map property, so the empty set makes
              // Joined skip ValidateRoom.
              c->JoinRoom(p, onJoined({}), onFailed);
              return;
            }
            case PlayType::CreateCustomRoom: {
              Realtime::EnterRoomParams p;
              p.RoomName = RoomCodeHelper::CreateRoomCode(2);
              p.Options = CreateRoomParams(*playParams.RuntimeConfig, p.RoomName);
              // Expects back what was just sent, so a room that comes up with other values is
              // reported.
              c->CreateRoom(p, onJoined(p.Options.CustomRoomProperties), onFailed);
              return;
            }
            // PracticeMatch ends up here, as it has no room to enter.
            default:
              fail("Exception", std::string("Invalid PlayType ") + ToString(playParams.PlayType), false);
              return;
          }
        },
        [fail](const Realtime::ErrorInfo& e) {
          // Authentication failures are told apart only at this stage; errors from entering a room
          // pass false.
          fail(e.Kind, e.Message, e.Code == Realtime::ErrorCode::CustomAuthenticationFailed);
        });
  } catch (const Zr::Exception& e) {
    fail(e.KindName(), e.Message(), false);
  }
}

// Turns an entered room into the current session. The checks that throw come before any member is
// changed, so a refused room leaves the previous Client and m_playParams as they were. The Failure
// parameter is unused, since errors leave as exceptions.
void ServerManager::Joined(const std::shared_ptr<Realtime::RealtimeClient>& client, PlayParameters playParams,
                           const Realtime::Properties& expected, const std::function<void()>& onSuccess,
                           const Failure&) {
  const Realtime::RoomInfo* room = client->CurrentRoom();
  if (room == nullptr) throw Zr::Exception("Failed to join room for unknown reason");
  auto map = room->CustomProperties.find(kMapGuid);
  if (map == room->CustomProperties.end()) throw Zr::Exception("MAP-GUID not found in room properties");
  // A mismatch is reported but does not stop the join.
  if (!expected.empty()) ValidateRoom(*room, expected);
  // A joiner always plays the room's map, not the one it drew.
  if (const auto* id = std::get_if<int64_t>(&map->second))
    playParams.RuntimeConfig->Map.Id = static_cast<uint64_t>(*id);
  else if (const auto* id32 = std::get_if<int32_t>(&map->second))
    playParams.RuntimeConfig->Map.Id = static_cast<uint64_t>(*id32);
  m_playParams = std::move(playParams);
  // An earlier room is left before its client is replaced. The comparison keeps the new client
  // from being disconnected should it already be the current one.
  if (Client && Client != client) Client->Disconnect();
  Client = client;
  Client->SetKeepAliveInBackground(kKeepAliveMs);
  // Only random matches wait for a result from the server. For custom rooms the flag is set at
  // once, so AwaitMatchResult completes on the next update.
  m_isMatchResultHandled = m_playParams.PlayType != PlayType::JoinRandomRoom;
  m_eventSubscription = Client->SubscribeEvent([this](const Realtime::EventData& e) { OnEvent(e); });
  // Comes last, so the callback can already rely on Client, m_playParams and the event
  // subscription.
  onSuccess();
}

// Failed connects and joins are reported here, as one text such as "Exception: MAP-GUID not found
// in room properties". An authentication failure sends its event in addition to the log and the
// callback, and the callback may be null.
void ServerManager::JoinFailed(const std::string& kind, const std::string& message, bool authentication,
                               const Failure& onFailure) {
  if (authentication) EventManager::Send(Events::EventSimCustomAuthenticationFailed::Create(message));
  const std::string text = kind + ": " + message;
  Zr::LogError(text);
  m_services->CrashLog(text);
  if (onFailure) onFailure(text);
}

// Reports each property that is missing or different and carries on, so one call can produce
// several reports. Properties the room has beyond the expected ones are ignored.
void ServerManager::ValidateRoom(const Realtime::RoomInfo& room, const Realtime::Properties& expected) {
  for (const auto& [key, value] : expected) {
    auto it = room.CustomProperties.find(key);
    std::string report;
    if (it == room.CustomProperties.end())
      report = fmt::format("Failed to find expected property {0} from room", key);
    else if (it->second != value)
      report = fmt::format("Expected param {0} values do not match {1} != {2}", key, PropertyText(value),
                           PropertyText(it->second));
    if (report.empty()) continue;
    m_services->RecordNonFatal(report);
    Zr::LogError(report);
  }
}

// Works on a temporary client of its own, so it can run beside a join or a match and several
// requests may overlap. The error detail goes to the log only, as onFailure takes no argument.
void ServerManager::GetRegionList(std::function<void(const std::vector<Realtime::Region>&)> onSuccess,
                                  std::function<void()> onFailure) {
  auto client =
      std::make_shared<Realtime::RealtimeClient>(Realtime::ConnectionProtocol::Udp, m_options.Faults);
  client->SetTimeouts(m_options.ConnectTimeoutMs, m_options.OperationTimeoutMs);
  m_regionClients.push_back(client);
  // The raw pointer serves as an identity for the erase and is not dereferenced. Capturing the
  // shared pointer would let the client's own callback keep it alive.
  auto* raw = client.get();
  auto forget = [this, raw] {
    // Let go of the temporary client once its callback returned.
    std::erase_if(m_regionClients, [raw](const auto& c) { return c.get() == raw; });
  };
  client->GetRegions(
      m_options.RealtimeSettings,
      [onSuccess, forget](const std::vector<Realtime::Region>& regions) {
        if (onSuccess) onSuccess(regions);
        forget();
      },
      [onFailure, forget](const Realtime::ErrorInfo& e) {
        Zr::LogError("Failed to get regions: " + e.Kind + ": " + e.Message);
        if (onFailure) onFailure();
        forget();
      });
}

// ------------------------------------------------------------------------------------------
// Rooms

bool ServerManager::IsInCustomRoom() const {
  // IsInRoom is tested first, as CurrentRoom may be null outside a room.
  return IsInRoom() && Client->CurrentRoom()->CustomProperties.count(kCustomRoom) != 0;
}

// A custom room is created with its code as its name, so the name is what other players enter.
// Outside a custom room the result is empty.
std::string ServerManager::GetCustomRoomCode() const {
  return IsInCustomRoom() ? Client->CurrentRoom()->Name : std::string();
}

std::string ServerManager::GetCurrentRoomName() const {
  return IsInRoom() ? Client->CurrentRoom()->Name : "Offline";
}

// Decides whether matchmaking may still send players in. Custom rooms stay hidden, a frame without
// a game mode keeps the present setting, and the late or finished states close the room. States
// not listed, such as those before the match, leave it open.
bool ServerManager::ShouldRoomBeVisible(Simkit::Frame& frame, bool customRoom, bool currentVisibility) {
  if (customRoom) return false;
  Simulation::GameModeComponent* mode = nullptr;
  if (!frame.TryGetSingleton(mode)) return currentVisibility;
  switch (mode->GameModeState) {
    case GameModeState::WinLose:
    case GameModeState::End:
    case GameModeState::Quit:
    case GameModeState::Overtime:
      return false;
    case GameModeState::Match: {
      const auto* config = frame.FindAsset(mode->GameModeConfig);
      const int32_t openLeft = config != nullptr ? config->RoomOpenTimeLeftSeconds : 0;
      // With 60 seconds configured the room is open at 60 and closed just below it. If the config
      // asset is not found the limit is 0, so the room stays open while any time remains.
      return mode->TimeRemaining >= Simkit::FP::FromInt(openLeft);
    }
    default:
      return true;
  }
}

// Left to the master client, so the clients of a room do not all send the same change. The request
// goes out only when the wanted value differs from the room's, which keeps this quiet although it
// runs on each update.
void ServerManager::UpdateRoomVisibility() {
  if (!m_simRunner || !Client || !Client->IsMasterClient() || !Client->InRoom()) return;
  Simkit::Frame* verified = m_simRunner->Verified();
  if (verified == nullptr) return;
  const Realtime::RoomInfo* room = Client->CurrentRoom();
  const bool visible =
      ShouldRoomBeVisible(*verified, room->CustomProperties.count(kCustomRoom) != 0, room->IsVisible);
  if (visible != room->IsVisible) Client->SetRoomVisible(visible);
}

// The network is serviced first, so what it delivers can reach the runner in the same update.
// Visibility and result waits follow, and so see the state that the runner has left behind.
void ServerManager::UpdateAlways() {
  if (m_pendingClient) {
    // The local copy keeps the client alive through Service, whose callbacks may reset
    // m_pendingClient.
    auto keep = m_pendingClient;
    keep->Service();
  }
  // Walks a copy of the list, because a finished region request erases its entry from
  // m_regionClients. The copy also keeps that client alive until its Service has returned.
  for (auto c : std::vector<std::shared_ptr<Realtime::RealtimeClient>>(m_regionClients)) c->Service();
  if (Client) {
    // Held for the same reason: a callback may end in ForgetSession, which resets Client.
    auto keep = Client;
    keep->Service();
  }
  // Runners retired since the last update are freed here, outside their own Update call. One that
  // is retired during the update below waits for the next pass.
  m_retired.clear();
  if (m_simRunner) {
    // The runner's events may leave the match, which must not free the runner under itself.
    m_inRunnerUpdate = true;
    // Clears the flag in a destructor, so it is also reset when Update throws. Left set, it would
    // keep ForgetSession from freeing runners at once.
    struct Reset {
      bool& Flag;
      ~Reset() { Flag = false; }
    } reset{m_inRunnerUpdate};
    m_simRunner->Update();
  }
  UpdateRoomVisibility();
  const int64_t now = NowMs();
  // Goes by index, since a callback may call AwaitMatchResult and make the vector reallocate. The
  // wait is moved out and erased before its callback runs. With waits A, B and C and B expired,
  // erasing index 1 moves C there, so i is not advanced.
  for (size_t i = 0; i < m_resultWaits.size();) {
    if (m_isMatchResultHandled || now >= m_resultWaits[i].Deadline) {
      ResultWait w = std::move(m_resultWaits[i]);
      m_resultWaits.erase(m_resultWaits.begin() + static_cast<std::ptrdiff_t>(i));
      // An arrived result takes precedence, even when the deadline has passed in the same update.
      if (m_isMatchResultHandled) {
        if (w.OnResult) w.OnResult();
      } else if (w.OnTimeout) {
        w.OnTimeout();
      }
      continue;
    }
    ++i;
  }
}

// ------------------------------------------------------------------------------------------
// Session

Simkit::SessionRunner* ServerManager::StartSimGame() {
  auto app = RequireAppConfig();
  if (!m_playParams.RuntimeConfig) throw Zr::InvalidOperationException("No match was joined");
  const bool online = m_playParams.PlayType != PlayType::PracticeMatch;
  // The simulation takes its content as checked: a fault found here ends the start, never a tick.
  if (const std::string fault = MatchContentFault(*m_playParams.RuntimeConfig); !fault.empty()) {
    const std::string text = "The match content is faulty: " + fault;
    m_services->CrashLog(text);
    // The room was already entered, so it is left as well; otherwise this client would sit in a
    // match that it cannot run.
    if (online) ForgetSession(false);
    throw Zr::InvalidOperationException(text);
  }
  Simkit::SessionStartArgs args;
  args.Game = m_game;
  args.Assets = &m_services->SimulationAssets();
  // The session gets its own immutable copy, so later changes to m_playParams do not reach a
  // running match.
  args.RuntimeConfig = std::make_shared<const Simulation::RuntimeConfig>(*m_playParams.RuntimeConfig);
  args.Config = app->DeterministicConfig;
  args.ClientId = NewGuid();
  // Interpolatable states disabled.
  args.GameFlags = 4;
  const Simkit::AssetDB* assets = args.Assets;
  // The config is copied into the lambda, whereas the assets are captured as a pointer and must
  // outlive the session's use of it.
  const Simulation::RuntimeConfig runtime = *m_playParams.RuntimeConfig;
  args.RegisterSystems = [assets, runtime](Simkit::SystemFactory& f) {
    SimulationGame::RegisterKitSystems(f, *assets, runtime);
  };
  if (online) {
    if (!IsInRoom()) throw Zr::Exception("Failed to start multiplayer game, IsInRoom: false");
    args.Communicator = std::make_unique<Realtime::SessionCommunicator>(Client, true);
    args.DeltaTime = Simkit::DeltaTimeType::Default;
    args.Mode = Simkit::SessionMode::Multiplayer;
    // A room without a size limit plays with every player slot of the frame.
    const int32_t slots = m_game->GetFrameConfig().PlayerCount;
    const int32_t maxPlayers = Client->CurrentRoom()->MaxPlayers;
    // With 6 slots, a room for 4 gives 4 and a room for 10 gives 6, since the frame has no space
    // for more players. A limit of 0 gives all 6.
    args.PlayerCount = maxPlayers > 0 ? std::min(maxPlayers, slots) : slots;
    args.StartTimeoutMs = kStartTimeoutMs;
  } else {
    args.DeltaTime = Simkit::DeltaTimeType::EngineDeltaTime;
    // A clock given in the options replaces the steady clock, which lets the host drive local time
    // itself.
    args.EngineClockMicros = m_options.EngineClockMicros ? m_options.EngineClockMicros : [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    args.Mode = Simkit::SessionMode::Local;
    args.PlayerCount = 1;
  }
  const std::string line =
      fmt::format("Starting {0} game, Map: {1}, ClientId: {2}", online ? "multiplayer" : "offline",
                  m_playParams.RuntimeConfig->Map.Id, args.ClientId);
  Zr::LogInfo(line);
  m_services->CrashLog(line);
  // The old runner is set aside and not destroyed, in case this start was called from inside it.
  // With m_simRunner empty, its late callbacks no longer match and are dropped.
  if (m_simRunner) m_retired.push_back(std::move(m_simRunner));
  m_simRunner = Simkit::SessionRunner::Start(std::move(args));
  return m_simRunner.get();
}

// A tenth of a millisecond on the shipped content: checked at every start, nothing kept.
std::string ServerManager::MatchContentFault(const Simulation::RuntimeConfig& config) const {
  try {
    Simulation::ValidateMatchContent(m_services->SimulationAssets(), config);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Ends the session's hold on runner, events and client, in that order. Callers inside a runner
// callback pass true. m_inRunnerUpdate covers the case where LeaveGame passes false but was itself
// called from an event raised by Update.
void ServerManager::ForgetSession(bool fromRunnerCallback) {
  // A runner that called us back lives on until the next update, out of its own call.
  if (m_simRunner) m_retired.push_back(std::move(m_simRunner));
  if (!fromRunnerCallback && !m_inRunnerUpdate) m_retired.clear();
  m_eventSubscription.Dispose();
  if (Client) {
    Client->Disconnect();
    Client.reset();
  }
}

void ServerManager::OnPluginDisconnect(Simkit::SessionRunner& runner, const std::string& reason) {
  if (m_simRunner.get() != &runner) return;
  const std::string text = "OnPluginDisconnect, Reason:" + reason;
  Zr::LogError(text);
  m_services->CrashLog(text);
  // The session is dropped before the event is sent, so listeners find no runner or client left
  // and may start a new join. A shutdown callback that follows from the same runner fails the
  // comparison with m_simRunner and sends no second event.
  ForgetSession(true);
  EventManager::Send(Events::EventSimGameDisconnected::Create(reason));
}

// A session that ends on its own (a failing tick, a rejected snapshot, a game that never
// started, a lost connection) ends the match for this client with its message.
void ServerManager::OnSessionEnded(Simkit::SessionRunner& runner, Simkit::ShutdownCause cause,
                                   const std::string& message) {
  // Ok is the cause that LeaveGame passes, and LeaveGame sends its own event and cleans up
  // afterwards, so acting on it here would do both twice.
  if (m_simRunner.get() != &runner || cause == Simkit::ShutdownCause::Ok ||
      cause == Simkit::ShutdownCause::ServerDisconnect)
    return;
  const std::string text = std::string("Session ended (") + Simkit::ToString(cause) + "): " + message;
  Zr::LogError(text);
  m_services->CrashLog(text);
  ForgetSession(true);
  EventManager::Send(
      Events::EventSimGameDisconnected::Create(message.empty() ? Simkit::ToString(cause) : message));
}

// Needs a running session. The event goes out first, while runner and client still exist for its
// listeners; then come the shutdown and the cleanup. Its reason is empty, unlike the events for a
// lost session, which carry a text.
void ServerManager::LeaveGame(LeaveGameType type) {
  if (!m_simRunner) Zr::Assert(false, fmt::format("LeaveGameType {0}, game is not running", ToString(type)));
  if (m_playParams.PlayType == PlayType::PracticeMatch && !m_services->IsPracticeMatchCompleted()) {
    // Whole seconds, rounded down: 93700 ms are reported as 93. Skipping and finishing differ in
    // the reported step, but both save the completion.
    const auto seconds = static_cast<int32_t>((SystemNowMs() - m_matchStartTimeMs) / 1000);
    m_services->OnboardingProgress("PracticeMatch", 20,
                                   type == LeaveGameType::UserInitiated ? "Skipped" : "Complete", seconds);
    m_services->SavePracticeMatchCompletion();
  }
  EventManager::Send(Events::EventSimGameDisconnected::Create({}));
  m_simRunner->Shutdown(Simkit::ShutdownCause::Ok);
  ForgetSession(false);
}

const char* ToString(LeaveGameType type) {
  return type == LeaveGameType::UserInitiated ? "UserInitiated" : "MatchEnded";
}

// ------------------------------------------------------------------------------------------
// Match result

void ServerManager::OnEvent(const Realtime::EventData& event) {
  if (event.Code != RelayEventCode::MatchResult) return;
  // Only the server speaks for the match result: a player could grant itself rewards.
  if (event.Sender != 0) {
    Zr::LogWarning("Ignored a match result sent by player " + std::to_string(event.Sender));
    return;
  }
  OnMatchResult(event);
}

// The result is text under parameter 0. If it is absent, not a string or cannot be parsed, the
// flag stays unset, so the waits end in their timeout callbacks.
void ServerManager::OnMatchResult(const Realtime::EventData& event) {
  auto it = event.Parameters.find(0);
  const std::string* text = it == event.Parameters.end() ? nullptr : std::get_if<std::string>(&it->second);
  if (text == nullptr) {
    Zr::LogError("MatchResult data not found");
    return;
  }
  try {
    Items::Shared::Module();
    const auto reward = Zr::Json::FromText<UserReward>(*text, Items::Shared::PlainEncoding());
    if (!reward) throw Zr::FormatException("The match result is not a reward object");
    // Stored before the flag is set and the handlers are invoked, so whoever is notified can read
    // the new result.
    SetMatchResult(*reward, m_gameplayManager->GetLocalTeamId());
    m_isMatchResultHandled = true;
    m_matchResultHandled.Invoke();
  } catch (const std::exception&) {
    Zr::LogError("Failed to parse MatchResult data, json: \n" + *text);
  }
}

// Builds the result aside and publishes it with the last statement, so an exception on the way
// leaves the previous one in place. Parts that the reward lacks stay at 0 or at their defaults.
void ServerManager::SetMatchResult(const UserReward& reward, int32_t teamId) {
  auto result = std::make_shared<MatchResult>();
  result->IsNew = true;
  result->PlayerTeamId = teamId;
  result->MayhemMedalReward = MedalsIn(reward.MatchRewards.get());
  result->BonusMayhemMedalReward = reward.BonusRewards ? MedalsIn(&reward.BonusRewards->Rewards) : 0;
  auto daily = reward.DailyLimits.find(kMedals);
  if (daily != reward.DailyLimits.end()) {
    result->DailyProgress = daily->second.Current;
    result->DailyMax = daily->second.Max;
  }
  // Results follow the order of the services' class list. A class without a level entry is left
  // out, and an entry for an unknown id is ignored.
  for (const std::string& id : m_services->CharacterClassItemIds()) {
    auto level = reward.LevelUpRewards.find(id);
    if (level != reward.LevelUpRewards.end())
      result->AddResult(id, level->second.Level, level->second.Experience);
  }
  m_latestMatchResult = std::move(result);
}

// Only registers the wait; the callbacks come from UpdateAlways, not from this call. At a time of
// 20000 a timeout of 5000 sets the deadline to 25000. If the result is already handled, onResult
// follows on the next update, even with a timeout of 0.
void ServerManager::AwaitMatchResult(int32_t timeoutMs, std::function<void()> onResult,
                                     std::function<void()> onTimeout) {
  m_resultWaits.push_back({NowMs() + timeoutMs, std::move(onResult), std::move(onTimeout)});
}

}  // namespace ZibbleRaiders::Managers
