#pragma once
// The sign-in events, the one routine that turns the answer of any sign-in request into a
// session, and sign-out.
#include <memory>

#include <Zr/Reflection.h>
#include <Zr/Services/Http.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/Event.h"
#include "Kelvora/Identity/Client/SessionHandler.h"
#include "Kelvora/Identity/Client/Status.h"
#include "Kelvora/Logging/Abstractions/Logger.h"

namespace Kelvora::Identity::Client {

class SignIn final : public Abstractions::ISignIn {
 public:
  // Argument-null errors in the order sessionHandler, status.
  SignIn(std::shared_ptr<SessionHandler> sessionHandler, std::shared_ptr<Status> status);

  void Initialize(std::shared_ptr<Logging::Abstractions::Logger> log) { m_log = std::move(log); }

  void SubscribeSignedIn(const Abstractions::EventHandler& handler) override { m_signedIn.Add(handler); }
  void UnsubscribeSignedIn(const Abstractions::EventHandler& handler) override { m_signedIn.Remove(handler); }
  void SubscribeSignInFailed(const Abstractions::SignInFailedHandler& handler) override {
    m_signInFailed.Add(handler);
  }
  void UnsubscribeSignInFailed(const Abstractions::SignInFailedHandler& handler) override {
    m_signInFailed.Remove(handler);
  }
  void SubscribeSignedOut(const Abstractions::EventHandler& handler) override { m_signedOut.Add(handler); }
  void UnsubscribeSignedOut(const Abstractions::EventHandler& handler) override {
    m_signedOut.Remove(handler);
  }

  // Clears the session: tokens, identity and login type; status SignedOut; raises SignedOut.
  void SignOut() override;

  // The answer of a sign-in request becomes the session: identity, tokens and login type are
  // stored, the status becomes SignedIn, SignedIn is raised and onSuccess runs. Any failure
  // raises SignInFailed and calls onFailure with the same provider. The task ends after the
  // callback.
  Threading::Task<void> ProcessSignInResponseAsync(Zr::Services::HttpResponse response,
                                                   Abstractions::LoginType loginType,
                                                   Abstractions::AccountProviders::SignInSuccess onSuccess,
                                                   Abstractions::AccountProviders::SignInFailure onFailure);

  void RaiseSignedInEvent() { m_signedIn.Raise(); }
  void RaiseSignOutEvent() { m_signedOut.Raise(); }

  static void Reflect(Zr::ClassBuilder<SignIn>& c) {
    c.Name("Kelvora.Identity.Client.SignIn")
        .Base<Abstractions::ISignIn>()
        .Constructor<std::shared_ptr<SessionHandler>, std::shared_ptr<Status>>();
  }

 private:
  void Fail(const std::shared_ptr<Abstractions::Providers::ISignInFailureProvider>& failure,
            const Abstractions::AccountProviders::SignInFailure& onFailure);

  Event<void()> m_signedIn;
  Event<void(const std::shared_ptr<Abstractions::Providers::ISignInFailureProvider>&)> m_signInFailed;
  Event<void()> m_signedOut;
  std::shared_ptr<SessionHandler> m_sessionHandler;
  std::shared_ptr<Status> m_status;
  std::shared_ptr<Logging::Abstractions::Logger> m_log;
};

}  // namespace Kelvora::Identity::Client
