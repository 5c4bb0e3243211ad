/*
 * Runs the loadout screens: choosing a class, switching gear tabs, previewing the character in a
 * team colour, and equipping weapons and utilities. The screens share one loadout context, which
 * holds the selected class item and the selected tab, so a choice made in LoadoutMainMenu is what
 * LoadoutWindow and CustomizeClassPopup read when they are entered. Button components forward
 * clicks to their menu or window, which updates the shared state and then restyles the buttons.
 * Equipped items go through ClassLoadout, keyed by the class item's id. OnStateInitialized has to
 * run before OnStateEntered, because it fetches the contexts.
 */
#include "ZibbleRaiders/UI/Loadout/LoadoutWindow.h"

#include "Engine/Localization.h"
#include "Engine/Transform.h"
#include "Kelvora/DependencyInjection/IInject.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/ClassLoadout.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "ZibbleRaiders/Simulation/Configs/CharacterConfigs.h"
#include "ZibbleRaiders/Simulation/Configs/CombatConfigs.h"
#include "ZibbleRaiders/UI/Loadout/LoadoutScreens.h"
#include "ZibbleRaiders/UI/UIAudio.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::UI::Loadout {

using Items::ItemImplementers::CharacterClassImplementer;
using Items::ItemImplementers::CustomizeMenuItemImplementer;
using Items::ItemImplementers::WeaponImplementer;

namespace {

// Accepts a reference to a GameObject or to a component. For a component the whole owning object
// is switched, not just the component. An unset reference is ignored, so optional widgets need no
// check at the call site.
template <class T>
void SetShown(const Zr::Engine::Ref<T>& ref, bool shown) {
  if (auto* target = ref.Get()) {
    // The test is made at compile time because a GameObject is switched directly, while a
    // component has to go through GetGameObject().
    if constexpr (std::is_same_v<T, Zr::Engine::GameObject>)
      target->SetActive(shown);
    else
      target->GetGameObject().SetActive(shown);
  }
}

// Needs a non-null item that carries an IDisplayDataComponent. Without a localization service the
// raw key is returned, so the label shows the key instead of staying blank.
std::string LocalizedName(Zr::Engine::Localization* localization, const IItemPtr& item) {
  std::shared_ptr<IDisplayDataComponent> display = item->GetComponent<IDisplayDataComponent>();
  const std::string& key = display->DisplayName();
  return localization ? localization->GetLocalizedString("General", key) : key;
}

// The cast keeps the numeric value, so both LoadoutType enums must give the same number to the
// same kind of item. Reordering one of them alone would make the new-item icons ask about the
// wrong kind.
Settings::LoadoutType ToSettings(LoadoutType type) { return static_cast<Settings::LoadoutType>(type); }

}  // namespace

// --- LoadoutClassButton -------------------------------------------------------------------------

const IItemPtr& LoadoutClassButton::ClassItem() {
  // Looked up on first use and then kept, so a successful lookup is not repeated. The result is
  // still null when the service or the id is missing or the lookup failed, and callers have to
  // allow for that.
  if (!m_classItem && m_itemService && !m_classDefId.empty()) {
    try {
      // The inventory's own item is preferred. GetItem covers a class the player does not own, so
      // its button can still be selected and LoadoutWindow can preview it.
      if (!m_itemService->TryGetInventoryItem<CharacterClassImplementer>(m_classDefId, m_classItem))
        m_classItem = m_itemService->GetItem<CharacterClassImplementer>(m_classDefId);
    } catch (const Zr::Exception&) {
      // The menu's graph is built before the inventory arrives: looked up again when needed.
      m_classItem.reset();
    }
  }
  return m_classItem;
}

void LoadoutClassButton::SetVisuallySelected(bool selected) {
  if (auto* style = m_styleElement.Get()) style->EnableInClassList("class-tab-selected", selected);
}

void LoadoutClassButton::UpdateNewIcon() {
  SetShown(m_newIcon, m_newItemSettings && m_newItemSettings->HasNewItem(m_classDefId));
}

// The button does not mark itself as selected. The menu does that for the whole row, which also
// clears the previously selected button.
void LoadoutClassButton::OnClassButtonClicked() {
  if (auto* menu = m_mainMenu.Get()) menu->SelectClassAndRefresh(*this);
}

void LoadoutClassButton::Reflect(Zr::ClassBuilder<LoadoutClassButton>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.LoadoutClassButton")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&LoadoutClassButton::m_classDefId>("m_classDefId")
      .Field<&LoadoutClassButton::m_mainMenu>("m_mainMenu")
      .Field<&LoadoutClassButton::m_newIcon>("m_newIcon")
      .Field<&LoadoutClassButton::m_styleElement>("m_styleElement")
      .Inject<&LoadoutClassButton::m_itemService>("m_itemService")
      .Inject<&LoadoutClassButton::m_newItemSettings>("m_newItemSettings")
      .Method<&LoadoutClassButton::OnClassButtonClicked>("OnClassButtonClicked");
}

// --- LoadoutMainMenu ----------------------------------------------------------------------------

void LoadoutMainMenu::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                         const std::string&) {
  auto* provider = binding.ContextProvider();
  // Later methods use m_loadoutContext without a check, so a missing context has to stop the
  // screen here.
  if (!provider || !provider->TryGetContext(m_loadoutContext))
    throw Zr::AssertionFailedException("Unable to retrieve ILoadoutContext");
  SelectFirstClass();
}

// Keeps an existing selection and otherwise takes the first button, in list order, whose item can
// be found. It runs at initialization and again on entry, because the first attempt may come
// before the items are available and find nothing.
void LoadoutMainMenu::SelectFirstClass() {
  if (m_loadoutContext->SelectedClassItem()) return;
  for (auto& ref : m_classButtons)
    if (auto* button = ref.Get())
      if (const auto& item = button->ClassItem()) {
        m_loadoutContext->SetSelectedClassItem(item);
        return;
      }
}

void LoadoutMainMenu::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  SelectFirstClass();
  for (auto& ref : m_classButtons)
    if (auto* button = ref.Get()) button->UpdateNewIcon();
  // Applies the current selection to the button styles and the name label. The sound is off
  // because entering the menu is not a click on a class.
  SetSelectedClass(m_loadoutContext->SelectedClassItem(), false);
  // Dropping any earlier subscription first means that entering twice without an exit leaves one
  // handler, not two.
  Unsubscribe();
  if (m_newItemSettings) {
    m_newItemSettings->NewItemsUpdated() +=
        Zr::Delegate<void()>::Bind<&LoadoutMainMenu::OnNewItemsUpdated>(this);
    m_subscribed = true;
  }
  if (m_analytics) m_analytics->MenuNavigation("LoadoutMainMenu");
}

void LoadoutMainMenu::OnStateExit(Kelvora::HSM::IExitPoint*) { Unsubscribe(); }
void LoadoutMainMenu::OnDestroy() { Unsubscribe(); }

// Can be called repeatedly: the flag makes a second call do nothing, as when OnDestroy follows
// OnStateExit. The delegate is rebuilt from the same method and object as in OnStateEntered, so
// the two Bind expressions must stay identical.
void LoadoutMainMenu::Unsubscribe() {
  if (m_subscribed && m_newItemSettings)
    m_newItemSettings->NewItemsUpdated() -=
        Zr::Delegate<void()>::Bind<&LoadoutMainMenu::OnNewItemsUpdated>(this);
  m_subscribed = false;
}

void LoadoutMainMenu::OnNewItemsUpdated() {
  for (auto& ref : m_classButtons)
    if (auto* button = ref.Get()) button->UpdateNewIcon();
}

// The context is updated even for a null item, but the method then returns, leaving the button
// styles and the name label as they were.
void LoadoutMainMenu::SetSelectedClass(const IItemPtr& selectedClassItem, bool playSound) {
  m_loadoutContext->SetSelectedClassItem(selectedClassItem);
  if (!selectedClassItem) return;
  // The comparison is between item handles, not item ids. ClassItem() returns the same kept handle
  // on later calls, so a class chosen through its button matches that button. Every button is
  // visited, so the old highlight is removed in the same pass.
  for (auto& ref : m_classButtons)
    if (auto* button = ref.Get()) button->SetVisuallySelected(button->ClassItem() == selectedClassItem);
  if (auto* text = m_characterDisplayName.Get())
    text->SetText(LocalizedName(m_localization.get(), selectedClassItem));
  if (playSound && m_audio && !m_switchClassAudio.empty()) m_audio->PlayUIAudioEvent(m_switchClassAudio);
}

// The selection is stored before the state exits through "Class", so whatever is entered next
// already reads the new class from the context.
void LoadoutMainMenu::SelectClassAndRefresh(LoadoutClassButton& button) {
  SetSelectedClass(button.ClassItem(), true);
  OnExitState("Class");
}

void LoadoutMainMenu::Reflect(Zr::ClassBuilder<LoadoutMainMenu>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.LoadoutMainMenu")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&LoadoutMainMenu::m_switchClassAudio>("m_switchClassAudio")
      .Field<&LoadoutMainMenu::m_classButtons>("m_classButtons")
      .Field<&LoadoutMainMenu::m_characterDisplayName>("m_characterDisplayName")
      .Inject<&LoadoutMainMenu::m_audio>("m_audio")
      .Inject<&LoadoutMainMenu::m_itemService>("m_itemService")
      .Inject<&LoadoutMainMenu::m_newItemSettings>("m_newItemSettings")
      .Inject<&LoadoutMainMenu::m_analytics>("m_analytics")
      .Inject<&LoadoutMainMenu::m_localization>("m_localization");
}

// --- LoadoutColorButton, RequiredClassInfo -------------------------------------------------------

void LoadoutColorButton::SetSelected(bool selected) {
  m_selected = selected;
  if (auto* style = m_styleElement.Get()) style->EnableInClassList("color-selected", selected);
}

// Passes only the team id on. LoadoutWindow answers by calling SetSelected on all its colour
// buttons, this one included, so exactly those with the chosen id end up highlighted.
void LoadoutColorButton::OnClick() {
  if (auto* window = m_loadoutWindow.Get()) window->SetSelectedPreviewTeam(m_teamId);
}

void LoadoutColorButton::Reflect(Zr::ClassBuilder<LoadoutColorButton>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.LoadoutColorButton")
      .Base<Zr::Engine::Behaviour>()
      .Field<&LoadoutColorButton::m_loadoutWindow>("m_loadoutWindow")
      .Field<&LoadoutColorButton::m_teamId>("m_teamId")
      .Field<&LoadoutColorButton::m_styleElement>("m_styleElement")
      .Method<&LoadoutColorButton::OnClick>("OnClick");
}

// A null class item clears the text. LoadoutWindow calls this only when the selected class is not
// in the inventory, and has already made the object visible by then.
void RequiredClassInfo::Init(const IItemPtr& classItem, HSM::Store::IPurchasingContext&,
                             ZibbleRoad::ZibbleRoadContext&) {
  if (auto* text = m_text.Get()) text->SetText(classItem ? "Unlock on the ZibbleRoad" : "");
}

void RequiredClassInfo::Reflect(Zr::ClassBuilder<RequiredClassInfo>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.RequiredClassInfo")
      .Base<Zr::Engine::Behaviour>()
      .Field<&RequiredClassInfo::m_text>("m_text");
}

// --- LoadoutWindow ------------------------------------------------------------------------------

void LoadoutWindow::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                       const std::string&) {
  // All three contexts are mandatory. UpdateCharacterModel dereferences the purchasing and
  // ZibbleRoad contexts without testing them, which is sound only because a missing one throws
  // here.
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_loadoutContext))
    throw Zr::AssertionFailedException("Unable to retrieve ILoadoutContext");
  if (!provider->TryGetContext(m_purchasingContext))
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  if (!provider->TryGetContext(m_zibbleRoadContext))
    throw Zr::AssertionFailedException("Unable to retrieve m_zibbleRoadContext");
}

// Rebuilds everything that depends on the selected class or tab, since both may have changed in
// another state while this window was not active.
void LoadoutWindow::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  UpdateCharacterModel();
  UpdateTabVisuals();
  // Without the utility service team 1 is assumed. UpdateCharacterModel uses the same fallback,
  // and the two must agree or the highlighted colour button would differ from the model's colour.
  UpdateColorButtons(m_zrUtility ? m_zrUtility->GetLoadoutTeamIndex() : 1);
  UpdateNewIcon(LoadoutType::Weapon);
  UpdateNewIcon(LoadoutType::Utility);
  UpdateNewIcon(LoadoutType::Hat);
  Unsubscribe();
  if (m_newItemSettings) {
    m_newItemSettings->NewItemsUpdated() +=
        Zr::Delegate<void()>::Bind<&LoadoutWindow::OnNewItemsUpdated>(this);
    m_subscribed = true;
  }
}

void LoadoutWindow::OnStateExit(Kelvora::HSM::IExitPoint*) { Unsubscribe(); }
void LoadoutWindow::OnDestroy() { Unsubscribe(); }

void LoadoutWindow::Unsubscribe() {
  if (m_subscribed && m_newItemSettings)
    m_newItemSettings->NewItemsUpdated() -=
        Zr::Delegate<void()>::Bind<&LoadoutWindow::OnNewItemsUpdated>(this);
  m_subscribed = false;
}

void LoadoutWindow::OnNewItemsUpdated() { UpdateNewIcon(m_loadoutContext->SelectedTab()); }

// Shows or hides one tab's new-item icon for the selected class. With no class selected, or no
// settings service, the icon is hidden.
void LoadoutWindow::UpdateNewIcon(LoadoutType type) {
  const IItemPtr classItem = m_loadoutContext->SelectedClassItem();
  // Weapon uses icon 0 and Utility icon 1, while Hat, ShoulderPads and Outfit share icon 2, just
  // as they share one cosmetics tab. The order of m_newIcons therefore has to be weapons,
  // utilities, cosmetics.
  const int index =
      type == LoadoutType::Weapon                                                                    ? 0
      : type == LoadoutType::Utility                                                                 ? 1
      : type == LoadoutType::Hat || type == LoadoutType::ShoulderPads || type == LoadoutType::Outfit ? 2
                                                                                                     : -1;
  if (index < 0) throw Zr::AssertionFailedException("Unhandled LoadoutProperty!");
  // A shorter icon list is allowed: with two icons assigned, the cosmetics index 2 is simply
  // skipped. An unhandled type, in contrast, has already thrown above.
  if (index >= static_cast<int>(m_newIcons.size())) return;
  SetShown(m_newIcons[index], classItem && m_newItemSettings &&
                                  m_newItemSettings->HasNewItem(classItem->ItemId(), ToSettings(type)));
}

void LoadoutWindow::UpdateTabVisuals() {
  const LoadoutType tab = m_loadoutContext->SelectedTab();
  auto mark = [](const Zr::Engine::Ref<StyleSystem::UIStyleElement>& button, bool selected) {
    if (auto* b = button.Get()) b->EnableInClassList("gear-tab-selected", selected);
  };
  mark(m_weaponsButton, tab == LoadoutType::Weapon);
  mark(m_utilitiesButton, tab == LoadoutType::Utility);
  mark(m_cosmeticsButton,
       tab == LoadoutType::Hat || tab == LoadoutType::ShoulderPads || tab == LoadoutType::Outfit);
}

// Translates a tab name into a LoadoutType and stores it in the shared context. The names are
// matched exactly, including case, and an unknown one throws before anything is changed.
void LoadoutWindow::SetSelectedProperty(const std::string& propertyName) {
  LoadoutType tab;
  if (propertyName == "Weapon") {
    tab = LoadoutType::Weapon;
  } else if (propertyName == "Utility") {
    tab = LoadoutType::Utility;
  } else if (propertyName == "Cosmetics") {
    const LoadoutType current = m_loadoutContext->SelectedTab();
    // Cosmetics stands for three types, so choosing it again keeps the current one. With
    // ShoulderPads selected nothing changes, whereas coming from Weapon the tab becomes Hat.
    if (current == LoadoutType::Hat || current == LoadoutType::ShoulderPads || current == LoadoutType::Outfit)
      return;
    tab = LoadoutType::Hat;
  } else {
    throw Zr::AssertionFailedException("Cannot set selected property \"" + propertyName + "\"!");
  }
  m_loadoutContext->SetSelectedTab(tab);
  UpdateTabVisuals();
}

// Unlike SetSelectedProperty, this also leaves the state through "Tab". The exit happens even when
// Cosmetics was already selected, but not for an unknown name, because the exception comes first.
void LoadoutWindow::SelectTab(const std::string& propertyName) {
  SetSelectedProperty(propertyName);
  OnExitState("Tab");
}

void LoadoutWindow::UpdateColorButtons(std::int32_t teamId) {
  for (auto& ref : m_loadoutColorButtons)
    if (auto* button = ref.Get()) button->SetSelected(button->TeamId() == teamId);
}

// The team index is stored as well as shown, so the next UpdateCharacterModel colours the model
// the same way. The existing preview is only recoloured here, with no need to build its loadout
// again.
void LoadoutWindow::SetSelectedPreviewTeam(std::int32_t teamId) {
  if (m_zrUtility) m_zrUtility->SetLoadoutTeamIndex(teamId);
  UpdateColorButtons(teamId);
  if (m_characterPreview && m_teamColors)
    m_characterPreview->SetTeamColor(m_teamColors->GetMainColor(teamId));
  if (m_audio && !m_previewTeamAudio.empty()) m_audio->PlayUIAudioEvent(m_previewTeamAudio);
}

// Gathers the class config, gear and colour, hands them to the preview, then shows or hides the
// unlock note. With no class selected it returns at once and leaves the previous model and note
// untouched.
void LoadoutWindow::UpdateCharacterModel() {
  const IItemPtr classItem = m_loadoutContext->SelectedClassItem();
  if (!classItem) return;
  auto config = classItem->GetComponent<IClassConfigComponent>();
  auto* image = m_characterRenderImage.Get();
  // The render scene is created once and reused for later classes, which are applied through
  // Initialize. Only the class shown first decides whether the scene is made from a ModelPreview
  // or without one.
  if (!m_characterPreview && image) {
    std::shared_ptr<IModelPreviewComponent> preview;
    m_characterPreview = classItem->TryGetComponent(preview)
                             ? image->CreateDynamicRenderScene(preview->ModelPreview())
                             : image->CreateDynamicRenderScene();
  }
  const auto loadout = Items::ClassLoadout::Get(classItem->ItemId());
  WeaponConfigReference weapon;
  const auto& assets = Settings::SimulationAssets::Configs();
  // Start from the class's default weapon, so a class with nothing equipped still holds something.
  // If the config or its default is not found, the reference stays in its initial state.
  if (const auto* classConfig = assets.Find<Simulation::ClassConfig>(config->ClassConfig().Id))
    if (const auto* w = Utils::Extensions::ExtensionMethods::GetDefaultWeaponConfig(*classConfig, assets))
      weapon.Id = w->Id;
  // A saved weapon replaces the default only if its item exists and has a weapon config. In any
  // other case the default chosen above remains.
  if (auto id = loadout.Weapon.Value(); id && !id->empty()) {
    std::shared_ptr<IWeaponConfigComponent> weaponConfig;
    if (auto item = m_itemService->GetItem<WeaponImplementer>(*id);
        item && item->TryGetComponent(weaponConfig))
      weapon = weaponConfig->WeaponConfig();
  }
  WeaponConfigReference utility;
  // A utility has no class default, so the reference keeps its initial state unless one is saved.
  // It must also be in the inventory: a saved utility that the player does not own is not shown.
  if (auto id = loadout.Utility.Value(); id && !id->empty()) {
    IItemPtr owned;
    std::shared_ptr<IWeaponConfigComponent> utilityConfig;
    if (m_itemService->TryGetInventoryItem<WeaponImplementer>(*id, owned))
      if (auto item = m_itemService->GetItem<WeaponImplementer>(*id);
          item && item->TryGetComponent(utilityConfig))
        utility = utilityConfig->WeaponConfig();
  }
  const std::string hat = Extensions::GetCosmeticItemTemplate(*m_itemService, loadout.Hat.Value());
  const std::string shoulders =
      Extensions::GetCosmeticItemTemplate(*m_itemService, loadout.ShoulderPads.Value());
  const std::string outfit = Extensions::GetCosmeticItemTemplate(*m_itemService, loadout.Outfit.Value());
  // There is no preview if no render image is assigned. The ownership check below still has to run
  // then, which is why this is a condition and not an early return.
  if (m_characterPreview) {
    const glm::vec4 color =
        m_teamColors ? m_teamColors->GetMainColor(m_zrUtility ? m_zrUtility->GetLoadoutTeamIndex() : 1)
                     : glm::vec4(1.f);
    m_characterPreview->Initialize(config->ClassConfig(), weapon, utility, hat, shoulders, outfit, color);
    m_characterPreview->StartRendering();
  }
  IItemPtr ownedClass;
  // Only the return value matters here; ownedClass is there because the call needs somewhere to
  // put the item.
  const bool owned =
      m_itemService->TryGetInventoryItem<CharacterClassImplementer>(classItem->ItemId(), ownedClass);
  SetShown(m_requiredClassInfo, !owned);
  if (!owned)
    if (auto* info = m_requiredClassInfo.Get())
      info->Init(classItem, *m_purchasingContext, *m_zibbleRoadContext);
}

void LoadoutWindow::Reflect(Zr::ClassBuilder<LoadoutWindow>& c) {
  // The loadout, purchasing and ZibbleRoad contexts are absent from this list because they come
  // from the state binding in OnStateInitialized, not from injection.
  c.Name("ZibbleRaiders.UI.Loadout.LoadoutWindow")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&LoadoutWindow::m_previewTeamAudio>("m_previewTeamAudio")
      .Field<&LoadoutWindow::m_weaponsButton>("m_weaponsButton")
      .Field<&LoadoutWindow::m_utilitiesButton>("m_utilitiesButton")
      .Field<&LoadoutWindow::m_cosmeticsButton>("m_cosmeticsButton")
      .Field<&LoadoutWindow::m_characterRenderImage>("m_characterRenderImage")
      .Field<&LoadoutWindow::m_loadoutColorButtons>("m_loadoutColorButtons")
      .Field<&LoadoutWindow::m_requiredClassInfo>("m_requiredClassInfo")
      .Field<&LoadoutWindow::m_newIcons>("m_newIcons")
      .Inject<&LoadoutWindow::m_audio>("m_audio")
      .Inject<&LoadoutWindow::m_teamColors>("m_teamColors")
      .Inject<&LoadoutWindow::m_itemService>("m_itemService")
      .Inject<&LoadoutWindow::m_newItemSettings>("m_newItemSettings")
      .Inject<&LoadoutWindow::m_zrUtility>("m_zrUtility")
      .Method<&LoadoutWindow::SetSelectedProperty>("SetSelectedProperty")
      .Method<&LoadoutWindow::SelectTab>("SelectTab");
}

// --- NewItemBadge -------------------------------------------------------------------------------

void NewItemBadge::Start() {
  // Both services are required before subscribing, because OnDestroy and OnInventoryUpdated use
  // them unchecked. The flag prevents a second subscription and records that there is one to undo.
  if (m_itemService && m_newItemSettings && !m_subscribed) {
    m_itemService->SubscribeInventoryUpdated(
        Items::Client::Engine::InventoryChangedHandler::Bind<&NewItemBadge::OnInventoryUpdated>(this));
    m_newItemSettings->NewItemsUpdated() += Zr::Delegate<void()>::Bind<&NewItemBadge::Refresh>(this);
    m_subscribed = true;
  }
  // Sets the indicator straight away, since no event may arrive for some time. It also hides the
  // indicator when a service is missing.
  Refresh();
}

void NewItemBadge::OnDestroy() {
  if (!m_subscribed) return;
  m_itemService->UnsubscribeInventoryUpdated(
      Items::Client::Engine::InventoryChangedHandler::Bind<&NewItemBadge::OnInventoryUpdated>(this));
  m_newItemSettings->NewItemsUpdated() -= Zr::Delegate<void()>::Bind<&NewItemBadge::Refresh>(this);
  m_subscribed = false;
}

// Does not touch the indicator itself. Refresh listens to NewItemsUpdated and redraws it from
// there.
void NewItemBadge::OnInventoryUpdated() { m_newItemSettings->UpdateItems(); }

// Starting from false means that missing settings or a failed query hide the indicator.
void NewItemBadge::Refresh() {
  bool hasNew = false;
  try {
    hasNew = m_newItemSettings && m_newItemSettings->HasNewItem();
  } catch (const Zr::Exception&) {
    // The menu can show before the inventory has arrived; its update refreshes the badge.
  }
  SetShown(m_indicator, hasNew);
}

void NewItemBadge::Reflect(Zr::ClassBuilder<NewItemBadge>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.NewItemBadge")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&NewItemBadge::m_indicator>("m_indicator")
      .Inject<&NewItemBadge::m_itemService>("m_itemService")
      .Inject<&NewItemBadge::m_newItemSettings>("m_newItemSettings");
}

// --- ItemEquipButton ----------------------------------------------------------------------------

bool ItemEquipButton::Initialize(const std::string& itemId) {
  IItemPtr owned;
  if (!m_itemService || !m_itemService->TryGetInventoryItem<CustomizeMenuItemImplementer>(itemId, owned)) {
    // Forgetting the old item matters when a button is reused: UpdateIsSelected and
    // OnButtonClicked both ignore a button without one.
    m_item.reset();
    GetGameObject().SetActive(false);
    return false;
  }
  m_item = m_itemService->GetItem<CustomizeMenuItemImplementer>(itemId);
  if (auto* text = m_nameText.Get()) text->SetText(LocalizedName(m_localization.get(), m_item));
  std::shared_ptr<IModelPreviewComponent> preview;
  if (auto* image = m_renderScene.Get(); image && m_item->TryGetComponent(preview)) {
    std::optional<glm::vec4> color;
    // The colour stays unset without a team colour service, which is why it is optional. With the
    // service but no LocalTeamId callback, team 0 is used.
    if (m_teamColors) color = m_teamColors->GetMainColor(LocalTeamId ? LocalTeamId() : 0);
    image->SetStaticRenderScene(preview->ModelPreview(), color);
  }
  return true;
}

void ItemEquipButton::SetSelected(bool enable) {
  m_selected = enable;
  auto set = [enable](const Zr::Engine::Ref<StyleSystem::UIStyleElement>& element, const char* name) {
    if (auto* e = element.Get()) e->EnableInClassList(name, enable);
  };
  set(m_checkMark, "loadout-item-card-checkmark");
  set(m_mainStyleElement, "equip-selected-size");
  set(m_squareStyleElement, "equip-selected-highlight");
  set(m_wideBoxStyleElement, "equip-selected-highlight");
}

void ItemEquipButton::UpdateIsSelected(const std::string& classItemId) {
  // A hidden button keeps its last selected state, so a button must be activated before this is
  // called for the result to count.
  if (!GetGameObject().ActiveInHierarchy() || !m_item) return;
  // The popup customises one class: another class's equipped item is not selected here.
  SetSelected(Items::ClassLoadout::Get(classItemId).IsItemEquipped(m_item->ItemId()));
}

void ItemEquipButton::Reflect(Zr::ClassBuilder<ItemEquipButton>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.ItemEquipButton")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&ItemEquipButton::m_nameText>("m_nameText")
      .Field<&ItemEquipButton::m_renderScene>("m_renderScene")
      .Field<&ItemEquipButton::m_checkMark>("m_checkMark")
      .Field<&ItemEquipButton::m_mainStyleElement>("m_mainStyleElement")
      .Field<&ItemEquipButton::m_squareStyleElement>("m_squareStyleElement")
      .Field<&ItemEquipButton::m_wideBoxStyleElement>("m_wideBoxStyleElement")
      .Field<&ItemEquipButton::m_button>("m_button")
      .Inject<&ItemEquipButton::m_itemService>("m_itemService")
      .Inject<&ItemEquipButton::m_teamColors>("m_teamColors")
      .Inject<&ItemEquipButton::m_localization>("m_localization");
}

// --- CustomizeClassPopup ------------------------------------------------------------------------

void CustomizeClassPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                             const std::string&) {
  auto* provider = binding.ContextProvider();
  // A missing context is only logged here, so OnStateEntered tests for it again before using it.
  if (!provider || !provider->TryGetContext(m_loadoutContext))
    Zr::LogError("Unable to retrieve ILoadoutContext");
}

void CustomizeClassPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  // The template is only a source for copies. It is hidden before the early returns so that it
  // does not appear as an extra card when they are taken.
  SetShown(m_itemEquipButtonTemplate, false);
  if (!m_loadoutContext || !m_loadoutContext->SelectedClassItem()) {
    Zr::LogError("Unable to retrieve ILoadoutContext");
    return;
  }
  IItemPtr classItem;
  if (!m_itemService->TryGetInventoryItem<Items::ItemImplementers::LoadoutImplementer>(
          m_loadoutContext->SelectedClassItem()->ItemId(), classItem)) {
    // A class not owned has nothing to customise: no buttons rather than a failed screen.
    Zr::LogError("The class " + m_loadoutContext->SelectedClassItem()->ItemId() + " is not owned");
    // Buttons are kept between visits, so without this the cards of the class shown earlier would
    // remain.
    DisableEquipButtons();
    return;
  }
  std::shared_ptr<IDisplayDataComponent> display;
  if (classItem->TryGetComponent(display))
    if (auto* text = m_classText.Get()) text->SetText(LocalizedName(m_localization.get(), classItem));
  std::shared_ptr<ISupportedClassesComponent> classes;
  if (classItem->TryGetComponent(classes))
    if (auto* icon = m_classIcon.Get()) icon->SetSprite(classes->SupportedClassesIcon());
  // PopulateEquipButtons touches only as many slots as there are items. If the last class had five
  // weapons and this one has three, slots 3 and 4 would otherwise still show old cards.
  DisableEquipButtons();
  const ClassFlags cls = ClassOfClassItem(classItem, "The class item has no IClassConfigComponent");
  PopulateEquipButtons(m_zrUtility->GetOwnedClassWeapons(cls), true);
  PopulateEquipButtons(m_zrUtility->GetOwnedClassUtilities(cls), false);
  // Has to follow both PopulateEquipButtons calls, because UpdateIsSelected skips buttons that are
  // not yet active.
  RefreshEquipButtons();
}

// Clears hidden buttons too, which a refresh would skip, so a reused card does not come back with
// an old highlight.
void CustomizeClassPopup::OnStateExit(Kelvora::HSM::IExitPoint*) { UnselectAllButtons(); }

void CustomizeClassPopup::PopulateEquipButtons(const std::vector<IItemPtr>& items, bool weapons) {
  PopulateEquipButtons(items, weapons ? m_weaponButtons : m_utilityButtons,
                       weapons ? m_weaponRoot.Get() : m_utilityRoot.Get());
}

// Puts item i on button i, reusing existing buttons and creating the rest. With two buttons and
// three items, slots 0 and 1 are rebound and slot 2 is created and appended.
void CustomizeClassPopup::PopulateEquipButtons(const std::vector<IItemPtr>& items,
                                               std::vector<Zr::Engine::Ref<ItemEquipButton>>& buttons,
                                               Zr::Engine::Transform* parent) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    ItemEquipButton* button = i < buttons.size() ? buttons[i].Get() : nullptr;
    if (!button) {
      auto* prototype = m_itemEquipButtonTemplate.Get();
      // No copy can be made without the template or the engine, so filling stops at this item;
      // buttons already handled stay as they are.
      if (!prototype || !m_engine) return;
      auto& object = m_engine->Instantiate(prototype->GetGameObject(), parent);
      button = object.GetComponent<ItemEquipButton>();
      // The click handler is added only at creation, so reusing the button does not stack
      // handlers. It captures the button rather than the item, so a click equips whatever the
      // button currently shows. Both the popup and the button must still exist when it runs.
      if (auto* control = button->m_button.Get())
        control->OnClick().Add(Zr::Delegate<void()>([this, button] { OnButtonClicked(*button); }));
      // A slot whose button no longer exists is refilled in place, which keeps the button index
      // equal to the item index.
      if (i < buttons.size())
        buttons[i] = button;
      else
        buttons.emplace_back(button);
    }
    // A button whose item is not owned stays hidden rather than showing its last item.
    if (button->Initialize(items[i]->ItemId())) button->GetGameObject().SetActive(true);
  }
}

void CustomizeClassPopup::RefreshEquipButtons() {
  const std::string classId = m_loadoutContext && m_loadoutContext->SelectedClassItem()
                                  ? m_loadoutContext->SelectedClassItem()->ItemId()
                                  : "";
  for (auto* list : {&m_weaponButtons, &m_utilityButtons})
    for (auto& ref : *list)
      if (auto* button = ref.Get()) button->UpdateIsSelected(classId);
}

void CustomizeClassPopup::UnselectAllButtons() {
  for (auto* list : {&m_weaponButtons, &m_utilityButtons})
    for (auto& ref : *list)
      if (auto* button = ref.Get()) button->SetSelected(false);
}

// Only hides the buttons. They stay in their lists for PopulateEquipButtons to reuse.
void CustomizeClassPopup::DisableEquipButtons() {
  for (auto* list : {&m_weaponButtons, &m_utilityButtons})
    for (auto& ref : *list) SetShown(ref, false);
}

void CustomizeClassPopup::OnButtonClicked(ItemEquipButton& button) {
  if (!m_loadoutContext || !m_loadoutContext->SelectedClassItem() || !button.Item()) return;
  const auto loadout = Items::ClassLoadout::Get(m_loadoutContext->SelectedClassItem()->ItemId());
  // The id's prefix chooses the slot: rfind with position 0 matches only at the start of the
  // string. An id beginning with "item.utility" is saved as the utility, and any other id as the
  // weapon.
  const std::string& id = button.Item()->ItemId();
  (id.rfind("item.utility", 0) == 0 ? loadout.Utility : loadout.Weapon).SetValue(id);
  // Every button is checked again, not just the clicked one, so the card equipped before loses its
  // mark. The binder is told last, when the loadout already holds the new item.
  RefreshEquipButtons();
  if (auto* binder = m_buttonBinder.Get()) binder->OnButtonClickedEvent();
}

void CustomizeClassPopup::Reflect(Zr::ClassBuilder<CustomizeClassPopup>& c) {
  // The two button lists are not registered here, because PopulateEquipButtons fills them at run
  // time from the template.
  c.Name("ZibbleRaiders.UI.Loadout.CustomizeClassPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&CustomizeClassPopup::m_classIcon>("m_classIcon")
      .Field<&CustomizeClassPopup::m_classText>("m_classText")
      .Field<&CustomizeClassPopup::m_weaponRoot>("m_weaponRoot")
      .Field<&CustomizeClassPopup::m_utilityRoot>("m_utilityRoot")
      .Field<&CustomizeClassPopup::m_itemEquipButtonTemplate>("m_itemEquipButtonTemplate")
      .Field<&CustomizeClassPopup::m_buttonBinder>("m_buttonBinder")
      .Inject<&CustomizeClassPopup::m_itemService>("m_itemService")
      .Inject<&CustomizeClassPopup::m_engine>("m_engine")
      .Inject<&CustomizeClassPopup::m_zrUtility>("m_zrUtility")
      .Inject<&CustomizeClassPopup::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI::Loadout
