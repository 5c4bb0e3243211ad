/*
 * Packs two 32-bit ids into one integer, so that comparing, ordering and hashing a key work on a
 * single value. The accessors split it again, and the sign bits of both halves mark a key as
 * unusable.
 */
#pragma once
// The 64-bit identifier every entity carries: group id in the high half, entity id in the low.
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace Kelvora::Engine::ECS {

struct EntityKey {
    // Holds both halves, not just the group. The default 0 is the valid key (0, 0), not an empty
    // marker.
    std::int64_t groupIdentifier = 0;

    constexpr EntityKey() noexcept = default;
    constexpr EntityKey(int entityId, int groupId) noexcept : groupIdentifier(MakeIdentifier(entityId, groupId)) {}
    constexpr explicit EntityKey(std::int64_t identifier) noexcept : groupIdentifier(identifier) {}
    constexpr EntityKey(const EntityKey& other) noexcept = default;
    constexpr EntityKey& operator=(const EntityKey& other) noexcept = default;

    static constexpr std::int64_t MakeIdentifier(int entityId, int groupId) noexcept {
        // Going through uint32_t stops a negative entity id from sign-extending over the group
        // half. For entity 5 in group 2 the result is 2 * 2^32 + 5 = 8589934597.
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(groupId)) << 32) |
                                         static_cast<std::uint32_t>(entityId));
    }

    constexpr int EntityId() const noexcept {
        return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(groupIdentifier)));
    }
    constexpr int GroupId() const noexcept { return static_cast<int>(groupIdentifier >> 32); }

    static constexpr EntityKey Invalid() noexcept { return EntityKey(std::int64_t{-1}); }
    constexpr bool IsValid() const noexcept {
        // Tests bits 63 and 31, the signs of the group and entity id, so one negative half is
        // enough to make the key invalid.
        return (static_cast<std::uint64_t>(groupIdentifier) & 0x8000000080000000ull) == 0;
    }

    constexpr bool Equals(EntityKey other) const noexcept { return groupIdentifier == other.groupIdentifier; }
    static constexpr bool Equals(EntityKey x, EntityKey y) noexcept { return x.Equals(y); }
    constexpr int CompareTo(EntityKey other) const noexcept {
        return groupIdentifier < other.groupIdentifier ? -1 : (groupIdentifier > other.groupIdentifier ? 1 : 0);
    }
    friend constexpr bool operator==(EntityKey a, EntityKey b) noexcept { return a.Equals(b); }
    friend constexpr std::strong_ordering operator<=>(EntityKey a, EntityKey b) noexcept {
        // Valid keys sort by group first, then by entity id: (9, 1) comes before (0, 2).
        return a.groupIdentifier <=> b.groupIdentifier;
    }

    static constexpr int GetHashCode(EntityKey obj) noexcept {
        const auto value = static_cast<std::uint64_t>(obj.groupIdentifier);
        // Folds the halves together, so (5, 2) and (2, 5) both give 7; equal hashes do not mean
        // equal keys.
        return static_cast<int>(static_cast<std::uint32_t>(value ^ (value >> 32)));
    }
    constexpr int GetHashCode() const noexcept { return GetHashCode(*this); }

    // "(entity, group)", e.g. "(5, 2)".
    std::string ToString() const {
        return "(" + std::to_string(EntityId()) + ", " + std::to_string(GroupId()) + ")";
    }

    // Drops the group. Being explicit, it keeps a key from being passed where a group id is
    // expected, as in Count<T>(int).
    constexpr explicit operator int() const noexcept { return EntityId(); }
    constexpr explicit operator std::int64_t() const noexcept { return groupIdentifier; }
};

} // namespace Kelvora::Engine::ECS

template <>
struct std::hash<Kelvora::Engine::ECS::EntityKey> {
    std::size_t operator()(Kelvora::Engine::ECS::EntityKey key) const noexcept {
        return std::hash<std::int64_t>{}(key.groupIdentifier);
    }
};
