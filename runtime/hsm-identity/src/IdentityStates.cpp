/*
 * Holds state-machine states that wait for sign-in to settle, watch for a sign-out, sign the user
 * out and delete the account. Control comes in through OnStateEnter and leaves through Exit with
 * one of the out points, either at once or later from a service callback. The two waiting states
 * share a pattern: m_active marks them as entered, and OnStateExit takes back the subscriptions
 * made on entry. Text for a popup is written into the IMessagePopupContext before the exit, so the
 * next state finds it there.
 */
#include "ZibbleRaiders/HSM/Identity/IdentityStates.h"

#include <fmt/format.h>

#include <ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h>

namespace ZibbleRaiders::HSM::Identity {

using ::Kelvora::Identity::Client::Abstractions::EventHandler;
using ::Kelvora::Identity::Client::Abstractions::Status;

using CrashCloud::CrashCloudCrashReporter;

// --- WaitForIdentity ----------------------------------------------------------------------------

void WaitForIdentity::Reflect(Zr::ClassBuilder<WaitForIdentity>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.WaitForIdentity")
      .Base<IdentityStateBase>()
      .Inject<&WaitForIdentity::m_identityService>("m_identityService")
      .Inject<&WaitForIdentity::m_routineRunner>("m_routineRunner")
      .Point<&WaitForIdentity::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&WaitForIdentity::m_signedIn>("m_signedIn", Points::StateOutPoint, {"Signed In"})
      .Point<&WaitForIdentity::m_signedOut>("m_signedOut", Points::StateOutPoint, {"Signed Out"});
}

void WaitForIdentity::OnStateEnter(IEntryPoint*) {
  // Set before subscribing and before the routine starts, because CheckStatus ignores calls while
  // this is false.
  m_active = true;
  m_identityService->SubscribeSignedIn(EventHandler::Bind<&WaitForIdentity::CheckStatus>(this));
  m_identityService->SubscribeSignedOut(EventHandler::Bind<&WaitForIdentity::CheckStatus>(this));
  // The routine's first step runs at once and may already leave the state.
  auto handle = m_routineRunner->StartRoutine(Watch());
  // If the first step already left the state, OnStateExit has run and cleared m_active. Storing
  // the handle then would leave a stale routine in m_routine, to be stopped on some later exit.
  if (m_active) m_routine = handle;
}

void WaitForIdentity::OnStateExit(IExitPoint*) {
  // Cleared first, so an event arriving during the rest of the teardown cannot cause a second
  // exit.
  m_active = false;
  if (m_routine) m_routineRunner->StopRoutine(*m_routine);
  m_routine.reset();
  // The handler is built anew here, so removal relies on it matching the one from OnStateEnter:
  // same method, same object.
  m_identityService->UnsubscribeSignedIn(EventHandler::Bind<&WaitForIdentity::CheckStatus>(this));
  m_identityService->UnsubscribeSignedOut(EventHandler::Bind<&WaitForIdentity::CheckStatus>(this));
}

// Looks at the status once per frame until it is one of three settled values. This covers a status
// that was settled before the subscriptions were made, and UnableToConnect, for which this state
// subscribes to no event.
Zr::Engine::Routine WaitForIdentity::Watch() {
  for (;;) {
    const Status status = m_identityService->ServiceStatus();
    if (status == Status::UnableToConnect || status == Status::SignedOut || status == Status::SignedIn) {
      CheckStatus();
      co_return;
    }
    co_await Zr::Engine::NextFrame{};
  }
}

void WaitForIdentity::CheckStatus() {
  // Both the service events and Watch lead here, so the second to arrive finds the state already
  // left and must do nothing.
  if (!m_active) return;
  switch (m_identityService->ServiceStatus()) {
    // Failing to connect takes the same way out as being signed out, so the machine does not wait
    // for a connection.
    case Status::UnableToConnect:
    case Status::SignedOut:
      Exit(m_signedOut);
      break;
    case Status::SignedIn:
      Exit(m_signedIn);
      break;
    // With any other status the state stays entered and goes on waiting.
    default:
      break;
  }
}

// --- IdentitySignOutListener --------------------------------------------------------------------

void IdentitySignOutListener::Reflect(Zr::ClassBuilder<IdentitySignOutListener>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.IdentitySignOutListener")
      .Base<IdentityStateBase>()
      .Inject<&IdentitySignOutListener::m_identityService>("m_identityService")
      .Point<&IdentitySignOutListener::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&IdentitySignOutListener::m_signedOut>("m_signedOut", Points::StateOutPoint, {"Signed Out"});
}

void IdentitySignOutListener::OnStateEnter(IEntryPoint*) {
  m_active = true;
  // Subscribed before the status is read, so a sign-out happening between the two steps is not
  // missed. The check that follows handles a user who was signed out before entry, when no new
  // event is due.
  m_identityService->SubscribeSignedOut(EventHandler::Bind<&IdentitySignOutListener::OnSignedOut>(this));
  if (m_identityService->ServiceStatus() == Status::SignedOut) OnSignedOut();
}

void IdentitySignOutListener::OnStateExit(IExitPoint*) {
  // From here on OnSignedOut does nothing, even if it is called before the unsubscribe below has
  // finished.
  m_active = false;
  m_identityService->UnsubscribeSignedOut(EventHandler::Bind<&IdentitySignOutListener::OnSignedOut>(this));
}

void IdentitySignOutListener::OnSignedOut() {
  // The event and the check on entry can both arrive here; the flag lets only an entered state
  // exit.
  if (m_active) Exit(m_signedOut);
}

// --- SignOut ------------------------------------------------------------------------------------

void SignOut::Reflect(Zr::ClassBuilder<SignOut>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.SignOut")
      .Base<IdentityStateBase>()
      .Inject<&SignOut::m_identityService>("m_identityService")
      .Point<&SignOut::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&SignOut::m_success>("m_success", Points::StateOutPoint, {"Success"});
}

void SignOut::OnStateEnter(IEntryPoint*) {
  // The exit follows in the same call, so the next state starts without any word from the service
  // on how the sign-out went.
  m_identityService->SignOut();
  Exit(m_success);
}

// --- account deletion ---------------------------------------------------------------------------

void SetDeleteAccountConfirmationContext::Reflect(Zr::ClassBuilder<SetDeleteAccountConfirmationContext>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.SetDeleteAccountConfirmationContext")
      .Base<IdentityStateBase>()
      .Point<&SetDeleteAccountConfirmationContext::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&SetDeleteAccountConfirmationContext::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

// Only prepares the text of the confirmation popup and passes straight on; the deletion itself is
// done by DeleteAccount.
void SetDeleteAccountConfirmationContext::OnStateEnter(IEntryPoint*) {
  auto popup = RequireContext<IMessagePopupContext>("IMessagePopupContext");
  popup->SetHeader("AreYouSure");
  popup->SetMessage("AccountDeletionNotice");
  Exit(m_exit);
}

void DeleteAccount::Reflect(Zr::ClassBuilder<DeleteAccount>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.DeleteAccount")
      .Base<IdentityStateBase>()
      .Inject<&DeleteAccount::m_identityService>("m_identityService")
      .Point<&DeleteAccount::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&DeleteAccount::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&DeleteAccount::m_error>("m_error", Points::StateOutPoint, {"Error"});
}

// Asks the service to delete the account and leaves later, from whichever callback arrives. The
// popup context is fetched first because both failure paths write to it.
void DeleteAccount::OnStateEnter(IEntryPoint*) {
  CrashCloudCrashReporter::Log("DeleteAccount: OnStateEnter");
  auto popup = RequireContext<IMessagePopupContext>("IMessagePopupContext");
  // Deletion needs a signed-in user. The return after Exit matters: without it the request would
  // still be sent after the state has been left.
  if (m_identityService->ServiceStatus() != Status::SignedIn) {
    popup->SetHeader("Failure");
    popup->SetMessage("SignInToDeleteAccount");
    Exit(m_error);
    return;
  }
  // Both callbacks use members of this state and may run after OnStateEnter has returned, so they
  // are passed through WhileEntered and not handed over bare. Keep that for any callback added
  // here.
  m_identityService->DeleteAccount(WhileEntered([this](::Kelvora::Identity::Client::Abstractions::UtcTime) {
                                     CrashCloudCrashReporter::Log("DeleteAccount: OnSuccess");
                                     // Signs out before leaving, so the state that follows does
                                     // not start before the session of the deleted account has
                                     // been told to end.
                                     m_identityService->SignOut();
                                     Exit(m_success);
                                   }),
                                   WhileEntered([this, popup](std::int64_t status, const std::string& error) {
                                     CrashCloudCrashReporter::Log("DeleteAccount: OnError");
                                     popup->SetHeader("Failure");
                                     // A status of 404 with the error "missing" is shown as "404:
                                     // missing".
                                     popup->SetMessage(fmt::format("{0}: {1}", status, error));
                                     Exit(m_error);
                                   }));
}

}  // namespace ZibbleRaiders::HSM::Identity
