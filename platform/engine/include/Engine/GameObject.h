#pragma once
// Scene objects and their components.
//
// A GameObject has a name, its own active flag, an ordered list of children (kept by its
// Transform) and components. Objects are owned by their World (roots) or by their parent;
// everyone else holds Ref<T> handles or short-lived raw pointers (valid until the end of the
// frame in which the target is destroyed).
//
// Lifecycle of a Behaviour (see README.md for the full order):
//   Awake       once, the first time its object is active in the hierarchy (even when disabled)
//   OnEnable    each time it becomes active and enabled
//   Start       once, before its first Update
//   Update, LateUpdate   every frame while active and enabled
//   OnDisable   each time it stops being active and enabled; its routines stop
//   OnDestroy   at the end of the frame it was destroyed in, when Awake had run
#include "Engine/Ref.h"
#include "Engine/Routine.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zr::Engine {

class World;
class Transform;
class Behaviour;

class Component : public Object {
 public:
  GameObject& GetGameObject() const noexcept { return *m_gameObject; }
  // False until the component is added to an object.
  bool IsAttached() const noexcept { return m_gameObject != nullptr; }
  Transform& GetTransform() const noexcept;
  World& GetWorld() const noexcept;
  // The name of its scene object.
  const std::string& Name() const noexcept;

  template <class T>
  T* GetComponent() const;

  static void Reflect(Zr::ClassBuilder<Component>& c) {
    c.Name("Engine.Component").Abstract().NoConstructor();
  }

 protected:
  Component() = default;

 private:
  friend class GameObject;
  friend class World;
  friend class Behaviour;
  GameObject* m_gameObject = nullptr;
  bool m_destroyPending = false;
};

class Behaviour : public Component {
 public:
  bool Enabled() const noexcept { return m_enabled; }
  void SetEnabled(bool enabled);
  // Its object is active in the hierarchy and it is enabled.
  bool IsActiveAndEnabled() const noexcept { return m_on; }

  // Routines owned by this behaviour; they stop when it is disabled or destroyed. Starting one
  // while the behaviour is not active and enabled (from Awake on) is an
  // InvalidOperationException.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  static void Reflect(Zr::ClassBuilder<Behaviour>& c) {
    c.Name("Engine.Behaviour").Base<Component>().Abstract().NoConstructor();
  }

 protected:
  Behaviour() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTransformParentChanged() {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnLowMemory() {}

 private:
  friend class World;
  friend class GameObject;
  bool m_enabled = true;
  bool m_awoken = false;
  bool m_on = false;
  bool m_started = false;
  bool m_startQueued = false;
  std::size_t m_slot = static_cast<std::size_t>(-1);
};

class GameObject final : public Object {
 public:
  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  World& GetWorld() const noexcept { return *m_world; }
  Transform& GetTransform() const noexcept { return *m_transform; }

  bool ActiveSelf() const noexcept { return m_activeSelf; }
  bool ActiveInHierarchy() const noexcept { return m_activeInHierarchy; }
  void SetActive(bool active);

  // Layer 0..31 (names in Engine/Layers.h); cameras draw the layers in their culling mask.
  int Layer() const noexcept { return m_layer; }
  // Throws Zr::ArgumentOutOfRangeException outside 0..31.
  void SetLayer(int layer);

  // Adds a new component; on an active object its Awake and OnEnable run before this returns.
  template <class T, class... A>
  T& AddComponent(A&&... args) {
    auto component = std::make_shared<T>(std::forward<A>(args)...);
    T& ref = *component;
    AddComponent(std::shared_ptr<Component>(std::move(component)));
    return ref;
  }
  Component& AddComponent(std::shared_ptr<Component> component);

  // Components in the order they were added (the Transform first).
  const std::vector<std::shared_ptr<Component>>& Components() const noexcept { return m_components; }

  template <class T>
  T* GetComponent() const {
    for (auto& c : m_components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_destroyPending) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    AppendComponents(out);
    return out;
  }
  template <class T>
  void AppendComponents(std::vector<T*>& out) const {
    for (auto& c : m_components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_destroyPending) out.push_back(t);
  }

  // This object and its descendants in depth-first order. Without includeInactive, objects
  // that are not active in the hierarchy (and everything below them) are skipped.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !m_activeInHierarchy) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : Children())
      if (auto* t = child->template GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    AppendComponentsInChildren(out, includeInactive);
    return out;
  }
  template <class T>
  void AppendComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !m_activeInHierarchy) return;
    AppendComponents(out);
    for (auto& child : Children()) child->AppendComponentsInChildren(out, includeInactive);
  }
  // This object, then its ancestors.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const GameObject* o = this; o; o = o->Parent())
      if (includeInactive || o->m_activeInHierarchy)
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInParent(bool includeInactive = false) const {
    std::vector<T*> out;
    for (const GameObject* o = this; o; o = o->Parent())
      if (includeInactive || o->m_activeInHierarchy) o->AppendComponents(out);
    return out;
  }

  GameObject* Parent() const noexcept { return m_parent; }
  const std::vector<std::shared_ptr<GameObject>>& Children() const noexcept { return m_children; }
  // The topmost ancestor (itself for a root).
  GameObject& Root() noexcept;

  bool SurvivesSceneLoad() const noexcept { return m_survivesSceneLoad; }

  GameObject(World& world, std::string name);
  ~GameObject() override;

 private:
  friend class World;
  friend class Transform;
  friend class Behaviour;

  World* m_world;
  std::string m_name;
  bool m_activeSelf = true;
  bool m_activeInHierarchy = false;
  bool m_destroyPending = false;
  bool m_survivesSceneLoad = false;
  int m_layer = 0;
  GameObject* m_parent = nullptr;
  Transform* m_transform = nullptr;
  std::vector<std::shared_ptr<Component>> m_components;
  std::vector<std::shared_ptr<GameObject>> m_children;
};

template <class T>
T* Component::GetComponent() const {
  return m_gameObject->GetComponent<T>();
}

}  // namespace Zr::Engine
