/*
 * Sends the registration, sign-in, linking and e-mail verification requests of the guest, Google,
 * Apple and e-mail accounts and turns each HTTP answer into callbacks and events. Sign-in answers
 * all go to the shared SignIn object together with a LoginType, while registration, linking and
 * verification answers are handled here. Google and Apple differ just in path and LoginType and
 * share PlatformSignInCore and PlatformLinkCore. Initialize has to supply a scope and a SignIn
 * before a sign-in is tried, or the call throws at once instead of using the failure callback. The
 * guest and e-mail account classes subscribe to the events of their parts and unsubscribe on
 * destruction.
 */
#include <fmt/format.h>

#include "Internal.h"
#include "Kelvora/Identity/Client/AccountProviders/Guest.h"
#include "Kelvora/Identity/Client/AccountProviders/Kelvora.h"
#include "Kelvora/Identity/Client/AccountProviders/Platform.h"
#include "Kelvora/Identity/Client/Providers/FailureProviders.h"
#include "Kelvora/Identity/Requests/Requests.h"
#include "Kelvora/Identity/Requests/Responses.h"

namespace Kelvora::Identity::Client::AccountProviders {

using Abstractions::LoginType;
using Zr::Services::HttpResponse;

namespace {
// Thrown straight to the caller before a request is sent, so a missing Initialize does not show up
// in the failure callbacks.
[[noreturn]] void ScopeUninitialized() { throw Zr::InvalidOperationException("Scope is uninitialized"); }

// Hands the pointer back so that constructors can check it inside their member initializer lists,
// before the member is set.
std::shared_ptr<HttpClientProvider> Required(std::shared_ptr<HttpClientProvider> provider) {
  if (!provider) throw Zr::ArgumentNullException("httpClientProvider");
  return provider;
}

// The text of a faulted task's error.
std::string ErrorText(const Threading::Task<void>& task) {
  // Meant for a task that has ended without success: if it is not faulted, cancellation is the one
  // case left. A successful task would get this text too, so callers test for success first.
  if (!task.IsFaulted()) return "The operation was canceled.";
  try {
    // CurrentExceptionText works on the exception being handled, so the stored one is thrown again
    // to make it current.
    std::rethrow_exception(task.Exception());
  } catch (...) {
    return detail::CurrentExceptionText();
  }
}
}  // namespace

// The answer of a guest registration: a JSON object with the new guest id.
struct GuestRegistrationAnswer {
  // Stays empty when the answer has no "guid", which OnAnswer reports as a failed registration.
  std::string Guid;
  static void Reflect(Zr::ClassBuilder<GuestRegistrationAnswer>& c) {
    c.Name("Kelvora.Identity.Client.AccountProviders.Guest.GuestRegistrationAnswer")
        .Field<&GuestRegistrationAnswer::Guid>("guid");
  }
};

// GuestRegistrationAnswer is defined in this source file, so its registration with the module is
// done here as well.
void RegisterAccountProviderTypes(Zr::ModuleBuilder& m) { m.Class<GuestRegistrationAnswer>(); }

// --- guest --------------------------------------------------------------------------------------

namespace Guest {

GuestAccountRegistration::GuestAccountRegistration(std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_httpClientProvider(Required(std::move(httpClientProvider))) {}

// Registers without a name by a GET; the overload that takes a username POSTs it to the same path.
// Both end in OnAnswer, and the lambda holds this because OnAnswer raises the events of this
// object.
void GuestAccountRegistration::Register(std::function<void(const std::string&)> onSuccess,
                                        Abstractions::ErrorCallback onFailure) {
  m_httpClientProvider->GetHttpClient()->Get(
      "api/identity/guest/register",
      [this, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](HttpResponse r) {
        OnAnswer(r, onSuccess, onFailure);
      });
}

void GuestAccountRegistration::Register(const std::string& username,
                                        std::function<void(const std::string&)> onSuccess,
                                        Abstractions::ErrorCallback onFailure) {
  m_httpClientProvider->GetHttpClient()->Post(
      "api/identity/guest/register", detail::ToJson(Requests::RegisterGuestRequestBody{username}),
      detail::JsonContentType,
      [this, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](HttpResponse r) {
        OnAnswer(r, onSuccess, onFailure);
      });
}

// Sorts an answer into one of four ends: no HTTP status (status 0 with the transport's error
// text), an error status (status and body), a success without a usable id (status 0 with a fixed
// text), or the new guid. In each case the event is raised before the caller's own callback runs,
// with the same values.
void GuestAccountRegistration::OnAnswer(const HttpResponse& r,
                                        const std::function<void(const std::string&)>& onSuccess,
                                        const Abstractions::ErrorCallback& onFailure) {
  // Captures by reference, which is enough because it is only called before OnAnswer returns. It
  // yields void, so the checks below can report and leave in one statement.
  auto fail = [&](std::int64_t status, const std::string& text) {
    m_registrationFailed->Raise(status, text);
    detail::Invoke(onFailure, status, text);
  };
  // Tested apart from other failures because the text is then in Error rather than in Body.
  if (r.Status == 0) return fail(0, r.Error);
  if (!r.IsSuccess()) return fail(r.Status, r.Body);
  std::string guid;
  // Malformed text, an empty result and a missing member all leave guid empty and meet in the one
  // test below. For example {"guid":"ab12"} gives "ab12", while {} and [] both end as "guid not
  // found from response". Only FormatException is swallowed; other exceptions pass through.
  try {
    // An answer that is no JSON object (an array, a bare string, cut-off text) holds no id either.
    if (auto answer = Zr::Json::FromText<GuestRegistrationAnswer>(r.Body, detail::Wire()))
      guid = answer->Guid;
  } catch (const Zr::FormatException&) {}
  if (guid.empty()) return fail(0, "guid not found from response");
  m_registered->Raise(guid);
  detail::Invoke(onSuccess, guid);
}

GuestAccountSignIn::GuestAccountSignIn(std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_httpClientProvider(Required(std::move(httpClientProvider))) {}

// The null check comes before either field changes, so a refused call leaves the earlier scope and
// SignIn in place. It also means that a stored scope that is not empty comes with a SignIn, which
// is why SignIn tests only the scope.
void GuestAccountSignIn::Initialize(const std::string& scope, std::shared_ptr<Client::SignIn> signIn) {
  if (!signIn) throw Zr::ArgumentNullException("signIn");
  m_scope = scope;
  m_signIn = std::move(signIn);
}

void GuestAccountSignIn::SignIn(const std::string& guid,
                                Abstractions::AccountProviders::SignInSuccess onSuccess,
                                Abstractions::AccountProviders::SignInFailure onFailure) {
  if (m_scope.empty()) ScopeUninitialized();
  // The lambda takes its own shared pointer to the SignIn instead of this, so an answer still
  // reaches it if this object is destroyed or initialized again in the meantime. The scope is
  // likewise fixed when the body is built.
  m_httpClientProvider->GetHttpClient()->Post(
      "api/identity/guest/signin", detail::ToJson(Requests::SignInGuestRequestBody{guid, m_scope}),
      detail::JsonContentType,
      [signIn = m_signIn, onSuccess = std::move(onSuccess),
       onFailure = std::move(onFailure)](HttpResponse r) {
        // The callbacks are not called here: ProcessSignInResponseAsync receives them with the
        // whole response, failed ones included.
        signIn->ProcessSignInResponseAsync(std::move(r), LoginType::Guest, onSuccess, onFailure);
      });
}

GuestAccount::GuestAccount(std::shared_ptr<GuestAccountSignIn> signIn,
                           std::shared_ptr<GuestAccountRegistration> registration)
    : m_signIn(std::move(signIn)), m_registration(std::move(registration)) {
  // Both checks come before the first subscription. The destructor does not run when a constructor
  // throws, so a handler subscribed earlier would stay behind, bound to an object that never came
  // to be.
  if (!m_signIn) throw Zr::ArgumentNullException("signIn");
  if (!m_registration) throw Zr::ArgumentNullException("registration");
  m_registration->SubscribeRegistered(Abstractions::TextHandler::Bind<&GuestAccount::OnRegistered>(this));
  m_registration->SubscribeRegistrationFailed(
      Abstractions::ErrorHandler::Bind<&GuestAccount::OnRegistrationFailed>(this));
}

// The registration is shared and may outlive this account, so its handlers, which are bound to
// this, have to be removed. Each Unsubscribe passes a handler bound to the same method and object
// as in the constructor; keep the two lists in step.
GuestAccount::~GuestAccount() {
  m_registration->UnsubscribeRegistered(Abstractions::TextHandler::Bind<&GuestAccount::OnRegistered>(this));
  m_registration->UnsubscribeRegistrationFailed(
      Abstractions::ErrorHandler::Bind<&GuestAccount::OnRegistrationFailed>(this));
}

}  // namespace Guest

// --- Google and Apple ---------------------------------------------------------------------------

namespace Platform {

// The path format needs two places: {0} takes the scope and {1} the stay-signed-in flag.
PlatformSignInCore::PlatformSignInCore(std::shared_ptr<HttpClientProvider> httpClientProvider,
                                       const char* pathFormat, LoginType loginType)
    : m_httpClientProvider(Required(std::move(httpClientProvider))),
      m_pathFormat(pathFormat),
      m_loginType(loginType) {}

// Accepts a null signIn, unlike the guest and e-mail versions; SignIn therefore tests both fields
// before it uses them.
void PlatformSignInCore::Initialize(const std::string& scope, std::shared_ptr<Client::SignIn> signIn) {
  m_scope = scope;
  m_signIn = std::move(signIn);
}

// The platform's credential travels in the Authorization header, while scope and flag are part of
// the address. The answer is processed like any other sign-in, told apart only by the login type.
void PlatformSignInCore::SignIn(const std::string& credential, bool staySignedIn,
                                Abstractions::AccountProviders::SignInSuccess onSuccess,
                                Abstractions::AccountProviders::SignInFailure onFailure) {
  if (m_scope.empty() || !m_signIn) ScopeUninitialized();
  // fmt checks format strings at compile time, and this one is known only at run time, hence
  // fmt::runtime. With scope "game" and true, the Google format gives
  // "api/identity/google/signin?scope=game&staySignedIn=True".
  const std::string path = fmt::format(fmt::runtime(m_pathFormat), m_scope, staySignedIn ? "True" : "False");
  m_httpClientProvider->GetHttpClient()->Get(
      path,
      [signIn = m_signIn, loginType = m_loginType, onSuccess = std::move(onSuccess),
       onFailure = std::move(onFailure)](HttpResponse r) {
        signIn->ProcessSignInResponseAsync(std::move(r), loginType, onSuccess, onFailure);
      },
      {{"Authorization", credential}});
}

PlatformLinkCore::PlatformLinkCore(std::shared_ptr<HttpClientProvider> httpClientProvider,
                                   std::shared_ptr<Identities> identities,
                                   std::shared_ptr<SessionHandler> sessionHandler, const char* path,
                                   LoginType loginType)
    : m_httpClientProvider(Required(std::move(httpClientProvider))),
      m_identities(std::move(identities)),
      m_sessionHandler(std::move(sessionHandler)),
      m_path(path),
      m_loginType(loginType) {
  // The members are tested, not the parameters, because the parameters have been moved from and
  // are null by now.
  if (!m_identities) throw Zr::ArgumentNullException("identities");
  if (!m_sessionHandler) throw Zr::ArgumentNullException("sessionHandler");
}

// Adds a platform login to the account that is signed in now. Two proofs go out together: the
// session's access token in the body and the platform credential in the Authorization header. On
// success the new id token replaces the stored identity, the login type is saved, and only then is
// onSuccess called.
void PlatformLinkCore::Link(const std::string& credential, Abstractions::Callback onSuccess,
                            Abstractions::AccountProviders::LinkFailure onFailure) {
  // The token is read once, so the value that is checked is the value that is sent. A missing
  // token or scope throws to the caller before any request is made, without calling onFailure.
  const std::string accessToken = m_identities->GetAccessToken().RawToken();
  if (accessToken.empty()) throw Zr::InvalidOperationException("AccessToken is not present");
  if (m_scope.empty()) ScopeUninitialized();
  Requests::LinkAccountRequestBody body;
  body.IdentityAccessToken = accessToken;
  m_httpClientProvider->GetHttpClient()->Post(
      m_path, Client::detail::ToJson(body), Client::detail::JsonContentType,
      [session = m_sessionHandler, loginType = m_loginType, onSuccess = std::move(onSuccess),
       onFailure = std::move(onFailure)](HttpResponse r) {
        using Providers::AccountFailureProvider;
        // Refers to onFailure of the running lambda, so it must not be kept for later; the
        // continuation below takes a copy instead.
        auto fail = [&onFailure](std::shared_ptr<AccountFailureProvider> provider) {
          Client::detail::Invoke(onFailure, provider);
        };
        // Declared outside the try so that the continuation can be attached after it. An exception
        // thrown while the continuation is attached or run is then not caught here and reported as
        // a failed link.
        Threading::Task<void> saved;
        try {
          // Covers every answer without success; the provider gets a copy of the whole response,
          // so status and text stay available to the caller.
          if (!r.IsSuccess())
            return fail(std::make_shared<AccountFailureProvider>(std::make_shared<const HttpResponse>(r)));
          auto answer = Zr::Json::FromText<Requests::Responses::LinkAccountResponseBody>(
              r.Body, Client::detail::Wire());
          // An empty result is turned into an exception so that it takes the same way out as
          // malformed text: the catch below, which reports the text of the error.
          if (!answer) throw Zr::FormatException("Failed to deserialize response");
          // The identity is set before the login type is saved. If that save fails, onFailure is
          // called although the new identity has already been set.
          session->SetIdentity(answer->IdToken, true);
          saved = session->SetLoginTypeAsync(loginType);
        } catch (...) {
          return fail(std::make_shared<AccountFailureProvider>(Client::detail::CurrentExceptionText()));
        }
        // The save may end after this lambda has returned, so the callbacks are copied in. A
        // canceled save counts as a failure too, and ErrorText supplies its message.
        saved.ContinueWith([onSuccess, onFailure](const Threading::Task<void>& save) {
          if (save.IsCompletedSuccessfully()) return Client::detail::Invoke(onSuccess);
          Client::detail::Invoke(onFailure,
                                 std::make_shared<Providers::AccountFailureProvider>(ErrorText(save)));
        });
      },
      {{"Authorization", credential}});
}

}  // namespace Platform

namespace Google {
// Only the path and the login type are specific to Google; the behaviour is that of
// PlatformSignInCore.
GoogleSignIn::GoogleSignIn(std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_core(std::move(httpClientProvider), "api/identity/google/signin?scope={0}&staySignedIn={1}",
             LoginType::Google) {}
GoogleLink::GoogleLink(std::shared_ptr<HttpClientProvider> httpClientProvider,
                       std::shared_ptr<Identities> identities, std::shared_ptr<SessionHandler> sessionHandler)
    : m_core(std::move(httpClientProvider), std::move(identities), std::move(sessionHandler),
             "api/identity/google/link", LoginType::Google) {}
GoogleAccount::GoogleAccount(std::shared_ptr<GoogleLink> googleLink,
                             std::shared_ptr<GoogleSignIn> googleSignIn)
    : m_googleLink(std::move(googleLink)), m_googleSignIn(std::move(googleSignIn)) {
  // Checked after the move into the members, since the parameters are empty by then.
  if (!m_googleLink) throw Zr::ArgumentNullException("googleLink");
  if (!m_googleSignIn) throw Zr::ArgumentNullException("googleSignIn");
}
}  // namespace Google

namespace Apple {
// Same request shape as Google's, with its own path and LoginType::Apple; a change to the core
// affects both platforms.
AppleSignIn::AppleSignIn(std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_core(std::move(httpClientProvider), "api/identity/apple/signin?scope={0}&staySignedIn={1}",
             LoginType::Apple) {}
AppleLink::AppleLink(std::shared_ptr<HttpClientProvider> httpClientProvider,
                     std::shared_ptr<Identities> identities, std::shared_ptr<SessionHandler> sessionHandler)
    : m_core(std::move(httpClientProvider), std::move(identities), std::move(sessionHandler),
             "api/identity/apple/link", LoginType::Apple) {}
AppleAccount::AppleAccount(std::shared_ptr<AppleLink> appleLink, std::shared_ptr<AppleSignIn> appleSignIn)
    : m_appleLink(std::move(appleLink)), m_appleSignIn(std::move(appleSignIn)) {
  if (!m_appleLink) throw Zr::ArgumentNullException("appleLink");
  if (!m_appleSignIn) throw Zr::ArgumentNullException("appleSignIn");
}
}  // namespace Apple

// --- e-mail account -----------------------------------------------------------------------------

namespace Kelvora {

KelvoraAccountRegistration::KelvoraAccountRegistration(std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_httpClientProvider(Required(std::move(httpClientProvider))) {}

// Differs from guest registration in that a successful body is passed on as it is, without JSON
// parsing or a check for empty text. Event and callback get the same text, the event first.
void KelvoraAccountRegistration::Register(const std::string& email, const std::string& username,
                                          const std::string& password,
                                          std::function<void(const std::string&)> onSuccess,
                                          Abstractions::ErrorCallback onFailure) {
  m_httpClientProvider->GetHttpClient()->Post(
      "api/identity/kv/register",
      Client::detail::ToJson(Requests::RegisterKVAccountRequestBody{email, username, password}),
      Client::detail::JsonContentType,
      [this, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](HttpResponse r) {
        // Status 0 means that no HTTP status was received; the text then comes from Error,
        // otherwise from the body of the error answer. The status is passed on unchanged, so
        // listeners can tell the two cases apart by the 0.
        if (r.Status == 0 || !r.IsSuccess()) {
          const std::int64_t status = r.Status;
          const std::string& text = r.Status == 0 ? r.Error : r.Body;
          m_registrationFailed->Raise(status, text);
          return Client::detail::Invoke(onFailure, status, text);
        }
        m_registered->Raise(r.Body);
        Client::detail::Invoke(onSuccess, r.Body);
      });
}

KelvoraAccountSignIn::KelvoraAccountSignIn(std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_httpClientProvider(Required(std::move(httpClientProvider))) {}

void KelvoraAccountSignIn::Initialize(const std::string& scope, std::shared_ptr<Client::SignIn> signIn) {
  // Refused before the fields change, so SignIn can rely on m_signIn whenever the scope is not
  // empty.
  if (!signIn) throw Zr::ArgumentNullException("signIn");
  m_scope = scope;
  m_signIn = std::move(signIn);
}

// Unlike the platform sign-ins, the flag and the scope go into the JSON body together with the
// credentials, not into the address. Throws if Initialize has not set a scope; later failures are
// left to ProcessSignInResponseAsync.
void KelvoraAccountSignIn::SignIn(const std::string& email, const std::string& password, bool staySignedIn,
                                  Abstractions::AccountProviders::SignInSuccess onSuccess,
                                  Abstractions::AccountProviders::SignInFailure onFailure) {
  if (m_scope.empty()) ScopeUninitialized();
  m_httpClientProvider->GetHttpClient()->Post(
      "api/identity/kv/signin",
      Client::detail::ToJson(Requests::SigninKVAccountRequestBody{email, password, staySignedIn, m_scope}),
      Client::detail::JsonContentType,
      [signIn = m_signIn, onSuccess = std::move(onSuccess),
       onFailure = std::move(onFailure)](HttpResponse r) {
        signIn->ProcessSignInResponseAsync(std::move(r), LoginType::Kelvora, onSuccess, onFailure);
      });
}

EmailVerification::EmailVerification(std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_httpClientProvider(Required(std::move(httpClientProvider))) {}

// The id is escaped because it becomes part of the path, where a "/" or "?" inside it would change
// the address. Failure listeners get text only: the status code is not passed on, just the
// transport error or the answer's body.
void EmailVerification::VerifyEmail(const std::string& verificationId, Abstractions::Callback onSuccess,
                                    std::function<void(const std::string&)> onFailure) {
  m_httpClientProvider->GetHttpClient()->Get(
      "api/identity/kv/verify/" + Zr::Services::EscapeDataString(verificationId),
      [this, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](HttpResponse r) {
        if (r.IsSuccess()) {
          m_emailVerified->Raise();
          return Client::detail::Invoke(onSuccess);
        }
        const std::string& text = r.Status == 0 ? r.Error : r.Body;
        m_emailVerificationFailed->Raise(text);
        Client::detail::Invoke(onFailure, text);
      });
}

KelvoraAccount::KelvoraAccount(std::shared_ptr<KelvoraAccountRegistration> registration,
                               std::shared_ptr<KelvoraAccountSignIn> signIn,
                               std::shared_ptr<EmailVerification> email)
    : m_registration(std::move(registration)), m_signIn(std::move(signIn)), m_email(std::move(email)) {
  // All three parts are checked before the first subscription, so a constructor that throws leaves
  // no handler bound to an object that was never completed.
  if (!m_registration) throw Zr::ArgumentNullException("registration");
  if (!m_signIn) throw Zr::ArgumentNullException("signIn");
  if (!m_email) throw Zr::ArgumentNullException("email");
  m_registration->SubscribeRegistered(Abstractions::TextHandler::Bind<&KelvoraAccount::OnRegistered>(this));
  m_registration->SubscribeRegistrationFailed(
      Abstractions::ErrorHandler::Bind<&KelvoraAccount::OnRegistrationFailed>(this));
  m_email->SubscribeEmailVerified(Abstractions::EventHandler::Bind<&KelvoraAccount::OnEmailVerified>(this));
  m_email->SubscribeEmailVerificationFailed(
      Abstractions::TextHandler::Bind<&KelvoraAccount::OnEmailVerificationFailed>(this));
}

// Takes back the four subscriptions of the constructor from the two shared parts, which may live
// on without this account. The sign-in part has none to undo.
KelvoraAccount::~KelvoraAccount() {
  m_registration->UnsubscribeRegistered(Abstractions::TextHandler::Bind<&KelvoraAccount::OnRegistered>(this));
  m_registration->UnsubscribeRegistrationFailed(
      Abstractions::ErrorHandler::Bind<&KelvoraAccount::OnRegistrationFailed>(this));
  m_email->UnsubscribeEmailVerified(Abstractions::EventHandler::Bind<&KelvoraAccount::OnEmailVerified>(this));
  m_email->UnsubscribeEmailVerificationFailed(
      Abstractions::TextHandler::Bind<&KelvoraAccount::OnEmailVerificationFailed>(this));
}

}  // namespace Kelvora

}  // namespace Kelvora::Identity::Client::AccountProviders
