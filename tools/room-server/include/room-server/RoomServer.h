#pragma once
// The local realtime room server: authentication by token, rooms with properties and custom
// codes, matchmaking pools, custom events, the input relay that makes frames verified, late-join
// snapshots taken from a peer, checksum comparison and the match-result plugin (event 123).
// It never runs the simulation. It listens on loopback; the client's embedded default starts
// one in-process on a free port, and the zr-room-server executable runs one on its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <realtime/Types.h>

namespace LocalServices {

// Checks the access token a connecting client presents.
class ITokenVerifier {
 public:
  virtual ~ITokenVerifier() = default;
  struct Result {
    bool Valid = false;
    // The account user id (the token's subject) when valid, the reason when not.
    std::string UserId;
    std::string Error;
  };
  virtual Result Verify(const std::string& token) const = 0;
};

// The real verifier: an RS256 access token of the identity service, checked against its public
// key (signature, lifetime and issuer); the user id is the token's subject.
class AccessTokenVerifier : public ITokenVerifier {
 public:
  // `publicKey` in the XML key-value form or PEM; throws when it is no RSA public key.
  AccessTokenVerifier(const std::string& publicKey, std::string issuer);
  ~AccessTokenVerifier() override;
  Result Verify(const std::string& token) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// A verifier for tests: a fixed table of tokens and their user ids.
class StaticTokenVerifier : public ITokenVerifier {
 public:
  void Add(std::string token, std::string userId);
  Result Verify(const std::string& token) const override;

 private:
  std::vector<std::pair<std::string, std::string>> m_tokens;
};

// One player of a finished match as the server saw it: the user id it verified, and 1 when the
// game's result, as every live client of the room reported it, counts the player's slot among
// the winners (0 otherwise, and for every player of a match that ended on the server's timer).
struct MatchPlayer {
  std::string UserId;
  uint32_t PodiumPlacement = 0;
  friend bool operator==(const MatchPlayer&, const MatchPlayer&) = default;
};

// The match-result plugin's call to the items service: who played the finished match goes in;
// what each was granted comes back as the reward JSON of event 123. Players' own claims never
// reach it.
class IMatchRewards {
 public:
  virtual ~IMatchRewards() = default;
  using Rewards = std::map<std::string, std::string>;  // user id -> reward JSON
  // `done` runs exactly once, on any thread; a player it leaves out was granted nothing.
  virtual void GrantMatchRewards(const std::vector<MatchPlayer>& players,
                                 std::function<void(Rewards)> done) = 0;
};

// Posts the result to the items service's "api/match/result" with the room server's key as the
// bearer token (the key is never logged).
std::shared_ptr<IMatchRewards> MakeItemsServiceMatchRewards(const std::string& itemsBaseAddress,
                                                            std::string matchResultKey);

// Test controls of the server.
struct RoomServerFaults {
  // Join and create requests get no answer.
  bool IgnoreJoins = false;
  // Game start requests get no answer.
  bool IgnoreStart = false;
  // The match-result plugin stays silent.
  bool NoMatchResult = false;
};

struct RoomServerOptions {
  std::string Host = "127.0.0.1";
  // 0 takes a free port.
  uint16_t Port = 0;
  // Clients must present this application id ("appId").
  std::string AppId;
  std::vector<std::string> Regions{"eu"};
  // Refuses every connection when not set.
  std::shared_ptr<const ITokenVerifier> Verifier;
  Realtime::TransportFaults Transport;
  RoomServerFaults Faults;
  // The plugin ends a room's match when every client reported the game's result, at the latest
  // after this many seconds of verified ticks.
  int32_t MatchSeconds = 300;
  // Grants the match rewards; without it every player is told that nothing was granted.
  std::shared_ptr<IMatchRewards> MatchRewards;
  // Verified input sets kept for late joiners.
  int32_t HistorySeconds = 60;
  size_t MaxPeers = 256;
  // A connection that has not presented an accepted token by then is dropped, so connections
  // that never authenticate cannot fill the peer table.
  int32_t AuthenticationTimeoutMs = 5000;
};

// The result of a player who was granted nothing (event 123's JSON).
std::string NoRewardsJson(const std::string& userId);

class RoomServer {
 public:
  // Binds at once; std::runtime_error when the address cannot be bound.
  explicit RoomServer(RoomServerOptions options);
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  uint16_t Port() const;
  // One pass: network, ticks of every room, time-outs. Blocks up to waitMs when idle.
  void Service(int waitMs);
  // Services on a thread of its own until Stop.
  void RunInBackground();
  // Closes every connection with a reason ("Server shutting down") and stops the thread.
  void Stop();
  // Closes every connection with the given reason (the clients' plugin-disconnect).
  void DisconnectAll(const std::string& reason);

  // What the tests look at (read them while the server is not running in the background).
  struct Counters {
    int32_t Authenticated = 0;
    int32_t AuthenticationsRefused = 0;
    int32_t UnauthenticatedDropped = 0;
    int32_t ForeignInputDropped = 0;
    int32_t DesyncsReported = 0;
    int32_t MatchResultsSent = 0;
    int32_t SnapshotsForwarded = 0;
  };
  Counters GetCounters() const;

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
};

}  // namespace LocalServices
