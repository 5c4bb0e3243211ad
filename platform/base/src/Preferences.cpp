/*
 * Holds the process-wide preferences object and implements a store that keeps its values in
 * memory. SetPreferences has to install an object before GetPreferences is called, which otherwise
 * throws; HasPreferences tells the two cases apart. In the in-memory store the getters share one
 * typed lookup, while the setters write straight to the map.
 */
#include "Zr/Preferences.h"

#include "Zr/Exceptions.h"

namespace Zr {

namespace {
std::shared_ptr<IPreferences>& Current() {
  static std::shared_ptr<IPreferences> current;
  return current;
}
}  // namespace

void SetPreferences(std::shared_ptr<IPreferences> preferences) { Current() = std::move(preferences); }

IPreferences& GetPreferences() {
  if (!Current()) throw InvalidOperationException("No preferences are installed");
  return *Current();
}

bool HasPreferences() noexcept { return Current() != nullptr; }

// A key stored with another type counts as missing, with no conversion: after SetInt("a", 3),
// GetFloat("a", 1.5f) returns 1.5.
template <class T>
T InMemoryPreferences::Get(std::string_view key, T defaultValue) const {
  auto it = m_values.find(std::string(key));
  if (it == m_values.end()) return defaultValue;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return defaultValue;
}

int InMemoryPreferences::GetInt(std::string_view key, int defaultValue) const {
  return Get<int>(key, defaultValue);
}
// Replaces whatever the key held, even a value of another type.
void InMemoryPreferences::SetInt(std::string_view key, int value) { m_values[std::string(key)] = value; }
float InMemoryPreferences::GetFloat(std::string_view key, float defaultValue) const {
  return Get<float>(key, defaultValue);
}
void InMemoryPreferences::SetFloat(std::string_view key, float value) { m_values[std::string(key)] = value; }
std::string InMemoryPreferences::GetString(std::string_view key, std::string_view defaultValue) const {
  return Get<std::string>(key, std::string(defaultValue));
}
void InMemoryPreferences::SetString(std::string_view key, std::string_view value) {
  m_values[std::string(key)] = std::string(value);
}
bool InMemoryPreferences::HasKey(std::string_view key) const { return m_values.count(std::string(key)) != 0; }
void InMemoryPreferences::DeleteKey(std::string_view key) { m_values.erase(std::string(key)); }
void InMemoryPreferences::DeleteAll() { m_values.clear(); }
// Nothing is written out; the call is only counted.
void InMemoryPreferences::Save() { ++m_saves; }

}  // namespace Zr
