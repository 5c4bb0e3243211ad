/*
 * Signs a player in with Google or Apple, or links such an account to the signed-in user. Both
 * flows have two steps: a platform helper delivers a credential string, and the identity service
 * is then called with it. PlatformSignInState and PlatformLinkState contain these flows once,
 * while a Platform table supplies the texts and functions that differ between providers. Failures
 * are written to the message popup context before the error exit is taken. For Apple, a single
 * SignInWithAppleManager object also survives scene loads and passes its Update on to the plug-in.
 */
#include "ZibbleRaiders/HSM/Identity/PlatformSignIn.h"

#include <fmt/format.h>

#include <Engine/World.h>
#include <Zr/Log.h>
#include <Zr/SignIn/PlatformSignIn.h>

#include "ZibbleRaiders/HSM/Identity/GuestSignIn.h"

namespace ZibbleRaiders::HSM::Identity {

using ::Kelvora::Identity::Client::Abstractions::Status;
using ::Kelvora::Identity::Client::Abstractions::Providers::IAccountLinkFailureProvider;
using ::Kelvora::Identity::Client::Abstractions::Providers::ISignInFailureProvider;
namespace Accounts = ::Kelvora::Identity::Client::Abstractions::AccountProviders;

// --- credentials from the platform --------------------------------------------------------------

namespace Google {

// Works in two steps: the player is authenticated first, and only on success is a server-side
// access code requested, which becomes the credential.
void GoogleAuth::Authenticate(std::function<void(const std::string&)> success,
                              std::function<void(std::optional<std::int64_t>, const std::string&)> error) {
  // Holds its own copy of the error callback, since it may be called after this function has
  // returned. An empty callback is tolerated, and the status is always nullopt because this helper
  // has no numeric code to offer.
  auto fail = [error](const std::string& text) {
    if (error) error(std::nullopt, text);
  };
  const auto backend = Zr::SignIn::GamesSignIn();
  if (!backend) return fail("Google Play Games internal error");
  // The backend is captured as well, because the second request is made from inside this callback.
  backend->ManuallyAuthenticate([backend, success, fail](Zr::SignIn::SignInStatus status) {
    switch (status) {
      case Zr::SignIn::SignInStatus::Success:
        backend->RequestServerSideAccess(true, [success](const std::string& code) {
          if (success) success(code);
        });
        return;
      case Zr::SignIn::SignInStatus::InternalError:
        return fail("Google Play Games internal error");
      // Every remaining status is reported as an error carrying the status text; this helper has
      // no separate way to report a cancel.
      default:
        Zr::LogWarning(fmt::format("Google authentication was not processed. Status: {0}",
                                   Zr::SignIn::ToString(status)));
        return fail(Zr::SignIn::ToString(status));
    }
  });
}

}  // namespace Google

namespace Apple {

void AppleIdAuth::Authenticate(std::function<void(const std::string&)> success,
                               std::function<void(const std::string&)> failure,
                               std::function<void()> cancelled) {
  const auto backend = Zr::SignIn::AppleSignIn();
  // A missing backend or an unsupported platform is reported through the failure callback and
  // nothing is thrown, so the calling state can still take its error exit.
  if (!backend || !backend->IsCurrentPlatformSupported()) {
    if (failure) failure("Invalid platform");
    return;
  }
  backend->LoginWithAppleId(std::move(success), std::move(failure), std::move(cancelled));
}

void PlatformSpecificElement::Reflect(Zr::ClassBuilder<PlatformSpecificElement>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.Apple.PlatformSpecificElement")
      .Base<Zr::Engine::Behaviour>()
      .Field<&PlatformSpecificElement::m_iOS>("m_iOS")
      .Field<&PlatformSpecificElement::m_android>("m_android");
}

void PlatformSpecificElement::Awake() {
  if (!m_android) GetGameObject().SetActive(false);
}

namespace {
// The plug-in's manager and the behaviour that keeps it; a destroyed keeper no longer counts.
struct ManagerSlot {
  std::shared_ptr<Zr::SignIn::IAppleSignIn> Manager;
  // Held weakly, so the slot does not keep the behaviour alive; Manager() checks it before handing
  // out the plug-in.
  std::weak_ptr<Zr::Engine::Object> Keeper;
};
ManagerSlot& Slot() {
  // A function-local static is created on first use, so it does not depend on the order in which
  // other static objects are set up.
  static ManagerSlot slot;
  return slot;
}
// Two checks are needed: lock() fails once the object has been freed, while IsAlive() catches one
// that was destroyed but is still held elsewhere. In both cases the result is null, which lets a
// new keeper take over.
std::shared_ptr<Zr::SignIn::IAppleSignIn> Manager() {
  const auto keeper = Slot().Keeper.lock();
  return keeper && keeper->IsAlive() ? Slot().Manager : nullptr;
}
}  // namespace

// Asks the plug-in directly and not the slot, so it gives an answer before any keeper exists.
bool SignInWithAppleManager::IsCurrentPlatformSupported() {
  const auto backend = Zr::SignIn::AppleSignIn();
  return backend && backend->IsCurrentPlatformSupported();
}

bool SignInWithAppleManager::HasManager() { return Manager() != nullptr; }

void SignInWithAppleManager::Reflect(Zr::ClassBuilder<SignInWithAppleManager>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.Apple.SignInWithAppleManager").Base<Zr::Engine::Behaviour>();
}

void SignInWithAppleManager::Start() {
  // The first instance on a supported platform becomes the keeper. If a second copy starts while
  // that one lives, Manager() is not null and the copy removes its own game object; on an
  // unsupported platform even the first one does so.
  if (!IsCurrentPlatformSupported() || Manager()) {
    GetWorld().Destroy(GetGameObject());
    return;
  }
  Slot() = {Zr::SignIn::AppleSignIn(), weak_from_this()};
  m_owner = true;
  // The keeper has to survive scene changes, because the slot counts as empty as soon as it is
  // destroyed.
  GetWorld().DontDestroyOnLoad(GetGameObject());
}

void SignInWithAppleManager::Update() {
  // Only the instance that filled the slot drives the plug-in, so a surplus copy cannot update it
  // a second time.
  if (!m_owner) return;
  if (auto manager = Manager()) manager->Update();
}

void SignInWithAppleManager::OnDestroy() {
  // A surplus copy destroyed by Start never became owner, so its end leaves the real keeper's slot
  // untouched.
  if (m_owner) Slot() = {};
}

}  // namespace Apple

// --- sign-in and link states --------------------------------------------------------------------

void PlatformStateBase::Reflect(Zr::ClassBuilder<PlatformStateBase>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.PlatformStateBase")
      .Base<IdentityStateBase>()
      .Inject<&PlatformStateBase::m_identityService>("m_identityService")
      .Abstract();
}

// Writes the text before leaving, so the next state finds it ready. The popup context must already
// be set, which is why both OnStateEnter methods fetch it first.
void PlatformStateBase::Fail(const std::string& header, const std::string& message) {
  m_messagePopupContext->SetHeader(header);
  m_messagePopupContext->SetMessage(message);
  Exit(m_error);
}

// Handles errors from the credential step. A provider with its own header shows the bare error
// under it. Otherwise the header is "Failure" and a code is put in front if there is one: 7 and
// "timeout" give "7: timeout", while no code gives just "timeout".
void PlatformStateBase::HelperFailed(std::optional<std::int64_t> statusCode, const std::string& error) {
  if (m_platform.Texts.HelperFailureHeader) return Fail(m_platform.Texts.HelperFailureHeader, error);
  Fail("Failure", statusCode ? fmt::format("{0}: {1}", *statusCode, error) : error);
}

// Handles errors from the identity service. Only positive codes are shown: 403 and "denied" give
// "403: denied", but 0 and "denied" give "denied".
void PlatformStateBase::ServiceFailed(std::int64_t statusCode, const std::string& error) {
  Fail("Failure", statusCode > 0 ? fmt::format("{0}: {1}", statusCode, error) : error);
}

void PlatformSignInState::Reflect(Zr::ClassBuilder<PlatformSignInState>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.PlatformSignInState").Base<PlatformStateBase>().Abstract();
}

// Runs the sign-in from credential to exit. The callbacks are built from the inside out: signedIn
// and failed must exist first, because the credential callback carries copies of them to the
// service call.
void PlatformSignInState::OnStateEnter(IEntryPoint*) {
  m_messagePopupContext = RequireContext<IMessagePopupContext>("IMessagePopupContext");
  // A user who is already signed in goes straight to success, without any platform dialog being
  // requested.
  if (m_identityService->ServiceStatus() == Status::SignedIn) return Exit(m_success);
  auto signedIn = WhileEntered([this](bool accountDeletionCancelled) {
    // Once the platform sign-in has succeeded the stored guest credentials are deleted, whichever
    // of the two success exits follows.
    Guest::GuestSignIn::DeleteGuestCredentials();
    if (!accountDeletionCancelled) return Exit(m_success);
    // Signing in can call off a pending account deletion. That case has its own exit and a notice
    // for the popup, so the player learns of it.
    m_messagePopupContext->SetHeader("AccountDeletionCancel");
    m_messagePopupContext->SetMessage("AccountDeletionCancelNotice");
    Exit(m_successDeletionCancelled);
  });
  auto failed = WhileEntered([this](const std::shared_ptr<ISignInFailureProvider>& failure) {
    // Each kind of failure has its own handler. The two verification kinds are not expected in
    // this flow, so they throw instead of choosing an exit.
    failure->ProvideFailure(
        [this] { Fail("Failure", m_platform.Texts.InvalidCredentials); },
        [] { throw Zr::InvalidOperationException("Unexpected state: verification required"); },
        [](const std::string&) {
          throw Zr::InvalidOperationException("Unexpected state: verification received");
        },
        [this](std::int64_t status, const std::string& error) { ServiceFailed(status, error); });
  });
  // The three callbacks stand for a credential, a helper error and a cancel. The last is not
  // called for Google, because GoogleCredential drops it.
  m_platform.Authenticate(WhileEntered([this, signedIn, failed](const std::string& credential) {
                            m_platform.SignIn(*m_identityService, credential, signedIn, failed);
                          }),
                          WhileEntered([this](std::optional<std::int64_t> status, const std::string& error) {
                            HelperFailed(status, error);
                          }),
                          WhileEntered([this] { Exit(m_cancel); }));
}

void PlatformLinkState::Reflect(Zr::ClassBuilder<PlatformLinkState>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.PlatformLinkState").Base<PlatformStateBase>().Abstract();
}

// Follows the same two steps as the sign-in, but ends by linking the credential to the current
// user.
void PlatformLinkState::OnStateEnter(IEntryPoint*) {
  m_messagePopupContext = RequireContext<IMessagePopupContext>("IMessagePopupContext");
  // The reverse of the sign-in state: linking needs a user who is already signed in, so anything
  // else is an error here.
  if (m_identityService->ServiceStatus() != Status::SignedIn)
    return Fail("Failure", m_platform.Texts.SignInToLink);
  auto linked = WhileEntered([this] {
    // With a platform account linked, the stored guest credentials are deleted just as after a
    // platform sign-in.
    Guest::GuestSignIn::DeleteGuestCredentials();
    Exit(m_success);
  });
  auto failed = WhileEntered([this](const std::shared_ptr<IAccountLinkFailureProvider>& failure) {
    // The second handler covers an account that is already linked to someone else; it differs from
    // wrong credentials only in the text shown.
    failure->ProvideFailure(
        [this] { Fail("Failure", m_platform.Texts.InvalidCredentials); },
        [this] { Fail("Failure", m_platform.Texts.LinkedElsewhere); },
        [this](std::int64_t status, const std::string& error) { ServiceFailed(status, error); });
  });
  m_platform.Authenticate(WhileEntered([this, linked, failed](const std::string& credential) {
                            m_platform.Link(*m_identityService, credential, linked, failed);
                          }),
                          WhileEntered([this](std::optional<std::int64_t> status, const std::string& error) {
                            HelperFailed(status, error);
                          }),
                          WhileEntered([this] { Exit(m_cancel); }));
}

namespace {
// The cancel callback is left unnamed and dropped, as GoogleAuth has no place for it; an attempt
// that does not succeed arrives as an error instead.
void GoogleCredential(CredentialCallback credential, CredentialError error, std::function<void()>) {
  Google::GoogleAuth::Authenticate(std::move(credential), std::move(error));
}
// The Apple helper reports errors as text only, so an empty status is added here to fit
// CredentialError.
void AppleCredential(CredentialCallback credential, CredentialError error, std::function<void()> cancelled) {
  Apple::AppleIdAuth::Authenticate(
      std::move(credential), [error](const std::string& text) { error(std::nullopt, text); },
      std::move(cancelled));
}
// This and the three functions below give both providers the same signatures, so a Platform table
// can hold them as plain function pointers and the states need not know which provider they serve.
void GoogleSignInWith(IIdentityService& identity, const std::string& credential,
                      Accounts::SignInSuccess onSuccess, Accounts::SignInFailure onFailure) {
  identity.Google()->SignIn(credential, true, std::move(onSuccess), std::move(onFailure));
}
void GoogleLinkWith(IIdentityService& identity, const std::string& credential,
                    ::Kelvora::Identity::Client::Abstractions::Callback onSuccess,
                    Accounts::LinkFailure onFailure) {
  identity.Google()->Link(credential, std::move(onSuccess), std::move(onFailure));
}
void AppleSignInWith(IIdentityService& identity, const std::string& credential,
                     Accounts::SignInSuccess onSuccess, Accounts::SignInFailure onFailure) {
  identity.Apple()->SignIn(credential, true, std::move(onSuccess), std::move(onFailure));
}
void AppleLinkWith(IIdentityService& identity, const std::string& credential,
                   ::Kelvora::Identity::Client::Abstractions::Callback onSuccess,
                   Accounts::LinkFailure onFailure) {
  identity.Apple()->Link(credential, std::move(onSuccess), std::move(onFailure));
}
}  // namespace

namespace Google {

// The values are matched to the fields by position, so their order must follow the struct. The
// nullptr leaves the helper failure header unset, which makes HelperFailed use "Failure" and add a
// status code if there is one.
const Identity::Platform GooglePlatform{
    {nullptr, "Invalid credentials", "One of the accounts is already linked to a different account",
     "User has to be signed in to be able to account link"},
    &GoogleCredential,
    &GoogleSignInWith,
    &GoogleLinkWith};

// No cancel point is registered, in line with GoogleCredential, which never passes a cancel on.
// The same holds for GoogleLink.
void GoogleSignIn::Reflect(Zr::ClassBuilder<GoogleSignIn>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.Google.GoogleSignIn")
      .Base<PlatformSignInState>()
      .Point<&GoogleSignIn::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&GoogleSignIn::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&GoogleSignIn::m_successDeletionCancelled>("m_successDeletionCancelled", Points::StateOutPoint,
                                                        {"Success - Account deletion cancelled"})
      .Point<&GoogleSignIn::m_error>("m_error", Points::StateOutPoint, {"Error"});
}

void GoogleLink::Reflect(Zr::ClassBuilder<GoogleLink>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.Google.GoogleLink")
      .Base<PlatformLinkState>()
      .Point<&GoogleLink::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&GoogleLink::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&GoogleLink::m_error>("m_error", Points::StateOutPoint, {"Error"});
}

}  // namespace Google

namespace Apple {

// The two Apple tables differ only in the header for a failed helper, so a failed sign-in and a
// failed link are announced differently; a change to the other entries belongs in both.
const Identity::Platform AppleSignInPlatform{
    {"AppleSignInFail", "InvalidCredentials", "AlreadyLinked", "SignInToLinkAccount"},
    &AppleCredential,
    &AppleSignInWith,
    &AppleLinkWith};
const Identity::Platform AppleLinkPlatform{
    {"AppleLinkFail", "InvalidCredentials", "AlreadyLinked", "SignInToLinkAccount"},
    &AppleCredential,
    &AppleSignInWith,
    &AppleLinkWith};

// Registers a cancel point, unlike the Google states, because AppleCredential does pass the cancel
// callback on. AppleLink does the same.
void AppleSignIn::Reflect(Zr::ClassBuilder<AppleSignIn>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.Apple.AppleSignIn")
      .Base<PlatformSignInState>()
      .Point<&AppleSignIn::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&AppleSignIn::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&AppleSignIn::m_successDeletionCancelled>("m_successDeletionCancelled", Points::StateOutPoint,
                                                       {"Success - Account deletion cancelled"})
      .Point<&AppleSignIn::m_error>("m_error", Points::StateOutPoint, {"Error"})
      .Point<&AppleSignIn::m_cancel>("m_cancel", Points::StateOutPoint, {"Cancel"});
}

void AppleLink::Reflect(Zr::ClassBuilder<AppleLink>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.Apple.AppleLink")
      .Base<PlatformLinkState>()
      .Point<&AppleLink::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&AppleLink::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&AppleLink::m_error>("m_error", Points::StateOutPoint, {"Error"})
      .Point<&AppleLink::m_cancel>("m_cancel", Points::StateOutPoint, {"Cancel"});
}

}  // namespace Apple

}  // namespace ZibbleRaiders::HSM::Identity
