// The shared SQLite storage: bound values, transactions that undo everything on an error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Zr/Sqlite.h"

using Zr::Sqlite::Database;

namespace {

class SqliteStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time in separate directories.
    dir = std::filesystem::temp_directory_path() /
          fmt::format("zr-sqlite-{0}-{1}", ::getpid(),
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    db = std::make_unique<Database>(dir / "store.db", "Items");
    db->Exec("CREATE TABLE items (name TEXT PRIMARY KEY, quantity INTEGER NOT NULL)");
  }
  void TearDown() override {
    // The connection closes before its files are removed.
    db.reset();
    std::filesystem::remove_all(dir);
  }
  // Gives -1 for a missing row, which no test here stores as a quantity.
  std::int64_t Quantity(std::string_view name) {
    auto st = db->Prepare("SELECT quantity FROM items WHERE name = ?1");
    st.Bind(name);
    return st.Step() ? st.Int64(0) : -1;
  }
  std::int64_t Count() {
    auto st = db->Prepare("SELECT COUNT(*) FROM items");
    st.Step();
    return st.Int64(0);
  }

  std::filesystem::path dir;
  std::unique_ptr<Database> db;
};

}  // namespace

TEST_F(SqliteStore, ValuesAreBoundNeverSpliced) {
  // Reads back the mode that the Database constructor asked for.
  auto journal = db->Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(journal.Step());
  EXPECT_EQ(journal.Text(0), "wal");
  // Spliced into the INSERT, this would end the string literal and drop the table. Bound, it is
  // just an odd name, found again below by the same text.
  const std::string hostile = "x'); DROP TABLE items; --";
  auto insert = db->Prepare("INSERT INTO items (name, quantity) VALUES (?1, ?2)");
  EXPECT_EQ(insert.Bind(hostile, 5).Run(), 1);
  EXPECT_EQ(insert.Bind(std::string("plain"), std::uint32_t{7}).Run(), 1);
  EXPECT_EQ(Quantity(hostile), 5);
  EXPECT_EQ(Quantity("plain"), 7);
  // 2^63 is one more than the largest signed 64-bit integer, the widest integer SQLite stores.
  EXPECT_THROW(insert.Bind("big", std::uint64_t{1} << 63), Zr::ArgumentOutOfRangeException);
  // An empty optional reaches the statement as NULL, so the column's constraint rejects it when
  // the statement runs.
  std::optional<int> none;
  EXPECT_THROW(insert.Bind("nothing", none).Run(), Zr::InvalidOperationException);  // NOT NULL
  try {
    // "plain" is already stored, so the primary key refuses it. The same statement is used again
    // after the failed run above.
    insert.Bind("plain", 1).Run();
    ADD_FAILURE() << "duplicate accepted";
  } catch (const Zr::InvalidOperationException& e) {
    // rfind with position 0 tests for a prefix: the context, the failing step, then SQLite's own
    // text.
    EXPECT_EQ(e.Message().rfind("Items: step: UNIQUE constraint failed", 0), 0u) << e.Message();
  }
  // An unknown column already fails while the SQL is compiled, before any step.
  EXPECT_THROW(db->Prepare("SELECT nope FROM items"), Zr::InvalidOperationException);
}

TEST_F(SqliteStore, ATransactionCommitsAllOrNothing) {
  const int added = db->Transaction([&] {
    db->Prepare("INSERT INTO items VALUES (?1, ?2)").Bind("a", 1).Run();
    db->Prepare("INSERT INTO items VALUES (?1, ?2)").Bind("b", 2).Run();
    return 2;
  });
  // The body's return value comes back through Transaction.
  EXPECT_EQ(added, 2);
  EXPECT_THROW(db->Transaction([&] {
    db->Prepare("UPDATE items SET quantity = quantity + 10").Run();
    db->Prepare("INSERT INTO items VALUES (?1, ?2)").Bind("c", 3).Run();
    // By now "a" is 11, "b" is 12 and "c" exists; the checks below expect all three changes gone
    // and the exception to arrive with its own type.
    throw std::runtime_error("grant failed");
  }),
               std::runtime_error);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Quantity("a"), 1);
  // A storage error inside rolls back the same way.
  EXPECT_THROW(db->Transaction([&] {
    db->Prepare("UPDATE items SET quantity = 99 WHERE name = 'a'").Run();
    db->Prepare("INSERT INTO items VALUES (?1, ?2)").Bind("b", 5).Run();  // duplicate
  }),
               Zr::InvalidOperationException);
  // The 99 was written before the duplicate failed, so a 1 here shows that the earlier statement
  // was undone too.
  EXPECT_EQ(Quantity("a"), 1);
  // An inner transaction is a savepoint: the outer body may catch its error and go on.
  db->Transaction([&] {
    db->Prepare("UPDATE items SET quantity = 50 WHERE name = 'a'").Run();
    try {
      db->Transaction([&] {
        db->Prepare("UPDATE items SET quantity = 60 WHERE name = 'b'").Run();
        // Undoes only the savepoint: "b" returns from 60 to 2, while the outer change of "a" to 50
        // stays and is committed.
        throw std::runtime_error("inner");
      });
    } catch (const std::runtime_error&) {}
  });
  EXPECT_EQ(Quantity("a"), 50);
  EXPECT_EQ(Quantity("b"), 2);
  // Nothing was left open: a new top-level transaction begins cleanly.
  EXPECT_NO_THROW(db->Transaction([] {}));
}

// Each transaction reads the counter and writes it back plus one. If two could interleave, both
// would read the same value and one increment would be lost, so 4 threads of 50 rounds must end at
// exactly 200.
TEST_F(SqliteStore, TransactionsOfSeveralThreadsRunOneAfterAnother) {
  db->Prepare("INSERT INTO items VALUES ('counter', 0)").Run();
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        db->Transaction([&] {
          auto read = db->Prepare("SELECT quantity FROM items WHERE name = 'counter'");
          read.Step();
          const std::int64_t value = read.Int64(0);
          db->Prepare("UPDATE items SET quantity = ?1 WHERE name = 'counter'").Bind(value + 1).Run();
        });
    });
  // All threads must be done before the main thread reads the total and replaces the connection.
  for (auto& w : workers) w.join();
  EXPECT_EQ(Quantity("counter"), 200);
  // What was committed is there for the next connection.
  db.reset();
  db = std::make_unique<Database>(dir / "store.db");
  EXPECT_EQ(Quantity("counter"), 200);
  // SQLite creates a missing file but not a missing directory.
  EXPECT_THROW(Database(dir / "missing" / "x.db"), Zr::InvalidOperationException);
}

TEST_F(SqliteStore, OwnerOnlyFilesAreTheOwnersAloneNewOrOld) {
  namespace fs = std::filesystem;
  // The mask keeps just the read, write and execute bits for the comparison.
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  // "store.db" was made readable by all; "fresh.db" is new.
  db.reset();
  // Mode 0644, so the loop's first round must narrow an existing file and its second must create
  // one.
  fs::permissions(dir / "store.db", ownerOnly | fs::perms::group_read | fs::perms::others_read);
  for (const char* name : {"store.db", "fresh.db"}) {
    Database narrowed(dir / name, "Items", Zr::Sqlite::FileAccess::OwnerOnly);
    narrowed.Exec("CREATE TABLE IF NOT EXISTS more (x INTEGER)");
    // A write makes sure that "-wal" and "-shm" exist. They are checked while the database is
    // open, since closing the last connection normally removes them.
    narrowed.Exec("INSERT INTO more VALUES (1)");
    for (const char* suffix : {"", "-wal", "-shm"})
      EXPECT_EQ(mode(dir / (std::string(name) + suffix)), ownerOnly) << name << suffix;
  }
  // There is no file whose mode could be changed, and opening must still work.
  EXPECT_NO_THROW(Database(":memory:", "Items", Zr::Sqlite::FileAccess::OwnerOnly));
}
