/*
 * Keeps typed key-value preferences in memory, stores them in an SQLite table, and decides which
 * folder holds the data. The constructor fills m_values through Load, and the getters read that
 * map alone. Setters and deletions change m_values at once and note the change in m_dirty or
 * m_clearAll; Save, which the destructor also calls, writes the notes in one transaction.
 * OpenDefault asks PersistentDataPath for the folder, so a call to SetPersistentDataPath must come
 * before it to matter.
 */
#include "Engine/Preferences.h"

#include "Engine/DataFolder.h"

#include <Zr/Exceptions.h>
#include <Zr/Sqlite.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

namespace Zr::Engine {

namespace {
// Guards g_path, where an empty path means that the default folder is used.
std::mutex g_pathMutex;
std::filesystem::path g_path;

// Kinds stored in the "kind" column.
enum Kind { KindInt = 0, KindFloat = 1, KindString = 2 };
}  // namespace

// An empty variable counts as unset, since joining to an empty path would give a folder relative
// to the working directory.
std::filesystem::path DefaultPersistentDataPath() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "ZibbleRaiders";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "ZibbleRaiders";
  return std::filesystem::current_path() / "ZibbleRaiders";
}

void SetPersistentDataPath(std::filesystem::path path) {
  std::lock_guard lock(g_pathMutex);
  g_path = std::move(path);
}

std::filesystem::path PersistentDataPath() {
  std::filesystem::path path;
  {
    // The lock covers just the copy; the disk work below uses the local path without holding it.
    std::lock_guard lock(g_pathMutex);
    path = g_path.empty() ? DefaultPersistentDataPath() : g_path;
  }
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec)
    throw Zr::InvalidOperationException(
        fmt::format("Cannot create the data folder '{0}': {1}", path.string(), ec.message()));
  return path;
}

SqlitePreferences::SqlitePreferences(const std::filesystem::path& file)
    : m_db(std::make_unique<Zr::Sqlite::Database>(file, "Preferences")) {
  m_db->Exec(
      "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
  Load();
}

SqlitePreferences::~SqlitePreferences() {
  try {
    Save();
  } catch (...) {
    // Nothing can be reported from here; what was saved before stays.
  }
}

std::shared_ptr<SqlitePreferences> SqlitePreferences::OpenDefault() {
  return std::make_shared<SqlitePreferences>(PersistentDataPath() / FileName);
}

void SqlitePreferences::Load() {
  auto st = m_db->Prepare("SELECT key, kind, value FROM prefs");
  while (st.Step()) {
    if (st.IsNull(0)) continue;
    std::string key = st.Text(0);
    switch (st.Int64(1)) {
      // A stored number its type cannot hold is left out, like a value that is no number.
      case KindInt: {
        const std::int64_t v = st.Int64(2);
        // For example 3000000000 does not fit a 32-bit int, so that key counts as absent and
        // getters return their default.
        if (std::in_range<int>(v)) m_values[key] = static_cast<int>(v);
        break;
      }
      case KindFloat: {
        const double v = st.Double(2);
        if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))
          m_values[key] = static_cast<float>(v);
        break;
      }
      case KindString:
        m_values[key] = st.Text(2);
        break;
      default:
        break;  // unknown kinds are left alone
    }
  }
}

// m_values serves reads from now on and m_dirty the next Save. There is one pending entry per key,
// so the last of several sets is the one written.
void SqlitePreferences::Set(std::string_view key, Value value) {
  m_values.insert_or_assign(std::string(key), value);
  m_dirty.insert_or_assign(std::string(key), std::move(value));
}

// A key stored as another type also gives the default, without conversion: after
// SetFloat("volume", 1), GetInt("volume", 5) returns 5. The other getters follow the same rule.
int SqlitePreferences::GetInt(std::string_view key, int defaultValue) const {
  auto it = m_values.find(key);
  if (it == m_values.end()) return defaultValue;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : defaultValue;
}
float SqlitePreferences::GetFloat(std::string_view key, float defaultValue) const {
  auto it = m_values.find(key);
  if (it == m_values.end()) return defaultValue;
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : defaultValue;
}
std::string SqlitePreferences::GetString(std::string_view key, std::string_view defaultValue) const {
  auto it = m_values.find(key);
  if (it == m_values.end()) return std::string(defaultValue);
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(defaultValue);
}
void SqlitePreferences::SetInt(std::string_view key, int value) { Set(key, value); }
void SqlitePreferences::SetFloat(std::string_view key, float value) { Set(key, value); }
void SqlitePreferences::SetString(std::string_view key, std::string_view value) {
  Set(key, std::string(value));
}
bool SqlitePreferences::HasKey(std::string_view key) const { return m_values.find(key) != m_values.end(); }

// The empty optional tells Save to delete the row. It is noted even when m_values lacks the key,
// because Load may have skipped a row that is still in the table.
void SqlitePreferences::DeleteKey(std::string_view key) {
  if (auto it = m_values.find(key); it != m_values.end()) m_values.erase(it);
  m_dirty.insert_or_assign(std::string(key), std::nullopt);
}

// Pending changes are dropped because the whole table will be emptied; sets made after this call
// collect in m_dirty again.
void SqlitePreferences::DeleteAll() {
  m_values.clear();
  m_dirty.clear();
  m_clearAll = true;
}

void SqlitePreferences::Save() {
  if (!m_clearAll && m_dirty.empty()) return;
  // On an error nothing is written and the changes stay pending for the next Save.
  m_db->Transaction([&] {
    // Clearing comes first so that later sets survive: DeleteAll, SetInt("a", 1), Save leaves the
    // single row "a".
    if (m_clearAll) m_db->Exec("DELETE FROM prefs");
    // Replacing the whole row lets a key change its kind along with its value.
    auto put = m_db->Prepare("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
    auto del = m_db->Prepare("DELETE FROM prefs WHERE key = ?1");
    for (auto& [key, value] : m_dirty) {
      if (!value)
        del.Bind(key).Run();
      else if (auto* i = std::get_if<int>(&*value))
        put.Bind(key, static_cast<int>(KindInt), *i).Run();
      else if (auto* f = std::get_if<float>(&*value))
        put.Bind(key, static_cast<int>(KindFloat), *f).Run();
      else
        put.Bind(key, static_cast<int>(KindString), std::get<std::string>(*value)).Run();
    }
  });
  // Reached only when the transaction did not throw, which is what keeps failed changes pending.
  m_dirty.clear();
  m_clearAll = false;
}

}  // namespace Zr::Engine
