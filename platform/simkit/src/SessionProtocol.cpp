/*
 * Turns session messages into bytes and back, using one field list for both directions. A Fields
 * overload per message visits its members in wire order, and the stream's mode decides whether
 * each call writes or reads, so the order of calls is the format itself. Encode and Decode are
 * thin wrappers that pair a message type with its overload, and Decode checks the leading type
 * byte first. Malformed input surfaces as FormatError.
 */
#include "simkit/SessionProtocol.h"

#include <string>

namespace Simkit::Protocol {

namespace {

// Short blocks carry a 16-bit length, long ones the stream's 32-bit form.
void Bytes(BitStream& s, std::vector<uint8_t>& v, size_t max) {
  // The limit picks the form, not the actual size, so both ends need the same limit. Moving one
  // from 65535 to 65536 changes the wire format even for tiny blocks.
  if (max > 0xFFFF) {
    s.Serialize(v, max);
    return;
  }
  uint16_t n = static_cast<uint16_t>(v.size());
  // Tests the full size rather than n, which has already wrapped: 65537 bytes would give n = 1.
  // Throwing here leaves no length written.
  if (s.IsWriting() && v.size() > max) ThrowArgumentOutOfRange("message", "Message field too large");
  s.Serialize(n);
  if (s.IsReading()) {
    // Must precede the resize, so a received length can't force an allocation beyond the limit.
    if (n > max) throw FormatError("Message field too large");
    v.resize(n);
    s.ReadBytes(v);
  } else {
    s.WriteBytes(v);
  }
}

void Fields(BitStream& s, StartRequest& m) {
  s.Serialize(m.ClientId);
  s.Serialize(m.PlayerCount);
  Bytes(s, m.SessionConfig, MaxConfigBytes);
  Bytes(s, m.RuntimeConfig, MaxConfigBytes);
  if (s.IsReading() && (m.PlayerCount < 1 || m.PlayerCount > MaxSlots))
    throw FormatError("Player count out of range");
}
void Fields(BitStream& s, AddPlayer& m) {
  s.Serialize(m.LocalIndex);
  Bytes(s, m.Data, MaxPlayerDataBytes);
}
void Fields(BitStream& s, Input& m) {
  s.Serialize(m.Slot);
  // The count goes first because the loop below walks the vector's elements in both directions.
  s.SerializeCount(m.Ticks, MaxTicksPerInput);
  for (TickInput& t : m.Ticks) {
    s.Serialize(t.Tick);
    Bytes(s, t.Input, MaxInputBytes);
    Bytes(s, t.Command, MaxCommandBytes);
  }
}
void Fields(BitStream& s, Checksum& m) {
  s.Serialize(m.Tick);
  s.Serialize(m.Value);
}
void Fields(BitStream& s, GameResult& m) {
  s.Serialize(m.Tick);
  s.Serialize(m.Result);
  s.Serialize(m.WinnerSlots);
}
void Fields(BitStream& s, SnapshotData& m) {
  s.Serialize(m.RequestId);
  s.Serialize(m.Tick);
  Bytes(s, m.Bytes, MaxSnapshotBytes);
}
void Fields(BitStream& s, GameStart& m) {
  s.Serialize(m.PlayerCount);
  s.Serialize(m.ServerTick);
  Bytes(s, m.SessionConfig, MaxConfigBytes);
  Bytes(s, m.RuntimeConfig, MaxConfigBytes);
  s.Serialize(m.LateJoin);
  if (s.IsReading() && (m.PlayerCount < 1 || m.PlayerCount > MaxSlots))
    throw FormatError("Player count out of range");
}
void Fields(BitStream& s, PlayerAdded& m) {
  s.Serialize(m.LocalIndex);
  s.Serialize(m.Slot);
  // -1 is accepted as well as the real slots 0 to MaxSlots - 1.
  if (s.IsReading() && (m.Slot < -1 || m.Slot >= MaxSlots)) throw FormatError("Slot out of range");
}
void Fields(BitStream& s, VerifiedInputs& m) {
  s.Serialize(m.Tick);
  s.Serialize(m.ServerTick);
  s.SerializeCount(m.Slots, static_cast<size_t>(MaxSlots));
  for (SlotInput& slot : m.Slots) {
    uint8_t present = slot.Present ? 1 : 0;
    s.Serialize(present);
    // Any other byte is refused, so a flag has just one encoding for each state.
    if (present > 1) throw FormatError("Slot presence is neither 0 nor 1");
    slot.Present = present != 0;
    // An absent slot costs only its flag byte, yet still holds its place, keeping later slots at
    // their index.
    if (!slot.Present) continue;
    Bytes(s, slot.Input, MaxInputBytes);
    Bytes(s, slot.Command, MaxCommandBytes);
  }
  s.SerializeCount(m.Joins, MaxJoinsPerTick);
  for (PlayerJoin& j : m.Joins) {
    s.Serialize(j.Slot);
    s.Serialize(j.ActorId);
    Bytes(s, j.Data, MaxPlayerDataBytes);
    // Bounded by this message's own slot count, so Slots has to be serialized before Joins. With 4
    // slots, a join for slot 3 passes and one for slot 4 throws.
    if (s.IsReading() && (j.Slot < 0 || static_cast<size_t>(j.Slot) >= m.Slots.size()))
      throw FormatError("Joining slot out of range");
  }
}
void Fields(BitStream& s, Desync& m) { s.Serialize(m.Tick); }
void Fields(BitStream& s, SnapshotRequest& m) { s.Serialize(m.RequestId); }
void Fields(BitStream& s, Snapshot& m) {
  s.Serialize(m.Tick);
  Bytes(s, m.Bytes, MaxSnapshotBytes);
}

template <class M>
std::vector<uint8_t> EncodeAs(MessageType type, const M& message) {
  return EncodeMessage(static_cast<uint8_t>(type), message, [](BitStream& s, M& m) { Fields(s, m); });
}

template <class M>
void DecodeAs(MessageType type, std::span<const uint8_t> bytes, M& message) {
  // Called only for its exceptions: empty or unknown messages fail here, before the expected type
  // is considered.
  PeekType(bytes);
  DecodeMessage(bytes, static_cast<uint8_t>(type), message, [](BitStream& s, M& m) { Fields(s, m); });
}

}  // namespace

MessageType PeekType(std::span<const uint8_t> message) {
  if (message.empty()) throw FormatError("Empty session message");
  const uint8_t t = message[0];
  // Values 7 to 15 are a gap and are rejected. A new message type outside both ranges can't be
  // decoded until this test admits it.
  if ((t >= 1 && t <= 6) || (t >= 16 && t <= 21)) return static_cast<MessageType>(t);
  throw FormatError("Unknown session message type " + std::to_string(t));
}

// The enumerator and the struct must share a name, since Name serves as both.
#define ZR_PROTOCOL_MESSAGE(Name)                                                       \
  std::vector<uint8_t> Encode(const Name& m) { return EncodeAs(MessageType::Name, m); } \
  void Decode(std::span<const uint8_t> message, Name& m) { DecodeAs(MessageType::Name, message, m); }

ZR_PROTOCOL_MESSAGE(StartRequest)
ZR_PROTOCOL_MESSAGE(AddPlayer)
ZR_PROTOCOL_MESSAGE(Input)
ZR_PROTOCOL_MESSAGE(Checksum)
ZR_PROTOCOL_MESSAGE(SnapshotData)
ZR_PROTOCOL_MESSAGE(GameResult)
ZR_PROTOCOL_MESSAGE(GameStart)
ZR_PROTOCOL_MESSAGE(PlayerAdded)
ZR_PROTOCOL_MESSAGE(VerifiedInputs)
ZR_PROTOCOL_MESSAGE(Desync)
ZR_PROTOCOL_MESSAGE(SnapshotRequest)
ZR_PROTOCOL_MESSAGE(Snapshot)

#undef ZR_PROTOCOL_MESSAGE

}  // namespace Simkit::Protocol
