/*
 * Groups settings into categories that are applied, saved, loaded and compared as a unit, and
 * moves string, bool, int and float values to and from the preferences. A category holds plain
 * pointers to its settings and does not own them. It enters a process-wide list when a setting is
 * added and leaves it on destruction, so callers can walk through the categories in use.
 */
#include "ZibbleRaiders/Settings/SettingPref.h"

#include <algorithm>

#include <Zr/Exceptions.h>

#include "ZibbleRaiders/Utils/PreferencesHelper.h"

namespace ZibbleRaiders::Settings {

using Utils::PreferencesHelper;

// The category event comes last, so its handlers see settings that have all been applied already.
// The graphics handler relies on this, as it reads several settings at once.
void SettingCategory::Apply() {
  for (SettingPref<>* s : m_settings) s->Apply();
  OnApply.Invoke();
}

// False for a category without settings.
bool SettingCategory::HasChanged() const {
  return std::any_of(m_settings.begin(), m_settings.end(), [](SettingPref<>* s) { return s->HasChanged(); });
}

void SettingCategory::Save() {
  for (SettingPref<>* s : m_settings) s->Save();
}

void SettingCategory::Load() {
  for (SettingPref<>* s : m_settings) s->Load();
}

namespace {
// Never destroyed: static categories leave it while the program exits.
std::vector<SettingCategory*>& Categories() {
  static auto* categories = new std::vector<SettingCategory*>();
  return *categories;
}
}  // namespace

// Adding twice has no further effect, for the setting and the category alike. A category without
// settings has not been listed yet.
void SettingCategory::Add(SettingPref<>& setting) {
  if (std::find(m_settings.begin(), m_settings.end(), &setting) == m_settings.end())
    m_settings.push_back(&setting);
  auto& all = Categories();
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

// The category stays listed even when its last setting goes.
void SettingCategory::Remove(SettingPref<>& setting) { std::erase(m_settings, &setting); }

SettingCategory::~SettingCategory() { std::erase(Categories(), this); }

// Refers to the live list, so adding the first setting of a category while walking through it can
// invalidate iterators.
const std::vector<SettingCategory*>& SettingCategory::AllCategories() { return Categories(); }

namespace Detail {

std::string PrefStorage<std::string>::Load(const std::string& key, const std::string& defaultValue) {
  return PreferencesHelper::GetString(key, defaultValue);
}
void PrefStorage<std::string>::Save(const std::string& key, const std::string& value) {
  PreferencesHelper::SetString(key, value);
}
bool PrefStorage<bool>::Load(const std::string& key, const bool& defaultValue) {
  return PreferencesHelper::GetBool(key, defaultValue);
}
void PrefStorage<bool>::Save(const std::string& key, const bool& value) {
  PreferencesHelper::SetBool(key, value);
}
int PrefStorage<int>::Load(const std::string& key, const int& defaultValue) {
  return PreferencesHelper::GetInt(key, defaultValue);
}
void PrefStorage<int>::Save(const std::string& key, const int& value) {
  PreferencesHelper::SetInt(key, value);
}
float PrefStorage<float>::Load(const std::string& key, const float& defaultValue) {
  return PreferencesHelper::GetFloat(key, defaultValue);
}
void PrefStorage<float>::Save(const std::string& key, const float& value) {
  PreferencesHelper::SetFloat(key, value);
}

void ThrowUnsupportedPrefType(const std::string& typeName) {
  throw Zr::NotSupportedException("Pref type not supported: " + typeName);
}

// Goes straight to the preferences, past PreferencesHelper, with the key as given.
void DeletePref(const std::string& key) { Zr::GetPreferences().DeleteKey(key); }

}  // namespace Detail

}  // namespace ZibbleRaiders::Settings
