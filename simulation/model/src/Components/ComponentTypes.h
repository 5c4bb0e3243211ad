/*
 * Describes a component as a name, a function pointer and flags, so that components of different
 * types can sit in one array and be sorted before they are registered. The concrete type survives
 * only inside the RegisterComponentType instance that the pointer names.
 */
#pragma once
// Each area's source lists its components for registration; RegisterComponents puts them in order.

#include <span>
#include <string_view>

#include <simkit/Systems.h>

namespace ZibbleRaiders::Simulation {

struct ComponentType {
  // Only the pointer is kept, so the text must outlive the entry; the macros pass string literals.
  const char* Name;
  void (*Register)(std::string_view name, Simkit::ComponentFlags flags);
  Simkit::ComponentFlags Flags;
};

template <typename T>
void RegisterComponentType(std::string_view name, Simkit::ComponentFlags flags) {
  Simkit::ComponentRegistry::Register<T>(name, flags);
}

template <typename T>
constexpr ComponentType MakeComponentType(const char* name, Simkit::ComponentFlags flags) {
  return {name, &RegisterComponentType<T>, flags};
}

// The spelling of the type becomes its registered name and its sort key, so renaming a component
// can shift the type ids of others.
#define ZR_COMPONENT_TYPE(Component) MakeComponentType<Component>(#Component, Simkit::ComponentFlags::None)
// At most one entity holds it.
#define ZR_SINGLETON_TYPE(Component) \
  MakeComponentType<Component>(#Component, Simkit::ComponentFlags::Singleton)

// The span must stay valid after the call, so the array behind it needs static storage.
std::span<const ComponentType> CharacterComponentTypes();
std::span<const ComponentType> GameModeComponentTypes();
std::span<const ComponentType> HealthComponentTypes();
std::span<const ComponentType> MapComponentTypes();
std::span<const ComponentType> ProjectileComponentTypes();
std::span<const ComponentType> StructureComponentTypes();
std::span<const ComponentType> TargetingComponentTypes();
std::span<const ComponentType> VehicleComponentTypes();
std::span<const ComponentType> WeaponComponentTypes();

}  // namespace ZibbleRaiders::Simulation
