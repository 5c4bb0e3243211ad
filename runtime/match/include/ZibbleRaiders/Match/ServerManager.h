#pragma once
// Puts the player into a match: connects to the realtime room service with the player's access
// token, finds or creates a room of the game mode's matchmaking pool (or a custom room by code),
// starts the simulation session, keeps the room hidden once the match is far along, takes the
// match result the server sends (event 123, from the server only) and leaves the match.
//
// Main thread only: the realtime client and the session runner are serviced from UpdateAlways,
// and every continuation runs there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <realtime/RealtimeClient.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/Match/IGameplayManager.h"
#include "ZibbleRaiders/Match/IServerManager.h"
#include "ZibbleRaiders/Match/ServerManagerServices.h"
#include "ZibbleRaiders/Match/SimulationGame.h"
#include "ZibbleRaiders/Settings/ISystem.h"

namespace ZibbleRaiders::Managers {

struct ServerManagerOptions {
  // The realtime service's application settings (application id, version, fixed region or
  // the server "host:port").
  Realtime::AppSettings RealtimeSettings;
  // Test faults of the transport.
  Realtime::TransportFaults Faults;
  int32_t ConnectTimeoutMs = 10000;
  int32_t OperationTimeoutMs = 10000;
  // The engine's clock (microseconds) for offline sessions; the steady clock when not set.
  std::function<int64_t()> EngineClockMicros;
  // The simulation plugin of the room service.
  std::string PluginName = "ZibbleRaidersPlugin";
};

class ServerManager : public IServerManager, public Systems::ISystem, public Systems::IAlwaysUpdatableSystem {
 public:
  ServerManager(std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> identityService,
                std::shared_ptr<IServerManagerServices> services,
                std::shared_ptr<IGameplayManager> gameplayManager, ServerManagerOptions options = {});
  ~ServerManager() override;

  // ISystem: subscribes the plugin-disconnect and session-end callbacks; Destroy lets go of them
  // and of the realtime client.
  void Init() override;
  void Destroy() override;
  // IAlwaysUpdatableSystem: once per frame.
  void UpdateAlways() override;

  Zr::MulticastDelegate<void()>& MatchResultHandled() override { return m_matchResultHandled; }
  bool IsMatchResultHandled() const override { return m_isMatchResultHandled; }
  std::shared_ptr<MatchResult> GetMatchResult() const override { return m_latestMatchResult; }
  void SetMatchResult(const UserReward& reward, int32_t teamId) override;
  PlayParameters GetPlayParameters() const override { return m_playParams; }
  bool OfflineMode() const override { return m_playParams.PlayType == PlayType::PracticeMatch; }
  bool IsInRoom() const override { return Client && Client->InRoom(); }
  bool IsInCustomRoom() const override;
  std::string GetCustomRoomCode() const override;
  std::string GetCurrentRoomName() const override;
  void JoinPracticeMatch() override;
  void JoinRandomRoom(const GameModeDef& mode, std::function<void()> onSuccess,
                      std::function<void(const std::string&)> onFailure) override;
  void JoinCustomRoom(const std::string& roomCode, std::function<void()> onSuccess,
                      std::function<void(const std::string&)> onFailure) override;
  void CreateCustomRoom(const Simulation::RuntimeConfig& config, std::function<void()> onSuccess,
                        std::function<void(const std::string&)> onFailure) override;
  Simkit::SessionRunner* StartSimGame() override;
  void LeaveGame(LeaveGameType type) override;
  void GetRegionList(std::function<void(const std::vector<Realtime::Region>&)> onSuccess,
                     std::function<void()> onFailure) override;

  // Waits for the match result: onResult once it is stored (at once when none is awaited),
  // onTimeout when it does not come in time. Exactly one of the two runs, from UpdateAlways.
  void AwaitMatchResult(int32_t timeoutMs, std::function<void()> onResult, std::function<void()> onTimeout);

  // Handles one realtime custom event: code 123 from the server goes to the match result,
  // everything else (and 123 from a player) is ignored.
  void OnEvent(const Realtime::EventData& event);

  // The realtime client of the current room; none when not in a room.
  static inline std::shared_ptr<Realtime::RealtimeClient> Client;

  Realtime::RoomOptions CreateRoomParams(const Simulation::RuntimeConfig& config,
                                         const std::string& roomName) const;
  // The visibility a random room should have in a verified frame: hidden once the match is
  // too far along, unchanged without a game mode, never visible for a custom room.
  static bool ShouldRoomBeVisible(Simkit::Frame& frame, bool customRoom, bool currentVisibility);

 private:
  using Failure = std::function<void(const std::string&)>;
  void ConnectUsingSettings(PlayParameters playParams, std::function<void()> onSuccess, Failure onFailure);
  void Joined(const std::shared_ptr<Realtime::RealtimeClient>& client, PlayParameters playParams,
              const Realtime::Properties& expected, const std::function<void()>& onSuccess,
              const Failure& onFailure);
  void JoinFailed(const std::string& kind, const std::string& message, bool authentication,
                  const Failure& onFailure);
  void ValidateRoom(const Realtime::RoomInfo& room, const Realtime::Properties& expected);
  void OnMatchResult(const Realtime::EventData& event);
  void OnSessionEnded(Simkit::SessionRunner& runner, Simkit::ShutdownCause cause, const std::string& message);
  void OnPluginDisconnect(Simkit::SessionRunner& runner, const std::string& reason);
  void ForgetSession(bool fromRunnerCallback);
  // What the content check finds wrong for a match of this configuration, empty when nothing.
  std::string MatchContentFault(const Simulation::RuntimeConfig& config) const;
  void UpdateRoomVisibility();
  int32_t RandomSeed();
  std::shared_ptr<Simulation::RuntimeConfig> CopyConfig(const Simulation::RuntimeConfig& config) const;

  std::vector<Simkit::CallbackSubscription> m_disposables;
  int64_t m_matchStartTimeMs = 0;
  std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> m_identityService;
  std::shared_ptr<IServerManagerServices> m_services;
  std::shared_ptr<IGameplayManager> m_gameplayManager;
  std::shared_ptr<MatchResult> m_latestMatchResult;
  Zr::MulticastDelegate<void()> m_matchResultHandled;
  bool m_isMatchResultHandled = true;
  PlayParameters m_playParams;
  bool m_isConnecting = false;
  std::unique_ptr<Simkit::SessionRunner> m_simRunner;

  ServerManagerOptions m_options;
  std::shared_ptr<SimulationGame> m_game;
  // The client of a connect-and-join in progress, and of region-list requests.
  std::shared_ptr<Realtime::RealtimeClient> m_pendingClient;
  std::vector<std::shared_ptr<Realtime::RealtimeClient>> m_regionClients;
  Simkit::CallbackSubscription m_eventSubscription;
  // A session that ended in one of its own callbacks is let go at the next update.
  std::vector<std::unique_ptr<Simkit::SessionRunner>> m_retired;
  bool m_inRunnerUpdate = false;
  struct ResultWait {
    int64_t Deadline;
    std::function<void()> OnResult;
    std::function<void()> OnTimeout;
  };
  std::vector<ResultWait> m_resultWaits;
};

}  // namespace ZibbleRaiders::Managers
