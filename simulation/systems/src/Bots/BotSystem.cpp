/*
 * Runs the computer players: it adds them to the match, spawns their characters and turns their
 * decisions into the same kind of input a human player has. Each tick counts who targets whom,
 * then gathers a bot's components and updates it. Costly choices such as switching behaviour wait
 * for a slow update on a random interval, while the active behaviour, turning and hazard avoidance
 * run every tick the bot has control. Later steps overwrite the movement set by earlier ones, so
 * their order decides which concern wins. OnInit must run before the first update.
 */
#include <ZibbleRaiders/Simulation/Systems/Bots/BotSystem.h>

#include <bit>
#include <string>

#include <physics/Physics3D.h>
#include <simkit/Profiler.h>

#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviours.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIUtil.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>
#include <ZibbleRaiders/Simulation/Utils/FPMathUtils.h>

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

namespace {

// The spawn countdown runs in UpdateTimer above this, apart from the slow-update timer.
const FP kSpawnTimerOffset = FP::FromInt(1000);
// RotationSwipe above this is a pause timer.
const FP kRotationPause = FP::FromInt(1000);
const FP kLookAhead = FP::FromInt(5);
// Scales the summed push away from danger zones, which is small by itself because it shrinks with
// distance.
const FP kDangerWeight = FP::FromInt(10);
// Rolled once per slow update while the bot has no behaviour, so an idle bot looks around now and
// then.
const FP kIdleTurnChance = FP::FromRaw(13107);  // 0.2
constexpr std::int32_t kGroundSearchSize = 20;
constexpr std::int8_t kMaxSlowUpdateCount = 127;
// States in which the bot may steer. UpdateBotAI compares them as flags, so a controllable state
// combined with another one, such as Run with Downed, still takes control away.
const CharacterState kControllableStates =
    CharacterState::Idle | CharacterState::Run | CharacterState::Jump | CharacterState::InVehicle;

bool IsPlaying(Frame& frame) {
  GameModeComponent* mode = nullptr;
  // A frame without a game mode counts as playing, so bots also run where no match state is kept.
  return !frame.TryGetSingleton(mode) || mode->GameModeState == GameModeState::Match ||
         mode->GameModeState == GameModeState::Overtime;
}

// The bot players in filter order; copied out, since spawning and the behaviours create entities.
std::int32_t CollectBots(Frame& frame, EntityRef (&bots)[BotSystem::MaxBots]) {
  std::int32_t count = 0;
  // A block of 64 at a time: nothing here changes the frame.
  auto filter = frame.Filter<Player, Bot>();
  decltype(filter)::Block block;
  Player* players;
  Bot* botRecords;
  // Set bits in the mask mark the used slots of the block, and clearing the lowest one moves to
  // the next: a mask of binary 1010 yields slots 1 and 3. The limit on count keeps writes inside
  // the array.
  while (filter.NextBlock(block, players, botRecords))
    for (std::uint64_t bits = block.Mask; bits != 0 && count < BotSystem::MaxBots; bits &= bits - 1)
      bots[count++] = block.Entity(static_cast<std::uint32_t>(std::countr_zero(bits)));
  return count;
}

// The look-ahead point: where the bot will be in a moment at its speed, at most 5 ahead.
FPVector3 LookAheadPoint(Frame& frame, const BotCharacter& bot) {
  const EntityRef moving =
      frame.Exists(bot.Character->PilotedVehicle) ? bot.Character->PilotedVehicle : bot.Entity;
  // A body that is missing counts as standing still, so the point is then the bot's own position.
  const Physics::PhysicsBody3D* body = frame.Find<Physics::PhysicsBody3D>(moving);
  const FPVector3 velocity = body != nullptr ? body->Velocity : FPVector3::Zero;
  return bot.Position() + FPVector3::ClampMagnitude(velocity, kLookAhead);
}

// Every bot of the team holds a different configuration while the list has enough.
AssetRef<BotPlayerConfig> PickConfig(Frame& frame, const BotMatchConfig& lineUp, std::int32_t team,
                                     EntityRef newBot) {
  const auto& list = lineUp.GetBotConfigsForTeam(team);
  if (list.empty()) return {};
  constexpr std::int32_t kMaxChoices = 64;
  AssetRef<BotPlayerConfig> storage[kMaxChoices];
  UnsafeList<AssetRef<BotPlayerConfig>> left(storage, kMaxChoices);
  for (const auto& config : list)
    if (!left.IsFull()) left.Add(config);
  // Strikes out what team mates already hold. The new bot is passed over because its own
  // configuration is still being chosen.
  for (auto [entity, player, bot] : frame.Filter<Player, Bot>()) {
    (void)player;
    if (entity != newBot && GetTeamId(frame, entity) == team) left.Remove(bot->Config);
  }
  if (!left.IsEmpty()) return left[frame.RNG().Next(0, left.Count())];
  // With more bots than configurations nothing is left over, so repeats are allowed and the whole
  // list is drawn from.
  return list[static_cast<std::size_t>(frame.RNG().Next(0, static_cast<std::int32_t>(list.size())))];
}

// The smallest index no other bot holds; bot 0 is a bot like any other.
std::uint8_t FreeBotIndex(Frame& frame, EntityRef newBot) {
  bool used[BotSystem::MaxBots] = {};
  for (auto [entity, player, bot] : frame.Filter<Player, Bot>()) {
    (void)player;
    // The bound keeps an index outside the table from writing past the array.
    if (entity != newBot && bot->BotIndex < BotSystem::MaxBots) used[bot->BotIndex] = true;
  }
  for (std::int32_t i = 0; i < BotSystem::MaxBots; ++i)
    if (!used[i]) return static_cast<std::uint8_t>(i);
  throw Simkit::InvalidOperationError("Free Bot Index not found");
}

}  // namespace

BotSystem::BotSystem() : Simkit::SystemPerFrame("BotSystem") {
  // The position in this list becomes the BehaviourIndex stored in each Bot, so the order must
  // stay the same for the length of a match.
  m_behaviours.push_back(std::make_unique<AIBehaviour_Kick>(FP::FromInt(200)));
  m_behaviours.push_back(std::make_unique<AIBehaviour_UseUtility>(FP::FromInt(200)));
  m_behaviours.push_back(std::make_unique<AIBehaviour_AttackTarget>(FP::FromInt(100)));
  m_behaviours.push_back(std::make_unique<AIBehaviour_EnterVehicle>(FP::FromInt(50)));
  m_behaviours.push_back(std::make_unique<AIBehaviour_MoveToCapturePoint>(FP::FromInt(2)));
  m_behaviours.push_back(std::make_unique<AIBehaviour_MoveAround>(FP::One));
}

BotSystem::~BotSystem() = default;

// Numbers the behaviours by position and builds the scorer over plain pointers to them. The
// objects stay owned by m_behaviours, so entries must not be removed while the scorer lives.
void BotSystem::OnInit(Frame& /*frame*/) {
  std::vector<const AIBehaviour*> behaviours;
  for (std::size_t i = 0; i < m_behaviours.size(); ++i) {
    m_behaviours[i]->BehaviourIndex = static_cast<std::int32_t>(i);
    behaviours.push_back(m_behaviours[i].get());
  }
  m_behaviourScoring = std::make_unique<AIBehaviourScoring>(behaviours);
}

void BotSystem::Update(Frame& frame) {
  if (!IsPlaying(frame)) return;
  EntityRef bots[MaxBots];
  // Adding players and requesting spawns is limited to verified frames; the thinking below runs in
  // predicted ones as well.
  if (frame.IsVerified()) {
    // At most one bot joins in every ten ticks, so an empty room fills gradually.
    if (frame.Number() % 10 == 0) FillRoomWithBots(frame);
    const std::int32_t count = CollectBots(frame, bots);
    for (std::int32_t i = 0; i < count; ++i) {
      Player* player = nullptr;
      Bot* bot = nullptr;
      if (frame.TryGetPointer<Player>(bots[i], player) && frame.TryGetPointer<Bot>(bots[i], bot) &&
          !frame.Exists(player->ControlledCharacter))
        UpdateBotSpawning(frame, bots[i], *bot);
    }
  }
  UpdateBotTargetCounts(frame);
  // Collected here for every frame, since the list above is made in verified frames alone and bots
  // may have spawned since.
  const std::int32_t count = CollectBots(frame, bots);
  for (std::int32_t i = 0; i < count; ++i) {
    // A new record for each bot keeps one bot's items and pointers from carrying over to the next.
    BotCharacter bot{};
    if (InitBotData(frame, bots[i], bot)) UpdateBotAI(frame, bot);
  }
}

void BotSystem::GameModeStateChanged(Frame& frame, GameModeState nextState) {
  if (nextState == GameModeState::Match || nextState == GameModeState::Overtime) return;
  for (auto [entity, bot] : frame.Filter<Bot>()) {
    (void)entity;
    // Update stops outside Match and Overtime, so whatever a bot was holding would stay held if it
    // were not let go here.
    AIUtil::ResetInput(frame, bot->Input);
  }
}

std::int32_t BotSystem::CountPlayersInTeam(Frame& frame, std::int32_t team) {
  std::int32_t count = 0;
  for (auto [entity, player] : frame.Filter<Player>()) {
    (void)player;
    count += GetTeamId(frame, entity) == team ? 1 : 0;
  }
  return count;
}

std::int32_t BotSystem::CountBotsInTeam(Frame& frame, std::int32_t team) {
  std::int32_t count = 0;
  for (auto [entity, player, bot] : frame.Filter<Player, Bot>()) {
    (void)player;
    (void)bot;
    count += GetTeamId(frame, entity) == team ? 1 : 0;
  }
  return count;
}

bool BotSystem::TryRemoveBotPlayer(Frame& frame) {
  // The team to thin out: the forced one, else the one with more bots (team 2 on a tie).
  std::int32_t team = GetRuntimeConfig(frame).ForcedPlayerTeam;
  // A forced team may hold no bots, in which case the search below finds nobody and the method
  // returns false.
  if (team == 0) {
    const std::int32_t bots1 = CountBotsInTeam(frame, 1), bots2 = CountBotsInTeam(frame, 2);
    if (bots1 == 0 && bots2 == 0) return false;
    team = bots1 > bots2 ? 1 : 2;
  }
  // Preference: a bot without a character, then a downed one, then the first.
  EntityRef chosen[3] = {};
  for (auto [entity, player, bot] : frame.Filter<Player, Bot>()) {
    (void)bot;
    if (GetTeamId(frame, entity) != team) continue;
    const Character* character = frame.Find<Character>(player->ControlledCharacter);
    const std::int32_t rank =
        !frame.Exists(player->ControlledCharacter)
            ? 0
            : (character != nullptr && character->State == CharacterState::Downed ? 1 : 2);
    if (!chosen[rank].IsValid()) chosen[rank] = entity;
  }
  for (const EntityRef bot : chosen)
    if (bot.IsValid()) {
      // Removal waits until the filter loop has ended, so entities are not deleted while they are
      // being walked.
      PlayerSystem::RemovePlayerEntity(frame, bot);
      return true;
    }
  return false;
}

bool BotSystem::TryGetAIBehaviour(const Bot& bot, const AIBehaviour*& behaviour) const {
  // An index past the end stands for no behaviour and gives null, so callers need no separate
  // check for None.
  behaviour = bot.BehaviourIndex < m_behaviours.size() ? m_behaviours[bot.BehaviourIndex].get() : nullptr;
  return behaviour != nullptr;
}

// Puts the bot back to having no goal: the target position becomes its own position and the input
// is released. It clears the target, so a new one must be set after this call.
void BotSystem::ResetBehaviour(Frame& frame, BotCharacter& bot) {
  Bot& b = *bot.Bot;
  b.BehaviourIndex = None;
  b.BehaviourSlowUpdateCount = 0;
  b.Target = EntityRef::None;
  b.TargetPosition = bot.Position();
  AIUtil::ResetInput(frame, b.Input);
}

void BotSystem::FillRoomWithBots(Frame& frame) {
  const RuntimeConfig& runtime = GetRuntimeConfig(frame);
  // Without a line-up the match has no bots.
  const BotMatchConfig* lineUp = frame.FindAsset(runtime.BotMatchConfig);
  if (lineUp == nullptr) return;
  const std::int32_t players = frame.Count<Player>();
  // Adds one player per call while the room is too small or the teams are uneven. With a minimum
  // of 6 and a maximum of 10, 4 against 3 gets another bot and 4 against 4 does not. Reaching
  // either upper limit stops it regardless of balance.
  if (players >= Input::MaxCount || players >= runtime.MaxPlayerCount ||
      (players >= runtime.MinPlayerCount && CountPlayersInTeam(frame, 1) == CountPlayersInTeam(frame, 2)))
    return;
  const EntityRef entity = PlayerSystem::CreatePlayerEntity(frame);
  Bot bot{};
  bot.BehaviourIndex = None;
  bot.WaypointIndex = None;
  bot.PrevWaypointIndex = None;
  // The new entity must already have its team, because the choice depends on it. The Bot component
  // is added last, once configuration and index are settled.
  bot.Config = PickConfig(frame, *lineUp, GetTeamId(frame, entity), entity);
  bot.BotIndex = FreeBotIndex(frame, entity);
  frame.Add<Bot>(entity, bot);
}

void BotSystem::UpdateBotSpawning(Frame& frame, EntityRef playerEntity, Bot& bot) {
  const BotPlayerConfig* config = frame.FindAsset(bot.Config);
  if (config == nullptr) return;
  const BotAIParameters& ai = config->AIParameters;
  // A value at or below the offset means no countdown is running, as in the first tick after a
  // death. A delay of 3 is stored as 1003 and runs down to 1000.
  if (bot.UpdateTimer <= kSpawnTimerOffset) {
    bot.UpdateTimer = kSpawnTimerOffset + frame.RNG().Next(ai.SpawnDelayMin, ai.SpawnDelayMax);
    ScoreComponent score{};
    // Dying often costs time: with an increase of 0.5, four deaths add 2 to the delay.
    if (ai.SpawnDelayIncreasePerDeath > FP::Zero && frame.TryGet<ScoreComponent>(playerEntity, score))
      bot.UpdateTimer += ai.SpawnDelayIncreasePerDeath * score.Score.GetCount(ScoreType::Death);
  }
  bot.UpdateTimer -= frame.DeltaTime();
  if (bot.UpdateTimer > kSpawnTimerOffset) return;

  RequestSpawnCommand spawn;
  spawn.ClassConfig = config->Class;
  if (const ClassConfig* classConfig = frame.FindAsset(config->Class)) {
    spawn.Weapon = classConfig->DefaultWeapon;
    spawn.Utility = classConfig->DefaultUtility;
  }
  // The overrides come after the class defaults so that they win; a missing override asset leaves
  // the default in place.
  if (const WeaponConfig* weapon = frame.FindAsset(config->WeaponConfigOverride))
    spawn.Weapon = weapon->WeaponPrototype;
  if (const WeaponConfig* utility = frame.FindAsset(config->UtilityConfigOverride))
    spawn.Utility = utility->WeaponPrototype;
  if (!config->Hats.empty())
    spawn.HatItemId = config->Hats[static_cast<std::size_t>(
        frame.RNG().Next(0, static_cast<std::int32_t>(config->Hats.size())))];
  // The request a human's client sends, checked the same way.
  spawn.ExecuteForPlayerEntity(frame, playerEntity);
  bot.Target = EntityRef::None;
  bot.WaypointIndex = None;
  bot.PrevWaypointIndex = None;
  bot.PrevMoveType = 0;
  // Leaves the countdown range. If the request produced no character, the next call starts a new
  // delay; if it did, the bot's first controlled tick is a slow update.
  bot.UpdateTimer = FP::Zero;
}

// Counts afresh from the targets left by the previous tick, so TargetedByCount scores against a
// fixed picture while bots switch. Old counts are set to zero first, or entities no longer
// targeted would keep theirs.
void BotSystem::UpdateBotTargetCounts(Frame& frame) {
  for (auto [entity, targeted] : frame.Filter<TargetedByBots>()) {
    (void)entity;
    targeted->TargetedCount = 0;
  }
  EntityRef bots[MaxBots];
  const std::int32_t count = CollectBots(frame, bots);
  for (std::int32_t i = 0; i < count; ++i) {
    const EntityRef target = frame.Get<Bot>(bots[i]).Target;
    // Targets that are gone, and those on the bot's own team, do not count as being pursued.
    if (!frame.Exists(target) || GetTeamId(frame, target) == GetTeamId(frame, bots[i])) continue;
    TargetedByBots* targeted = nullptr;
    if (!frame.TryGetPointer<TargetedByBots>(target, targeted)) {
      frame.Add<TargetedByBots>(target);
      targeted = frame.GetPointer<TargetedByBots>(target);
    }
    ++targeted->TargetedCount;
  }
}

// Collects what the bot code needs for one tick and returns false when the player has no complete
// character or configuration, so the bot is skipped. Items are optional: their pointers stay null
// if missing.
bool BotSystem::InitBotData(Frame& frame, EntityRef playerEntity, BotCharacter& bot) {
  Player* player = nullptr;
  if (!frame.TryGetPointer<Player>(playerEntity, player) ||
      !frame.TryGetPointer<Character>(player->ControlledCharacter, bot.Character) ||
      !frame.TryGetPointer<Transform3D>(player->ControlledCharacter, bot.Transform) ||
      !frame.TryGetPointer<Bot>(playerEntity, bot.Bot))
    return false;
  bot.Config = frame.FindAsset(bot.Bot->Config);
  if (bot.Config == nullptr) return false;
  bot.Entity = player->ControlledCharacter;
  bot.PlayerEntity = playerEntity;
  bot.Settings = &GetSimulationConfig(frame);
  // While driving, the bot uses the vehicle's loadout instead of its own, so weapon and utility
  // are those of the vehicle.
  const EntityRef owner =
      frame.Exists(bot.Character->PilotedVehicle) ? bot.Character->PilotedVehicle : bot.Entity;
  Loadout* loadout = nullptr;
  if (frame.TryGetPointer<Loadout>(owner, loadout)) {
    if (frame.TryGetPointer<Weapon>(loadout->WeaponEntity, bot.Weapon))
      bot.WeaponEntity = loadout->WeaponEntity;
    if (frame.TryGetPointer<Weapon>(loadout->UtilityEntity, bot.Utility))
      bot.UtilityEntity = loadout->UtilityEntity;
  }
  return true;
}

void BotSystem::UpdateBotAI(Frame& frame, BotCharacter& bot) {
  Bot& b = *bot.Bot;
  const BotAIParameters& ai = bot.Config->AIParameters;
  AIUtil::CarryButtons(frame, b.Input);
  // Kicking, diving, ragdolled, downed or grabbing: hands off, and a slow update once back.
  if ((bot.Character->State & ~kControllableStates) != CharacterState::None ||
      bot.Character->State == CharacterState::None) {
    // A timer at zero makes the first tick after regaining control a slow update, so the bot picks
    // a goal at once.
    b.UpdateTimer = FP::Zero;
    AIUtil::ResetInput(frame, b.Input);
    return;
  }
  // Read before the behaviour runs, because a behaviour may press or release jump itself.
  const bool jumpWasDown = b.Input.Jump.IsDown();
  b.UpdateTimer -= frame.DeltaTime();
  const bool slowUpdate = b.UpdateTimer <= FP::Zero;
  if (slowUpdate) {
    b.UpdateTimer = frame.RNG().Next(ai.UpdateIntervalMin, ai.UpdateIntervalMax);
    // Done before UpdateBehaviour, whose scoring reads these settings. They are not loaded on the
    // ticks in between, so code that runs every tick must not count on them.
    AIUtil::LoadItemSettings(frame, bot);
  }

  UpdateBehaviour(frame, bot, slowUpdate);
  if (slowUpdate) {
    UpdateDangerVector(frame, bot);
    // A random jump is held for one slow-update interval.
    if (jumpWasDown)
      AIUtil::SetButton(frame, b.Input.Jump, false);
    else if (AIUtil::RandomChance(frame, ai.RandomJumpChance))
      AIUtil::SetButton(frame, b.Input.Jump, true);
  }
  UpdateRotation(frame, bot);
  // Runs last so that getting away from danger replaces the movement a behaviour has just set.
  StayInSafeArea(frame, bot);
}

void BotSystem::UpdateBehaviour(Frame& frame, BotCharacter& bot, bool slowUpdate) {
  Bot& b = *bot.Bot;
  if (slowUpdate) {
    const AIBehaviour* current = nullptr;
    FP currentScore = FP::Zero;
    // The score stays zero when there is no behaviour, it is no longer available or its target is
    // gone; such a behaviour is dropped below.
    if (TryGetAIBehaviour(b, current) && current->IsAvailable(frame, bot) && frame.Exists(b.Target)) {
      AIBehaviourScore score = current->InitScore(b.Target);
      current->EvaluateAll(frame, bot, score);
      currentScore = score.Score;
    }
    bool switched = false;
    AIBehaviourScore best{};
    // Keeps the bot from flickering between goals. A switch resets the count, which this same slow
    // update raises to 1, so with a delay of 3 the next change can come three slow updates later.
    // The cheap count test is first and spares the scoring.
    if (b.BehaviourSlowUpdateCount >= bot.Config->AIParameters.BehaviourChangeDelay &&
        m_behaviourScoring->FindBetterBehaviour(frame, bot, currentScore, best)) {
      // Must come before the new values are stored, since it clears behaviour, target and aim
      // target.
      ResetBehaviour(frame, bot);
      b.BehaviourIndex = static_cast<std::uint8_t>(best.BehaviourIndex);
      b.Target = best.Target;
      AimTarget aimTarget{};
      if (frame.TryGet<AimTarget>(b.Target, aimTarget)) b.Input.AimTargetId = aimTarget.Id;
      switched = true;
    }
    // A worthless behaviour is dropped even inside the change delay. The count restarts with it,
    // so its replacement has to wait the delay out.
    if (!switched && currentScore <= FP::Zero && current != nullptr) ResetBehaviour(frame, bot);

    const AIBehaviour* active = nullptr;
    if (TryGetAIBehaviour(b, active))
      active->SlowUpdate(frame, bot);
    else if (AIUtil::RandomChance(frame, kIdleTurnChance))
      b.TargetRotation = FP::FromInt(frame.RNG().Next(0, 360));
    // Stops at the largest value of a signed byte; wrapping to a negative one would block changes
    // of behaviour for a long time.
    if (b.BehaviourSlowUpdateCount < kMaxSlowUpdateCount) ++b.BehaviourSlowUpdateCount;
  }
  // Looked up again because the slow part may have switched or cleared the behaviour.
  const AIBehaviour* active = nullptr;
  if (TryGetAIBehaviour(b, active)) active->Update(frame, bot);
}

void BotSystem::UpdateDangerVector(Frame& frame, BotCharacter& bot) {
  Bot& b = *bot.Bot;
  b.DangerVector = FPVector3::Zero;
  // Cleared before the roll, so a bot that fails it ignores danger zones until its next slow
  // update.
  if (!AIUtil::RandomChance(frame, bot.Config->AIParameters.DangerAvoidance)) return;
  const FPVector3 ahead = LookAheadPoint(frame, bot);
  const std::int32_t team = GetTeamId(frame, bot.PlayerEntity);
  for (auto [entity, zone, transform] : frame.Filter<AIDangerZone, Transform3D>()) {
    // The bot's own zones, neutral ones and the enemy's; a team mate's zone is safe.
    const std::int32_t zoneTeam = GetTeamId(frame, entity);
    if (GetOwningPlayer(frame, entity) != bot.PlayerEntity && zoneTeam != 0 && zoneTeam == team) continue;
    const FPVector3 d = ahead - transform->Position;
    const FP q = d.X * d.X + d.Y * d.Y + d.Z * d.Z;
    // Dividing by the squared distance gives a push of length 1/distance: 2 away gives 0.5 and 4
    // away gives 0.25, or 5 and 2.5 after weighting. Exactly at the centre there is no direction,
    // and the test avoids a division by zero.
    if (q < zone->Radius * zone->Radius && q > FP::Zero) b.DangerVector += d / q;
  }
  b.DangerVector *= kDangerWeight;
}

void BotSystem::UpdateRotation(Frame& frame, BotCharacter& bot) {
  Bot& b = *bot.Bot;
  const BotAIParameters& ai = bot.Config->AIParameters;
  // RotationSwipe has two uses: from 1000 up it is a pause running down to 1000, below that it is
  // the signed number of degrees turned in this sweep. A sweep distance must therefore stay under
  // 1000.
  if (b.RotationSwipe >= kRotationPause) {
    b.RotationSwipe -= frame.DeltaTime();
    if (b.RotationSwipe > kRotationPause) return;
    b.RotationSwipe = FP::Zero;
  }
  const FP yaw = b.Input.RotationX();
  const FP remaining = FPMath::Abs(FPMathUtils::DeltaAngle(yaw, b.TargetRotation));
  // Large turns go faster and slow down near the end. With 90 linear, a factor of 3 and 60 degrees
  // left, the speed is 270 degrees per second.
  const FP speed = ai.RotationSpeedLinear + ai.RotationSpeedExp * remaining;
  const FP turned = FPMathUtils::MoveTowardsAngle(yaw, b.TargetRotation, frame.DeltaTime() * speed);
  b.Input.SetRotationX(turned);
  // Turns come in sweeps with short stops, as a thumb on a screen makes them.
  b.RotationSwipe += FPMathUtils::DeltaAngle(yaw, turned);
  // Turning back takes away from the sum, so small corrections to both sides do not bring on a
  // pause.
  if (FPMath::Abs(b.RotationSwipe) >= ai.RotationSwipeDistance)
    b.RotationSwipe = kRotationPause + ai.RotationSwipeDelay;
}

void BotSystem::StayInSafeArea(Frame& frame, BotCharacter& bot) {
  Input& input = bot.Bot->Input;
  // The first of three rules in rising priority: danger zones, then the safe zone, then harmful
  // ground. Each one that applies replaces the movement set before it.
  if (bot.Bot->DangerVector != FPVector3::Zero) input.SetMoveVectorWS(bot.Bot->DangerVector);
  const FPVector3 ahead = LookAheadPoint(frame, bot);
  if (const ZoneMapPrototype* safe = AIUtil::GetSafeZoneMap(frame)) {
    FPVector3 nearest{};
    // Heads for the nearest safe spot as soon as the look-ahead point leaves the zone, before the
    // bot itself does. If no such spot is found, the movement stays as it was.
    if (!safe->GetZoneValue(ahead) && safe->FindNearestSetValue(ahead, nearest))
      input.SetMoveVectorWS(nearest - ahead);
  }
  const ZRMap* map = GetFrameMap(frame);
  const TerrainPalette* palette = map != nullptr ? frame.FindAsset(map->TerrainPalette) : nullptr;
  // Ends here when there is no ground data or the ground ahead does no damage, which also saves
  // the search below.
  if (palette == nullptr ||
      palette->GetGroundType(map->GetGroundTypeIndex(ahead)).DamagePerSecond <= FP::Zero)
    return;
  const Int2 cell = ZRMap::WorldPosToMapPos(ahead);
  Int2 nearest{};
  bool found = false;
  {
    Simkit::ProfilerSample sample("ZRMap.FindNearest");
    found = ZRMap::FindNearest(
        *map, *palette, cell,
        [](const TerrainGroundType& ground) { return ground.DamagePerSecond <= FP::Zero; }, nearest,
        kGroundSearchSize);
  }
  // Converts the step between cells into a direction, with map y becoming world Z: from cell (10,
  // 4) to (12, 3) the bot moves along (2, 0, -1). Without harmless ground in reach the earlier
  // movement stands.
  if (found)
    input.SetMoveVectorWS({FP::FromInt(nearest.x - cell.x), FP::Zero, FP::FromInt(nearest.y - cell.y)});
}

}  // namespace ZibbleRaiders::Simulation
