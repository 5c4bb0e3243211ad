/*
 * Counts what each player has scored by kind and decides who earns credit when something dies.
 * Additions go through AddPlayerScore, which reports the old and new counter so that listeners can
 * work from the difference. Soldiers' kills are resolved from the kill assist tag, while entities
 * carrying ScoreOnKill pay the player who dealt the damage. Only counts are stored; points are
 * worked out from the score config when asked for.
 */
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/KillAssistSystem.h>

namespace ZibbleRaiders::Simulation {

namespace {

// Follows runtime config to simulation config to score config, giving null if any link is absent.
const ScoreConfig* DefaultScoreConfig(Frame& frame) {
  const auto* runtime = static_cast<const RuntimeConfig*>(frame.Context().RuntimeConfig);
  if (runtime == nullptr) return nullptr;
  const SimulationConfig* settings = frame.FindAsset(runtime->SimulationConfig);
  return settings == nullptr ? nullptr : frame.FindAsset(settings->DefaultScoreConfig);
}

// The driver of a seat entity, as the player that owns it.
EntityRef SeatDriverPlayer(Frame& frame, EntityRef seat) {
  Vehicle* vehicle = nullptr;
  if (!frame.TryGetPointer<Vehicle>(seat, vehicle) || !frame.Exists(vehicle->DriverEntity))
    return EntityRef::None;
  return GetOwningPlayer(frame, vehicle->DriverEntity);
}

void AddAssist(Frame& frame, EntityRef assistant, EntityRef killer) {
  if (frame.Exists(assistant) && assistant != killer)
    ScoreSystem::AddPlayerScore(frame, assistant, ScoreType::VehicleKillAssist, 1);
}

// The game mode has named the winner: the score it was decided on is the match's last. What the
// win/lose and end phases still do (a shot in flight, a soldier bleeding out) counts for nobody,
// so the totals shown with the result agree with the winner.
bool IsMatchDecided(Frame& frame) {
  GameModeComponent* mode = nullptr;
  // Without a game mode the match counts as undecided, so scoring stays open.
  if (!frame.TryGetSingleton(mode)) return false;
  const GameModeState state = mode->GameModeState;
  return state == GameModeState::WinLose || state == GameModeState::End || state == GameModeState::Quit;
}

}  // namespace

void ScoreSystem::AddPlayerScore(Frame& frame, EntityRef playerEntity, ScoreType scoreType,
                                 std::int32_t count) {
  ScoreComponent* score = nullptr;
  const auto kind = static_cast<std::int32_t>(scoreType);
  // The kind is used as an array index below, so it is range-checked here. An entity without a
  // ScoreComponent is ignored.
  if (count == 0 || kind < 0 || kind >= ScoreData::KindCount ||
      !frame.TryGetPointer<ScoreComponent>(playerEntity, score) || IsMatchDecided(frame))
    return;
  std::int32_t& counter = score->Score.ScoreCounts[kind];
  const std::int32_t prev = counter;
  // Wraps instead of overflowing.
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(prev) + static_cast<std::uint32_t>(count));
  const std::int32_t current = counter;
  std::int32_t teamId = 0;
  // A player without a team keeps the new count, but neither the event nor the signal is sent.
  if (!TryGetTeamId(frame, playerEntity, teamId)) return;
  frame.Events().Raise<EventPlayerScoreUpdated>(playerEntity, teamId, score->Score, scoreType, count);
  frame.Signal(&ISignalPlayerScoreUpdated::PlayerScoreUpdated, playerEntity, scoreType, prev, current);
}

const ScoreConfig* ScoreSystem::GetScoreConfig(Frame& frame) {
  ScoreConfiguration* configuration = nullptr;
  // An existing ScoreConfiguration decides alone: if its asset is not found the result is null,
  // not the default.
  if (frame.TryGetSingleton<ScoreConfiguration>(configuration))
    return frame.FindAsset(configuration->PlayerScoreConfig);
  return DefaultScoreConfig(frame);
}

std::int32_t ScoreSystem::CalculatePoints(Frame& frame, ScoreType scoreType, std::int32_t count) {
  const ScoreConfig* config = GetScoreConfig(frame);
  return config == nullptr ? 0 : config->GetScorePoints(scoreType) * count;
}

// Credits the tagging player, who may differ from the source of the final damage, and returns that
// player or None. Victims on team 0 and victims without a live tag score nothing. If A tagged the
// victim and B, not its owner, dealt the last damage, A gets Kill and HazardKill. If the victim's
// owner dealt it, A gets Kill and AssistedSuicide.
EntityRef ScoreSystem::ResolveKillScore(Frame& frame, const DamageInfo& damageInfo) {
  const EntityRef victim = damageInfo.TargetEntity;
  EntityRef killer{};
  if (GetTeamId(frame, victim) == 0 || !KillAssistSystem::CheckKillAssist(frame, victim, killer))
    return EntityRef::None;
  AddPlayerScore(frame, killer, ScoreType::Kill, 1);
  if (CapturePointSystem::IsEntityOnAnyCapturePoint(frame, victim))
    AddPlayerScore(frame, killer, ScoreType::ObjectiveKill, 1);

  const bool isSource = killer == damageInfo.SourcePlayer;
  const EntityRef victimOwner = GetOwningPlayer(frame, victim);
  // Crew mates are rewarded only when the tagging player also dealt the final damage.
  if (isSource) CheckAndAddVehicleAssistScore(frame, killer);
  // At most one extra kind.
  if (frame.Exists(victimOwner) && victimOwner == damageInfo.SourcePlayer)
    AddPlayerScore(frame, killer, ScoreType::AssistedSuicide, 1);
  else if (!isSource)
    AddPlayerScore(frame, killer, ScoreType::HazardKill, 1);
  else if (damageInfo.DamageType == DamageType::Kick)
    AddPlayerScore(frame, killer, ScoreType::MeleeKill, 1);
  return killer;
}

// Finds who shares the killer's vehicle through one level of the parent and child links. A killer
// piloting a child entity brings an assist to the parent's driver; a killer piloting the parent
// brings one to the driver of each child. AddAssist leaves out empty seats and the killer.
void ScoreSystem::CheckAndAddVehicleAssistScore(Frame& frame, EntityRef killerPlayer) {
  Player* player = nullptr;
  Character* character = nullptr;
  if (!frame.TryGetPointer<Player>(killerPlayer, player) ||
      !frame.TryGetPointer<Character>(player->ControlledCharacter, character))
    return;
  const EntityRef vehicle = character->PilotedVehicle;
  if (!frame.Exists(vehicle)) return;
  Child* child = nullptr;
  Parent* parent = nullptr;
  if (frame.TryGetPointer<Child>(vehicle, child)) {
    AddAssist(frame, SeatDriverPlayer(frame, child->ParentEntity), killerPlayer);
  } else if (frame.TryGetPointer<Parent>(vehicle, parent)) {
    FrameList<EntityRef> children;
    if (!frame.TryResolveList(parent->ChildEntities, children)) return;
    // Copied first: a score handler may change the list.
    std::vector<EntityRef> seats(children.begin(), children.end());
    for (const EntityRef seat : seats) AddAssist(frame, SeatDriverPlayer(frame, seat), killerPlayer);
  }
}

void ScoreSystem::EntityDied(Frame& frame, DamageInfo& damageInfo) {
  ScoreOnKill* onKill = nullptr;
  if (!frame.TryGetPointer<ScoreOnKill>(damageInfo.TargetEntity, onKill) ||
      !frame.Exists(damageInfo.SourcePlayer))
    return;
  const std::int32_t team = GetTeamId(frame, damageInfo.TargetEntity);
  // Destroying something neutral or on the source's own team earns nothing.
  if (team != 0 && team != damageInfo.SourceTeamId)
    AddPlayerScore(frame, damageInfo.SourcePlayer, onKill->ScoreType, 1);
}

void ScoreSystem::PlayerEntityCreated(Frame& frame, EntityRef playerEntity) {
  // AddPlayerScore drops scores for entities without this component, so it has to be set when the
  // player entity appears.
  frame.Set<ScoreComponent>(playerEntity, ScoreComponent{});
}

void ScoreSystem::ResetMap(Frame& frame) {
  // Zeroes the counters directly, so no score signal reaches the team totals.
  for (auto [entity, score] : frame.Filter<ScoreComponent>()) *score = ScoreComponent{};
}

}  // namespace ZibbleRaiders::Simulation
