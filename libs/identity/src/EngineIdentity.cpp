/*
 * Wraps the identity core for use in the engine so that results arrive on the main thread. Calls
 * go straight to the core object on the caller's thread; their callbacks are wrapped by OnMain,
 * and core events are caught by On... handlers and raised again as the wrapper's own through
 * RaiseOnMain. Constructors that subscribe to the core are matched by destructors that
 * unsubscribe. The end of the file maps log levels and keeps a single focus observer, which
 * synchronizes time and checks the service when the application regains focus.
 */
#include <Engine/World.h>
#include <Zr/Log.h>

#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "Kelvora/Identity/Client/Engine/EngineTokenStorage.h"

namespace Kelvora::Identity::Client::Engine {

namespace {

std::shared_ptr<IMainThreadDispatcher> RequiredDispatcher(std::shared_ptr<IMainThreadDispatcher> dispatcher) {
  if (!dispatcher) throw Zr::ArgumentNullException("mainThreadDispatcher");
  return dispatcher;
}

// Returns the value so that it can be used in member initializer lists; the name ends up in the
// exception and should match the constructor's parameter.
template <class T>
std::shared_ptr<T> Required(std::shared_ptr<T> value, const char* name) {
  if (!value) throw Zr::ArgumentNullException(name);
  return value;
}

// A callback that runs the caller's own on the main thread, with the arguments captured; nothing
// is dispatched for a callback that was not given.
template <class... A>
std::function<void(A...)> OnMain(const std::shared_ptr<IMainThreadDispatcher>& dispatcher,
                                 std::function<void(A...)> callback) {
  // The empty case has to be caught here: the lambda below is never empty, so the core would take
  // it for a real callback, and calling the empty function inside would throw.
  if (!callback) return {};
  // Holds the dispatcher and the callback but not the wrapper object, so a pending answer can
  // still be delivered after the wrapper is gone.
  return [dispatcher, callback = std::move(callback)](A... args) {
    // The action may run after the core's call has returned, when references handed to it no
    // longer hold. decay_t therefore stores values: an argument of type const std::string& is kept
    // as a std::string of its own.
    dispatcher->Dispatch(
        [callback, captured = std::make_tuple(std::decay_t<A>(args)...)] { std::apply(callback, captured); });
  };
}

// A core event re-raised as the wrapper's own on the main thread; the subscriber list is read
// when the action runs.
template <class... A, class... V>
void RaiseOnMain(const std::shared_ptr<IMainThreadDispatcher>& dispatcher,
                 const std::shared_ptr<Event<void(A...)>>& event, V&&... args) {
  // The action shares ownership of the event, so it stays valid even if the wrapper is destroyed
  // before the dispatcher gets to it. The arguments are stored as values for the same reason as in
  // OnMain.
  dispatcher->Dispatch([event, captured = std::make_tuple(std::decay_t<V>(std::forward<V>(args))...)] {
    // Unpacks the stored tuple into Raise. For events without arguments the tuple is empty and
    // Raise is called with none.
    std::apply([&event](const auto&... values) { event->Raise(values...); }, captured);
  });
}

}  // namespace

// --- small wrappers -----------------------------------------------------------------------------

EngineStatus::EngineStatus(std::shared_ptr<Status> status)
    : m_status(Required(std::move(status), "status")) {}

// Both arguments are checked in the initializer list, so a wrapper that exists has a core object
// and a dispatcher, and the methods need no tests.
EngineUsernames::EngineUsernames(std::shared_ptr<Usernames> usernames,
                                 std::shared_ptr<IMainThreadDispatcher> dispatcher)
    : m_usernames(Required(std::move(usernames), "usernames")),
      m_dispatcher(RequiredDispatcher(std::move(dispatcher))) {}

// Only the two callbacks change threads: the lookup itself starts on the caller's thread, and
// useCache is passed through unread.
void EngineUsernames::GetUsername(
    std::uint64_t userId, std::function<void(const std::string&)> onSuccess,
    std::function<void(std::shared_ptr<Api::Providers::IUsernameFailureProvider>)> onFailure, bool useCache) {
  m_usernames->GetUsername(userId, OnMain(m_dispatcher, std::move(onSuccess)),
                           OnMain(m_dispatcher, std::move(onFailure)), useCache);
}

// The map reaches the callback as a copy made for the dispatched action, so it does not depend on
// the core's own map staying unchanged.
void EngineUsernames::GetUsernames(
    const std::vector<std::uint64_t>& userIds,
    std::function<void(const std::map<std::uint64_t, std::string>&)> onSuccess,
    std::function<void(std::shared_ptr<Api::Providers::IUsernamesFailureProvider>)> onFailure,
    bool useCache) {
  m_usernames->GetUsernames(userIds, OnMain(m_dispatcher, std::move(onSuccess)),
                            OnMain(m_dispatcher, std::move(onFailure)), useCache);
}

EngineUserIds::EngineUserIds(std::shared_ptr<UserIds> userIds,
                             std::shared_ptr<IMainThreadDispatcher> dispatcher)
    : m_userIds(Required(std::move(userIds), "userIds")),
      m_dispatcher(RequiredDispatcher(std::move(dispatcher))) {}

void EngineUserIds::GetUserId(
    const std::string& username, std::function<void(std::uint64_t)> onSuccess,
    std::function<void(std::shared_ptr<Api::Providers::IUserIdFailureProvider>)> onFailure) {
  m_userIds->GetUserId(username, OnMain(m_dispatcher, std::move(onSuccess)),
                       OnMain(m_dispatcher, std::move(onFailure)));
}

// The reverse lookup, from names to ids; unlike the name lookups it has no cache switch.
void EngineUserIds::GetUserIds(
    const std::vector<std::string>& usernames,
    std::function<void(const std::map<std::string, std::uint64_t>&)> onSuccess,
    std::function<void(std::shared_ptr<Api::Providers::IUserIdsFailureProvider>)> onFailure) {
  m_userIds->GetUserIds(usernames, OnMain(m_dispatcher, std::move(onSuccess)),
                        OnMain(m_dispatcher, std::move(onFailure)));
}

// --- guest and e-mail accounts ------------------------------------------------------------------

EngineGuestAccount::EngineGuestAccount(std::shared_ptr<IMainThreadDispatcher> dispatcher,
                                       std::shared_ptr<AccountProviders::Guest::GuestAccount> guestAccount)
    : m_dispatcher(RequiredDispatcher(std::move(dispatcher))),
      m_guestAccount(Required(std::move(guestAccount), "guestAccount")) {
  // Subscribing is left to the body, when both members have been checked. A null argument throws
  // earlier, so no handler is left bound to a half-built object.
  m_guestAccount->SubscribeRegistered(Api::TextHandler::Bind<&EngineGuestAccount::OnRegistered>(this));
  m_guestAccount->SubscribeRegistrationFailed(
      Api::ErrorHandler::Bind<&EngineGuestAccount::OnRegistrationFailed>(this));
}

// The core account is shared and can outlive this wrapper, and its handlers are bound to this.
// Every subscription of the constructor needs its counterpart here.
EngineGuestAccount::~EngineGuestAccount() {
  m_guestAccount->UnsubscribeRegistered(Api::TextHandler::Bind<&EngineGuestAccount::OnRegistered>(this));
  m_guestAccount->UnsubscribeRegistrationFailed(
      Api::ErrorHandler::Bind<&EngineGuestAccount::OnRegistrationFailed>(this));
}

// Runs on whatever thread the core raises the event on, so it only queues: the guid is copied, and
// the wrapper's subscribers are called later by the dispatcher.
void EngineGuestAccount::OnRegistered(const std::string& guid) {
  RaiseOnMain(m_dispatcher, m_registered, guid);
}
void EngineGuestAccount::OnRegistrationFailed(std::int64_t status, const std::string& error) {
  RaiseOnMain(m_dispatcher, m_registrationFailed, status, error);
}

// A caller that passes callbacks and has also subscribed to the events hears of the same
// registration twice, since the two are dispatched separately.
void EngineGuestAccount::Register(std::function<void(const std::string&)> onSuccess,
                                  Api::ErrorCallback onFailure) {
  m_guestAccount->Register(OnMain(m_dispatcher, std::move(onSuccess)),
                           OnMain(m_dispatcher, std::move(onFailure)));
}

void EngineGuestAccount::Register(const std::string& username,
                                  std::function<void(const std::string&)> onSuccess,
                                  Api::ErrorCallback onFailure) {
  m_guestAccount->Register(username, OnMain(m_dispatcher, std::move(onSuccess)),
                           OnMain(m_dispatcher, std::move(onFailure)));
}

// Exceptions the core throws before sending, such as for a missing scope, come straight back to
// the caller; only the callbacks go through the dispatcher.
void EngineGuestAccount::SignIn(const std::string& guid, ApiAccounts::SignInSuccess onSuccess,
                                ApiAccounts::SignInFailure onFailure) {
  m_guestAccount->SignIn(guid, OnMain(m_dispatcher, std::move(onSuccess)),
                         OnMain(m_dispatcher, std::move(onFailure)));
}

EngineKelvoraAccount::EngineKelvoraAccount(
    std::shared_ptr<IMainThreadDispatcher> dispatcher,
    std::shared_ptr<AccountProviders::Kelvora::KelvoraAccount> kelvoraAccount)
    : m_dispatcher(RequiredDispatcher(std::move(dispatcher))),
      m_kelvoraAccount(Required(std::move(kelvoraAccount), "kelvoraAccount")) {
  // Four core events are tied to handlers of this wrapper, each of which raises the wrapper's
  // event of the same meaning on the main thread. A new event needs a handler, a line here and one
  // in the destructor.
  m_kelvoraAccount->SubscribeEmailVerified(
      Api::EventHandler::Bind<&EngineKelvoraAccount::OnEmailVerified>(this));
  m_kelvoraAccount->SubscribeEmailVerificationFailed(
      Api::TextHandler::Bind<&EngineKelvoraAccount::OnEmailVerificationFailed>(this));
  m_kelvoraAccount->SubscribeRegistered(Api::TextHandler::Bind<&EngineKelvoraAccount::OnRegistered>(this));
  m_kelvoraAccount->SubscribeRegistrationFailed(
      Api::ErrorHandler::Bind<&EngineKelvoraAccount::OnRegistrationFailed>(this));
}

// Undoes the four subscriptions above; the handlers are bound again to the same methods and object
// so that they match those that were added.
EngineKelvoraAccount::~EngineKelvoraAccount() {
  m_kelvoraAccount->UnsubscribeEmailVerified(
      Api::EventHandler::Bind<&EngineKelvoraAccount::OnEmailVerified>(this));
  m_kelvoraAccount->UnsubscribeEmailVerificationFailed(
      Api::TextHandler::Bind<&EngineKelvoraAccount::OnEmailVerificationFailed>(this));
  m_kelvoraAccount->UnsubscribeRegistered(Api::TextHandler::Bind<&EngineKelvoraAccount::OnRegistered>(this));
  m_kelvoraAccount->UnsubscribeRegistrationFailed(
      Api::ErrorHandler::Bind<&EngineKelvoraAccount::OnRegistrationFailed>(this));
}

// The text is the body of the successful registration answer, which the core passes on unparsed.
void EngineKelvoraAccount::OnRegistered(const std::string& verificationId) {
  RaiseOnMain(m_dispatcher, m_registered, verificationId);
}
void EngineKelvoraAccount::OnRegistrationFailed(std::int64_t status, const std::string& error) {
  RaiseOnMain(m_dispatcher, m_registrationFailed, status, error);
}
// Has no arguments, so the dispatched action carries just the shared event.
void EngineKelvoraAccount::OnEmailVerified() { RaiseOnMain(m_dispatcher, m_emailVerified); }
void EngineKelvoraAccount::OnEmailVerificationFailed(const std::string& error) {
  RaiseOnMain(m_dispatcher, m_emailVerificationFailed, error);
}

void EngineKelvoraAccount::Register(const std::string& email, const std::string& username,
                                    const std::string& password,
                                    std::function<void(const std::string&)> onSuccess,
                                    Api::ErrorCallback onFailure) {
  m_kelvoraAccount->Register(email, username, password, OnMain(m_dispatcher, std::move(onSuccess)),
                             OnMain(m_dispatcher, std::move(onFailure)));
}

// Credentials and flag are passed on unchanged; the wrapper keeps no copy of them.
void EngineKelvoraAccount::SignIn(const std::string& email, const std::string& password, bool staySignedIn,
                                  ApiAccounts::SignInSuccess onSuccess,
                                  ApiAccounts::SignInFailure onFailure) {
  m_kelvoraAccount->SignIn(email, password, staySignedIn, OnMain(m_dispatcher, std::move(onSuccess)),
                           OnMain(m_dispatcher, std::move(onFailure)));
}

// The failure callback gets text without a status code, because the core passes on none for
// verification.
void EngineKelvoraAccount::VerifyEmail(const std::string& verificationId, Api::Callback onSuccess,
                                       std::function<void(const std::string&)> onFailure) {
  m_kelvoraAccount->VerifyEmail(verificationId, OnMain(m_dispatcher, std::move(onSuccess)),
                                OnMain(m_dispatcher, std::move(onFailure)));
}

// --- platform accounts --------------------------------------------------------------------------

EngineGoogleSignIn::EngineGoogleSignIn(std::shared_ptr<IMainThreadDispatcher> dispatcher,
                                       std::shared_ptr<AccountProviders::Google::GoogleSignIn> googleSignIn)
    : m_dispatcher(RequiredDispatcher(std::move(dispatcher))),
      m_core(Required(std::move(googleSignIn), "googleSignIn")) {}

// Wraps the callbacks and leaves the rest to the core sign-in, including the check that a scope
// has been set.
void EngineGoogleSignIn::SignIn(const std::string& serverAuthCode, bool staySignedIn,
                                ApiAccounts::SignInSuccess onSuccess, ApiAccounts::SignInFailure onFailure) {
  m_core->SignIn(serverAuthCode, staySignedIn, OnMain(m_dispatcher, std::move(onSuccess)),
                 OnMain(m_dispatcher, std::move(onFailure)));
}

EngineGoogleLink::EngineGoogleLink(std::shared_ptr<IMainThreadDispatcher> dispatcher,
                                   std::shared_ptr<AccountProviders::Google::GoogleLink> googleLink)
    : m_dispatcher(RequiredDispatcher(std::move(dispatcher))),
      m_core(Required(std::move(googleLink), "googleLink")) {}

// The success callback has no arguments; a failure brings a shared provider, which the dispatched
// action keeps alive until the callback has run.
void EngineGoogleLink::Link(const std::string& serverAuthCode, Api::Callback onSuccess,
                            ApiAccounts::LinkFailure onFailure) {
  m_core->Link(serverAuthCode, OnMain(m_dispatcher, std::move(onSuccess)),
               OnMain(m_dispatcher, std::move(onFailure)));
}

// Needs no dispatcher of its own, since both parts already bring their callbacks to the main
// thread.
EngineGoogleAccount::EngineGoogleAccount(std::shared_ptr<EngineGoogleSignIn> signIn,
                                         std::shared_ptr<EngineGoogleLink> link)
    : m_signIn(Required(std::move(signIn), "signIn")), m_link(Required(std::move(link), "link")) {}

EngineAppleSignIn::EngineAppleSignIn(std::shared_ptr<IMainThreadDispatcher> dispatcher,
                                     std::shared_ptr<AccountProviders::Apple::AppleSignIn> appleSignIn)
    : m_dispatcher(RequiredDispatcher(std::move(dispatcher))),
      m_core(Required(std::move(appleSignIn), "appleSignIn")) {}

// Same flow as the Google wrapper, with the id token as the credential.
void EngineAppleSignIn::SignIn(const std::string& idToken, bool staySignedIn,
                               ApiAccounts::SignInSuccess onSuccess, ApiAccounts::SignInFailure onFailure) {
  m_core->SignIn(idToken, staySignedIn, OnMain(m_dispatcher, std::move(onSuccess)),
                 OnMain(m_dispatcher, std::move(onFailure)));
}

EngineAppleLink::EngineAppleLink(std::shared_ptr<IMainThreadDispatcher> dispatcher,
                                 std::shared_ptr<AccountProviders::Apple::AppleLink> appleLink)
    : m_dispatcher(RequiredDispatcher(std::move(dispatcher))),
      m_core(Required(std::move(appleLink), "appleLink")) {}

// Follows the Google link: the call runs on the caller's thread and the outcome is dispatched.
void EngineAppleLink::Link(const std::string& idToken, Api::Callback onSuccess,
                           ApiAccounts::LinkFailure onFailure) {
  m_core->Link(idToken, OnMain(m_dispatcher, std::move(onSuccess)),
               OnMain(m_dispatcher, std::move(onFailure)));
}

EngineAppleAccount::EngineAppleAccount(std::shared_ptr<EngineAppleSignIn> signIn,
                                       std::shared_ptr<EngineAppleLink> link)
    : m_signIn(Required(std::move(signIn), "signIn")), m_link(Required(std::move(link), "link")) {}

// --- the service --------------------------------------------------------------------------------

EngineIdentityService::EngineIdentityService(
    std::shared_ptr<IdentityService> identityService, std::shared_ptr<EngineStatus> status,
    std::shared_ptr<EngineUserIds> userIds, std::shared_ptr<EngineKelvoraAccount> kelvora,
    std::shared_ptr<EngineGuestAccount> guest, std::shared_ptr<EngineUsernames> usernames,
    std::shared_ptr<IMainThreadDispatcher> dispatcher, std::shared_ptr<EngineGoogleAccount> google,
    std::shared_ptr<EngineAppleAccount> apple, std::shared_ptr<ITime> time,
    std::shared_ptr<SessionHandler> sessionHandler)
    : m_kelvora(Required(std::move(kelvora), "kelvora")),
      m_google(Required(std::move(google), "google")),
      m_apple(Required(std::move(apple), "apple")),
      m_guest(Required(std::move(guest), "guest")),
      m_identityService(Required(std::move(identityService), "identityService")),
      m_dispatcher(RequiredDispatcher(std::move(dispatcher))),
      m_status(Required(std::move(status), "status")),
      m_userIds(Required(std::move(userIds), "userIds")),
      m_usernames(Required(std::move(usernames), "usernames")),
      m_time(Required(std::move(time), "time")),
      m_sessionHandler(Required(std::move(sessionHandler), "sessionHandler")) {
  // Reached only when all eleven arguments have passed their null checks, so the handlers may use
  // the dispatcher and the core service without testing them.
  m_identityService->SubscribeSignedIn(Api::EventHandler::Bind<&EngineIdentityService::OnSignedIn>(this));
  m_identityService->SubscribeSignedOut(Api::EventHandler::Bind<&EngineIdentityService::OnSignedOut>(this));
  m_identityService->SubscribeSignInFailed(
      Api::SignInFailedHandler::Bind<&EngineIdentityService::OnSignInFailed>(this));
  m_identityService->SubscribeAccountMarkedToBeDeleted(
      Api::DateTimeHandler::Bind<&EngineIdentityService::OnAccountMarkedToBeDeleted>(this));
}

// The core service is shared and may go on raising events after this wrapper is gone. Actions
// already queued are not withdrawn, but they hold only the event and its values, not this object.
EngineIdentityService::~EngineIdentityService() {
  m_identityService->UnsubscribeSignedIn(Api::EventHandler::Bind<&EngineIdentityService::OnSignedIn>(this));
  m_identityService->UnsubscribeSignedOut(Api::EventHandler::Bind<&EngineIdentityService::OnSignedOut>(this));
  m_identityService->UnsubscribeSignInFailed(
      Api::SignInFailedHandler::Bind<&EngineIdentityService::OnSignInFailed>(this));
  m_identityService->UnsubscribeAccountMarkedToBeDeleted(
      Api::DateTimeHandler::Bind<&EngineIdentityService::OnAccountMarkedToBeDeleted>(this));
}

// Only queues the raise, so code that subscribes after the core event but before the queued action
// runs is still told.
void EngineIdentityService::OnSignedIn() { RaiseOnMain(m_dispatcher, m_signedIn); }
void EngineIdentityService::OnSignedOut() { RaiseOnMain(m_dispatcher, m_signedOut); }
void EngineIdentityService::OnSignInFailed(
    const std::shared_ptr<Api::Providers::ISignInFailureProvider>& failure) {
  // Copies the shared pointer into the action, which keeps the failure provider alive until the
  // subscribers have seen it.
  RaiseOnMain(m_dispatcher, m_signInFailed, failure);
}
void EngineIdentityService::OnAccountMarkedToBeDeleted(Api::UtcTime date) {
  RaiseOnMain(m_dispatcher, m_accountMarkedToBeDeleted, date);
}

// Has three separate outcomes: a name refused for profanity has its own callback and is not
// reported through onError. Any of them may be left empty, and nothing is dispatched for it then.
void EngineIdentityService::ChangeUsername(const std::string& username, Api::Callback onSuccess,
                                           Api::Callback onContainsProfanity, Api::ErrorCallback onError) {
  m_identityService->ChangeUsername(username, OnMain(m_dispatcher, std::move(onSuccess)),
                                    OnMain(m_dispatcher, std::move(onContainsProfanity)),
                                    OnMain(m_dispatcher, std::move(onError)));
}

// On success the callback gets a date, copied into the dispatched action like any other argument.
void EngineIdentityService::DeleteAccount(std::function<void(Api::UtcTime)> onSuccess,
                                          Api::ErrorCallback onError) {
  m_identityService->DeleteAccount(OnMain(m_dispatcher, std::move(onSuccess)),
                                   OnMain(m_dispatcher, std::move(onError)));
}

// --- logger and focus observer ------------------------------------------------------------------

void IdentityLogger::Info(const std::string& message) { Zr::Log(Zr::LogLevel::Info, message); }
// Debug messages are written at Info level, so they cannot be told from Info messages by level.
void IdentityLogger::Debug(const std::string& message) { Zr::Log(Zr::LogLevel::Info, message); }
void IdentityLogger::Warning(const std::string& message) { Zr::Log(Zr::LogLevel::Warning, message); }
void IdentityLogger::Error(const std::string& message) { Zr::Log(Zr::LogLevel::Error, message); }
// Written at Error level, the same as Error.
void IdentityLogger::Fatal(const std::string& message) { Zr::Log(Zr::LogLevel::Error, message); }

namespace {
// The one observer of the run; a destroyed one no longer counts.
std::weak_ptr<Zr::Engine::Object>& Observer() {
  // A weak pointer records the observer without keeping it alive; its lifetime stays with the
  // engine. As a local static it is created on first use and shared by every call.
  static std::weak_ptr<Zr::Engine::Object> observer;
  return observer;
}
// True only if the recorded object still exists, is this very one and has not been destroyed in
// the engine. An empty or expired record gives false.
bool IsTheObserver(const IdentityApplicationFocusObserver* self) {
  const auto current = Observer().lock();
  return current && current.get() == self && current->IsAlive();
}
}  // namespace

// Either service may be null, and OnApplicationFocus skips the one that is missing.
void IdentityApplicationFocusObserver::SetServices(std::shared_ptr<ITime> time,
                                                   std::shared_ptr<EngineIdentityService> identityService) {
  m_time = std::move(time);
  m_identityService = std::move(identityService);
}

// The first living observer wins. A later one, for instance from a scene that is loaded again,
// removes itself and leaves the record untouched.
void IdentityApplicationFocusObserver::Awake() {
  const auto current = Observer().lock();
  // A pointer that can still be locked is not enough: others may hold an object the engine has
  // already destroyed, so IsAlive decides whether it still blocks a new one.
  if (current && current.get() != this && current->IsAlive()) {
    // Destroys the whole game object, not just this component, so nothing else should be placed on
    // it. The return keeps the duplicate from being recorded or kept across scene loads.
    GetWorld().Destroy(GetGameObject());
    return;
  }
  Observer() = weak_from_this();
  // Keeps the object when another scene is loaded; otherwise the observer would go with its scene.
  GetWorld().DontDestroyOnLoad(GetGameObject());
}

// A duplicate that removes itself passes through here as well, and the test keeps it from clearing
// the record of the real observer. If the record is left in place, Awake still ignores an observer
// that is no longer alive.
void IdentityApplicationFocusObserver::OnDestroy() {
  if (IsTheObserver(this)) Observer().reset();
}

// Acts only when focus is gained. A duplicate that is still waiting to be destroyed does nothing,
// so the work is not done twice.
void IdentityApplicationFocusObserver::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus || !IsTheObserver(this)) return;
  if (m_time) m_time->SynchronizeTime();
  if (m_identityService) m_identityService->EnsureServiceIsRunning();
}

}  // namespace Kelvora::Identity::Client::Engine
