/*
 * Keeps a whole simulation state in one reserved block of memory and refers to everything inside
 * it by 32-bit offset, so copying, hashing and saving the state are plain byte operations up to
 * the heap's top. A size-class allocator at the bottom supplies the blocks for entity chunks,
 * component records, player data and collections. Entities live 64 to a chunk as bit masks;
 * destruction is first marked and later committed, with removal signals raised in between.
 * Creation from a prototype logs the old bytes before changing them, so a failure part way can be
 * rolled back. Deserialize accepts a snapshot only after Validate has walked every block the heap
 * claims to hold.
 */
#include "simkit/Frame.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "simkit/Assets.h"
#include "simkit/Systems.h"

namespace Simkit {

using Detail::CollectionHeader;
using Detail::ComponentSlot;
using Detail::EntityChunk;
using Detail::HeapHeader;
using Detail::TypeState;

namespace {
constexpr uint32_t kHeapMagic = 0x46534B31u;  // "1KSF"
// Rounded up to a multiple of 16 so the first block after the header starts on a 16-byte boundary;
// a 100-byte header would take 112.
constexpr uint32_t kHeaderBytes = (sizeof(HeapHeader) + 15u) & ~15u;
constexpr char kSerialMagic[4] = {'S', 'K', 'F', '1'};
// Magic, 8-byte layout hash, 4-byte top and a 4-byte reserved word: 20 bytes before the heap
// image.
constexpr size_t kSerialHeader = 4 + 8 + 4 + 4;

// The heap reserve is left out on purpose of this hash: it does not change where anything lies, so
// CopyFrom compares it separately.
uint64_t ConfigHash(const FrameConfig& c, uint64_t typesHash) {
  const uint64_t parts[] = {typesHash, c.GlobalsSize, c.InputSize, static_cast<uint64_t>(c.PlayerCount),
                            static_cast<uint64_t>(c.MaxEntities)};
  return Hash64(parts, sizeof(parts), 0x5EEDF00Du);
}

// Whether n bytes are all zero, eight at a time.
bool IsZero(const std::byte* p, size_t n) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    // Copying into a word avoids any alignment demand on p, which Validate passes as a block start
    // plus 4.
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  for (; i < n; ++i) any |= static_cast<uint64_t>(p[i]);
  return any == 0;
}

// Gives the power of two that holds size, with 16 bytes as the smallest block. For 17 the
// leading-zero count of 16 is 27, giving class 5 or 32 bytes; for 100 the result is class 7 or 128
// bytes.
int SizeClass(uint32_t size) {
  if (size <= 16) return 4;
  return 32 - std::countl_zero(size - 1);
}
}  // namespace

// ------------------------------------------------------------------------------------------
// Component registry

namespace {
// A function-local static is built on first use, so registration during static initialisation does
// not depend on the order in which source files are initialised.
std::vector<ComponentTypeInfo>& Types() {
  static std::vector<ComponentTypeInfo> types(1);  // id 0 is no type
  return types;
}
}  // namespace

// Ids are positions in the table, handed out from 1 in registration order. Growing the vector can
// move its entries, so a reference from Info must not be kept across an Add.
int32_t ComponentRegistry::Add(ComponentTypeInfo info) {
  auto& t = Types();
  // The size includes the placeholder at 0, so this lets ids run from 1 up to and including
  // MaxTypes.
  if (static_cast<int32_t>(t.size()) > MaxTypes) ThrowInvalidOperation("Too many component types");
  info.Id = static_cast<int32_t>(t.size());
  t.push_back(std::move(info));
  return t.back().Id;
}

const ComponentTypeInfo& ComponentRegistry::Info(int32_t id) {
  auto& t = Types();
  if (id <= 0 || static_cast<size_t>(id) >= t.size())
    ThrowArgumentOutOfRange("id", "Unknown component type id");
  return t[static_cast<size_t>(id)];
}

int32_t ComponentRegistry::Count() { return static_cast<int32_t>(Types().size()) - 1; }

// Each step seeds the next with the hash so far, so the order of registration counts as well as
// sizes, alignments, flags and names. Two programs must register the same types in the same order
// to exchange frames.
uint64_t ComponentRegistry::LayoutHash() {
  uint64_t h = 0xC0FFEEu;
  for (size_t i = 1; i < Types().size(); ++i) {
    const auto& t = Types()[i];
    const uint64_t parts[] = {t.Size, t.Align, static_cast<uint64_t>(t.Flags)};
    h = Hash64(parts, sizeof(parts), h);
    h = Hash64(t.Name.data(), t.Name.size(), h);
  }
  return h;
}

void ComponentRegistry::ThrowNotRegistered(const char* what) {
  throw InvalidOperationError(std::string("Component type is not registered: ") + what);
}

// ------------------------------------------------------------------------------------------
// Construction and heap

Frame::Frame(const FrameConfig& config, const FrameContext& context)
    : m_config(config), m_context(context), m_events(*this) {
  // The entity limit of 1 << 24 keeps every index well inside the signed 32-bit Index of an
  // EntityRef.
  if (config.PlayerCount < 0 || config.MaxEntities <= 0 || config.MaxEntities > (1 << 24))
    throw ArgumentOutOfRangeError("config", "Invalid frame configuration");
  if (config.HeapReserve < (uint64_t{1} << 20) || config.HeapReserve > (uint64_t{1} << 32))
    throw ArgumentOutOfRangeError("config", "Frame heap reserve must be between 1 MiB and 4 GiB");
  // The count is fixed here for the life of the frame. Chunks and the type table are sized by it,
  // so a type registered later has no slot in this frame.
  m_typeCount = ComponentRegistry::Count();
  m_layoutHash = ConfigHash(config, ComponentRegistry::LayoutHash());
  // Slots are indexed directly by type id, so one extra slot is needed for the unused id 0.
  m_chunkBytes = static_cast<uint32_t>(sizeof(EntityChunk) +
                                       sizeof(ComponentSlot) * static_cast<size_t>(m_typeCount + 1));
  // Reserved after the checks above, which throw before there is any memory to release. InitHeap
  // comes last because it needs the heap, the type count and the layout hash.
  m_base = ReserveHeap(config.HeapReserve);
  m_commands.assign(static_cast<size_t>(config.PlayerCount), nullptr);
  InitHeap();
}

// One counter serves all frames, so two calls never get the same stamp even from different frames
// or threads. Relaxed order is enough because only uniqueness matters, not the order of other
// memory.
uint64_t Frame::NextStructureStamp() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Deserialize may have swapped the two heaps, but both were reserved with the same size, so either
// can be released with it.
Frame::~Frame() {
  if (m_base != nullptr) munmap(m_base, m_config.HeapReserve);
  if (m_spare != nullptr) munmap(m_spare, m_config.HeapReserve);
}

// The mapping takes address space only; the system supplies zeroed pages as they are first
// touched. That is why a reserve of gigabytes costs little until the heap grows into it.
std::byte* Frame::ReserveHeap(uint64_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw SimulationError("Could not reserve the frame heap");
  return static_cast<std::byte*>(p);
}

// Only the header is cleared, because Allocate clears each block it hands out. The blocks are
// taken in a fixed order, so frames with the same configuration start with the same offsets and
// the same bytes.
void Frame::InitHeap() {
  StructureChanged();
  std::memset(m_base, 0, kHeaderBytes);
  HeapHeader& h = Header();
  h.Magic = kHeapMagic;
  // Starting above the header means that offset 0 is never a block, which lets 0 stand for "none"
  // in every stored offset. Top must be set before the first Allocate.
  h.Top = kHeaderBytes;
  h.LayoutHash = m_layoutHash;
  h.TypeTable = Allocate(static_cast<uint32_t>(sizeof(TypeState) * static_cast<size_t>(m_typeCount + 1)));
  if (m_config.GlobalsSize > 0) Header().Globals = Allocate(m_config.GlobalsSize);
  const uint64_t inputBytes = uint64_t{m_config.InputSize} * static_cast<uint64_t>(m_config.PlayerCount);
  if (inputBytes > 0) Header().Inputs = Allocate(static_cast<uint32_t>(inputBytes));
  Header().ChunkDirCapacity = 16;
  Header().ChunkDir = Allocate(16 * sizeof(uint32_t));
  if (m_config.PlayerCount > 0)
    Header().PlayerSlots = Allocate(
        static_cast<uint32_t>(sizeof(Detail::PlayerSlotState) * static_cast<size_t>(m_config.PlayerCount)));
}

uint32_t Frame::SizeClassBytes(uint32_t size) { return uint32_t{1} << SizeClass(size); }

// Takes the most recently freed block of the size class if there is one, otherwise extends the
// heap at Top. Either way the whole block reads as zero. The result depends only on the heap's own
// contents, so copies of a frame keep allocating alike.
uint32_t Frame::Allocate(uint32_t size) {
  if (size > (uint32_t{1} << 31)) throw SimulationError("Frame heap allocation too large");
  const int cls = SizeClass(size);
  const uint32_t bytes = uint32_t{1} << cls;
  HeapHeader& h = Header();
  if (h.FreeHeads[cls] != 0) {
    const uint32_t off = h.FreeHeads[cls];
    // Taking a block off the free list overwrites its link, so the old bytes must be logged first.
    // A block taken from Top needs no log entry: restoring the header's Top gives it back.
    SaveForUndo(off, bytes);
    uint32_t next;
    std::memcpy(&next, m_base + off, sizeof(next));
    h.FreeHeads[cls] = next;
    // Free already zeroed everything behind the link, so clearing these four bytes makes the whole
    // block zero.
    std::memset(m_base + off, 0, sizeof(next));
    return off;
  }
  const uint64_t off = h.Top;
  // Offsets are 32-bit.
  if (off + bytes > m_config.HeapReserve || off + bytes > 0xFFFFFFF0u)
    throw SimulationError("Frame heap exhausted");
  // Memory above Top is not always fresh: CopyFrom and UndoTo can lower Top and leave old bytes
  // behind.
  std::memset(m_base + off, 0, bytes);
  // Block sizes are powers of two of at least 16, so Top stays a multiple of 16, and with it the
  // start of every block.
  h.Top = static_cast<uint32_t>(off + bytes);
  return static_cast<uint32_t>(off);
}

// Size must fall in the same class as the size given to Allocate, because nothing in the block
// records it. Offset 0 is ignored.
void Frame::Free(uint32_t offset, uint32_t size) {
  if (offset == 0) return;
  const int cls = SizeClass(size);
  SaveForUndo(offset, uint32_t{1} << cls);
  // Clearing the block serves two ends: Allocate can hand it out by resetting the link alone, and
  // leftover contents do not influence the checksum, which covers free blocks too.
  std::memset(m_base + offset, 0, uint32_t{1} << cls);
  HeapHeader& h = Header();
  std::memcpy(m_base + offset, &h.FreeHeads[cls], sizeof(uint32_t));
  h.FreeHeads[cls] = offset;
}

// ------------------------------------------------------------------------------------------
// Commands

DeterministicCommand* Frame::GetPlayerCommand(int32_t player) const {
  if (player < 0 || player >= m_config.PlayerCount)
    ThrowArgumentOutOfRange("player", "Player slot out of range");
  return m_commands[static_cast<size_t>(player)];
}

// The pointer is stored as given and the frame does not delete it. Commands live outside the heap,
// so CopyFrom, Serialize and the checksum leave them out.
void Frame::SetPlayerCommand(int32_t player, DeterministicCommand* command) {
  if (player < 0 || player >= m_config.PlayerCount)
    ThrowArgumentOutOfRange("player", "Player slot out of range");
  m_commands[static_cast<size_t>(player)] = command;
}

void Frame::ClearPlayerCommands() { std::fill(m_commands.begin(), m_commands.end(), nullptr); }

// ------------------------------------------------------------------------------------------
// Session: players

void Frame::SetPlayerCount(int32_t count) {
  if (count < 0 || count > m_config.PlayerCount)
    ThrowArgumentOutOfRange("count", "Player count out of range");
  // The session may use fewer players than configured; slot, input and command storage stays sized
  // for the configured count.
  Header().SessionPlayerCount = count;
}

void Frame::SetPlayerConnected(int32_t player, bool connected) {
  Detail::PlayerSlotState& s = PlayerSlot(player);
  s.Flags = connected ? (s.Flags | Detail::kPlayerConnected) : (s.Flags & ~Detail::kPlayerConnected);
}

// Kept as a bit of its own, so what was last signalled can differ from the actual connection state
// until it is brought up to date.
void Frame::SetPlayerConnectionSignaled(int32_t player, bool connected) {
  Detail::PlayerSlotState& s = PlayerSlot(player);
  s.Flags = connected ? (s.Flags | Detail::kPlayerSignaled) : (s.Flags & ~Detail::kPlayerSignaled);
}

// A slot set with empty bytes still returns a value, with its actor id and an empty span; only a
// slot never set gives nullopt. The span views the heap directly, so it must not be used after
// SetPlayerData replaces the block.
std::optional<Frame::PlayerData> Frame::GetPlayerData(int32_t player) const {
  const Detail::PlayerSlotState& s = PlayerSlot(player);
  if ((s.Flags & Detail::kPlayerHasData) == 0) return std::nullopt;
  PlayerData d;
  d.ActorId = s.ActorId;
  d.PlayerSlot = player;
  if (s.DataSize > 0)
    d.Bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(m_base + s.Data), s.DataSize);
  return d;
}

// The old block is released before the new one is taken, so data of a similar size reuses the same
// memory. For that reason bytes must not view this player's current data, which Free zeroes before
// the copy.
void Frame::SetPlayerData(int32_t player, int32_t actorId, std::span<const uint8_t> bytes) {
  PlayerSlot(player);  // range check before allocating
  if (bytes.size() > (uint32_t{1} << 16)) ThrowArgumentOutOfRange("bytes", "Player data too large");
  const auto size = static_cast<uint32_t>(bytes.size());
  {
    Detail::PlayerSlotState& s = PlayerSlot(player);
    if (s.DataSize > 0) Free(s.Data, s.DataSize);
    // Cleared before Allocate, which can throw; the slot then reads as having no bytes instead of
    // pointing at a freed block.
    s.Data = 0;
    s.DataSize = 0;
  }
  const uint32_t data = size > 0 ? Allocate(size) : 0;
  if (size > 0) std::memcpy(m_base + data, bytes.data(), size);
  Detail::PlayerSlotState& s = PlayerSlot(player);
  s.Data = data;
  s.DataSize = size;
  s.ActorId = actorId;
  // Set even when size is 0, since the actor id alone counts as data.
  s.Flags |= Detail::kPlayerHasData;
}

// ------------------------------------------------------------------------------------------
// Prediction culling

bool Frame::Cull(EntityRef entity) {
  // Verified frames are never culled, so the culling marks stay confined to predicted ones.
  if (IsVerified() || !Exists(entity)) return false;
  // The upper bits of the index select the chunk and the low six the bit within it: entity 130 is
  // bit 2 of chunk 2.
  Chunk(static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits)->Culled |=
      uint64_t{1} << (static_cast<uint32_t>(entity.Index) & 63u);
  StructureChanged();
  return true;
}

bool Frame::IsCulled(EntityRef entity) const {
  if (!Exists(entity)) return false;
  const EntityChunk* ch = Chunk(static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits);
  return ((ch->Culled >> (static_cast<uint32_t>(entity.Index) & 63u)) & 1u) != 0;
}

void Frame::ClearCulled() {
  StructureChanged();
  for (uint32_t c = 0; c < Header().ChunkCount; ++c) Chunk(c)->Culled = 0;
}

// Without a peer view or an area everything counts as inside, so nothing is left out by default.
// Comparing squares avoids a root and includes the edge: with radius 5, a point exactly 5 away
// gives 25 <= 25.
bool Frame::IsInPredictionArea(const FPVector3& position) const {
  const PeerView* v = m_context.Peer;
  if (v == nullptr || !v->HasPredictionArea) return true;
  const FP r = v->PredictionAreaRadius;
  return (position - v->PredictionAreaCenter).SqrMagnitude() <= r * r;
}

// ------------------------------------------------------------------------------------------
// Entities

EntityRef Frame::Create() {
  StructureChanged();
  HeapHeader& h = Header();
  const auto maxEntities = static_cast<uint32_t>(m_config.MaxEntities);
  for (uint32_t c = 0; c < h.ChunkCount; ++c) {
    EntityChunk* ch = Chunk(c);
    uint64_t free = ~(ch->Alive | ch->PendingDestroy);
    const uint32_t first = c << Detail::kChunkBits;
    // Hides indexes beyond the limit in the last chunk. With MaxEntities 100, chunk 1 starts at
    // 64, so the mask is (1 << 36) - 1 and indexes 64 to 99 remain.
    if (first + 64 > maxEntities)
      free &= (maxEntities - first >= 64) ? ~uint64_t{0} : ((uint64_t{1} << (maxEntities - first)) - 1);
    if (free == 0) continue;
    const auto b = static_cast<uint32_t>(std::countr_zero(free));
    SaveForUndo(ChunkOffset(c) + static_cast<uint32_t>(offsetof(EntityChunk, Alive)), sizeof(uint64_t));
    ch->Alive |= uint64_t{1} << b;
    ++h.EntityCount;
    // CommitDestroys raised the version when it released this index, so the new reference differs
    // from those to the previous entity.
    return EntityRef{static_cast<int32_t>(first | b), ch->Version[b]};
  }
  const uint32_t c = h.ChunkCount;
  if ((c << Detail::kChunkBits) >= maxEntities)
    throw InvalidOperationError("Entity capacity reached (" + std::to_string(maxEntities) + ")");
  // The directory doubles when full, from 16 to 32 entries and so on. Only the list of offsets
  // moves; the chunks stay where they are. The old list is freed after it has been copied, because
  // Free erases it.
  if (c == h.ChunkDirCapacity) {
    const uint32_t newCap = h.ChunkDirCapacity * 2;
    const uint32_t dir = Allocate(newCap * sizeof(uint32_t));
    std::memcpy(m_base + dir, m_base + Header().ChunkDir, Header().ChunkDirCapacity * sizeof(uint32_t));
    Free(Header().ChunkDir, Header().ChunkDirCapacity * sizeof(uint32_t));
    Header().ChunkDir = dir;
    Header().ChunkDirCapacity = newCap;
  }
  const uint32_t off = Allocate(m_chunkBytes);
  SaveForUndo(Header().ChunkDir + c * static_cast<uint32_t>(sizeof(uint32_t)), sizeof(uint32_t));
  reinterpret_cast<uint32_t*>(m_base + Header().ChunkDir)[c] = off;
  Header().ChunkCount = c + 1;
  EntityChunk* ch = Chunk(c);
  // Versions start at 1 because a reference with version 0 names no entity.
  for (int32_t& v : ch->Version) v = 1;
  ch->Alive = 1;
  ++Header().EntityCount;
  return EntityRef{static_cast<int32_t>(c << Detail::kChunkBits), 1};
}

EntityRef Frame::Create(const EntityPrototype& prototype, const MaterializationContext* context) {
  // None tells the shared routine to make a new entity instead of filling an existing one.
  return CreateOrMaterialize(EntityRef::None, prototype, context);
}

void Frame::Materialize(EntityRef entity, const EntityPrototype& prototype,
                        const MaterializationContext* context) {
  if (!Exists(entity))
    throw InvalidOperationError("Cannot materialize onto " + entity.ToString() + ": it does not exist");
  CreateOrMaterialize(entity, prototype, context);
}

// Adds the prototype's components in order, all or nothing. Creations can nest, since AddToEntity
// may create entities itself, so each level remembers how long the shared logs were on entry and
// rolls back only to there. Added signals wait until all components are in place, so handlers see
// the complete entity.
EntityRef Frame::CreateOrMaterialize(EntityRef existing, const EntityPrototype& prototype,
                                     const MaterializationContext* context) {
  const size_t mark = m_deferredAdded.size();
  const size_t undoMark = m_undo.size(), undoByteMark = m_undoBytes.size();
  ++m_undoDepth;
  ++m_deferDepth;
  EntityRef e;
  try {
    // The header holds the allocator, counts and directories, so it is kept whole.
    RecordUndo(0, kHeaderBytes);
    e = existing.IsValid() ? existing : Create();
    // Worked on as a copy, so the caller's context stays unchanged while entity, prototype id and
    // component index are filled in.
    MaterializationContext ctx = context != nullptr ? *context : MaterializationContext{};
    ctx.Entity = e;
    ctx.PrototypeId = prototype.Id;
    for (size_t i = 0; i < prototype.Components.size(); ++i) {
      ctx.ComponentIndex = static_cast<int32_t>(i);
      prototype.Components[i]->AddToEntity(*this, e, ctx);
    }
  } catch (...) {
    // Restores the heap first, while the log is still complete, then drops the signals queued by
    // this level. Entries from an enclosing creation lie below the marks and stay.
    UndoTo(undoMark, undoByteMark);
    --m_undoDepth;
    --m_deferDepth;
    m_deferredAdded.resize(mark);
    throw;
  }
  // An enclosing creation still needs the log to undo this one with itself.
  if (--m_undoDepth == 0) {
    m_undo.clear();
    m_undoBytes.clear();
  }
  --m_deferDepth;
  // Moved into a local list because a handler may create further entities, which would change
  // m_deferredAdded during the loop.
  std::vector<std::pair<EntityRef, int32_t>> added(
      m_deferredAdded.begin() + static_cast<std::ptrdiff_t>(mark), m_deferredAdded.end());
  m_deferredAdded.resize(mark);
  // By now this level's undo is finished, so an exception from a handler does not by itself roll
  // back an outermost creation. A nested creation raises its signals here before the outer one has
  // finished.
  for (const auto& [entity, typeId] : added) RaiseAddedSignal(entity, typeId);
  return e;
}

EntityRef Frame::Create(AssetRef<EntityPrototype> prototype, const MaterializationContext* context) {
  const EntityPrototype* p = FindAsset(prototype);
  if (p == nullptr) throw InvalidOperationError("Invalid EntityPrototype " + std::to_string(prototype.Id));
  return Create(*p, context);
}

// Must run before the range is written. The entry stores a position in m_undoBytes rather than a
// pointer, as the vector moves when it grows. Saving the same range twice is harmless because
// UndoTo works backwards.
void Frame::RecordUndo(uint32_t offset, uint32_t size) {
  m_undo.push_back({offset, size, m_undoBytes.size()});
  m_undoBytes.insert(m_undoBytes.end(), m_base + offset, m_base + offset + size);
}

void Frame::UndoTo(size_t mark, size_t byteMark) {
  StructureChanged();
  // Newest first, so every byte ends as it was before its first change.
  for (size_t i = m_undo.size(); i > mark; --i) {
    const UndoRange& r = m_undo[i - 1];
    std::memcpy(m_base + r.Offset, m_undoBytes.data() + r.Data, r.Size);
  }
  m_undo.resize(mark);
  m_undoBytes.resize(byteMark);
}

void Frame::RaiseAddedSignal(EntityRef entity, int32_t typeId) {
  const ComponentTypeInfo& info = ComponentRegistry::Info(typeId);
  if (info.RaiseAdded != nullptr) info.RaiseAdded(*this, entity);
}

// Only marks the entity; it keeps its components and stays alive until CommitDestroys. A second
// call returns false, which keeps PendingDestroyCount equal to the number of marked bits.
bool Frame::Destroy(EntityRef entity) {
  if (!Exists(entity)) return false;
  EntityChunk* ch = Chunk(static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits);
  const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(entity.Index) & 63u);
  if ((ch->PendingDestroy & bit) != 0) return false;
  ch->PendingDestroy |= bit;
  ++Header().PendingDestroyCount;
  StructureChanged();
  return true;
}

bool Frame::IsDestroyPending(EntityRef entity) const {
  if (!Exists(entity)) return false;
  const EntityChunk* ch = Chunk(static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits);
  return ((ch->PendingDestroy >> (static_cast<uint32_t>(entity.Index) & 63u)) & 1u) != 0;
}

// Removes marked entities one at a time, searching again from chunk 0 after each. A handler may
// mark a lower index meanwhile, and the new search picks it up next. Chunks left empty are kept
// for Create to reuse.
void Frame::CommitDestroys() {
  if (Header().PendingDestroyCount > 0) StructureChanged();
  while (Header().PendingDestroyCount > 0) {
    // Lowest pending entity first; removal signals may mark more.
    EntityRef e{};
    bool found = false;
    for (uint32_t c = 0; c < Header().ChunkCount && !found; ++c) {
      const EntityChunk* ch = Chunk(c);
      if (ch->PendingDestroy == 0) continue;
      const auto b = static_cast<uint32_t>(std::countr_zero(ch->PendingDestroy));
      e = EntityRef{static_cast<int32_t>((c << Detail::kChunkBits) | b), ch->Version[b]};
      found = true;
    }
    if (!found) {
      // The count says something is pending but no bit is set; resetting it ends the loop, which
      // would otherwise never finish.
      Header().PendingDestroyCount = 0;
      break;
    }
    // Signals may add components back; repeat until none is left.
    for (int pass = 0; pass < 64; ++pass) {
      bool any = false;
      for (int32_t id = 1; id <= m_typeCount; ++id) {
        if (RawGet(e, id) != nullptr) {
          any = true;
          RawRemove(e, id, true);
        }
      }
      if (!any) break;
      if (pass == 63) {
        // The last pass removes without signals, so handlers that keep adding components back
        // cannot hold the loop open.
        for (int32_t id = 1; id <= m_typeCount; ++id) RawRemove(e, id, false);
      }
    }
    // Looked up only now, after the handlers have run and may have changed the frame.
    EntityChunk* ch = Chunk(static_cast<uint32_t>(e.Index) >> Detail::kChunkBits);
    const uint32_t b = static_cast<uint32_t>(e.Index) & 63u;
    ch->Alive &= ~(uint64_t{1} << b);
    ch->PendingDestroy &= ~(uint64_t{1} << b);
    // Validate demands that culled and pending bits belong to living entities, so they are cleared
    // together with the alive bit.
    ch->Culled &= ~(uint64_t{1} << b);
    // A new version makes old references to this index stale. Versions stay positive: after
    // INT32_MAX the sum exceeds the limit and starts again at 1, skipping 0.
    uint32_t v = static_cast<uint32_t>(ch->Version[b]) + 1u;
    if (v == 0 || v > static_cast<uint32_t>(INT32_MAX)) v = 1;
    ch->Version[b] = static_cast<int32_t>(v);
    --Header().EntityCount;
    --Header().PendingDestroyCount;
  }
}

// ------------------------------------------------------------------------------------------
// Components

std::pair<std::byte*, bool> Frame::RawAdd(EntityRef entity, int32_t typeId) {
  if (!Exists(entity)) ThrowNoEntity(entity);
  CheckedId(typeId);
  if (typeId <= 0) ThrowArgumentOutOfRange("typeId", "Unknown component type id");
  const ComponentTypeInfo& info = ComponentRegistry::Info(typeId);
  const uint32_t c = static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits;
  const uint32_t b = static_cast<uint32_t>(entity.Index) & 63u;
  ComponentSlot* slot = &Chunk(c)->Slots()[typeId];
  if (((slot->Mask >> b) & 1u) != 0) {
    // The caller overwrites the record.
    SaveForUndo(slot->Data + b * info.Size, info.Size);
    return {m_base + slot->Data + static_cast<size_t>(b) * info.Size, false};
  }
  StructureChanged();
  TypeState& ts = TypeStates()[typeId];
  // A singleton may sit on one entity only. The check comes before any change to the slot, so a
  // refusal leaves the component state as it was.
  if (info.IsSingleton() && ts.Singleton != entity && RawGet(ts.Singleton, typeId) != nullptr)
    ThrowInvalidOperation("Singleton component " + info.Name + " already exists on " +
                          ts.Singleton.ToString());
  // The header is already logged by CreateOrMaterialize, so only what lies outside it is added:
  // slot, type state and the record if its block exists.
  if (m_undoDepth > 0) {
    RecordUndo(static_cast<uint32_t>(reinterpret_cast<std::byte*>(slot) - m_base), sizeof(ComponentSlot));
    RecordUndo(Header().TypeTable + static_cast<uint32_t>(typeId * sizeof(TypeState)), sizeof(TypeState));
    if (slot->Data != 0) RecordUndo(slot->Data + b * info.Size, info.Size);
  }
  // The first component of a type in a chunk brings storage for all 64 entities; later ones only
  // set a bit.
  if (slot->Data == 0) {
    const uint32_t data = Allocate(info.Size * Detail::kChunkSize);
    slot = &Chunk(c)->Slots()[typeId];
    slot->Data = data;
  }
  slot->Mask |= uint64_t{1} << b;
  TypeState& ts2 = TypeStates()[typeId];
  ++ts2.Count;
  if (info.IsSingleton()) ts2.Singleton = entity;
  return {m_base + slot->Data + static_cast<size_t>(b) * info.Size, true};
}

// Returns false when the component is absent, so CommitDestroys can call it for every type id
// without checking first.
bool Frame::RawRemove(EntityRef entity, int32_t typeId, bool raiseSignal) {
  std::byte* p = RawGet(entity, typeId);
  if (p == nullptr) return false;
  const ComponentTypeInfo& info = ComponentRegistry::Info(typeId);
  if (raiseSignal && info.RaiseRemoved != nullptr && m_context.Schedule != nullptr) {
    // Called while the component is still attached, so the handler can read its last values. The
    // handler may change the frame, hence the second lookup.
    info.RaiseRemoved(*this, entity, p);
    p = RawGet(entity, typeId);
    if (p == nullptr) return true;  // removed by a handler
  }
  const uint32_t c = static_cast<uint32_t>(entity.Index) >> Detail::kChunkBits;
  const uint32_t b = static_cast<uint32_t>(entity.Index) & 63u;
  ComponentSlot& slot = Chunk(c)->Slots()[typeId];
  // Logged after the handler has run and directly before the writes, so the saved bytes are the
  // ones about to change.
  if (m_undoDepth > 0) {
    RecordUndo(static_cast<uint32_t>(p - m_base), info.Size);
    RecordUndo(static_cast<uint32_t>(reinterpret_cast<std::byte*>(&slot) - m_base), sizeof(ComponentSlot));
    RecordUndo(Header().TypeTable + static_cast<uint32_t>(typeId * sizeof(TypeState)), sizeof(TypeState));
  }
  StructureChanged();
  // RawAdd relies on unused records being zero, and stale contents would otherwise show up in the
  // checksum.
  std::memset(p, 0, info.Size);
  slot.Mask &= ~(uint64_t{1} << b);
  TypeState& ts = TypeStates()[typeId];
  --ts.Count;
  if (ts.Singleton == entity) ts.Singleton = EntityRef::None;
  // The block goes back once no entity in the chunk uses the type. Data must become 0 with it,
  // since Validate rejects an empty mask that still has a block.
  if (slot.Mask == 0) {
    const uint32_t data = slot.Data;
    slot.Data = 0;
    Free(data, info.Size * Detail::kChunkSize);
  }
  return true;
}

// Checks the entity, then the type id, before blaming the component, so the message names the
// first thing that is wrong.
void Frame::ThrowMissingComponent(EntityRef entity, int32_t typeId) const {
  if (!Exists(entity)) ThrowNoEntity(entity);
  CheckedId(typeId);
  throw InvalidOperationError("Entity " + entity.ToString() + " has no component " +
                              ComponentRegistry::Info(typeId).Name);
}

void Frame::ThrowTypeNotInFrame(int32_t typeId) const {
  throw InvalidOperationError("Component type " + ComponentRegistry::Info(typeId).Name +
                              " was registered after this frame was created");
}

void Frame::ThrowNoEntity(EntityRef entity) {
  throw InvalidOperationError("Entity " + entity.ToString() + " does not exist");
}

// The stored bits mean disabled, so a freshly zeroed header has all systems enabled. Index 70 is
// bit 6 of word 1. The bits are in the heap header and so travel with copies and snapshots.
void Frame::SetSystemEnabled(int32_t systemIndex, bool enabled) {
  if (systemIndex < 0 || systemIndex >= Detail::kMaxSystems)
    ThrowArgumentOutOfRange("systemIndex", "System index out of range");
  uint64_t& word = Header().SystemDisabled[systemIndex >> 6];
  const uint64_t bit = uint64_t{1} << (systemIndex & 63);
  if (enabled)
    word &= ~bit;
  else
    word |= bit;
}

// ------------------------------------------------------------------------------------------
// Collections

uint32_t Frame::AllocateCollection(uint32_t magic, uint32_t keySize, uint32_t valueSize, uint32_t capacity) {
  const uint32_t h = Allocate(sizeof(CollectionHeader));
  if (Header().CollectionCount == Header().CollectionDirCapacity) {
    const uint32_t oldCap = Header().CollectionDirCapacity;
    // The directory is not created by InitHeap; the first collection brings it in with 16 entries
    // and it doubles from there.
    const uint32_t newCap = oldCap < 16 ? 16 : oldCap * 2;
    const uint32_t dir = Allocate(newCap * sizeof(uint32_t));
    if (oldCap > 0) {
      std::memcpy(m_base + dir, m_base + Header().CollectionDir, oldCap * sizeof(uint32_t));
      Free(Header().CollectionDir, oldCap * sizeof(uint32_t));
    }
    Header().CollectionDir = dir;
    Header().CollectionDirCapacity = newCap;
  }
  const uint32_t index = Header().CollectionCount++;
  SaveForUndo(Header().CollectionDir + index * static_cast<uint32_t>(sizeof(uint32_t)), sizeof(uint32_t));
  reinterpret_cast<uint32_t*>(m_base + Header().CollectionDir)[index] = h;
  auto* c = reinterpret_cast<CollectionHeader*>(m_base + h);
  c->DirIndex = index;
  c->Magic = magic;
  c->KeySize = keySize;
  c->ValueSize = valueSize;
  // A capacity of 0 leaves the collection without key or value blocks until something is added.
  if (capacity > 0) GrowCollection(h, capacity);
  return h;
}

// Turns a handle into a header after checking it, either throwing or returning null on failure as
// required says. Range and alignment come first, because the header may be read only if it lies
// inside the heap.
CollectionHeader* Frame::ResolveCollection(uint32_t handle, uint32_t magic, uint32_t keySize,
                                           uint32_t valueSize, bool required) {
  const uint32_t top = Header().Top;
  auto fail = [&]() -> CollectionHeader* {
    if (required) ThrowInvalidOperation("Invalid collection handle " + std::to_string(handle));
    return nullptr;
  };
  if (handle < kHeaderBytes || (handle & 15u) != 0 || uint64_t{handle} + sizeof(CollectionHeader) > top)
    return fail();
  auto* c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  if (c->Magic != magic || c->KeySize != keySize || c->ValueSize != valueSize || c->Count > c->Capacity)
    return fail();
  // The directory must point back at the handle, which rules out heap data that merely looks like
  // a collection header.
  if (c->DirIndex >= Header().CollectionCount ||
      reinterpret_cast<const uint32_t*>(m_base + Header().CollectionDir)[c->DirIndex] != handle)
    return fail();
  auto inHeap = [&](uint32_t off, uint64_t bytes) {
    return bytes == 0 || (off >= kHeaderBytes && off + bytes <= top);
  };
  if (!inHeap(c->Keys, uint64_t{c->Capacity} * keySize) ||
      !inHeap(c->Values, uint64_t{c->Capacity} * valueSize) ||
      !inHeap(c->Index, uint64_t{c->IndexCapacity} * 4) || (c->IndexCapacity & (c->IndexCapacity - 1)) != 0)
    return fail();
  // Sets and dictionaries keep their index at most half full. Probing depends on this, because it
  // stops at an empty slot.
  if (magic != Detail::kListMagic && c->Count > 0 && c->IndexCapacity < uint64_t{2} * c->Count) return fail();
  return c;
}

void Frame::FreeCollection(uint32_t handle, uint32_t magic, uint32_t keySize, uint32_t valueSize) {
  if (handle == 0) return;
  CollectionHeader* c = ResolveCollection(handle, magic, keySize, valueSize, true);
  const CollectionHeader copy = *c;
  if (copy.Capacity > 0) {
    Free(copy.Keys, copy.Capacity * keySize);
    if (valueSize > 0) Free(copy.Values, copy.Capacity * valueSize);
  }
  if (copy.IndexCapacity > 0) Free(copy.Index, copy.IndexCapacity * 4);
  auto* dir = reinterpret_cast<uint32_t*>(m_base + Header().CollectionDir);
  // The last directory entry fills the gap. With [A, B, C], freeing A leaves [C, B, 0], and C's
  // stored position becomes 0.
  const uint32_t last = --Header().CollectionCount;
  // Logged before the directory is rearranged; once dir[last] is cleared, the moved collection
  // could no longer be located from it.
  if (m_undoDepth > 0) {
    RecordUndo(Header().CollectionDir + copy.DirIndex * static_cast<uint32_t>(sizeof(uint32_t)),
               sizeof(uint32_t));
    RecordUndo(Header().CollectionDir + last * static_cast<uint32_t>(sizeof(uint32_t)), sizeof(uint32_t));
    if (copy.DirIndex != last)
      RecordUndo(dir[last] + static_cast<uint32_t>(offsetof(CollectionHeader, DirIndex)), sizeof(uint32_t));
  }
  if (copy.DirIndex != last) {
    dir[copy.DirIndex] = dir[last];
    reinterpret_cast<CollectionHeader*>(m_base + dir[last])->DirIndex = copy.DirIndex;
  }
  dir[last] = 0;
  Free(handle, sizeof(CollectionHeader));
}

// Capacity at least doubles, starting from 4: from 4 to 8, or straight to 20 if 20 is asked for.
// Entries keep their positions, so an existing hash index remains valid.
void Frame::GrowCollection(uint32_t handle, uint32_t minCapacity) {
  auto* c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  uint64_t cap = c->Capacity < 4 ? 4 : uint64_t{c->Capacity} * 2;
  if (cap < minCapacity) cap = minCapacity;
  // Done in 64 bits for the larger of the two blocks, so the 32-bit products below cannot wrap.
  if (cap * (c->KeySize > c->ValueSize ? c->KeySize : c->ValueSize) > (uint64_t{1} << 31))
    throw SimulationError("Frame collection too large");
  const auto newCap = static_cast<uint32_t>(cap);
  const uint32_t keys = Allocate(newCap * c->KeySize);
  c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  if (c->Count > 0) std::memcpy(m_base + keys, m_base + c->Keys, size_t{c->Count} * c->KeySize);
  if (c->Capacity > 0) Free(c->Keys, c->Capacity * c->KeySize);
  c->Keys = keys;
  if (c->ValueSize > 0) {
    const uint32_t values = Allocate(newCap * c->ValueSize);
    c = reinterpret_cast<CollectionHeader*>(m_base + handle);
    if (c->Count > 0) std::memcpy(m_base + values, m_base + c->Values, size_t{c->Count} * c->ValueSize);
    if (c->Capacity > 0) Free(c->Values, c->Capacity * c->ValueSize);
    c->Values = values;
  }
  // Written last, because freeing the old blocks needs the old capacity to find their size class.
  c->Capacity = newCap;
}

// The index holds entry position plus 1, with 0 for empty, and is searched by linear probing from
// the key's home slot. Keys are compared byte by byte, so equal keys must also agree in any
// padding. The signed 64-bit result leaves room for -1 beside every entry position.
int64_t Frame::HashFind(uint32_t handle, const void* key) const {
  const auto* c = reinterpret_cast<const CollectionHeader*>(m_base + handle);
  if (c->Count == 0 || c->IndexCapacity == 0) return -1;
  const auto* idx = reinterpret_cast<const uint32_t*>(m_base + c->Index);
  const uint32_t mask = c->IndexCapacity - 1;
  uint32_t i = static_cast<uint32_t>(Detail::HashSmall(key, c->KeySize)) & mask;
  for (uint32_t n = 0; n < c->IndexCapacity; ++n, i = (i + 1) & mask) {
    const uint32_t e = idx[i];
    if (e == 0) return -1;
    if (e > c->Count) throw FormatError("Corrupt frame collection");
    if (std::memcmp(m_base + c->Keys + size_t{e - 1} * c->KeySize, key, c->KeySize) == 0) return e - 1;
  }
  return -1;
}

// Builds a new index from the key block, so the old one can be freed first. The capacity must be a
// power of two, since capacity - 1 serves as the mask. Allocate returns zeroed memory, which means
// all slots start empty.
void Frame::HashRebuild(uint32_t handle, uint32_t indexCapacity) {
  // The index's byte size must fit a 32-bit allocation.
  if (indexCapacity > (uint32_t{1} << 29)) throw SimulationError("Frame collection too large");
  auto* c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  if (c->IndexCapacity > 0) Free(c->Index, c->IndexCapacity * 4);
  const uint32_t index = Allocate(indexCapacity * 4);
  c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  c->Index = index;
  c->IndexCapacity = indexCapacity;
  auto* idx = reinterpret_cast<uint32_t*>(m_base + index);
  const uint32_t mask = indexCapacity - 1;
  for (uint32_t e = 0; e < c->Count; ++e) {
    uint32_t i =
        static_cast<uint32_t>(Detail::HashSmall(m_base + c->Keys + size_t{e} * c->KeySize, c->KeySize)) &
        mask;
    while (idx[i] != 0) i = (i + 1) & mask;
    idx[i] = e + 1;
  }
}

// Returns the entry position and reports through added whether the key is new. New entries go at
// the end of the key block; the value is left for the caller to fill.
uint32_t Frame::HashInsert(uint32_t handle, const void* key, bool& added) {
  const int64_t found = HashFind(handle, key);
  if (found >= 0) {
    added = false;
    return static_cast<uint32_t>(found);
  }
  auto* c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  if (c->Count == c->Capacity) GrowCollection(handle, c->Count + 1);
  c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  // Keeps the index at least twice as large as the count. With 4 entries and 8 slots, a fifth
  // needs 10, so the index grows to 16.
  if (uint64_t{c->Count + 1} * 2 > c->IndexCapacity) {
    uint32_t cap = c->IndexCapacity < 8 ? 8 : c->IndexCapacity * 2;
    while (uint64_t{c->Count + 1} * 2 > cap) cap *= 2;
    HashRebuild(handle, cap);
    c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  }
  const uint32_t e = c->Count;
  std::memcpy(m_base + c->Keys + size_t{e} * c->KeySize, key, c->KeySize);
  auto* idx = reinterpret_cast<uint32_t*>(m_base + c->Index);
  const uint32_t mask = c->IndexCapacity - 1;
  uint32_t i = static_cast<uint32_t>(Detail::HashSmall(key, c->KeySize)) & mask;
  while (idx[i] != 0) i = (i + 1) & mask;
  idx[i] = e + 1;
  ++c->Count;
  added = true;
  return e;
}

// Repairs the index first, then keeps the entries dense by moving the last one into the gap.
// Erasing therefore changes the position of that last entry.
bool Frame::HashErase(uint32_t handle, const void* key) {
  const int64_t found = HashFind(handle, key);
  if (found < 0) return false;
  auto* c = reinterpret_cast<CollectionHeader*>(m_base + handle);
  auto* idx = reinterpret_cast<uint32_t*>(m_base + c->Index);
  const uint32_t mask = c->IndexCapacity - 1;
  const auto entry = static_cast<uint32_t>(found);
  auto homeOf = [&](uint32_t e) {
    return static_cast<uint32_t>(Detail::HashSmall(m_base + c->Keys + size_t{e} * c->KeySize, c->KeySize)) &
           mask;
  };
  // Ends only because the entry is known to be in the index; it must not be called for one already
  // taken out.
  auto slotOf = [&](uint32_t e) {
    uint32_t i = homeOf(e);
    while (idx[i] != e + 1) i = (i + 1) & mask;
    return i;
  };
  // Backward-shift deletion keeps every probe chain unbroken.
  uint32_t s = slotOf(entry);
  uint32_t j = s;
  for (;;) {
    j = (j + 1) & mask;
    const uint32_t ej = idx[j];
    if (ej == 0) break;
    const uint32_t home = homeOf(ej - 1);
    // Tells whether the home slot lies after the gap, up to j, going round the end if needed. Such
    // an entry must stay, as moving it would put it ahead of its home. With A and B both at home
    // in slot 3 and stored in 3 and 4, erasing A moves B back to 3 and empties 4.
    const bool inRange = s <= j ? (home > s && home <= j) : (home > s || home <= j);
    if (!inRange) {
      idx[s] = ej;
      s = j;
    }
  }
  idx[s] = 0;
  // Move the last entry into the gap.
  const uint32_t last = c->Count - 1;
  if (entry != last) {
    // Looked up after the shift, which may have moved this slot, and while the last key is still
    // in place to be hashed.
    const uint32_t ls = slotOf(last);
    std::memcpy(m_base + c->Keys + size_t{entry} * c->KeySize, m_base + c->Keys + size_t{last} * c->KeySize,
                c->KeySize);
    if (c->ValueSize > 0)
      std::memcpy(m_base + c->Values + size_t{entry} * c->ValueSize,
                  m_base + c->Values + size_t{last} * c->ValueSize, c->ValueSize);
    idx[ls] = entry + 1;
  }
  // The vacated record is cleared so that erased data does not remain in the checksum or in
  // snapshots.
  std::memset(m_base + c->Keys + size_t{last} * c->KeySize, 0, c->KeySize);
  if (c->ValueSize > 0) std::memset(m_base + c->Values + size_t{last} * c->ValueSize, 0, c->ValueSize);
  --c->Count;
  return true;
}

// ------------------------------------------------------------------------------------------
// Snapshots

void Frame::CopyFrom(const Frame& other) {
  if (&other == this) return;
  // The other reserve must not be larger, so that everything it can hold also fits here.
  if (other.m_layoutHash != m_layoutHash || other.m_config.HeapReserve > m_config.HeapReserve)
    ThrowInvalidOperation("Frames of different layouts cannot be copied");
  std::memcpy(m_base, other.m_base, other.Header().Top);
  StructureChanged();
  m_events.Clear();
  m_deferredAdded.clear();
}

// Covers the header and free blocks as well as live data, so two frames match only if their
// allocation history left the same layout, not merely the same entities.
uint64_t Frame::CalculateChecksum() const { return Hash64(m_base, Header().Top); }

std::vector<std::byte> Frame::Serialize() const {
  const uint32_t top = Header().Top;
  // The vector starts zeroed, which supplies the reserved word. Numbers are copied in the
  // machine's own byte order, so the reader must use the same one.
  std::vector<std::byte> out(kSerialHeader + top);
  std::memcpy(out.data(), kSerialMagic, 4);
  std::memcpy(out.data() + 4, &m_layoutHash, 8);
  std::memcpy(out.data() + 12, &top, 4);
  std::memcpy(out.data() + kSerialHeader, m_base, top);
  return out;
}

// Throws FormatError for input it rejects. Header fields are checked before the heap image is
// copied, and the state inside the image afterwards by Validate.
void Frame::Deserialize(const std::byte* data, size_t size) {
  if (data == nullptr || size < kSerialHeader || std::memcmp(data, kSerialMagic, 4) != 0)
    throw FormatError("Not a serialised frame");
  uint64_t layout;
  uint32_t top, reserved;
  std::memcpy(&layout, data + 4, 8);
  std::memcpy(&top, data + 12, 4);
  std::memcpy(&reserved, data + 16, 4);
  // Serialize writes zero there; anything else would not serialise back to the same bytes.
  if (reserved != 0) throw FormatError("Serialised frame has a bad header");
  if (layout != m_layoutHash) throw FormatError("Serialised frame has a different layout");
  // The bytes after the 20-byte header must match top exactly, with nothing missing or left over.
  // The size was checked above, so the subtraction cannot wrap.
  if (size - kSerialHeader != top || top < kHeaderBytes || top > m_config.HeapReserve)
    throw FormatError("Serialised frame has a bad size");
  // Checked in a second heap that then takes the place of this one, so a bad snapshot leaves the
  // frame untouched and a good one is copied once. The heap given up is the next one's spare.
  if (m_spare == nullptr) m_spare = ReserveHeap(m_config.HeapReserve);
  std::memcpy(m_spare, data + kSerialHeader, top);
  // Validate reads through m_base, so the candidate has to be in place before it can be checked.
  std::swap(m_base, m_spare);
  try {
    // The image carries its own Top. Validate measures every block against that value, so it must
    // agree with the number of bytes copied.
    if (Header().Top != top) throw FormatError("Corrupt frame state: top");
    Validate();
  } catch (...) {
    std::swap(m_base, m_spare);
    throw;
  }
  StructureChanged();
  m_events.Clear();
  m_deferredAdded.clear();
}

// Recomputes what the heap's counts, masks and links claim and throws FormatError at the first
// mismatch. The order matters: each block is bounds-checked before anything inside it is read.
// Space that belongs to no block is not reported.
void Frame::Validate() const {
  const HeapHeader& h = Header();
  const uint32_t top = h.Top;
  auto bad = [](const char* what) { throw FormatError(std::string("Corrupt frame state: ") + what); };
  // The top is where the next block goes, so it keeps the blocks' alignment.
  if (h.Magic != kHeapMagic || h.LayoutHash != m_layoutHash || top < kHeaderBytes || (top & 15u) != 0)
    bad("header");
  // Every block the heap holds, to check that they lie inside it and never overlap: one bit per
  // 16 bytes of the heap (every block starts on one), an overlap reported after the other checks.
  thread_local std::vector<uint64_t> taken;
  taken.assign((top / 16 + 63) / 64, 0);
  bool overlap = false;
  // Marks a block's full size class, not just the bytes requested. A 100-byte block at offset 64
  // takes 128 bytes, units 4 to 11, so n is 8 and bits is 0xFF0.
  auto block = [&](uint32_t off, uint64_t size, const char* what) {
    if (size > (uint64_t{1} << 31)) bad(what);
    const uint64_t bytes = SizeClassBytes(static_cast<uint32_t>(size));
    if (off < kHeaderBytes || (off & 15u) != 0 || off + bytes > top) bad(what);
    for (uint64_t u = off / 16, end = (off + bytes) / 16; u < end;) {
      const uint64_t w = u / 64, first = u % 64, n = std::min<uint64_t>(64 - first, end - u);
      // A full word is handled apart because shifting a 64-bit value by 64 is undefined.
      const uint64_t bits = (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << first;
      overlap |= (taken[w] & bits) != 0;
      taken[w] |= bits;
      u += n;
    }
  };
  block(h.TypeTable, sizeof(TypeState) * static_cast<uint64_t>(m_typeCount + 1), "type table");
  if (m_config.GlobalsSize > 0) block(h.Globals, m_config.GlobalsSize, "globals");
  const uint64_t inputBytes = uint64_t{m_config.InputSize} * static_cast<uint64_t>(m_config.PlayerCount);
  if (inputBytes > 0) block(h.Inputs, inputBytes, "inputs");
  // Allows a partly used last chunk: for 100 entities, two chunks give 128 <= 163, while three
  // give 192 and fail.
  if (h.ChunkDirCapacity == 0 || h.ChunkCount > h.ChunkDirCapacity ||
      uint64_t{h.ChunkCount} * 64 > static_cast<uint64_t>(m_config.MaxEntities) + 63)
    bad("entity directory");
  block(h.ChunkDir, uint64_t{h.ChunkDirCapacity} * 4, "entity directory");
  int64_t alive = 0, pending = 0;
  std::vector<int64_t> typeCounts(static_cast<size_t>(m_typeCount) + 1, 0);
  for (uint32_t c = 0; c < h.ChunkCount; ++c) {
    const uint32_t off = reinterpret_cast<const uint32_t*>(m_base + h.ChunkDir)[c];
    block(off, m_chunkBytes, "entity block");
    const EntityChunk* ch = Chunk(c);
    if ((ch->PendingDestroy & ~ch->Alive) != 0 || (ch->Culled & ~ch->Alive) != 0 || ch->Reserved != 0)
      bad("entity flags");
    // Version 0 would make Create hand out a reference that names no entity.
    for (const int32_t v : ch->Version)
      if (v <= 0) bad("entity version");
    alive += std::popcount(ch->Alive);
    pending += std::popcount(ch->PendingDestroy);
    for (int32_t id = 1; id <= m_typeCount; ++id) {
      const ComponentSlot& s = ch->Slots()[id];
      // A component bit without a living entity would be counted but never removed with its owner.
      if ((s.Mask & ~ch->Alive) != 0) bad("component mask");
      if (s.Mask != 0)
        block(s.Data, uint64_t{ComponentRegistry::Info(id).Size} * 64, "component block");
      else if (s.Data != 0)
        bad("component block");
      typeCounts[static_cast<size_t>(id)] += std::popcount(s.Mask);
    }
  }
  // CommitDestroys loops on the pending count, so it has to agree with the bits.
  if (alive != h.EntityCount || pending != h.PendingDestroyCount) bad("entity count");
  for (int32_t id = 1; id <= m_typeCount; ++id) {
    const TypeState& ts = TypeStates()[id];
    if (ts.Count != typeCounts[static_cast<size_t>(id)]) bad("component count");
    // The recorded owner must really hold the component, and no owner may be recorded as None
    // while the count is above zero.
    if (ComponentRegistry::Info(id).IsSingleton() &&
        (ts.Count > 1 || (ts.Singleton.IsNone() ? ts.Count != 0 : RawGet(ts.Singleton, id) == nullptr)))
      bad("singleton");
  }
  if (h.SessionPlayerCount < 0 || h.SessionPlayerCount > m_config.PlayerCount) bad("player count");
  if (m_config.PlayerCount > 0) {
    block(h.PlayerSlots, sizeof(Detail::PlayerSlotState) * static_cast<uint64_t>(m_config.PlayerCount),
          "player slots");
    const auto* slots = reinterpret_cast<const Detail::PlayerSlotState*>(m_base + h.PlayerSlots);
    for (int32_t i = 0; i < m_config.PlayerCount; ++i) {
      const Detail::PlayerSlotState& ps = slots[i];
      // Unknown flag bits are refused, and size and offset must be both zero or both set, as
      // SetPlayerData leaves them.
      if ((ps.Flags & ~(Detail::kPlayerConnected | Detail::kPlayerSignaled | Detail::kPlayerHasData)) != 0 ||
          (ps.DataSize == 0) != (ps.Data == 0) || ps.DataSize > (uint32_t{1} << 16))
        bad("player slot");
      if (ps.DataSize > 0) block(ps.Data, ps.DataSize, "player data");
    }
  }
  if (h.CollectionCount > h.CollectionDirCapacity) bad("collection directory");
  if (h.CollectionDirCapacity > 0)
    block(h.CollectionDir, uint64_t{h.CollectionDirCapacity} * 4, "collection directory");
  for (uint32_t i = 0; i < h.CollectionCount; ++i) {
    const uint32_t handle = reinterpret_cast<const uint32_t*>(m_base + h.CollectionDir)[i];
    block(handle, sizeof(CollectionHeader), "collection");
    const auto* c = reinterpret_cast<const CollectionHeader*>(m_base + handle);
    const bool list = c->Magic == Detail::kListMagic;
    // Only dictionaries have values and only lists go without an index. The stored position must
    // match the directory entry, which also rejects a collection listed twice.
    if ((!list && c->Magic != Detail::kSetMagic && c->Magic != Detail::kDictMagic) || c->DirIndex != i ||
        c->KeySize == 0 || c->Count > c->Capacity ||
        (c->Magic == Detail::kDictMagic) != (c->ValueSize != 0) ||
        (c->IndexCapacity & (c->IndexCapacity - 1)) != 0 || (list && c->IndexCapacity != 0) ||
        (!list && c->Count > 0 && c->IndexCapacity < uint64_t{2} * c->Count))
      bad("collection");
    if (c->Capacity > 0) {
      block(c->Keys, uint64_t{c->Capacity} * c->KeySize, "collection data");
      if (c->ValueSize > 0) block(c->Values, uint64_t{c->Capacity} * c->ValueSize, "collection data");
    }
    if (c->IndexCapacity > 0) {
      block(c->Index, uint64_t{c->IndexCapacity} * 4, "collection index");
      const auto* idx = reinterpret_cast<const uint32_t*>(m_base + c->Index);
      // Every entry exactly once, so probing always ends.
      thread_local std::vector<uint8_t> seen;
      seen.assign(c->Count + 1u, 0);
      uint32_t used = 0;
      for (uint32_t k = 0; k < c->IndexCapacity; ++k) {
        const uint32_t e = idx[k];
        if (e > c->Count || (e != 0 && seen[e])) bad("collection index");
        if (e != 0) {
          seen[e] = 1;
          ++used;
        }
      }
      // Together with the duplicate check, equal counts mean that each entry has exactly one slot.
      if (used != c->Count) bad("collection index");
      // Every key must be found from its home slot, and be the first match there (no duplicates).
      const uint32_t mask = c->IndexCapacity - 1;
      for (uint32_t e = 0; e < c->Count; ++e) {
        const std::byte* key = m_base + c->Keys + size_t{e} * c->KeySize;
        uint32_t k = static_cast<uint32_t>(Detail::HashSmall(key, c->KeySize)) & mask;
        // Follows the same path as HashFind. Reaching an empty slot first means the key could not
        // be found; matching another entry first means the key is stored twice.
        for (uint32_t n = 0;; ++n, k = (k + 1) & mask) {
          const uint32_t slot = idx[k];
          if (slot == 0 || n == c->IndexCapacity) bad("collection index");
          if (std::memcmp(m_base + c->Keys + size_t{slot - 1} * c->KeySize, key, c->KeySize) == 0) {
            if (slot != e + 1) bad("collection index");
            break;
          }
        }
      }
    } else if (!list && c->Count > 0) {
      bad("collection index");
    }
  }
  for (int cls = 0; cls < 32; ++cls) {
    uint32_t off = h.FreeHeads[cls];
    for (uint64_t n = 0; off != 0; ++n) {
      // There cannot be more free blocks than 16-byte units, so a longer walk means the links form
      // a loop.
      if (n > top / 16) bad("free list");
      block(off, uint64_t{1} << cls, "free list");
      // Allocate hands these out clearing only the link, and hash indexes need zeroed memory.
      const std::byte* b = m_base + off;
      const uint32_t bytes = SizeClassBytes(uint32_t{1} << cls);
      if (!IsZero(b + sizeof(off), bytes - sizeof(off))) bad("free list");
      std::memcpy(&off, b, sizeof(off));
    }
  }
  // Reported last, so a more specific message wins when several checks would fail.
  if (overlap) bad("overlapping blocks");
}

}  // namespace Simkit
