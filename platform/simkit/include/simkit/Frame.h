#pragma once
// One numbered state of the match.
//
// Every piece of frame state lives in one contiguous heap (a reserved address range that never
// moves): entities, component storage, frame-owned collections, the kit's globals (number,
// delta time, verified flag, random state, system enabled flags), the game's globals and the
// per-player input slots. A snapshot is a copy of the used part of that heap and a checksum is a
// hash over it. Inside the heap everything is addressed by 32-bit offsets, never pointers.
//
// Component data is stored per block of 64 entities, indexed by entity index, so a pointer to a
// component stays valid until that component is removed or its entity destroyed.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "simkit/Component.h"
#include "simkit/EntityRef.h"
#include "simkit/Errors.h"
#include "simkit/FP.h"
#include "simkit/FPVector3.h"
#include "simkit/Hash.h"
#include "simkit/RNG.h"
#include "simkit/Signals.h"

namespace Simkit {

class SystemSchedule;
class SystemBase;
class AssetDB;
class AssetObject;
class EntityPrototype;
class DeterministicCommand;
struct MaterializationContext;

struct FrameConfig {
  // Size of the game's globals record (Frame::Globals<T>).
  uint32_t GlobalsSize = 0;
  // Size of one player's input record and the number of player slots.
  uint32_t InputSize = 68;
  int32_t PlayerCount = 20;
  int32_t MaxEntities = 1 << 16;
  // Address space reserved for the frame heap; pages are only used as the heap grows.
  uint64_t HeapReserve = uint64_t{256} << 20;
};

// What differs between the peers of one session and so stays out of the frame state: which
// player slots this client controls and the area it predicts in full.
struct PeerView {
  uint64_t LocalPlayerMask = 0;  // bit n: slot n is local
  bool HasPredictionArea = false;
  FPVector3 PredictionAreaCenter{};
  FP PredictionAreaRadius{};
};

// Links of a frame to the session, outside the frame state (not copied into snapshots).
struct FrameContext {
  SystemSchedule* Schedule = nullptr;
  const AssetDB* Assets = nullptr;
  // The session's runtime configuration record (the game's type).
  const void* RuntimeConfig = nullptr;
  const PeerView* Peer = nullptr;
};

template <class T>
struct ListHandle {
  uint32_t Ptr = 0;
  constexpr bool IsValid() const { return Ptr != 0; }
  friend constexpr bool operator==(ListHandle, ListHandle) = default;
};
template <class T>
struct HashSetHandle {
  uint32_t Ptr = 0;
  constexpr bool IsValid() const { return Ptr != 0; }
  friend constexpr bool operator==(HashSetHandle, HashSetHandle) = default;
};
template <class K, class V>
struct DictionaryHandle {
  uint32_t Ptr = 0;
  constexpr bool IsValid() const { return Ptr != 0; }
  friend constexpr bool operator==(DictionaryHandle, DictionaryHandle) = default;
};

template <class T>
class FrameList;
template <class T>
class FrameHashSet;
template <class K, class V>
class FrameDictionary;
template <class... Ts>
class ComponentFilter;

namespace Detail {

constexpr uint32_t kChunkBits = 6;
constexpr uint32_t kChunkSize = 64;
constexpr int kMaxSystems = 256;

struct ComponentSlot {
  uint64_t Mask;
  uint32_t Data;  // heap offset of 64 records, 0 when none
  uint32_t Pad;
};

struct EntityChunk {
  uint64_t Alive;
  uint64_t PendingDestroy;
  // Left out of predicted frames by prediction culling; always clear in verified frames.
  uint64_t Culled;
  uint64_t Reserved;
  int32_t Version[kChunkSize];
  // ComponentSlot Slots[typeCount + 1] follows.
  ComponentSlot* Slots() { return reinterpret_cast<ComponentSlot*>(this + 1); }
  const ComponentSlot* Slots() const { return reinterpret_cast<const ComponentSlot*>(this + 1); }
};
static_assert(sizeof(EntityChunk) % 16 == 0);

struct TypeState {
  int32_t Count;
  int32_t Pad;
  EntityRef Singleton;
};

struct HeapHeader {
  uint32_t Magic;
  uint32_t Top;
  uint64_t LayoutHash;
  uint32_t FreeHeads[32];
  // Kit globals.
  int32_t Number;
  int32_t Verified;
  FP DeltaTime;
  RNGSession Rng;
  uint64_t SystemDisabled[kMaxSystems / 64];
  // Entities.
  uint32_t ChunkDir;  // offset of uint32 offsets of EntityChunk
  uint32_t ChunkDirCapacity;
  uint32_t ChunkCount;
  int32_t EntityCount;
  int32_t PendingDestroyCount;
  uint32_t TypeTable;  // TypeState[typeCount + 1]
  uint32_t Globals;
  uint32_t Inputs;
  // Live collections (handles), so a restored snapshot can be checked completely.
  uint32_t CollectionDir;
  uint32_t CollectionDirCapacity;
  uint32_t CollectionCount;
  // Session: the match's player count and one PlayerSlotState per player slot.
  int32_t SessionPlayerCount;
  uint32_t PlayerSlots;
};

// What the kit keeps per player slot.
struct PlayerSlotState {
  int32_t ActorId;
  uint32_t Flags;  // kPlayerConnected, kPlayerSignaled
  uint32_t Data;   // heap offset of the player data bytes, 0 when none
  uint32_t DataSize;
};
constexpr uint32_t kPlayerConnected = 1u, kPlayerSignaled = 2u, kPlayerHasData = 4u;

struct CollectionHeader {
  uint32_t Magic;
  uint32_t KeySize;
  uint32_t ValueSize;
  uint32_t Count;
  uint32_t Capacity;
  uint32_t Keys;
  uint32_t Values;
  uint32_t Index;  // hash index: uint32 slots (entry + 1), 0 = empty
  uint32_t IndexCapacity;
  uint32_t DirIndex;  // position in the heap's collection directory
  uint32_t Pad[2];
};
static_assert(sizeof(CollectionHeader) == 48);

constexpr uint32_t kListMagic = 0x4C53494Bu, kSetMagic = 0x5345544Bu, kDictMagic = 0x4449434Bu;

}  // namespace Detail

// Queued simulation events of one frame (not part of the frame state).
struct EventRecord {
  int32_t Id = 0;
  int32_t FrameNumber = 0;
  bool Verified = false;
  uint64_t Hash = 0;
  uint32_t Offset = 0;
  uint32_t Size = 0;
  const void* Type = nullptr;  // identifies the C++ type
};

class FrameEvents {
 public:
  explicit FrameEvents(Frame& frame) : m_frame(frame) {}
  // Queues an event. Events whose type declares `static constexpr bool VerifiedOnly = true`
  // are dropped on predicted frames (nullptr). The returned pointer stays valid until the next
  // raise; the event's identity hash is taken when the frame's events are collected.
  template <class T, class... A>
  T* Raise(A&&... fields);
  const std::vector<EventRecord>& Records() const { return m_records; }
  template <class T>
  const T& Get(const EventRecord& record) const {
    return *reinterpret_cast<const T*>(m_data.data() + record.Offset);
  }
  const std::byte* Data(const EventRecord& record) const { return m_data.data() + record.Offset; }
  // Fills in the identity hashes of the queued events.
  void Seal();
  void Clear() {
    m_records.clear();
    m_data.clear();
  }

 private:
  Frame& m_frame;
  std::vector<EventRecord> m_records;
  std::vector<std::byte> m_data;
};

class Frame {
 public:
  explicit Frame(const FrameConfig& config = {}, const FrameContext& context = {});
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  const FrameConfig& Config() const { return m_config; }
  FrameContext& Context() { return m_context; }
  const FrameContext& Context() const { return m_context; }
  int32_t TypeCount() const { return m_typeCount; }

  // ---- globals ----
  int32_t Number() const { return Header().Number; }
  void SetNumber(int32_t number) { Header().Number = number; }
  bool IsVerified() const { return Header().Verified != 0; }
  bool IsPredicted() const { return Header().Verified == 0; }
  void SetVerified(bool verified) { Header().Verified = verified ? 1 : 0; }
  FP DeltaTime() const { return Header().DeltaTime; }
  void SetDeltaTime(FP dt) { Header().DeltaTime = dt; }
  RNGSession& RNG() { return Header().Rng; }
  const RNGSession& RNG() const { return Header().Rng; }
  // The game's globals; T must be the size given in FrameConfig::GlobalsSize.
  template <class T>
  T& Globals() {
    static_assert(ComponentType<T>, "globals are hashed: a plain record without padding");
    if (sizeof(T) != m_config.GlobalsSize)
      ThrowInvalidOperation("Globals type size does not match FrameConfig::GlobalsSize");
    return *reinterpret_cast<T*>(At(Header().Globals));
  }
  // The input slot of a player (0 .. PlayerCount - 1); otherwise ArgumentOutOfRangeError "player".
  std::byte* InputSlot(int32_t player) {
    if (player < 0 || player >= m_config.PlayerCount)
      ThrowArgumentOutOfRange("player", "Player slot out of range");
    return At(Header().Inputs) + static_cast<size_t>(player) * m_config.InputSize;
  }
  template <class T>
  T* GetInput(int32_t player) {
    static_assert(ComponentType<T>, "input is hashed: a plain record without padding");
    if (sizeof(T) != m_config.InputSize)
      ThrowInvalidOperation("Input type size does not match FrameConfig::InputSize");
    return reinterpret_cast<T*>(InputSlot(player));
  }
  // ---- session: players ----
  // The match's number of player slots in use (at most Config().PlayerCount).
  int32_t PlayerCount() const { return Header().SessionPlayerCount; }
  void SetPlayerCount(int32_t count);
  // Whether the slot's player takes part in the current tick (set from the tick's input).
  bool IsPlayerConnected(int32_t player) const {
    return (PlayerSlot(player).Flags & Detail::kPlayerConnected) != 0;
  }
  void SetPlayerConnected(int32_t player, bool connected);
  // Per-slot player data: the record a joining client sent for its player, in the game's wire
  // form, with the realtime actor number of that client. None for a slot that never joined.
  struct PlayerData {
    int32_t ActorId = 0;
    int32_t PlayerSlot = 0;
    std::span<const uint8_t> Bytes;
  };
  std::optional<PlayerData> GetPlayerData(int32_t player) const;
  void SetPlayerData(int32_t player, int32_t actorId, std::span<const uint8_t> bytes);
  // The connected state last announced by the player-connection signals.
  bool IsPlayerConnectionSignaled(int32_t player) const {
    return (PlayerSlot(player).Flags & Detail::kPlayerSignaled) != 0;
  }
  void SetPlayerConnectionSignaled(int32_t player, bool connected);
  // Whether this client controls the slot (per peer, not frame state).
  bool IsPlayerLocal(int32_t player) const {
    const PeerView* v = m_context.Peer;
    return v != nullptr && player >= 0 && player < 64 && ((v->LocalPlayerMask >> player) & 1u) != 0;
  }

  // ---- prediction culling ----
  // Leaves the entity out of this predicted frame: filters skip it until the marks are cleared.
  // Verified frames never cull (returns false).
  bool Cull(EntityRef entity);
  bool IsCulled(EntityRef entity) const;
  void ClearCulled();
  // Whether a position lies in this peer's prediction area (everywhere when none is set).
  bool IsInPredictionArea(const FPVector3& position) const;

  // The command delivered for a player slot in this tick (not part of the frame state).
  DeterministicCommand* GetPlayerCommand(int32_t player) const;
  void SetPlayerCommand(int32_t player, DeterministicCommand* command);
  void ClearPlayerCommands();

  // ---- entities ----
  EntityRef Create();
  // Creates an entity and materialises every component prototype onto it; component-added
  // signals run after all components are in place, in prototype order. All or nothing: when a
  // component prototype throws, the frame's bytes are restored to what they were (the entity,
  // its components and the collections it allocated are gone) and the exception propagates.
  // Component prototypes may change only the new entity and collections they allocate.
  EntityRef Create(const EntityPrototype& prototype, const MaterializationContext* context = nullptr);
  EntityRef Create(AssetRef<EntityPrototype> prototype, const MaterializationContext* context = nullptr);
  // Materialises a prototype onto an entity that exists already (made with Create()), all or
  // nothing as Create: a map creates every entry's entity first, so that entries can name
  // entries after them.
  void Materialize(EntityRef entity, const EntityPrototype& prototype,
                   const MaterializationContext* context = nullptr);
  // Deferred: the entity is removed by CommitDestroys (the schedule calls it at the end of the
  // frame). Until then it still exists and its components can be read, but filters skip it.
  // Returns false when the entity does not exist.
  bool Destroy(EntityRef entity);
  bool Exists(EntityRef entity) const {
    if (entity.Version == 0) return false;
    // A negative index turns into a block number of at least 2^25, past any frame's blocks.
    const auto c = static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits;
    if (c >= Header().ChunkCount) return false;
    const Detail::EntityChunk* ch = Chunk(c);
    const uint32_t b = static_cast<uint32_t>(entity.Index) & (Detail::kChunkSize - 1);
    return ((ch->Alive >> b) & 1u) != 0 && ch->Version[b] == entity.Version;
  }
  bool IsDestroyPending(EntityRef entity) const;
  // Removes every entity marked for destruction (component-removed signals first).
  void CommitDestroys();
  int32_t EntityCount() const { return Header().EntityCount; }

  // ---- components ----
  // Adds the component when absent; returns whether it was newly added (an existing value is
  // left unchanged). The entity must exist.
  template <class T>
  bool Add(EntityRef entity, const T& value = T{});
  // Adds or replaces; returns whether it was newly added.
  template <class T>
  bool Set(EntityRef entity, const T& value);
  // Returns whether the component was there.
  template <class T>
  bool Remove(EntityRef entity);
  template <class T>
  bool Has(EntityRef entity) const {
    return Find<T>(entity) != nullptr;
  }
  // Missing component: InvalidOperationError.
  template <class T>
  T& Get(EntityRef entity) {
    return *GetPointer<T>(entity);
  }
  template <class T>
  T* GetPointer(EntityRef entity) {
    T* p = Find<T>(entity);
    if (p == nullptr) ThrowMissingComponent(entity, ComponentRegistry::IdOf<T>());
    return p;
  }
  template <class T>
  bool TryGet(EntityRef entity, T& out) const {
    const T* p = Find<T>(entity);
    if (p == nullptr) return false;
    std::memcpy(&out, p, sizeof(T));
    return true;
  }
  template <class T>
  bool TryGetPointer(EntityRef entity, T*& out) {
    out = Find<T>(entity);
    return out != nullptr;
  }
  template <class T>
  int32_t Count() const {
    return TypeStates()[CheckedId(ComponentRegistry::IdOf<T>())].Count;
  }

  // Singletons: components registered with ComponentFlags::Singleton.
  template <class T>
  T& GetSingleton() {
    T* p = nullptr;
    if (!TryGetSingleton<T>(p))
      ThrowInvalidOperation("No singleton " + ComponentRegistry::Info(ComponentRegistry::IdOf<T>()).Name);
    return *p;
  }
  template <class T>
  bool TryGetSingleton(T*& out) {
    const EntityRef e = TypeStates()[CheckedId(ComponentRegistry::IdOf<T>())].Singleton;
    out = e.IsNone() ? nullptr : reinterpret_cast<T*>(RawGet(e, ComponentRegistry::IdOf<T>()));
    return out != nullptr;
  }
  template <class T>
  EntityRef GetSingletonEntity() const {
    return TypeStates()[CheckedId(ComponentRegistry::IdOf<T>())].Singleton;
  }
  // Sets the singleton's value, creating an entity for it when there is none.
  template <class T>
  EntityRef SetSingleton(const T& value) {
    EntityRef e = GetSingletonEntity<T>();
    if (e.IsNone() || !Exists(e)) e = Create();
    Set<T>(e, value);
    return e;
  }

  // Entities that have every listed component, in entity index order, culled ones left out.
  // Changes during the iteration are safe: entities destroyed or stripped of a component are
  // not visited again; entities created behind the cursor may be visited.
  template <class... Ts>
  ComponentFilter<Ts...> Filter();

  // ---- frame-owned collections ----
  template <class T>
  ListHandle<T> AllocateList(uint32_t capacity = 0);
  template <class T>
  FrameList<T> ResolveList(ListHandle<T> handle);
  template <class T>
  bool TryResolveList(ListHandle<T> handle, FrameList<T>& out);
  template <class T>
  void FreeList(ListHandle<T>& handle);

  template <class T>
  HashSetHandle<T> AllocateHashSet(uint32_t capacity = 0);
  template <class T>
  FrameHashSet<T> ResolveHashSet(HashSetHandle<T> handle);
  template <class T>
  bool TryResolveHashSet(HashSetHandle<T> handle, FrameHashSet<T>& out);
  template <class T>
  void FreeHashSet(HashSetHandle<T>& handle);

  template <class K, class V>
  DictionaryHandle<K, V> AllocateDictionary(uint32_t capacity = 0);
  template <class K, class V>
  FrameDictionary<K, V> ResolveDictionary(DictionaryHandle<K, V> handle);
  template <class K, class V>
  bool TryResolveDictionary(DictionaryHandle<K, V> handle, FrameDictionary<K, V>& out);
  template <class K, class V>
  void FreeDictionary(DictionaryHandle<K, V>& handle);

  // ---- systems, signals, events, assets ----
  bool IsSystemEnabled(int32_t systemIndex) const {
    return ((Header().SystemDisabled[systemIndex >> 6] >> (systemIndex & 63)) & 1u) == 0;
  }
  void SetSystemEnabled(int32_t systemIndex, bool enabled);
  template <class T>
  T& GetSystem() const;
  template <class T>
  void SystemEnable();
  template <class T>
  void SystemDisable();
  template <class T>
  bool SystemIsEnabled() const;

  // Calls fn on every enabled system of the schedule that implements I, in schedule order.
  template <class I, class... P, class... A>
  void Signal(void (I::*fn)(Frame&, P...), A&&... args);

  FrameEvents& Events() { return m_events; }
  const FrameEvents& Events() const { return m_events; }

  // Typed asset lookup through the context's asset database.
  template <class T>
  const T* FindAsset(AssetRef<T> ref) const;
  template <class T>
  const T& GetAsset(AssetRef<T> ref) const;

  // ---- snapshots ----
  // Copies the whole state of another frame with the same configuration and component types.
  void CopyFrom(const Frame& other);
  uint64_t CalculateChecksum() const;
  // Late-join form: a header and the used heap bytes.
  std::vector<std::byte> Serialize() const;
  // Replaces this frame's state; FormatError for data that is not a frame of this layout.
  void Deserialize(const std::byte* data, size_t size);
  // Bytes of frame state a snapshot copies.
  size_t StateSize() const { return Header().Top; }
  uint64_t LayoutHash() const { return m_layoutHash; }

  // Changes whenever an entity is created, marked for destruction, destroyed or culled, a
  // component is added or removed, or the whole state is replaced; never repeats, on this frame
  // or any other. A view that keeps component pointers between calls (the physics queries'
  // collider list) stays valid while it is the same. Not frame state.
  uint64_t StructureStamp() const { return m_structureStamp; }

  // The component of an entity, nullptr when absent or the entity does not exist.
  template <class T>
  T* Find(EntityRef entity) const {
    const int32_t id = ComponentRegistry::IdOf<T>();
    if (!Exists(entity) || id > m_typeCount) return nullptr;
    const Detail::EntityChunk* ch = Chunk(static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits);
    const uint32_t b = static_cast<uint32_t>(entity.Index) & (Detail::kChunkSize - 1);
    const Detail::ComponentSlot& s = ch->Slots()[id];
    if (((s.Mask >> b) & 1u) == 0) return nullptr;
    return reinterpret_cast<T*>(m_base + s.Data + static_cast<size_t>(b) * sizeof(T));
  }

  // ---- raw access (for the kit's own code and tools) ----
  std::byte* RawGet(EntityRef entity, int32_t typeId) {
    return const_cast<std::byte*>(static_cast<const Frame*>(this)->RawGet(entity, typeId));
  }
  const std::byte* RawGet(EntityRef entity, int32_t typeId) const {
    if (!Exists(entity) || typeId <= 0 || typeId > m_typeCount) return nullptr;
    const Detail::EntityChunk* ch = Chunk(static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits);
    const uint32_t b = static_cast<uint32_t>(entity.Index) & (Detail::kChunkSize - 1);
    const Detail::ComponentSlot& s = ch->Slots()[typeId];
    if (((s.Mask >> b) & 1u) == 0) return nullptr;
    return m_base + s.Data + static_cast<size_t>(b) * ComponentRegistry::Info(typeId).Size;
  }
  // Adds a zeroed component by type id without raising signals; returns its storage and
  // whether it was newly added.
  std::pair<std::byte*, bool> RawAdd(EntityRef entity, int32_t typeId);
  bool RawRemove(EntityRef entity, int32_t typeId, bool raiseSignal);
  void RaiseAddedSignal(EntityRef entity, int32_t typeId);

 private:
  template <class... Ts>
  friend class ComponentFilter;
  template <class T>
  friend class FrameList;
  template <class T>
  friend class FrameHashSet;
  template <class K, class V>
  friend class FrameDictionary;
  friend class FrameEvents;

  const Detail::PlayerSlotState& PlayerSlot(int32_t player) const {
    if (player < 0 || player >= m_config.PlayerCount)
      ThrowArgumentOutOfRange("player", "Player slot out of range");
    return reinterpret_cast<const Detail::PlayerSlotState*>(m_base + Header().PlayerSlots)[player];
  }
  Detail::PlayerSlotState& PlayerSlot(int32_t player) {
    return const_cast<Detail::PlayerSlotState&>(static_cast<const Frame*>(this)->PlayerSlot(player));
  }
  Detail::HeapHeader& Header() { return *reinterpret_cast<Detail::HeapHeader*>(m_base); }
  const Detail::HeapHeader& Header() const { return *reinterpret_cast<const Detail::HeapHeader*>(m_base); }
  std::byte* At(uint32_t offset) { return m_base + offset; }
  const std::byte* At(uint32_t offset) const { return m_base + offset; }
  Detail::EntityChunk* Chunk(uint32_t c) {
    return reinterpret_cast<Detail::EntityChunk*>(
        m_base + reinterpret_cast<const uint32_t*>(m_base + Header().ChunkDir)[c]);
  }
  const Detail::EntityChunk* Chunk(uint32_t c) const {
    return reinterpret_cast<const Detail::EntityChunk*>(
        m_base + reinterpret_cast<const uint32_t*>(m_base + Header().ChunkDir)[c]);
  }
  Detail::TypeState* TypeStates() {
    return reinterpret_cast<Detail::TypeState*>(m_base + Header().TypeTable);
  }
  const Detail::TypeState* TypeStates() const {
    return reinterpret_cast<const Detail::TypeState*>(m_base + Header().TypeTable);
  }
  int32_t CheckedId(int32_t id) const {
    if (id > m_typeCount) ThrowTypeNotInFrame(id);
    return id;
  }

  uint32_t Allocate(uint32_t size);
  void Free(uint32_t offset, uint32_t size);
  uint32_t ChunkOffset(uint32_t c) const {
    return reinterpret_cast<const uint32_t*>(m_base + Header().ChunkDir)[c];
  }
  // Keeps the bytes of a heap range before they change, while a prototype creation can undo.
  void SaveForUndo(uint32_t offset, uint32_t size) {
    if (m_undoDepth > 0) RecordUndo(offset, size);
  }
  EntityRef CreateOrMaterialize(EntityRef existing, const EntityPrototype& prototype,
                                const MaterializationContext* context);
  void RecordUndo(uint32_t offset, uint32_t size);
  void UndoTo(size_t mark, size_t byteMark);
  static uint32_t SizeClassBytes(uint32_t size);
  void InitHeap();
  void Validate() const;

  // Collections.
  uint32_t AllocateCollection(uint32_t magic, uint32_t keySize, uint32_t valueSize, uint32_t capacity);
  Detail::CollectionHeader* ResolveCollection(uint32_t handle, uint32_t magic, uint32_t keySize,
                                              uint32_t valueSize, bool required);
  void FreeCollection(uint32_t handle, uint32_t magic, uint32_t keySize, uint32_t valueSize);
  void GrowCollection(uint32_t handle, uint32_t minCapacity);
  int64_t HashFind(uint32_t handle, const void* key) const;            // entry index or -1
  uint32_t HashInsert(uint32_t handle, const void* key, bool& added);  // entry index
  bool HashErase(uint32_t handle, const void* key);
  void HashRebuild(uint32_t handle, uint32_t indexCapacity);

  [[noreturn]] void ThrowMissingComponent(EntityRef entity, int32_t typeId) const;
  [[noreturn]] void ThrowTypeNotInFrame(int32_t typeId) const;
  [[noreturn]] static void ThrowNoEntity(EntityRef entity);

  void StructureChanged() { m_structureStamp = NextStructureStamp(); }
  static std::byte* ReserveHeap(uint64_t bytes);
  static uint64_t NextStructureStamp();

  FrameConfig m_config;
  FrameContext m_context;
  uint64_t m_structureStamp = NextStructureStamp();
  int32_t m_typeCount = 0;
  uint64_t m_layoutHash = 0;
  std::byte* m_base = nullptr;
  // A second heap reservation, made by the first Deserialize: a snapshot is checked there before
  // the two change places.
  std::byte* m_spare = nullptr;
  size_t m_committed = 0;
  uint32_t m_chunkBytes = 0;
  FrameEvents m_events;
  std::vector<DeterministicCommand*> m_commands;
  // Prototype creation defers component-added signals until all components are in place.
  std::vector<std::pair<EntityRef, int32_t>> m_deferredAdded;
  int32_t m_deferDepth = 0;
  // Undo log of the prototype creations in progress (not frame state): heap ranges as they were
  // before their first change; blocks that come from above the heap top need none.
  struct UndoRange {
    uint32_t Offset;
    uint32_t Size;
    size_t Data;
  };
  std::vector<UndoRange> m_undo;
  std::vector<std::byte> m_undoBytes;
  int32_t m_undoDepth = 0;
};

// ---------------------------------------------------------------------------------------------
// Filters

template <class... Ts>
class ComponentFilter {
 public:
  using Item = std::tuple<EntityRef, Ts*...>;

  explicit ComponentFilter(Frame& frame) : m_frame(&frame), m_ids{ComponentRegistry::IdOf<Ts>()...} {
    for (int32_t id : m_ids) m_frame->CheckedId(id);
  }

  bool Next(EntityRef& entity, Ts*&... components) {
    uint32_t b;
    const Detail::EntityChunk* ch = Advance(b);
    if (ch == nullptr) return false;
    entity = EntityRef{static_cast<int32_t>((m_chunk << Detail::kChunkBits) | b), ch->Version[b]};
    const Detail::ComponentSlot* slots = ch->Slots();
    std::byte* base = m_frame->m_base;
    size_t k = 0;
    ((components = reinterpret_cast<Ts*>(base + slots[m_ids[k]].Data + static_cast<size_t>(b) * sizeof(Ts)),
      ++k),
     ...);
    return true;
  }
  // Entity only.
  bool Next(EntityRef& entity) {
    uint32_t b;
    const Detail::EntityChunk* ch = Advance(b);
    if (ch == nullptr) return false;
    entity = EntityRef{static_cast<int32_t>((m_chunk << Detail::kChunkBits) | b), ch->Version[b]};
    return true;
  }

  // A block of up to 64 entities for hot read loops: bit b of Mask stands for the entity
  // FirstIndex + b, which has every listed component; NextBlock hands out each type's record
  // array for the block, valid at the set bits only. The masks are read once per block, so
  // changes made inside a block show from the next one on. Not to be mixed with Next on one filter.
  struct Block {
    uint64_t Mask = 0;
    int32_t FirstIndex = 0;
    const int32_t* Versions = nullptr;
    EntityRef Entity(uint32_t bit) const {
      return EntityRef{FirstIndex | static_cast<int32_t>(bit), Versions[bit]};
    }
  };
  bool NextBlock(Block& block, Ts*&... arrays) {
    Frame& f = *m_frame;
    while (m_chunk < f.Header().ChunkCount) {
      const Detail::EntityChunk* ch = f.Chunk(m_chunk);
      uint64_t mask = ch->Alive & ~ch->PendingDestroy & ~ch->Culled;
      const Detail::ComponentSlot* slots = ch->Slots();
      for (int32_t id : m_ids) mask &= slots[id].Mask;
      const uint32_t index = m_chunk++;
      if (mask == 0) continue;
      block.Mask = mask;
      block.FirstIndex = static_cast<int32_t>(index << Detail::kChunkBits);
      block.Versions = ch->Version;
      std::byte* base = f.m_base;
      size_t k = 0;
      ((arrays = reinterpret_cast<Ts*>(base + slots[m_ids[k]].Data), ++k), ...);
      return true;
    }
    return false;
  }
  // The records of another component type U in a block that NextBlock handed out, and the mask
  // of the block's entities that have one: for the entity of bit b, bit b set and the record at
  // index b, as Find<U> gives it; read once for the whole block.
  template <class U>
  U* RecordsInBlock(const Block& block, uint64_t& mask) const {
    const Frame& f = *m_frame;
    const int32_t id = ComponentRegistry::IdOf<U>();
    mask = 0;
    if (id > f.m_typeCount) return nullptr;
    const Detail::EntityChunk* ch = f.Chunk(static_cast<uint32_t>(block.FirstIndex) >> Detail::kChunkBits);
    const Detail::ComponentSlot& s = ch->Slots()[id];
    mask = s.Mask;
    return reinterpret_cast<U*>(f.m_base + s.Data);
  }
  // Every entity of the filter with its components, fn(entity, Ts&...), a block at a time: for
  // loops that add, remove and destroy nothing, since the masks are read once per block.
  template <class F>
  void ForEachInBlocks(F&& fn) {
    Block block;
    std::tuple<Ts*...> arrays{};
    while (std::apply([&](Ts*&... a) { return NextBlock(block, a...); }, arrays))
      for (uint64_t bits = block.Mask; bits != 0; bits &= bits - 1) {
        const uint32_t b = static_cast<uint32_t>(std::countr_zero(bits));
        std::apply([&](Ts*... a) { fn(block.Entity(b), a[b]...); }, arrays);
      }
  }
  // ForEachInBlocks with each entity's record of another type U, or nullptr when it has none:
  // fn(entity, Ts&..., U*), the U records read once per block as RecordsInBlock gives them.
  template <class U, class F>
  void ForEachInBlocksWith(F&& fn) {
    Block block;
    std::tuple<Ts*...> arrays{};
    while (std::apply([&](Ts*&... a) { return NextBlock(block, a...); }, arrays)) {
      uint64_t withU = 0;
      U* records = RecordsInBlock<U>(block, withU);
      for (uint64_t bits = block.Mask; bits != 0; bits &= bits - 1) {
        const uint32_t b = static_cast<uint32_t>(std::countr_zero(bits));
        U* u = ((withU >> b) & 1u) != 0 ? records + b : nullptr;
        std::apply([&](Ts*... a) { fn(block.Entity(b), a[b]..., u); }, arrays);
      }
    }
  }

  class Iterator {
   public:
    Iterator(ComponentFilter* filter) : m_filter(filter) { Advance(); }
    Item operator*() const { return m_item; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator!=(std::nullptr_t) const { return m_filter != nullptr; }

   private:
    void Advance() {
      bool ok = std::apply([this](EntityRef& e, Ts*&... c) { return m_filter->Next(e, c...); }, m_item);
      if (!ok) m_filter = nullptr;
    }
    ComponentFilter* m_filter;
    Item m_item{};
  };
  Iterator begin() { return Iterator(this); }
  std::nullptr_t end() { return nullptr; }

 private:
  // The masks are read again at every step, so changes made by the loop body are seen.
  // Entity blocks are never freed, so the block pointer can be kept while on a block.
  const Detail::EntityChunk* Advance(uint32_t& bit) {
    Frame& f = *m_frame;
    while (m_chunk < f.Header().ChunkCount) {
      if (m_current == nullptr) m_current = f.Chunk(m_chunk);
      const Detail::EntityChunk* ch = m_current;
      uint64_t mask = ch->Alive & ~ch->PendingDestroy & ~ch->Culled;
      const Detail::ComponentSlot* slots = ch->Slots();
      for (int32_t id : m_ids) mask &= slots[id].Mask;
      mask &= m_bit >= 64 ? 0 : (~uint64_t{0} << m_bit);
      if (mask != 0) {
        bit = static_cast<uint32_t>(std::countr_zero(mask));
        m_bit = bit + 1;
        return ch;
      }
      ++m_chunk;
      m_bit = 0;
      m_current = nullptr;
    }
    return nullptr;
  }

  Frame* m_frame;
  const Detail::EntityChunk* m_current = nullptr;
  int32_t m_ids[sizeof...(Ts)];
  uint32_t m_chunk = 0;
  uint32_t m_bit = 0;
};

template <class... Ts>
ComponentFilter<Ts...> Frame::Filter() {
  static_assert(sizeof...(Ts) >= 1 && sizeof...(Ts) <= 6, "filters take one to six component types");
  return ComponentFilter<Ts...>(*this);
}

// ---------------------------------------------------------------------------------------------
// Components

template <class T>
bool Frame::Add(EntityRef entity, const T& value) {
  const int32_t id = ComponentRegistry::IdOf<T>();
  auto [p, added] = RawAdd(entity, id);
  if (!added) return false;
  std::memcpy(p, &value, sizeof(T));
  if (m_deferDepth > 0)
    m_deferredAdded.emplace_back(entity, id);
  else
    Signal(&ISignalOnComponentAdded<T>::OnAdded, entity, reinterpret_cast<T*>(p));
  return true;
}

template <class T>
bool Frame::Set(EntityRef entity, const T& value) {
  // Most sets overwrite a component that is there (teams, targets, every tick): in place,
  // unless an all-or-nothing creation must be able to put the old value back.
  if (m_undoDepth == 0) {
    if (T* existing = Find<T>(entity)) {
      std::memcpy(existing, &value, sizeof(T));
      return false;
    }
  }
  const int32_t id = ComponentRegistry::IdOf<T>();
  auto [p, added] = RawAdd(entity, id);
  std::memcpy(p, &value, sizeof(T));
  if (added) {
    if (m_deferDepth > 0)
      m_deferredAdded.emplace_back(entity, id);
    else
      Signal(&ISignalOnComponentAdded<T>::OnAdded, entity, reinterpret_cast<T*>(p));
  }
  return added;
}

template <class T>
bool Frame::Remove(EntityRef entity) {
  return RawRemove(entity, ComponentRegistry::IdOf<T>(), true);
}

// ---------------------------------------------------------------------------------------------
// Collections. Views re-read the heap on every call, so they stay usable while the collection
// grows; element pointers and references are valid only until the collection changes size.

template <class T>
class FrameList {
  static_assert(ComponentType<T>, "list elements must be plain records without padding");

 public:
  FrameList() = default;
  FrameList(Frame* frame, uint32_t handle) : m_frame(frame), m_handle(handle) {}

  int32_t Count() const { return static_cast<int32_t>(H()->Count); }
  T& operator[](int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= H()->Count)
      ThrowArgumentOutOfRange("index", "List index out of range");
    return Data()[index];
  }
  T* GetPointer(int32_t index) { return &(*this)[index]; }
  void Add(const T& value) {
    const T copy = value;  // value may live inside this list
    if (H()->Count == H()->Capacity) m_frame->GrowCollection(m_handle, H()->Count + 1);
    std::memcpy(static_cast<void*>(Data() + H()->Count), &copy, sizeof(T));
    ++H()->Count;
  }
  void Insert(int32_t index, const T& value) {
    if (index < 0 || static_cast<uint32_t>(index) > H()->Count)
      ThrowArgumentOutOfRange("index", "List index out of range");
    const T copy = value;
    if (H()->Count == H()->Capacity) m_frame->GrowCollection(m_handle, H()->Count + 1);
    T* d = Data();
    std::memmove(static_cast<void*>(d + index + 1), d + index,
                 (H()->Count - static_cast<uint32_t>(index)) * sizeof(T));
    std::memcpy(static_cast<void*>(d + index), &copy, sizeof(T));
    ++H()->Count;
  }
  // Keeps the order of the remaining elements.
  void RemoveAt(int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= H()->Count)
      ThrowArgumentOutOfRange("index", "List index out of range");
    T* d = Data();
    const uint32_t n = H()->Count;
    std::memmove(static_cast<void*>(d + index), d + index + 1,
                 (n - 1 - static_cast<uint32_t>(index)) * sizeof(T));
    std::memset(static_cast<void*>(d + n - 1), 0, sizeof(T));
    --H()->Count;
  }
  int32_t IndexOf(const T& value) const {
    const T* d = Data();
    for (uint32_t i = 0; i < H()->Count; ++i)
      if (std::memcmp(d + i, &value, sizeof(T)) == 0) return static_cast<int32_t>(i);
    return -1;
  }
  bool Contains(const T& value) const { return IndexOf(value) >= 0; }
  bool Remove(const T& value) {
    const int32_t i = IndexOf(value);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }
  void Clear() {
    std::memset(static_cast<void*>(Data()), 0, H()->Count * sizeof(T));
    H()->Count = 0;
  }
  T* begin() { return Data(); }
  T* end() { return Data() + H()->Count; }
  const T* begin() const { return Data(); }
  const T* end() const { return Data() + H()->Count; }

 private:
  Detail::CollectionHeader* H() const {
    return reinterpret_cast<Detail::CollectionHeader*>(m_frame->m_base + m_handle);
  }
  T* Data() const { return reinterpret_cast<T*>(m_frame->m_base + H()->Keys); }
  Frame* m_frame = nullptr;
  uint32_t m_handle = 0;
};

// Iteration is in insertion order, except that a removal moves the last element into the gap.
template <class T>
class FrameHashSet {
  static_assert(ComponentType<T>, "set elements must be plain records without padding");

 public:
  FrameHashSet() = default;
  FrameHashSet(Frame* frame, uint32_t handle) : m_frame(frame), m_handle(handle) {}

  int32_t Count() const { return static_cast<int32_t>(H()->Count); }
  bool Add(const T& value) {
    const T copy = value;
    bool added = false;
    m_frame->HashInsert(m_handle, &copy, added);
    return added;
  }
  bool Contains(const T& value) const { return m_frame->HashFind(m_handle, &value) >= 0; }
  bool Remove(const T& value) {
    const T copy = value;
    return m_frame->HashErase(m_handle, &copy);
  }
  void Clear();
  const T& At(int32_t index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= H()->Count)
      ThrowArgumentOutOfRange("index", "Set index out of range");
    return Data()[index];
  }
  const T* begin() const { return Data(); }
  const T* end() const { return Data() + H()->Count; }

 private:
  Detail::CollectionHeader* H() const {
    return reinterpret_cast<Detail::CollectionHeader*>(m_frame->m_base + m_handle);
  }
  const T* Data() const { return reinterpret_cast<const T*>(m_frame->m_base + H()->Keys); }
  Frame* m_frame = nullptr;
  uint32_t m_handle = 0;
};

// Iteration is in insertion order, except that a removal moves the last entry into the gap.
template <class K, class V>
class FrameDictionary {
  static_assert(ComponentType<K> && ComponentType<V>,
                "dictionary keys and values must be plain records without padding");

 public:
  FrameDictionary() = default;
  FrameDictionary(Frame* frame, uint32_t handle) : m_frame(frame), m_handle(handle) {}

  int32_t Count() const { return static_cast<int32_t>(H()->Count); }
  bool ContainsKey(const K& key) const { return m_frame->HashFind(m_handle, &key) >= 0; }
  bool TryGetValue(const K& key, V& out) const {
    const int64_t i = m_frame->HashFind(m_handle, &key);
    if (i < 0) return false;
    std::memcpy(&out, Values() + i, sizeof(V));
    return true;
  }
  V* TryGetValuePointer(const K& key) {
    const int64_t i = m_frame->HashFind(m_handle, &key);
    return i < 0 ? nullptr : Values() + i;
  }
  // Missing key: InvalidOperationError.
  V& Get(const K& key) {
    V* p = TryGetValuePointer(key);
    if (p == nullptr) ThrowInvalidOperation("The given key was not present in the dictionary");
    return *p;
  }
  // Duplicate key: InvalidOperationError.
  void Add(const K& key, const V& value) {
    if (!TryAdd(key, value)) ThrowInvalidOperation("An item with the same key has already been added");
  }
  bool TryAdd(const K& key, const V& value) {
    const K k = key;
    const V v = value;
    bool added = false;
    const uint32_t i = m_frame->HashInsert(m_handle, &k, added);
    if (added) std::memcpy(static_cast<void*>(Values() + i), &v, sizeof(V));
    return added;
  }
  // Adds or replaces.
  void Set(const K& key, const V& value) {
    const K k = key;
    const V v = value;
    bool added = false;
    const uint32_t i = m_frame->HashInsert(m_handle, &k, added);
    std::memcpy(static_cast<void*>(Values() + i), &v, sizeof(V));
  }
  bool Remove(const K& key) {
    const K k = key;
    return m_frame->HashErase(m_handle, &k);
  }
  void Clear();
  const K& KeyAt(int32_t index) const {
    CheckIndex(index);
    return Keys()[index];
  }
  V& ValueAt(int32_t index) {
    CheckIndex(index);
    return Values()[index];
  }

  struct Entry {
    const K& Key;
    V& Value;
  };
  class Iterator {
   public:
    Iterator(FrameDictionary* d, int32_t i) : m_d(d), m_i(i) {}
    Entry operator*() const { return {m_d->Keys()[m_i], m_d->Values()[m_i]}; }
    Iterator& operator++() {
      ++m_i;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return m_i != o.m_i; }

   private:
    FrameDictionary* m_d;
    int32_t m_i;
  };
  Iterator begin() { return Iterator(this, 0); }
  Iterator end() { return Iterator(this, Count()); }

 private:
  void CheckIndex(int32_t index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= H()->Count)
      ThrowArgumentOutOfRange("index", "Dictionary index out of range");
  }
  Detail::CollectionHeader* H() const {
    return reinterpret_cast<Detail::CollectionHeader*>(m_frame->m_base + m_handle);
  }
  const K* Keys() const { return reinterpret_cast<const K*>(m_frame->m_base + H()->Keys); }
  V* Values() const { return reinterpret_cast<V*>(m_frame->m_base + H()->Values); }
  Frame* m_frame = nullptr;
  uint32_t m_handle = 0;
};

template <class T>
ListHandle<T> Frame::AllocateList(uint32_t capacity) {
  return ListHandle<T>{AllocateCollection(Detail::kListMagic, sizeof(T), 0, capacity)};
}
template <class T>
FrameList<T> Frame::ResolveList(ListHandle<T> handle) {
  ResolveCollection(handle.Ptr, Detail::kListMagic, sizeof(T), 0, true);
  return FrameList<T>(this, handle.Ptr);
}
template <class T>
bool Frame::TryResolveList(ListHandle<T> handle, FrameList<T>& out) {
  if (ResolveCollection(handle.Ptr, Detail::kListMagic, sizeof(T), 0, false) == nullptr) return false;
  out = FrameList<T>(this, handle.Ptr);
  return true;
}
template <class T>
void Frame::FreeList(ListHandle<T>& handle) {
  FreeCollection(handle.Ptr, Detail::kListMagic, sizeof(T), 0);
  handle.Ptr = 0;
}

template <class T>
HashSetHandle<T> Frame::AllocateHashSet(uint32_t capacity) {
  return HashSetHandle<T>{AllocateCollection(Detail::kSetMagic, sizeof(T), 0, capacity)};
}
template <class T>
FrameHashSet<T> Frame::ResolveHashSet(HashSetHandle<T> handle) {
  ResolveCollection(handle.Ptr, Detail::kSetMagic, sizeof(T), 0, true);
  return FrameHashSet<T>(this, handle.Ptr);
}
template <class T>
bool Frame::TryResolveHashSet(HashSetHandle<T> handle, FrameHashSet<T>& out) {
  if (ResolveCollection(handle.Ptr, Detail::kSetMagic, sizeof(T), 0, false) == nullptr) return false;
  out = FrameHashSet<T>(this, handle.Ptr);
  return true;
}
template <class T>
void Frame::FreeHashSet(HashSetHandle<T>& handle) {
  FreeCollection(handle.Ptr, Detail::kSetMagic, sizeof(T), 0);
  handle.Ptr = 0;
}
template <class T>
void FrameHashSet<T>::Clear() {
  while (H()->Count > 0) {
    const T last = Data()[H()->Count - 1];
    m_frame->HashErase(m_handle, &last);
  }
}

template <class K, class V>
DictionaryHandle<K, V> Frame::AllocateDictionary(uint32_t capacity) {
  return DictionaryHandle<K, V>{AllocateCollection(Detail::kDictMagic, sizeof(K), sizeof(V), capacity)};
}
template <class K, class V>
FrameDictionary<K, V> Frame::ResolveDictionary(DictionaryHandle<K, V> handle) {
  ResolveCollection(handle.Ptr, Detail::kDictMagic, sizeof(K), sizeof(V), true);
  return FrameDictionary<K, V>(this, handle.Ptr);
}
template <class K, class V>
bool Frame::TryResolveDictionary(DictionaryHandle<K, V> handle, FrameDictionary<K, V>& out) {
  if (ResolveCollection(handle.Ptr, Detail::kDictMagic, sizeof(K), sizeof(V), false) == nullptr) return false;
  out = FrameDictionary<K, V>(this, handle.Ptr);
  return true;
}
template <class K, class V>
void Frame::FreeDictionary(DictionaryHandle<K, V>& handle) {
  FreeCollection(handle.Ptr, Detail::kDictMagic, sizeof(K), sizeof(V));
  handle.Ptr = 0;
}
template <class K, class V>
void FrameDictionary<K, V>::Clear() {
  while (H()->Count > 0) {
    const K last = Keys()[H()->Count - 1];
    m_frame->HashErase(m_handle, &last);
  }
}

// ---------------------------------------------------------------------------------------------
// Events

template <class T>
const void* EventTypeTag() {
  static const char tag = 0;
  return &tag;
}

template <class T>
concept HasVerifiedOnly = requires {
  T::VerifiedOnly;
};

template <class T, class... A>
T* FrameEvents::Raise(A&&... fields) {
  static_assert(std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>,
                "events are plain records without padding (their bytes identify an occurrence)");
  static_assert(alignof(T) <= 16);
  if constexpr (HasVerifiedOnly<T>) {
    if (T::VerifiedOnly && !m_frame.IsVerified()) return nullptr;
  }
  const size_t offset = (m_data.size() + 15) & ~size_t{15};
  m_data.resize(offset + sizeof(T));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
  // Fields left out (padding members) are zero.
  T value{std::forward<A>(fields)...};
#pragma GCC diagnostic pop
  std::memcpy(m_data.data() + offset, &value, sizeof(T));
  EventRecord r;
  r.Id = T::Id;
  r.FrameNumber = m_frame.Number();
  r.Verified = m_frame.IsVerified();
  r.Offset = static_cast<uint32_t>(offset);
  r.Size = sizeof(T);
  r.Type = EventTypeTag<T>();
  m_records.push_back(r);
  return reinterpret_cast<T*>(m_data.data() + offset);
}

}  // namespace Simkit

#include "simkit/Systems.h"
