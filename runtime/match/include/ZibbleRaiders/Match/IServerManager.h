#pragma once
// Rooms, the match session and the match result, as the match flow sees them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <Zr/Delegate.h>

#include <ZibbleRaiders/Items/Shared/ResponseBodies.h>

namespace Simkit {
class SessionRunner;
}
namespace Realtime {
struct Region;
}

namespace ZibbleRaiders {

struct GameModeDef;

enum class PlayType : int32_t {
  PracticeMatch = 0,
  JoinRandomRoom = 1,
  JoinCustomRoom = 2,
  CreateCustomRoom = 3
};
const char* ToString(PlayType type);

struct PlayParameters {
  ZibbleRaiders::PlayType PlayType = PlayType::PracticeMatch;
  // The room to join for JoinCustomRoom, else empty.
  std::string JoinRoomCode;
  // Always a private copy; shared with the copies GetPlayParameters hands out.
  std::shared_ptr<Simulation::RuntimeConfig> RuntimeConfig;
  // Only JoinRandomRoom uses it.
  int32_t MatchmakingPool = 0;
};

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::Managers {

// The rewards the room service's plugin sends each player at the end of a match (event 123), in
// the items wire model's plain encoding.
using UserReward = Items::Shared::ResponseBodies::UserReward;

enum class LeaveGameType : int32_t { UserInitiated = 0, MatchEnded = 1 };
const char* ToString(LeaveGameType type);

class IServerManager {
 public:
  class MatchResult {
   public:
    struct ResultData {
      int32_t LevelAfter = 0;
      int32_t ExpAfter = 0;
    };
    bool IsNew = true;
    int32_t PlayerTeamId = 0;
    int32_t MayhemMedalReward = 0;
    int32_t BonusMayhemMedalReward = 0;
    int32_t DailyProgress = 0;
    int32_t DailyMax = 0;
    std::map<std::string, ResultData> CharacterResults;

    void AddResult(const std::string& characterItemId, int32_t newLevel, int32_t newExp) {
      CharacterResults[characterItemId] = ResultData{newLevel, newExp};
    }
  };

  virtual ~IServerManager() = default;

  // Raised after a received result has been stored.
  virtual Zr::MulticastDelegate<void()>& MatchResultHandled() = 0;
  // False only while a result is awaited.
  virtual bool IsMatchResultHandled() const = 0;
  virtual std::shared_ptr<MatchResult> GetMatchResult() const = 0;
  virtual void SetMatchResult(const UserReward& reward, int32_t teamId) = 0;
  virtual PlayParameters GetPlayParameters() const = 0;
  virtual bool OfflineMode() const = 0;
  virtual bool IsInRoom() const = 0;
  virtual bool IsInCustomRoom() const = 0;
  // The room's name in a custom room, else empty.
  virtual std::string GetCustomRoomCode() const = 0;
  // "Offline" outside a room.
  virtual std::string GetCurrentRoomName() const = 0;
  virtual void JoinPracticeMatch() = 0;
  virtual void JoinRandomRoom(const GameModeDef& mode, std::function<void()> onSuccess,
                              std::function<void(const std::string&)> onFailure) = 0;
  virtual void JoinCustomRoom(const std::string& roomCode, std::function<void()> onSuccess,
                              std::function<void(const std::string&)> onFailure) = 0;
  virtual void CreateCustomRoom(const Simulation::RuntimeConfig& config, std::function<void()> onSuccess,
                                std::function<void(const std::string&)> onFailure) = 0;
  virtual Simkit::SessionRunner* StartSimGame() = 0;
  virtual void LeaveGame(LeaveGameType type) = 0;
  virtual void GetRegionList(std::function<void(const std::vector<Realtime::Region>&)> onSuccess,
                             std::function<void()> onFailure) = 0;
};

// Codes of the room service's custom events that the client handles.
struct RelayEventCode {
  static constexpr uint8_t MatchResult = 123;
};

}  // namespace ZibbleRaiders::Managers
