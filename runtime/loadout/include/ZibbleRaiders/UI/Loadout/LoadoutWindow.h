/*
 * Declares the behaviours that pick a class, show its character and badge new items, plus the
 * popup that equips owned items. The menu, the window and the popup are state handlers: the state
 * machine drives them through their initialize, enter and exit hooks. The buttons and the badge
 * are plain behaviours living with their scene objects. Menu and class buttons refer to each
 * other, as do window and colour buttons, so a click on a child can reach its owner and the owner
 * can update its children. Menu, window and popup each keep an ILoadoutContext pointer beside
 * their injected services.
 */
#pragma once
// The screens around the loadout cards: the class tabs, the loadout window with the class's
// character in 3D, its team colour buttons and tabs, the road panel of a locked class; the
// new-item badge of the menus; the class customisation popup.
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/CommonStates/CommonStates.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Items/Client/Engine/Loadout/LoadoutContext.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"
#include "ZibbleRaiders/UI/Loadout/LoadoutCard.h"

namespace Kelvora::DependencyInjection {
// A forward declaration is enough for this and the similar ones below, because the header only
// holds these types by shared_ptr or takes them by reference. Code that calls into them has to
// include the full definition.
class IEngine;
}
namespace ZibbleRaiders::Managers {
class AnalyticsManager;
}
namespace ZibbleRaiders::Settings {
class INewItemSettings;
}
namespace ZibbleRaiders::UI {
class IUIAudio;
}
namespace ZibbleRaiders::UI::ZibbleRoad {
class ZibbleRoadContext;
}

namespace ZibbleRaiders::UI::Loadout {

// Declared ahead because the buttons hold a Ref to their owner while the owner, further down,
// holds a list of Refs to its buttons.
class LoadoutMainMenu;
class LoadoutWindow;

// Stands for one class, named by m_classDefId. The Ref to the menu is the way up: the menu's click
// method takes the button itself, so it can read the class from it without searching its list.
class LoadoutClassButton final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_classDefId;
  Zr::Engine::Ref<LoadoutMainMenu> m_mainMenu;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_newIcon;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_styleElement;

  // Not const, and Start calls it while dropping the result, so it is called for its effect as
  // well as for the item. It returns a reference; copy the pointer to keep the item longer than
  // the button.
  const IItemPtr& ClassItem();
  void SetVisuallySelected(bool selected);
  void UpdateNewIcon();
  void OnClassButtonClicked();
  // Fields and injected members are registered by name in Reflect, as ItemUiView::Reflect does. A
  // member added here stays unknown to the scene data and the injector until it is listed there
  // too.
  static void Reflect(Zr::ClassBuilder<LoadoutClassButton>& c);

  // Injected members are empty shared pointers until injection has run, so code that needs them
  // must not run from a constructor.
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;  // injected
  std::shared_ptr<Settings::INewItemSettings> m_newItemSettings;             // injected

 protected:
  void Start() override { ClassItem(); }

 private:
  IItemPtr m_classItem;
};

class LoadoutMainMenu final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                              public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_switchClassAudio;
  std::vector<Zr::Engine::Ref<LoadoutClassButton>> m_classButtons;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_characterDisplayName;

  // With playSound false the caller can change the class without the switch sound, which suits
  // selections that do not come from a click.
  void SetSelectedClass(const IItemPtr& selectedClassItem, bool playSound);
  // The class buttons' click: the class selected and the window shown again for it.
  void SelectClassAndRefresh(LoadoutClassButton& button);
  static void Reflect(Zr::ClassBuilder<LoadoutMainMenu>& c);

  std::shared_ptr<IUIAudio> m_audio;                                         // injected
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;  // injected
  std::shared_ptr<Settings::INewItemSettings> m_newItemSettings;             // injected
  std::shared_ptr<Managers::AnalyticsManager> m_analytics;                   // injected
  std::shared_ptr<Zr::Engine::Localization> m_localization;                  // injected

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;
  void OnDestroy() override;

 private:
  void OnNewItemsUpdated();
  // Exit and destroy can both follow a single state entry. m_subscribed says whether there is a
  // subscription to end, so whichever hook comes second must find nothing left to undo.
  void Unsubscribe();
  // The first class button's class when none is selected yet.
  void SelectFirstClass();
  // Not an injected member: it starts null and has to be obtained before a method can read or
  // write the selected class through it.
  std::shared_ptr<ILoadoutContext> m_loadoutContext;
  bool m_subscribed = false;
};

// Takes no injected services. Whatever a click needs beyond the team id has to come through the
// window it refers to.
class LoadoutColorButton final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<LoadoutWindow> m_loadoutWindow;
  std::int32_t m_teamId = 0;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_styleElement;
  std::int32_t TeamId() const noexcept { return m_teamId; }
  void SetSelected(bool selected);
  bool IsSelected() const noexcept { return m_selected; }
  void OnClick();
  static void Reflect(Zr::ClassBuilder<LoadoutColorButton>& c);

 private:
  bool m_selected = false;
};

// The road panel of a class not owned yet.
class RequiredClassInfo final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  // The panel's only field is its text, so neither the item nor the contexts are kept. They need
  // to live just for the call, and a change of class or road progress shows only after another
  // Init.
  void Init(const IItemPtr& classItem, HSM::Store::IPurchasingContext& purchasingContext,
            ZibbleRoad::ZibbleRoadContext& roadContext);
  static void Reflect(Zr::ClassBuilder<RequiredClassInfo>& c);
};

// Brings together the character preview, the tabs and the locked-class panel. It keeps the
// purchasing and road contexts itself because RequiredClassInfo::Init needs both and stores
// neither.
class LoadoutWindow final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                            public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_previewTeamAudio;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_weaponsButton;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_utilitiesButton;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_cosmeticsButton;
  Zr::Engine::Ref<UIRenderSceneImage> m_characterRenderImage;
  std::vector<Zr::Engine::Ref<LoadoutColorButton>> m_loadoutColorButtons;
  Zr::Engine::Ref<RequiredClassInfo> m_requiredClassInfo;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_newIcons;

  void SetSelectedProperty(const std::string& propertyName);
  // The tab buttons: the tab chosen and the card screen of it shown.
  void SelectTab(const std::string& propertyName);
  void SetSelectedPreviewTeam(std::int32_t teamId);
  void UpdateCharacterModel();
  // Gives out the member by reference, without adding an owner. It is null until a preview exists,
  // and a caller that keeps the preview must copy the pointer.
  const std::shared_ptr<ICharacterPreview>& CharacterPreview() const noexcept { return m_characterPreview; }
  static void Reflect(Zr::ClassBuilder<LoadoutWindow>& c);

  std::shared_ptr<IUIAudio> m_audio;                                         // injected
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;                // injected
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;  // injected
  std::shared_ptr<Settings::INewItemSettings> m_newItemSettings;             // injected
  std::shared_ptr<ZrUtility> m_zrUtility;                                    // injected

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;
  void OnDestroy() override;

 private:
  void UpdateTabVisuals();
  void UpdateColorButtons(std::int32_t teamId);
  void UpdateNewIcon(LoadoutType type);
  void OnNewItemsUpdated();
  void Unsubscribe();
  // A strong pointer: while it is set, the preview stays alive even if the image showing it lets
  // go of its own. Clear it when the scene should end.
  std::shared_ptr<ICharacterPreview> m_characterPreview;
  std::shared_ptr<ILoadoutContext> m_loadoutContext;
  std::shared_ptr<HSM::Store::IPurchasingContext> m_purchasingContext;
  std::shared_ptr<ZibbleRoad::ZibbleRoadContext> m_zibbleRoadContext;
  bool m_subscribed = false;
};

// Shown while anything is new in the loadout.
class NewItemBadge final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_indicator;
  static void Reflect(Zr::ClassBuilder<NewItemBadge>& c);

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;  // injected
  std::shared_ptr<Settings::INewItemSettings> m_newItemSettings;             // injected

 protected:
  // The badge is not bound to a state, so Start and OnDestroy frame its lifetime instead of state
  // entry and exit.
  void Start() override;
  void OnDestroy() override;

 private:
  void OnInventoryUpdated();
  void Refresh();
  bool m_subscribed = false;
};

// One owned weapon or utility of the class customisation popup.
class ItemEquipButton final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;
  Zr::Engine::Ref<UIRenderSceneImage> m_renderScene;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_checkMark;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_mainStyleElement;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_squareStyleElement;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_wideBoxStyleElement;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_button;

  // False (and the button hidden) for an item that is not owned.
  bool Initialize(const std::string& itemId);
  // Sets the look from the caller's choice, while UpdateIsSelected derives it from a class
  // loadout. Use the latter after the loadout itself has changed.
  void SetSelected(bool enable);
  bool IsSelected() const noexcept { return m_selected; }
  // Selected when the given class loadout holds the item.
  void UpdateIsSelected(const std::string& classItemId);
  const IItemPtr& Item() const noexcept { return m_item; }
  static void Reflect(Zr::ClassBuilder<ItemEquipButton>& c);

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;  // injected
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;                // injected
  std::shared_ptr<Zr::Engine::Localization> m_localization;                  // injected
  // The local player's match team for the previews; none outside a match (team 0).
  std::function<std::int32_t()> LocalTeamId;

 private:
  IItemPtr m_item;
  bool m_selected = false;
};

// Keeps weapon and utility buttons in two separate lists, each with its own root, both made from
// one template. Unlike the menu and the window it has no subscription flag and no OnDestroy
// override.
class CustomizeClassPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                                  public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_classIcon;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_classText;
  Zr::Engine::Ref<Zr::Engine::Transform> m_weaponRoot;
  Zr::Engine::Ref<Zr::Engine::Transform> m_utilityRoot;
  Zr::Engine::Ref<ItemEquipButton> m_itemEquipButtonTemplate;
  Zr::Engine::Ref<Kelvora::HSM::CommonStates::HSMButtonBinder> m_buttonBinder;

  // ItemEquipButton has no link back to the popup, so the clicked button is passed in. One handler
  // can serve both lists, since Item() tells what was chosen.
  void OnButtonClicked(ItemEquipButton& button);
  // Fills the weapon (or utility) buttons with these items; buttons beyond them stay hidden.
  void PopulateEquipButtons(const std::vector<IItemPtr>& items, bool weapons);
  void RefreshEquipButtons();
  void UnselectAllButtons();
  void DisableEquipButtons();
  // Counts hidden buttons too, so its size is not the number of owned weapons. If five were filled
  // before and three are filled now, the list still holds five, with the last two hidden.
  const std::vector<Zr::Engine::Ref<ItemEquipButton>>& WeaponButtons() const noexcept {
    return m_weaponButtons;
  }
  const std::vector<Zr::Engine::Ref<ItemEquipButton>>& UtilityButtons() const noexcept {
    return m_utilityButtons;
  }
  static void Reflect(Zr::ClassBuilder<CustomizeClassPopup>& c);

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;  // injected
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;           // injected
  std::shared_ptr<ZrUtility> m_zrUtility;                                    // injected
  std::shared_ptr<Zr::Engine::Localization> m_localization;                  // injected

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  // Does the filling for either kind. The list comes by non-const reference so it can grow in
  // place, and `parent` is the root its buttons belong under; list and parent must be of the same
  // kind.
  void PopulateEquipButtons(const std::vector<IItemPtr>& items,
                            std::vector<Zr::Engine::Ref<ItemEquipButton>>& buttons,
                            Zr::Engine::Transform* parent);
  // Kept between openings and reused, so a button's position says nothing lasting about its item.
  // Read Item() instead.
  std::vector<Zr::Engine::Ref<ItemEquipButton>> m_weaponButtons;
  std::vector<Zr::Engine::Ref<ItemEquipButton>> m_utilityButtons;
  std::shared_ptr<ILoadoutContext> m_loadoutContext;
};

}  // namespace ZibbleRaiders::UI::Loadout
