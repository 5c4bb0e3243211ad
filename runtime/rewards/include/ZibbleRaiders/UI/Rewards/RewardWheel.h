#pragma once
// How the reward wheel fills its slots: every `interval`-th slot and a share of the others show a
// valuable item, the rest run through the shuffled cheap items; both pools are read cyclically,
// their positions running on across spins.
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace ZibbleRaiders::UI::RewardWheel {

// Fisher-Yates over the generator; arrays shorter than 2 stay as they are.
template <class T, class Random>
void ShuffleArray(std::vector<T>& array, Random& random) {
  for (std::size_t n = array.size(); n >= 2; --n) {
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    std::swap(array[pick(random)], array[n - 1]);
  }
}

template <class T>
class WheelSlotFill {
 public:
  WheelSlotFill(std::vector<T> cheap, std::vector<T> valuable, std::int32_t intervalOfValuableItems = 4,
                float chanceForCheapSlotToBeValuable = 0.15f)
      : m_cheap(std::move(cheap)),
        m_valuable(std::move(valuable)),
        m_interval(intervalOfValuableItems),
        m_chance(chanceForCheapSlotToBeValuable) {}

  // The item of slot i. Neither pool may be empty when it is drawn from.
  template <class Random>
  const T& Next(std::int32_t slot, Random& random) {
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const float r = unit(random);
    const bool valuable =
        m_cheap.empty() || (!m_valuable.empty() && m_interval > 0 && slot % m_interval == 0) || r < m_chance;
    if (valuable && !m_valuable.empty()) return m_valuable[m_valuableIndex++ % m_valuable.size()];
    return m_cheap[m_cheapIndex++ % m_cheap.size()];
  }
  // The cyclic positions in the two pools, kept by the wheel so that they run on across spins.
  std::pair<std::size_t, std::size_t> Positions() const noexcept { return {m_cheapIndex, m_valuableIndex}; }
  void SetPositions(std::size_t cheap, std::size_t valuable) noexcept {
    m_cheapIndex = cheap;
    m_valuableIndex = valuable;
  }
  // Every slot of a wheel of `slots`.
  template <class Random>
  std::vector<T> Fill(std::int32_t slots, Random& random) {
    std::vector<T> out;
    for (std::int32_t i = 0; i < slots; ++i) out.push_back(Next(i, random));
    return out;
  }

 private:
  std::vector<T> m_cheap;
  std::vector<T> m_valuable;
  std::int32_t m_interval;
  float m_chance;
  std::size_t m_cheapIndex = 0;
  std::size_t m_valuableIndex = 0;
};

}  // namespace ZibbleRaiders::UI::RewardWheel
