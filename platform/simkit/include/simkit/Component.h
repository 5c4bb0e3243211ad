#pragma once
// Registration of component types. Components are plain trivially copyable records without
// padding (their bytes are hashed for checksums). Registration is done once, before frames
// are created; type ids follow registration order starting at 1 and are the same on every
// peer that registers the same catalogue in the same order.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "simkit/EntityRef.h"

namespace Simkit {

class Frame;

enum class ComponentFlags : uint32_t {
  None = 0,
  // At most one entity holds it; reached through Frame::GetSingleton.
  Singleton = 1,
};

struct ComponentTypeInfo {
  int32_t Id = 0;
  uint32_t Size = 0;
  uint32_t Align = 0;
  std::string Name;
  ComponentFlags Flags = ComponentFlags::None;
  // Raises the component-added signal for this type (used when prototypes add components).
  void (*RaiseAdded)(Frame&, EntityRef) = nullptr;
  // Raises the component-removed signal for this type.
  void (*RaiseRemoved)(Frame&, EntityRef, void*) = nullptr;

  bool IsSingleton() const {
    return (static_cast<uint32_t>(Flags) & static_cast<uint32_t>(ComponentFlags::Singleton)) != 0;
  }
};

template <class T>
struct ComponentTypeId {
  static inline int32_t Value = 0;
};

template <class T>
concept ComponentType = std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T> &&
    std::is_standard_layout_v<T> &&(alignof(T) <= 16);

class ComponentRegistry {
 public:
  static constexpr int32_t MaxTypes = 1024;

  // Idempotent: registering a type again returns its id. Registering after a frame exists is
  // allowed, but such a frame cannot hold the new type.
  template <ComponentType T>
  static int32_t Register(std::string_view name, ComponentFlags flags = ComponentFlags::None);

  template <class T>
  static int32_t IdOf() {
    const int32_t id = ComponentTypeId<T>::Value;
    if (id == 0) ThrowNotRegistered(typeid_name<T>());
    return id;
  }
  template <class T>
  static bool IsRegistered() {
    return ComponentTypeId<T>::Value != 0;
  }
  static const ComponentTypeInfo& Info(int32_t id);
  // Number of registered types; valid ids are 1..Count().
  static int32_t Count();
  // Changes with any type's name, size or flags, so peers can check they agree.
  static uint64_t LayoutHash();

 private:
  template <class T>
  static const char* typeid_name() {
    return __PRETTY_FUNCTION__;
  }
  static int32_t Add(ComponentTypeInfo info);
  [[noreturn]] static void ThrowNotRegistered(const char* what);
};

}  // namespace Simkit
