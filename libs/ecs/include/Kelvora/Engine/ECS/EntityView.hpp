#pragma once
// Entity base classes: entities holding typed components (strongly or weakly), an entity holding
// one target object, and the build step that fills an entity from component factories.
#include <Kelvora/Engine/ECS/DataStructures/WeakReference.hpp>
#include <Kelvora/Engine/ECS/EntityDB.hpp>

#include <concepts>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kelvora::Engine::ECS {

class IEntityComponent {
public:
    virtual ~IEntityComponent() = default;
};

// An object that implements component interfaces itself.
class IEntityImplementer {
public:
    virtual ~IEntityImplementer() = default;
};

template <class T>
concept ComponentType = std::derived_from<T, IEntityComponent>;

// Components keyed by the type they are registered under, normally the component interface.
template <class T>
using ComponentMap = std::unordered_map<std::type_index, std::shared_ptr<T>>;

namespace detail {

[[noreturn]] inline void ThrowDuplicateComponent(std::type_index key) {
    throw ArgumentException("An item with the same key has already been added. Key: " + DottedTypeName(key.name()));
}
[[noreturn]] inline void ThrowMissingComponent(std::type_index key) {
    throw KeyNotFoundException("The given key '" + DottedTypeName(key.name()) + "' was not present in the dictionary.");
}

template <class To, class From>
std::shared_ptr<To> CastComponent(const std::shared_ptr<From>& component) {
    return DS::detail::CastElement<std::shared_ptr<To>>(component);
}

// Adds every entry, or none when one key is already present.
template <class Map>
void AddAll(Map& into, const Map& from) {
    for (const auto& entry : from) {
        if (into.contains(entry.first)) ThrowDuplicateComponent(entry.first);
    }
    for (const auto& entry : from) into.insert(entry);
}

} // namespace detail

template <ComponentType T>
class EntityView : public IEntity {
public:
    ComponentMap<T> Components;

    EntityView() = default;
    explicit EntityView(ComponentMap<T> components) : Components(std::move(components)) {}

    EntityKey GID() const override { return m_gid; }
    void SetGID(EntityKey gid) override { m_gid = gid; }

    void AddComponents(const ComponentMap<T>& components) { detail::AddAll(Components, components); }
    void TryAddComponents(const ComponentMap<T>& components) {
        for (const auto& entry : components) Components.insert(entry);
    }
    void AddComponent(std::type_index key, std::shared_ptr<T> value) {
        if (!Components.emplace(key, std::move(value)).second) detail::ThrowDuplicateComponent(key);
    }
    void AddComponent(const std::pair<const std::type_index, std::shared_ptr<T>>& component) {
        AddComponent(component.first, component.second);
    }
    void RemoveComponent(std::type_index key) { Components.erase(key); }

    template <std::derived_from<T> T2>
    std::shared_ptr<T2> GetComponent() const {
        const auto found = Components.find(typeid(T2));
        if (found == Components.end()) detail::ThrowMissingComponent(typeid(T2));
        return detail::CastComponent<T2>(found->second);
    }
    template <std::derived_from<T> T2>
    bool TryGetComponent(std::shared_ptr<T2>& component) const {
        component.reset();
        const auto found = Components.find(typeid(T2));
        if (found == Components.end()) return false;
        component = detail::CastComponent<T2>(found->second);
        return true;
    }

private:
    EntityKey m_gid;
};

// As EntityView, but the entity never keeps its components alive.
template <ComponentType T>
class EntityViewWeakReferences : public IEntity, public std::enable_shared_from_this<EntityViewWeakReferences<T>> {
public:
    using WeakComponentMap = std::unordered_map<std::type_index, DS::WeakReference<T>>;

    WeakComponentMap Components;
    int PendingComponents = 0;

    EntityViewWeakReferences() = default;
    explicit EntityViewWeakReferences(WeakComponentMap components) : Components(std::move(components)) {}

    EntityKey GID() const override { return m_gid; }
    void SetGID(EntityKey gid) override { m_gid = gid; }

    void AddComponents(const WeakComponentMap& components) { detail::AddAll(Components, components); }
    void AddComponent(std::type_index key, DS::WeakReference<T> value) {
        if (!Components.emplace(key, std::move(value)).second) detail::ThrowDuplicateComponent(key);
    }
    void AddComponent(const std::pair<const std::type_index, DS::WeakReference<T>>& component) {
        AddComponent(component.first, component.second);
    }
    void RemoveComponent(std::type_index key) { Components.erase(key); }

    // Reserves an empty slot and returns the callback that fills it later. The callback keeps
    // the entity alive until it is dropped. An empty slot reads as no component.
    std::function<void(std::shared_ptr<T>)> ReserveAsyncComponent(std::type_index type) {
        auto self = this->shared_from_this();
        if (!Components.emplace(type, DS::WeakReference<T>()).second) detail::ThrowDuplicateComponent(type);
        ++PendingComponents;
        return [self = std::move(self), type](std::shared_ptr<T> component) {
            self->AssignAsyncComponent(type, component);
        };
    }
    void AssignAsyncComponent(std::type_index type, const std::shared_ptr<T>& component) {
        Components[type] = DS::WeakReference<T>(component);
        --PendingComponents;
    }

    template <std::derived_from<T> T2>
    std::shared_ptr<T2> GetComponent() const {
        return GetComponent<T2, T2>();
    }
    template <class TKey, std::derived_from<T> TValue>
    std::shared_ptr<TValue> GetComponent() const {
        const auto found = Components.find(typeid(TKey));
        if (found == Components.end()) detail::ThrowMissingComponent(typeid(TKey));
        return detail::CastComponent<TValue>(found->second.Target());
    }
    template <std::derived_from<T> T2>
    bool TryGetComponent(std::shared_ptr<T2>& component) const {
        component.reset();
        const auto found = Components.find(typeid(T2));
        if (found == Components.end()) return false;
        component = detail::CastComponent<T2>(found->second.Target());
        return true;
    }

private:
    EntityKey m_gid;
};

template <class T>
class IRefCount {
public:
    virtual ~IRefCount() = default;
};

template <class T>
class IAsyncTargetCallback {
public:
    virtual ~IAsyncTargetCallback() = default;
    virtual void OnTargetAssigned(const std::shared_ptr<T>& target) = 0;
};

// An entity that holds one target object, possibly assigned later.
template <class T>
class EntityReferenceHolder : public IEntity {
public:
    std::shared_ptr<IRefCount<T>> RefCount;
    std::shared_ptr<IAsyncTargetCallback<T>> AsyncTargetCallback;
    std::shared_ptr<T> Target;

    EntityKey GID() const override { return m_gid; }
    void SetGID(EntityKey gid) override { m_gid = gid; }

    bool IsWaitingForAsyncAssign() const noexcept { return AsyncTargetCallback != nullptr; }

    void SetTarget(std::shared_ptr<T> target) {
        Target = std::move(target);
        if (auto callback = AsyncTargetCallback) {
            callback->OnTargetAssigned(Target);
            // A callback that set a new callback keeps it.
            if (AsyncTargetCallback == callback) AsyncTargetCallback.reset();
        }
    }

    void OnDispose(IEntityDB& /*entityDb*/) override {
        Target.reset();
        AsyncTargetCallback.reset();
    }

private:
    EntityKey m_gid;
};

template <ComponentType T>
class IEntityComponentFactory {
public:
    virtual ~IEntityComponentFactory() = default;
    // Registers the components it can provide through the implementer; it may replace the map.
    virtual void ImplementComponents(ComponentMap<T>& components, const std::shared_ptr<IEntityImplementer>& implementer) = 0;
};

struct EntityExtensions {
    // The implementer itself as a T, when it implements T.
    template <ComponentType T>
    static bool TryGetComponentFromImplementer(const std::shared_ptr<IEntityImplementer>& implementer,
                                               std::shared_ptr<T>& componentInterface) {
        componentInterface = std::dynamic_pointer_cast<T>(implementer);
        return componentInterface != nullptr;
    }
};

// A build step that lets each factory, in order, implement its components through one new
// implementer, then adds the components the entity does not have yet.
template <class TEntity, class TComponent, class TFactory, class TImplementer>
    requires ComponentType<TComponent> && std::derived_from<TEntity, EntityView<TComponent>> &&
             std::default_initializable<TEntity> && std::derived_from<TFactory, IEntityComponentFactory<TComponent>> &&
             std::derived_from<TImplementer, IEntityImplementer> && std::default_initializable<TImplementer>
class EntityComponentFactoryStepBase : public IEntityBuildStep<TEntity> {
public:
    using Factories = std::vector<std::shared_ptr<TFactory>>;

    void OnBuildEntity(IEntityDB& /*entityDb*/, const std::shared_ptr<TEntity>& newEntity) final {
        BuildEntityView(newEntity, ComponentFactories());
    }

protected:
    // The factories to run; null is an error.
    virtual const Factories* ComponentFactories() = 0;

private:
    static void BuildEntityView(const std::shared_ptr<TEntity>& newEntity, const Factories* componentFactories) {
        if (!componentFactories) throw ArgumentNullException("componentFactories");
        const std::shared_ptr<IEntityImplementer> implementer = std::make_shared<TImplementer>();
        ComponentMap<TComponent> components;
        for (const auto& factory : *componentFactories) {
            if (!factory) throw ArgumentException("A component factory is missing.");
            factory->ImplementComponents(components, implementer);
        }
        newEntity->TryAddComponents(components);
    }
};

} // namespace Kelvora::Engine::ECS
