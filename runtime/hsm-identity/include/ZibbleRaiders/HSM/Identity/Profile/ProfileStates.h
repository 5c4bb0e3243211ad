#pragma once
// The profile screens' states: checks that branch the graph on the player's account, and the
// request of a new user name with the context that carries it between the popup and the request.
#include <memory>
#include <string>
#include <string_view>

#include <Engine/GameObject.h>
#include <Engine/Localization.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>

#include "ZibbleRaiders/HSM/Identity/StateSupport.h"
#include "ZibbleRaiders/Utils/Usernames.h"

namespace ZibbleRaiders::HSM {

using IIdentity = ::Kelvora::Identity::Client::Abstractions::IIdentity;

// The name the player is about to request, and the localised outcome of the last request.
class INameChangeContext : public ::Kelvora::HSM::IHSMContext {
 public:
  virtual const std::string& NewName() const = 0;
  virtual void SetNewName(std::string name) = 0;
  virtual const std::string& ResultMessage() const = 0;
  virtual void SetResultMessage(std::string message) = 0;
  static void Reflect(Zr::ClassBuilder<INameChangeContext>& c) {
    c.Name("ZibbleRaiders.HSM.INameChangeContext").Interface().Base<::Kelvora::HSM::IHSMContext>();
  }
};

class NameChangeContext final : public Zr::Engine::Behaviour,
                                public INameChangeContext,
                                public ::Kelvora::HSM::IHSMContextBinding {
 public:
  const std::string& NewName() const override { return m_newName; }
  void SetNewName(std::string name) override { m_newName = std::move(name); }
  const std::string& ResultMessage() const override { return m_resultMessage; }
  void SetResultMessage(std::string message) override { m_resultMessage = std::move(message); }
  ::Kelvora::HSM::ProvidedContextList ProvidedContext() override;
  static void Reflect(Zr::ClassBuilder<NameChangeContext>& c) {
    c.Name("ZibbleRaiders.HSM.NameChangeContext")
        .Base<Zr::Engine::Behaviour>()
        .Base<INameChangeContext>()
        .Base<::Kelvora::HSM::IHSMContextBinding>();
  }

 private:
  std::string m_newName;
  std::string m_resultMessage;
};

using ::ZibbleRaiders::Utils::WithoutPostFix;

// "True" or "False" from the signed-in player's account.
class AccountCheckState : public Identity::IdentityStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<AccountCheckState>& c);

 protected:
  void OnStateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override;
  virtual bool Check(const ::Kelvora::Identity::Client::Abstractions::Models::Identity& identity) const = 0;

  std::shared_ptr<::Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<::Kelvora::HSM::IExitPoint> m_true;
  std::shared_ptr<::Kelvora::HSM::IExitPoint> m_false;
  std::shared_ptr<IIdentity> m_identity;
};

// A Google or an Apple account is linked.
class CheckAccountLinks final : public AccountCheckState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckAccountLinks>& c);

 protected:
  bool Check(const ::Kelvora::Identity::Client::Abstractions::Models::Identity& identity) const override {
    return identity.GoogleLink || identity.AppleLink;
  }
};

class CheckGoogleAccountLink final : public AccountCheckState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckGoogleAccountLink>& c);

 protected:
  bool Check(const ::Kelvora::Identity::Client::Abstractions::Models::Identity& identity) const override {
    return identity.GoogleLink;
  }
};

// The player still has the guest name ("Guest#4711", "GUEST").
class CheckHasDefaultName final : public AccountCheckState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckHasDefaultName>& c);

 protected:
  bool Check(const ::Kelvora::Identity::Client::Abstractions::Models::Identity& identity) const override;
};

// Asks the service for the name in the context's NewName; the outcome goes to ResultMessage.
class RequestNameChange final : public Identity::IdentityStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<RequestNameChange>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::string Localized(const char* key) const;
  void Finish(std::string message, bool success);

  std::shared_ptr<::Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<::Kelvora::HSM::IExitPoint> m_success;
  std::shared_ptr<::Kelvora::HSM::IExitPoint> m_error;
  std::shared_ptr<IIdentity> m_identity;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<INameChangeContext> m_context;
};

}  // namespace ZibbleRaiders::HSM
