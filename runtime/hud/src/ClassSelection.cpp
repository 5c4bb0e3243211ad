/*
 * Paints the class cards and turns the picked class into a spawn command. A ClassButton looks its
 * class up in the inventory, falls back on the catalogue when it is locked, and fills name, icons,
 * weapon and utility from the saved ClassLoadout. A click runs from the card to
 * ClassSelection::SetSelectedClass, which stores the choice in the settings and in the loadout
 * context. RequestSpawn later reads the class back from that context, not from the settings.
 * OnStateInitialized therefore has to supply the context before a state entry or a pick can take
 * full effect.
 */
#include "ZibbleRaiders/UI/HUD/ClassSelection.h"

#include <fmt/format.h>

#include <Engine/GameObject.h>
#include <Engine/Localization.h>
#include <ZibbleRaiders/Economy/ItemIdUtility.h>
#include <ZibbleRaiders/Economy/ZrUtility.h>
#include <ZibbleRaiders/Items/Client/Engine/ClassLoadout.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemComponents.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemImplementers.h>
#include <ZibbleRaiders/Items/Client/Engine/Loadout/LoadoutContext.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Settings/SettingPref.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/UI/UIAudio.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <simkit/Assets.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::UI::ClassSelection {

namespace Engine = Items::Client::Engine;
using Items::ItemImplementers::CharacterClassImplementer;
using Items::ItemImplementers::WeaponImplementer;

namespace {

// A missing service counts as owning nothing, and a lookup that succeeds but leaves the pointer
// empty does not count as ownership either.
bool Owns(Engine::IEngineItemService* items, const std::string& classItemId) {
  Engine::IItemPtr item;
  return items != nullptr && items->TryGetInventoryItem<CharacterClassImplementer>(classItemId, item) && item;
}

}  // namespace

// The pref is built afresh on each call with the same category, name and default as in the setter;
// the two must stay alike, or a saved choice would not be read back.
std::string ClassSelectionSettings::SelectedCharacter() {
  Settings::SettingCategory category(Category);
  return Settings::SettingPref<std::string>(category, SelectedCharacterName, DefaultSelectedCharacter)
      .Value();
}

void ClassSelectionSettings::SetSelectedCharacter(const std::string& classItemId) {
  Settings::SettingCategory category(Category);
  Settings::SettingPref<std::string> pref(category, SelectedCharacterName, DefaultSelectedCharacter);
  // Value() is assigned through, then Save() is called before the local pref goes out of scope.
  pref.Value() = classItemId;
  pref.Save();
}

// --- ClassButton -----------------------------------------------------------------------------------

Engine::IItemPtr ClassButton::ClassItem() const {
  // A null result is how the rest of the code recognises a locked class: the inventory holds no
  // class item under m_classItemId.
  Engine::IItemPtr item;
  if (m_itemService && m_itemService->TryGetInventoryItem<CharacterClassImplementer>(m_classItemId, item))
    return item;
  return nullptr;
}

std::string ClassButton::General(const std::string& key) const {
  // Without a localization service the key itself is shown, so a label is not left blank.
  return m_localization ? m_localization->GetLocalizedString("General", key) : key;
}

void ClassButton::Start() {
  if (m_started) return;
  // Set before the first paint. An OnEnable that comes ahead of Start finds the flag false and
  // does nothing, so the card is first painted here and repainted on later enables.
  m_started = true;
  UpdateUIFromLoadout();
}

// Shown again after the customisation popup: the card shows what was equipped there.
void ClassButton::OnEnable() {
  if (m_started) UpdateUIFromLoadout();
}

void ClassButton::SetSelectedClass() {
  // The card does not mark itself. The owning ClassSelection decides, because it also has to clear
  // the other cards and store the choice.
  if (auto* selection = m_classSelection.Get()) selection->SetSelectedClass(*this);
  if (m_uiAudio && !m_switchClassAudio.empty()) m_uiAudio->PlayUIAudioEvent(m_switchClassAudio);
}

void ClassButton::SetSelected(bool selected) {
  // Remembered even when there is no button to style, since UpdateUIFromLoadout applies the flag
  // again after a repaint.
  m_selected = selected;
  if (auto* button = m_classButton.Get()) button->EnableInClassList("class-selected", selected);
}

namespace {

// Goes from the item's component to a config id and from there to the simulation database. The
// result is a plain pointer that the caller does not own and must test, as an item without the
// component gives null.
const Simulation::WeaponConfig* WeaponConfigOf(const Engine::IItemPtr& item) {
  std::shared_ptr<IWeaponConfigComponent> config;
  if (!item || !item->TryGetComponent(config)) return nullptr;
  return Settings::SimulationAssets::Database().Find<Simulation::WeaponConfig>(config->WeaponConfig().Id);
}

const Simulation::ClassConfig* ClassConfigOf(const Engine::IItemPtr& item) {
  std::shared_ptr<IClassConfigComponent> config;
  if (!item || !item->TryGetComponent(config)) return nullptr;
  return Settings::SimulationAssets::Database().Find<Simulation::ClassConfig>(config->ClassConfig().Id);
}

// Switches the part's whole game object, so anything else on that object or below it appears and
// disappears too.
void Show(Zr::Engine::Component* part, bool shown) {
  if (part != nullptr) part->GetGameObject().SetActive(shown);
}

}  // namespace

// Fills one weapon or utility slot of the card. The slot shows only an item the player owns;
// otherwise its text and image are both hidden, an error is logged and false comes back. Either
// widget may be null.
bool ClassButton::UpdateItemInfo(const std::optional<std::string>& itemId, Zr::Engine::UI::Image* image,
                                 Zr::Engine::UI::Text* text) {
  Engine::IItemPtr item;
  // The tests run left to right: itemId is dereferenced only once it is known to hold a value, and
  // the service is used only once it is known to exist.
  const bool owned = itemId && !itemId->empty() && m_itemService &&
                     m_itemService->TryGetInventoryItem<WeaponImplementer>(*itemId, item) && item;
  if (!owned) {
    Zr::LogError("Failed to get item " + itemId.value_or(std::string()));
    Show(text, false);
    Show(image, false);
    return false;
  }
  if (text != nullptr) {
    Show(text, true);
    std::shared_ptr<IDisplayDataComponent> display;
    // An item without display data shows its raw id in place of a localized name.
    text->SetText(item->TryGetComponent(display) ? General(display->DisplayName()) : item->ItemId());
  }
  if (image != nullptr) {
    const Simulation::WeaponConfig* config = WeaponConfigOf(item);
    // An owned item can still have its picture hidden, when its weapon config is missing or names
    // no icon; the text stays visible then.
    Show(image, config != nullptr && !config->SimpleIcon.empty());
    if (config != nullptr) image->SetSprite(config->SimpleIcon);
  }
  return true;
}

void ClassButton::UpdateUIFromLoadout() {
  // Two pointers are kept apart on purpose: owned decides whether the card is locked, while
  // classItem only supplies the name and icon and may be a class the player does not have.
  const Engine::IItemPtr owned = ClassItem();
  Engine::IItemPtr classItem = owned;
  if (!classItem && m_itemService) {
    // A class that the catalogue cannot supply must not stop the repaint. With classItem null the
    // card shows m_classItemId as its name and the sprites stay as they were.
    try {
      classItem = m_itemService->GetItem<CharacterClassImplementer>(m_classItemId);
    } catch (const Zr::Exception&) {
      classItem = nullptr;
    }
  }
  // These three lines keep one rule: an owned class can be clicked and customised and hides the
  // requirement info, a locked one is the reverse.
  if (auto* button = m_classButton.Get()) button->SetInteractable(owned != nullptr);
  if (auto* customize = m_customizeButton.Get()) customize->SetActive(owned != nullptr);
  if (auto* info = m_requiredClassInfo.Get()) info->SetActive(owned == nullptr);
  const glm::vec4 tint = owned ? glm::vec4(1.0f) : m_lockedClassIconColor;
  const Simulation::ClassConfig* config = ClassConfigOf(classItem);
  if (auto* icon = m_classIcon.Get()) {
    icon->SetColor(tint);
    if (config != nullptr && !config->ClassIcon.empty()) icon->SetSprite(config->ClassIcon);
  }
  // A locked class's preview is greyed as its icon is.
  if (auto* preview = m_characterRenderImage.Get()) {
    preview->SetColor(tint);
    if (config != nullptr && !config->ClassIcon.empty()) preview->SetSprite(config->ClassIcon);
  }

  // The loadout is looked up by class id rather than by item, so this also runs for a locked
  // class. Weapon and utility are handled separately, and a failure in one leaves the other alone.
  const Items::ClassLoadout loadout = Items::ClassLoadout::Get(m_classItemId);
  UpdateItemInfo(loadout.Weapon.Value(), m_primaryWeaponRenderImage.Get(), m_primaryWeaponText.Get());
  UpdateItemInfo(loadout.Utility.Value(), m_utilityRenderImage.Get(), m_utilityText.Get());

  if (auto* name = m_classNameText.Get()) {
    std::shared_ptr<IDisplayDataComponent> display;
    name->SetText(classItem && classItem->TryGetComponent(display) ? General(display->DisplayName())
                                                                   : m_classItemId);
  }
  // Puts the selected style back from the stored flag, so a repaint does not depend on
  // ClassSelection marking the card again.
  SetSelected(m_selected);
}

void ClassButton::Reflect(Zr::ClassBuilder<ClassButton>& c) {
  // The registered names are separate strings, so renaming a member does not rename its entry
  // here. Services go through Inject, the other members through Field.
  c.Name("ZibbleRaiders.UI.ClassSelection.ClassButton")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ClassButton::m_switchClassAudio>("m_switchClassAudio")
      .Field<&ClassButton::m_classItemId>("m_classItemId")
      .Field<&ClassButton::m_classSelection>("m_classSelection")
      .Field<&ClassButton::m_classNameText>("m_classNameText")
      .Field<&ClassButton::m_classIcon>("m_classIcon")
      .Field<&ClassButton::m_characterRenderImage>("m_characterRenderImage")
      .Field<&ClassButton::m_primaryWeaponText>("m_primaryWeaponText")
      .Field<&ClassButton::m_primaryWeaponRenderImage>("m_primaryWeaponRenderImage")
      .Field<&ClassButton::m_utilityText>("m_utilityText")
      .Field<&ClassButton::m_utilityRenderImage>("m_utilityRenderImage")
      .Field<&ClassButton::m_classButton>("m_classButton")
      .Field<&ClassButton::m_customizeButton>("m_customizeButton")
      .Field<&ClassButton::m_requiredClassInfo>("m_requiredClassInfo")
      .Field<&ClassButton::m_lockedClassIconColor>("m_lockedClassIconColor")
      .Inject<&ClassButton::m_itemService>("m_itemService")
      .Inject<&ClassButton::m_uiAudio>("m_uiAudio")
      .Inject<&ClassButton::m_localization>("m_localization")
      .Method<&ClassButton::SetSelectedClass>("SetSelectedClass");
}

// --- ClassSelection --------------------------------------------------------------------------------

Zr::MulticastDelegate<void(ClassSelection&)>& ClassSelection::Shown() {
  // A function-local static is created on first use, so a listener may subscribe before any
  // ClassSelection exists. The one delegate is shared by all instances, which is why the instance
  // is passed as the argument.
  static Zr::MulticastDelegate<void(ClassSelection&)> shown;
  return shown;
}

std::string ClassSelection::ValidateSelectedClassId(const std::string& stored,
                                                    const std::function<bool(const std::string&)>& owns) {
  // A stored class that is owned wins. Otherwise the order of CharacterClassItemIds decides: with
  // A stored but locked, and B and C owned in that order, the result is B. If nothing is owned, A
  // comes back unchanged, so callers must not take the result as proof of ownership.
  if (owns(stored)) return stored;
  for (const std::string& id : ItemIdUtility::CharacterClassItemIds)
    if (owns(id)) return id;
  return stored;
}

std::string ClassSelection::ValidateSelectedClassId() const {
  Engine::IEngineItemService* items = m_itemService.get();
  return ValidateSelectedClassId(ClassSelectionSettings::SelectedCharacter(),
                                 [items](const std::string& id) { return Owns(items, id); });
}

void ClassSelection::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                        const std::string&) {
  std::shared_ptr<Loadout::ILoadoutContext> context;
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(context);
  // Entering this state without a loadout context is treated as a programming error and throws,
  // before any loadout has been touched.
  if (!context) throw Zr::AssertionFailedException("Unable to retrieve ILoadoutContext");
  m_loadoutContext = context;
  // A class without a utility gets its first owned one, so that it spawns with one.
  for (const std::string& classItemId : ItemIdUtility::CharacterClassItemIds) {
    const Items::ClassLoadout loadout = Items::ClassLoadout::Get(classItemId);
    const std::optional<std::string> utility = loadout.Utility.Value();
    if (utility && !utility->empty()) continue;
    // Starts as an engaged but empty string, which is what gets stored when no owned utility is
    // found. Empty counts as missing in the test above, so the next initialisation tries again.
    std::optional<std::string> first = std::string();
    if (m_zrUtility) {
      const auto owned = m_zrUtility->GetOwnedClassUtilities(ZrUtility::ClassItemIdToClass(classItemId));
      if (!owned.empty() && owned.front()) first = owned.front()->ItemId();
    }
    loadout.Utility.SetValue(first);
  }
}

void ClassSelection::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  // The cards and the context are settled before Shown fires, so a listener sees the selection
  // already made.
  SetDefaultSelectedClass();
  Shown()(*this);
}

void ClassSelection::SetDefaultSelectedClass() {
  const std::string id = ValidateSelectedClassId();
  for (const auto& ref : m_classButtons) {
    ClassButton* button = ref.Get();
    if (button == nullptr) continue;
    Engine::IItemPtr item = button->ClassItem();
    // A locked card has a null item and so cannot be marked, even when its class id is the one
    // returned. In that case the context keeps the item it had. A fallback class chosen here is
    // not written to the settings.
    const bool selected = item && item->ItemId() == id;
    button->SetSelected(selected);
    if (selected && m_loadoutContext) m_loadoutContext->SetSelectedClassItem(item);
  }
}

void ClassSelection::SetSelectedClass(ClassButton& picked) {
  Engine::IItemPtr item = picked.ClassItem();
  if (!item) return;  // a locked class cannot be picked
  // Cards are compared by address, so just the picked one lights up and the others are cleared in
  // the same pass.
  for (const auto& ref : m_classButtons)
    if (ClassButton* button = ref.Get()) button->SetSelected(button == &picked);
  ClassSelectionSettings::SetSelectedCharacter(item->ItemId());
  if (m_loadoutContext) m_loadoutContext->SetSelectedClassItem(item);
}

// Class and weapon are mandatory and throw when their configuration is missing; utility and
// cosmetics are optional. RequestSpawn catches what is thrown here.
Simulation::RequestSpawnCommand ClassSelection::BuildSpawnCommand(Engine::IEngineItemService& items,
                                                                  const std::string& classItemId) {
  Engine::IItemPtr classItem = items.GetItem<CharacterClassImplementer>(classItemId);
  std::shared_ptr<IClassConfigComponent> classConfig;
  if (!classItem || !classItem->TryGetComponent(classConfig))
    throw Zr::KeyNotFoundException(fmt::format("The class '{0}' has no class configuration", classItemId));
  const Items::ClassLoadout loadout = Items::ClassLoadout::Get(classItemId);

  Simulation::RequestSpawnCommand command;
  command.ClassConfig = classConfig->ClassConfig();
  // The weapon comes from the catalogue, owned or not.
  const std::string weaponId = loadout.Weapon.Value().value_or(std::string());
  const Simulation::WeaponConfig* weapon = WeaponConfigOf(items.GetItem<WeaponImplementer>(weaponId));
  if (weapon == nullptr)
    throw Zr::KeyNotFoundException(fmt::format("The weapon '{0}' has no weapon configuration", weaponId));
  command.Weapon = weapon->WeaponPrototype;
  // The utility only when the player owns it.
  if (const std::optional<std::string> utilityId = loadout.Utility.Value();
      utilityId && !utilityId->empty()) {
    // A utility that is not owned or has no config leaves command.Utility at its default, and the
    // spawn goes ahead without it.
    Engine::IItemPtr utility;
    if (items.TryGetInventoryItem<WeaponImplementer>(*utilityId, utility) && utility)
      if (const Simulation::WeaponConfig* config = WeaponConfigOf(utility))
        command.Utility = config->WeaponPrototype;
  }
  // Strips the slot's own prefix from the stored id. An unset slot is passed on as an empty
  // string, so cosmetics cannot make the command fail here.
  auto cosmetic = [](const Items::LoadoutItem& slot, const std::string& prefix) {
    return ItemIdUtility::ItemIdWithoutPrefix(slot.Value().value_or(std::string()), prefix);
  };
  command.HatItemId = cosmetic(loadout.Hat, ItemIdUtility::HatItemIdPrefix);
  command.ShoulderPadsItemId = cosmetic(loadout.ShoulderPads, ItemIdUtility::ShoulderPadsItemIdPrefix);
  command.OutfitItemId = cosmetic(loadout.Outfit, ItemIdUtility::OutfitItemIdPrefix);
  return command;
}

void ClassSelection::RequestSpawn() {
  Engine::IItemPtr classItem = m_loadoutContext ? m_loadoutContext->SelectedClassItem() : nullptr;
  Simkit::SessionRunner* game = m_gameplayManager ? m_gameplayManager->Game() : nullptr;
  // Without a selected class, an item service or a running game the click has no effect.
  if (!classItem || !m_itemService || game == nullptr) return;
  Simulation::RequestSpawnCommand command;
  // The command is built once, before anything is sent, so a failure reaches none of the local
  // players.
  try {
    command = BuildSpawnCommand(*m_itemService, classItem->ItemId());
  } catch (const Zr::Exception& e) {
    // Content that cannot make the command is reported; the click does not end the match.
    Zr::LogError("Cannot spawn as " + classItem->ItemId() + ": " + e.Message());
    return;
  }
  for (int32_t slot : game->LocalPlayers()) {
    // Every local player on this machine spawns with the same class. Each send gets its own copy,
    // so nothing done to one argument can carry over to the next slot.
    Simulation::RequestSpawnCommand copy = command;
    game->SendCommand(slot, copy);
  }
}

void ClassSelection::Reflect(Zr::ClassBuilder<ClassSelection>& c) {
  // The button list is filled from templates before any single button reference exists.
  [[maybe_unused]] const Zr::Engine::Ref<ClassButton> registers;
  c.Name("ZibbleRaiders.UI.ClassSelection.ClassSelection")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ClassSelection::m_classButtons>("m_classButtons")
      .Inject<&ClassSelection::m_itemService>("m_itemService")
      .Inject<&ClassSelection::m_gameplayManager>("m_gameplayManager")
      .Inject<&ClassSelection::m_zrUtility>("m_zrUtility")
      .Method<&ClassSelection::RequestSpawn>("RequestSpawn")
      .Method<&ClassSelection::SetDefaultSelectedClass>("SetDefaultSelectedClass");
}

}  // namespace ZibbleRaiders::UI::ClassSelection
