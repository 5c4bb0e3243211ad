#pragma once
// The main menu's game-mode picker: buttons that select a mode in the enclosing GameModeContext
// and the line that describes a mode (a fixed one or the selected one).
#include <memory>
#include <string>

#include "ZibbleRaiders/HSM/Flow/MatchFlowStates.h"

#include <Engine/Localization.h>
#include <Engine/Ref.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>

namespace ZibbleRaiders::Managers {
class IGameplayManager;
}

namespace ZibbleRaiders::UI {

class GameModeInfo final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void Refresh();
  static void Reflect(Zr::ClassBuilder<GameModeInfo>& c);

 protected:
  void OnEnable() override { Refresh(); }

 private:
  std::string m_gameModeDef;  // the mode's address, unless the selected one is shown
  bool m_useSelectedGameMode = false;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_descriptionText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_icon;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

class GameModeSelectionButton final : public Zr::Engine::Behaviour {
 public:
  void OnClick();
  // The "button-selected" look on the button of the selected mode.
  void ShowSelection();
  static void Reflect(Zr::ClassBuilder<GameModeSelectionButton>& c);

 protected:
  void OnEnable() override;

 private:
  HSM::GameModeContext* Context() const;
  std::string m_gameModeDef;
  Zr::Engine::Ref<UIStyleButton> m_button;
  bool m_listening = false;
};

// The running match's game mode, from the verified frame; hidden outside a match.
class CurrentGameMode final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<CurrentGameMode>& c);

 protected:
  void OnEnable() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Zr::Engine::Ref<Zr::Engine::UI::Text> gameModeNameText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> gameModeIcon;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

}  // namespace ZibbleRaiders::UI
