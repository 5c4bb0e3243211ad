/*
 * Shows message and consent popups, and implements flow states that open outside links, decide on
 * the consent popup, start the item service and run the post-login step. Popups read header and
 * message from an IMessagePopupContext taken from their binding at initialization, so a state that
 * fills that context beforehand decides what appears. Flow states do their work in OnStateEnter
 * and, PostLogin apart, leave through a named exit point, either at once or from a callback. Each
 * Reflect publishes the class name, fields and points under the strings that graph data refers to.
 */
#include "ZibbleRaiders/HSM/Flow/MessagePopups.h"

#include <fmt/format.h>

#include <Engine/Application.h>
#include <Engine/GameObject.h>
#include <Engine/Localization.h>
#include <Engine/UI/Text.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Managers/AppManagerServices.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>

namespace ZibbleRaiders::HSM {

namespace {
// Throws when the binding has no context provider or the provider leaves the pointer empty. Both
// generic popups call this during initialization, which is why their OnStateEntered can
// dereference m_context without a check.
std::shared_ptr<IMessagePopupContext> RequirePopupContext(Kelvora::HSM::IStateBinding& binding) {
  std::shared_ptr<IMessagePopupContext> context;
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(context);
  if (!context) throw Zr::AssertionFailedException("Unable to retrieve IMessagePopupContext");
  return context;
}

// Percent-encoding of everything but the unreserved characters.
std::string EscapeUri(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Iterating as unsigned char keeps bytes above 127 positive, so isalnum gets a valid argument
  // and c >> 4 stays within 0 to 15. Text is encoded byte by byte: a multi-byte character becomes
  // several escapes.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first, then low: a space is 0x20 and gives %20, a colon is 0x3A and gives %3A.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
}  // namespace

// --- popups ----------------------------------------------------------------------------------------

Zr::MulticastDelegate<void(const std::string&, const std::string&)>& GenericMessagePopup::Shown() {
  // A function-local static gives one delegate for the whole process, created on first use.
  // GenericConfirmationPopup invokes it too, so a subscriber hears about both kinds of popup.
  static Zr::MulticastDelegate<void(const std::string&, const std::string&)> shown;
  return shown;
}

void GenericMessagePopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                             const std::string&) {
  m_context = RequirePopupContext(binding);
}

void GenericMessagePopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  // The context is read again on every entry, so text changed since the last showing is picked up.
  // Either text component may be absent; subscribers of Shown are told in any case. The strings
  // are shown as they stand, without a localization lookup.
  if (auto* header = m_headerText.Get()) header->SetText(m_context->Header());
  if (auto* message = m_messageText.Get()) message->SetText(m_context->Message());
  Shown().Invoke(m_context->Header(), m_context->Message());
}

void GenericMessagePopup::Reflect(Zr::ClassBuilder<GenericMessagePopup>& c) {
  c.Name("ZibbleRaiders.HSM.GenericMessagePopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Constructor<>()
      .Field<&GenericMessagePopup::m_headerText>("m_headerText")
      .Field<&GenericMessagePopup::m_messageText>("m_messageText");
}

void GenericConfirmationPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding,
                                                  Zr::Engine::Transform*, const std::string&) {
  m_context = RequirePopupContext(binding);
}

void GenericConfirmationPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  // Unlike GenericMessagePopup, this one treats header and message as keys in the "General" table.
  // Without a localization service the key itself is shown and the arguments are dropped.
  auto localized = [this](const std::string& key, const std::vector<std::string>& arguments) {
    return m_localization ? m_localization->GetLocalizedString("General", key, arguments) : key;
  };
  const std::string header = localized(m_context->Header(), {});
  const std::string text = m_context->Message().empty()
                               ? std::string()
                               : localized(m_context->Message(), m_context->MessageArguments());
  if (auto* h = m_headerText.Get()) h->SetText(header);
  if (auto* message = m_messageText.Get()) {
    // An empty message hides the text object instead of leaving a blank line. Setting the active
    // state on each entry also brings the object back when a later message is not empty.
    message->GetGameObject().SetActive(!m_context->Message().empty());
    if (!m_context->Message().empty()) message->SetText(text);
  }
  // Subscribers receive the localized strings, not the keys, and an empty text when there is no
  // message.
  GenericMessagePopup::Shown().Invoke(header, text);
}

void GenericConfirmationPopup::Reflect(Zr::ClassBuilder<GenericConfirmationPopup>& c) {
  c.Name("ZibbleRaiders.HSM.GenericConfirmationPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&GenericConfirmationPopup::m_headerText>("m_headerText")
      .Field<&GenericConfirmationPopup::m_messageText>("m_messageText")
      .Inject<&GenericConfirmationPopup::m_localization>("m_localization");
}

void NotificationConsentPopup::AgreeToNotifications() { StartRoutine(AskAndClose()); }

// Runs as a coroutine so that the popup stays up while the permission request is pending, checking
// once per frame. A null request skips the wait. Permission is read afterwards from the service:
// if granted, notifications are scheduled, and the popup closes whether the player agreed or
// refused.
Zr::Engine::Routine NotificationConsentPopup::AskAndClose() {
  auto request = m_notifications->AskNotificationPermission();
  while (request && !request->IsCompleted) co_await Zr::Engine::NextFrame{};
  if (m_notifications->HasNotificationPermission()) m_notifications->ScheduleNotifications();
  if (auto* close = m_closeButtonBinder.Get()) close->OnButtonClickedEvent();
}

void NotificationConsentPopup::Reflect(Zr::ClassBuilder<NotificationConsentPopup>& c) {
  c.Name("ZibbleRaiders.HSM.NotificationConsentPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&NotificationConsentPopup::m_closeButtonBinder>("m_closeButtonBinder")
      .Inject<&NotificationConsentPopup::m_notifications>("m_notifications")
      .Method<&NotificationConsentPopup::AgreeToNotifications>("AgreeToNotifications");
}

// --- links out ---------------------------------------------------------------------------------------

void OpenAppStore::OnStateEnter(IEntryPoint*) {
  // The state does not wait for the store: it exits as soon as the call returns.
  m_services->OpenAppStore();
  Exit(ExitPoint);
}

void OpenAppStore::Reflect(Zr::ClassBuilder<OpenAppStore>& c) {
  c.Name("ZibbleRaiders.HSM.OpenAppStore")
      .Base<FlowState>()
      .Inject<&OpenAppStore::m_services>("m_services")
      .Point<&OpenAppStore::Entry>("Entry", Points::StateInPoint, {"Entry"})
      .Point<&OpenAppStore::ExitPoint>("Exit", Points::StateOutPoint, {"Exit"});
}

std::string OpenSupport::MailLink(const std::string& address) {
  // Subject and body are escaped because spaces or an ampersand would break the query. The address
  // goes in as given; EscapeUri would turn its @ into %40.
  return "mailto:" + address + "?subject=" + EscapeUri(Subject) + "&body=" + EscapeUri(Body);
}

void OpenSupport::OnStateEnter(IEntryPoint*) {
  // Built-in customer support is preferred, and a prefilled mail is the fallback. Both routes
  // leave through the same exit, so the graph cannot tell them apart.
  if (m_services->IsCustomerSupportSupported())
    m_services->OpenCustomerSupport();
  else
    Zr::Engine::Application::OpenURL(MailLink(m_services->SupportMailAddress()));
  Exit(m_exit);
}

void OpenSupport::Reflect(Zr::ClassBuilder<OpenSupport>& c) {
  c.Name("ZibbleRaiders.HSM.OpenSupport")
      .Base<FlowState>()
      .Inject<&OpenSupport::m_services>("m_services")
      .Point<&OpenSupport::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&OpenSupport::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

// --- notification consent --------------------------------------------------------------------------

void ShouldShowNotificationConsent::OnStateEnter(IEntryPoint*) {
  // Existing permission makes the question pointless, and the stored flag means it was put before.
  // The permission case does not write the flag, so the popup can still come up once if permission
  // is later withdrawn.
  if (m_localNotifications->HasNotificationPermission() ||
      Utils::PreferencesHelper::GetBool(ShownPrefKey, false)) {
    Exit(m_false);
    return;
  }
  // Stored before the popup opens, so the question counts as asked however the player closes it.
  Utils::PreferencesHelper::SetBool(ShownPrefKey, true);
  Exit(m_true);
}

void ShouldShowNotificationConsent::Reflect(Zr::ClassBuilder<ShouldShowNotificationConsent>& c) {
  c.Name("ZibbleRaiders.HSM.ShouldShowNotificationConsent")
      .Base<FlowState>()
      .Inject<&ShouldShowNotificationConsent::m_localNotifications>("m_localNotifications")
      .Point<&ShouldShowNotificationConsent::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&ShouldShowNotificationConsent::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&ShouldShowNotificationConsent::m_false>("m_false", Points::StateOutPoint, {"False"});
}

// --- item service start ------------------------------------------------------------------------------

void InitializeEngineItemService::OnStateEnter(IEntryPoint*) {
  m_itemService->InitializeItemService(
      WhileEntered([this] {
        // Purchasing and the loadout check run once the item service has reported success, and
        // both calls are made before the graph moves on.
        m_itemService->InitializeEnginePurchasing();
        m_itemService->ValidateLoadout();
        Exit(Success);
      }),
      WhileEntered([this](int32_t status, const std::string& error) {
        // The popup context is optional here: without one the details are lost but the Failure
        // exit is still taken. Status 7 with error "timeout" would end the message in 7:
        // "timeout".
        if (auto popup = FindContext<IMessagePopupContext>()) {
          popup->SetHeader("SomethingWentWrong");
          popup->SetMessage(fmt::format(
              "Could not initialize Engine Item Service.\n\n<align=left>{0}: \"{1}\"", status, error));
        }
        Exit(Failure);
      }));
}

void InitializeEngineItemService::Reflect(Zr::ClassBuilder<InitializeEngineItemService>& c) {
  c.Name("ZibbleRaiders.HSM.InitializeEngineItemService")
      .Base<FlowState>()
      .Inject<&InitializeEngineItemService::m_itemService>("m_itemService")
      .Point<&InitializeEngineItemService::Entry>("Entry", Points::StateInPoint, {"Entry"})
      .Point<&InitializeEngineItemService::Success>("Success", Points::StateOutPoint, {"Success"})
      .Point<&InitializeEngineItemService::Failure>("Failure", Points::StateOutPoint, {"Failure"});
}

// Hands over to the application shell and throws if none exists. The state declares no exit point
// and never calls Exit, so it does not move the graph on by itself.
void PostLogin::OnStateEnter(IEntryPoint*) {
  Managers::AppManager* shell = Managers::AppManager::Instance();
  if (shell == nullptr) throw Zr::InvalidOperationException("PostLogin: there is no shell");
  shell->PostLogin();
}

void PostLogin::Reflect(Zr::ClassBuilder<PostLogin>& c) {
  c.Name("ZibbleRaiders.HSM.PostLogin")
      .Base<FlowState>()
      .Point<&PostLogin::m_entry>("m_entry", Points::StateInPoint, {"Entry"});
}

}  // namespace ZibbleRaiders::HSM
