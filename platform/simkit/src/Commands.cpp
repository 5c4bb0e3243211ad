/*
 * Translates commands to and from bits: a 16-bit type index, then the fields the command
 * serializes itself. Indexes follow registration order, so both ends must register the same types
 * in the same order. Debug commands have a fixed index, as do compound commands, whose contents
 * the registry encodes one by one.
 */
#include "simkit/Commands.h"

#include <string>

namespace Simkit {

int32_t CommandRegistry::Add(std::type_index type,
                             std::function<std::unique_ptr<DeterministicCommand>()> create) {
  auto it = m_index.find(type);
  // Registering a type again returns its first index and ignores the new create function.
  if (it != m_index.end()) return it->second;
  const int32_t index = FirstUserIndex + static_cast<int32_t>(m_entries.size());
  m_entries.push_back({type, std::move(create)});
  m_index.emplace(type, index);
  return index;
}

void DebugCommand::Serialize(BitStream& stream) {
  uint8_t kind = static_cast<uint8_t>(Type);
  stream.Serialize(kind);
  // Relies on DestroyEntity having the highest value in Kind; a kind numbered above it would be
  // refused on reading.
  if (stream.IsReading() && kind > static_cast<uint8_t>(Kind::DestroyEntity))
    throw FormatError("Unknown debug command " + std::to_string(kind));
  Type = static_cast<Kind>(kind);
  stream.Serialize(Prototype);
  stream.Serialize(Entity);
}

void CompoundCommand::Serialize(BitStream&) {
  // The inner commands need type indexes, which only the registry knows.
  ThrowInvalidOperation("A compound command is encoded by its command registry");
}

int32_t CommandRegistry::IndexOf(const DeterministicCommand& command) const {
  // Compares the exact type, so a class derived from DebugCommand needs its own registration.
  if (typeid(command) == typeid(DebugCommand)) return DebugIndex;
  if (typeid(command) == typeid(CompoundCommand)) return CompoundIndex;
  auto it = m_index.find(std::type_index(typeid(command)));
  if (it == m_index.end()) ThrowInvalidOperation("Command type is not registered");
  return it->second;
}

void CommandRegistry::Encode(DeterministicCommand& command, BitStream& stream) const {
  uint16_t index = static_cast<uint16_t>(IndexOf(command));
  stream.Serialize(index);
  if (index != CompoundIndex) {
    command.Serialize(stream);
    return;
  }
  auto& compound = static_cast<CompoundCommand&>(command);
  if (compound.Commands.size() > CompoundCommand::MaxCommands)
    ThrowArgumentOutOfRange("command", "Too many commands in a compound command");
  uint8_t count = static_cast<uint8_t>(compound.Commands.size());
  stream.Serialize(count);
  for (auto& inner : compound.Commands) {
    // The null test comes first because IndexOf needs an object. The check runs per command, so
    // when it throws, the count and any earlier commands are already in the stream.
    if (!inner || IndexOf(*inner) == CompoundIndex)
      ThrowInvalidOperation("Compound commands hold plain commands only");
    Encode(*inner, stream);
  }
}

std::unique_ptr<DeterministicCommand> CommandRegistry::Decode(BitStream& stream) const {
  return Decode(stream, true);
}

std::unique_ptr<DeterministicCommand> CommandRegistry::Decode(BitStream& stream, bool allowCompound) const {
  uint16_t index = 0;
  stream.Serialize(index);
  if (index == DebugIndex) {
    auto c = std::make_unique<DebugCommand>();
    c->Serialize(stream);
    return c;
  }
  if (index == CompoundIndex) {
    if (!allowCompound) throw FormatError("Compound commands do not nest");
    uint8_t count = 0;
    stream.Serialize(count);
    if (count > CompoundCommand::MaxCommands) throw FormatError("Too many commands in a compound command");
    auto c = std::make_unique<CompoundCommand>();
    // Passing false refuses a compound inside a compound, which limits the recursion to one level.
    for (uint8_t k = 0; k < count; ++k) c->Commands.push_back(Decode(stream, false));
    return c;
  }
  // Done in signed numbers, so an unassigned index below FirstUserIndex becomes negative and is
  // refused.
  const int32_t i = static_cast<int32_t>(index) - FirstUserIndex;
  if (i < 0 || i >= static_cast<int32_t>(m_entries.size()))
    throw FormatError("Unknown command type index " + std::to_string(index));
  // Create supplies a fresh object of the registered type, and Serialize then fills it from the
  // stream.
  auto c = m_entries[static_cast<size_t>(i)].Create();
  c->Serialize(stream);
  return c;
}

// Takes a non-const command because Serialize, shared by both directions, may change the object.
std::vector<uint8_t> CommandRegistry::ToBytes(DeterministicCommand& command) const {
  BitStream s;
  Encode(command, s);
  return s.Data();
}

std::unique_ptr<DeterministicCommand> CommandRegistry::FromBytes(std::span<const uint8_t> bytes) const {
  BitStream s(bytes);
  return Decode(s);
}

}  // namespace Simkit
