#pragma once
// SQLite storage shared by the engine's preferences and the local services: one connection in
// WAL mode with synchronous FULL (a crash mid-write loses nothing committed), statements with
// bound parameters only, and one transaction helper that rolls back on any error.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Zr/Exceptions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Zr::Sqlite {

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Resets the statement and binds `args` to parameters 1..n in order: integers, bool, double,
  // text (std::string, std::string_view, const char*), nullptr, std::optional of those.
  template <class... A>
  Statement& Bind(const A&... args) {
    Reset();
    int index = 1;
    (BindOne(index++, args), ...);
    return *this;
  }
  // Next row: true while rows come, false at the end.
  bool Step();
  // Steps to the end (statements without rows); returns the rows changed.
  int Run();
  void Reset();

  bool IsNull(int column) const;
  std::int64_t Int64(int column) const;
  double Double(int column) const;
  std::string Text(int column) const;

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* statement, const std::string* context) noexcept
      : m_db(db), m_statement(statement), m_context(context) {}

  template <class T>
  void BindOne(int index, const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
      BindNull(index);
    } else if constexpr (std::is_same_v<T, bool>) {
      BindInt(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
      if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t))
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          throw ArgumentOutOfRangeException("The value does not fit a 64-bit signed integer");
      BindInt(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      BindDouble(index, static_cast<double>(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      BindText(index, std::string_view(value));
    } else {
      if (value)
        BindOne(index, *value);
      else
        BindNull(index);
    }
  }
  void BindNull(int index);
  void BindInt(int index, std::int64_t value);
  void BindDouble(int index, double value);
  void BindText(int index, std::string_view value);
  [[noreturn]] void Fail(const char* what) const;

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_statement = nullptr;
  const std::string* m_context = nullptr;
};

// Who may read the database's files. OwnerOnly creates the file 0600 (SQLite gives its "-wal"
// and "-shm" files the same mode) and narrows files that exist to it.
enum class FileAccess { Default, OwnerOnly };

class Database {
 public:
  // Opens or creates the file (":memory:" for a private in-memory database). Errors are
  // InvalidOperationException whose message starts with `context`.
  explicit Database(const std::filesystem::path& file, std::string context = "SQLite",
                    FileAccess access = FileAccess::Default);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs fixed SQL without parameters (schema, pragmas). Values never go in here: use Prepare.
  void Exec(std::string_view sql);
  Statement Prepare(std::string_view sql);

  // Runs `body` in one transaction (BEGIN IMMEDIATE ... COMMIT) and returns its result. Any error
  // rolls everything of the body back and propagates. A transaction inside one is a savepoint:
  // its error undoes only its own part unless the outer body lets the error through. Bodies of
  // several threads run one after another: on a connection shared by a service's worker threads,
  // do all statement work inside a transaction.
  template <class F>
  decltype(auto) Transaction(F&& body) {
    std::lock_guard lock(m_mutex);
    Begin();
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        Commit();
      } else {
        decltype(auto) result = body();
        Commit();
        return result;
      }
    } catch (...) {
      Rollback();
      throw;
    }
  }

  std::int64_t LastInsertRowId() const;

 private:
  void Begin();
  void Commit();
  void Rollback() noexcept;
  [[noreturn]] void Fail(const char* what) const;

  sqlite3* m_db = nullptr;
  std::string m_context;
  std::recursive_mutex m_mutex;
  int m_depth = 0;
};

}  // namespace Zr::Sqlite
