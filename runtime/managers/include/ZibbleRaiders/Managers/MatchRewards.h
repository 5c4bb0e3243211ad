#pragma once
// The rewards the room service's plugin sends each player at the end of a match (event 123), as
// far as the match result reads them. Property names are matched without regard to case and
// unknown ones are ignored.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZibbleRaiders::Managers {

struct RewardItem {
    std::string DefId;
    std::map<std::string, int64_t> Properties;
    // The "quantity" property, 1 when absent.
    int64_t GetQuantity() const;
};

struct DailyLimit {
    int32_t Current = 0;
    int32_t Max = 0;
};

struct LevelReward {
    int32_t Level = 0;
    int32_t Experience = 0;
    std::map<std::string, std::vector<RewardItem>> RewardsByLevel;
};

struct UserReward {
    uint32_t UserId = 0;
    std::vector<RewardItem> MatchRewards;
    // The bonus reward object may be missing.
    std::optional<std::vector<RewardItem>> BonusRewards;
    std::map<std::string, DailyLimit> DailyLimits;
    std::map<std::string, LevelReward> LevelUpRewards;

    // Zr::FormatException for text that is not a reward object.
    static UserReward FromJson(std::string_view text);
};

} // namespace ZibbleRaiders::Managers
