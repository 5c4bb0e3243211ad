/*
 * Answers presentation questions about rarities, item types, teams and deals from authored
 * settings. Rarities and deals are found by scanning a list for the first matching entry, teams by
 * position in a list, and item icons by a class flag or by the category inside the item id. The
 * Find helpers return a pointer into the settings or null, and the getters copy the wanted value
 * out or substitute a fallback. The Reflect functions describe the same fields to the registry by
 * name.
 */
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"

#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::Items::Settings {

namespace {
// Fallback for a rarity with no entry.
const Color kTransparent{0.0f, 0.0f, 0.0f, 0.0f};
// Fallback for a team id with no entry.
const Color kOpaqueWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Works on its own copy, so the stored setting keeps its alpha: (0.2, 0.4, 0.6, 0.1) comes back as
// (0.2, 0.4, 0.6, 1).
Color Opaque(Color c) {
  c.a = 1.0f;
  return c;
}
}  // namespace

// ---- RaritySettings ----

const RaritySettings::Setting* RaritySettings::Find(ItemRarity rarity) const {
  // The first match wins, so a second entry for the same rarity is never reached. The result
  // points into m_settings and must not be kept across a change to that list.
  for (const Setting& s : m_settings)
    if (s.ItemRarity == rarity) return &s;
  return nullptr;
}
Color RaritySettings::GetTextColor(ItemRarity rarity) const {
  const Setting* s = Find(rarity);
  // An alpha of 0 lets a caller recognize a missing entry, as long as authored colors have a
  // higher one.
  return s ? s->TextColor : kTransparent;
}
Color RaritySettings::GetBackgroundColor(ItemRarity rarity) const {
  const Setting* s = Find(rarity);
  return s ? s->BackgroundColor : kTransparent;
}
Color RaritySettings::GetVfxColor(ItemRarity rarity) const {
  const Setting* s = Find(rarity);
  return s ? s->VFXColor : kTransparent;
}
std::string RaritySettings::GetLabel(ItemRarity rarity) const {
  const Setting* s = Find(rarity);
  // A rarity with no entry and an entry with an empty label look the same to the caller. The icon
  // and jingle lookups behave likewise.
  return s ? s->Label : std::string();
}
std::string RaritySettings::GetIcon(ItemRarity rarity) const {
  const Setting* s = Find(rarity);
  return s ? s->Icon : std::string();
}
std::string RaritySettings::GetJingle(ItemRarity rarity) const {
  const Setting* s = Find(rarity);
  return s ? s->Jingle : std::string();
}

// ---- ItemTypeSettings ----

namespace {
// Returns a reference to one of its own arguments, so they have to outlive the call. The callers
// pass members and return by value, which copies the string in time. The five strings share a
// type, so swapping two of them would still compile; the order is assault, medic, engineer, scout,
// all.
const std::string& ByClass(ClassFlags classFlag, const std::string& assault, const std::string& medic,
                           const std::string& engineer, const std::string& scout, const std::string& all) {
  switch (classFlag) {
    case ClassFlags::Assault:
      return assault;
    case ClassFlags::Medic:
      return medic;
    case ClassFlags::Engineer:
      return engineer;
    case ClassFlags::Scout:
      return scout;
    // Only a single flag matches a case above. A combination such as Assault with Medic, or no
    // flag at all, falls through to the shared icon.
    default:
      return all;
  }
}
}  // namespace

std::string ItemTypeSettings::GetClassShieldSprite(ClassFlags classFlag) const {
  return ByClass(classFlag, m_assaultBgIcon, m_medicBgIcon, m_engineerBgIcon, m_scoutBgIcon,
                 m_allClassesBgIcon);
}

std::string ItemTypeSettings::GetClassColor(ClassFlags) const {
  throw Zr::NotSupportedException("GetClassColor is not implemented");
}

std::string ItemTypeSettings::GetClassIconSprite(ClassFlags classFlag) const {
  return ByClass(classFlag, m_assaultIcon, m_medicIcon, m_engineerIcon, m_scoutIcon, m_allClassesIcon);
}

std::string ItemTypeSettings::GetItemTypeSprite(const Client::Engine::IItem& item) const {
  // Tested before the id is looked at, so an experience reward gets its icon whatever its id looks
  // like.
  if (item.IsExpReward()) return m_xpIcon;
  const std::string& id = item.ItemId();
  // The category is the text between the first and second dot. For "item.weapon.smg" the dots are
  // at 4 and 11, so substr(5, 6) gives "weapon".
  const std::size_t first = id.find('.');
  const std::size_t second = first == std::string::npos ? std::string::npos : id.find('.', first + 1);
  // With a single dot the rest of the id is the category, so "item.weapon" also gives "weapon".
  // With no dot the category is left empty; without that test, first + 1 would wrap to 0 and the
  // whole id would be taken as the category.
  const std::string category =
      first == std::string::npos
          ? std::string()
          : id.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  // The comparisons are exact and case-sensitive. The words come from the item ids and can differ
  // from the field names, as with "headwear" and the hats icon.
  if (category == "weapon") return m_weaponsCategoryIcon;
  if (category == "utility") return m_utilitiesCategoryIcon;
  if (category == "headwear") return m_hatsCategoryIcon;
  if (category == "shoulderpads") return m_shoulderPadsCategoryIcon;
  if (category == "outfit") return m_outfitCategoryIcon;
  if (category == "currency") return m_currencyIcon;
  if (category == "characterclass") return m_characterClassCategoryIcon;
  // An unknown category is logged with the full id and gives an empty sprite name, so the caller
  // carries on.
  Zr::LogError("Could not get item type icon for \"" + id + "\"");
  return {};
}

// ---- TeamColorSettings ----

const TeamColorSettings::Setting* TeamColorSettings::Find(std::int32_t teamId) const {
  // The team id is the index into the list, so the order of the entries matters. With three
  // entries, ids 0 to 2 are valid, and -1 or 3 gives null. An empty list gives null for every id.
  if (teamId < 0 || static_cast<std::size_t>(teamId) >= m_settings.size()) return nullptr;
  return &m_settings[static_cast<std::size_t>(teamId)];
}
Color TeamColorSettings::GetMainColor(std::int32_t teamId) const {
  const Setting* s = Find(teamId);
  return s ? s->MainColor : kOpaqueWhite;
}
Color TeamColorSettings::GetUIColor(std::int32_t teamId) const {
  const Setting* s = Find(teamId);
  return s ? s->UIColor : kOpaqueWhite;
}
Color TeamColorSettings::GetHDRColor(std::int32_t teamId) const {
  const Setting* s = Find(teamId);
  return s ? s->HDRColor : kOpaqueWhite;
}
Color TeamColorSettings::GetParticleColor(std::int32_t teamId) const {
  const Setting* s = Find(teamId);
  // Particle and trail colors are returned fully opaque whatever alpha was authored. The main, UI
  // and HDR colors keep theirs.
  return s ? Opaque(s->ParticleColor) : kOpaqueWhite;
}
Color TeamColorSettings::GetTrailColor(std::int32_t teamId) const {
  const Setting* s = Find(teamId);
  return s ? Opaque(s->TrailColor) : kOpaqueWhite;
}

// ---- DealConfig ----

const DealConfig::DealConfigSetting* DealConfig::Find(const std::string& dealId) const {
  // Deal ids are compared exactly, and the first of two equal ids wins.
  for (const DealConfigSetting& s : m_dealConfigSettings)
    if (s.DealId == dealId) return &s;
  return nullptr;
}
std::string DealConfig::GetDealSprite(const std::string& dealId) const {
  const DealConfigSetting* s = Find(dealId);
  return s ? s->Icon : std::string();
}
std::optional<std::string> DealConfig::BannerText(const std::string& dealId) const {
  const DealConfigSetting* s = Find(dealId);
  // An unknown deal gives nullopt here, where GetDealSprite gives an empty string.
  if (!s) return std::nullopt;
  return s->BannerText;
}

// ---- registry descriptions ----

void IRaritySettings::ColorSettings::Reflect(Zr::ClassBuilder<ColorSettings>& c) {
  c.Name("RaritySettings.ColorSettings")
      .Field<&ColorSettings::BackgroundColor>("BackgroundColor")
      .Field<&ColorSettings::TextColor>("TextColor")
      .Field<&ColorSettings::VFXColor>("VFXColor");
}
void RaritySettings::Setting::Reflect(Zr::ClassBuilder<Setting>& c) {
  // The three colors come in through the ColorSettings base, so only the fields that Setting adds
  // are listed.
  c.Name("RaritySettings.Setting")
      .Base<ColorSettings>()
      .Field<&Setting::Label>("Label")
      .Field<&Setting::Icon>("Icon")
      .Field<&Setting::Jingle>("Jingle")
      .Field<&Setting::ItemRarity>("ItemRarity");
}
void RaritySettings::Reflect(Zr::ClassBuilder<RaritySettings>& c) {
  c.Name("RaritySettings")
      .Base<IRaritySettings>()
      .Field<&RaritySettings::m_settings>("m_settings")
      .Field<&RaritySettings::m_freeDeal>("m_freeDeal")
      .Field<&RaritySettings::m_standard>("m_standard");
}
void ItemTypeSettings::Reflect(Zr::ClassBuilder<ItemTypeSettings>& c) {
  // The strings are the names the registry knows. If a member is renamed, its string has to stay
  // for data written under the old name to keep matching.
  c.Name("ItemTypeSettings")
      .Base<IItemTypeSettings>()
      .Field<&ItemTypeSettings::m_weaponsCategoryIcon>("m_weaponsCategoryIcon")
      .Field<&ItemTypeSettings::m_utilitiesCategoryIcon>("m_utilitiesCategoryIcon")
      .Field<&ItemTypeSettings::m_hatsCategoryIcon>("m_hatsCategoryIcon")
      .Field<&ItemTypeSettings::m_shoulderPadsCategoryIcon>("m_shoulderPadsCategoryIcon")
      .Field<&ItemTypeSettings::m_outfitCategoryIcon>("m_outfitCategoryIcon")
      .Field<&ItemTypeSettings::m_characterClassCategoryIcon>("m_characterClassCategoryIcon")
      .Field<&ItemTypeSettings::m_itemTypeBackgroundIcon>("m_itemTypeBackgroundIcon")
      .Field<&ItemTypeSettings::m_allClassesIcon>("m_allClassesIcon")
      .Field<&ItemTypeSettings::m_assaultIcon>("m_assaultIcon")
      .Field<&ItemTypeSettings::m_medicIcon>("m_medicIcon")
      .Field<&ItemTypeSettings::m_scoutIcon>("m_scoutIcon")
      .Field<&ItemTypeSettings::m_engineerIcon>("m_engineerIcon")
      .Field<&ItemTypeSettings::m_allClassesBgIcon>("m_allClassesBgIcon")
      .Field<&ItemTypeSettings::m_assaultBgIcon>("m_assaultBgIcon")
      .Field<&ItemTypeSettings::m_medicBgIcon>("m_medicBgIcon")
      .Field<&ItemTypeSettings::m_scoutBgIcon>("m_scoutBgIcon")
      .Field<&ItemTypeSettings::m_engineerBgIcon>("m_engineerBgIcon")
      .Field<&ItemTypeSettings::m_currencyIcon>("m_currencyIcon")
      .Field<&ItemTypeSettings::m_xpIcon>("m_xpIcon");
}
void TeamColorSettings::Setting::Reflect(Zr::ClassBuilder<Setting>& c) {
  // There is no team id among the fields, because an entry's position in the list is its id.
  c.Name("TeamColorSettings.Setting")
      .Field<&Setting::MainColor>("MainColor")
      .Field<&Setting::UIColor>("UIColor")
      .Field<&Setting::HDRColor>("HDRColor")
      .Field<&Setting::ParticleColor>("ParticleColor")
      .Field<&Setting::TrailColor>("TrailColor");
}
void TeamColorSettings::Reflect(Zr::ClassBuilder<TeamColorSettings>& c) {
  c.Name("TeamColorSettings").Base<ITeamColors>().Field<&TeamColorSettings::m_settings>("m_settings");
}
void DealConfig::DealConfigSetting::Reflect(Zr::ClassBuilder<DealConfigSetting>& c) {
  // DealId is the key that Find compares; the other two fields are what the lookups return.
  c.Name("DealConfig.DealConfigSetting")
      .Field<&DealConfigSetting::DealId>("DealId")
      .Field<&DealConfigSetting::BannerText>("BannerText")
      .Field<&DealConfigSetting::Icon>("Icon");
}
void DealConfig::Reflect(Zr::ClassBuilder<DealConfig>& c) {
  c.Name("DealConfig").Base<IDealConfig>().Field<&DealConfig::m_dealConfigSettings>("m_dealConfigSettings");
}

}  // namespace ZibbleRaiders::Items::Settings
