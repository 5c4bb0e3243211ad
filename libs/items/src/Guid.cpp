/*
 * Creates, parses and prints 16-byte Guids and teaches the JSON layer to carry them as text. Bytes
 * are kept in the order in which their digits appear, so TryParse and ToString mirror each other.
 * The JSON codec goes through Parse and ToString, which gives JSON the same accepted format and
 * the same errors.
 */
#include "ZibbleRaiders/Items/Shared/Guid.h"

#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Items::Shared {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// These are positions in the 36-character text; ToString places its hyphens by byte index instead.
bool IsHyphenAt(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }
}  // namespace

Guid Guid::NewGuid() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::array<std::uint8_t, 16> bytes{};
  {
    // The engine is shared by all callers and changes with each draw, so both draws happen under
    // the lock.
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < 16; i += 8) {
      const std::uint64_t v = engine();
      for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
  }
  // Sets the version 4 and variant bits of a random UUID: 0xab in byte 6 becomes 0x4b, and 0xff in
  // byte 8 becomes 0xbf.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  return Guid(bytes);
}

std::optional<Guid> Guid::TryParse(std::string_view text) {
  // Only the hyphenated form passes; 32 bare digits or a form in braces already fail on length.
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHyphenAt(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = HexValue(text[i]);
    if (v < 0) return std::nullopt;
    // The first digit of a pair fills the high half: "4f" gives 0x40, then 0x4f.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? v << 4 : v));
    ++nibble;
  }
  return Guid(bytes);
}

Guid Guid::Parse(std::string_view text) {
  auto guid = TryParse(text);
  if (!guid)
    throw Zr::FormatException(
        "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx).");
  return *guid;
}

std::string Guid::ToString() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[m_bytes[i] >> 4];
    text += digits[m_bytes[i] & 0x0f];
  }
  return text;
}

void RegisterGuidCodec() {
  Zr::Json::RegisterCodec(
      Zr::TypeOf<Guid>(),
      [](Zr::TypeId, void* address, const nlohmann::json& value) {
        // JSON null resets the target to a default Guid, whereas an empty string goes to Parse and
        // throws.
        if (value.is_null()) {
          *static_cast<Guid*>(address) = Guid();
          return;
        }
        if (!value.is_string())
          throw Zr::FormatException("Cannot read 'System.Guid' from JSON " + std::string(value.type_name()));
        *static_cast<Guid*>(address) = Guid::Parse(value.get_ref<const std::string&>());
      },
      [](Zr::TypeId, const void* address, nlohmann::json& out) {
        out = static_cast<const Guid*>(address)->ToString();
      });
}

}  // namespace ZibbleRaiders::Items::Shared
