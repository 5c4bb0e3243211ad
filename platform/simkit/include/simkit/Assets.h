#pragma once
// Authored assets: polymorphic objects {Path, 64-bit Id} looked up by id, entity prototypes
// whose component prototypes materialise onto new entities, and the systems configuration.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "simkit/Frame.h"

namespace Simkit {

class AssetDB;

// dynamic_cast, with the exact type tried first: nearly every lookup names the object's own
// class, and a typeid match costs a comparison where the cast walks the class hierarchy.
template <class T, class Base>
const T* CastTo(const Base* p) {
  if (p == nullptr) return nullptr;
  if constexpr (std::is_base_of_v<Base, T>) {
    const std::type_info& type = typeid(*p);
    if (&type == &typeid(T)) return static_cast<const T*>(p);
    // A config read through its base class (a mode's or a vehicle's) is asked for hundreds of
    // thousands of times a match: the last class that cast, and where its T part lies from its
    // Base part, which its layout fixes, spare the hierarchy walk (and the name comparison that
    // type_info's == makes for two different classes).
    thread_local const std::type_info* lastType = nullptr;
    thread_local std::ptrdiff_t lastOffset = 0;
    if (&type == lastType) return reinterpret_cast<const T*>(reinterpret_cast<const char*>(p) + lastOffset);
    if (type == typeid(T)) return static_cast<const T*>(p);
    const T* cast = dynamic_cast<const T*>(p);
    if (cast != nullptr) {
      lastType = &type;
      lastOffset = reinterpret_cast<const char*>(cast) - reinterpret_cast<const char*>(p);
    }
    return cast;
  }
  return dynamic_cast<const T*>(p);
}

class AssetObject {
 public:
  virtual ~AssetObject() = default;
  std::string Path;
  uint64_t Id = 0;
  // After every asset of a load is in the database (resolve references here).
  virtual void Loaded(const AssetDB& /*db*/) {}
};

class AssetDB {
 public:
  // Id 0 or an id already present is an InvalidOperationError.
  const AssetObject& Add(std::unique_ptr<AssetObject> asset);
  // Adds the assets of one load, then calls Loaded on each in order. When an id is 0 or taken, or
  // any Loaded throws, the error propagates and the database is exactly as before.
  void AddAll(std::vector<std::unique_ptr<AssetObject>> assets);
  const AssetObject* Find(uint64_t id) const {
    if (m_idSlots.empty()) return nullptr;
    const size_t mask = m_idSlots.size() - 1;
    for (size_t i = IdSlotOf(id, mask);; i = (i + 1) & mask) {
      const IdSlot& slot = m_idSlots[i];
      if (slot.Id == id) return slot.Asset;
      if (slot.Id == 0) return nullptr;
    }
  }
  const AssetObject* FindByPath(std::string_view path) const;
  // nullptr when missing or of another type.
  template <class T>
  const T* Find(uint64_t id) const {
    return CastTo<T>(Find(id));
  }
  template <class T>
  const T* Find(AssetRef<T> ref) const {
    return Find<T>(ref.Id);
  }
  // Missing or of another type: InvalidOperationError naming the id.
  template <class T>
  const T& Get(AssetRef<T> ref) const {
    const T* p = Find<T>(ref.Id);
    if (p == nullptr) ThrowMissing(ref.Id);
    return *p;
  }
  template <class T>
  const T& Get(uint64_t id) const {
    return Get(AssetRef<T>{id});
  }
  size_t Count() const { return m_assets.size(); }
  // Every asset, in insertion order (content checks that span several files).
  template <class F>
  void ForEach(F&& visit) const {
    for (const auto& a : m_assets) visit(static_cast<const AssetObject&>(*a));
  }
  // Calls Loaded on every asset, in insertion order.
  void NotifyLoaded();

 private:
  [[noreturn]] static void ThrowMissing(uint64_t id);
  // Removes the assets from insertion index `first` on.
  void RemoveFrom(size_t first);
  std::vector<std::unique_ptr<AssetObject>> m_assets;
  std::unordered_map<uint64_t, AssetObject*> m_byId;
  // The same ids open-addressed for Find, which the ticks call millions of times a match: a
  // power-of-two table at most half full, id 0 (never an asset's) marking a free slot.
  struct IdSlot {
    uint64_t Id = 0;
    AssetObject* Asset = nullptr;
  };
  std::vector<IdSlot> m_idSlots;
  static size_t IdSlotOf(uint64_t id, size_t mask) {
    return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  void RebuildIdSlots();
  std::unordered_map<std::string, AssetObject*> m_byPath;
};

// Names the entry of the map's entity list an entity was created from.
struct MapEntityLink {
  int32_t Index = 0;
};

// Where map entities are resolved while prototypes materialise.
struct MaterializationContext {
  EntityRef Entity;
  uint64_t PrototypeId = 0;
  int32_t ComponentIndex = 0;
  // Entity created for each entry of the map's entity list, by entry index.
  std::span<const EntityRef> MapEntities;

  // None for an unknown entry.
  EntityRef ResolveMapEntity(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= MapEntities.size()) return EntityRef::None;
    return MapEntities[static_cast<size_t>(index)];
  }
};

class ComponentPrototype {
 public:
  virtual ~ComponentPrototype() = default;
  virtual int32_t ComponentTypeIdValue() const = 0;
  // One address per component type, whether registered yet or not: lookups skip the prototypes
  // of other types on it without a cast.
  virtual const void* ComponentTypeKey() const = 0;
  // Materialises a zeroed record and sets it on the entity, replacing one already there;
  // returns whether the component was newly added.
  virtual bool AddToEntity(Frame& frame, EntityRef entity, const MaterializationContext& context) const = 0;
};

template <class TComponent>
class ComponentPrototypeOf : public ComponentPrototype {
 public:
  using Component = TComponent;
  int32_t ComponentTypeIdValue() const override { return ComponentRegistry::IdOf<TComponent>(); }
  const void* ComponentTypeKey() const final { return &ComponentTypeId<TComponent>::Value; }
  // Copies the authored fields into the record and runs the prototype's own initialisation.
  virtual void Materialize(Frame& frame, TComponent& component,
                           const MaterializationContext& context) const = 0;
  bool AddToEntity(Frame& frame, EntityRef entity, const MaterializationContext& context) const override {
    alignas(TComponent) unsigned char bytes[sizeof(TComponent)] = {};
    TComponent c;
    std::memcpy(&c, bytes, sizeof(TComponent));
    Materialize(frame, c, context);
    return frame.Set<TComponent>(entity, c);
  }
};

class EntityPrototype : public AssetObject {
 public:
  std::vector<std::unique_ptr<ComponentPrototype>> Components;

  template <class TPrototype>
  const TPrototype* FindComponentPrototype() const {
    for (const auto& c : Components) {
      // A prototype of one component type is only ever a prototype of that type.
      if constexpr (requires { typename TPrototype::Component; }) {
        if constexpr (std::is_base_of_v<ComponentPrototypeOf<typename TPrototype::Component>, TPrototype>)
          if (c->ComponentTypeKey() != &ComponentTypeId<typename TPrototype::Component>::Value) continue;
      }
      if (const TPrototype* p = CastTo<TPrototype>(c.get())) return p;
    }
    return nullptr;
  }
  // The component prototype that materialises component type T, with its index.
  template <class T>
  const ComponentPrototype* FindForComponent(int32_t* index = nullptr) const {
    const int32_t id = ComponentRegistry::IdOf<T>();
    for (size_t i = 0; i < Components.size(); ++i)
      if (Components[i]->ComponentTypeIdValue() == id) {
        if (index != nullptr) *index = static_cast<int32_t>(i);
        return Components[i].get();
      }
    return nullptr;
  }
};

// The kit systems of a session, by name, in order.
class SystemsConfig : public AssetObject {
 public:
  struct Entry {
    std::string Type;
    bool Enabled = true;
  };
  std::vector<Entry> Systems;
};

// Creates kit systems by the names a SystemsConfig uses.
class SystemFactory {
 public:
  using Create = std::function<std::unique_ptr<SystemBase>()>;
  void Register(std::string name, Create create);
  // Appends the configured systems to the schedule; an unknown name is an InvalidOperationError.
  // A system configured as disabled is disabled when the schedule initialises its frame.
  void AddTo(SystemSchedule& schedule, const SystemsConfig& config) const;

 private:
  std::unordered_map<std::string, Create> m_create;
};

template <class T>
const T* Frame::FindAsset(AssetRef<T> ref) const {
  return m_context.Assets == nullptr ? nullptr : m_context.Assets->Find<T>(ref);
}
template <class T>
const T& Frame::GetAsset(AssetRef<T> ref) const {
  if (m_context.Assets == nullptr) ThrowInvalidOperation("Frame has no asset database");
  return m_context.Assets->Get<T>(ref);
}

}  // namespace Simkit
