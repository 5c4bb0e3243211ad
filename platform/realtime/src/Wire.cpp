/*
 * Turns each message struct into bytes and back, with a type byte in front. One Fields overload
 * per message both writes and reads, depending on the stream's mode, so the order of its calls is
 * the wire format. Encode goes through EncodeAs to Fields; Decode goes through DecodeAs, which
 * checks the type byte and fills a fresh struct before replacing the caller's. The helpers check
 * limits and refuse alternative encodings of the same value while reading, by throwing
 * FormatError.
 */
#include "realtime/Wire.h"

#include <optional>

#include <simkit/BitStream.h>
#include <simkit/Errors.h>

namespace Realtime::Wire {

using Simkit::BitStream;
using Simkit::FormatError;

namespace {

// Every text on the wire is present: the stream's one-bit absent form is not a second way to
// write an empty one.
void Text(BitStream& s, std::string& v) {
  if (s.IsWriting()) {
    s.Serialize(v, MaxText);
    return;
  }
  // Reading into an optional keeps an absent text distinct from an empty one. This call takes no
  // limit, so the length is tested afterwards; exactly MaxText is still accepted.
  std::optional<std::string> text;
  s.Serialize(text);
  if (!text) throw FormatError("Absent text");
  if (text->size() > MaxText) throw FormatError("Text too long");
  v = std::move(*text);
}

// The tag is the variant's index, so the order of alternatives in PropertyValue is part of the
// format and must match the cases below. On reading, tag 2 first puts an int64_t into v, so that
// the visit then reads into the right type; tag 4 throws.
void Value(BitStream& s, PropertyValue& v) {
  uint8_t tag = static_cast<uint8_t>(v.index());
  s.Serialize(tag);
  if (s.IsReading()) {
    switch (tag) {
      case 0:
        v = false;
        break;
      case 1:
        v = int32_t{0};
        break;
      case 2:
        v = int64_t{0};
        break;
      case 3:
        v = std::string();
        break;
      default:
        throw FormatError("Unknown property type");
    }
  }
  std::visit(
      [&](auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::string>)
          Text(s, x);
        else
          s.Serialize(x);
      },
      v);
}

template <class K>
void Key(BitStream& s, K& key) {
  if constexpr (std::is_same_v<K, std::string>)
    Text(s, key);
  else
    s.Serialize(key);
}

// Writes a 16-bit count, then key and value pairs in the map's own order. The value function
// handles both directions, like the rest.
template <class K, class V, class ValueFn>
void MapField(BitStream& s, std::map<K, V>& m, ValueFn value) {
  // The cast keeps the low 16 bits, so 65537 entries would become 1; the limit is therefore tested
  // on m.size() before n is written.
  uint16_t n = static_cast<uint16_t>(m.size());
  if (s.IsWriting() && m.size() > MaxProperties)
    Simkit::ThrowArgumentOutOfRange("message", "Too many entries");
  s.Serialize(n);
  if (s.IsWriting()) {
    for (auto& [k, v] : m) {
      // Map keys are const while Key takes a mutable reference, so a copy is written.
      K key = k;
      Key(s, key);
      value(s, v);
    }
    return;
  }
  // Checked before the loop, so a bad count costs no further reading.
  if (n > MaxProperties) throw FormatError("Too many entries");
  m.clear();
  for (uint16_t i = 0; i < n; ++i) {
    K key{};
    Key(s, key);
    V v{};
    value(s, v);
    // Keys in ascending order, each once, as they are written: one encoding per map.
    if (!m.empty() && !(m.rbegin()->first < key)) throw FormatError("Map keys repeated or out of order");
    // The key is now known to exceed all earlier ones, so the end is the right hint. Keys 1, 3, 3
    // fail at the second 3.
    m.emplace_hint(m.end(), std::move(key), std::move(v));
  }
}

template <class K>
void PropertiesField(BitStream& s, std::map<K, PropertyValue>& m) {
  MapField(s, m, [](BitStream& st, PropertyValue& v) { Value(st, v); });
}

void StringMap(BitStream& s, std::map<std::string, std::string>& m) {
  MapField(s, m, [](BitStream& st, std::string& v) { Text(st, v); });
}

void Strings(BitStream& s, std::vector<std::string>& v) {
  s.SerializeCount(v, MaxProperties);
  for (auto& x : v) Text(s, x);
}

void Options(BitStream& s, RoomOptions& o) {
  s.Serialize(o.MaxPlayers);
  s.Serialize(o.IsVisible);
  s.Serialize(o.IsOpen);
  s.Serialize(o.PublishUserId);
  s.Serialize(o.PlayerTtlMs);
  s.Serialize(o.EmptyRoomTtlMs);
  PropertiesField(s, o.CustomRoomProperties);
  Strings(s, o.CustomRoomPropertiesForLobby);
  Strings(s, o.Plugins);
  // The bound is the MaxPlayers constant, not the field of the same name; 0 and the constant
  // itself both pass.
  if (s.IsReading() && (o.MaxPlayers < 0 || o.MaxPlayers > static_cast<int32_t>(MaxPlayers)))
    throw FormatError("Room size out of range");
}

void Room(BitStream& s, RoomInfo& r) {
  Text(s, r.Name);
  s.Serialize(r.MaxPlayers);
  s.Serialize(r.IsVisible);
  s.Serialize(r.IsOpen);
  s.Serialize(r.MasterClientActorNumber);
  PropertiesField(s, r.CustomProperties);
  // The player list is limited by the constant too, not by r.MaxPlayers.
  s.SerializeCount(r.Players, MaxPlayers);
  for (PlayerInfo& p : r.Players) {
    s.Serialize(p.ActorNumber);
    Text(s, p.UserId);
  }
}

void Fields(BitStream& s, Authenticate& m) {
  Text(s, m.AppId);
  Text(s, m.AppVersion);
  StringMap(s, m.PostData);
  StringMap(s, m.Parameters);
}
void Fields(BitStream& s, AuthResult& m) {
  s.Serialize(m.Code);
  Text(s, m.Message);
  Text(s, m.UserId);
}
void Fields(BitStream& s, JoinRandom& m) {
  s.Serialize(m.OpId);
  PropertiesField(s, m.Join.ExpectedCustomRoomProperties);
  // The enum travels as an int32_t. Values outside 0 to 2 are refused before the cast, so 3 never
  // becomes a MatchmakingMode when reading.
  int32_t mode = static_cast<int32_t>(m.Join.Matchmaking);
  s.Serialize(mode);
  if (s.IsReading() && (mode < 0 || mode > 2)) throw FormatError("Unknown matchmaking mode");
  m.Join.Matchmaking = static_cast<MatchmakingMode>(mode);
  Text(s, m.Create.RoomName);
  Options(s, m.Create.Options);
}
void Fields(BitStream& s, JoinRoom& m) {
  s.Serialize(m.OpId);
  Text(s, m.Name);
}
void Fields(BitStream& s, CreateRoom& m) {
  s.Serialize(m.OpId);
  Text(s, m.Params.RoomName);
  Options(s, m.Params.Options);
}
void Fields(BitStream& s, LeaveRoom& m) { s.Serialize(m.OpId); }
void Fields(BitStream& s, SetRoomVisible& m) { s.Serialize(m.Visible); }
void Fields(BitStream& s, RaiseEvent& m) {
  s.Serialize(m.Code);
  PropertiesField(s, m.Parameters);
}
void Fields(BitStream& s, Relay& m) { s.Serialize(m.Payload, MaxRelayBytes); }
void Fields(BitStream& s, GetRegions& m) { s.Serialize(m.OpId); }
void Fields(BitStream& s, OpResult& m) {
  s.Serialize(m.OpId);
  s.Serialize(m.Code);
  Text(s, m.Message);
  s.Serialize(m.HasRoom);
  // Without a room the message ends here, and a decoded result keeps its default Room and
  // ActorNumber.
  if (!m.HasRoom) return;
  Room(s, m.Room);
  s.Serialize(m.ActorNumber);
}
void Fields(BitStream& s, RoomUpdate& m) { Room(s, m.Room); }
void Fields(BitStream& s, Event& m) {
  s.Serialize(m.Data.Code);
  s.Serialize(m.Data.Sender);
  PropertiesField(s, m.Data.Parameters);
}
void Fields(BitStream& s, Relayed& m) { s.Serialize(m.Payload, MaxRelayBytes); }
void Fields(BitStream& s, Regions& m) {
  s.Serialize(m.OpId);
  Strings(s, m.Codes);
}
void Fields(BitStream& s, ServerDisconnect& m) { Text(s, m.Reason); }

template <class M>
std::vector<uint8_t> EncodeAs(Type type, const M& message) {
  return Simkit::EncodeMessage(static_cast<uint8_t>(type), message, [](BitStream& s, M& m) { Fields(s, m); });
}

// A refused message leaves `message` as it was.
template <class M>
void DecodeAs(Type type, std::span<const uint8_t> bytes, M& message) {
  // Called only for its exceptions: empty input or an unknown type is refused before any field is
  // read.
  PeekType(bytes);
  M decoded;
  Simkit::DecodeMessage(bytes, static_cast<uint8_t>(type), decoded, [](BitStream& s, M& m) {
    Fields(s, m);
    // The unused bits of the last byte are zero, as written.
    const size_t rest = s.BitsLeft();
    // If the fields end 3 bits into the last byte, rest is 5 and those bits must read as 0. A rest
    // of 8 or more is not padding, and this test passes over it.
    if (rest > 0 && rest < 8 && s.ReadBits(static_cast<int>(rest)) != 0)
      throw FormatError("Message has stray bits");
  });
  message = std::move(decoded);
}

}  // namespace

// Accepts 1 to 9 and 101 to 107, so 10 throws. A type numbered outside these ranges cannot be
// decoded until they are widened.
Type PeekType(std::span<const uint8_t> message) {
  if (message.empty()) throw FormatError("Empty message");
  const uint8_t t = message[0];
  if ((t >= 1 && t <= 9) || (t >= 101 && t <= 107)) return static_cast<Type>(t);
  throw FormatError("Unknown message type " + std::to_string(t));
}

// Name serves as both the struct and the Type enumerator, so the two must be spelled alike. A new
// message also needs a Fields overload.
#define ZR_WIRE_MESSAGE(Name)                                                                \
  std::vector<uint8_t> Encode(const Name& message) { return EncodeAs(Type::Name, message); } \
  void Decode(std::span<const uint8_t> bytes, Name& message) { DecodeAs(Type::Name, bytes, message); }
ZR_WIRE_MESSAGE(Authenticate)
ZR_WIRE_MESSAGE(AuthResult)
ZR_WIRE_MESSAGE(JoinRandom)
ZR_WIRE_MESSAGE(JoinRoom)
ZR_WIRE_MESSAGE(CreateRoom)
ZR_WIRE_MESSAGE(LeaveRoom)
ZR_WIRE_MESSAGE(SetRoomVisible)
ZR_WIRE_MESSAGE(RaiseEvent)
ZR_WIRE_MESSAGE(Relay)
ZR_WIRE_MESSAGE(GetRegions)
ZR_WIRE_MESSAGE(OpResult)
ZR_WIRE_MESSAGE(RoomUpdate)
ZR_WIRE_MESSAGE(Event)
ZR_WIRE_MESSAGE(Relayed)
ZR_WIRE_MESSAGE(Regions)
ZR_WIRE_MESSAGE(ServerDisconnect)
#undef ZR_WIRE_MESSAGE

}  // namespace Realtime::Wire
