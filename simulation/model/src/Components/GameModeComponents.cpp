/*
 * Counts down the mode's clock, finds places in the list of capture points and turns score counts
 * into points. The order of the list is the order of the capture points: the next one sits one
 * index further on, and the final entry is the last. For points, the frame overload looks up the
 * config and passes it to the static overload, which does the sum.
 */
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>

#include "Components/ComponentTypes.h"

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>

namespace ZibbleRaiders::Simulation {

// ---- Game mode and scoring ----

void GameModeComponent::UpdateTimeRemaining(Frame& frame) {
  // The clock stops at zero: 0.25 left and a step of 0.5 gives 0, not -0.25.
  TimeRemaining = FPMath::Max(FP::Zero, TimeRemaining - frame.DeltaTime());
}

bool AttackAndDefend::IsLastCapturePoint(Frame& frame, EntityRef capturePoint) const {
  FrameList<EntityRef> points;
  // The empty list has to be refused here, as the index below would otherwise be -1.
  if (!frame.TryResolveList(CapturePointEntities, points) || points.Count() == 0) return false;
  return points[points.Count() - 1] == capturePoint;
}

std::int32_t AttackAndDefend::GetCapturePointIndex(Frame& frame, EntityRef capturePoint) const {
  FrameList<EntityRef> points;
  if (!frame.TryResolveList(CapturePointEntities, points)) return -1;
  for (std::int32_t i = 0; i < points.Count(); ++i)
    if (points[i] == capturePoint) return i;
  return -1;
}

EntityRef AttackAndDefend::FindNextCapturePoint(Frame& frame) const {
  FrameList<EntityRef> points;
  const std::int32_t i = GetCapturePointIndex(frame, CurrentCapturePoint);
  // An unknown current point gives -1 and must stop here, or i + 1 would be 0 and return the first
  // point. With three points, index 1 leads to index 2, and index 2 leads to None.
  if (i < 0 || !frame.TryResolveList(CapturePointEntities, points) || i + 1 >= points.Count())
    return EntityRef::None;
  return points[i + 1];
}

std::int32_t ScoreData::GetCount(ScoreType scoreType) const {
  const auto i = static_cast<std::int32_t>(scoreType);
  // An enumeration can hold a value outside its named ones, so both ends are checked before it is
  // used as an index.
  if (i < 0 || i >= KindCount) Simkit::ThrowArgumentOutOfRange("scoreType", "Score type out of range");
  return ScoreCounts[i];
}

std::int32_t ScoreData::CalculateTotalPoints(const ScoreData& data, const ScoreConfig* scoreConfig) {
  if (scoreConfig == nullptr) return 0;
  // Wraps on overflow (unsigned arithmetic) instead of undefined behaviour.
  std::uint32_t total = 0;
  for (std::int32_t i = 0; i < KindCount; ++i)
    total += static_cast<std::uint32_t>(data.ScoreCounts[i]) *
             static_cast<std::uint32_t>(scoreConfig->GetScorePoints(static_cast<ScoreType>(i)));
  // Negative points survive the unsigned sum: 3 counts at 100 and 1 at -50 wrap modulo 2^32 and
  // convert back to 250.
  return static_cast<std::int32_t>(total);
}

std::int32_t ScoreData::CalculateTotalPoints(Frame& frame, AssetRef<ScoreConfig> scoreConfig) const {
  return CalculateTotalPoints(*this, frame.FindAsset(scoreConfig));
}

std::span<const ComponentType> GameModeComponentTypes() {
  static const ComponentType types[] = {
      ZR_SINGLETON_TYPE(AttackAndDefend),
      ZR_COMPONENT_TYPE(CapturePoint),
      ZR_SINGLETON_TYPE(GameModeComponent),
      ZR_COMPONENT_TYPE(KillAssist),
      ZR_COMPONENT_TYPE(Owner),
      ZR_COMPONENT_TYPE(Player),
      ZR_COMPONENT_TYPE(PlayerLink),
      ZR_COMPONENT_TYPE(ScoreComponent),
      ZR_SINGLETON_TYPE(ScoreConfiguration),
      ZR_COMPONENT_TYPE(ScoreOnKill),
      ZR_COMPONENT_TYPE(Team),
      ZR_SINGLETON_TYPE(TeamDeathmatch),
      ZR_COMPONENT_TYPE(TeamEntity),
      ZR_COMPONENT_TYPE(TeamScoreVictory),
      ZR_SINGLETON_TYPE(Tutorial),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
