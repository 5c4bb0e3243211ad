/*
 * Tests that the simulation is reproducible and that snapshots are exact and checked on reading.
 * Frames are set up with Start, advanced with Step and compared through their checksums, across
 * runs, processes, copies and restored snapshots. The snapshot tests serialise a good frame,
 * change chosen or pseudo-random bytes and expect Deserialize to throw FormatError. The rejection
 * test also demands that the target stays unchanged, while the random one accepts altered
 * snapshots as long as running them fails only with a SimulationError.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TestWorld.h"

using namespace Simkit;
using namespace TestWorld;

namespace {

// Builds schedule and frame anew on each call, so two runs have only the seed in common. One
// checksum per frame shows where they part, not just that they did.
std::vector<uint64_t> RunChecksums(int64_t seed, int frames) {
  TestWorld::Register();
  SystemSchedule s;
  BuildSchedule(s);
  Frame f(Config());
  Start(s, f, seed);
  std::vector<uint64_t> sums;
  for (int i = 0; i < frames; ++i) {
    Step(s, f);
    sums.push_back(f.CalculateChecksum());
  }
  return sums;
}

class DeterminismTest : public ::testing::Test {
 protected:
  void SetUp() override { TestWorld::Register(); }
};

}  // namespace

TEST_F(DeterminismTest, SameSeedAndInputsGiveSameChecksumsEveryFrame) {
  const auto a = RunChecksums(77, 400);
  const auto b = RunChecksums(77, 400);
  EXPECT_EQ(a, b);
  const auto c = RunChecksums(78, 400);
  // Only the last frame is compared; seeds need not lead to a difference in every frame.
  EXPECT_NE(a.back(), c.back());
}

// Writes the checksums of a run when started by the test below; skipped otherwise.
TEST(DeterminismChild, WriteChecksums) {
  // The variable both enables the test and names the output file. In a normal run it is unset and
  // the test skips.
  const char* out = std::getenv("ZR_SIMKIT_CHECKSUMS_OUT");
  if (out == nullptr) GTEST_SKIP() << "only run as a child process";
  std::ofstream file(out);
  for (uint64_t v : RunChecksums(77, 400)) file << v << "\n";
}

TEST_F(DeterminismTest, SecondProcessComputesTheSameChecksums) {
  // The process id in the name keeps test processes running at the same time from sharing a file.
  const std::string path = "/tmp/zr_simkit_checksums_" + std::to_string(getpid()) + ".txt";
  // Starts this same executable again. The path uses this process's own id because /proc/self
  // would be resolved inside the shell's children.
  const std::string cmd = "ZR_SIMKIT_CHECKSUMS_OUT=" + path + " /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=DeterminismChild.WriteChecksums > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream file(path);
  std::vector<uint64_t> child;
  for (uint64_t v; file >> v;) child.push_back(v);
  std::remove(path.c_str());
  // Vectors of different length are unequal, so a child that wrote nothing or stopped early fails
  // here too.
  EXPECT_EQ(child, RunChecksums(77, 400));
}

TEST_F(DeterminismTest, ChangingAnyPieceOfStateChangesTheChecksum) {
  SystemSchedule s;
  BuildSchedule(s);
  Frame f(Config());
  Start(s, f, 5);
  // Gives the systems time to fill an Inventory, which the changes below need.
  for (int i = 0; i < 60; ++i) Step(s, f);
  EntityRef e;
  Inventory* inv = nullptr;
  {
    auto filter = f.Filter<Inventory>();
    ASSERT_TRUE(filter.Next(e, inv));
  }
  ASSERT_GT(f.ResolveList(inv->Items).Count(), 0);
  const uint64_t base = f.CalculateChecksum();
  struct Change {
    const char* what;
    // Works by reference on the frame, so restoring must undo exactly what the change did.
    std::function<void(int)> apply;  // +1 changes, -1 restores
  };
  // The system flag entry ignores the size of d: +1 disables system 2 and -1 enables it, so
  // restoring relies on it being enabled at the start.
  const Change changes[] = {
      {"component field", [&](int d) { f.Get<Health>(e).Hp += d; }},
      {"list element", [&](int d) { f.ResolveList(inv->Items)[0] += d; }},
      {"dictionary value", [&](int d) { f.ResolveDictionary(inv->Scores).ValueAt(0) += FP::FromRaw(d); }},
      {"random state", [&](int d) { f.RNG().State += static_cast<uint64_t>(d); }},
      {"game global", [&](int d) { f.Globals<Globals>().Sum += static_cast<uint64_t>(d); }},
      {"kit global", [&](int d) { f.SetNumber(f.Number() + d); }},
      {"delta time", [&](int d) { f.SetDeltaTime(f.DeltaTime() + FP::FromRaw(d)); }},
      {"input",
       [&](int d) {
         // The cast wraps at 16 bits in both directions, so adding 1 and taking it away returns
         // any starting value.
         f.GetInput<TestInput>(19)->AimTargetId =
             static_cast<uint16_t>(f.GetInput<TestInput>(19)->AimTargetId + d);
       }},
      {"system flag", [&](int d) { f.SetSystemEnabled(2, d < 0); }},
  };
  for (const Change& c : changes) {
    c.apply(1);
    EXPECT_NE(f.CalculateChecksum(), base) << c.what;
    // Returning to the base checksum keeps the changes independent and shows that the value
    // depends on the state, not on how it was reached.
    c.apply(-1);
    EXPECT_EQ(f.CalculateChecksum(), base) << c.what;
  }
}

TEST_F(DeterminismTest, CopiedAndRestoredFramesContinueIdentically) {
  SystemSchedule s;
  BuildSchedule(s);
  Frame original(Config());
  Start(s, original, 99);
  for (int i = 0; i < 120; ++i) Step(s, original);

  Frame copy(Config(), original.Context());
  copy.CopyFrom(original);
  EXPECT_EQ(copy.CalculateChecksum(), original.CalculateChecksum());

  const std::vector<std::byte> bytes = original.Serialize();
  Frame restored(Config(), original.Context());
  restored.Deserialize(bytes.data(), bytes.size());
  EXPECT_EQ(restored.CalculateChecksum(), original.CalculateChecksum());

  int live = 0;
  // Equality at the start is not enough: a copy that lost free memory order or similar bookkeeping
  // could diverge only once entities come and go.
  for (int i = 0; i < 600; ++i) {
    Step(s, original);
    Step(s, copy);
    Step(s, restored);
    const uint64_t sum = original.CalculateChecksum();
    ASSERT_EQ(copy.CalculateChecksum(), sum) << "frame " << original.Number();
    ASSERT_EQ(restored.CalculateChecksum(), sum) << "frame " << original.Number();
    live = std::max(live, original.EntityCount());
  }
  EXPECT_GT(live, 5);  // the run really creates and destroys entities
  EXPECT_GT(original.GetSingleton<GameState>().Destroyed, 0u);
}

TEST_F(DeterminismTest, MalformedSnapshotsAreRejectedAndLeaveTheFrameUntouched) {
  SystemSchedule s;
  BuildSchedule(s);
  Frame f(Config());
  Start(s, f, 3);
  for (int i = 0; i < 50; ++i) Step(s, f);
  const std::vector<std::byte> good = f.Serialize();
  Frame target(Config());
  // The target is a fresh frame, unlike the snapshot's, so even a partly applied snapshot would
  // tend to show in its checksum.
  const uint64_t before = target.CalculateChecksum();
  auto expectRejected = [&](std::vector<std::byte> bad, const char* what) {
    EXPECT_THROW(target.Deserialize(bad.data(), bad.size()), FormatError) << what;
    EXPECT_EQ(target.CalculateChecksum(), before) << what;
  };
  expectRejected({}, "empty");
  // One byte short is enough to be rejected.
  expectRejected(std::vector<std::byte>(good.begin(), good.end() - 1), "truncated");
  auto badMagic = good;
  badMagic[0] = std::byte{'X'};
  expectRejected(badMagic, "magic");
  // Corrupt the entity directory offset and a component block offset inside the heap.
  auto badDir = good;
  // The heap follows a header of 20 bytes, so heap offsets are shifted by that much in the byte
  // vector.
  const size_t heap = 20;
  const size_t dirOffset = heap + offsetof(Detail::HeapHeader, ChunkDir);
  // On a little-endian machine this is the highest byte of the offset, which then points far
  // beyond the heap.
  badDir[dirOffset + 3] = std::byte{0x7F};
  expectRejected(badDir, "directory");
  auto badTop = good;
  badTop[heap + offsetof(Detail::HeapHeader, Top)] = std::byte{0x01};
  expectRejected(badTop, "top");
  // Bytes the header keeps as zero.
  auto badReserved = good;
  badReserved[17] = std::byte{1};
  expectRejected(badReserved, "reserved header bytes");
  // A top that is not a multiple of the block alignment, consistent in both places: the next
  // allocation would land off alignment and the joiner could not serve its own snapshot.
  auto oddTop = good;
  // The 8 added bytes are zero and keep the length in step with the raised top, so only the
  // alignment is left to object to.
  oddTop.resize(good.size() + 8);
  uint32_t top;
  std::memcpy(&top, good.data() + 12, 4);
  top += 8;
  std::memcpy(oddTop.data() + 12, &top, 4);
  std::memcpy(oddTop.data() + heap + offsetof(Detail::HeapHeader, Top), &top, 4);
  expectRejected(oddTop, "unaligned top");
  // A frame of another layout.
  FrameConfig other = Config();
  other.GlobalsSize = 8;
  Frame otherFrame(other);
  const auto otherBytes = otherFrame.Serialize();
  expectRejected(otherBytes, "layout");
  // What is accepted serialises back to the same bytes.
  target.Deserialize(good.data(), good.size());
  // Proves the good bytes were acceptable all along, so the rejections above come from the changes
  // made to them.
  EXPECT_EQ(target.Serialize(), good);
}

// Snapshots whose blocks are all in bounds but whose bookkeeping disagrees with itself.
TEST_F(DeterminismTest, InconsistentSnapshotsAreRejected) {
  Frame f(Config());
  const EntityRef a = f.Create();
  const EntityRef b = f.Create();
  f.Add(a, Health{1, 1});
  f.Add(b, Health{2, 2});
  Inventory inv{};
  inv.Seen = f.AllocateHashSet<EntityRef>();
  for (int32_t i = 0; i < 3; ++i) f.ResolveHashSet(inv.Seen).Add(EntityRef{i, 1});
  f.Add(b, inv);
  // Allocated and freed at once to leave a block on a free list, which one of the cases below
  // corrupts.
  ListHandle<int32_t> spare = f.AllocateList<int32_t>(8);
  f.FreeList(spare);
  const std::vector<std::byte> good = f.Serialize();
  constexpr size_t heap = 20;
  // Offsets are relative to the heap, as they are stored in the snapshot.
  auto u32 = [&](const std::vector<std::byte>& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + heap + at, 4);
    return v;
  };
  auto put = [&](std::vector<std::byte>& bytes, size_t at, const void* v, size_t n) {
    std::memcpy(bytes.data() + heap + at, v, n);
  };
  // Two steps: the heap header gives the directory's offset, and the directory's first entry gives
  // the first entity chunk.
  const uint32_t chunk = u32(good, u32(good, offsetof(Detail::HeapHeader, ChunkDir)));
  const uint32_t types = u32(good, offsetof(Detail::HeapHeader, TypeTable));
  const auto typeState = [&](int32_t id) {
    return types + static_cast<size_t>(id) * sizeof(Detail::TypeState);
  };
  const uint32_t keys = u32(good, inv.Seen.Ptr + offsetof(Detail::CollectionHeader, Keys));
  // Takes the first non-empty free list, as the size class of the freed list is not known here.
  uint32_t freeBlock = 0;
  for (size_t cls = 0; cls < 32 && freeBlock == 0; ++cls)
    freeBlock = u32(good, offsetof(Detail::HeapHeader, FreeHeads) + cls * 4);
  ASSERT_NE(freeBlock, 0u);

  struct Case {
    const char* what;
    std::function<void(std::vector<std::byte>&)> corrupt;
  };
  const Case cases[] = {
      {"free slot with version 0",
       [&](auto& s) {
         const int32_t zero = 0;
         // Only two entities were created, so the slot at index 63 is free.
         put(s, chunk + offsetof(Detail::EntityChunk, Version) + 63 * 4, &zero, 4);
       }},
      {"component count",
       [&](auto& s) {
         const int32_t three = 3;
         // Two entities hold Health, so a count of three contradicts the entities themselves.
         put(s, typeState(ComponentRegistry::IdOf<Health>()), &three, 4);
       }},
      {"singleton without holder",
       [&](auto& s) { put(s, typeState(ComponentRegistry::IdOf<GameState>()) + 8, &a, sizeof(a)); }},
      {"free block not cleared", [&](auto& s) { s[heap + freeBlock + 8] = std::byte{1}; }},
      {"duplicate set key",
       [&](auto& s) {
         // Copies the first key over the second, leaving the set with the same key twice.
         std::memmove(s.data() + heap + keys + sizeof(EntityRef), s.data() + heap + keys, sizeof(EntityRef));
       }},
  };
  Frame target(Config());
  // The unchanged snapshot must load, so a throw in the loop is due to the corruption.
  target.Deserialize(good.data(), good.size());
  for (const Case& c : cases) {
    std::vector<std::byte> bad = good;
    c.corrupt(bad);
    EXPECT_THROW(target.Deserialize(bad.data(), bad.size()), FormatError) << c.what;
  }
}

TEST_F(DeterminismTest, CorruptedSnapshotsNeverCrash) {
  SystemSchedule s;
  BuildSchedule(s);
  Frame f(Config());
  Start(s, f, 11);
  for (int i = 0; i < 80; ++i) Step(s, f);
  const std::vector<std::byte> good = f.Serialize();
  // A fixed seed makes each run of the test flip the same bits.
  RNGSession rng(5);
  int accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::byte> bad = good;
    // Flip a few bytes, mostly in the structural part at the start of the heap.
    for (int k = 0; k < 3; ++k) {
      // Even rounds stay within the first 4096 bytes of the heap and odd rounds cover all of it.
      // The header before it is left alone.
      const int32_t limit = round % 2 == 0 ? 4096 : static_cast<int32_t>(bad.size() - 20);
      const auto at = static_cast<size_t>(20 + rng.Next(0, limit));
      // Flips a single bit of the chosen byte.
      bad[at] ^= static_cast<std::byte>(1u << rng.Next(0, 8));
    }
    // A new target each round, so state accepted earlier cannot influence the next one.
    Frame target(Config(), f.Context());
    try {
      target.Deserialize(bad.data(), bad.size());
    } catch (const FormatError&) {
      continue;
    }
    ++accepted;
    // Accepted state may hold odd values; running it must fail cleanly at worst.
    try {
      for (int i = 0; i < 5; ++i) Step(s, target);
    } catch (const SimulationError&) {}
  }
  // If every round were rejected, the part that runs altered state would never have been tested.
  EXPECT_GT(accepted, 0);
}
