/*
 * Puts the shared work for Google and Apple into two cores, one for signing in and one for
 * linking, and wraps them in thin classes per platform that fix the path and login type. A call on
 * GoogleAccount or AppleAccount goes to its sign-in or link class, and from there to the core that
 * sends the request. Both cores must be initialized with a scope before use, and linking also
 * needs an open session. These accounts report through callbacks alone and have no events.
 */
#pragma once
// Google and Apple accounts: sign in with a credential the platform's own sign-in produced, or
// link that platform account to the account signed in now. The two differ only in their paths,
// bodies and login type.
#include <memory>
#include <string>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/HttpClientProvider.h"
#include "Kelvora/Identity/Client/Identities.h"
#include "Kelvora/Identity/Client/SessionHandler.h"
#include "Kelvora/Identity/Client/SignIn.h"

namespace Kelvora::Identity::Client::AccountProviders {

namespace Platform {

// GET "<path>?scope=..&staySignedIn=True|False" with the raw credential as "Authorization".
class PlatformSignInCore {
 public:
  // The path is kept as a bare pointer, so it must point at text that lives as long as the core,
  // such as a string literal.
  PlatformSignInCore(std::shared_ptr<HttpClientProvider> httpClientProvider, const char* pathFormat,
                     Abstractions::LoginType loginType);
  // Separate from the constructor, so the object can be built before scope and processor are
  // known; SignIn is usable only after this call.
  void Initialize(const std::string& scope, std::shared_ptr<Client::SignIn> signIn);
  // InvalidOperationException "Scope is uninitialized" before Initialize.
  void SignIn(const std::string& credential, bool staySignedIn,
              Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure);

 private:
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
  const char* m_pathFormat;
  // Tells the otherwise equal Google and Apple cores apart when a session is opened.
  Abstractions::LoginType m_loginType;
  std::string m_scope;
  // Shared ownership keeps the processor alive for as long as this core exists. The name is
  // qualified because the method SignIn hides the type here.
  std::shared_ptr<Client::SignIn> m_signIn;
};

// POST "<path>" with the current access token in the body and the raw credential as
// "Authorization"; success replaces the identity from the returned id token.
class PlatformLinkCore {
 public:
  // Takes the identities and the session handler on top of what signing in needs, because linking
  // changes the account that is signed in and does not open a new session.
  PlatformLinkCore(std::shared_ptr<HttpClientProvider> httpClientProvider,
                   std::shared_ptr<Identities> identities, std::shared_ptr<SessionHandler> sessionHandler,
                   const char* path, Abstractions::LoginType loginType);
  // Only stores the scope, without a processor, since no new session has to be set up. A second
  // call replaces the earlier scope.
  void Initialize(const std::string& scope) { m_scope = scope; }
  // InvalidOperationException "AccessToken is not present" without a session, "Scope is
  // uninitialized" before Initialize.
  void Link(const std::string& credential, Abstractions::Callback onSuccess,
            Abstractions::AccountProviders::LinkFailure onFailure);

 private:
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
  // The same object that other owners hold, so they see the identity that a successful link puts
  // in place.
  std::shared_ptr<Identities> m_identities;
  std::shared_ptr<SessionHandler> m_sessionHandler;
  // Not owned, like the path of the sign-in core: the text has to outlive this object.
  const char* m_path;
  Abstractions::LoginType m_loginType;
  std::string m_scope;
};

}  // namespace Platform

namespace Google {

namespace Api = Abstractions::AccountProviders::Google;

// Adapts the shared core to Google's interface. The logic stays in the core, so a change there
// affects Apple as well.
class GoogleSignIn final : public Api::IGoogleSignIn {
 public:
  // Takes no path or login type: the class supplies Google's, so callers cannot combine them
  // wrongly.
  explicit GoogleSignIn(std::shared_ptr<HttpClientProvider> httpClientProvider);
  void Initialize(const std::string& scope, std::shared_ptr<Client::SignIn> signIn) {
    m_core.Initialize(scope, std::move(signIn));
  }
  void SignIn(const std::string& serverAuthCode, bool staySignedIn,
              Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure) override {
    // The server auth code becomes the core's credential unchanged. With staySignedIn true, the
    // query carries staySignedIn=True, with a capital T.
    m_core.SignIn(serverAuthCode, staySignedIn, std::move(onSuccess), std::move(onFailure));
  }
  static void Reflect(Zr::ClassBuilder<GoogleSignIn>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Google.GoogleSignIn")
        .Base<Api::IGoogleSignIn>()
        .Constructor<std::shared_ptr<HttpClientProvider>>();
  }

 private:
  // Held by value, so each wrapper has its own scope, and initializing one does not initialize
  // another.
  Platform::PlatformSignInCore m_core;
};

// Linking is a separate class with its own core, so it needs its own Initialize even when
// GoogleSignIn already has one.
class GoogleLink final : public Api::IGoogleLink {
 public:
  GoogleLink(std::shared_ptr<HttpClientProvider> httpClientProvider, std::shared_ptr<Identities> identities,
             std::shared_ptr<SessionHandler> sessionHandler);
  void Initialize(const std::string& scope) { m_core.Initialize(scope); }
  void Link(const std::string& serverAuthCode, Abstractions::Callback onSuccess,
            Abstractions::AccountProviders::LinkFailure onFailure) override {
    // Passes the code on as the credential. Exceptions for a missing session or scope are not
    // turned into onFailure here.
    m_core.Link(serverAuthCode, std::move(onSuccess), std::move(onFailure));
  }
  static void Reflect(Zr::ClassBuilder<GoogleLink>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Google.GoogleLink")
        .Base<Api::IGoogleLink>()
        .Constructor<std::shared_ptr<HttpClientProvider>, std::shared_ptr<Identities>,
                     std::shared_ptr<SessionHandler>>();
  }

 private:
  Platform::PlatformLinkCore m_core;
};

// Joins signing in and linking for callers that want one object. It keeps no state beyond the two
// parts and binds no handlers, so it needs no destructor of its own.
class GoogleAccount final : public Api::IGoogleAccount {
 public:
  // The link part comes first and the sign-in part second, in the same order as in Reflect below.
  GoogleAccount(std::shared_ptr<GoogleLink> googleLink, std::shared_ptr<GoogleSignIn> googleSignIn);
  void SignIn(const std::string& serverAuthCode, bool staySignedIn,
              Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure) override {
    m_googleSignIn->SignIn(serverAuthCode, staySignedIn, std::move(onSuccess), std::move(onFailure));
  }
  void Link(const std::string& serverAuthCode, Abstractions::Callback onSuccess,
            Abstractions::AccountProviders::LinkFailure onFailure) override {
    m_googleLink->Link(serverAuthCode, std::move(onSuccess), std::move(onFailure));
  }
  static void Reflect(Zr::ClassBuilder<GoogleAccount>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Google.GoogleAccount")
        .Base<Api::IGoogleAccount>()
        .Constructor<std::shared_ptr<GoogleLink>, std::shared_ptr<GoogleSignIn>>();
  }

 private:
  // Only the interface is kept, so both parts must be initialized through their concrete classes,
  // outside this account.
  std::shared_ptr<Api::IGoogleLink> m_googleLink;
  std::shared_ptr<Api::IGoogleSignIn> m_googleSignIn;
};

}  // namespace Google

namespace Apple {

namespace Api = Abstractions::AccountProviders::Apple;

// Same shape as GoogleSignIn, but the credential is Apple's id token instead of a server auth
// code.
class AppleSignIn final : public Api::IAppleSignIn {
 public:
  explicit AppleSignIn(std::shared_ptr<HttpClientProvider> httpClientProvider);
  void Initialize(const std::string& scope, std::shared_ptr<Client::SignIn> signIn) {
    // The pointer arrives by value and is moved on, which avoids a second reference count change.
    m_core.Initialize(scope, std::move(signIn));
  }
  void SignIn(const std::string& idToken, bool staySignedIn,
              Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure) override {
    m_core.SignIn(idToken, staySignedIn, std::move(onSuccess), std::move(onFailure));
  }
  static void Reflect(Zr::ClassBuilder<AppleSignIn>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Apple.AppleSignIn")
        .Base<Api::IAppleSignIn>()
        .Constructor<std::shared_ptr<HttpClientProvider>>();
  }

 private:
  Platform::PlatformSignInCore m_core;
};

// Needs the same three services as GoogleLink. Its success updates the identity of the current
// session and leaves that session's account in place.
class AppleLink final : public Api::IAppleLink {
 public:
  AppleLink(std::shared_ptr<HttpClientProvider> httpClientProvider, std::shared_ptr<Identities> identities,
            std::shared_ptr<SessionHandler> sessionHandler);
  void Initialize(const std::string& scope) { m_core.Initialize(scope); }
  void Link(const std::string& idToken, Abstractions::Callback onSuccess,
            Abstractions::AccountProviders::LinkFailure onFailure) override {
    // The id token here is the one Apple issued, not the one the service returns after a link,
    // from which the new identity is read.
    m_core.Link(idToken, std::move(onSuccess), std::move(onFailure));
  }
  static void Reflect(Zr::ClassBuilder<AppleLink>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Apple.AppleLink")
        .Base<Api::IAppleLink>()
        .Constructor<std::shared_ptr<HttpClientProvider>, std::shared_ptr<Identities>,
                     std::shared_ptr<SessionHandler>>();
  }

 private:
  Platform::PlatformLinkCore m_core;
};

// Mirrors GoogleAccount, so a change to the forwarding in one usually belongs in the other too.
class AppleAccount final : public Api::IAppleAccount {
 public:
  // Link before sign-in, as with Google; the distinct pointer types turn a swap into a compile
  // error.
  AppleAccount(std::shared_ptr<AppleLink> appleLink, std::shared_ptr<AppleSignIn> appleSignIn);
  void SignIn(const std::string& idToken, bool staySignedIn,
              Abstractions::AccountProviders::SignInSuccess onSuccess,
              Abstractions::AccountProviders::SignInFailure onFailure) override {
    m_appleSignIn->SignIn(idToken, staySignedIn, std::move(onSuccess), std::move(onFailure));
  }
  void Link(const std::string& idToken, Abstractions::Callback onSuccess,
            Abstractions::AccountProviders::LinkFailure onFailure) override {
    // The callbacks are moved along the whole way from here into the core, so they must not be
    // used again in this method.
    m_appleLink->Link(idToken, std::move(onSuccess), std::move(onFailure));
  }
  static void Reflect(Zr::ClassBuilder<AppleAccount>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Apple.AppleAccount")
        .Base<Api::IAppleAccount>()
        .Constructor<std::shared_ptr<AppleLink>, std::shared_ptr<AppleSignIn>>();
  }

 private:
  std::shared_ptr<Api::IAppleLink> m_appleLink;
  std::shared_ptr<Api::IAppleSignIn> m_appleSignIn;
};

}  // namespace Apple

}  // namespace Kelvora::Identity::Client::AccountProviders
