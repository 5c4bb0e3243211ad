/*
 * Gives component types small fixed indexes and looks them up by type or by index. Declarations
 * gather in a static list until EnsureRegistered reserves the game's slots, registers the list in
 * order and closes the registry; from then on, further declarations and registrations throw.
 * Reserving has to come first because it demands an empty registry. Entries live in m_pending
 * until closing and in m_types afterwards, and a type's index is its position there.
 */
#include "ZibbleRaiders/GOCS/ComponentTypeIndex.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include <Zr/Exceptions.h>

#include "ZibbleRaiders/GOCS/Collections.h"

namespace ZibbleRaiders::GOCS {

namespace Detail {
std::string TypeName(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so it is released with std::free. When demangling
  // fails, the mangled name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}
}  // namespace Detail

namespace {
// "Game.Views.BeamView" and "Game::BeamView" both give "BeamView"; a name without a separator
// comes back whole.
std::string ShortName(const std::string& name) {
  const auto at = name.find_last_of(".:");
  return at == std::string::npos ? name : name.substr(at + 1);
}
}  // namespace

void ComponentTypeRegistry::ReserveSlots(const std::vector<std::string>& names) {
  if (m_closed || m_index != 0)
    throw Zr::InvalidOperationException("Slots are reserved before any component type is registered");
  if (static_cast<int>(names.size()) > MaxTypeCount)
    throw Zr::IndexOutOfRangeException("Maximum number of types reached!");
  for (const std::string& name : names) {
    // m_index counts reserved slots too, so after 11 names the next free index is 11 even while no
    // slot is taken.
    m_reserved.emplace(name, m_index++);
    ComponentTypeInfo empty;
    empty.Name = name;
    m_pending.push_back(std::move(empty));
    m_slotTaken.push_back(false);
  }
}

bool ComponentTypeRegistry::RegisterComponentType(const ComponentTypeInfo& type) {
  if (m_closed)
    throw Zr::InvalidOperationException("Register is closed, cannot add more components at this time");
  if (!type.IsComponent) throw Zr::ArgumentException("Component types must inherit from Engine.Component");
  if (m_componentTypeIndex.contains(type.Type)) return false;
  // With the game's names, a type called "Game.BeamView" takes slot 3. A second type with the same
  // short name finds the slot taken and goes on to the next free index.
  if (auto slot = m_reserved.find(ShortName(type.Name));
      slot != m_reserved.end() && !m_slotTaken[static_cast<size_t>(slot->second)]) {
    m_slotTaken[static_cast<size_t>(slot->second)] = true;
    m_componentTypeIndex.emplace(type.Type, slot->second);
    m_pending[static_cast<size_t>(slot->second)] = type;
    return true;
  }
  // Checked after the reserved slots, since filling one of those uses no new index.
  if (m_index >= MaxTypeCount) throw Zr::IndexOutOfRangeException("Maximum number of types reached!");
  m_componentTypeIndex.emplace(type.Type, m_index++);
  m_pending.push_back(type);
  return true;
}

void ComponentTypeRegistry::RegisterComponentTypes(
    const std::vector<RegisterComponentTypesAttribute>& declarations) {
  for (const auto& declaration : declarations)
    for (const auto& type : declaration.ComponentTypes) RegisterComponentType(type);
}

void ComponentTypeRegistry::FinalizeRegister() {
  if (m_closed) return;
  m_types = std::move(m_pending);
  m_pending.clear();
  m_closed = true;
}

int ComponentTypeRegistry::GetComponentTypeIndex(std::type_index type) const {
  int index = 0;
  if (!TryGetComponentTypeIndex(type, index))
    throw Zr::InvalidOperationException("Unknown type " + Detail::TypeName(type.name()));
  return index;
}

// Leaves index untouched when the type is unknown.
bool ComponentTypeRegistry::TryGetComponentTypeIndex(std::type_index type, int& index) const {
  const auto it = m_componentTypeIndex.find(type);
  if (it == m_componentTypeIndex.end()) return false;
  index = it->second;
  return true;
}

// A reserved slot that no type took has a name but a null Is, so test Is before calling it.
const ComponentTypeInfo& ComponentTypeRegistry::GetType(int index) const {
  const auto& list = m_closed ? m_types : m_pending;
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw Zr::IndexOutOfRangeException("Component type index " + std::to_string(index));
  return list[static_cast<size_t>(index)];
}

namespace {
// A function-local static is built on first use, so declarations made during the static
// initialisation of other source files find it ready.
std::vector<RegisterComponentTypesAttribute>& Declarations() {
  static std::vector<RegisterComponentTypesAttribute> declarations;
  return declarations;
}
}  // namespace

ComponentTypeRegistry& ComponentTypeIndex::Registry() {
  static ComponentTypeRegistry registry;
  return registry;
}

void ComponentTypeIndex::Declare(RegisterComponentTypesAttribute declaration) {
  if (Registry().RegisterClosed())
    throw Zr::InvalidOperationException("Register is closed, cannot add more components at this time");
  Declarations().push_back(std::move(declaration));
}

const std::vector<std::string>& ComponentTypeIndex::GameComponentTypes() {
  // Position is the index: BeamView, fourth here, gets 3. Inserting or reordering names shifts the
  // indexes.
  static const std::vector<std::string> types{
      "VehicleAudio",   "TransformView",        "WeaponRotateBarrelWhenShooting",
      "BeamView",       "OnStartPlaySound",     "OnStartPlayLoopSound",
      "ProjectileView", "TeamColorView",        "ChildOfTargetReferenceView",
      "WeaponView",     "OverheadIndicatorView"};
  return types;
}

void ComponentTypeIndex::EnsureRegistered() {
  ComponentTypeRegistry& registry = Registry();
  if (registry.RegisterClosed()) return;
  registry.ReserveSlots(GameComponentTypes());
  registry.RegisterComponentTypes(Declarations());
  registry.FinalizeRegister();
}

}  // namespace ZibbleRaiders::GOCS
