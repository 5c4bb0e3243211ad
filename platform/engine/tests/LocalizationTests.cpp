/*
 * Tests looking up translated text and choosing a locale. The fixture supplies a locale list, one
 * good table and one that doesn't parse, and keeps log messages and preferences in memory. Each
 * test builds its own Localization on top, so it can prepare the preferences first. Lookups go
 * through the selected locale, which is stored and announced when it changes.
 */
#include "Engine/Assets.h"
#include "Engine/Localization.h"
#include "Engine/World.h"

#include <Zr/Preferences.h>
#include <gtest/gtest.h>

namespace {
struct LocFixture {
  // The clock comes before the world, which is given its address.
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Zr::InMemoryPreferences Prefs;
  std::vector<Zr::Engine::LogMessage> Logged;
  LocFixture() {
    World.Log().MessageReceived += Zr::Delegate<void(const Zr::Engine::LogMessage&)>(
        [this](const Zr::Engine::LogMessage& m) { Logged.push_back(m); });
    World.Assets().AddText("Localization/Locales", R"({"default": "en", "tables": ["General", "Broken"],
            "locales": [{"code": "en", "name": "English"}, {"code": "de", "name": "Deutsch"}]})");
    World.Assets().AddText("Localization/General", R"J({"name": "General", "entries": {
            "Version": {"en": "Version", "de": "Fassung"},
            "SomethingWentWrongWithCode": {"en": "Something went wrong ({0})", "de": "Fehler ({0})"},
            "OnlyEnglish": {"en": "Only English"},
            "BadFormat": {"en": "Broken {1"}}})J");
    World.Assets().AddText("Localization/Broken", "{");
  }
};
}  // namespace

TEST(Localization, LookupsFormattingFallbackAndMissingEntries) {
  LocFixture f;
  Zr::Engine::Localization loc(f.World.Log(), f.World.Assets(), &f.Prefs);
  EXPECT_FALSE(loc.IsInitialized());
  loc.WaitForInitialization();
  EXPECT_TRUE(loc.IsInitialized());
  ASSERT_EQ(f.Logged.size(), 1u) << "the broken table is reported, the others load";
  EXPECT_EQ(f.Logged[0].Type, Zr::Engine::LogType::Warning) << "a missing table is no fatal fault";
  loc.SetSelectedLocale("en");

  struct Case {
    const char* locale;
    const char* key;
    std::vector<std::string> args;
    const char* expected;
  };
  // The rows cover the ways a lookup can fall short. A text without a German entry falls back to
  // English, the default locale; an unknown key gives a message naming key and table; and a text
  // with a malformed placeholder comes back unformatted instead of throwing.
  const Case cases[] = {
      {"en", "Version", {}, "Version"},
      {"de", "Version", {}, "Fassung"},
      {"de", "SomethingWentWrongWithCode", {"500"}, "Fehler (500)"},
      {"de", "OnlyEnglish", {}, "Only English"},
      {"de", "Nope", {}, "No translation found for 'Nope' in General"},
      {"en", "BadFormat", {"x"}, "Broken {1"},
  };
  for (const auto& c : cases) {
    loc.SetSelectedLocale(c.locale);
    EXPECT_EQ(loc.GetLocalizedString("General", c.key, c.args), c.expected) << c.key;
  }
  loc.SetSelectedLocale("de");
  EXPECT_EQ(loc.Format("General", "SomethingWentWrongWithCode", 404), "Fehler (404)");
  EXPECT_EQ(loc.GetLocalizedString("Missing", "Version"), "No translation found for 'Version' in Missing");
}

TEST(Localization, SelectedLocaleIsStoredAndAnnounced) {
  LocFixture f;
  // The preference has to be stored before the selected locale is first read, or the default could
  // be chosen instead.
  f.Prefs.SetString("selected-locale", "de");
  Zr::Engine::Localization loc(f.World.Log(), f.World.Assets(), &f.Prefs);
  EXPECT_EQ(loc.SelectedLocale().Code, "de") << "the stored choice wins";
  ASSERT_EQ(loc.AvailableLocales().size(), 2u);
  EXPECT_EQ(loc.AvailableLocales()[1].Name, "Deutsch");

  std::vector<std::string> changes;
  loc.SelectedLocaleChanged += Zr::Delegate<void(const Zr::Engine::Locale&)>(
      [&](const Zr::Engine::Locale& l) { changes.push_back(l.Code); });
  // The explicit type selects the overload that takes an index, since a plain 0 could also convert
  // to a null string pointer. Index 0 is "en", so the next call changes nothing and raises no
  // second event.
  loc.SetSelectedLocale(std::size_t{0});
  loc.SetSelectedLocale("en");
  EXPECT_EQ(changes, (std::vector<std::string>{"en"})) << "no event when nothing changes";
  EXPECT_EQ(f.Prefs.GetString("selected-locale", ""), "en");
  EXPECT_THROW(loc.SetSelectedLocale("fr"), Zr::ArgumentException);
  EXPECT_THROW(loc.SetSelectedLocale(std::size_t{5}), Zr::ArgumentOutOfRangeException);
}
