#pragma once
// The in-match class picker: one button per class with its equipped weapon and utility, a lock
// for classes not owned, and the spawn that sends the chosen class and loadout for every local
// player slot. The state graph shows it whenever the match forces no class.
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The state-machine headers first: they name the engine as "Engine::" from inside namespace
// Kelvora, which Kelvora::Engine (the entity store) would take over.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Engine/Ref.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Items/Client/Engine/IItem.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <Zr/Delegate.h>

namespace Zr::Engine {
class Localization;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}
namespace ZibbleRaiders::Managers {
class IGameplayManager;
}
namespace ZibbleRaiders::UI {
class IUIAudio;
}  // namespace ZibbleRaiders::UI
namespace ZibbleRaiders {
class ZrUtility;
}
namespace ZibbleRaiders::UI::Loadout {
class ILoadoutContext;
}

namespace ZibbleRaiders::UI::ClassSelection {

class ClassSelection;

// The class item id last picked, kept across matches and restarts.
struct ClassSelectionSettings {
  static inline const std::string Category = "Selection";
  static inline const std::string SelectedCharacterName = "SelectedCharacter";
  static inline const std::string DefaultSelectedCharacter = "item.characterclass.assault";
  static std::string SelectedCharacter();
  static void SetSelectedCharacter(const std::string& classItemId);
};

class ClassButton final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_switchClassAudio;
  std::string m_classItemId;
  Zr::Engine::Ref<ClassSelection> m_classSelection;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_classNameText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_classIcon;
  // The class's portrait, standing in for the rendered character until previews are rendered.
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_characterRenderImage;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_primaryWeaponText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_primaryWeaponRenderImage;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_utilityText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_utilityRenderImage;
  Zr::Engine::Ref<UIStyleButton> m_classButton;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_customizeButton;
  // Shown for a class not owned.
  Zr::Engine::Ref<Zr::Engine::GameObject> m_requiredClassInfo;
  glm::vec4 m_lockedClassIconColor{0.35f, 0.35f, 0.35f, 1.0f};

  // The owned class item of this button; none when the player does not own the class.
  Items::Client::Engine::IItemPtr ClassItem() const;
  bool Selected() const noexcept { return m_selected; }

  // The pick button's click.
  void SetSelectedClass();
  void SetSelected(bool selected);
  void UpdateUIFromLoadout();

  static void Reflect(Zr::ClassBuilder<ClassButton>& c);

 protected:
  void Start() override;
  void OnEnable() override;

 private:
  // Shows the item's name in `text` and its icon in `image`; hides both and logs when the player
  // does not own the item.
  bool UpdateItemInfo(const std::optional<std::string>& itemId, Zr::Engine::UI::Image* image,
                      Zr::Engine::UI::Text* text);
  std::string General(const std::string& key) const;

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<IUIAudio> m_uiAudio;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  bool m_selected = false;
  bool m_started = false;
};

class ClassSelection final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                             public Kelvora::DependencyInjection::IInject {
 public:
  std::vector<Zr::Engine::Ref<ClassButton>> m_classButtons;

  void RequestSpawn();
  void SetDefaultSelectedClass();
  void SetSelectedClass(ClassButton& button);
  std::string ValidateSelectedClassId() const;

  // The stored id when the player owns it, else the first owned class in the classes' order,
  // else the stored id unchanged.
  static std::string ValidateSelectedClassId(const std::string& stored,
                                             const std::function<bool(const std::string&)>& owns);
  // The spawn command of a class and its loadout slots; the cosmetic ids lose their prefixes.
  // Throws Zr::KeyNotFoundException when the class, its configuration or the weapon is unknown.
  static Simulation::RequestSpawnCommand BuildSpawnCommand(Items::Client::Engine::IEngineItemService& items,
                                                           const std::string& classItemId);

  // Raised when the picker is shown, for a headless run to pick through it.
  static Zr::MulticastDelegate<void(ClassSelection&)>& Shown();

  static void Reflect(Zr::ClassBuilder<ClassSelection>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Loadout::ILoadoutContext> m_loadoutContext;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<ZrUtility> m_zrUtility;
};

}  // namespace ZibbleRaiders::UI::ClassSelection
