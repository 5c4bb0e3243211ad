#pragma once
// Typed player settings kept in the stored preferences under "<category>.<name>". Each setting
// holds a cached value that screens change freely; applying pushes it into the engine, saving
// writes it, loading reads it back and HasChanged compares it with what is stored. That is how the
// options screen stages, confirms and reverts changes.
//
//   static SettingCategory Audio("Audio");
//   static SettingPref<float> Master(Audio, "MasterVolume", 50.0f);
//   Master.Value() = 80;  Master.HasChanged();  // true until Save()
#include <memory>
#include <string>
#include <vector>

#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Settings {

class SettingCategory;

template <class T = void>
class SettingPref;

// The untyped face of a setting: what a category does with all of its settings.
template <>
class SettingPref<void> {
 public:
  virtual ~SettingPref() = default;
  virtual void Apply() = 0;
  virtual bool HasChanged() const = 0;
  virtual void Save() = 0;
  virtual void Load() = 0;
  // The default becomes the value and the stored value is deleted.
  virtual void ResetToDefault() = 0;
  virtual const std::string& Name() const = 0;
  virtual const std::string& PrefName() const = 0;
};

// A category of settings, stored under its name; categories exist from their first setting on.
class SettingCategory {
 public:
  using ApplyDelegate = Zr::Delegate<void()>;

  explicit SettingCategory(std::string name) : m_name(std::move(name)) {}
  SettingCategory(std::string name, ApplyDelegate onApply) : m_name(std::move(name)) { OnApply += onApply; }
  SettingCategory(const SettingCategory&) = delete;
  SettingCategory& operator=(const SettingCategory&) = delete;
  // Leaves AllCategories.
  ~SettingCategory();

  const std::string& Name() const noexcept { return m_name; }
  const std::vector<SettingPref<>*>& Settings() const noexcept { return m_settings; }

  // Every setting's Apply, then the category's own OnApply.
  void Apply();
  bool HasChanged() const;
  void Save();
  void Load();

  // Called by each setting when it is constructed and destroyed.
  void Add(SettingPref<>& setting);
  void Remove(SettingPref<>& setting);

  Zr::MulticastDelegate<void()> OnApply;

  // The categories that have at least one setting, in the order of their first setting.
  static const std::vector<SettingCategory*>& AllCategories();

 private:
  std::string m_name;
  std::vector<SettingPref<>*> m_settings;
};

namespace Detail {
// The stored-preference functions of one value type; any type without them fails when a setting
// of it is made ("Pref type not supported: {0}").
template <class T>
struct PrefStorage {
  static T Load(const std::string& key, const T& defaultValue);
  static void Save(const std::string& key, const T& value);
};
template <>
struct PrefStorage<std::string> {
  static std::string Load(const std::string& key, const std::string& defaultValue);
  static void Save(const std::string& key, const std::string& value);
};
template <>
struct PrefStorage<bool> {
  static bool Load(const std::string& key, const bool& defaultValue);
  static void Save(const std::string& key, const bool& value);
};
template <>
struct PrefStorage<int> {
  static int Load(const std::string& key, const int& defaultValue);
  static void Save(const std::string& key, const int& value);
};
template <>
struct PrefStorage<float> {
  static float Load(const std::string& key, const float& defaultValue);
  static void Save(const std::string& key, const float& value);
};
[[noreturn]] void ThrowUnsupportedPrefType(const std::string& typeName);
void DeletePref(const std::string& key);

template <class T>
T PrefStorage<T>::Load(const std::string&, const T&) {
  ThrowUnsupportedPrefType(Zr::TypeOf<T>().FullName());
}
template <class T>
void PrefStorage<T>::Save(const std::string&, const T&) {
  ThrowUnsupportedPrefType(Zr::TypeOf<T>().FullName());
}
}  // namespace Detail

template <class T>
class SettingPref final : public SettingPref<void> {
 public:
  using SettingDelegate = Zr::Delegate<void(SettingPref<T>&)>;

  // Adds itself to its category and loads its value at once (the stored value, else the default).
  SettingPref(SettingCategory& category, std::string name, T defaultValue, SettingDelegate applyDelegate = {})
      : m_name(std::move(name)),
        m_prefName(category.Name() + "." + m_name),
        m_defaultValue(std::move(defaultValue)),
        m_cachedValue(m_defaultValue),
        m_category(&category) {
    category.Add(*this);
    m_cachedValue = Detail::PrefStorage<T>::Load(m_prefName, m_defaultValue);
    OnApply += applyDelegate;
  }
  ~SettingPref() override { m_category->Remove(*this); }
  SettingPref(const SettingPref&) = delete;
  SettingPref& operator=(const SettingPref&) = delete;

  // The current value, read and written through by callers.
  T& Value() noexcept { return m_cachedValue; }
  const T& Value() const noexcept { return m_cachedValue; }
  const T& DefaultValue() const noexcept { return m_defaultValue; }
  SettingCategory& Category() const noexcept { return *m_category; }
  const std::string& Name() const override { return m_name; }
  const std::string& PrefName() const override { return m_prefName; }

  void Apply() override { OnApply.Invoke(*this); }
  bool HasChanged() const override {
    return !(m_cachedValue == Detail::PrefStorage<T>::Load(m_prefName, m_defaultValue));
  }
  void Save() override { Detail::PrefStorage<T>::Save(m_prefName, m_cachedValue); }
  void Load() override { m_cachedValue = Detail::PrefStorage<T>::Load(m_prefName, m_defaultValue); }
  void ResetToDefault() override {
    m_cachedValue = m_defaultValue;
    Detail::DeletePref(m_prefName);
  }

  Zr::MulticastDelegate<void(SettingPref<T>&)> OnApply;

 private:
  std::string m_name;
  std::string m_prefName;
  T m_defaultValue;
  T m_cachedValue;
  SettingCategory* m_category;
};

}  // namespace ZibbleRaiders::Settings
