/*
 * Hashes a byte range with a seed to 64 bits. Hash64 folds 32-byte stripes into four running sums,
 * merges them, then takes the remaining words and the tail before Mix64 finishes. Input under 32
 * bytes skips the stripe loop; 45 bytes take one stripe, one 8-byte word and a 5-byte tail.
 */
#include "simkit/Hash.h"

#include <cstring>

namespace Simkit {

namespace {
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL, kP3 = 0x165667B19E3779F9ULL;
constexpr uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
inline uint64_t Load(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline uint64_t Round(uint64_t acc, uint64_t w) { return Rotl(acc + w * kP2, 31) * kP1; }
}  // namespace

// Four independent lanes over 32-byte stripes, then a final mix; little-endian word order.
uint64_t Hash64(const void* data, size_t size, uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  const size_t total = size;
  uint64_t a = seed + kP1 + kP2, b = seed + kP2, c = seed, d = seed - kP1;
  while (size >= 32) {
    a = Round(a, Load(p));
    b = Round(b, Load(p + 8));
    c = Round(c, Load(p + 16));
    d = Round(d, Load(p + 24));
    p += 32;
    size -= 32;
  }
  uint64_t h = Rotl(a, 1) + Rotl(b, 7) + Rotl(c, 12) + Rotl(d, 18);
  h = (h ^ Round(0, a)) * kP1 + kP3;
  h = (h ^ Round(0, b)) * kP1 + kP3;
  h = (h ^ Round(0, c)) * kP1 + kP3;
  h = (h ^ Round(0, d)) * kP1 + kP3;
  // The length goes in because the tail is padded with zeros: without it, a trailing zero byte
  // could leave the hash unchanged.
  h += total;
  while (size >= 8) {
    h = Rotl(h ^ Round(0, Load(p)), 27) * kP1 + kP3;
    p += 8;
    size -= 8;
  }
  if (size > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, size);
    h = Rotl(h ^ Round(0, w), 27) * kP1 + kP3;
  }
  return Detail::Mix64(h);
}

}  // namespace Simkit
