#pragma once
// The app-flow side of the platform accounts: the helpers that get a credential from the
// platform's own sign-in, and the states that sign in or link with it. This build is the Android
// one: Apple sign-in reports "Invalid platform" and its manager removes itself; the Apple states
// are built all the same.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <Engine/GameObject.h>

#include "ZibbleRaiders/HSM/Identity/IdentityStates.h"

namespace ZibbleRaiders::HSM::Identity {

namespace Google {

class GoogleAuth {
 public:
  // A one-time server auth code from the games services' sign-in, or an error without a status
  // code ("Google Play Games internal error", or the name of the status that ended it).
  static void Authenticate(
      std::function<void(const std::string& authCode)> success,
      std::function<void(std::optional<std::int64_t> statusCode, const std::string& error)> error);
};

}  // namespace Google

namespace Apple {

class AppleIdAuth {
 public:
  // Exactly one of the callbacks; "Invalid platform" where Apple sign-in is not offered.
  static void Authenticate(std::function<void(const std::string& idToken)> success,
                           std::function<void(const std::string& error)> failure,
                           std::function<void()> cancelled);
};

// Shown only on the platform it is meant for; this build reads `m_android`.
class PlatformSpecificElement final : public Zr::Engine::Behaviour {
 public:
  bool m_iOS = false;
  bool m_android = true;
  static void Reflect(Zr::ClassBuilder<PlatformSpecificElement>& c);

 protected:
  void Awake() override;
};

// Keeps the Apple sign-in plug-in's manager updated once per frame; removes itself where the
// platform has no Apple sign-in, or when a manager exists already.
class SignInWithAppleManager final : public Zr::Engine::Behaviour {
 public:
  static bool IsCurrentPlatformSupported();
  // The manager that runs, or null.
  static bool HasManager();
  static void Reflect(Zr::ClassBuilder<SignInWithAppleManager>& c);

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  bool m_owner = false;
};

}  // namespace Apple

// What the Google and Apple states differ in: their texts, how they get a credential from the
// platform and which account provider they hand it to.
struct PlatformTexts {
  const char* HelperFailureHeader;  // nullptr: "Failure" with the error formatted like service errors
  const char* InvalidCredentials;
  const char* LinkedElsewhere;
  const char* SignInToLink;
};
using CredentialCallback = std::function<void(const std::string& credential)>;
using CredentialError = std::function<void(std::optional<std::int64_t> statusCode, const std::string& error)>;
struct Platform {
  PlatformTexts Texts;
  void (*Authenticate)(CredentialCallback credential, CredentialError error, std::function<void()> cancelled);
  void (*SignIn)(IIdentityService& identity, const std::string& credential,
                 ::Kelvora::Identity::Client::Abstractions::AccountProviders::SignInSuccess onSuccess,
                 ::Kelvora::Identity::Client::Abstractions::AccountProviders::SignInFailure onFailure);
  void (*Link)(IIdentityService& identity, const std::string& credential,
               ::Kelvora::Identity::Client::Abstractions::Callback onSuccess,
               ::Kelvora::Identity::Client::Abstractions::AccountProviders::LinkFailure onFailure);
};

// What the sign-in and the link state share: the platform, the points both have, the popup.
class PlatformStateBase : public IdentityStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<PlatformStateBase>& c);

 protected:
  explicit PlatformStateBase(const Platform& platform) : m_platform(platform) {}
  // Texts into the popup, then "Error".
  void Fail(const std::string& header, const std::string& message);
  // The platform's own sign-in did not give a credential.
  void HelperFailed(std::optional<std::int64_t> statusCode, const std::string& error);
  // A service error as the popup shows it: the status when there is one.
  void ServiceFailed(std::int64_t statusCode, const std::string& error);

  const Platform& m_platform;
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_success;
  std::shared_ptr<IExitPoint> m_error;
  std::shared_ptr<IExitPoint> m_cancel;  // Apple only
  std::shared_ptr<IIdentityService> m_identityService;
  std::shared_ptr<IMessagePopupContext> m_messagePopupContext;
};

// Sign-in with a platform credential.
class PlatformSignInState : public PlatformStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<PlatformSignInState>& c);

 protected:
  using PlatformStateBase::PlatformStateBase;
  void OnStateEnter(IEntryPoint* entryPoint) override;

  std::shared_ptr<IExitPoint> m_successDeletionCancelled;
};

// Links a platform account to the account signed in now.
class PlatformLinkState : public PlatformStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<PlatformLinkState>& c);

 protected:
  using PlatformStateBase::PlatformStateBase;
  void OnStateEnter(IEntryPoint* entryPoint) override;
};

namespace Google {
extern const Platform GooglePlatform;
class GoogleSignIn final : public PlatformSignInState {
 public:
  GoogleSignIn() : PlatformSignInState(GooglePlatform) {}
  static void Reflect(Zr::ClassBuilder<GoogleSignIn>& c);
};
class GoogleLink final : public PlatformLinkState {
 public:
  GoogleLink() : PlatformLinkState(GooglePlatform) {}
  static void Reflect(Zr::ClassBuilder<GoogleLink>& c);
};
}  // namespace Google

namespace Apple {
extern const Platform AppleSignInPlatform;
extern const Platform AppleLinkPlatform;
class AppleSignIn final : public PlatformSignInState {
 public:
  AppleSignIn() : PlatformSignInState(AppleSignInPlatform) {}
  static void Reflect(Zr::ClassBuilder<AppleSignIn>& c);
};
class AppleLink final : public PlatformLinkState {
 public:
  AppleLink() : PlatformLinkState(AppleLinkPlatform) {}
  static void Reflect(Zr::ClassBuilder<AppleLink>& c);
};
}  // namespace Apple

}  // namespace ZibbleRaiders::HSM::Identity
