#include "simkit/Commands.h"

#include <string>

namespace Simkit {

int32_t CommandRegistry::Add(std::type_index type, std::function<std::unique_ptr<DeterministicCommand>()> create) {
  auto it = m_index.find(type);
  if (it != m_index.end()) return it->second;
  const int32_t index = FirstUserIndex + static_cast<int32_t>(m_entries.size());
  m_entries.push_back({type, std::move(create)});
  m_index.emplace(type, index);
  return index;
}

int32_t CommandRegistry::IndexOf(const DeterministicCommand& command) const {
  auto it = m_index.find(std::type_index(typeid(command)));
  if (it == m_index.end()) ThrowInvalidOperation("Command type is not registered");
  return it->second;
}

void CommandRegistry::Encode(DeterministicCommand& command, BitStream& stream) const {
  uint16_t index = static_cast<uint16_t>(IndexOf(command));
  stream.Serialize(index);
  command.Serialize(stream);
}

std::unique_ptr<DeterministicCommand> CommandRegistry::Decode(BitStream& stream) const {
  uint16_t index = 0;
  stream.Serialize(index);
  const int32_t i = static_cast<int32_t>(index) - FirstUserIndex;
  if (i < 0 || i >= static_cast<int32_t>(m_entries.size())) throw FormatError("Unknown command type index " + std::to_string(index));
  auto c = m_entries[static_cast<size_t>(i)].Create();
  c->Serialize(stream);
  return c;
}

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
