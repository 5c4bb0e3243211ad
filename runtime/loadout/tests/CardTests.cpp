// The card's refresh on an authored card: the name, the quantity line, the buttons and the class
// marks for unknown cards, amounts, experience rewards and class sets.
#include <gtest/gtest.h>

#include <typeindex>

#include <Engine/Assets.h>
#include <Engine/World.h>

#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Items/Client/Engine/Module.h"
#include "ZibbleRaiders/UI/Loadout/LoadoutCard.h"
#include "ZibbleRaiders/UI/Loadout/Module.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"

using ZibbleRaiders::Simulation::Class;
using ZibbleRaiders::UI::Loadout::ItemCardData;
using ZibbleRaiders::UI::Loadout::ItemCardState;
using ZibbleRaiders::UI::Loadout::LoadoutCard;
namespace Props = ZibbleRaiders::Items::ItemImplementers::Properties;

namespace {

// An item whose properties and components a test sets directly, so the card can be fed any
// combination without a catalogue.
class FakeItem final : public ZibbleRaiders::Items::Client::Engine::IItem {
 public:
  std::string Id = "item.weapon.test";
  ZibbleRaiders::Items::Shared::Models::PropertyMap Props;
  // Keyed by the interface type and not the concrete one, because FindComponent is asked for
  // interfaces and matches the type exactly.
  std::map<std::type_index, std::shared_ptr<ZibbleRaiders::Items::Client::Engine::IItemComponent>> Components;
  const std::string& ItemId() const override { return Id; }
  // An item without a "quantity" property counts as one, which is what the "one" row below relies
  // on.
  std::int32_t Quantity() const override {
    auto q = Props.find("quantity");
    return q == Props.end() ? 1 : q->second;
  }
  const ZibbleRaiders::Items::Shared::Models::PropertyMap& Properties() const override { return Props; }
  // True only when "exp" is the sole property; adding a quantity beside it makes this an ordinary
  // item again.
  bool IsExpReward() const override { return Props.size() == 1 && Props.contains("exp"); }
  std::shared_ptr<ZibbleRaiders::Items::Client::Engine::IItemComponent> FindComponent(
      std::type_index type) const override {
    auto it = Components.find(type);
    return it == Components.end() ? nullptr : it->second;
  }
  // Files the component under Interface and returns the same shared object, so a test can go on
  // changing it after the card has been given the item. A second Add for the same interface
  // replaces the first.
  template <class Interface, class T>
  std::shared_ptr<T> Add() {
    auto component = std::make_shared<T>();
    Components[typeid(Interface)] = component;
    return component;
  }
};

// A world holding one authored card. C points into World, so it must not be used after this struct
// is gone.
struct Card {
  Zr::Engine::World World;
  LoadoutCard* C = nullptr;
  Card() {
    // The types have to be registered before the template below is instantiated, as it names its
    // components by their registered strings.
    ZibbleRaiders::UI::Loadout::Module();
    // Each "ref" is a path from the card's root, such as "Quantity/Text", and ties a field to a
    // child listed further down. The name text starts as "old" so that a test can tell an
    // untouched name from a written one.
    World.Assets().AddText("Card", R"({"name": "Card", "rectTransform": {}, "components": [
        {"type": "ZibbleRaiders.UI.Loadout.LoadoutCard", "fields": {"m_nameText": {"ref": "Name"},
          "m_quantityText": {"ref": "Quantity/Text"}, "m_quantityRoot": {"ref": "Quantity"},
          "m_claimButton": {"ref": "Claim"}, "m_equipButton": {"ref": "Equip"}, "m_equippedMarker": {"ref": "Equipped"},
          "m_purchaseButton": {"ref": "Buy"}, "m_newMarker": {"ref": "New"}, "m_itemTypeIndicators": {"ref": "Marks"}}}],
      "children": [
        {"name": "Name", "rectTransform": {}, "components": [{"type": "Engine.UI.Text", "fields": {"m_text": "old"}}]},
        {"name": "Quantity", "rectTransform": {}, "children": [
          {"name": "Text", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"}]}]},
        {"name": "Claim", "rectTransform": {}, "components": [{"type": "Engine.UI.Button"}]},
        {"name": "Equip", "rectTransform": {}, "components": [{"type": "Engine.UI.Button"}]},
        {"name": "Equipped", "rectTransform": {}},
        {"name": "Buy", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.Store.PurchaseButton"}]},
        {"name": "New", "rectTransform": {}},
        {"name": "Marks", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.Loadout.ItemTypeIndicators"}]}]})");
    C = World.Instantiate(*World.Assets().Load<Zr::Engine::Template>("Card")).GetComponent<LoadoutCard>();
  }
  // The result of Find is used unchecked, so the path must name an object in the template above.
  // The same holds for Text, which also needs a text component there.
  bool Shown(const char* path) { return C->GetTransform().Find(path)->GetGameObject().ActiveSelf(); }
  std::string Text(const char* path) {
    return C->GetTransform().Find(path)->GetGameObject().GetComponent<Zr::Engine::UI::Text>()->GetText();
  }
};

}  // namespace

TEST(LoadoutCard, AmountsExperienceAndUnknownChoicesShowTheirOwnLines) {
  namespace Ext = ZibbleRaiders::Utils::Extensions::ExtensionMethods;
  struct Row {
    const char* Case;
    ZibbleRaiders::Items::Shared::Models::PropertyMap Properties;
    bool Unknown;
    // An empty Quantity means the whole quantity line is expected to be hidden, not shown blank.
    std::string Name, Quantity;
  };
  // The expected amounts go through the same Format helper, so the rows check the "x " and " XP"
  // around a number and not how its digits are grouped. The last row has a quantity of 3 to show
  // that being unknown hides even a real amount.
  const Row rows[] = {
      {"one", {}, false, "weapon.test.name", ""},
      {"three", {{"quantity", 3}}, false, "weapon.test.name", "x " + Ext::Format(3)},
      {"experience", {{"exp", 2500}}, false, "weapon.test.name", Ext::Format(2500) + " XP"},
      {"unknown", {{"quantity", 3}}, true, "Unknown", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Case);
    // A new card for each row keeps text and visibility left by one row from satisfying the next.
    Card card;
    auto item = std::make_shared<FakeItem>();
    item->Props = row.Properties;
    item->Add<IDisplayDataComponent, Props::DisplayDataProperties>()->SetDisplayName("weapon.test.name");
    item->Add<ISupportedClassesComponent, Props::SupportedClassesProperties>()->SetSupportedClasses(
        Class::Medic);
    card.C->Initialize(ItemCardData{item, nullptr, ItemCardState::Owned, false, row.Unknown}, true,
                       std::nullopt);
    EXPECT_EQ(card.Text("Name"), row.Name);
    EXPECT_EQ(card.Shown("Quantity"), !row.Quantity.empty());
    if (!row.Quantity.empty()) {
      EXPECT_EQ(card.Text("Quantity/Text"), row.Quantity);
    }
    EXPECT_FALSE(card.Shown("Buy"));
    EXPECT_FALSE(card.Shown("Claim"));
    // The item supports one class, so a known card has one mark; an unknown card must not give its
    // class away.
    EXPECT_EQ(card.C->m_itemTypeIndicators.Get()->ShownClasses().size(), row.Unknown ? 0u : 1u);
  }
}

TEST(LoadoutCard, TheButtonsFollowTheStateAndTheClassMarksGoInClassOrder) {
  Card card;
  auto item = std::make_shared<FakeItem>();
  auto classes = item->Add<ISupportedClassesComponent, Props::SupportedClassesProperties>();
  // The two values are joined as integers and cast back. A bit mask keeps no order, so the Medic,
  // Scout sequence expected below has to come from the indicators.
  classes->SetSupportedClasses(
      static_cast<Class>(static_cast<int>(Class::Scout) | static_cast<int>(Class::Medic)));
  // The fourth value in the card data is true here and false in the test above; it is what brings
  // up the "New" marker.
  card.C->Initialize(ItemCardData{item, nullptr, ItemCardState::Owned, true, false}, true, std::nullopt);
  EXPECT_EQ(card.Text("Name"), "old");  // no display data: the name stays
  EXPECT_TRUE(card.Shown("Equip"));
  EXPECT_FALSE(card.Shown("Equipped"));
  EXPECT_TRUE(card.Shown("New"));
  EXPECT_EQ(card.C->m_itemTypeIndicators.Get()->ShownClasses(),
            (std::vector<Class>{Class::Medic, Class::Scout}));
  EXPECT_TRUE(card.C->IsClassSupported(Class::Scout));
  EXPECT_FALSE(card.C->IsClassSupported(Class::Assault));

  // Moves the card from Owned to Equipped and swaps button for marker at once, with no further
  // call to refresh it.
  card.C->SetEquipped(true);
  EXPECT_EQ(card.C->State(), ItemCardState::Equipped);
  EXPECT_FALSE(card.Shown("Equip"));
  EXPECT_TRUE(card.Shown("Equipped"));
  // A card that is not interactable shows neither.
  card.C->Initialize(card.C->Data(), false, std::nullopt);
  EXPECT_FALSE(card.Shown("Equip"));
  EXPECT_FALSE(card.Shown("Equipped"));
  // A deal's card is not equipped by SetEquipped.
  card.C->UpdateCardState(ItemCardState::LoadoutLocked);
  card.C->SetEquipped(true);
  EXPECT_EQ(card.C->State(), ItemCardState::LoadoutLocked);

  // The value 15 has its four lowest bits set, yet a single mark carrying the whole value is
  // expected, not one for each bit. The card's item shares this component, so UpdateCard is enough
  // to pick up the change.
  classes->SetSupportedClasses(static_cast<Class>(15));
  card.C->UpdateCard();
  EXPECT_EQ(card.C->m_itemTypeIndicators.Get()->ShownClasses(), (std::vector<Class>{static_cast<Class>(15)}));
}
