/*
 * Turns the HTTP answer of a sign-in into a stored session, and clears that session again on
 * sign-out. A good answer passes through the session handler first, then the status, then the
 * signed-in event, and last the caller's callback. Each failure found on the way, in the answer,
 * its body or the save of the login type, ends in one helper that raises the failed event and
 * calls the caller back.
 */
#include "Kelvora/Identity/Client/SignIn.h"

#include "Internal.h"
#include "Kelvora/Identity/Client/Providers/FailureProviders.h"
#include "Kelvora/Identity/Requests/Responses.h"

namespace Kelvora::Identity::Client {

using Abstractions::LoginType;
using Abstractions::Providers::ISignInFailureProvider;
using Providers::SignInFailureProvider;
using Status_t = Abstractions::Status;

SignIn::SignIn(std::shared_ptr<SessionHandler> sessionHandler, std::shared_ptr<Status> status)
    : m_sessionHandler(std::move(sessionHandler)), m_status(std::move(status)) {
  // Both pointers are used unchecked by the other methods, so a null one is refused here.
  if (!m_sessionHandler) throw Zr::ArgumentNullException("sessionHandler");
  if (!m_status) throw Zr::ArgumentNullException("status");
}

// The session calls come before the status change and the event, so a handler of the event runs
// after the tokens and identity were reset. The access token gets the earliest possible expiry
// together with its empty value.
void SignIn::SignOut() {
  m_sessionHandler->SetRefreshToken({});
  m_sessionHandler->SetAccessToken({}, Abstractions::Models::UtcTime::min());
  m_sessionHandler->SetIdentity({}, true);
  m_sessionHandler->SetLoginTypeAsync(LoginType::None);
  m_status->Set(Status_t::SignedOut);
  RaiseSignOutEvent();
}

void SignIn::Fail(const std::shared_ptr<ISignInFailureProvider>& failure,
                  const Abstractions::AccountProviders::SignInFailure& onFailure) {
  // Event listeners and the caller receive the same failure object, the listeners first.
  m_signInFailed.Raise(failure);
  detail::Invoke(onFailure, failure);
}

Threading::Task<void> SignIn::ProcessSignInResponseAsync(
    Zr::Services::HttpResponse response, LoginType loginType,
    Abstractions::AccountProviders::SignInSuccess onSuccess,
    Abstractions::AccountProviders::SignInFailure onFailure) {
  // The returned task only tells that processing has ended. It completes with a result after a
  // failure too, so the outcome has to be read from the callbacks.
  Threading::TaskCompletionSource<void> done;
  // The session is built inside the guard; the caller's callbacks and the events run outside it,
  // so an error in the caller's own code never turns a success into a second, failed, answer.
  std::shared_ptr<ISignInFailureProvider> failure;
  // Stays unset on the failure paths, which return before it is used.
  Threading::Task<void> saved;
  bool accountDeletionCancelled = false;
  try {
    auto task = std::make_shared<const Zr::Services::HttpResponse>(std::move(response));
    auto check = std::make_shared<SignInFailureProvider>(task);
    std::optional<SignInFailureProvider::FailureType> type;
    if (check->CheckFailure(type)) {
      failure = check;
    } else {
      auto body = Zr::Json::FromText<Requests::Responses::SignInResponseBodyOf<Requests::Models::TokenData>>(
          task->Body, detail::Wire());
      // This throw lands in the catch below, so a body without data reaches the caller as an
      // ordinary failure.
      if (!body || !body->Data) throw Zr::FormatException("TokenData was null");
      m_sessionHandler->SetIdentity(body->Data->IdToken, true);
      m_sessionHandler->SetAccessToken(body->Data->AccessToken, body->Data->ExpiresAt);
      m_sessionHandler->SetRefreshToken(body->Data->RefreshToken);
      accountDeletionCancelled = body->AccountDeletionCancelled;
      saved = m_sessionHandler->SetLoginTypeAsync(loginType);
    }
  } catch (...) {
    failure = std::make_shared<SignInFailureProvider>(detail::CurrentExceptionText());
  }
  if (failure) {
    Fail(failure, onFailure);
    done.SetResult();
    return done.GetTask();
  }
  auto self = this;
  // Success is announced only after the login type was stored. The continuation holds a plain
  // pointer to this object, which must therefore outlive the save.
  saved.ContinueWith([self, done, accountDeletionCancelled, onSuccess = std::move(onSuccess),
                      onFailure = std::move(onFailure)](const Threading::Task<void>& save) mutable {
    if (!save.IsCompletedSuccessfully()) {
      std::string text = "Failed to store the login type";
      // A cancelled save carries no exception and keeps the general text; a faulted one is
      // rethrown so that its own message can be read.
      if (save.IsFaulted()) {
        try {
          std::rethrow_exception(save.Exception());
        } catch (...) {
          text = detail::CurrentExceptionText();
        }
      }
      self->Fail(std::make_shared<SignInFailureProvider>(text), onFailure);
      done.TrySetResult();
      return;
    }
    // The status is set before the event and the callback, so both already see the signed-in
    // state.
    self->m_status->Set(Status_t::SignedIn);
    self->RaiseSignedInEvent();
    detail::Invoke(onSuccess, accountDeletionCancelled);
    done.TrySetResult();
  });
  return done.GetTask();
}

}  // namespace Kelvora::Identity::Client
