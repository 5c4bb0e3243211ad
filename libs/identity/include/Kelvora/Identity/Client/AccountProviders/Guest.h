/*
 * Covers the two steps of a guest session: registering, which yields an id as text, and signing in
 * with that id. Each step is its own class, and GuestAccount joins them by forwarding calls and
 * raising registration events of its own. The sign-in part must get its scope and processor
 * through Initialize before its first SignIn, while registration needs only the HTTP provider.
 */
#pragma once
// The guest account: the service hands out a guest id; signing in with it opens a full session.
#include <memory>
#include <string>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/AccountProviders/AccountEvents.h"
#include "Kelvora/Identity/Client/Event.h"
#include "Kelvora/Identity/Client/HttpClientProvider.h"
#include "Kelvora/Identity/Client/SignIn.h"

namespace Kelvora::Identity::Client::AccountProviders::Guest {

namespace Api = Abstractions::AccountProviders::Guest;

// The event storage and the subscribe methods come from RegistrationEvents, so this class adds
// only the request and the handling of its answer.
class GuestAccountRegistration final : public RegistrationEvents<Api::IGuestAccountRegistration> {
 public:
  // Argument-null error "httpClientProvider".
  explicit GuestAccountRegistration(std::shared_ptr<HttpClientProvider> httpClientProvider);

  // Without a user name.
  void Register(std::function<void(const std::string&)> onSuccess,
                Abstractions::ErrorCallback onFailure) override;
  // The text passed to onSuccess is the guest id to keep, since SignIn asks for it again.
  void Register(const std::string& username, std::function<void(const std::string&)> onSuccess,
                Abstractions::ErrorCallback onFailure) override;

  static void Reflect(Zr::ClassBuilder<GuestAccountRegistration>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Guest.GuestAccountRegistration")
        .Base<Api::IGuestAccountRegistration>()
        .Constructor<std::shared_ptr<HttpClientProvider>>();
  }

 private:
  // The callbacks come by const reference and are not kept alive by this signature; the caller has
  // to hold them until the method returns.
  void OnAnswer(const Zr::Services::HttpResponse& response,
                const std::function<void(const std::string&)>& onSuccess,
                const Abstractions::ErrorCallback& onFailure);
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
};

// Has no events of its own; the outcome goes to the callbacks of the call.
class GuestAccountSignIn final : public Api::IGuestAccountSignIn {
 public:
  explicit GuestAccountSignIn(std::shared_ptr<HttpClientProvider> httpClientProvider);
  // Argument-null error "signIn" without the processor.
  void Initialize(const std::string& scope, std::shared_ptr<Client::SignIn> signIn);
  // InvalidOperationException "Scope is uninitialized" before Initialize.
  void SignIn(const std::string& guid, Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure) override;

  static void Reflect(Zr::ClassBuilder<GuestAccountSignIn>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Guest.GuestAccountSignIn")
        .Base<Api::IGuestAccountSignIn>()
        .Constructor<std::shared_ptr<HttpClientProvider>>();
  }

 private:
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
  std::string m_scope;
  // Empty until Initialize. The type is written Client::SignIn because inside this class the plain
  // name SignIn means the method.
  std::shared_ptr<Client::SignIn> m_signIn;
};

class GuestAccount final : public RegistrationEvents<Api::IGuestAccount> {
 public:
  // Argument-null errors "signIn", "registration".
  GuestAccount(std::shared_ptr<GuestAccountSignIn> signIn,
               std::shared_ptr<GuestAccountRegistration> registration);
  // The parts are shared and may outlive this account, so a handler bound to this object must not
  // stay subscribed on them once it is destroyed.
  ~GuestAccount() override;

  void Register(std::function<void(const std::string&)> onSuccess,
                Abstractions::ErrorCallback onFailure) override {
    // The callbacks were taken by value, so they are moved on without another copy of what they
    // captured.
    m_registration->Register(std::move(onSuccess), std::move(onFailure));
  }
  void Register(const std::string& username, std::function<void(const std::string&)> onSuccess,
                Abstractions::ErrorCallback onFailure) override {
    m_registration->Register(username, std::move(onSuccess), std::move(onFailure));
  }
  void SignIn(const std::string& guid, Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure) override {
    // Nothing is caught here: an exception from a part that was not initialized reaches the caller
    // directly and not through onFailure.
    m_signIn->SignIn(guid, std::move(onSuccess), std::move(onFailure));
  }

  static void Reflect(Zr::ClassBuilder<GuestAccount>& c) {
    // The argument types follow the real constructor's order, sign-in first, and have to change
    // together with it.
    c.Name("Kelvora.Identity.Client.AccountProviders.Guest.GuestAccount")
        .Base<Api::IGuestAccount>()
        .Constructor<std::shared_ptr<GuestAccountSignIn>, std::shared_ptr<GuestAccountRegistration>>();
  }

 private:
  // Matches the signature of a TextHandler and raises the account's own event, so its subscribers
  // need not know the registration part.
  void OnRegistered(const std::string& guid) { m_registered->Raise(guid); }
  void OnRegistrationFailed(std::int64_t status, const std::string& error) {
    m_registrationFailed->Raise(status, error);
  }
  // The constructor takes the concrete classes but only their interfaces are kept, so Initialize
  // has to be called by whoever holds the concrete sign-in part.
  std::shared_ptr<Api::IGuestAccountSignIn> m_signIn;
  std::shared_ptr<Api::IGuestAccountRegistration> m_registration;
};

}  // namespace Kelvora::Identity::Client::AccountProviders::Guest
