/*
 * Hands out pooled objects and tells receivers and the objects' own components about it.
 * StartCreate takes a free object or has MakeInstance build one, enters its component stretches in
 * the live sets and activates it; EndCreate then raises the events. Destroy raises its events
 * first, then takes the stretches out of the live sets and switches the object off. Components sit
 * in shared arrays, one per type, where an object keeps the same stretches across reuse. Receivers
 * can call back into the pools, so references into the storage must be fetched again after events
 * or instantiation.
 */
#include "ZibbleRaiders/GOCS/GOCSystem.h"
#include "ZibbleRaiders/GOCS/GameplaySystems.h"

#include <Engine/Module.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::GOCS {

namespace {

// The object and its active descendants (an inactive child and everything below it is skipped).
template <class F>
void WalkActive(Zr::Engine::GameObject& object, F&& visit) {
  // The root is visited whether it is active or not; only children are tested.
  visit(object);
  for (auto& child : object.Children())
    if (child->ActiveSelf()) WalkActive(*child, visit);
}

}  // namespace

// Closes the type registry, so the type count and indexes used below can no longer change.
GOCSystem::GOCSystem() { ComponentTypeIndex::EnsureRegistered(); }

Zr::Engine::GameObject& GOCSystem::Create(const Zr::Engine::Template* templ) {
  return Create(templ, glm::vec3(0.0f), glm::quat(0.0f, 0.0f, 0.0f, 0.0f));
}

Zr::Engine::GameObject& GOCSystem::Create(const Zr::Engine::Template* templ, const glm::vec3& position,
                                          const glm::quat& rotation) {
  CreateObjectInfo info;
  Zr::Engine::GameObject& object = StartCreate(templ, position, rotation, info);
  EndCreate(info);
  return object;
}

// A template is known by its address, so two equal templates at different addresses get separate
// pools.
int GOCSystem::TemplateIndex(const Zr::Engine::Template& templ) {
  if (const auto it = m_templateIndex.find(&templ); it != m_templateIndex.end()) return it->second;
  int index = 0;
  m_data.templates.Add(index).template_ = &templ;
  m_templateIndex.emplace(&templ, index);
  return index;
}

Zr::Engine::GameObject& GOCSystem::StartCreate(const Zr::Engine::Template* templ, const glm::vec3& position,
                                               const glm::quat& rotation, CreateObjectInfo& info) {
  if (templ == nullptr) throw Zr::ArgumentNullException("template", "Template is null");
  const int templateIndex = TemplateIndex(*templ);

  int instanceIndex = -1;
  {
    const TemplateData& data = m_data.templates[templateIndex];
    // Takes the lowest free index: {true, false, true} gives 1. With no gap, a new object is made
    // at the end.
    for (size_t i = 0; i < data.instanceExists.size(); ++i)
      if (!data.instanceExists[i]) {
        instanceIndex = static_cast<int>(i);
        break;
      }
  }
  const bool newInstance = instanceIndex < 0;
  if (newInstance) {
    // Read before MakeInstance, which adds its entry first and so gets this same index.
    instanceIndex = m_data.templates[templateIndex].instances.Count();
    MakeInstance(templateIndex, position, rotation);
  }

  // Fetched only now, as MakeInstance may have grown the template storage.
  TemplateData& data = m_data.templates[templateIndex];
  data.instanceExists[static_cast<size_t>(instanceIndex)] = true;
  for (TemplateComponentData& tcd : data.componentData) {
    TemplateInstanceComponentData& entry = tcd.instanceComponents[instanceIndex];
    // Makes the stretch visible to IterateComponents; the handle is kept so that Destroy can
    // remove it again.
    entry.instanceComponentHandle =
        m_data.components[static_cast<size_t>(tcd.componentTypeIndex)].instances.Add(entry.instanceData);
  }

  Zr::Engine::GameObject* object = data.instances[instanceIndex].object.Get();
  if (!newInstance) {
    if (object == nullptr)
      throw Zr::InvalidOperationException("Pooled SceneObject was prematurely destroyed");
    // A new object got its pose on instantiation, while a reused one has to be moved. This happens
    // before activation, so it does not wake up at its old place.
    object->GetTransform().SetPosition(position);
    object->GetTransform().SetRotation(rotation);
  }
  object->SetActive(true);

  info.instanceSceneObject = object;
  info.templateIndex = templateIndex;
  info.instanceIndex = instanceIndex;
  info.newInstance = newInstance;
  return *object;
}

// Runs on the template's first object and fixes the tracked types for later ones. Types found only
// below inactive children at that moment are not tracked for this template. One component can
// count for several types if it derives from them, since Is tests with a dynamic_cast.
void GOCSystem::ReadTemplateTypes(TemplateData& data, Zr::Engine::GameObject& first) {
  const ComponentTypeRegistry& registry = ComponentTypeIndex::Registry();
  const int typeCount = registry.TypeCount();
  WalkActive(first, [&](Zr::Engine::GameObject& o) {
    for (const auto& component : o.Components()) {
      if (dynamic_cast<IComponent*>(component.get()) != nullptr) data.containsIComponents = true;
      for (int t = 0; t < typeCount; ++t)
        if (registry.GetType(t).Is != nullptr && registry.GetType(t).Is(component.get()))
          data.componentSet.Add(t);
    }
  });
  for (int t : data.componentSet.GetTypeIndexes()) {
    TemplateComponentData tcd;
    tcd.componentTypeIndex = t;
    data.componentData.push_back(std::move(tcd));
  }
  // Sized when the first tracked type turns up; until then ComponentEnumerator sees an empty
  // vector and ends at once.
  if (data.componentSet.Count() > 0 && m_data.components.empty())
    m_data.components.resize(static_cast<size_t>(typeCount));
  data.typesKnown = true;
}

Zr::Engine::GameObject& GOCSystem::MakeInstance(int templateIndex, const glm::vec3& position,
                                                const glm::quat& rotation) {
  int instanceIndex = 0;
  const Zr::Engine::Template* templ = nullptr;
  {
    TemplateData& before = m_data.templates[templateIndex];
    before.instances.Add(instanceIndex);
    // Stays false until StartCreate marks the object live.
    before.instanceExists.push_back(false);
    templ = before.template_;
  }
  Zr::Engine::GameObject& object = m_data.instantiate ? m_data.instantiate(*templ, position, rotation)
                                                      : GetWorld().Instantiate(*templ, position, rotation);
  // The new object's own start-up may have used the pools: read the template's entry again.
  TemplateData& data = m_data.templates[templateIndex];
  data.instances[instanceIndex].object = &object;
  if (!data.typesKnown) ReadTemplateTypes(data, object);

  const ComponentTypeRegistry& registry = ComponentTypeIndex::Registry();
  for (TemplateComponentData& tcd : data.componentData) {
    int entryIndex = 0;
    TemplateInstanceComponentData& entry = tcd.instanceComponents.Add(entryIndex);
    ComponentData& cd = m_data.components[static_cast<size_t>(tcd.componentTypeIndex)];
    const ComponentTypeInfo& type = registry.GetType(tcd.componentTypeIndex);
    m_scratch.clear();
    WalkActive(object, [&](Zr::Engine::GameObject& o) {
      for (const auto& component : o.Components())
        if (type.Is != nullptr && type.Is(component.get())) m_scratch.push_back(component.get());
    });
    // If the type's array holds 5 components and this object adds 2, its stretch is 5 to 7, end
    // exclusive. With none found, start equals end and walks pass over it.
    entry.instanceData.startIndex = cd.components.Count();
    cd.components.Add(m_scratch);
    entry.instanceData.endIndex = cd.components.Count();
  }

  // Starts as an empty stretch, so an object of a template without IComponents still gets an
  // entry.
  InstanceComponentData own{m_data.iComponents.Count(), m_data.iComponents.Count()};
  if (data.containsIComponents) {
    std::vector<IComponent*> found;
    WalkActive(object, [&](Zr::Engine::GameObject& o) {
      for (const auto& component : o.Components())
        if (auto* i = dynamic_cast<IComponent*>(component.get())) found.push_back(i);
    });
    if (found.empty())
      GetWorld().Log().Error("Pooled object " + object.Name() + " has no IComponent of its template");
    m_data.iComponents.Add(found);
    own.endIndex = m_data.iComponents.Count();
  }
  int ownIndex = 0;
  data.instanceIComponents.Add(ownIndex) = own;
  return object;
}

// Awake comes with an object's first creation, Created with each one. A new object gets its handle
// only here, so calling Destroy on it before EndCreate throws.
void GOCSystem::EndCreate(const CreateObjectInfo& info) {
  if (info.newInstance) {
    m_handles[info.instanceSceneObject->InstanceId()] = {info.templateIndex, info.instanceIndex};
    RaiseEvent(ComponentEventKind::Awake, info.templateIndex, info.instanceIndex);
  }
  RaiseEvent(ComponentEventKind::Created, info.templateIndex, info.instanceIndex);
}

const InstanceHandle& GOCSystem::HandleOf(const Zr::Engine::GameObject& object) const {
  const auto it = m_handles.find(object.InstanceId());
  if (it == m_handles.end())
    throw Zr::InvalidOperationException("Unknown or non-pooled scene object " + object.Name());
  return it->second;
}

void GOCSystem::Destroy(Zr::Engine::GameObject& object) {
  const InstanceHandle handle = HandleOf(object);
  if (!m_data.templates[handle.templateIndex].instanceExists[static_cast<size_t>(handle.instanceIndex)]) {
    // Returning a free object again would free its handles twice; they may belong to another object by now.
    GetWorld().Log().Error("Pooled object " + object.Name() + " returned while not live");
    return;
  }
  // Raised while the object is still marked live, because RaiseEvent needs the component handles
  // that are cleared below.
  RaiseEvent(ComponentEventKind::Destroyed, handle.templateIndex, handle.instanceIndex);

  // Fetched after the event, since a receiver may have created from a new template and grown the
  // storage.
  TemplateData& data = m_data.templates[handle.templateIndex];
  data.instanceExists[static_cast<size_t>(handle.instanceIndex)] = false;
  for (TemplateComponentData& tcd : data.componentData) {
    TemplateInstanceComponentData& entry = tcd.instanceComponents[handle.instanceIndex];
    m_data.components[static_cast<size_t>(tcd.componentTypeIndex)].instances.Remove(
        entry.instanceComponentHandle);
    entry.instanceComponentHandle = -1;
  }
  // The components and their stretches stay in the arrays for the next use; only the live entries
  // are gone.
  object.SetActive(false);
}

// The object must be live, because Destroy resets the component handles that RaiseEvent looks up.
// Awake is not raised again.
void GOCSystem::InvokeInstanceCreatedEvent(Zr::Engine::GameObject& object) {
  const InstanceHandle handle = HandleOf(object);
  RaiseEvent(ComponentEventKind::Created, handle.templateIndex, handle.instanceIndex);
}

// Tells the subscribed receivers first, type by type in the template's order, then the object's
// own IComponents.
void GOCSystem::RaiseEvent(ComponentEventKind kind, int templateIndex, int instanceIndex) {
  EventContainer& container = ComponentEvents.Container(kind);
  // Receivers may create and return objects: storage is read again by index after every call.
  const size_t typeCount = m_data.templates[templateIndex].componentData.size();
  for (size_t t = 0; t < typeCount; ++t) {
    const TemplateComponentData& tcd = m_data.templates[templateIndex].componentData[t];
    const int type = tcd.componentTypeIndex;
    if (!container.Types().Contains(type)) continue;
    ComponentEventBase* event = container.Event(type);
    if (event == nullptr) continue;
    ComponentData& cd = m_data.components[static_cast<size_t>(type)];
    const int handle = tcd.instanceComponents[instanceIndex].instanceComponentHandle;
    // Copied, so the bounds hold while receivers change the sets. A stretch of 5 to 7 passes on
    // components 5 and 6.
    const InstanceComponentData stretch = cd.instances.GetRef(handle);
    for (int k = stretch.startIndex; k < stretch.endIndex; ++k)
      event->Invoke(m_data.components[static_cast<size_t>(type)].components[k]);
  }
  if (!m_data.templates[templateIndex].containsIComponents) return;
  const InstanceComponentData own = m_data.templates[templateIndex].instanceIComponents[instanceIndex];
  for (int k = own.startIndex; k < own.endIndex; ++k) {
    IComponent* component = m_data.iComponents[k];
    switch (kind) {
      case ComponentEventKind::Awake:
        component->OnAwake(*this);
        break;
      case ComponentEventKind::Created:
        component->OnCreated(*this);
        break;
      case ComponentEventKind::Destroyed:
        component->OnDestroyed(*this);
        break;
    }
  }
}

// Takes free objects as well as live ones, passes over those already gone, and raises no Destroyed
// events itself.
void GOCSystem::OnDestroy() {
  for (TemplateData& data : m_data.templates)
    for (TemplateInstance& instance : data.instances)
      if (Zr::Engine::GameObject* object = instance.object.Get(); object != nullptr && object->IsAlive())
        GetWorld().Destroy(*object);
}

// Counts live and free objects together; 0 for a template the pools have not met.
int GOCSystem::InstanceCount(const Zr::Engine::Template* templ) const {
  const auto it = m_templateIndex.find(templ);
  return it == m_templateIndex.end() ? 0 : m_data.templates[it->second].instances.Count();
}

// False for unknown objects, where HandleOf would throw, and for a new object until EndCreate
// records its handle.
bool GOCSystem::IsLive(const Zr::Engine::GameObject& object) const {
  const auto it = m_handles.find(object.InstanceId());
  if (it == m_handles.end()) return false;
  return m_data.templates[it->second.templateIndex]
      .instanceExists[static_cast<size_t>(it->second.instanceIndex)];
}

void GOCSystem::Reflect(Zr::ClassBuilder<GOCSystem>& c) {
  c.Name("ZibbleRaiders.GOCS.GOCSystem").Base<Zr::Engine::Behaviour>().Constructor<>();
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.GOCS", {&Zr::Engine::EngineModule()},
      [](Zr::ModuleBuilder& m) { m.Class<GOCSystem>().Class<GameplaySystemBase>(); });
}

}  // namespace ZibbleRaiders::GOCS
