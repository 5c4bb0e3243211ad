#pragma once
// Weak handles to scene objects and components. A handle never keeps its target alive; once the
// target is destroyed (at the end of the frame Destroy was called in) Alive() is false and Get()
// gives null, in place of a destroyed object comparing equal to null.
#include <Zr/Exceptions.h>
#include <Zr/Reflection.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Zr::Engine {

class GameObject;
class Component;

// Common base of GameObject and Component.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // False once destroyed.
  bool IsAlive() const noexcept { return !m_destroyed; }
  std::uint64_t InstanceId() const noexcept { return m_instanceId; }

 protected:
  Object();

 private:
  friend class World;
  bool m_destroyed = false;
  std::uint64_t m_instanceId;
};

// Untyped part of Ref<T>: lets templates set reference fields without knowing T.
class RefBase {
 public:
  using Caster = void* (*)(Object*);
  // Points the handle at the first match on `object`: the object itself for Ref<GameObject>,
  // else its first component of the handle's type. Returns false (and clears) when none fits.
  bool AssignFrom(GameObject* object);
  // Points the handle at `target` when it has the handle's type; false otherwise.
  bool AssignObject(Object* target);
  Object* Target() const noexcept;
  void Reset() noexcept {
    m_target.reset();
    m_typed = nullptr;
  }
  bool RefersToGameObject() const noexcept { return m_isGameObject; }

 protected:
  RefBase(Caster caster, bool isGameObject) noexcept : m_caster(caster), m_isGameObject(isGameObject) {}
  std::weak_ptr<Object> m_target;
  void* m_typed = nullptr;
  Caster m_caster;
  bool m_isGameObject;
};

namespace Detail {
void RegisterRefField(Zr::TypeId refType, Zr::TypeId listType, void (*resize)(void*, std::size_t),
                      RefBase* (*at)(void*, std::size_t), std::size_t (*size)(const void*));
template <class T>
void RegisterRefTypes();
}  // namespace Detail

template <class T>
class Ref : public RefBase {
 public:
  Ref() noexcept : RefBase(&Cast, std::is_same_v<T, GameObject>) { Registered(); }
  Ref(std::nullptr_t) noexcept : Ref() {}
  Ref(T* target) : Ref() { Set(target); }
  Ref(T& target) : Ref() { Set(&target); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  Ref(const Ref<U>& other) : Ref() {
    Set(other.Get());
  }
  Ref(const Ref& other) noexcept : RefBase(&Cast, std::is_same_v<T, GameObject>) {
    m_target = other.m_target;
    m_typed = other.m_typed;
  }
  Ref& operator=(const Ref& other) noexcept {
    m_target = other.m_target;
    m_typed = other.m_typed;
    return *this;
  }
  Ref& operator=(T* target) {
    Set(target);
    return *this;
  }

  bool Alive() const noexcept { return Get() != nullptr; }
  explicit operator bool() const noexcept { return Alive(); }
  T* Get() const noexcept {
    auto p = m_target.lock();
    if (!p || !p->IsAlive()) return nullptr;
    return static_cast<T*>(m_typed);
  }
  // Throws when the target is gone, so a stale handle fails loudly instead of crashing.
  T* operator->() const { return &Checked(); }
  T& operator*() const { return Checked(); }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return !a.Alive(); }
  friend bool operator==(const Ref& a, const T* b) noexcept { return a.Get() == b; }

 private:
  void Set(T* target) {
    if (!target) {
      Reset();
      return;
    }
    m_target = target->weak_from_this();
    m_typed = target;
  }
  T& Checked() const {
    T* p = Get();
    if (!p) throw Zr::InvalidOperationException("The object referred to has been destroyed or was never set");
    return *p;
  }
  static void* Cast(Object* o) { return dynamic_cast<T*>(o); }
  static void Registered() {
    static const bool once = (Detail::RegisterRefTypes<T>(), true);
    (void)once;
  }
};

namespace Detail {
// Templates fill Ref<T> and std::vector<Ref<T>> fields without knowing T.
template <class T>
void RegisterRefTypes() {
  using List = std::vector<Ref<T>>;
  RegisterRefField(
      Zr::TypeOf<Ref<T>>(), Zr::TypeOf<List>(),
      [](void* v, std::size_t n) { static_cast<List*>(v)->resize(n); },
      [](void* v, std::size_t i) -> RefBase* { return &(*static_cast<List*>(v))[i]; },
      [](const void* v) { return static_cast<const List*>(v)->size(); });
}
}  // namespace Detail

template <class T>
Ref<T> MakeRef(T* target) {
  return Ref<T>(target);
}

}  // namespace Zr::Engine
