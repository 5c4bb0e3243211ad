#pragma once
// What a bot can do, and how a (behaviour, target) pair is scored: the behaviour's priority
// times each of its score functions clamped to [0, 1]. Every factor is at most 1, so a partial
// score bounds the final one and the selection can apply factors lazily (AIBehaviourScoring).
// Behaviours are system state shared by every bot; what one remembers lives in the bot's Bot
// component.

#include <cstdint>
#include <vector>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/BotCharacter.h>

namespace ZibbleRaiders::Simulation {

struct AIBehaviourScore {
  EntityRef Target{};
  FP Score{};
  std::int32_t BehaviourIndex = 0;
  // Score functions applied so far.
  std::int32_t FuncIndex = 0;
};

class ITargetList {
 public:
  virtual ~ITargetList() = default;
  virtual void Add(EntityRef target) = 0;
};

class AIBehaviour {
 public:
  using ScoreFunction = FP (*)(Frame& frame, BotCharacter& bot, EntityRef target);

  AIBehaviour(FP priority, std::vector<ScoreFunction> scoreFunctions)
      : Priority(priority), ScoreFunctions(std::move(scoreFunctions)) {}
  virtual ~AIBehaviour() = default;
  AIBehaviour(const AIBehaviour&) = delete;
  AIBehaviour& operator=(const AIBehaviour&) = delete;

  FP Priority{};
  std::vector<ScoreFunction> ScoreFunctions;
  // Position in the bot system's behaviour list, set when the system initialises.
  std::int32_t BehaviourIndex = 0;

  // May this bot use the behaviour now.
  virtual bool IsAvailable(Frame& frame, BotCharacter& bot) const = 0;
  virtual void AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const = 0;
  // Decisions, on slow updates while active.
  virtual void SlowUpdate(Frame& frame, BotCharacter& bot) const = 0;
  // Every frame while active.
  virtual void Update(Frame& frame, BotCharacter& bot) const = 0;

  AIBehaviourScore InitScore(EntityRef target) const { return {target, Priority, BehaviourIndex, 0}; }
  // Applies the next score function; false (score unchanged) once all are applied.
  bool Evaluate(Frame& frame, BotCharacter& bot, AIBehaviourScore& score) const;
  // Applies the rest while the score stays above 0: a factor of 0 skips the later ones and their
  // random draws.
  void EvaluateAll(Frame& frame, BotCharacter& bot, AIBehaviourScore& score) const;
};

}  // namespace ZibbleRaiders::Simulation
