// Item components (quantity bands, implementers) and the presentation settings lookups.
#include <gtest/gtest.h>

#include "Engine/Assets.h"
#include "Engine/World.h"
#include "ItemsTestSupport.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/RarityColoredElements.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

using namespace ItemsTest;
using namespace ZibbleRaiders::Items::ItemImplementers;
using namespace ZibbleRaiders::Items::Settings;
namespace ECS = Kelvora::Engine::ECS;

namespace {

// Builds a settings object from JSON text. The fields argument is pasted in unquoted, so it must
// be a complete JSON object, and the type name must belong to T for the cast to give a usable
// pointer. The modules are registered first because the text names its type by string.
template <class T>
std::shared_ptr<T> Settings(const std::string& type, const std::string& fields) {
  Modules();
  return Zr::Engine::ObjectAsset::FromText(R"({"type": ")" + type + R"(", "fields": )" + fields + "}", "test")
      ->As<T>();
}

class Bands final : public ECS::IEntityImplementer, public Properties::CurrencyPreviewProperties {};

// Turns the chosen band into the number written in its sprite text, or -1 when there is no band,
// so that cases can be compared as plain integers. A sprite text that is not a number would make
// stoi throw.
int BandFor(const ICurrencyPreviewComponent& component, int quantity) {
  const auto* band = ICurrencyPreviewComponentExtensions::GetTexturePreviewData(component, quantity);
  return band ? std::stoi(band->Sprite) : -1;
}

// An item id with no properties, for the category icon.
class Named final : public ClientEngine::IItem {
 public:
  Named(std::string id, ZibbleRaiders::Items::Shared::Models::PropertyMap properties = {})
      : m_id(std::move(id)), m_properties(std::move(properties)) {}
  const std::string& ItemId() const override { return m_id; }
  std::int32_t Quantity() const override { return 1; }
  const ZibbleRaiders::Items::Shared::Models::PropertyMap& Properties() const override {
    return m_properties;
  }
  // Holds only when "exp" is the sole property; a second property next to it makes the item an
  // ordinary one again.
  bool IsExpReward() const override { return m_properties.size() == 1 && m_properties.count("exp") == 1; }
  // No component is ever found, so the icon lookup has to manage with the id and the properties.
  std::shared_ptr<ClientEngine::IItemComponent> FindComponent(std::type_index) const override {
    return nullptr;
  }

 private:
  std::string m_id;
  ZibbleRaiders::Items::Shared::Models::PropertyMap m_properties;
};

}  // namespace

// A band applies from its threshold upwards, and the highest threshold reached wins. Without bands
// there is neither preview data nor a texture.
TEST(ItemComponents, QuantityBandsPickTheLargestReachedOrElseTheSmallest) {
  Bands bands;
  EXPECT_EQ(ICurrencyPreviewComponentExtensions::GetTexturePreviewData(bands, 5), nullptr);
  EXPECT_FALSE(ICurrencyPreviewComponentExtensions::GetTexture(bands, 5));
  // The sprite text names the band's position in the list.
  bands.SetCurrencyPreviews(
      {{1000, "2", ItemRarity::Epic}, {0, "0", ItemRarity::Common}, {100, "1", ItemRarity::Rare}});
  // The thresholds 1000, 0 and 100 are listed out of order, so the choice can't depend on sorted
  // input. 99 reaches only 0, 100 reaches its own threshold exactly, 5000 passes all three, and -5
  // reaches none and gets the lowest.
  const std::pair<int, int> cases[] = {{99, 0}, {100, 1}, {5000, 2}, {-5, 0}};
  for (auto [quantity, band] : cases) EXPECT_EQ(BandFor(bands, quantity), band) << quantity;
  // 150 lies between 100 and 1000, so the rarity comes from the band that starts at 100.
  EXPECT_EQ(ICurrencyPreviewComponentExtensions::GetRarity(bands, 150), ItemRarity::Rare);

  bands.SetCurrencyPreviews({{100, "0", ItemRarity::Common}, {1000, "1", ItemRarity::Common}});
  EXPECT_EQ(BandFor(bands, 50), 0) << "below every band: the smallest";
  // Both bands start at 100 and 150 reaches both, so only their order in the list can decide.
  bands.SetCurrencyPreviews({{100, "0", ItemRarity::Common}, {100, "1", ItemRarity::Common}});
  EXPECT_EQ(BandFor(bands, 150), 0) << "equal bands keep list order";
}

// An asset offers one interface. It adds itself to the component map only if the implementer has
// that interface, and otherwise leaves the map untouched without an error.
TEST(ItemComponents, AnAssetFillsOnlyImplementersThatHaveItsInterface) {
  ItemDisplayDataParameters display;
  display.DisplayName = "weapon.smg.name";
  ClientEngine::ItemComponentMap components;
  auto bare = std::make_shared<ItemImplementer>();
  display.ImplementComponents(components, bare);
  EXPECT_TRUE(components.empty());

  auto loadout = std::make_shared<LoadoutImplementer>();
  // This implementer has the display interface, so the call both adds the map entry and makes the
  // asset's name readable through the implementer.
  display.ImplementComponents(components, loadout);
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(loadout->DisplayName(), "weapon.smg.name");
  // The map already has an entry for the display interface, so a repeated call is refused and does
  // not overwrite it.
  EXPECT_THROW(display.ImplementComponents(components, loadout), Zr::ArgumentException)
      << "one interface once";
  EXPECT_EQ(display.ImplementsComponent(), std::type_index(typeid(IDisplayDataComponent)));
}

// The three settings types differ in what a miss returns: transparent black or empty text for
// rarities, white for teams, and nullopt or empty text for deals.
TEST(PresentationSettings, RarityTeamAndDealLookupsWithTheirFallbacks) {
  auto rarity = Settings<RaritySettings>("RaritySettings", R"({"m_settings": [
        {"ItemRarity": "Rare", "BackgroundColor": [0, 0, 1, 1], "Label": "first", "Jingle": "Audio/Rare"},
        {"ItemRarity": "Rare", "BackgroundColor": [1, 0, 0, 1], "Label": "second"}],
        "m_freeDeal": {"TextColor": [0, 1, 0, 1]}})");
  EXPECT_EQ(rarity->GetBackgroundColor(ItemRarity::Rare), Color(0, 0, 1, 1))
      << "the first entry of a rarity wins";
  EXPECT_EQ(rarity->GetLabel(ItemRarity::Rare), "first");
  EXPECT_EQ(rarity->GetJingle(ItemRarity::Rare), "Audio/Rare");
  // There is no Epic entry, so the lookups give default values and do not throw.
  EXPECT_EQ(rarity->GetTextColor(ItemRarity::Epic), Color(0, 0, 0, 0));
  EXPECT_EQ(rarity->GetIcon(ItemRarity::Epic), "");
  // The free deal's colours are a field of their own beside the list, so no rarity is needed to
  // reach them.
  EXPECT_EQ(rarity->FreeDeal().TextColor, Color(0, 1, 0, 1));

  auto teams = Settings<TeamColorSettings>("TeamColorSettings", R"({"m_settings": [
        {"MainColor": [0.1, 0.2, 0.3, 0.5], "ParticleColor": [1, 0, 0, 0.2], "TrailColor": [0, 1, 0, 0]},
        {"MainColor": [0, 0, 1, 1]}]})");
  // The main colour keeps its stored alpha of 0.5, while the particle and trail colours are made
  // opaque: 0.2 and 0 both come back as 1.
  EXPECT_EQ(teams->GetMainColor(0).a, 0.5f);
  EXPECT_EQ(teams->GetParticleColor(0), Color(1, 0, 0, 1));
  EXPECT_EQ(teams->GetTrailColor(0).a, 1.0f);
  // With two teams the valid indexes are 0 and 1, so -1 and 2 fall outside on either side and give
  // white.
  EXPECT_EQ(teams->GetMainColor(-1), Color(1, 1, 1, 1));
  EXPECT_EQ(teams->GetHDRColor(2), Color(1, 1, 1, 1));

  auto deals = Settings<DealConfig>("DealConfig", R"({"m_dealConfigSettings": [
        {"DealId": "deal.iap.starterdeal", "BannerText": "BestValue", "Icon": "Banner/A"},
        {"DealId": "deal.iap.starterdeal", "BannerText": "Other"}]})");
  EXPECT_EQ(deals->BannerText("deal.iap.starterdeal"), "BestValue");
  EXPECT_EQ(deals->GetDealSprite("deal.iap.starterdeal"), "Banner/A");
  // Deal ids are compared with case, so this spelling finds nothing. A missing banner text is
  // nullopt, whereas a missing sprite is empty text.
  EXPECT_EQ(deals->BannerText("deal.IAP.starterdeal"), std::nullopt);
  EXPECT_EQ(deals->GetDealSprite("deal.none"), "");
}

TEST(PresentationSettings, ClassAndCategoryIcons) {
  auto icons =
      Settings<ItemTypeSettings>("ItemTypeSettings", R"({"m_allClassesIcon": "all", "m_medicIcon": "medic",
        "m_allClassesBgIcon": "all-bg", "m_scoutBgIcon": "scout-bg", "m_weaponsCategoryIcon": "weapons",
        "m_shoulderPadsCategoryIcon": "pads", "m_xpIcon": "xp", "m_currencyIcon": "money"})");
  using ClassFlags = ZibbleRaiders::Simulation::Class;
  EXPECT_EQ(icons->GetClassIconSprite(ClassFlags::Medic), "medic");
  // 15 has four bits set and None has none, so neither is a single class; both get the icon for
  // all classes. The shield lookup treats Medic combined with Scout the same way.
  EXPECT_EQ(icons->GetClassIconSprite(static_cast<ClassFlags>(15)), "all");
  EXPECT_EQ(icons->GetClassIconSprite(ClassFlags::None), "all");
  EXPECT_EQ(icons->GetClassShieldSprite(ClassFlags::Scout), "scout-bg");
  EXPECT_EQ(icons->GetClassShieldSprite(ClassFlags::Medic | ClassFlags::Scout), "all-bg");
  EXPECT_THROW(icons->GetClassColor(ClassFlags::Medic), Zr::NotSupportedException);

  EXPECT_EQ(icons->GetItemTypeSprite(Named("item.weapon.smg")), "weapons");
  EXPECT_EQ(icons->GetItemTypeSprite(Named("item.shoulderpads.golden")), "pads");
  // The experience check comes before the id is considered: the same ticket id without the
  // property has no icon, as the lookup below shows.
  EXPECT_EQ(icons->GetItemTypeSprite(Named("item.ticket.noads", {{"exp", 50}})), "xp")
      << "an experience reward, whatever its id";
  std::vector<std::string> logged;
  // Captures log text so that the warning for an unknown category can be compared word for word.
  Zr::SetLogHandler([&](Zr::LogLevel, std::string_view text) { logged.emplace_back(text); });
  EXPECT_EQ(icons->GetItemTypeSprite(Named("item.ticket.noads")), "");
  // The handler refers to the local vector, so it must be removed before that vector goes out of
  // scope.
  Zr::SetLogHandler(nullptr);
  EXPECT_EQ(logged, std::vector<std::string>{"Could not get item type icon for \"item.ticket.noads\""});
}

// Red, green and blue come from the rarity entry, while alpha stays as each image had it, so a
// designer's transparency survives recolouring.
TEST(PresentationSettings, RarityColoursPaintImagesAndKeepTheirAlpha) {
  auto rarity = Settings<RaritySettings>("RaritySettings", R"({"m_settings": [
        {"ItemRarity": "Epic", "BackgroundColor": [0.6, 0.1, 0.7, 1], "VFXColor": [0.9, 0.4, 1, 0.2]}]})");
  Zr::Engine::World world;
  auto& card = world.CreateUIObject("Card");
  auto& background = world.CreateUIObject("Background");
  auto& glow = world.CreateUIObject("Glow");
  auto& backgroundImage = background.AddComponent<Zr::Engine::UI::Image>();
  auto& glowImage = glow.AddComponent<Zr::Engine::UI::Image>();
  // The starting alphas differ from those of the entry, 0.5 against 1 here and 1 against 0.2 for
  // the glow, so a copied alpha would show.
  backgroundImage.SetColor({1, 1, 1, 0.5f});
  glowImage.SetColor({1, 1, 1, 1});
  auto& colored = card.AddComponent<RarityColoredElements>();
  colored.m_backgroundColorImages = {Zr::Engine::Ref<Zr::Engine::UI::Image>(backgroundImage)};
  // The second reference is empty, which SetColors has to pass over without failing.
  colored.m_vfxColorImages = {Zr::Engine::Ref<Zr::Engine::UI::Image>(glowImage),
                              Zr::Engine::Ref<Zr::Engine::UI::Image>()};
  // Painting needs the rarity settings to be assigned first; without them the call throws and does
  // not fall back to a default colour.
  EXPECT_THROW(colored.SetColors(ItemRarity::Epic), Zr::InvalidOperationException) << "not injected";
  colored.m_rarityColors = rarity;
  colored.SetColors(ItemRarity::Epic);
  EXPECT_EQ(backgroundImage.Color(), Color(0.6f, 0.1f, 0.7f, 0.5f));
  EXPECT_EQ(glowImage.Color(), Color(0.9f, 0.4f, 1.0f, 1.0f));
  colored.SetColors(ItemRarity::Common);
  EXPECT_EQ(backgroundImage.Color(), Color(0.0f, 0.0f, 0.0f, 0.5f))
      << "a rarity without an entry is transparent black, alpha kept";
}
