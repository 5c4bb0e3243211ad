#pragma once

#include <memory>
#include <vector>

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviour.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviourScoring.h>

namespace ZibbleRaiders::Simulation {

// Bots take the empty places of a match: it adds bot players up to the configured count, spawns
// their characters after a delay through the spawn request a human sends, and every frame
// writes each bot's Input record, which the game reads exactly as it reads a human's. All bot
// state lives in the frame (the Bot component); the behaviours and the scoring here are the same
// on every peer and keep nothing of a bot between frames.
class BotSystem : public Simkit::SystemPerFrame, public ISignalGameModeStateChanged {
 public:
  // Numbered from 0; 255 means none in the Bot component's byte fields.
  static constexpr std::uint8_t None = 255;
  static constexpr std::int32_t MaxBots = 20;

  BotSystem();
  ~BotSystem() override;
  void OnInit(Frame& frame) override;
  void Update(Frame& frame) override;
  // Outside the match and overtime every bot lets go of its controls.
  void GameModeStateChanged(Frame& frame, GameModeState nextState) override;

  // Frees a place for a joining human by removing one bot player; false when there is none.
  static bool TryRemoveBotPlayer(Frame& frame);
  // Player entities (bots included) of the team, and bot players only.
  static std::int32_t CountPlayersInTeam(Frame& frame, std::int32_t team);
  static std::int32_t CountBotsInTeam(Frame& frame, std::int32_t team);

  // In this order: kick, use utility, attack target, enter vehicle, move to capture point, move
  // around.
  const std::vector<std::unique_ptr<AIBehaviour>>& Behaviours() const { return m_behaviours; }
  bool TryGetAIBehaviour(const Bot& bot, const AIBehaviour*& behaviour) const;
  // No behaviour, no target, standing where it is, controls released (the yaw stays).
  static void ResetBehaviour(Frame& frame, BotCharacter& bot);
  // The working record of a bot player whose character lives; false otherwise.
  static bool InitBotData(Frame& frame, EntityRef playerEntity, BotCharacter& bot);

 private:
  void FillRoomWithBots(Frame& frame);
  void UpdateBotSpawning(Frame& frame, EntityRef playerEntity, Bot& bot);
  static void UpdateBotTargetCounts(Frame& frame);
  void UpdateBotAI(Frame& frame, BotCharacter& bot);
  void UpdateBehaviour(Frame& frame, BotCharacter& bot, bool slowUpdate);
  static void UpdateDangerVector(Frame& frame, BotCharacter& bot);
  static void UpdateRotation(Frame& frame, BotCharacter& bot);
  static void StayInSafeArea(Frame& frame, BotCharacter& bot);

  std::vector<std::unique_ptr<AIBehaviour>> m_behaviours;
  std::unique_ptr<AIBehaviourScoring> m_behaviourScoring;
};

}  // namespace ZibbleRaiders::Simulation
