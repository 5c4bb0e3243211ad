#pragma once
// The server's match result as the match-end screen reads it. The screens do not see the match
// session, so the composition root hands it over through this port.
#include <cstdint>
#include <memory>

#include "Zr/Reflection.h"

namespace ZibbleRaiders::UI::MatchRewards {

struct MatchResultSummary {
  bool IsNew = false;
  std::int32_t PlayerTeamId = 0;
  std::int32_t MayhemMedalReward = 0;
  std::int32_t BonusMayhemMedalReward = 0;
};

class IMatchResultSource {
 public:
  virtual ~IMatchResultSource() = default;
  // The last match's result; none after the practice match or before any match.
  virtual std::shared_ptr<const MatchResultSummary> GetMatchResult() const = 0;
  // The result has been shown: it is no longer new.
  virtual void MarkSeen() = 0;
  static void Reflect(Zr::ClassBuilder<IMatchResultSource>& c) {
    c.Name("ZibbleRaiders.UI.MatchRewards.IMatchResultSource").Interface();
  }
};

}  // namespace ZibbleRaiders::UI::MatchRewards
