#pragma once
// A 128-bit identifier written as 36-character hyphenated text ("0f8fad5b-d9cb-469f-a165-70867728950e").
// Text is read in either letter case and always written in lower case.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ZibbleRaiders::Items::Shared {

class Guid {
 public:
  constexpr Guid() noexcept = default;
  explicit constexpr Guid(const std::array<std::uint8_t, 16>& bytes) noexcept : m_bytes(bytes) {}

  // A random (version 4) identifier.
  static Guid NewGuid();
  // Nothing for text that is not the 36-character hyphenated form.
  static std::optional<Guid> TryParse(std::string_view text);
  // Throws Zr::FormatException for text that is not the hyphenated form (the text is not quoted).
  static Guid Parse(std::string_view text);

  bool IsEmpty() const noexcept { return *this == Guid(); }
  std::string ToString() const;
  const std::array<std::uint8_t, 16>& Bytes() const noexcept { return m_bytes; }

  friend bool operator==(const Guid&, const Guid&) = default;
  friend auto operator<=>(const Guid&, const Guid&) = default;

 private:
  std::array<std::uint8_t, 16> m_bytes{};
};

// Teaches the JSON filling to read and write Guid as its text (once, by the module function).
void RegisterGuidCodec();

}  // namespace ZibbleRaiders::Items::Shared

template <>
struct std::hash<ZibbleRaiders::Items::Shared::Guid> {
  std::size_t operator()(const ZibbleRaiders::Items::Shared::Guid& g) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (std::uint8_t b : g.Bytes()) h = (h ^ b) * 1099511628211ull;
    return h;
  }
};
