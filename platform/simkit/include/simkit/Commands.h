#pragma once
// Player commands: discrete requests delivered with the tick in which they take effect, at
// most one per player slot per tick. Command types are registered in a fixed order; the wire
// form is the type index (16 bits) followed by the command's own fields.
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "simkit/BitStream.h"

namespace Simkit {

class DeterministicCommand {
public:
  virtual ~DeterministicCommand() = default;
  // Writes or reads the fields in wire order.
  virtual void Serialize(BitStream& stream) = 0;
};

class CommandRegistry {
public:
  // Indices 0 and 1 belong to the kit's debug and compound commands; game commands follow in
  // registration order.
  static constexpr int32_t FirstUserIndex = 2;

  template <class T>
  int32_t Register() {
    return Add(typeid(T), [] { return std::unique_ptr<DeterministicCommand>(new T()); });
  }
  int32_t IndexOf(const DeterministicCommand& command) const;
  void Encode(DeterministicCommand& command, BitStream& stream) const;
  // A new command of the decoded type (each player slot keeps its own); an unknown index or
  // truncated data is a FormatError.
  std::unique_ptr<DeterministicCommand> Decode(BitStream& stream) const;
  std::vector<uint8_t> ToBytes(DeterministicCommand& command) const;
  std::unique_ptr<DeterministicCommand> FromBytes(std::span<const uint8_t> bytes) const;
  int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }

private:
  int32_t Add(std::type_index type, std::function<std::unique_ptr<DeterministicCommand>()> create);
  struct Entry {
    std::type_index Type;
    std::function<std::unique_ptr<DeterministicCommand>()> Create;
  };
  std::vector<Entry> m_entries;
  std::unordered_map<std::type_index, int32_t> m_index;
};

}  // namespace Simkit
