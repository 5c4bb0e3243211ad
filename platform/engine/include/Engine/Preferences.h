#pragma once
// Stored preferences in one SQLite database ("preferences.db" in the persistent data folder).
// Values are kept in memory; Save() writes every change in one transaction (WAL journal,
// synchronous FULL), so a crash or kill at any moment loses nothing that Save() had returned from.
// The destructor saves too.
#include <Zr/Preferences.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace Zr::Sqlite {
class Database;
}

namespace Zr::Engine {

class SqlitePreferences final : public Zr::IPreferences {
 public:
  // Opens (or creates) the database file; throws Zr::InvalidOperationException when it cannot.
  explicit SqlitePreferences(const std::filesystem::path& file);
  ~SqlitePreferences() override;
  SqlitePreferences(const SqlitePreferences&) = delete;
  SqlitePreferences& operator=(const SqlitePreferences&) = delete;

  // The database in the persistent data folder.
  static std::shared_ptr<SqlitePreferences> OpenDefault();
  static constexpr const char* FileName = "preferences.db";

  int GetInt(std::string_view key, int defaultValue) const override;
  void SetInt(std::string_view key, int value) override;
  float GetFloat(std::string_view key, float defaultValue) const override;
  void SetFloat(std::string_view key, float value) override;
  std::string GetString(std::string_view key, std::string_view defaultValue) const override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) const override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  void Save() override;

 private:
  using Value = std::variant<int, float, std::string>;
  void Load();
  void Set(std::string_view key, Value value);

  std::unique_ptr<Zr::Sqlite::Database> m_db;
  std::map<std::string, Value, std::less<>> m_values;
  // Changed since the last save: a value to write, or nullopt to delete.
  std::map<std::string, std::optional<Value>, std::less<>> m_dirty;
  bool m_clearAll = false;
};

}  // namespace Zr::Engine
