#pragma once
// Fixed-size UTF-8 text for components: a 16-bit byte count followed by at most MaxBytes bytes,
// zero-padded so that two equal texts are equal as blocks.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <simkit/Errors.h>

namespace ZibbleRaiders::Simulation {

template <std::uint16_t MaxBytes>
struct FixedText {
  std::uint16_t ByteCount = 0;
  char Bytes[MaxBytes] = {};

  static constexpr std::uint16_t Capacity = MaxBytes;

  // A text longer than MaxBytes does not fit and is an error; use TryCreate to check first.
  static FixedText Create(std::string_view text) {
    FixedText result;
    if (!TryCreate(text, result))
      throw Simkit::InvalidOperationError("Text of " + std::to_string(text.size()) + " bytes exceeds " +
                                          std::to_string(MaxBytes) + " bytes");
    return result;
  }
  static bool TryCreate(std::string_view text, FixedText& out) {
    out = FixedText{};
    if (text.size() > MaxBytes) return false;
    out.ByteCount = static_cast<std::uint16_t>(text.size());
    if (!text.empty()) std::memcpy(out.Bytes, text.data(), text.size());
    return true;
  }

  // The count comes from frame bytes (snapshots), so it is clamped to the storage.
  std::string_view View() const { return {Bytes, ByteCount < MaxBytes ? ByteCount : MaxBytes}; }
  std::string ToString() const { return std::string(View()); }
  bool IsEmpty() const { return ByteCount == 0; }
  friend bool operator==(const FixedText& a, const FixedText& b) { return a.View() == b.View(); }
};

using ItemIdText = FixedText<30>;
static_assert(sizeof(ItemIdText) == 32);

}  // namespace ZibbleRaiders::Simulation
