/*
 * Drives two popups, one for changing the player's name and one for the state of the account
 * links. The name popup keeps the proposed name in an INameChangeContext, so typing, a random name
 * and the result of a request all work on one value, and the input field and confirm button are
 * refreshed from it. OnStateInitialized must run first, since it fetches that context. Widgets are
 * looked up at each use and skipped when absent.
 */
#include "ZibbleRaiders/HSM/Identity/Profile/ProfilePopups.h"

#include <Engine/GameObject.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::HSM {

// --- name change --------------------------------------------------------------------------------

void NameChangePopup::OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                         const std::string&) {
  // A missing provider and a missing context both leave m_context null, so the one assertion below
  // covers both. The other methods use the context without checking it again.
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(m_context);
  Zr::Assert(m_context != nullptr, "Unable to retrieve INameChangeContext");
}

void NameChangePopup::OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) {
  // Back from a refused request: the typed name stays and the refusal is shown.
  if (entryPoint != nullptr && entryPoint->Name() == ResultEntry) {
    // This path neither resets the proposed name nor reports a menu navigation, since the player
    // is returning to a popup that was already open.
    ShowName();
    OnNameChangeResult();
    return;
  }
  // A fresh entry starts from the current name. The proposed and current names are then equal, so
  // RefreshConfirmButton switches the button off until something changes.
  m_context->SetNewName(CurrentName());
  ShowName();
  SetStatus(Localized("FreeNameChange"));
  RefreshConfirmButton();
  m_analyticsManager->MenuNavigation("NameChangePopup");
}

std::string NameChangePopup::CurrentName() const {
  // The postfix is cut off so that the player sees and edits the bare name, and so that
  // comparisons with the typed text can match.
  return WithoutPostFix(m_identity->GetIdentity().Username);
}

// Without notification: the field's change event would filter the name again.
void NameChangePopup::ShowName() {
  if (auto* field = m_nameInputField.Get()) field->SetTextWithoutNotify(m_context->NewName());
}

// Allows confirming only when the proposed name differs from the current one. The result lets
// callers show the confirm text in just that case.
bool NameChangePopup::RefreshConfirmButton() {
  const bool changed = m_context->NewName() != CurrentName();
  if (auto* button = m_confirmButton.Get()) button->SetInteractable(changed);
  return changed;
}

void NameChangePopup::SetStatus(const std::string& text) {
  if (auto* status = m_nameChangeStatusText.Get()) status->SetText(text);
}

std::string NameChangePopup::Localized(const char* key) const {
  return m_localization->GetLocalizedString("General", key);
}

// Filters each edit: ASCII lower-case letters become capitals, then characters not in AlphaNum are
// dropped. For 'b' the offset from 'a' is 1, and 'A' plus 1 gives 'B', which is the character
// looked up. The filtered name is written back to the field, so a refused character disappears as
// it is typed.
void NameChangePopup::OnInputFieldValueChanged(const std::string& text) {
  std::string name;
  for (char ch : text) {
    const char upper = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    if (AlphaNum.find(upper) != std::string_view::npos) name += upper;
  }
  m_context->SetNewName(std::move(name));
  ShowName();
  // When the edit leads back to the current name, the button goes off but the status text stays as
  // it was.
  if (RefreshConfirmButton()) SetStatus(Localized("ConfirmNameChange"));
}

// Without authored names there is nothing to offer: the name stays as it is.
void NameChangePopup::RandomizeName() {
  std::optional<std::string> name = m_playerNames.GetRandomName();
  if (!name) return;
  // The generated name is stored as it comes, without the filter used for typed text.
  m_context->SetNewName(std::move(*name));
  ShowName();
  if (RefreshConfirmButton()) SetStatus(Localized("ConfirmNameChange"));
}

// Shows the message left in the context by the request. The button is checked again because the
// current name may have changed: once the identity carries the new name, the two match and the
// button goes off.
void NameChangePopup::OnNameChangeResult() {
  SetStatus(m_context->ResultMessage());
  RefreshConfirmButton();
}

void NameChangePopup::Reflect(Zr::ClassBuilder<NameChangePopup>& c) {
  c.Name("ZibbleRaiders.HSM.NameChangePopup")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&NameChangePopup::m_nameInputField>("m_nameInputField")
      .Field<&NameChangePopup::m_nameChangeStatusText>("m_nameChangeStatusText")
      .Field<&NameChangePopup::m_confirmButton>("m_confirmButton")
      .Field<&NameChangePopup::m_playerNames>("m_playerNames")
      .Inject<&NameChangePopup::m_identity>("m_identity")
      .Inject<&NameChangePopup::m_analyticsManager>("m_analyticsManager")
      .Inject<&NameChangePopup::m_localization>("m_localization")
      .Method<&NameChangePopup::OnInputFieldValueChanged>("OnInputFieldValueChanged")
      .Method<&NameChangePopup::RandomizeName>("RandomizeName")
      .Method<&NameChangePopup::OnNameChangeResult>("OnNameChangeResult");
}

// --- profile ------------------------------------------------------------------------------------

void ProfilePopup::OnStateEntered(::Kelvora::HSM::IEntryPoint*) {
  ShowAccountLinks(m_identity->GetIdentity());
  m_analyticsManager->MenuNavigation("ProfilePopup");
}

// Reads the identity afresh, so a link made since the popup opened shows up without entering it
// again.
void ProfilePopup::OnAccountLinkResult() { ShowAccountLinks(m_identity->GetIdentity()); }

void ProfilePopup::ShowAccountLinks(
    const ::Kelvora::Identity::Client::Abstractions::Models::Identity& identity) {
  auto* google = m_googleLinkingButton.Get();
  // Without a Google link the button is shown and the hint is left alone. With one, there is
  // nothing left to link, so both the button and the hint are hidden.
  if (!identity.GoogleLink) {
    if (google) google->GetGameObject().SetActive(true);
    return;
  }
  if (google) {
    google->SetInteractable(false);
    google->GetGameObject().SetActive(false);
  }
  if (auto* hint = m_accountLinkingText.Get()) hint->SetActive(false);
}

void ProfilePopup::Reflect(Zr::ClassBuilder<ProfilePopup>& c) {
  c.Name("ZibbleRaiders.HSM.ProfilePopup")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ProfilePopup::m_accountLinkingText>("m_accountLinkingText")
      .Field<&ProfilePopup::m_googleLinkingButton>("m_googleLinkingButton")
      .Field<&ProfilePopup::m_appleLinkingButton>("m_appleLinkingButton")
      .Inject<&ProfilePopup::m_identity>("m_identity")
      .Inject<&ProfilePopup::m_analyticsManager>("m_analyticsManager")
      .Method<&ProfilePopup::OnAccountLinkResult>("OnAccountLinkResult");
}

}  // namespace ZibbleRaiders::HSM
