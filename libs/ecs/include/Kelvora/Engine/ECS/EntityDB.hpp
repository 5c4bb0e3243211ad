/*
 * Creates, removes, finds, renumbers and walks typed entities through templates that reach the
 * stored maps by protected virtual hooks taking a std::type_index. A typed call finds the type's
 * group map, then the group's collection, confirms the collection's type with dynamic_cast, and
 * works on its dense cells or by entity id. Creation builds the collection first, gives the entity
 * its id, runs the build steps and adds the entity last. Build steps and OnDispose receive the
 * store itself, so removals hold shared pointers to what they use, and creation looks its
 * collection up again before adding.
 */
#pragma once
// The entity store: entities kept per exact entity type, then per group, then per entity id,
// each group in one dense array that walks and queries hand out without copying.
#include <Kelvora/Engine/ECS/DataStructures/QuickDictionary.hpp>
#include <Kelvora/Engine/ECS/DataStructures/QuickList.hpp>
#include <Kelvora/Engine/ECS/DataStructures/ReadOnlyCollectionStruct.hpp>
#include <Kelvora/Engine/ECS/EntityKey.hpp>
#include <Kelvora/Engine/ECS/Errors.hpp>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace Kelvora::Engine::ECS {

namespace DS = DataStructures;

class IEntityDB;

// The store files an entity under the entity id that GID() returned when it was added. Calling
// SetGID directly on a stored entity changes the object but not its place in the store, so a
// stored entity has to change its id through SwitchIdentifier or TrySwitchIdentifier.
class IEntity {
public:
    virtual ~IEntity() = default;
    virtual EntityKey GID() const = 0;
    virtual void SetGID(EntityKey gid) = 0;
    // Called by the store when it removes the entity (not when it moves it to another id).
    virtual void OnDispose(IEntityDB& entityDb) = 0;
};

// std::derived_from asks for a public, unambiguous base, which is what lets a shared_ptr to T
// convert to the shared_ptr<IEntity> that TryAdd takes.
template <class T>
concept EntityType = std::derived_from<T, IEntity>;

// One step of an entity's creation; the store disposes of it right after it ran.
template <class TEntity>
class IEntityBuildStep {
public:
    virtual ~IEntityBuildStep() = default;
    virtual void OnBuildEntity(IEntityDB& entityDb, const std::shared_ptr<TEntity>& newEntity) = 0;
    virtual void Dispose() = 0;
};

// A view of raw pointers that owns neither the array nor the steps. The caller keeps both alive
// until the Create call returns; the store calls Dispose on a step but does not delete it.
template <class TEntity>
using BuildSteps = std::span<IEntityBuildStep<TEntity>* const>;

// Callback kinds. Entities come by reference to the store's own cell.
template <class F, class T>
concept EntityAction = std::invocable<F&, std::shared_ptr<T>&>;
template <class F, class T>
concept AllEntitiesAction = std::invocable<F&, std::shared_ptr<T>&, IEntityDB&>;
// The int is the cell's position in the group's dense array, not the entity id. Code that needs
// the id reads it from the entity's GID().
template <class F, class T>
concept EntitiesAction = std::invocable<F&, std::shared_ptr<T>&, IEntityDB&, int>;
// These constraints also pick between overloads: an int is not a predicate, so Count<T>(3) means
// group 3, while Count<T>(lambda) tests the entities of all groups.
template <class F, class T>
concept EntitiesPredicate = std::predicate<F&, std::shared_ptr<T>&, IEntityDB&, int>;
template <class F, class T>
concept AllEntitiesPredicate = std::predicate<F&, std::shared_ptr<T>&, IEntityDB&>;

namespace detail {

// "Kelvora::Engine::ECS::X" read as "Kelvora.Engine.ECS.X".
std::string DottedTypeName(const char* mangledName);

// Walks `count` cells of a dense array that the walk keeps alive. A change of the owner during
// the walk is reported in builds with assertions; emptied cells are skipped otherwise.
template <class V, class Step>
bool WalkCells(const DS::detail::CellsPtr<V>& cells, int count, Step&& step) {
    // The parameter is a reference and may name a pointer that the owner can replace. This copy
    // holds the array until the walk ends, whatever a step does to the owner.
    const auto keep = cells;
    const auto stamp = DS::detail::StampOf(keep);
    // The caller reads `count` before the first step runs, so a cell that is filled beyond it
    // during the walk is not visited.
    for (int i = 0; i < count; ++i) {
        DS::detail::CheckUnchanged(keep, stamp);
        V& cell = keep->data[static_cast<std::size_t>(i)];
        if (!cell) continue;
        // A false answer from the step ends the walk and becomes its result, which lets a nested
        // walk stop the outer one as well.
        if (!step(cell, i)) return false;
    }
    return true;
}

} // namespace detail

// The full name used in the store's messages: a class may give it as `static constexpr
// std::string_view FullName`; otherwise the C++ name with dots for "::".
template <class T>
std::string EntityTypeName() {
    // The requires expression is tested at compile time, so a class without a usable FullName
    // takes the other branch instead of failing to compile.
    if constexpr (requires { std::string(T::FullName); }) {
        return std::string(T::FullName);
    } else {
        return detail::DottedTypeName(typeid(T).name());
    }
}

template <class TValue>
class EntityCollection;

// The type-erased face of a collection, so that one group map type serves every entity type. Typed
// access comes back through dynamic_cast to EntityCollection<T>, which matches only the exact T
// the collection was made for.
class IEntityCollection {
public:
    virtual ~IEntityCollection() = default;
    virtual int NextFreeID() const noexcept = 0;
    virtual int GroupID() const noexcept = 0;
    virtual int Count() const noexcept = 0;

    // The dense values when this collection holds T (the exact stored type); nothing otherwise.
    template <class T>
    std::span<std::shared_ptr<T>> GetValuesArrayGeneric(int& count);
    template <class T>
    DS::ReadOnlyCollectionStruct<std::shared_ptr<T>> GetValuesArrayGeneric() const;
};

// One group's entities of one type, keyed by entity id alone. The dictionary base gives storage
// and lookup, and the interface base lets a group map hold the collection without knowing TValue.
template <class TValue>
class EntityCollection final : public DS::QuickDictionary<int, std::shared_ptr<TValue>>, public IEntityCollection {
    using Base = DS::QuickDictionary<int, std::shared_ptr<TValue>>;

public:
    explicit EntityCollection(int groupId) : m_groupID(groupId) {}
    EntityCollection(int size, int groupId) : Base(size), m_groupID(groupId) {}

    int NextFreeID() const noexcept override { return m_nextFreeID; }
    int GroupID() const noexcept override { return m_groupID; }
    // The qualification matters: a plain Count() here would call this override again and never
    // return. The dictionary's own Count cannot stand in for the interface's pure virtual one, so
    // the forwarding is needed.
    int Count() const noexcept override { return Base::Count(); }

    // Returns false for a null entity, for one that is not a TValue, and for an entity id already
    // present; the collection is then unchanged. The key is taken from the entity's GID, so SetGID
    // must come first. The group half of the id is not compared with m_groupID; callers pick the
    // right collection.
    bool TryAdd(const std::shared_ptr<IEntity>& entity) {
        auto typed = std::dynamic_pointer_cast<TValue>(entity);
        if (!typed) return false;
        const int entityId = typed->GID().EntityId();
        if (Base::ContainsKey(entityId)) return false;
        // Saturates instead of overflowing; a later creation in the group then fails cleanly.
        if (entityId >= m_nextFreeID)
            m_nextFreeID = entityId == std::numeric_limits<int>::max() ? entityId : entityId + 1;
        Base::Add(entityId, std::move(typed));
        return true;
    }

    bool UnorderedRemove(int entityId) { return Base::Remove(entityId); }

    // Returns false without calling the action when the id is absent. The action gets the stored
    // cell itself, not a copy of the pointer.
    template <EntityAction<TValue> F>
    bool ExecuteOnEntity(int entityId, F&& action) {
        std::uint32_t index;
        if (!Base::FindIndex(entityId, index)) return false;
        // Keeps the cell valid even if the action makes the collection grow.
        const auto keep = Base::SharedValueCells();
        action(keep->data[index]);
        return true;
    }

private:
    // One above the highest entity id added so far, and not lowered by removals. With 0, 1 and 7
    // added it is 8, and it stays 8 after 7 is removed, so freed ids are not handed out again
    // while this collection lives. A group that is dropped and built again starts at 0.
    int m_nextFreeID = 0;
    int m_groupID;
};

template <class T>
std::span<std::shared_ptr<T>> IEntityCollection::GetValuesArrayGeneric(int& count) {
    count = Count();
    // The cast fails when T is merely a base or a derived class of the stored type, because
    // EntityCollection<A> and EntityCollection<B> are unrelated classes.
    if (auto* typed = dynamic_cast<EntityCollection<T>*>(this)) return typed->GetValuesArray(count);
    return {};
}

template <class T>
DS::ReadOnlyCollectionStruct<std::shared_ptr<T>> IEntityCollection::GetValuesArrayGeneric() const {
    if (Count() > 0) {
        if (auto* typed = dynamic_cast<const EntityCollection<T>*>(this)) return typed->Values();
    }
    // The view is built over the shared default list's cells with length 0, so it needs no buffer
    // of its own.
    return DS::ReadOnlyCollectionStruct<std::shared_ptr<T>>(DS::QuickList<std::shared_ptr<T>>::DefaultList().SharedCells(), 0);
}

// The store's operations. C++ has no virtual member templates, so the typed operations live here
// over three virtual hooks that reach the per-type group maps; EntityDB owns those maps.
class IEntityDB {
public:
    using GroupMap = DS::QuickDictionary<int, std::shared_ptr<IEntityCollection>>;

    virtual ~IEntityDB() = default;

    // ---- creation ----
    template <EntityType TEntity>
    std::shared_ptr<TEntity> Create(EntityKey entityGID) {
        // The last argument only selects the wording of the failure message; the empty step list
        // makes RunBuildSteps do nothing.
        return CreateWithKey<TEntity>(entityGID, {}, false);
    }
    template <EntityType TEntity>
    std::shared_ptr<TEntity> Create(int groupId) {
        // An int argument is a group id here. EntityKey's constructor from an integer is explicit,
        // so a bare number cannot slip into the overload that takes a key.
        return CreateInGroup<TEntity>(groupId, {});
    }
    template <EntityType TEntity>
    std::shared_ptr<TEntity> Create(EntityKey entityGID, BuildSteps<TEntity> buildSteps) {
        return CreateWithKey<TEntity>(entityGID, buildSteps, true);
    }
    template <EntityType TEntity>
    std::shared_ptr<TEntity> Create(EntityKey entityGID, std::initializer_list<IEntityBuildStep<TEntity>*> buildSteps) {
        // The span points into the initializer list's array, which lives until the caller's full
        // expression ends. It must therefore not be stored beyond this call.
        return CreateWithKey<TEntity>(entityGID, BuildSteps<TEntity>(buildSteps.begin(), buildSteps.size()), true);
    }
    template <EntityType TEntity>
    std::shared_ptr<TEntity> Create(int groupId, BuildSteps<TEntity> buildSteps) {
        return CreateInGroup<TEntity>(groupId, buildSteps);
    }
    template <EntityType TEntity>
    std::shared_ptr<TEntity> Create(int groupId, std::initializer_list<IEntityBuildStep<TEntity>*> buildSteps) {
        return CreateInGroup<TEntity>(groupId, BuildSteps<TEntity>(buildSteps.begin(), buildSteps.size()));
    }

    // ---- removal ----
    template <EntityType T>
    bool TryRemove(EntityKey entityGID) {
        if (!entityGID.IsValid()) return false;
        // Shared ownership, because OnDispose may itself drop the group, and the collection is
        // still used after it.
        auto collection = ShareCollection<T>(entityGID.GroupId());
        if (!collection) return false;
        std::shared_ptr<T> entity;
        if (!collection->TryGetValue(entityGID.EntityId(), entity)) return false;
        // OnDispose runs while the entity is still stored, so it can still be found by its id from
        // inside the call. The local `entity` keeps the object alive through its removal.
        entity->OnDispose(*this);
        collection->UnorderedRemove(entityGID.EntityId());
        // Removing the last entity also removes the group, so Exists<T>(groupId) turns false. The
        // type entry stays.
        if (collection->Count() == 0) DropGroupIfHeld<T>(entityGID.GroupId(), collection.get());
        return true;
    }

    template <EntityType T>
    bool TryRemoveGroup(int groupId) {
        auto collection = ShareCollection<T>(groupId);
        if (!collection) return false;
        // All entities are disposed of while the group is still reachable, and only then is the
        // group dropped. OnDispose can thus still query the others.
        DisposeAll(*collection);
        DropGroupIfHeld<T>(groupId, collection.get());
        return true;
    }

    template <EntityType T>
    bool TryRemoveType() {
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) return false;
        // Copies the shared pointer so that the group map outlives its own entry, should an
        // OnDispose remove the type during the walk.
        const auto groups = *entry;
        detail::WalkCells(groups->SharedValueCells(), groups->Count(), [&](std::shared_ptr<IEntityCollection>& cell, int) {
            DisposeAll(AsTyped<T>(cell, cell->GroupID()));
            return true;
        });
        // Looks the type up afresh rather than using `entry`, which may no longer be valid after
        // the OnDispose calls.
        RemoveTypeEntry(typeid(T));
        return true;
    }

    // ---- change of identifier ----
    // Everything that can fail is checked before the entity leaves its collection, so a failed
    // change leaves the store as it was.
    template <EntityType T>
    void SwitchIdentifier(EntityKey currentGID, EntityKey newGID) {
        // Throws on each failure, whereas TrySwitchIdentifier answers false for an invalid,
        // missing or already taken id. Both share SwitchCore so that the checks stay the same.
        SwitchCore<T>(currentGID, newGID, false);
    }
    template <EntityType T>
    bool TrySwitchIdentifier(EntityKey currentGID, EntityKey newGID) {
        return SwitchCore<T>(currentGID, newGID, true);
    }

    // ---- ids ----
    template <EntityType T>
    void GetFreeIdFromGroup(int groupId, int& id) const {
        const auto* collection = FindCollection<T>(groupId);
        // A missing group answers 0, the id that its first automatic creation would get. Nothing
        // is reserved: two calls without a creation between them return the same id.
        id = collection ? collection->NextFreeID() : 0;
    }
    template <EntityType T>
    void GetFreeIdFromType(int& id) const {
        id = 0;
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) return;
        ForEachGroup(**entry, [&](IEntityCollection& collection) {
            // The highest next id over the groups. With next ids 4 and 9 in two groups the result
            // is 9, which neither group has used, whereas 4 might be taken in the second.
            id = std::max(id, collection.NextFreeID());
            return true;
        });
    }

    // ---- existence and counts ----
    template <EntityType T>
    bool Exists() const {
        // Tests for the type entry, not for entities. The entry outlives its last group, and
        // TryRemoveType takes it away; use Count<T>() to ask whether entities exist.
        return FindTypeEntry(typeid(T)) != nullptr;
    }
    template <EntityType T>
    bool Exists(int groupId) const {
        if (groupId < 0) return false;
        const auto* entry = FindTypeEntry(typeid(T));
        return entry && (*entry)->ContainsKey(groupId);
    }
    template <EntityType T>
    bool Exists(EntityKey entityKey) const {
        if (!entityKey.IsValid()) return false;
        const auto* collection = FindCollection<T>(entityKey.GroupId());
        return collection && collection->ContainsKey(entityKey.EntityId());
    }
    template <EntityType T, AllEntitiesPredicate<T> F>
    bool Exists(F&& predicate) {
        bool found = false;
        ForEachEntity<T>([&](std::shared_ptr<T>& entity, int) {
            found = predicate(entity, *this);
            // Answering false stops the walk at the first match, so the predicate is not called
            // for the entities after it.
            return !found;
        });
        return found;
    }
    template <EntityType T>
    bool ExistsEntityId(int entityId) const {
        bool found = false;
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) return false;
        ForEachGroup(**entry, [&](IEntityCollection& collection) {
            // Entity ids are unique only within a group, so each group is asked in turn until one
            // has the id.
            found = AsTyped<T>(collection).ContainsKey(entityId);
            return !found;
        });
        return found;
    }

    template <EntityType T>
    int Count() const {
        int count = 0;
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) return 0;
        ForEachGroup(**entry, [&](IEntityCollection& collection) {
            count += collection.Count();
            return true;
        });
        return count;
    }
    template <EntityType T>
    int Count(int groupId) const {
        const auto* collection = FindCollection<T>(groupId);
        return collection ? collection->Count() : 0;
    }
    template <EntityType T, AllEntitiesPredicate<T> F>
    int Count(F&& predicate) {
        int count = 0;
        ForEachEntity<T>([&](std::shared_ptr<T>& entity, int) {
            if (predicate(entity, *this)) ++count;
            return true;
        });
        return count;
    }
    template <EntityType T, EntitiesPredicate<T> F>
    int Count(int groupId, F&& predicate) {
        int count = 0;
        ForEachInGroup<T>(groupId, [&](std::shared_ptr<T>& entity, int index) {
            if (predicate(entity, *this, index)) ++count;
            return true;
        });
        return count;
    }

    // ---- queries ----
    template <EntityType T>
    bool TryQuery(EntityKey entityGID, std::shared_ptr<T>& entityView) const {
        // Cleared before any check, so the caller does not keep an older entity when the query
        // fails.
        entityView.reset();
        if (!entityGID.IsValid()) return false;
        const auto* collection = FindCollection<T>(entityGID.GroupId());
        return collection && collection->TryGetValue(entityGID.EntityId(), entityView);
    }
    template <EntityType T>
    bool TryQueryWithEntityId(int entityId, std::shared_ptr<T>& entityView) const {
        entityView.reset();
        bool found = false;
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) return false;
        ForEachGroup(**entry, [&](IEntityCollection& collection) {
            // When several groups use the same entity id, the first such group in the map's dense
            // order wins. Callers that need a particular one must query by full key.
            found = AsTyped<T>(collection).TryGetValue(entityId, entityView);
            return !found;
        });
        return found;
    }
    // The group's dense array (it may be longer than `count`).
    template <EntityType T>
    bool TryQuery(int groupId, std::span<std::shared_ptr<T>>& collection, int& count) {
        auto* found = FindCollection<T>(groupId);
        if (!found) {
            collection = {};
            count = 0;
            return false;
        }
        // The span aliases the store's cells and does not own them. Use it before anything that
        // may grow or drop the collection, and read only the first `count` cells.
        collection = found->GetValuesArray(count);
        return true;
    }
    template <EntityType T>
    DS::ReadOnlyCollectionStruct<std::shared_ptr<T>> Query(int groupId) const {
        const auto* collection = FindCollection<T>(groupId);
        if (collection) return collection->Values();
        return EmptyView<std::shared_ptr<T>>();
    }
    template <EntityType T>
    bool TryQueryGroups(std::span<std::shared_ptr<IEntityCollection>>& entityCollections, int& count) {
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) {
            entityCollections = {};
            count = 0;
            return false;
        }
        entityCollections = (*entry)->GetValuesArray(count);
        return true;
    }
    // Fails when the type or the group has no collection.
    template <EntityType T>
    std::span<std::shared_ptr<T>> Query(int groupId, int& count) {
        return GetCollection<T>(groupId).GetValuesArray(count);
    }
    // Empty for an invalid id; fails when the type, the group or the entity is missing.
    template <EntityType T>
    std::shared_ptr<T> Query(EntityKey entityGID) const {
        if (!entityGID.IsValid()) return nullptr;
        return GetCollection<T>(entityGID.GroupId())[entityGID.EntityId()];
    }
    template <EntityType T>
    DS::ReadOnlyCollectionStruct<std::shared_ptr<IEntityCollection>> QueryGroups() const {
        const auto* entry = FindTypeEntry(typeid(T));
        if (entry) return (*entry)->Values();
        return EmptyView<std::shared_ptr<IEntityCollection>>();
    }
    // A new list of the group's matches. With no collection the answer is an empty list without
    // a buffer: it costs no allocation and is the caller's own.
    template <EntityType T, EntitiesPredicate<T> F>
    DS::QuickList<std::shared_ptr<T>> Query(int groupId, F&& predicate) {
        const auto* collection = FindCollection<T>(groupId);
        if (!collection) return DS::QuickList<std::shared_ptr<T>>(0);
        // Sized to the group's present count, an upper bound on the matches.
        DS::QuickList<std::shared_ptr<T>> result(collection->Count());
        ForEachInGroup<T>(groupId, [&](std::shared_ptr<T>& entity, int index) {
            if (predicate(entity, *this, index)) result.Add(entity);
            return true;
        });
        return result;
    }
    template <EntityType T, AllEntitiesPredicate<T> F>
    DS::QuickList<std::shared_ptr<T>> Query(F&& predicate) {
        DS::QuickList<std::shared_ptr<T>> result(32);
        ForEachEntity<T>([&](std::shared_ptr<T>& entity, int) {
            if (predicate(entity, *this)) result.Add(entity);
            return true;
        });
        return result;
    }

    // ---- walks ----
    template <EntityType T, AllEntitiesAction<T> F>
    void ExecuteOnType(F&& action) {
        ForEachEntity<T>([&](std::shared_ptr<T>& entity, int) {
            action(entity, *this);
            return true;
        });
    }
    template <EntityType T, EntitiesAction<T> F>
    void ExecuteOnGroup(int group, F&& action) {
        ForEachInGroup<T>(group, [&](std::shared_ptr<T>& entity, int index) {
            action(entity, *this, index);
            return true;
        });
    }
    template <EntityType T, EntityAction<T> F>
    void ExecuteOnSingle(EntityKey entityKey, F&& action) {
        // An invalid key is ignored silently, but a valid key with no entity behind it throws.
        if (!entityKey.IsValid()) return;
        auto* collection = FindCollection<T>(entityKey.GroupId());
        if (collection && collection->ExecuteOnEntity(entityKey.EntityId(), action)) return;
        throw Exception("Entity Not Found, ID :" + std::to_string(entityKey.EntityId()) + ", Group ID :" +
                        std::to_string(entityKey.GroupId()) + ", Type : " + EntityTypeName<T>());
    }

protected:
    // The group map of exactly this entity type, or null.
    virtual const std::shared_ptr<GroupMap>* FindTypeEntry(std::type_index type) const = 0;
    virtual GroupMap& GetOrAddTypeEntry(std::type_index type) = 0;
    virtual bool RemoveTypeEntry(std::type_index type) = 0;

    // Builds the type entry and the group's collection when missing.
    template <EntityType T>
    EntityCollection<T>& GetBuildCollection(int groupId) {
        GroupMap& groups = GetOrAddTypeEntry(typeid(T));
        // An existing collection is reused. The returned reference is owned by the group map and
        // ends when the group is dropped, so callers fetch it again after running foreign code.
        std::uint32_t index;
        if (groups.FindKeyIndex(groupId, index)) return AsTyped<T>(groups.GetRefValue(index), groupId);
        auto collection = std::make_shared<EntityCollection<T>>(groupId);
        // The reference is taken before the pointer is moved into the map; the object itself does
        // not move.
        auto& result = *collection;
        groups.Add(groupId, std::move(collection));
        return result;
    }
    // Fails when the type or the group has no collection.
    template <EntityType T>
    EntityCollection<T>& GetCollection(int groupId) const {
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) throw KeyNotFoundException("The given key '" + EntityTypeName<T>() + "' was not present in the dictionary.");
        return AsTyped<T>((**entry)[groupId], groupId);
    }
    template <EntityType T>
    bool TryGetCollection(int groupId, EntityCollection<T>*& entity) const {
        entity = FindCollection<T>(groupId);
        return entity != nullptr;
    }

private:
    // Null when the type or the group is missing. Being const protects the maps' lookup only: the
    // collections sit behind shared pointers, so a const query still gets a mutable collection.
    template <EntityType T>
    EntityCollection<T>* FindCollection(int groupId) const {
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) return nullptr;
        std::uint32_t index;
        if (!(*entry)->FindKeyIndex(groupId, index)) return nullptr;
        return &AsTyped<T>((*entry)->GetRefValue(index), groupId);
    }
    // FindCollection has already checked the dynamic type and would have thrown on a mismatch,
    // which is what justifies the static cast below.
    template <EntityType T>
    std::shared_ptr<EntityCollection<T>> ShareCollection(int groupId) const {
        auto* collection = FindCollection<T>(groupId);
        if (!collection) return nullptr;
        const auto* entry = FindTypeEntry(typeid(T));
        return std::static_pointer_cast<EntityCollection<T>>((**entry)[groupId]);
    }

    // Collections are filed under typeid(T), so the cast succeeds as long as GetBuildCollection is
    // what fills the group maps. A failure means that rule was broken, hence an exception and not
    // a null result.
    template <EntityType T>
    static EntityCollection<T>& AsTyped(const std::shared_ptr<IEntityCollection>& collection, int groupId) {
        auto* typed = dynamic_cast<EntityCollection<T>*>(collection.get());
        if (!typed)
            throw Exception("Something went terribly wrong! EntityViewCollection for type : " + EntityTypeName<T>() +
                            ", group : " + std::to_string(groupId) + " is of wrong type.");
        return *typed;
    }
    template <EntityType T>
    static EntityCollection<T>& AsTyped(IEntityCollection& collection) {
        auto* typed = dynamic_cast<EntityCollection<T>*>(&collection);
        if (!typed)
            throw Exception("Something went terribly wrong! EntityViewCollection for type : " + EntityTypeName<T>() +
                            ", group : " + std::to_string(collection.GroupID()) + " is of wrong type.");
        return *typed;
    }

    template <class V>
    static DS::ReadOnlyCollectionStruct<V> EmptyView() {
        return DS::ReadOnlyCollectionStruct<V>(DS::QuickList<V>::DefaultList().SharedCells(), 0);
    }

    template <class Step>
    static void ForEachGroup(const GroupMap& groups, Step&& step) {
        detail::WalkCells(groups.SharedValueCells(), groups.Count(),
                          [&](std::shared_ptr<IEntityCollection>& cell, int) { return step(*cell); });
    }
    // Every entity of every group of T, groups and entities in dense order; stops when the step
    // answers false.
    template <EntityType T, class Step>
    void ForEachEntity(Step&& step) {
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) return;
        // The copy keeps the group map alive if the step removes the whole type.
        const auto groups = *entry;
        detail::WalkCells(groups->SharedValueCells(), groups->Count(), [&](std::shared_ptr<IEntityCollection>& cell, int) {
            auto& collection = AsTyped<T>(cell, cell->GroupID());
            // Passes the inner result on, so a step that answers false ends the walk over the
            // groups too, not just the current group.
            return detail::WalkCells(collection.SharedValueCells(), collection.Count(), step);
        });
    }
    template <EntityType T, class Step>
    void ForEachInGroup(int groupId, Step&& step) {
        auto* collection = FindCollection<T>(groupId);
        if (!collection) return;
        detail::WalkCells(collection->SharedValueCells(), collection->Count(), step);
    }

    // The walk runs over the live collection, so an OnDispose that adds to or removes from this
    // same collection counts as a change during the walk.
    template <class TCollection>
    void DisposeAll(TCollection& collection) {
        detail::WalkCells(collection.SharedValueCells(), collection.Count(), [&](auto& entity, int) {
            entity->OnDispose(*this);
            return true;
        });
    }

    // Compares the pointer because OnDispose may have dropped the group and built a new one under
    // the same id. That new collection must stay, so only the one the caller worked on is removed.
    template <EntityType T>
    void DropGroupIfHeld(int groupId, const IEntityCollection* collection) {
        const auto* entry = FindTypeEntry(typeid(T));
        if (!entry) return;
        std::shared_ptr<IEntityCollection> held;
        if ((*entry)->TryGetValue(groupId, held) && held.get() == collection) (*entry)->Remove(groupId);
    }

    // Each step is finished and disposed of before the next one starts. The entity already has its
    // id but is not in the store, so a step that queries that id does not find this entity.
    template <EntityType TEntity>
    void RunBuildSteps(BuildSteps<TEntity> buildSteps, const std::shared_ptr<TEntity>& entity) {
        for (auto* step : buildSteps) {
            if (!step) throw ArgumentException("A build step is missing.");
            step->OnBuildEntity(*this, entity);
            step->Dispose();
        }
    }

    template <EntityType TEntity>
    std::shared_ptr<TEntity> CreateWithKey(EntityKey entityGID, BuildSteps<TEntity> buildSteps, bool withSteps) {
        if (!entityGID.IsValid()) throw ArgumentException("Cannot create an entity with invalid id");
        // Makes the collection exist before the steps run, so a step that asks for the group finds
        // it. The returned reference is deliberately not kept.
        GetBuildCollection<TEntity>(entityGID.GroupId());
        auto entity = std::make_shared<TEntity>();
        entity->SetGID(entityGID);
        RunBuildSteps<TEntity>(buildSteps, entity);
        // Looked up again: a step may have changed the store.
        if (!GetBuildCollection<TEntity>(entityGID.GroupId()).TryAdd(entity)) {
            std::string message = "Could not add EntityView to collection typeof : " + EntityTypeName<TEntity>();
            if (withSteps)
                message += ", EntityId : " + std::to_string(entityGID.EntityId()) +
                           ", GroupId : " + std::to_string(entityGID.GroupId());
            // Reached when the id is already taken, either before the call or by a step that
            // created an entity with the same key. The steps have run by then.
            throw Exception(message);
        }
        return entity;
    }

    template <EntityType TEntity>
    std::shared_ptr<TEntity> CreateInGroup(int groupId, BuildSteps<TEntity> buildSteps) {
        if (groupId < 0) throw ArgumentException("Cannot create an entity with invalid id");
        // The id is fixed before the steps run and is not reserved. If the next id is 4 and a step
        // adds another entity to the group by group id, that one takes 4, and the outer creation
        // throws.
        const EntityKey entityGID(GetBuildCollection<TEntity>(groupId).NextFreeID(), groupId);
        auto entity = std::make_shared<TEntity>();
        entity->SetGID(entityGID);
        RunBuildSteps<TEntity>(buildSteps, entity);
        if (!GetBuildCollection<TEntity>(groupId).TryAdd(entity))
            throw Exception("Could not add EntityView to collection typeof : " + EntityTypeName<TEntity>());
        return entity;
    }

    // Checks both keys, the source entity and the target slot first, then moves the entity. With
    // tryForm a failed check returns false; without it the same check throws.
    template <EntityType T>
    bool SwitchCore(EntityKey currentGID, EntityKey newGID, bool tryForm) {
        if (!currentGID.IsValid()) {
            if (tryForm) return false;
            throw ArgumentException("Current EntityKey is not valid");
        }
        if (!newGID.IsValid()) {
            if (tryForm) return false;
            throw ArgumentException("New EntityKey is not valid");
        }
        // GetCollection throws for a missing type or group, so the null test below matters only to
        // the try form.
        EntityCollection<T>* source = tryForm ? FindCollection<T>(currentGID.GroupId()) : &GetCollection<T>(currentGID.GroupId());
        if (!source) return false;
        std::shared_ptr<T> entity;
        if (!source->TryGetValue(currentGID.EntityId(), entity)) {
            if (tryForm) return false;
            throw DS::QuickDictionaryException("Key " + std::to_string(currentGID.EntityId()) + " not found");
        }
        // Comes after the lookup on purpose: switching an id to itself succeeds only if the entity
        // exists.
        if (currentGID == newGID) return true;
        const auto* target = FindCollection<T>(newGID.GroupId());
        if (target && target->ContainsKey(newGID.EntityId())) {
            if (tryForm) return false;
            throw Exception("Failed to add entity to collection! EntityKey: " + newGID.ToString());
        }

        source->UnorderedRemove(currentGID.EntityId());
        // TryAdd takes its key from the entity's GID, so the new id must be set before the entity
        // is added. The local shared pointer holds the entity while no collection does.
        entity->SetGID(newGID);
        // Within one group the emptied collection is kept, since the next line refills it: moving
        // a lone (5, 2) to (9, 2) keeps the collection and raises its next id to at least 10.
        // After the drop `source` may dangle and must not be used.
        if (currentGID.GroupId() != newGID.GroupId() && source->Count() == 0) DropGroupIfHeld<T>(currentGID.GroupId(), source);
        GetBuildCollection<T>(newGID.GroupId()).TryAdd(entity);
        return true;
    }
};

class EntityDB final : public IEntityDB {
public:
    EntityDB() = default;
    // A member-wise copy would share the group maps, and a change in one store would show up in
    // the other. Declaring these also rules out implicit moves.
    EntityDB(const EntityDB&) = delete;
    EntityDB& operator=(const EntityDB&) = delete;

protected:
    const std::shared_ptr<GroupMap>* FindTypeEntry(std::type_index type) const override;
    GroupMap& GetOrAddTypeEntry(std::type_index type) override;
    bool RemoveTypeEntry(std::type_index type) override;

private:
    // Group maps are held by shared pointer so that a walk can keep one past its removal. A
    // std::unordered_map keeps its elements in place when it rehashes, so a pointer to an entry
    // stays valid until that entry is erased.
    std::unordered_map<std::type_index, std::shared_ptr<GroupMap>> m_entityDB;
};

} // namespace Kelvora::Engine::ECS
