#pragma once
// The two generic popups that show what flow states wrote into the message popup context, the
// one-time notification consent popup, and the small states that leave the client for the store
// or customer support, ask for notifications and start the item service after sign-in.
#include <memory>
#include <string>

#include "ZibbleRaiders/HSM/Flow/FlowStateBase.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"

#include <Engine/UI/Text.h>

#include <Kelvora/HSM/Runtime/CommonStates/CommonStates.h>

namespace Zr::Engine {
class Localization;
}
namespace ZibbleRaiders::Managers {
class IAppManagerServices;
}

namespace ZibbleRaiders::HSM {

// Shows the header and message as they are.
class GenericMessagePopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding {
 public:
  // Raised with the texts each generic popup shows (the headless trace reads them).
  static Zr::MulticastDelegate<void(const std::string& header, const std::string& message)>& Shown();
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_messageText;
  static void Reflect(Zr::ClassBuilder<GenericMessagePopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IMessagePopupContext> m_context;
};

// Shows the header and message as localisation keys of the table "General", the message formatted
// with the arguments; an empty message hides its element.
class GenericConfirmationPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                                       public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_messageText;
  static void Reflect(Zr::ClassBuilder<GenericConfirmationPopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IMessagePopupContext> m_context;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

class NotificationConsentPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                                       public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Kelvora::HSM::CommonStates::HSMButtonBinder> m_closeButtonBinder;
  // The agree button: asks for the permission, schedules the reminders when granted, then closes.
  void AgreeToNotifications();
  static void Reflect(Zr::ClassBuilder<NotificationConsentPopup>& c);

 private:
  Zr::Engine::Routine AskAndClose();
  std::shared_ptr<Managers::IAppManagerServices> m_notifications;
};

class OpenAppStore final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<OpenAppStore>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> Entry;
  std::shared_ptr<IExitPoint> ExitPoint;
  std::shared_ptr<Managers::IAppManagerServices> m_services;
};

class OpenSupport final : public FlowState {
 public:
  static constexpr const char* Subject = "Zibble Raiders support request";
  static constexpr const char* Body = "Description of the issue: ";
  // "mailto:<address>?subject=<escaped>&body=<escaped>".
  static std::string MailLink(const std::string& address);
  static void Reflect(Zr::ClassBuilder<OpenSupport>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
  std::shared_ptr<Managers::IAppManagerServices> m_services;
};

class ShouldShowNotificationConsent final : public FlowState {
 public:
  static constexpr const char* ShownPrefKey = "NotificationPopupShown";
  static void Reflect(Zr::ClassBuilder<ShouldShowNotificationConsent>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_true, m_false;
  std::shared_ptr<Managers::IAppManagerServices> m_localNotifications;
};

class InitializeEngineItemService final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<InitializeEngineItemService>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> Entry;
  std::shared_ptr<IExitPoint> Success, Failure;
  std::shared_ptr<Managers::IAppManagerServices> m_itemService;
};

// The end of the sign-in flow: hands over to the shell's decision after sign-in.
class PostLogin final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<PostLogin>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
};

}  // namespace ZibbleRaiders::HSM
