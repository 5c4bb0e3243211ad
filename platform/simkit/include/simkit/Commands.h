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
#include "simkit/EntityRef.h"

namespace Simkit {

class EntityPrototype;

class DeterministicCommand {
 public:
  virtual ~DeterministicCommand() = default;
  // Writes or reads the fields in wire order.
  virtual void Serialize(BitStream& stream) = 0;
};

// The kit's development command (index 0): creates an entity from a prototype asset or
// destroys one. The debug-command system runs it only when the session allows debug commands;
// an invalid request does nothing.
class DebugCommand : public DeterministicCommand {
 public:
  enum class Kind : uint8_t { CreateEntity = 0, DestroyEntity = 1 };
  Kind Type = Kind::CreateEntity;
  AssetRef<EntityPrototype> Prototype{};
  EntityRef Entity{};

  void Serialize(BitStream& stream) override;
};

// Several commands of one player in one tick (index 1). It travels as its count and then each
// command in its own wire form; compounds do not nest.
class CompoundCommand : public DeterministicCommand {
 public:
  static constexpr size_t MaxCommands = 16;
  std::vector<std::unique_ptr<DeterministicCommand>> Commands;

  // The registry writes and reads a compound; on its own it has no wire form.
  void Serialize(BitStream& stream) override;
};

class CommandRegistry {
 public:
  // Indices 0 and 1 belong to the kit's debug and compound commands; game commands follow in
  // registration order.
  static constexpr int32_t DebugIndex = 0;
  static constexpr int32_t CompoundIndex = 1;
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
  // Registered game commands (the kit's two are not counted).
  int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }

 private:
  std::unique_ptr<DeterministicCommand> Decode(BitStream& stream, bool allowCompound) const;
  int32_t Add(std::type_index type, std::function<std::unique_ptr<DeterministicCommand>()> create);
  struct Entry {
    std::type_index Type;
    std::function<std::unique_ptr<DeterministicCommand>()> Create;
  };
  std::vector<Entry> m_entries;
  std::unordered_map<std::type_index, int32_t> m_index;
};

}  // namespace Simkit
