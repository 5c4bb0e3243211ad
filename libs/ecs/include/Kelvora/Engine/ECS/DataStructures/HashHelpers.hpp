#pragma once
// Prime sizes for the hash dictionary's arrays and buckets.
#include <array>
#include <cstdint>

namespace Kelvora::Engine::ECS::DataStructures {

class HashHelpers {
public:
    static constexpr int HashPrime = 101;
    static constexpr int MaxPrimeArrayLength = 0x7FEFFFFD;

    static const std::array<int, 72> primes;

    static bool IsPrime(int candidate) noexcept;
    // The smallest table prime at least `min`, searched beyond the table when needed.
    static int GetPrime(int min);
    // About twice `oldSize`, rounded up to a prime, capped at MaxPrimeArrayLength.
    static int ExpandPrime(int oldSize);
};

} // namespace Kelvora::Engine::ECS::DataStructures
