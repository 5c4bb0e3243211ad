/*
 * Handles an account through registration, e-mail verification and sign-in, each in a class with
 * its own HTTP provider reference. KelvoraAccount puts the three behind one interface, forwards
 * each call to the matching part and has its own events for registration and verification. Only
 * the sign-in part needs Initialize, which must run before the first SignIn. Within the innermost
 * namespace the name Kelvora means that namespace and not the outermost one, so names here are
 * written relative, as in Abstractions::ErrorCallback; a leading Kelvora::Identity would not
 * resolve.
 */
#pragma once
// The maker's own account: e-mail, user name and password; the e-mail address is verified before
// the account can sign in.
#include <memory>
#include <string>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/AccountProviders/AccountEvents.h"
#include "Kelvora/Identity/Client/Event.h"
#include "Kelvora/Identity/Client/HttpClientProvider.h"
#include "Kelvora/Identity/Client/SignIn.h"

namespace Kelvora::Identity::Client::AccountProviders::Kelvora {

namespace Api = Abstractions::AccountProviders::Kelvora;

// Offers the registration alone, with the same event pair as the guest registration, so both kinds
// can be observed by handlers of the same types.
class KelvoraAccountRegistration final : public RegistrationEvents<Api::IKelvoraAccountRegistration> {
 public:
  explicit KelvoraAccountRegistration(std::shared_ptr<HttpClientProvider> httpClientProvider);

  // Three strings of the same type stand side by side, so the compiler does not notice a swap: the
  // order is e-mail, user name, password.
  void Register(const std::string& email, const std::string& username, const std::string& password,
                std::function<void(const std::string&)> onSuccess,
                Abstractions::ErrorCallback onFailure) override;

  static void Reflect(Zr::ClassBuilder<KelvoraAccountRegistration>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Kelvora.KelvoraAccountRegistration")
        .Base<Api::IKelvoraAccountRegistration>()
        .Constructor<std::shared_ptr<HttpClientProvider>>();
  }

 private:
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
};

// Signs in with address and password, and leaves verification to EmailVerification.
class KelvoraAccountSignIn final : public Api::IKelvoraAccountSignIn {
 public:
  explicit KelvoraAccountSignIn(std::shared_ptr<HttpClientProvider> httpClientProvider);
  // Argument-null error "signIn" without the processor.
  void Initialize(const std::string& scope, std::shared_ptr<Client::SignIn> signIn);
  // Here the order is e-mail and password, without the user name that Register takes between them.
  void SignIn(const std::string& email, const std::string& password, bool staySignedIn,
              Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure) override;

  static void Reflect(Zr::ClassBuilder<KelvoraAccountSignIn>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Kelvora.KelvoraAccountSignIn")
        .Base<Api::IKelvoraAccountSignIn>()
        .Constructor<std::shared_ptr<HttpClientProvider>>();
  }

 private:
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
  // Shared with whoever passed it to Initialize, and null until then. The qualified type name
  // avoids the SignIn method, which hides the class name in this scope.
  std::shared_ptr<Client::SignIn> m_signIn;
  std::string m_scope;
};

// Verification works from an id, not from an address or a password, and needs no scope.
class EmailVerification final : public VerificationEvents<Api::IEmailVerification> {
 public:
  explicit EmailVerification(std::shared_ptr<HttpClientProvider> httpClientProvider);

  // A failure carries only text, without the status code that a failed registration gives.
  void VerifyEmail(const std::string& verificationId, Abstractions::Callback onSuccess,
                   std::function<void(const std::string&)> onFailure) override;

  static void Reflect(Zr::ClassBuilder<EmailVerification>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Kelvora.EmailVerification")
        .Base<Api::IEmailVerification>()
        .Constructor<std::shared_ptr<HttpClientProvider>>();
  }

 private:
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
};

// Each event template derives from its argument, so the two stack into one chain that ends in
// IKelvoraAccount. That gives the account both event groups with a single copy of the interface;
// deriving from the two templates side by side would bring in two.
class KelvoraAccount final : public VerificationEvents<RegistrationEvents<Api::IKelvoraAccount>> {
 public:
  // Argument-null errors "registration", "signIn", "email".
  KelvoraAccount(std::shared_ptr<KelvoraAccountRegistration> registration,
                 std::shared_ptr<KelvoraAccountSignIn> signIn, std::shared_ptr<EmailVerification> email);
  // Shared parts can live on after the account, so handlers that point at this object have to be
  // off them by the end of destruction.
  ~KelvoraAccount() override;

  void Register(const std::string& email, const std::string& username, const std::string& password,
                std::function<void(const std::string&)> onSuccess,
                Abstractions::ErrorCallback onFailure) override {
    // The strings pass by reference and the callbacks by move, so the account adds no checks or
    // changes of its own.
    m_registration->Register(email, username, password, std::move(onSuccess), std::move(onFailure));
  }
  void SignIn(const std::string& email, const std::string& password, bool staySignedIn,
              Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure) override {
    // An exception for a missing Initialize passes straight through to the caller, since the
    // account does not catch it.
    m_signIn->SignIn(email, password, staySignedIn, std::move(onSuccess), std::move(onFailure));
  }
  void VerifyEmail(const std::string& verificationId, Abstractions::Callback onSuccess,
                   std::function<void(const std::string&)> onFailure) override {
    m_email->VerifyEmail(verificationId, std::move(onSuccess), std::move(onFailure));
  }

  static void Reflect(Zr::ClassBuilder<KelvoraAccount>& c) {
    // Registration comes first here, while GuestAccount takes sign-in first. The three pointer
    // types do not convert into each other, so a wrong order fails to compile.
    c.Name("Kelvora.Identity.Client.AccountProviders.Kelvora.KelvoraAccount")
        .Base<Api::IKelvoraAccount>()
        .Constructor<std::shared_ptr<KelvoraAccountRegistration>, std::shared_ptr<KelvoraAccountSignIn>,
                     std::shared_ptr<EmailVerification>>();
  }

 private:
  // Raises the account's own event with the text unchanged. That event is separate from the
  // registration part's, so a handler added to one is not called by the other.
  void OnRegistered(const std::string& text) { m_registered->Raise(text); }
  void OnRegistrationFailed(std::int64_t status, const std::string& error) {
    m_registrationFailed->Raise(status, error);
  }
  void OnEmailVerified() { m_emailVerified->Raise(); }
  // Takes only the text, matching TextHandler; the registration failure above needs an
  // ErrorHandler because of its status.
  void OnEmailVerificationFailed(const std::string& error) { m_emailVerificationFailed->Raise(error); }

  // Held as interfaces, which keeps the forwarding methods independent of the concrete parts.
  std::shared_ptr<Api::IKelvoraAccountRegistration> m_registration;
  std::shared_ptr<Api::IKelvoraAccountSignIn> m_signIn;
  std::shared_ptr<Api::IEmailVerification> m_email;
};

}  // namespace Kelvora::Identity::Client::AccountProviders::Kelvora
