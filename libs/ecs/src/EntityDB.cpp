/*
 * Keeps the map from a C++ type to its groups, with a lookup that adds nothing, one that creates a
 * missing entry, and an erase. Entries are shared pointers, so a holder of a copy keeps the groups
 * alive after RemoveTypeEntry. A separate helper makes mangled type names readable.
 */
#include <Kelvora/Engine/ECS/EntityDB.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace Kelvora::Engine::ECS {

namespace detail {

std::string DottedTypeName(const char* mangledName) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), std::free);
  // Falls back to the mangled name when demangling fails.
  const std::string_view name = status == 0 && demangled ? demangled.get() : mangledName;
  std::string dotted;
  dotted.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      dotted += '.';
      ++i;
    } else {
      dotted += name[i];
    }
  }
  return dotted;
}

}  // namespace detail

const std::shared_ptr<IEntityDB::GroupMap>* EntityDB::FindTypeEntry(std::type_index type) const {
  const auto found = m_entityDB.find(type);
  return found == m_entityDB.end() ? nullptr : &found->second;
}

IEntityDB::GroupMap& EntityDB::GetOrAddTypeEntry(std::type_index type) {
  // operator[] adds a null pointer for a new type, so it is filled before use.
  auto& entry = m_entityDB[type];
  if (!entry) entry = std::make_shared<GroupMap>();
  return *entry;
}

bool EntityDB::RemoveTypeEntry(std::type_index type) { return m_entityDB.erase(type) > 0; }

}  // namespace Kelvora::Engine::ECS
