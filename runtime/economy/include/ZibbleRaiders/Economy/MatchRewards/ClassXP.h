#pragma once
// The experience line of a class card: locked, "MAX", or a tally up to the experience gained.
#include <cstdint>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/Routine.h>
#include <Engine/UI/Text.h>

namespace ZibbleRaiders::UI::MatchRewards {

class ClassXP final : public Zr::Engine::Behaviour {
 public:
  // The lock icon shows exactly when locked, the text exactly when not ("MAX" at the top
  // level, else "+ 0 XP" until the tally runs).
  void Init(std::int32_t totalExp, bool isMaxLevel, bool locked);
  // Counts the text up to the total; ends at once when locked or the total is 0.
  Zr::Engine::Routine RewardSequence();
  // 5 * (1 - e^(-exp / 10000)) seconds: long gains approach five seconds; 0 for none.
  static float CalculateTallyDuration(std::int32_t exp);

  static void Reflect(Zr::ClassBuilder<ClassXP>& c);

 private:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_expText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_lockIcon;
  std::int32_t m_totalExp = 0;
  bool m_locked = false;
};

}  // namespace ZibbleRaiders::UI::MatchRewards
