#pragma once
// The match's object pools: one pool per template; returned objects are deactivated and handed
// out again, never destroyed. For the registered component types it keeps the components of
// every live pooled object, so view-side systems walk them without searching the scene.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <Engine/Assets.h>
#include <Engine/GameObject.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/GOCS/Collections.h"
#include "ZibbleRaiders/GOCS/ComponentEvents.h"

namespace ZibbleRaiders::GOCS {

class GOCSystem;

// A pooled object's own components hear of its life through this.
class IComponent {
 public:
  enum class EventId { OnAwake = 1, OnCreated = 2, OnDestroyed = 3 };
  virtual ~IComponent() = default;
  virtual void OnAwake(GOCSystem& /*gocs*/) {}
  virtual void OnCreated(GOCSystem& /*gocs*/) {}
  virtual void OnDestroyed(GOCSystem& /*gocs*/) {}
};

// Makes a new object from a template at a pose.
using InstantiateDelegate =
    std::function<Zr::Engine::GameObject&(const Zr::Engine::Template&, const glm::vec3&, const glm::quat&)>;

struct InstanceHandle {
  int templateIndex = -1;
  int instanceIndex = -1;
};

// From StartCreate to EndCreate.
struct CreateObjectInfo {
  Zr::Engine::GameObject* instanceSceneObject = nullptr;
  int templateIndex = -1;
  int instanceIndex = -1;
  bool newInstance = false;
};

struct InstanceComponentData {
  int startIndex = 0;
  int endIndex = 0;  // exclusive
};

struct TemplateInstance {
  Zr::Engine::Ref<Zr::Engine::GameObject> object;
};

struct TemplateInstanceComponentData {
  int instanceComponentHandle = -1;
  InstanceComponentData instanceData;
};

struct TemplateComponentData {
  int componentTypeIndex = 0;
  DataArray<TemplateInstanceComponentData> instanceComponents;
};

struct TemplateData {
  const Zr::Engine::Template* template_ = nullptr;
  DataArray<TemplateInstance> instances;
  std::vector<TemplateComponentData> componentData;
  bool containsIComponents = false;
  // Whether the types were read (from the first object made).
  bool typesKnown = false;
  DataArray<InstanceComponentData> instanceIComponents;
  std::vector<bool> instanceExists;
  ComponentSet componentSet;
};

struct ComponentData {
  DataArray<Zr::Engine::Component*> components;
  SparseSet<InstanceComponentData> instances{1};
};

struct GOCSData {
  DataArray<TemplateData> templates;
  std::vector<ComponentData> components;
  DataArray<IComponent*> iComponents;
  InstantiateDelegate instantiate;
};

template <class T>
class ComponentEnumerator;

class GOCSystem : public Zr::Engine::Behaviour {
 public:
  GOCSystem();

  // StartCreate, then EndCreate. Without a pose: zero position and the all-zero rotation value;
  // callers set the pose afterwards.
  Zr::Engine::GameObject& Create(const Zr::Engine::Template* templ);
  Zr::Engine::GameObject& Create(const Zr::Engine::Template* templ, const glm::vec3& position,
                                 const glm::quat& rotation);
  // Gets or makes an object and activates it, without events.
  Zr::Engine::GameObject& StartCreate(const Zr::Engine::Template* templ, const glm::vec3& position,
                                      const glm::quat& rotation, CreateObjectInfo& info);
  // Raises the creation events of a started creation.
  void EndCreate(const CreateObjectInfo& info);
  // Raises the destruction events and returns the object to its pool.
  void Destroy(Zr::Engine::GameObject& object);
  // Raises the creation events of a live pooled object again.
  void InvokeInstanceCreatedEvent(Zr::Engine::GameObject& object);
  void SetInstantiateFunction(InstantiateDelegate instantiate) {
    m_data.instantiate = std::move(instantiate);
  }

  template <class T>
  ComponentEnumerator<T> IterateComponents();

  ComponentEventsDispatcher ComponentEvents;

  // Test and tool reads.
  int TemplateCount() const { return m_data.templates.Count(); }
  int InstanceCount(const Zr::Engine::Template* templ) const;
  bool IsLive(const Zr::Engine::GameObject& object) const;

  static void Reflect(Zr::ClassBuilder<GOCSystem>& c);

 protected:
  // The pools' objects go with the system: they live at the roots or under other objects, and
  // hold it to return to.
  void OnDestroy() override;

 private:
  template <class T>
  friend class ComponentEnumerator;

  int TemplateIndex(const Zr::Engine::Template& templ);
  Zr::Engine::GameObject& MakeInstance(int templateIndex, const glm::vec3& position,
                                       const glm::quat& rotation);
  void ReadTemplateTypes(TemplateData& data, Zr::Engine::GameObject& first);
  void RaiseEvent(ComponentEventKind kind, int templateIndex, int instanceIndex);
  const InstanceHandle& HandleOf(const Zr::Engine::GameObject& object) const;

  std::unordered_map<const Zr::Engine::Template*, int> m_templateIndex;
  std::unordered_map<uint64_t, InstanceHandle> m_handles;
  GOCSData m_data;
  // Reused while objects are walked.
  std::vector<Zr::Engine::Component*> m_scratch;
};

// Every component of registered type T on every live pooled object, in T's dense order.
template <class T>
class ComponentEnumerator {
 public:
  explicit ComponentEnumerator(GOCSystem& gocs)
      : m_gocs(&gocs), m_componentTypeIndex(ComponentTypeIndex::GetComponentTypeIndex<T>()) {}

  class iterator {
   public:
    iterator(GOCSystem* gocs, int type, bool end) : m_gocs(gocs), m_type(type) {
      if (!end)
        Advance(true);
      else
        m_done = true;
    }
    T* operator*() const { return m_current; }
    iterator& operator++() {
      Advance(false);
      return *this;
    }
    bool operator==(const iterator& o) const {
      return m_done == o.m_done && (m_done || m_current == o.m_current);
    }

   private:
    void Advance(bool first) {
      auto& all = m_gocs->m_data.components;
      if (all.empty()) {
        m_done = true;
        return;
      }
      ComponentData& data = all[static_cast<size_t>(m_type)];
      if (!first) ++m_componentIndex;
      while (m_instanceIndex < data.instances.Count()) {
        const InstanceComponentData& stretch = data.instances.Data()[m_instanceIndex];
        if (stretch.startIndex + m_componentIndex < stretch.endIndex) {
          m_current = static_cast<T*>(data.components[stretch.startIndex + m_componentIndex]);
          return;
        }
        ++m_instanceIndex;
        m_componentIndex = 0;
      }
      m_done = true;
      m_current = nullptr;
    }
    GOCSystem* m_gocs;
    int m_type;
    int m_instanceIndex = 0;
    int m_componentIndex = 0;
    T* m_current = nullptr;
    bool m_done = false;
  };

  iterator begin() const { return iterator(m_gocs, m_componentTypeIndex, false); }
  iterator end() const { return iterator(m_gocs, m_componentTypeIndex, true); }

 private:
  GOCSystem* m_gocs;
  int m_componentTypeIndex;
};

template <class T>
ComponentEnumerator<T> GOCSystem::IterateComponents() {
  return ComponentEnumerator<T>(*this);
}

// Lazy depth-first walks: each node before its children, children in order.
namespace SceneObjectUtility {
template <class F>
void RecurseChildren(Zr::Engine::GameObject& object, F&& visit) {
  visit(object);
  for (auto& child : object.Children()) RecurseChildren(*child, visit);
}
}  // namespace SceneObjectUtility

// "ZibbleRaiders.GOCS".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::GOCS
