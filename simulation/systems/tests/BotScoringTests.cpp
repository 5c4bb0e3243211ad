// The lazy selection of a (behaviour, target) pair, with behaviours whose factors come from a
// table: which factors run, who wins, ties, and the bounds of the candidate pool.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviourScoring.h>

namespace ZibbleRaiders::Simulation {
namespace {

// Factor values by (target index, function number); every call is logged.
std::map<std::pair<std::int32_t, std::int32_t>, FP> g_factors;
std::vector<std::pair<std::int32_t, std::int32_t>> g_calls;
std::vector<std::int32_t> g_availabilityAsked;

template <std::int32_t N>
FP Factor(Frame& /*frame*/, BotCharacter& /*bot*/, EntityRef target) {
  g_calls.emplace_back(target.Index, N);
  const auto it = g_factors.find({target.Index, N});
  return it == g_factors.end() ? FP::One : it->second;
}

class TableBehaviour final : public AIBehaviour {
 public:
  TableBehaviour(std::int32_t id, FP priority, std::int32_t factors, std::vector<std::int32_t> targets)
      : AIBehaviour(priority, Functions(factors)), m_id(id), m_targets(std::move(targets)) {}
  bool IsAvailable(Frame& /*frame*/, BotCharacter& /*bot*/) const override {
    g_availabilityAsked.push_back(m_id);
    return true;
  }
  void AddTargets(Frame& /*frame*/, BotCharacter& /*bot*/, ITargetList& targets) const override {
    for (const std::int32_t t : m_targets) targets.Add(EntityRef{t, 1});
  }
  void SlowUpdate(Frame& /*frame*/, BotCharacter& /*bot*/) const override {}
  void Update(Frame& /*frame*/, BotCharacter& /*bot*/) const override {}

 private:
  static std::vector<ScoreFunction> Functions(std::int32_t count) {
    const ScoreFunction all[] = {&Factor<0>, &Factor<1>, &Factor<2>};
    return std::vector<ScoreFunction>(all, all + count);
  }
  std::int32_t m_id;
  std::vector<std::int32_t> m_targets;
};

struct Selection {
  std::vector<std::unique_ptr<TableBehaviour>> Behaviours;
  std::unique_ptr<AIBehaviourScoring> Scoring;
  Frame FrameStub;
  BotCharacter Bot{};

  explicit Selection(std::vector<std::unique_ptr<TableBehaviour>> behaviours)
      : Behaviours(std::move(behaviours)) {
    std::vector<const AIBehaviour*> list;
    for (std::size_t i = 0; i < Behaviours.size(); ++i) {
      Behaviours[i]->BehaviourIndex = static_cast<std::int32_t>(i);
      list.push_back(Behaviours[i].get());
    }
    Scoring = std::make_unique<AIBehaviourScoring>(list);
    g_calls.clear();
    g_availabilityAsked.clear();
  }
  bool Find(FP minScore, AIBehaviourScore& best) {
    return Scoring->FindBetterBehaviour(FrameStub, Bot, minScore, best);
  }
};

FP F(const char* text) { return FP::FromString(text); }

// (priority, number of factors, targets) per behaviour.
std::vector<std::unique_ptr<TableBehaviour>> Make(
    std::initializer_list<std::tuple<int, int, std::vector<std::int32_t>>> specs) {
  std::vector<std::unique_ptr<TableBehaviour>> out;
  std::int32_t id = 0;
  for (const auto& [priority, factors, targets] : specs) {
    out.push_back(std::make_unique<TableBehaviour>(id++, FP::FromInt(priority), factors, targets));
  }
  return out;
}

TEST(GameBotScoring, BehavioursThatCannotBeatTheCurrentScoreAreNotAsked) {
  Selection s(Make({{200, 1, {1}}, {100, 1, {2}}, {50, 1, {3}}, {2, 0, {4}}, {1, 0, {5}}}));
  g_factors = {{{1, 0}, FP::Zero}, {{2, 0}, F("0.4")}};
  AIBehaviourScore best{};
  // Only the two priorities above 60 compete; the 200 one drops out on its first factor.
  EXPECT_FALSE(s.Find(FP::FromInt(60), best));
  EXPECT_EQ(g_availabilityAsked, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(best.Score, FP::Zero);
  EXPECT_EQ(best.Target, EntityRef{});
  // Without a current behaviour the 50 wins over the 100 at 0.4.
  EXPECT_TRUE(s.Find(FP::Zero, best));
  EXPECT_EQ(best.BehaviourIndex, 2);
  EXPECT_EQ(best.Score, FP::FromInt(50));
  EXPECT_EQ(best.FuncIndex, 1);
}

TEST(GameBotScoring, FactorsAreAppliedOnlyToTheCandidateOnTop) {
  // Three attack-like candidates with three factors each.
  Selection s(Make({{100, 3, {1, 2, 3}}}));
  g_factors = {
      {{1, 0}, F("0.9")}, {{1, 1}, F("0.1")}, {{2, 0}, F("0.5")}, {{3, 0}, FP::Zero}, {{2, 2}, F("0.8")}};
  AIBehaviourScore best{};
  ASSERT_TRUE(s.Find(FP::Zero, best));
  EXPECT_EQ(best.Target.Index, 2);
  EXPECT_EQ(best.Score, FP::FromInt(100) * F("0.5") * F("0.8"));
  // First factors of all three; then 1 (90) drops to 9; 2 (50) takes its remaining two; 3 never
  // entered the heap, so its later factors never ran.
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{1, 0}, {2, 0}, {3, 0},
                                                                       {1, 1}, {2, 1}, {2, 2}};
  EXPECT_EQ(g_calls, expected);
}

TEST(GameBotScoring, EqualScoresGoToTheCandidateAddedFirst) {
  Selection s(Make({{100, 1, {7, 8}}, {100, 0, {9}}}));
  g_factors.clear();
  AIBehaviourScore best{};
  ASSERT_TRUE(s.Find(FP::Zero, best));
  EXPECT_EQ(best.Target.Index, 7);
  // A behaviour without factors scores its priority: the move-around fallback.
  Selection fallback(Make({{1, 0, {5}}}));
  ASSERT_TRUE(fallback.Find(FP::Zero, best));
  EXPECT_EQ(best.Score, FP::One);
  EXPECT_FALSE(fallback.Find(FP::One, best)) << "not better than a current score of 1";
}

TEST(GameBotScoring, MoreTargetsThanThePoolHoldsAreLeftOutNotFatal) {
  std::vector<std::int32_t> many;
  for (std::int32_t i = 1; i <= AIBehaviourScoring::Capacity + 200; ++i) many.push_back(i);
  Selection s(Make({{100, 1, many}}));
  g_factors = {{{AIBehaviourScoring::Capacity + 100, 0}, FP::One}};
  for (std::int32_t i = 1; i <= AIBehaviourScoring::Capacity; ++i) g_factors[{i, 0}] = F("0.5");
  AIBehaviourScore best{};
  ASSERT_TRUE(s.Find(FP::Zero, best));
  // The first targets in the behaviour's order compete; the one past the pool does not.
  EXPECT_EQ(best.Target.Index, 1);
  EXPECT_EQ(best.Score, FP::FromInt(50));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
