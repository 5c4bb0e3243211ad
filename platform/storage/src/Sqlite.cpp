/*
 * Wraps an SQLite connection and its prepared statements, turning failed opens, binds and steps
 * into InvalidOperationException with the caller's context and SQLite's own message. A Database
 * configures the connection and hands out Statements, which are bound, stepped and then read
 * column by column. Transactions nest through a depth counter: the outermost is a real one, inner
 * ones are savepoints. Statements borrow the connection and the context string, so the Database
 * must outlive their use.
 */
#include "Zr/Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace Zr::Sqlite {

namespace {
// Made (or narrowed) before SQLite opens it: SQLite copies the database file's mode to its
// journal, "-wal" and "-shm" files.
void MakeOwnerOnly(const std::filesystem::path& file, const std::string& context) {
  // An empty path (a temporary database) and ":memory:" name no file to narrow.
  if (file.empty() || file == ":memory:") return;
  // The mode given here applies only to a file being created; fchmod narrows one that already
  // exists.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw InvalidOperationException(
        fmt::format("{0}: cannot open '{1}': {2}", context, file.string(), std::strerror(error)));
  }
  ::close(fd);
  // Side files may remain from an earlier run. For a missing one chmod fails, which is ignored.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) ::chmod((file.string() + suffix).c_str(), 0600);
}
}  // namespace

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr)), m_context(other.m_context) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(m_statement);
    m_db = other.m_db;
    m_statement = std::exchange(other.m_statement, nullptr);
    m_context = other.m_context;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

void Statement::Fail(const char* what) const {
  throw InvalidOperationException(fmt::format("{0}: {1}: {2}", *m_context, what, sqlite3_errmsg(m_db)));
}

bool Statement::Step() {
  const int rc = sqlite3_step(m_statement);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail("step");
}

int Statement::Run() {
  while (Step()) {}
  return sqlite3_changes(m_db);
}

void Statement::Reset() {
  sqlite3_reset(m_statement);
  // sqlite3_reset keeps bound values; without this a parameter left unset would reuse its old
  // value instead of NULL.
  sqlite3_clear_bindings(m_statement);
}

void Statement::BindNull(int index) {
  if (sqlite3_bind_null(m_statement, index) != SQLITE_OK) Fail("bind");
}
void Statement::BindInt(int index, std::int64_t value) {
  if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) Fail("bind");
}
void Statement::BindDouble(int index, double value) {
  if (sqlite3_bind_double(m_statement, index, value) != SQLITE_OK) Fail("bind");
}
void Statement::BindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not live until the step.
  if (sqlite3_bind_text64(m_statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK)
    Fail("bind");
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
std::int64_t Statement::Int64(int column) const { return sqlite3_column_int64(m_statement, column); }
double Statement::Double(int column) const { return sqlite3_column_double(m_statement, column); }
std::string Statement::Text(int column) const {
  // Fetched before the byte count, as fetching may convert the value and change that count.
  const unsigned char* text = sqlite3_column_text(m_statement, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}

Database::Database(const std::filesystem::path& file, std::string context, FileAccess access)
    : m_context(std::move(context)) {
  if (access == FileAccess::OwnerOnly) MakeOwnerOnly(file, m_context);
  if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    // SQLite can hand back a connection even when opening fails; its message is copied before this
    // close.
    sqlite3_close(m_db);
    throw InvalidOperationException(
        fmt::format("{0}: cannot open '{1}': {2}", m_context, file.string(), message));
  }
  try {
    sqlite3_busy_timeout(m_db, 2000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA foreign_keys=ON");
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    sqlite3_close(m_db);
    throw;
  }
}

Database::~Database() { sqlite3_close_v2(m_db); }

void Database::Fail(const char* what) const {
  throw InvalidOperationException(
      fmt::format("{0}: {1}: {2}", m_context, what, m_db ? sqlite3_errmsg(m_db) : "out of memory"));
}

void Database::Exec(std::string_view sql) {
  const std::string text(sql);
  if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(text.c_str());
}

Statement Database::Prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    Fail("prepare");
  }
  return Statement(m_db, statement, &m_context);
}

void Database::Begin() {
  // IMMEDIATE takes the write lock at once, so what the body reads cannot be changed by another
  // connection before it writes. At depth 1 this opens "level1".
  Exec(m_depth == 0 ? "BEGIN IMMEDIATE" : fmt::format("SAVEPOINT level{0}", m_depth));
  ++m_depth;
}

void Database::Commit() {
  if (m_depth == 1)
    Exec("COMMIT");
  else
    Exec(fmt::format("RELEASE level{0}", m_depth - 1));
  // Lowered only after success: a failed COMMIT leaves the depth as it was, for Rollback to undo.
  --m_depth;
}

void Database::Rollback() noexcept {
  --m_depth;
  if (m_depth == 0) {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    // ROLLBACK TO undoes the work but keeps the savepoint open, hence the RELEASE. From depth 2
    // both name "level1", matching Begin.
    const std::string undo = fmt::format("ROLLBACK TO level{0}; RELEASE level{0}", m_depth);
    sqlite3_exec(m_db, undo.c_str(), nullptr, nullptr, nullptr);
  }
}

std::int64_t Database::LastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

}  // namespace Zr::Sqlite
