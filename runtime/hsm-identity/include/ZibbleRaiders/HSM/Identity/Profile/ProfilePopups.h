#pragma once
// The screen logic of the name-change popup and the profile popup, bound to their screen
// templates. The templates bind the public methods to the name field's change event, the
// random-name button and the authored result flow.
#include <memory>
#include <string>
#include <string_view>

#include <Engine/Localization.h>
#include <Engine/Ref.h>
#include <Engine/UI/InputField.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>
#include <ZibbleRaiders/Settings/MatchSetup.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>

#include "ZibbleRaiders/HSM/Identity/Profile/ProfileStates.h"

namespace ZibbleRaiders::Managers {
class AnalyticsManager;
}

namespace ZibbleRaiders::HSM {

// Lets the player pick a new name (typed or random) and shows the outcome of the request that
// RequestNameChange makes with it.
class NameChangePopup final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                              public ::Kelvora::DependencyInjection::IInject {
 public:
  static constexpr std::string_view AlphaNum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The entry the flow takes back from a refused request: the popup shows the outcome and keeps
  // the typed name (any other entry starts from the current name).
  static constexpr std::string_view ResultEntry = "Result";

  // The field's text upper-cased, every character outside AlphaNum dropped, becomes the new name.
  void OnInputFieldValueChanged(const std::string& text);
  void RandomizeName();
  // Shows the result the request left in the context.
  void OnNameChangeResult();

  static void Reflect(Zr::ClassBuilder<NameChangePopup>& c);

 protected:
  void OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::string CurrentName() const;
  void ShowName();
  // Interactable exactly when the new name differs from the current one; returns that.
  bool RefreshConfirmButton();
  void SetStatus(const std::string& text);
  std::string Localized(const char* key) const;

  Zr::Engine::Ref<Zr::Engine::UI::InputField> m_nameInputField;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameChangeStatusText;
  std::shared_ptr<IIdentity> m_identity;
  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  Zr::Engine::Ref<UI::UIStyleButton> m_confirmButton;
  PlayerNames m_playerNames;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<INameChangeContext> m_context;
};

// Shows which accounts the player has linked and offers the Google link while there is none.
class ProfilePopup final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                           public ::Kelvora::DependencyInjection::IInject {
 public:
  // Reads the identity again after a link attempt.
  void OnAccountLinkResult();

  static void Reflect(Zr::ClassBuilder<ProfilePopup>& c);

 protected:
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  void ShowAccountLinks(const ::Kelvora::Identity::Client::Abstractions::Models::Identity& identity);

  Zr::Engine::Ref<Zr::Engine::GameObject> m_accountLinkingText;
  Zr::Engine::Ref<UI::UIStyleButton> m_googleLinkingButton;
  // Left as authored: the platform element decides whether it shows.
  Zr::Engine::Ref<UI::UIStyleButton> m_appleLinkingButton;
  std::shared_ptr<IIdentity> m_identity;
  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  // Declared for the templates; nothing fills or reads it.
  std::shared_ptr<INameChangeContext> m_context;
};

}  // namespace ZibbleRaiders::HSM
