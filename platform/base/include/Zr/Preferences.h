#pragma once
// Key-value stored preferences. The engine layer implements IPreferences (SQLite in the persistent
// data folder) and installs it with SetPreferences; helpers such as PreferencesHelper use
// GetPreferences. InMemoryPreferences serves tests and headless tools.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace Zr {

class IPreferences {
 public:
  virtual ~IPreferences() = default;
  // Each getter returns `defaultValue` when the key is absent or holds another type.
  virtual int GetInt(std::string_view key, int defaultValue) const = 0;
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual float GetFloat(std::string_view key, float defaultValue) const = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue) const = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  // Makes every change durable.
  virtual void Save() = 0;
};

// Installs the process-wide preferences (main thread, at start-up).
void SetPreferences(std::shared_ptr<IPreferences> preferences);
// The installed preferences; throws InvalidOperationException when none is installed.
IPreferences& GetPreferences();
bool HasPreferences() noexcept;

class InMemoryPreferences final : public IPreferences {
 public:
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
  int SaveCount() const noexcept { return m_saves; }

 private:
  using Value = std::variant<int, float, std::string>;
  template <class T>
  T Get(std::string_view key, T defaultValue) const;
  std::unordered_map<std::string, Value> m_values;
  int m_saves = 0;
};

}  // namespace Zr
