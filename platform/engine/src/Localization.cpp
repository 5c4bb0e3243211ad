/*
 * Loads the list of locales and the translated text tables from JSON assets, picks the locale to
 * start with, and looks up texts for it. The accessors, the setters and GetLocalizedString go
 * through WaitForInitialization, so loading happens on first use and not in the constructor. A
 * lookup runs through table, key and locale code in m_tables, first for the selected locale and
 * then for the default one. After initialisation m_locales holds at least one entry and m_selected
 * is a valid index into it, which the accessors rely on.
 */
#include "Engine/Localization.h"

#include "Engine/Assets.h"

#include <Zr/Exceptions.h>
#include <fmt/args.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace Zr::Engine {

Localization::Localization(Logger& log, AssetDatabase& assets, Zr::IPreferences* preferences,
                           std::string localesAddress)
    : m_log(log), m_assets(assets), m_preferences(preferences), m_localesAddress(std::move(localesAddress)) {}

void Localization::WaitForInitialization() {
  if (m_initialized) return;
  // Set before loading, so a failed load is not tried again on the next call and the fallbacks
  // below stay in force.
  m_initialized = true;
  try {
    auto text = m_assets.Load<TextAsset>(m_localesAddress);
    auto j = nlohmann::json::parse(text->Text());
    // A locale without a "name" shows its code instead.
    for (auto& l : j.at("locales"))
      m_locales.push_back(
          {l.at("code").get<std::string>(), l.value("name", l.at("code").get<std::string>())});
    // Without a "default" the first listed locale takes that role.
    m_defaultLocale = j.value("default", m_locales.empty() ? std::string() : m_locales.front().Code);
    if (auto tables = j.find("tables"); tables != j.end()) {
      // Table files sit beside the locales file: "Text/locales.json" gives "Text/". Without a
      // slash rfind returns npos, npos + 1 wraps to 0, and the folder is empty.
      const std::string folder = m_localesAddress.substr(0, m_localesAddress.rfind('/') + 1);
      for (auto& t : *tables) {
        const std::string name = t.get<std::string>();
        try {
          AddTable(m_assets.Load<TextAsset>(folder + name)->Text());
        } catch (...) {
          // The other tables and the key itself stand in: content to fix, not a failure.
          m_log.Warning(fmt::format("Localisation table '{0}' not loaded: {1}", name,
                                    ExceptionMessage(std::current_exception())));
        }
      }
    }
  } catch (...) {
    m_log.Warning(fmt::format("Localisation locales '{0}' not loaded: {1}; using English", m_localesAddress,
                              ExceptionMessage(std::current_exception())));
  }
  // From here on there is at least one locale, so front() and m_locales[m_selected] exist.
  if (m_locales.empty()) m_locales.push_back({"en", "English"});
  if (m_defaultLocale.empty()) m_defaultLocale = m_locales.front().Code;
  SelectInitialLocale();
}

void Localization::AddTable(std::string_view json) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    throw Zr::FormatException(std::string("Malformed localisation table: ") + e.what());
  }
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || !j.contains("entries") ||
      !j["entries"].is_object())
    throw Zr::FormatException("A localisation table needs \"name\" and an \"entries\" object");
  // A table name seen before replaces the old table instead of merging with it.
  auto& table = m_tables[j["name"].get<std::string>()];
  table.clear();
  for (auto& [key, texts] : j["entries"].items()) {
    if (!texts.is_object()) throw Zr::FormatException("Entry '" + key + "' must map locale codes to texts");
    for (auto& [locale, text] : texts.items()) {
      if (!text.is_string()) throw Zr::FormatException("Entry '" + key + "' has a text that is not a string");
      table[key][locale] = text.get<std::string>();
    }
  }
}

// Tries the saved preference, then LANG, then the default locale, and at last index 0. The value
// m_locales.size() means not found, so a step runs only when those before it failed.
void Localization::SelectInitialLocale() {
  auto indexOf = [&](std::string_view code) -> std::size_t {
    for (std::size_t i = 0; i < m_locales.size(); ++i)
      if (m_locales[i].Code == code) return i;
    return m_locales.size();
  };
  std::size_t chosen = m_locales.size();
  if (m_preferences && m_preferences->HasKey(SelectedLocaleKey))
    chosen = indexOf(m_preferences->GetString(SelectedLocaleKey, ""));
  if (chosen == m_locales.size()) {
    // The system language: "de_DE.UTF-8" gives "de_DE", then "de".
    const char* lang = std::getenv("LANG");
    std::string system = lang ? lang : "";
    system = system.substr(0, system.find('.'));
    // Codes are compared by exact text, so the system name is put into hyphen form before the
    // search: "de_DE" becomes "de-DE".
    for (char& c : system)
      if (c == '_') c = '-';
    chosen = indexOf(system);
    if (chosen == m_locales.size()) chosen = indexOf(system.substr(0, system.find('-')));
  }
  if (chosen == m_locales.size()) chosen = indexOf(m_defaultLocale);
  m_selected = chosen < m_locales.size() ? chosen : 0;
}

const std::vector<Locale>& Localization::AvailableLocales() {
  WaitForInitialization();
  return m_locales;
}

const Locale& Localization::SelectedLocale() {
  WaitForInitialization();
  return m_locales[m_selected];
}

std::size_t Localization::SelectedLocaleIndex() {
  WaitForInitialization();
  return m_selected;
}

// Saves the choice even when it is already selected, which makes a locale that came from LANG or
// the default stick. Listeners hear only of a real change, after it has been stored.
void Localization::SetSelectedLocale(std::size_t index) {
  WaitForInitialization();
  if (index >= m_locales.size()) throw Zr::ArgumentOutOfRangeException("index");
  const bool changed = index != m_selected;
  m_selected = index;
  if (m_preferences) {
    m_preferences->SetString(SelectedLocaleKey, m_locales[index].Code);
    m_preferences->Save();
  }
  if (changed) SelectedLocaleChanged.Invoke(m_locales[index]);
}

void Localization::SetSelectedLocale(std::string_view code) {
  WaitForInitialization();
  for (std::size_t i = 0; i < m_locales.size(); ++i)
    if (m_locales[i].Code == code) return SetSelectedLocale(i);
  throw Zr::ArgumentException(fmt::format("Locale '{0}' is not available", code));
}

// Returns null when the table, the key or the locale is missing. The pointer aims into m_tables,
// so do not keep it across AddTable, which may clear that table.
const std::string* Localization::Find(std::string_view table, std::string_view key,
                                      const std::string& locale) const {
  auto t = m_tables.find(table);
  if (t == m_tables.end()) return nullptr;
  auto k = t->second.find(key);
  if (k == t->second.end()) return nullptr;
  auto l = k->second.find(locale);
  return l == k->second.end() ? nullptr : &l->second;
}

bool Localization::HasEntry(std::string_view table, std::string_view key) {
  WaitForInitialization();
  auto t = m_tables.find(table);
  return t != m_tables.end() && t->second.find(key) != t->second.end();
}

std::string Localization::GetLocalizedString(std::string_view table, std::string_view key) {
  return GetLocalizedString(table, key, {});
}

std::string Localization::GetLocalizedString(std::string_view table, std::string_view key,
                                             const std::vector<std::string>& arguments) {
  WaitForInitialization();
  const std::string* text = Find(table, key, m_locales[m_selected].Code);
  if (!text) text = Find(table, key, m_defaultLocale);
  if (!text) return fmt::format("No translation found for '{0}' in {1}", key, table);
  // Without arguments the text is not parsed as a format, so braces in it come out unchanged.
  if (arguments.empty()) return *text;
  fmt::dynamic_format_arg_store<fmt::format_context> store;
  for (auto& a : arguments) store.push_back(a);
  try {
    // Placeholders are filled by position: "{0} of {1}" with "3" and "5" gives "3 of 5".
    return fmt::vformat(*text, store);
  } catch (const fmt::format_error& e) {
    m_log.Error(fmt::format("Cannot format '{0}' of {1}: {2}", key, table, e.what()));
    return *text;
  }
}

}  // namespace Zr::Engine
