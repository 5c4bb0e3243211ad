/*
 * Declares the custom-game popup, the context that holds its room name and configuration, and the
 * text component for the room code. The popup's input handlers cover the typed name, the map, the
 * bot count and the two buttons, while OnSuccess and OnFailure take the outcome of a request. The
 * popup sees its context only as an interface, and the component that implements it owns the
 * values. Popup and room text both share ownership of the server manager and the localization they
 * use.
 */
#pragma once
// The custom-game popup of the menu: pick a map and a player count and create a private room, or
// join one by its two-letter code; and the match's line that shows the code to pass on.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZibbleRaiders/HSM/Flow/FlowStateBase.h"

#include <Engine/Localization.h>
#include <Engine/Ref.h>
#include <Engine/UI/InputField.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <ZibbleRaiders/Settings/MatchSetup.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <ZibbleRaiders/UI/Widgets.h>

namespace ZibbleRaiders::Managers {
// Forward declarations are enough for the shared_ptr members below and keep the manager headers
// out of this one.
class IServerManager;
class AnalyticsManager;
}  // namespace ZibbleRaiders::Managers

namespace ZibbleRaiders::HSM::CustomGame {

class ICustomGamePopupContext : public ::Kelvora::HSM::IHSMContext {
 public:
  // A writable reference into the context, so a name written here is what the next reader of the
  // context gets.
  virtual std::string& RoomName() = 0;
  // A copy of the build's custom-game configuration, made at the first read and kept.
  virtual Simulation::RuntimeConfig& RuntimeConfig() = 0;
  static void Reflect(Zr::ClassBuilder<ICustomGamePopupContext>& c) {
    c.Name("ZibbleRaiders.HSM.CustomGame.ICustomGamePopupContext")
        .Interface()
        .Base<::Kelvora::HSM::IHSMContext>();
  }
};

// Is at once an engine component, the context itself and the binding that offers it to the state
// machine. The references it returns point into its own members, so they must not be used after it
// is destroyed.
class CustomGamePopupContext final : public Zr::Engine::Behaviour,
                                     public ICustomGamePopupContext,
                                     public ::Kelvora::HSM::IHSMContextBinding {
 public:
  std::string& RoomName() override { return m_roomName; }
  Simulation::RuntimeConfig& RuntimeConfig() override;
  ::Kelvora::HSM::ProvidedContextList ProvidedContext() override;
  static void Reflect(Zr::ClassBuilder<CustomGamePopupContext>& c);

 private:
  std::string m_roomName;
  // Being empty marks the copy as not yet made, so a later read need not overwrite changes made to
  // it.
  std::optional<Simulation::RuntimeConfig> m_runtimeConfig;
};

}  // namespace ZibbleRaiders::HSM::CustomGame

namespace ZibbleRaiders::UI {

class CustomGamePopup final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                              public ::Kelvora::DependencyInjection::IInject {
 public:
  static constexpr const char* CustomMapIndexKey = "CustomGame.CustomMapIndex";
  static constexpr int DefaultMapIndex = 0;
  static constexpr const char* BotCountKey = "CustomGame.BotCount";

  void OnRoomNameChanged(const std::string& text);
  void OnJoinClicked();
  void OnCreateClicked();
  bool InProgress() const noexcept { return m_inProgress; }
  static void Reflect(Zr::ClassBuilder<CustomGamePopup>& c);

 protected:
  void OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnDestroy() override;

 private:
  void SetUpMaps();
  void OnMapSelected(int index, const std::string&);
  void OnBotCountChanged(float value);
  void Info(const std::string& text, const glm::vec4& color);
  // The answer to a request can arrive after the popup is destroyed. That is why m_alive is a
  // shared flag and not a plain bool: an answer holding a copy of the pointer can still read it
  // then.
  void OnSuccess();
  void OnFailure(const std::string& message);
  std::string General(const char* key) const;

  Zr::Engine::Ref<Zr::Engine::UI::InputField> m_roomNameInputField;
  Zr::Engine::Ref<OptionSelector> m_mapSelector;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_botCountSlider;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_botCountText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_infoText;
  Zr::Engine::Ref<UIStyleButton> m_joinButton;
  Zr::Engine::Ref<UIStyleButton> m_createButton;
  // Shared pointers keep these services alive at least as long as the popup, unlike the Ref
  // members above, which refer to engine objects.
  std::shared_ptr<Managers::IServerManager> m_serverManager;
  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  // Held as the interface, so the popup does not depend on the component behind it.
  std::shared_ptr<HSM::CustomGame::ICustomGamePopupContext> m_context;
  std::vector<ZibbleRaiders::MapDef> m_maps;
  bool m_inProgress = false;
  bool m_initialized = false;
  // Answers that come after this popup is gone are dropped.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace ZibbleRaiders::UI

namespace ZibbleRaiders {

// Shows the room's code in a text that is refreshed when the language changes.
class RoomCodeText final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void Refresh();
  static void Reflect(Zr::ClassBuilder<RoomCodeText>& c);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // The new locale is not passed on: Refresh takes no arguments and works from the component's own
  // members.
  void OnLocaleChanged(const Zr::Engine::Locale&) { Refresh(); }
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_roomCodeText;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::string m_roomCode;
  // Starts false, so a component destroyed before it began listening can be told from one with a
  // handler to take out.
  bool m_listening = false;
};

}  // namespace ZibbleRaiders
