/*
 * Finds the best behaviour and target for a bot without running every score function on every
 * candidate. FindBetterBehaviour collects targets through Add, AddScoreIfBetter runs the first
 * function on each, and those above minScore go into a heap. The top candidate then gets one more
 * function at a time until one has none left. This relies on factors being clamped to 0..1: a
 * positive score can stay or fall, but not rise.
 */
#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviourScoring.h>

namespace ZibbleRaiders::Simulation {

bool AIBehaviour::Evaluate(Frame& frame, BotCharacter& bot, AIBehaviourScore& score) const {
  if (score.FuncIndex < 0 || static_cast<std::size_t>(score.FuncIndex) >= ScoreFunctions.size()) return false;
  const FP factor =
      FPMath::Clamp01(ScoreFunctions[static_cast<std::size_t>(score.FuncIndex)](frame, bot, score.Target));
  score.Score = score.Score * factor;
  ++score.FuncIndex;
  return true;
}

void AIBehaviour::EvaluateAll(Frame& frame, BotCharacter& bot, AIBehaviourScore& score) const {
  while (score.Score > FP::Zero && Evaluate(frame, bot, score)) {}
}

// The heap keeps raw pointers into m_scores and m_heapItems, so both must be declared before
// m_heap: members are built in declaration order, not in the order of this list.
AIBehaviourScoring::AIBehaviourScoring(const std::vector<const AIBehaviour*>& behaviours)
    : m_behaviours(behaviours),
      m_scores(new AIBehaviourScore[Capacity]),
      m_heapItems(new std::uint16_t[Capacity]),
      m_heap(m_heapItems.get(), Capacity, CompareTargets{m_scores.get()}),
      m_targets(new EntityRef[Capacity]) {}

void AIBehaviourScoring::Add(EntityRef target) {
  if (m_targetCount >= Capacity) return;
  m_targets[static_cast<std::size_t>(m_targetCount++)] = target;
}

void AIBehaviourScoring::AddScoreIfBetter(Frame& frame, BotCharacter& bot, std::int32_t behaviourIndex,
                                          FP minScore, EntityRef target) {
  const AIBehaviour& behaviour = *m_behaviours[static_cast<std::size_t>(behaviourIndex)];
  AIBehaviourScore score = behaviour.InitScore(target);
  behaviour.Evaluate(frame, bot, score);
  if (score.Score <= minScore || m_scoreCount >= Capacity) return;
  m_scores[m_scoreCount] = score;
  m_heap.Push(m_scoreCount);
  ++m_scoreCount;
}

bool AIBehaviourScoring::FindBetterBehaviour(Frame& frame, BotCharacter& bot, FP minScore,
                                             AIBehaviourScore& bestScore) {
  m_scoreCount = 0;
  m_heap.Clear();
  for (std::size_t b = 0; b < m_behaviours.size(); ++b) {
    const AIBehaviour& behaviour = *m_behaviours[b];
    if (behaviour.Priority <= minScore || !behaviour.IsAvailable(frame, bot)) continue;
    m_targetCount = 0;
    behaviour.AddTargets(frame, bot, *this);
    for (std::int32_t t = 0; t < m_targetCount; ++t)
      AddScoreIfBetter(frame, bot, static_cast<std::int32_t>(b), minScore,
                       m_targets[static_cast<std::size_t>(t)]);
  }
  bestScore = {};
  if (m_heap.IsEmpty()) return false;
  // A score may change only while its index is out of the heap, which compares through m_scores.
  // Say A has 8 and B has 6: A is popped, a factor of 0.5 makes it 4, and it goes back. B is next,
  // and with no function left it wins with 6.
  for (;;) {
    const std::uint16_t index = m_heap.Pop();
    AIBehaviourScore& candidate = m_scores[index];
    const bool more =
        m_behaviours[static_cast<std::size_t>(candidate.BehaviourIndex)]->Evaluate(frame, bot, candidate);
    bestScore = candidate;
    if (!more) break;
    if (candidate.Score > minScore) m_heap.Push(index);
    if (m_heap.IsEmpty()) break;
  }
  return bestScore.Score > minScore;
}

}  // namespace ZibbleRaiders::Simulation
