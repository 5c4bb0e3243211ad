#pragma once
// Bit stream for commands, player data and input on the wire. Values are written least
// significant bit first; one Serialize call both writes (writing stream) and reads (reading
// stream), so a record describes its wire order once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "simkit/EntityRef.h"
#include "simkit/Errors.h"
#include "simkit/FP.h"

namespace Simkit {

class BitStream {
 public:
  // A writing stream.
  BitStream() = default;
  // A reading stream over bytes; reading past the end is a FormatError.
  explicit BitStream(std::span<const uint8_t> data) : m_buffer(data.begin(), data.end()), m_writing(false) {}

  bool IsWriting() const { return m_writing; }
  bool IsReading() const { return !m_writing; }
  const std::vector<uint8_t>& Data() const { return m_buffer; }
  size_t BitPosition() const { return m_bit; }
  size_t BitsLeft() const { return m_writing ? 0 : m_buffer.size() * 8 - m_bit; }

  void WriteBits(uint64_t value, int bits);
  uint64_t ReadBits(int bits);

  void Serialize(bool& v);
  void Serialize(int8_t& v) { Int(v, 8); }
  void Serialize(uint8_t& v) { Int(v, 8); }
  void Serialize(int16_t& v) { Int(v, 16); }
  void Serialize(uint16_t& v) { Int(v, 16); }
  void Serialize(int32_t& v) { Int(v, 32); }
  void Serialize(uint32_t& v) { Int(v, 32); }
  void Serialize(int64_t& v) { Int(v, 64); }
  void Serialize(uint64_t& v) { Int(v, 64); }
  void Serialize(FP& v) { Int(v.RawValue, 64); }
  void Serialize(EntityRef& v) {
    Int(v.Index, 32);
    Int(v.Version, 32);
  }
  void Serialize(PlayerRef& v) { Int(v.Raw, 32); }
  template <class T>
  void Serialize(AssetRef<T>& v) {
    Int(v.Id, 64);
  }
  // Text: one bit set when absent; when present the UTF-8 byte count as 16 bits and the bytes.
  // Text longer than 65,535 bytes is an ArgumentOutOfRangeError.
  void Serialize(std::optional<std::string>& v);
  // Present text; absent reads as empty.
  void Serialize(std::string& v);
  // Present text of at most maxBytes bytes (FormatError beyond when reading,
  // ArgumentOutOfRangeError when writing).
  void Serialize(std::string& v, size_t maxBytes);
  // The number of entries of a list (16 bits), at most max (FormatError beyond when reading,
  // ArgumentOutOfRangeError when writing); reading resizes the list.
  template <class T>
  void SerializeCount(std::vector<T>& v, size_t max) {
    uint16_t n = static_cast<uint16_t>(v.size());
    if (m_writing && v.size() > max) ThrowArgumentOutOfRange("v", "Too many entries");
    Int(n, 16);
    if (m_writing) return;
    if (n > max) throw FormatError("Too many entries");
    v.resize(n);
  }
  // A byte block: its length as 32 bits, then the bytes. A length above maxSize is a FormatError
  // when reading (and an ArgumentOutOfRangeError when writing).
  void Serialize(std::vector<uint8_t>& v, size_t maxSize = size_t{1} << 26);
  // Raw bytes, copied whole when the stream stands at a byte boundary.
  void WriteBytes(std::span<const uint8_t> bytes);
  void ReadBytes(std::span<uint8_t> out);

 private:
  template <class T>
  void Int(T& v, int bits) {
    if (m_writing)
      WriteBits(static_cast<uint64_t>(v), bits);
    else
      v = static_cast<T>(ReadBits(bits));
  }
  std::vector<uint8_t> m_buffer;
  size_t m_bit = 0;
  bool m_writing = true;
};

// A message from or to the network: its type byte, then the fields that fields(stream, message)
// serialises. Decoding is strict: another type, truncated data or bytes left over are
// FormatErrors.
template <class M, class F>
std::vector<uint8_t> EncodeMessage(uint8_t type, const M& message, F&& fields) {
  BitStream s;
  s.Serialize(type);
  // The fields are only read while writing.
  fields(s, const_cast<M&>(message));
  return s.Data();
}
template <class M, class F>
void DecodeMessage(std::span<const uint8_t> bytes, uint8_t type, M& message, F&& fields) {
  if (bytes.empty() || bytes[0] != type) throw FormatError("Unexpected message type");
  BitStream s(bytes);
  uint8_t t = 0;
  s.Serialize(t);
  message = M{};
  fields(s, message);
  if (s.BitsLeft() >= 8) throw FormatError("Message has trailing bytes");
}

}  // namespace Simkit
