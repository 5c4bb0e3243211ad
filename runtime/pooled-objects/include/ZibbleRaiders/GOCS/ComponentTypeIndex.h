#pragma once
// The closed set of component types the pools track: dense indexes from 0 in registration order,
// at most 64, so any set of them is one 64-bit mask.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <Engine/GameObject.h>

namespace ZibbleRaiders::GOCS {

// What the pools need to know of one component type without knowing it at compile time.
struct ComponentTypeInfo {
  std::type_index Type = typeid(void);
  std::string Name;
  // False for a class that does not derive from Engine::Component (refused at registration).
  bool IsComponent = false;
  // The component viewed as this type, or null.
  bool (*Is)(Zr::Engine::Component* component) = nullptr;

  template <class T>
  static ComponentTypeInfo Of(std::string name) {
    ComponentTypeInfo info;
    info.Type = typeid(T);
    info.Name = std::move(name);
    if constexpr (std::is_base_of_v<Zr::Engine::Component, T>) {
      info.IsComponent = true;
      info.Is = [](Zr::Engine::Component* c) { return dynamic_cast<T*>(c) != nullptr; };
    }
    return info;
  }
};

// One declaration: the types it lists, in order.
struct RegisterComponentTypesAttribute {
  std::vector<ComponentTypeInfo> ComponentTypes;
};

// A registry instance; the process has one (ComponentTypeIndex), tests may make their own.
class ComponentTypeRegistry {
 public:
  static constexpr int MaxTypeCount = 64;

  // Keeps the first indexes for types of these names (the part after the last '.' or ':'), in
  // order, whenever they are registered; before any registration. A slot no type takes stays
  // empty and matches no component.
  void ReserveSlots(const std::vector<std::string>& names);
  // True when the type took its reserved index or the next free one, false when it was
  // registered already.
  bool RegisterComponentType(const ComponentTypeInfo& type);
  // Registers the listed types of every declaration, in order.
  void RegisterComponentTypes(const std::vector<RegisterComponentTypesAttribute>& declarations);
  // Closes the registry for good.
  void FinalizeRegister();
  bool RegisterClosed() const { return m_closed; }

  int GetComponentTypeIndex(std::type_index type) const;
  bool TryGetComponentTypeIndex(std::type_index type, int& index) const;
  const ComponentTypeInfo& GetType(int index) const;
  int TypeCount() const { return m_index; }

 private:
  std::unordered_map<std::type_index, int> m_componentTypeIndex;
  std::vector<ComponentTypeInfo> m_pending;
  std::vector<ComponentTypeInfo> m_types;
  std::unordered_map<std::string, int> m_reserved;
  std::vector<bool> m_slotTaken;
  int m_index = 0;
  bool m_closed = false;
};

// The process's registry. Declarations are collected before the first GOCSystem exists; that
// first use registers them and closes the registry.
class ComponentTypeIndex {
 public:
  static constexpr int MaxTypeCount = ComponentTypeRegistry::MaxTypeCount;

  // The game's pooled component types, which keep these indexes (0 to 10) whichever module
  // declares them and in whatever order; other declared types follow from 11.
  static const std::vector<std::string>& GameComponentTypes();

  // Adds a declaration; read when the registry closes (the composition root declares the
  // game's types in their fixed order).
  static void Declare(RegisterComponentTypesAttribute declaration);
  template <class... T>
  static void Declare(const char* const (&names)[sizeof...(T)]) {
    RegisterComponentTypesAttribute d;
    std::size_t i = 0;
    (d.ComponentTypes.push_back(ComponentTypeInfo::Of<T>(names[i++])), ...);
    Declare(std::move(d));
  }
  // Registers every declaration and closes; later calls do nothing.
  static void EnsureRegistered();

  static ComponentTypeRegistry& Registry();
  static bool RegisterClosed() { return Registry().RegisterClosed(); }
  static int TypeCount() { return Registry().TypeCount(); }
  template <class T>
  static int GetComponentTypeIndex() {
    return Registry().GetComponentTypeIndex(typeid(T));
  }
  template <class T>
  static bool TryGetComponentTypeIndex(int& index) {
    return Registry().TryGetComponentTypeIndex(typeid(T), index);
  }
  static const ComponentTypeInfo& GetType(int index) { return Registry().GetType(index); }
};

}  // namespace ZibbleRaiders::GOCS
