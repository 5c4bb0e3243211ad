/*
 * Packs values into bits and reads them back, with the same Serialize calls serving both
 * directions according to m_writing. The data carries no type marks, so reader and writer must
 * make the same calls in the same order. Using the stream in the wrong direction is an invalid
 * operation, while data that is too short or too long gives a FormatError.
 */
#include "simkit/BitStream.h"

#include <cstring>

namespace Simkit {

void BitStream::WriteBits(uint64_t value, int bits) {
  if (!m_writing) ThrowInvalidOperation("BitStream is reading");
  for (int i = 0; i < bits; ++i) {
    // Bits fill each byte from the lowest up: position 13 is bit 5 of byte 1.
    const size_t byte = m_bit >> 3;
    if (byte >= m_buffer.size()) m_buffer.push_back(0);
    if ((value >> i) & 1u) m_buffer[byte] = static_cast<uint8_t>(m_buffer[byte] | (1u << (m_bit & 7u)));
    ++m_bit;
  }
}

uint64_t BitStream::ReadBits(int bits) {
  if (m_writing) ThrowInvalidOperation("BitStream is writing");
  // Checked before a bit is taken, so a failed read leaves the position where it was.
  if (static_cast<size_t>(bits) > BitsLeft()) throw FormatError("BitStream: read past the end");
  uint64_t v = 0;
  for (int i = 0; i < bits; ++i) {
    if ((m_buffer[m_bit >> 3] >> (m_bit & 7u)) & 1u) v |= uint64_t{1} << i;
    ++m_bit;
  }
  return v;
}

void BitStream::Serialize(bool& v) {
  if (m_writing)
    WriteBits(v ? 1 : 0, 1);
  else
    v = ReadBits(1) != 0;
}

void BitStream::Serialize(std::optional<std::string>& v) {
  if (m_writing) {
    // The first bit is 1 for absent text. Empty text stays distinct from it: a 0 followed by a
    // length of 0, 17 bits in all.
    WriteBits(v.has_value() ? 0 : 1, 1);
    if (!v) return;
    if (v->size() > 0xFFFF) ThrowArgumentOutOfRange("v", "Text longer than 65535 bytes");
    WriteBits(v->size(), 16);
    for (char c : *v) WriteBits(static_cast<uint8_t>(c), 8);
    return;
  }
  if (ReadBits(1) != 0) {
    v.reset();
    return;
  }
  const auto n = static_cast<size_t>(ReadBits(16));
  if (n * 8 > BitsLeft()) throw FormatError("BitStream: text longer than the data");
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(ReadBits(8));
  v = std::move(s);
}

void BitStream::Serialize(std::string& v) {
  std::optional<std::string> o;
  if (m_writing) o = v;
  Serialize(o);
  // A plain string cannot be absent, so absent text reads as empty.
  if (!m_writing) v = o.value_or(std::string());
}

void BitStream::Serialize(std::string& v, size_t maxBytes) {
  if (m_writing && v.size() > maxBytes) ThrowArgumentOutOfRange("v", "Text too long");
  Serialize(v);
  // The limit can be tested only after reading, so v already holds the long text when this throws.
  if (!m_writing && v.size() > maxBytes) throw FormatError("Text too long");
}

void BitStream::WriteBytes(std::span<const uint8_t> bytes) {
  if (!m_writing) ThrowInvalidOperation("BitStream is reading");
  if (bytes.empty()) return;
  if ((m_bit & 7u) == 0) {
    // Makes the buffer end at the write position, so the insert lands there. On a byte boundary a
    // block copy gives the same bits as WriteBits.
    m_buffer.resize(m_bit >> 3);
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    m_bit += bytes.size() * 8;
    return;
  }
  for (uint8_t b : bytes) WriteBits(b, 8);
}

void BitStream::ReadBytes(std::span<uint8_t> out) {
  if (m_writing) ThrowInvalidOperation("BitStream is writing");
  if (out.size() * 8 > BitsLeft()) throw FormatError("BitStream: read past the end");
  if (out.empty()) return;
  if ((m_bit & 7u) == 0) {
    std::memcpy(out.data(), m_buffer.data() + (m_bit >> 3), out.size());
    m_bit += out.size() * 8;
    return;
  }
  for (uint8_t& b : out) b = static_cast<uint8_t>(ReadBits(8));
}

void BitStream::Serialize(std::vector<uint8_t>& v, size_t maxSize) {
  if (m_writing) {
    if (v.size() > maxSize || v.size() > 0xFFFFFFFFu) ThrowArgumentOutOfRange("v", "Byte block too large");
    WriteBits(v.size(), 32);
    WriteBytes(v);
    return;
  }
  const auto n = static_cast<size_t>(ReadBits(32));
  // Tested before the resize, so a wrong length cannot cause a huge allocation.
  if (n > maxSize || n * 8 > BitsLeft())
    throw FormatError("BitStream: byte block longer than allowed or than the data");
  v.resize(n);
  ReadBytes(v);
}

}  // namespace Simkit
