#pragma once
// String tables by name and key, per locale, read from content files (formats in README.md).
// Lookups fall back to the default locale; an entry missing there too gives
// "No translation found for '<key>' in <table>". Texts are formatted with "{0}" placeholders.
#include "Engine/Log.h"

#include <Zr/Delegate.h>
#include <Zr/Preferences.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Zr::Engine {

class AssetDatabase;

struct Locale {
  std::string Code;  // "en", "de", "pt-BR"
  std::string Name;  // shown in the language selector
};

class Localization {
 public:
  static constexpr const char* SelectedLocaleKey = "selected-locale";
  static constexpr const char* DefaultLocalesAddress = "Localization/Locales";

  // Tables are read from `assets` at the first WaitForInitialization (or lookup); the chosen
  // locale is kept in `preferences` (when given) under "selected-locale".
  Localization(Logger& log, AssetDatabase& assets, Zr::IPreferences* preferences = nullptr,
               std::string localesAddress = DefaultLocalesAddress);

  // Blocks until the locales and tables are read. Errors in the content are logged; what could
  // be read stays usable.
  void WaitForInitialization();
  bool IsInitialized() const noexcept { return m_initialized; }

  const std::vector<Locale>& AvailableLocales();
  const Locale& SelectedLocale();
  std::size_t SelectedLocaleIndex();
  // Throws Zr::ArgumentException for a code (or index) that is not available.
  void SetSelectedLocale(std::string_view code);
  void SetSelectedLocale(std::size_t index);
  Zr::MulticastDelegate<void(const Locale&)> SelectedLocaleChanged;

  bool HasEntry(std::string_view table, std::string_view key);
  std::string GetLocalizedString(std::string_view table, std::string_view key);
  std::string GetLocalizedString(std::string_view table, std::string_view key,
                                 const std::vector<std::string>& arguments);
  template <class... A>
  std::string Format(std::string_view table, std::string_view key, const A&... arguments) {
    return GetLocalizedString(table, key, std::vector<std::string>{fmt::to_string(arguments)...});
  }

  // Adds or replaces one table from its JSON text.
  void AddTable(std::string_view json);

 private:
  void SelectInitialLocale();
  const std::string* Find(std::string_view table, std::string_view key, const std::string& locale) const;

  Logger& m_log;
  AssetDatabase& m_assets;
  Zr::IPreferences* m_preferences;
  std::string m_localesAddress;
  bool m_initialized = false;
  std::vector<Locale> m_locales;
  std::string m_defaultLocale;
  std::size_t m_selected = 0;
  // table -> key -> locale -> text
  std::map<std::string, std::map<std::string, std::map<std::string, std::string>, std::less<>>, std::less<>>
      m_tables;
};

}  // namespace Zr::Engine
