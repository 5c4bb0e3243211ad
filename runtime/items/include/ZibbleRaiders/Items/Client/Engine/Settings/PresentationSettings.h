#pragma once
// How items, deals and teams look on screen: the rarity palette, the category and class icons,
// the team colours and the deal banners. Authored settings assets, read only; every lookup has a
// fixed answer when the asset has no entry. Sprites and sound events are asset addresses (empty:
// none); colours are (r, g, b, a) in 0..1.
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "ZibbleRaiders/Items/Client/Engine/IItem.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Items::Settings {

using Color = glm::vec4;

class RaritySettings;

class IRaritySettings {
 public:
  struct ColorSettings {
    Color BackgroundColor{0.0f};
    Color TextColor{0.0f};
    Color VFXColor{0.0f};
    static void Reflect(Zr::ClassBuilder<ColorSettings>& c);
  };
  virtual ~IRaritySettings() = default;
  virtual const ColorSettings& FreeDeal() const = 0;
  virtual const ColorSettings& Standard() const = 0;
  // Transparent black (0, 0, 0, 0) for a rarity without an entry.
  virtual Color GetTextColor(ItemRarity rarity) const = 0;
  virtual Color GetBackgroundColor(ItemRarity rarity) const = 0;
  virtual Color GetVfxColor(ItemRarity rarity) const = 0;
  // Empty (none) for a rarity without an entry.
  virtual std::string GetLabel(ItemRarity rarity) const = 0;
  virtual std::string GetIcon(ItemRarity rarity) const = 0;
  static void Reflect(Zr::ClassBuilder<IRaritySettings>& c) { c.Name("IRaritySettings").Interface(); }
};

class RaritySettings final : public IRaritySettings {
 public:
  struct Setting : ColorSettings {
    std::string Label;
    std::string Icon;
    std::string Jingle;  // the sound event played when an item of this rarity is revealed
    ::ItemRarity ItemRarity = ::ItemRarity::Common;
    static void Reflect(Zr::ClassBuilder<Setting>& c);
  };

  const ColorSettings& FreeDeal() const override { return m_freeDeal; }
  const ColorSettings& Standard() const override { return m_standard; }
  Color GetTextColor(ItemRarity rarity) const override;
  Color GetBackgroundColor(ItemRarity rarity) const override;
  Color GetVfxColor(ItemRarity rarity) const override;
  std::string GetLabel(ItemRarity rarity) const override;
  std::string GetIcon(ItemRarity rarity) const override;
  // Not part of the interface: the reward screens reach it through the concrete settings.
  std::string GetJingle(ItemRarity rarity) const;

  static void Reflect(Zr::ClassBuilder<RaritySettings>& c);

 private:
  // The first entry of the rarity; later entries of the same rarity are never read.
  const Setting* Find(ItemRarity rarity) const;
  std::vector<Setting> m_settings;
  ColorSettings m_freeDeal;
  ColorSettings m_standard;
};

class IItemTypeSettings {
 public:
  virtual ~IItemTypeSettings() = default;
  // Assault, Medic, Engineer, Scout; anything else (none, several classes) the all-classes one.
  virtual std::string GetClassShieldSprite(ClassFlags classFlag) const = 0;
  // Declared without an implementation: NotSupportedException.
  virtual std::string GetClassColor(ClassFlags classFlag) const = 0;
  virtual std::string GetClassIconSprite(ClassFlags classFlag) const = 0;
  // The category icon of an item; the XP icon for an experience reward. An unknown category
  // logs "Could not get item type icon for "<id>"" and answers none.
  virtual std::string GetItemTypeSprite(const Client::Engine::IItem& item) const = 0;
  static void Reflect(Zr::ClassBuilder<IItemTypeSettings>& c) { c.Name("IItemTypeSettings").Interface(); }
};

class ItemTypeSettings final : public IItemTypeSettings {
 public:
  std::string GetClassShieldSprite(ClassFlags classFlag) const override;
  std::string GetClassColor(ClassFlags classFlag) const override;
  std::string GetClassIconSprite(ClassFlags classFlag) const override;
  std::string GetItemTypeSprite(const Client::Engine::IItem& item) const override;
  static void Reflect(Zr::ClassBuilder<ItemTypeSettings>& c);

 private:
  std::string m_weaponsCategoryIcon, m_utilitiesCategoryIcon, m_hatsCategoryIcon, m_shoulderPadsCategoryIcon,
      m_outfitCategoryIcon, m_characterClassCategoryIcon, m_itemTypeBackgroundIcon, m_allClassesIcon,
      m_assaultIcon, m_medicIcon, m_scoutIcon, m_engineerIcon, m_allClassesBgIcon, m_assaultBgIcon,
      m_medicBgIcon, m_scoutBgIcon, m_engineerBgIcon, m_currencyIcon, m_xpIcon;
};

class ITeamColors {
 public:
  virtual ~ITeamColors() = default;
  // The colours of the entry at the team id; opaque white for an id outside the list. Particle
  // and trail colours are always opaque.
  virtual Color GetMainColor(std::int32_t teamId) const = 0;
  virtual Color GetUIColor(std::int32_t teamId) const = 0;
  virtual Color GetHDRColor(std::int32_t teamId) const = 0;
  virtual Color GetParticleColor(std::int32_t teamId) const = 0;
  virtual Color GetTrailColor(std::int32_t teamId) const = 0;
  static void Reflect(Zr::ClassBuilder<ITeamColors>& c) { c.Name("ITeamColors").Interface(); }
};

class TeamColorSettings final : public ITeamColors {
 public:
  struct Setting {
    Color MainColor{1.0f};
    Color UIColor{1.0f};
    Color HDRColor{1.0f};
    Color ParticleColor{1.0f};
    Color TrailColor{1.0f};
    static void Reflect(Zr::ClassBuilder<Setting>& c);
  };
  Color GetMainColor(std::int32_t teamId) const override;
  Color GetUIColor(std::int32_t teamId) const override;
  Color GetHDRColor(std::int32_t teamId) const override;
  Color GetParticleColor(std::int32_t teamId) const override;
  Color GetTrailColor(std::int32_t teamId) const override;
  static void Reflect(Zr::ClassBuilder<TeamColorSettings>& c);

 private:
  const Setting* Find(std::int32_t teamId) const;
  std::vector<Setting> m_settings;
};

class IDealConfig {
 public:
  virtual ~IDealConfig() = default;
  // Of the first setting with that deal id; empty / none without one.
  virtual std::string GetDealSprite(const std::string& dealId) const = 0;
  virtual std::optional<std::string> BannerText(const std::string& dealId) const = 0;
  static void Reflect(Zr::ClassBuilder<IDealConfig>& c) { c.Name("IDealConfig").Interface(); }
};

class DealConfig final : public IDealConfig {
 public:
  struct DealConfigSetting {
    std::string DealId;
    std::string BannerText;  // localisation key
    std::string Icon;
    static void Reflect(Zr::ClassBuilder<DealConfigSetting>& c);
  };
  std::string GetDealSprite(const std::string& dealId) const override;
  std::optional<std::string> BannerText(const std::string& dealId) const override;
  static void Reflect(Zr::ClassBuilder<DealConfig>& c);

 private:
  const DealConfigSetting* Find(const std::string& dealId) const;
  std::vector<DealConfigSetting> m_dealConfigSettings;
};

}  // namespace ZibbleRaiders::Items::Settings
