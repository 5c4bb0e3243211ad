#include "Engine/Preferences.h"

#include "Engine/DataFolder.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <mutex>

namespace Engine {

namespace {
std::mutex g_pathMutex;
std::filesystem::path g_path;

[[noreturn]] void Fail(sqlite3* db, const char* what) {
    throw Zr::InvalidOperationException(fmt::format("Preferences: {0}: {1}", what, db ? sqlite3_errmsg(db) : "out of memory"));
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, sql);
}

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) Fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

// Kinds stored in the "kind" column.
enum Kind { KindInt = 0, KindFloat = 1, KindString = 2 };
} // namespace

std::filesystem::path DefaultPersistentDataPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "ZibbleRaiders";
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
        std::lock_guard lock(g_pathMutex);
        path = g_path.empty() ? DefaultPersistentDataPath() : g_path;
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) throw Zr::InvalidOperationException(fmt::format("Cannot create the data folder '{0}': {1}", path.string(), ec.message()));
    return path;
}

SqlitePreferences::SqlitePreferences(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Zr::InvalidOperationException(fmt::format("Preferences: cannot open '{0}': {1}", file.string(), msg));
    }
    try {
        sqlite3_busy_timeout(m_db, 2000);
        Exec(m_db, "PRAGMA journal_mode=WAL");
        Exec(m_db, "PRAGMA synchronous=FULL");
        Exec(m_db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
        Load();
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

SqlitePreferences::~SqlitePreferences() {
    try {
        Save();
    } catch (...) {
        // Nothing can be reported from here; what was saved before stays.
    }
    sqlite3_close(m_db);
}

std::shared_ptr<SqlitePreferences> SqlitePreferences::OpenDefault() {
    return std::make_shared<SqlitePreferences>(PersistentDataPath() / FileName);
}

void SqlitePreferences::Load() {
    Statement st(m_db, "SELECT key, kind, value FROM prefs");
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(st.s, 0);
        if (!k) continue;
        std::string key(reinterpret_cast<const char*>(k), static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0)));
        switch (sqlite3_column_int(st.s, 1)) {
        // A stored number its type cannot hold is left out, like a value that is no number.
        case KindInt: {
            const sqlite3_int64 v = sqlite3_column_int64(st.s, 2);
            if (std::in_range<int>(v)) m_values[key] = static_cast<int>(v);
            break;
        }
        case KindFloat: {
            const double v = sqlite3_column_double(st.s, 2);
            if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))
                m_values[key] = static_cast<float>(v);
            break;
        }
        case KindString: {
            const unsigned char* v = sqlite3_column_text(st.s, 2);
            m_values[key] = v ? std::string(reinterpret_cast<const char*>(v), static_cast<std::size_t>(sqlite3_column_bytes(st.s, 2)))
                              : std::string();
            break;
        }
        default: break; // unknown kinds are left alone
        }
    }
    if (rc != SQLITE_DONE) Fail(m_db, "read");
}

void SqlitePreferences::Set(std::string_view key, Value value) {
    m_values.insert_or_assign(std::string(key), value);
    m_dirty.insert_or_assign(std::string(key), std::move(value));
}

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
void SqlitePreferences::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
bool SqlitePreferences::HasKey(std::string_view key) const { return m_values.find(key) != m_values.end(); }

void SqlitePreferences::DeleteKey(std::string_view key) {
    if (auto it = m_values.find(key); it != m_values.end()) m_values.erase(it);
    m_dirty.insert_or_assign(std::string(key), std::nullopt);
}

void SqlitePreferences::DeleteAll() {
    m_values.clear();
    m_dirty.clear();
    m_clearAll = true;
}

void SqlitePreferences::Save() {
    if (!m_clearAll && m_dirty.empty()) return;
    Exec(m_db, "BEGIN IMMEDIATE");
    try {
        if (m_clearAll) Exec(m_db, "DELETE FROM prefs");
        Statement put(m_db, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
        Statement del(m_db, "DELETE FROM prefs WHERE key = ?1");
        for (auto& [key, value] : m_dirty) {
            sqlite3_stmt* s = value ? put.s : del.s;
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            if (value) {
                if (auto* i = std::get_if<int>(&*value)) {
                    sqlite3_bind_int(s, 2, KindInt);
                    sqlite3_bind_int(s, 3, *i);
                } else if (auto* f = std::get_if<float>(&*value)) {
                    sqlite3_bind_int(s, 2, KindFloat);
                    sqlite3_bind_double(s, 3, *f);
                } else {
                    auto& str = std::get<std::string>(*value);
                    sqlite3_bind_int(s, 2, KindString);
                    sqlite3_bind_text(s, 3, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
                }
            }
            if (sqlite3_step(s) != SQLITE_DONE) Fail(m_db, "write");
        }
        Exec(m_db, "COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw; // the changes stay pending for the next Save
    }
    m_dirty.clear();
    m_clearAll = false;
}

} // namespace Engine
