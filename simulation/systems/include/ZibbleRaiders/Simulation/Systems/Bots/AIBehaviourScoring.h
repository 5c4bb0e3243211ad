#pragma once
// The selection of a better (behaviour, target) pair. Every candidate starts with one factor
// applied; a max-heap hands out the best partial score and only that candidate gets its next
// factor, so the first candidate out of the heap with all factors applied wins. The lazy order
// is part of the result: score functions draw random numbers in evaluation order.

#include <cstdint>
#include <memory>
#include <vector>

#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviour.h>
#include <ZibbleRaiders/Simulation/Utils/MaxHeap.h>

namespace ZibbleRaiders::Simulation {

class AIBehaviourScoring : public ITargetList {
 public:
  static constexpr std::int32_t Capacity = 1024;

  explicit AIBehaviourScoring(const std::vector<const AIBehaviour*>& behaviours);

  // Targets beyond the capacity are left out: the first ones in the behaviour's order compete.
  void Add(EntityRef target) override;

  // The best pair whose full score is above minScore; false (and bestScore all zero) when none.
  // Behaviours whose priority cannot beat minScore are not asked whether they are available.
  bool FindBetterBehaviour(Frame& frame, BotCharacter& bot, FP minScore, AIBehaviourScore& bestScore);

 private:
  struct CompareTargets {
    const AIBehaviourScore* Scores;
    std::int32_t operator()(std::uint16_t a, std::uint16_t b) const {
      const FP sa = Scores[a].Score, sb = Scores[b].Score;
      return sa > sb ? 1 : (sa < sb ? -1 : 0);
    }
  };

  // Applies the first factor and keeps the candidate when it then beats minScore. Candidates
  // beyond the capacity are left out.
  void AddScoreIfBetter(Frame& frame, BotCharacter& bot, std::int32_t behaviourIndex, FP minScore,
                        EntityRef target);

  std::vector<const AIBehaviour*> m_behaviours;
  std::unique_ptr<AIBehaviourScore[]> m_scores;
  std::unique_ptr<std::uint16_t[]> m_heapItems;
  MaxHeap<std::uint16_t, CompareTargets> m_heap;
  std::uint16_t m_scoreCount = 0;
  std::unique_ptr<EntityRef[]> m_targets;
  std::int32_t m_targetCount = 0;
};

}  // namespace ZibbleRaiders::Simulation
