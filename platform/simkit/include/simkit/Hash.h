#pragma once
// Deterministic 64-bit hashes used for checksums, event identity and collection keys.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Simkit {

// Bulk hash for checksums; the same bytes give the same value on every platform.
uint64_t Hash64(const void* data, size_t size, uint64_t seed = 0);

namespace Detail {
constexpr uint64_t Mix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}
// Small keys (collection lookups).
inline uint64_t HashSmall(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ size;
  while (size >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = Mix64(h ^ w);
    p += 8;
    size -= 8;
  }
  if (size != 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, size);
    h = Mix64(h ^ w);
  }
  return h;
}
}  // namespace Detail

}  // namespace Simkit
