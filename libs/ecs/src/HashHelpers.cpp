/*
 * Supplies prime sizes for hash tables from a table of ready primes up to 7199369, and by trial
 * division beyond it. ExpandPrime doubles a size and passes the result to GetPrime, so 3 becomes 6
 * and then 7.
 */
#include <Kelvora/Engine/ECS/DataStructures/HashHelpers.hpp>

#include <Kelvora/Engine/ECS/Errors.hpp>

#include <cmath>

namespace Kelvora::Engine::ECS::DataStructures {

const std::array<int, 72> HashHelpers::primes = {
    3,       7,       11,      17,      23,      29,     37,      47,      59,      71,      89,
    107,     131,     163,     197,     239,     293,    353,     431,     521,     631,     761,
    919,     1103,    1327,    1597,    1931,    2333,   2801,    3371,    4049,    4861,    5839,
    7013,    8419,    10103,   12143,   14591,   17519,  21023,   25229,   30293,   36353,   43627,
    52361,   62851,   75431,   90523,   108631,  130363, 156437,  187751,  225307,  270371,  324449,
    389357,  467237,  560689,  672827,  807403,  968897, 1162687, 1395263, 1674319, 2009191, 2411033,
    2893249, 3471899, 4166287, 4999559, 5999471, 7199369};

bool HashHelpers::IsPrime(int candidate) noexcept {
  if ((candidate & 1) != 0) {
    // A composite number has a divisor no greater than its square root; for 49 the limit is 7.
    const auto limit = static_cast<std::int64_t>(std::sqrt(static_cast<double>(candidate)));
    for (std::int64_t divisor = 3; divisor <= limit; divisor += 2) {
      if (candidate % divisor == 0) return false;
    }
    return true;
  }
  return candidate == 2;
}

int HashHelpers::GetPrime(int min) {
  if (min < 0) throw ArgumentException();
  for (const int prime : primes) {
    if (prime >= min) return prime;
  }
  // Above the table, min | 1 starts at an odd number and steps of two keep it odd.
  for (int i = min | 1; i != 0x7FFFFFFF; i += 2) {
    if (IsPrime(i) && (i - 1) % HashPrime != 0) return i;
  }
  return min;
}

int HashHelpers::ExpandPrime(int oldSize) {
  // Unsigned arithmetic keeps the doubling defined past the int range. Once oldSize has reached
  // the cap, a result turned negative by the cast makes GetPrime throw.
  const auto doubled = static_cast<std::uint32_t>(oldSize) * 2u;
  const auto newSize = static_cast<int>(doubled);
  if (doubled > static_cast<std::uint32_t>(MaxPrimeArrayLength) && oldSize < MaxPrimeArrayLength)
    return MaxPrimeArrayLength;
  return GetPrime(newSize);
}

}  // namespace Kelvora::Engine::ECS::DataStructures
