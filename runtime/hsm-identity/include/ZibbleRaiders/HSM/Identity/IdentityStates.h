#pragma once
// The identity app states: wait for the identity client's start-up, follow sign-out, sign out on
// request, and delete the account. They leave their texts in the message popup context and
// request a named exit; the authored graph decides what follows.
#include <memory>
#include <optional>
#include <string>

// The state machine's headers name the engine layer as Engine:: from inside Kelvora, so they come
// before anything that declares Kelvora::Engine.
#include "ZibbleRaiders/HSM/Identity/StateSupport.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"

#include <Kelvora/Engine/RoutineRunner/Abstractions/IRoutineRunner.h>
#include <Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>

namespace ZibbleRaiders::HSM::Identity {

using IIdentityService = ::Kelvora::Identity::Client::Abstractions::IIdentityService;
using IEntryPoint = ::Kelvora::HSM::IEntryPoint;
using IExitPoint = ::Kelvora::HSM::IExitPoint;
namespace Points = ::Kelvora::HSM::Attributes;

// Leaves through "Signed In" or "Signed Out" once the identity client has signed in from stored
// tokens, found none, or failed to reach the service.
class WaitForIdentity final : public IdentityStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<WaitForIdentity>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  Zr::Engine::Routine Watch();
  void CheckStatus();
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_signedIn;
  std::shared_ptr<IExitPoint> m_signedOut;
  std::shared_ptr<IIdentityService> m_identityService;
  std::shared_ptr<::Kelvora::Engine::RoutineRunner::Abstractions::IRoutineRunner> m_routineRunner;
  std::optional<Zr::Engine::RoutineHandle> m_routine;
  bool m_active = false;
};

// Leaves through "Signed Out" whenever the client signs out while it is active.
class IdentitySignOutListener final : public IdentityStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<IdentitySignOutListener>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  void OnSignedOut();
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_signedOut;
  std::shared_ptr<IIdentityService> m_identityService;
  bool m_active = false;
};

class SignOut final : public IdentityStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<SignOut>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_success;
  std::shared_ptr<IIdentityService> m_identityService;
};

// Prepares the question the confirmation popup asks before DeleteAccount runs.
class SetDeleteAccountConfirmationContext final : public IdentityStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<SetDeleteAccountConfirmationContext>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
};

// Marks the account for deletion and signs out.
class DeleteAccount final : public IdentityStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<DeleteAccount>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_success;
  std::shared_ptr<IExitPoint> m_error;
  std::shared_ptr<IIdentityService> m_identityService;
};

}  // namespace ZibbleRaiders::HSM::Identity
