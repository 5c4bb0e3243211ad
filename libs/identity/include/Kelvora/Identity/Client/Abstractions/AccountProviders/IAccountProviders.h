/*
 * Declares abstract interfaces for registering, signing in, linking and verifying e-mail, grouped
 * in one namespace per account kind. Each small interface covers one ability, and a combined
 * interface per kind joins them; IAccountProviders hands out the combined ones. Operations return
 * nothing and report through the success and failure callbacks passed with the call, while
 * registration and e-mail verification also have events to subscribe to. The kinds differ in what
 * they offer: guest and Kelvora accounts can be registered, Google and Apple ones can be linked.
 */
#pragma once
// The account kinds a player signs in with: guest, the maker's e-mail account ("Kelvora"),
// Google and Apple.
#include <functional>
#include <memory>
#include <string>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/Callbacks.h"
#include "Kelvora/Identity/Client/Abstractions/Providers/FailureProviders.h"

namespace Kelvora::Identity::Client::Abstractions::AccountProviders {

// onSuccess(accountDeletionCancelled): true when signing in cancelled a pending deletion.
using SignInSuccess = std::function<void(bool accountDeletionCancelled)>;
using SignInFailure = std::function<void(std::shared_ptr<Providers::ISignInFailureProvider> failure)>;
using LinkFailure = std::function<void(std::shared_ptr<Providers::IAccountLinkFailureProvider> failure)>;

namespace Guest {

// Results can be heard in two ways: through the callbacks given to one Register call, or through
// handlers subscribed on the object, which are not tied to a particular call.
class IGuestAccountRegistration {
 public:
  virtual ~IGuestAccountRegistration() = default;
  // Registered(guid): the new guest id.
  virtual void SubscribeRegistered(const TextHandler& handler) = 0;
  // Subscribing returns no token, so removal takes the handler again and the subscriber must be
  // able to present it a second time.
  virtual void UnsubscribeRegistered(const TextHandler& handler) = 0;
  virtual void SubscribeRegistrationFailed(const ErrorHandler& handler) = 0;
  virtual void UnsubscribeRegistrationFailed(const ErrorHandler& handler) = 0;
  // The two overloads differ only in the leading username, and an implementation has to define
  // both. Success delivers the guid, the same kind of value that IGuestAccountSignIn::SignIn
  // takes, so a caller that wants to sign in later must keep it.
  virtual void Register(std::function<void(const std::string& guid)> onSuccess, ErrorCallback onFailure) = 0;
  virtual void Register(const std::string& username, std::function<void(const std::string& guid)> onSuccess,
                        ErrorCallback onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IGuestAccountRegistration>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Guest.IGuestAccountRegistration")
        .Interface();
  }
};

class IGuestAccountSignIn {
 public:
  virtual ~IGuestAccountSignIn() = default;
  // The guid is the only credential here, and unlike the other kinds there is no staySignedIn
  // choice.
  virtual void SignIn(const std::string& guid, SignInSuccess onSuccess, SignInFailure onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IGuestAccountSignIn>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Guest.IGuestAccountSignIn").Interface();
  }
};

// Virtual inheritance lets one object share a single copy of each part. A class that implements
// sign-in alone can then be combined with IGuestAccount without a second IGuestAccountSignIn base,
// provided it inherits that part virtually too.
class IGuestAccount : public virtual IGuestAccountRegistration, public virtual IGuestAccountSignIn {
 public:
  // The bases are listed by hand and have to match the C++ base list above; adding a part to the
  // class means adding a Base entry as well.
  static void Reflect(Zr::ClassBuilder<IGuestAccount>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Guest.IGuestAccount")
        .Interface()
        .Base<IGuestAccountRegistration>()
        .Base<IGuestAccountSignIn>();
  }
};

}  // namespace Guest

namespace Google {

class IGoogleSignIn {
 public:
  virtual ~IGoogleSignIn() = default;
  // Takes a server auth code where Apple's version takes an id token. Both are plain strings in
  // the same position, so the compiler will not notice one passed for the other.
  virtual void SignIn(const std::string& serverAuthCode, bool staySignedIn, SignInSuccess onSuccess,
                      SignInFailure onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IGoogleSignIn>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Google.IGoogleSignIn").Interface();
  }
};

class IGoogleLink {
 public:
  virtual ~IGoogleLink() = default;
  // Success carries no value, since the deletion flag belongs to sign-in alone, and failures
  // arrive as an IAccountLinkFailureProvider instead of the sign-in one.
  virtual void Link(const std::string& serverAuthCode, Callback onSuccess, LinkFailure onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IGoogleLink>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Google.IGoogleLink").Interface();
  }
};

class IGoogleAccount : public virtual IGoogleSignIn, public virtual IGoogleLink {
 public:
  static void Reflect(Zr::ClassBuilder<IGoogleAccount>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Google.IGoogleAccount")
        .Interface()
        .Base<IGoogleSignIn>()
        .Base<IGoogleLink>();
  }
};

}  // namespace Google

namespace Apple {

class IAppleSignIn {
 public:
  virtual ~IAppleSignIn() = default;
  // Has the same shape as the Google sign-in, but the two interfaces share no base, so code that
  // handles both must call each by its own type.
  virtual void SignIn(const std::string& idToken, bool staySignedIn, SignInSuccess onSuccess,
                      SignInFailure onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IAppleSignIn>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Apple.IAppleSignIn").Interface();
  }
};

class IAppleLink {
 public:
  virtual ~IAppleLink() = default;
  // Takes no staySignedIn, as linking has no such choice in its signature.
  virtual void Link(const std::string& idToken, Callback onSuccess, LinkFailure onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IAppleLink>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Apple.IAppleLink").Interface();
  }
};

class IAppleAccount : public virtual IAppleSignIn, public virtual IAppleLink {
 public:
  static void Reflect(Zr::ClassBuilder<IAppleAccount>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Apple.IAppleAccount")
        .Interface()
        .Base<IAppleSignIn>()
        .Base<IAppleLink>();
  }
};

}  // namespace Apple

namespace Kelvora {

// Inside AccountProviders the name Kelvora now finds this nested namespace first. Code here that
// needs something from the outer one has to write ::Kelvora or a name that does not start with
// Kelvora.
class IKelvoraAccountRegistration {
 public:
  virtual ~IKelvoraAccountRegistration() = default;
  virtual void SubscribeRegistered(const TextHandler& handler) = 0;
  virtual void UnsubscribeRegistered(const TextHandler& handler) = 0;
  virtual void SubscribeRegistrationFailed(const ErrorHandler& handler) = 0;
  virtual void UnsubscribeRegistrationFailed(const ErrorHandler& handler) = 0;
  // onSuccess receives the service's answer text unparsed.
  virtual void Register(const std::string& email, const std::string& username, const std::string& password,
                        std::function<void(const std::string& answer)> onSuccess,
                        ErrorCallback onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IKelvoraAccountRegistration>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Kelvora.IKelvoraAccountRegistration")
        .Interface();
  }
};

class IKelvoraAccountSignIn {
 public:
  virtual ~IKelvoraAccountSignIn() = default;
  // Email and password are adjacent strings, so a swapped pair still compiles. Registration puts
  // the username between them, which makes the order differ between the two calls.
  virtual void SignIn(const std::string& email, const std::string& password, bool staySignedIn,
                      SignInSuccess onSuccess, SignInFailure onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IKelvoraAccountSignIn>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Kelvora.IKelvoraAccountSignIn").Interface();
  }
};

// Separate from registration: verifying needs only a verification id, not the e-mail address or
// password.
class IEmailVerification {
 public:
  virtual ~IEmailVerification() = default;
  virtual void SubscribeEmailVerified(const EventHandler& handler) = 0;
  virtual void UnsubscribeEmailVerified(const EventHandler& handler) = 0;
  // Failure handlers receive text, matching the message given to VerifyEmail's onFailure, whereas
  // registration failures use ErrorHandler.
  virtual void SubscribeEmailVerificationFailed(const TextHandler& handler) = 0;
  virtual void UnsubscribeEmailVerificationFailed(const TextHandler& handler) = 0;
  virtual void VerifyEmail(const std::string& verificationId, Callback onSuccess,
                           std::function<void(const std::string& message)> onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IEmailVerification>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Kelvora.IEmailVerification").Interface();
  }
};

// The one combined interface with three parts; an implementation must define the members of all of
// them before it can be created.
class IKelvoraAccount : public virtual IKelvoraAccountRegistration,
                        public virtual IKelvoraAccountSignIn,
                        public virtual IEmailVerification {
 public:
  static void Reflect(Zr::ClassBuilder<IKelvoraAccount>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.Kelvora.IKelvoraAccount")
        .Interface()
        .Base<IKelvoraAccountRegistration>()
        .Base<IKelvoraAccountSignIn>()
        .Base<IEmailVerification>();
  }
};

}  // namespace Kelvora

class IAccountProviders {
 public:
  virtual ~IAccountProviders() = default;
  // The return types start from AccountProviders:: because each method bears the name of a
  // namespace, and the longer form keeps the two apart. The shared pointer gives the caller a
  // share in the account object, so it can outlive the call that fetched it.
  virtual std::shared_ptr<AccountProviders::Guest::IGuestAccount> Guest() = 0;
  virtual std::shared_ptr<AccountProviders::Kelvora::IKelvoraAccount> Kelvora() = 0;
  virtual std::shared_ptr<AccountProviders::Google::IGoogleAccount> Google() = 0;
  virtual std::shared_ptr<AccountProviders::Apple::IAppleAccount> Apple() = 0;
  // Registers no bases, as the accounts are reached through the methods above and not by
  // inheritance.
  static void Reflect(Zr::ClassBuilder<IAccountProviders>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.AccountProviders.IAccountProviders").Interface();
  }
};

}  // namespace Kelvora::Identity::Client::Abstractions::AccountProviders
