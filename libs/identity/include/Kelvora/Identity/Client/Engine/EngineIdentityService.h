/*
 * Puts one object, EngineIdentityService, in front of the game and builds it from narrower
 * wrappers for status, names, ids and accounts. A request goes down through its wrapper to the
 * core object, and the result comes back through the callbacks handed over on the way. Events take
 * a second route: private On handlers receive them, and the game's subscribers sit on the
 * wrappers' own events. A focus observer and a log adapter tie the library to the running engine.
 * AddEngineIdentity belongs to the phase that fills the collection, UseEngineIdentity to the built
 * provider.
 */
#pragma once
// The face of the identity client that the game sees: every public core service behind a wrapper
// that passes calls through unchanged and hands every callback and event to the main thread
// through the dispatcher, one dispatched action per callback or event, in the order the core
// produced them. Reads of state answer at once on the caller's thread.
#include <memory>

#include <Engine/GameObject.h>
#include <Zr/Reflection.h>

#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"
#include "Kelvora/Identity/Client/AccountProviders/AccountEvents.h"
#include "Kelvora/Identity/Client/IdentityService.h"
#include "Kelvora/Identity/Client/Time.h"
#include "Kelvora/Logging/Abstractions/Logger.h"

namespace Kelvora::DependencyInjection::Abstractions {
// Declarations are enough here because the two functions at the end take these types by reference.
// A source file that uses their members must include the container's header itself.
class IServiceCollection;
class IServiceProvider;
}  // namespace Kelvora::DependencyInjection::Abstractions

namespace Kelvora::Identity::Client::Engine {

using IMainThreadDispatcher = ::Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;
namespace Api = Abstractions;
namespace ApiAccounts = Abstractions::AccountProviders;

// The server-synchronised clock of the game's time gates, and the refresh loop's task.
class IIdentityTime {
 public:
  virtual ~IIdentityTime() = default;
  // Server-synchronised UTC now; "Time is not synced yet" before the first synchronisation.
  virtual Api::Models::UtcTime TimeNow() const = 0;
  // The refresh loop that runs now or ran last; no task before the first.
  virtual Threading::Task<void> RefreshTask() const = 0;
  // Described as an interface, so no constructor is listed. EngineIdentityService names it as its
  // second base, which lets code that needs just the clock or the refresh task depend on this
  // narrow type instead of the whole service.
  static void Reflect(Zr::ClassBuilder<IIdentityTime>& c) {
    c.Name("Kelvora.Identity.Client.Engine.IIdentityTime").Interface();
  }
};

// Has no dispatcher, unlike the wrappers with callbacks: a status read returns its answer
// directly, so there is nothing to hand to the main thread.
class EngineStatus final : public Api::IStatus {
 public:
  explicit EngineStatus(std::shared_ptr<Status> status);
  Api::Status ServiceStatus() const override { return m_status->ServiceStatus(); }
  static void Reflect(Zr::ClassBuilder<EngineStatus>& c) {
    // The type list given to Constructor repeats the constructor's parameters in their order, here
    // and in the other wrappers. Change both together, or the reflected description no longer
    // matches a constructor that exists.
    c.Name("Kelvora.Identity.Client.Engine.EngineStatus")
        .Base<Api::IStatus>()
        .Constructor<std::shared_ptr<Status>>();
  }

 private:
  // Read through on each call; no status is kept here that could go stale.
  std::shared_ptr<Status> m_status;
};

// Stores no names: the cache that useCache and ClearUsernameCache refer to lies behind the core
// object, so clearing it through this wrapper affects the other users of the same core object too.
class EngineUsernames final : public Api::IUsernames {
 public:
  // Takes the core object first and the dispatcher second, as EngineUserIds does; the account
  // wrappers take them the other way round.
  EngineUsernames(std::shared_ptr<Usernames> usernames,
                  std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher);
  void GetUsername(std::uint64_t userId, std::function<void(const std::string&)> onSuccess,
                   std::function<void(std::shared_ptr<Api::Providers::IUsernameFailureProvider>)> onFailure,
                   bool useCache) override;
  // Results come as a map keyed by user id, so match them by key and not by position. A request
  // for 7, 9, 7 can yield at most two entries. The map reaches the core's callback by reference,
  // so a dispatched action needs its own copy: the reference may be dead by the time the action
  // runs.
  void GetUsernames(const std::vector<std::uint64_t>& userIds,
                    std::function<void(const std::map<std::uint64_t, std::string>&)> onSuccess,
                    std::function<void(std::shared_ptr<Api::Providers::IUsernamesFailureProvider>)> onFailure,
                    bool useCache) override;
  // Has no callback, so it forwards on the caller's thread without involving the dispatcher.
  void ClearUsernameCache(const std::vector<std::uint64_t>& userIds) override {
    m_usernames->ClearUsernameCache(userIds);
  }
  static void Reflect(Zr::ClassBuilder<EngineUsernames>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineUsernames")
        .Base<Api::IUsernames>()
        .Constructor<std::shared_ptr<Usernames>, std::shared_ptr<IMainThreadDispatcher>>();
  }

 private:
  std::shared_ptr<Usernames> m_usernames;
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
};

// The reverse lookup of EngineUsernames, from name to id. It offers neither a useCache switch nor
// a way to clear a cache.
class EngineUserIds final : public Api::IUserIds {
 public:
  EngineUserIds(std::shared_ptr<UserIds> userIds,
                std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher);
  void GetUserId(
      const std::string& username, std::function<void(std::uint64_t)> onSuccess,
      std::function<void(std::shared_ptr<Api::Providers::IUserIdFailureProvider>)> onFailure) override;
  // Keyed by username: a name that occurs twice in the request has one entry in the result, so the
  // map can be smaller than the input even when each name was found.
  void GetUserIds(
      const std::vector<std::string>& usernames,
      std::function<void(const std::map<std::string, std::uint64_t>&)> onSuccess,
      std::function<void(std::shared_ptr<Api::Providers::IUserIdsFailureProvider>)> onFailure) override;
  static void Reflect(Zr::ClassBuilder<EngineUserIds>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineUserIds")
        .Base<Api::IUserIds>()
        .Constructor<std::shared_ptr<UserIds>, std::shared_ptr<IMainThreadDispatcher>>();
  }

 private:
  std::shared_ptr<UserIds> m_userIds;
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
};

// The class overrides just the requests. The subscription methods of IGuestAccount come from the
// RegistrationEvents layer, which sits between the interface and this class. Reflect names the
// interface alone as base, so the layer stays out of the reflected type.
class EngineGuestAccount final
    : public AccountProviders::RegistrationEvents<ApiAccounts::Guest::IGuestAccount> {
 public:
  EngineGuestAccount(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                     std::shared_ptr<AccountProviders::Guest::GuestAccount> guestAccount);
  // Among the wrappers, those with private On handlers declare a destructor. A handler bound to
  // this object must be off the core's event before the object's memory goes, or a later event
  // would call into a dead wrapper.
  ~EngineGuestAccount() override;
  // Registers without a chosen name; the overload below takes one. Both report the outcome through
  // the same pair of callback types.
  void Register(std::function<void(const std::string&)> onSuccess, Api::ErrorCallback onFailure) override;
  void Register(const std::string& username, std::function<void(const std::string&)> onSuccess,
                Api::ErrorCallback onFailure) override;
  // The guid is the kind of string that OnRegistered receives after a registration, so a caller
  // has to keep that string to sign in to the same guest account again.
  void SignIn(const std::string& guid, ApiAccounts::SignInSuccess onSuccess,
              ApiAccounts::SignInFailure onFailure) override;
  static void Reflect(Zr::ClassBuilder<EngineGuestAccount>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineGuestAccount")
        .Base<ApiAccounts::Guest::IGuestAccount>()
        .Constructor<std::shared_ptr<IMainThreadDispatcher>,
                     std::shared_ptr<AccountProviders::Guest::GuestAccount>>();
  }

 private:
  // Receives the core's event and passes it on to this wrapper's subscribers. The string is a
  // reference valid for this call alone, so the action handed to the dispatcher has to own a copy.
  void OnRegistered(const std::string& guid);
  void OnRegistrationFailed(std::int64_t status, const std::string& error);
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
  std::shared_ptr<AccountProviders::Guest::GuestAccount> m_guestAccount;
};

// The two event layers are nested around the interface, giving one straight line of inheritance:
// interface, registration events, verification events, this class. There is therefore a single
// IKelvoraAccount base, and the conversion to it stays unambiguous.
class EngineKelvoraAccount final
    : public AccountProviders::VerificationEvents<
          AccountProviders::RegistrationEvents<ApiAccounts::Kelvora::IKelvoraAccount>> {
 public:
  EngineKelvoraAccount(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                       std::shared_ptr<AccountProviders::Kelvora::KelvoraAccount> kelvoraAccount);
  ~EngineKelvoraAccount() override;
  void Register(const std::string& email, const std::string& username, const std::string& password,
                std::function<void(const std::string&)> onSuccess, Api::ErrorCallback onFailure) override;
  // Success and failure use the callback types shared with the guest, Google and Apple sign-ins,
  // so a game can use one pair of handlers for all four.
  void SignIn(const std::string& email, const std::string& password, bool staySignedIn,
              ApiAccounts::SignInSuccess onSuccess, ApiAccounts::SignInFailure onFailure) override;
  // Second step after Register: it takes the verification id that OnRegistered receives, not the
  // email address.
  void VerifyEmail(const std::string& verificationId, Api::Callback onSuccess,
                   std::function<void(const std::string&)> onFailure) override;
  static void Reflect(Zr::ClassBuilder<EngineKelvoraAccount>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineKelvoraAccount")
        .Base<ApiAccounts::Kelvora::IKelvoraAccount>()
        .Constructor<std::shared_ptr<IMainThreadDispatcher>,
                     std::shared_ptr<AccountProviders::Kelvora::KelvoraAccount>>();
  }

 private:
  // Passes on the verification id that VerifyEmail needs. As with the guest handler, the id must
  // be copied into the dispatched action.
  void OnRegistered(const std::string& verificationId);
  void OnRegistrationFailed(std::int64_t status, const std::string& error);
  // Takes no argument, so a subscriber that tracks several verifications cannot tell from the
  // event which one succeeded; the onSuccess callback of VerifyEmail belongs to one specific call.
  void OnEmailVerified();
  void OnEmailVerificationFailed(const std::string& error);
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
  std::shared_ptr<AccountProviders::Kelvora::KelvoraAccount> m_kelvoraAccount;
};

// Sign-in and link of one platform account, re-dispatched.
class EngineGoogleSignIn final : public ApiAccounts::Google::IGoogleSignIn {
 public:
  EngineGoogleSignIn(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                     std::shared_ptr<AccountProviders::Google::GoogleSignIn> googleSignIn);
  // There are no On handlers in the platform wrappers: an outcome returns solely through the two
  // callbacks given to this call.
  void SignIn(const std::string& serverAuthCode, bool staySignedIn, ApiAccounts::SignInSuccess onSuccess,
              ApiAccounts::SignInFailure onFailure) override;
  static void Reflect(Zr::ClassBuilder<EngineGoogleSignIn>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineGoogleSignIn")
        .Base<ApiAccounts::Google::IGoogleSignIn>()
        .Constructor<std::shared_ptr<IMainThreadDispatcher>,
                     std::shared_ptr<AccountProviders::Google::GoogleSignIn>>();
  }

 private:
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
  std::shared_ptr<AccountProviders::Google::GoogleSignIn> m_core;
};

// Linking is a separate class from signing in because each wraps its own core object. Link takes
// no staySignedIn flag and reports failure through LinkFailure, not SignInFailure.
class EngineGoogleLink final : public ApiAccounts::Google::IGoogleLink {
 public:
  EngineGoogleLink(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                   std::shared_ptr<AccountProviders::Google::GoogleLink> googleLink);
  void Link(const std::string& serverAuthCode, Api::Callback onSuccess,
            ApiAccounts::LinkFailure onFailure) override;
  static void Reflect(Zr::ClassBuilder<EngineGoogleLink>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineGoogleLink")
        .Base<ApiAccounts::Google::IGoogleLink>()
        .Constructor<std::shared_ptr<IMainThreadDispatcher>,
                     std::shared_ptr<AccountProviders::Google::GoogleLink>>();
  }

 private:
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
  std::shared_ptr<AccountProviders::Google::GoogleLink> m_core;
};

// Joins the two wrappers above under one interface. It has no dispatcher because both parts
// already dispatch; dispatching again here would turn one callback into two queued actions.
class EngineGoogleAccount final : public ApiAccounts::Google::IGoogleAccount {
 public:
  EngineGoogleAccount(std::shared_ptr<EngineGoogleSignIn> signIn, std::shared_ptr<EngineGoogleLink> link);
  void SignIn(const std::string& serverAuthCode, bool staySignedIn, ApiAccounts::SignInSuccess onSuccess,
              ApiAccounts::SignInFailure onFailure) override {
    // The callbacks are moved since this call is their last use here; the two parameters are empty
    // or unspecified afterwards.
    m_signIn->SignIn(serverAuthCode, staySignedIn, std::move(onSuccess), std::move(onFailure));
  }
  void Link(const std::string& serverAuthCode, Api::Callback onSuccess,
            ApiAccounts::LinkFailure onFailure) override {
    m_link->Link(serverAuthCode, std::move(onSuccess), std::move(onFailure));
  }
  static void Reflect(Zr::ClassBuilder<EngineGoogleAccount>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineGoogleAccount")
        .Base<ApiAccounts::Google::IGoogleAccount>()
        .Constructor<std::shared_ptr<EngineGoogleSignIn>, std::shared_ptr<EngineGoogleLink>>();
  }

 private:
  std::shared_ptr<EngineGoogleSignIn> m_signIn;
  std::shared_ptr<EngineGoogleLink> m_link;
};

// Same shape as the Google wrapper, but the credential is an id token instead of a server auth
// code, so the strings of the two platforms are not interchangeable.
class EngineAppleSignIn final : public ApiAccounts::Apple::IAppleSignIn {
 public:
  EngineAppleSignIn(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                    std::shared_ptr<AccountProviders::Apple::AppleSignIn> appleSignIn);
  void SignIn(const std::string& idToken, bool staySignedIn, ApiAccounts::SignInSuccess onSuccess,
              ApiAccounts::SignInFailure onFailure) override;
  static void Reflect(Zr::ClassBuilder<EngineAppleSignIn>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineAppleSignIn")
        .Base<ApiAccounts::Apple::IAppleSignIn>()
        .Constructor<std::shared_ptr<IMainThreadDispatcher>,
                     std::shared_ptr<AccountProviders::Apple::AppleSignIn>>();
  }

 private:
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
  std::shared_ptr<AccountProviders::Apple::AppleSignIn> m_core;
};

class EngineAppleLink final : public ApiAccounts::Apple::IAppleLink {
 public:
  EngineAppleLink(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                  std::shared_ptr<AccountProviders::Apple::AppleLink> appleLink);
  void Link(const std::string& idToken, Api::Callback onSuccess, ApiAccounts::LinkFailure onFailure) override;
  static void Reflect(Zr::ClassBuilder<EngineAppleLink>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineAppleLink")
        .Base<ApiAccounts::Apple::IAppleLink>()
        .Constructor<std::shared_ptr<IMainThreadDispatcher>,
                     std::shared_ptr<AccountProviders::Apple::AppleLink>>();
  }

 private:
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
  std::shared_ptr<AccountProviders::Apple::AppleLink> m_core;
};

// Counterpart of EngineGoogleAccount, and equally without a dispatcher of its own. It takes the
// concrete wrappers rather than interfaces, so a bare core object cannot be passed in by mistake.
class EngineAppleAccount final : public ApiAccounts::Apple::IAppleAccount {
 public:
  EngineAppleAccount(std::shared_ptr<EngineAppleSignIn> signIn, std::shared_ptr<EngineAppleLink> link);
  void SignIn(const std::string& idToken, bool staySignedIn, ApiAccounts::SignInSuccess onSuccess,
              ApiAccounts::SignInFailure onFailure) override {
    m_signIn->SignIn(idToken, staySignedIn, std::move(onSuccess), std::move(onFailure));
  }
  void Link(const std::string& idToken, Api::Callback onSuccess,
            ApiAccounts::LinkFailure onFailure) override {
    m_link->Link(idToken, std::move(onSuccess), std::move(onFailure));
  }
  static void Reflect(Zr::ClassBuilder<EngineAppleAccount>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineAppleAccount")
        .Base<ApiAccounts::Apple::IAppleAccount>()
        .Constructor<std::shared_ptr<EngineAppleSignIn>, std::shared_ptr<EngineAppleLink>>();
  }

 private:
  std::shared_ptr<EngineAppleSignIn> m_signIn;
  std::shared_ptr<EngineAppleLink> m_link;
};

// Splits its work three ways. Names, ids and accounts go to the wrappers, which dispatch for
// themselves; state and session calls go straight to the core; the four service-wide events are
// owned here and fed by the On handlers.
class EngineIdentityService final : public Api::IIdentityService, public IIdentityTime {
 public:
  EngineIdentityService(std::shared_ptr<IdentityService> identityService,
                        std::shared_ptr<EngineStatus> status, std::shared_ptr<EngineUserIds> userIds,
                        std::shared_ptr<EngineKelvoraAccount> kelvora,
                        std::shared_ptr<EngineGuestAccount> guest, std::shared_ptr<EngineUsernames> usernames,
                        std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                        std::shared_ptr<EngineGoogleAccount> google,
                        std::shared_ptr<EngineAppleAccount> apple, std::shared_ptr<ITime> time,
                        std::shared_ptr<SessionHandler> sessionHandler);
  // Has to detach the On handlers from the core, which is shared and can outlive this wrapper.
  ~EngineIdentityService() override;

  void EnsureServiceIsRunning() override { m_identityService->EnsureServiceIsRunning(); }
  Api::Status ServiceStatus() const override { return m_status->ServiceStatus(); }
  // Subscribes to this object's own event, not the core's, and may be called from any thread; an
  // empty handler is ignored. Raise works on a snapshot: with A and B subscribed, if A removes B
  // while the event runs, B is still called that once and left out the next time.
  void SubscribeSignedIn(const Api::EventHandler& h) override { m_signedIn->Add(h); }
  void UnsubscribeSignedIn(const Api::EventHandler& h) override { m_signedIn->Remove(h); }
  void SubscribeSignInFailed(const Api::SignInFailedHandler& h) override { m_signInFailed->Add(h); }
  void UnsubscribeSignInFailed(const Api::SignInFailedHandler& h) override { m_signInFailed->Remove(h); }
  void SubscribeSignedOut(const Api::EventHandler& h) override { m_signedOut->Add(h); }
  void UnsubscribeSignedOut(const Api::EventHandler& h) override { m_signedOut->Remove(h); }
  // The call itself runs on the caller's thread, but SignedOut reaches subscribers as a dispatched
  // action. Don't rely on their having run when this returns.
  void SignOut() override { m_identityService->SignOut(); }

  // Goes to the wrapper and not to m_identityService, so that the callbacks arrive through the
  // dispatcher exactly once.
  void GetUsername(std::uint64_t userId, std::function<void(const std::string&)> onSuccess,
                   std::function<void(std::shared_ptr<Api::Providers::IUsernameFailureProvider>)> onFailure,
                   bool useCache) override {
    m_usernames->GetUsername(userId, std::move(onSuccess), std::move(onFailure), useCache);
  }
  void GetUsernames(const std::vector<std::uint64_t>& userIds,
                    std::function<void(const std::map<std::uint64_t, std::string>&)> onSuccess,
                    std::function<void(std::shared_ptr<Api::Providers::IUsernamesFailureProvider>)> onFailure,
                    bool useCache) override {
    m_usernames->GetUsernames(userIds, std::move(onSuccess), std::move(onFailure), useCache);
  }
  void ClearUsernameCache(const std::vector<std::uint64_t>& userIds) override {
    m_usernames->ClearUsernameCache(userIds);
  }
  void GetUserId(
      const std::string& username, std::function<void(std::uint64_t)> onSuccess,
      std::function<void(std::shared_ptr<Api::Providers::IUserIdFailureProvider>)> onFailure) override {
    m_userIds->GetUserId(username, std::move(onSuccess), std::move(onFailure));
  }
  void GetUserIds(
      const std::vector<std::string>& usernames,
      std::function<void(const std::map<std::string, std::uint64_t>&)> onSuccess,
      std::function<void(std::shared_ptr<Api::Providers::IUserIdsFailureProvider>)> onFailure) override {
    m_userIds->GetUserIds(usernames, std::move(onSuccess), std::move(onFailure));
  }

  void SubscribeAccountMarkedToBeDeleted(const Api::DateTimeHandler& h) override {
    m_accountMarkedToBeDeleted->Add(h);
  }
  void UnsubscribeAccountMarkedToBeDeleted(const Api::DateTimeHandler& h) override {
    m_accountMarkedToBeDeleted->Remove(h);
  }
  Api::LoginType GetLoginType() const override { return m_identityService->GetLoginType(); }
  Api::Models::Identity GetIdentity() const override { return m_identityService->GetIdentity(); }
  // Not const, unlike the two reads above, so it cannot be called through a const reference to the
  // service.
  Api::Models::AccessToken GetAccessToken() override { return m_identityService->GetAccessToken(); }
  // A name refused for profanity has its own callback, so onError alone does not cover each way a
  // change can fail.
  void ChangeUsername(const std::string& username, Api::Callback onSuccess, Api::Callback onContainsProfanity,
                      Api::ErrorCallback onError) override;
  // Success delivers a time, the same type that AccountMarkedToBeDeleted subscribers receive.
  void DeleteAccount(std::function<void(Api::UtcTime)> onSuccess, Api::ErrorCallback onError) override;

  // Hands out the wrapper, converted to its interface. Returning the core's account instead would
  // let callbacks reach the game on whatever thread the core uses.
  std::shared_ptr<ApiAccounts::Guest::IGuestAccount> Guest() override { return m_guest; }
  std::shared_ptr<ApiAccounts::Kelvora::IKelvoraAccount> Kelvora() override { return m_kelvora; }
  std::shared_ptr<ApiAccounts::Google::IGoogleAccount> Google() override { return m_google; }
  std::shared_ptr<ApiAccounts::Apple::IAppleAccount> Apple() override { return m_apple; }

  Api::Models::UtcTime TimeNow() const override { return m_time->UtcNow(); }
  // The task is the session handler's own. Code that continues on it is not moved to the main
  // thread by this class and must do so itself before touching engine objects.
  Threading::Task<void> RefreshTask() const override { return m_sessionHandler->RefreshTask(); }

  static void Reflect(Zr::ClassBuilder<EngineIdentityService>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineIdentityService")
        .Base<Api::IIdentityService>()
        .Base<IIdentityTime>()
        .Constructor<std::shared_ptr<IdentityService>, std::shared_ptr<EngineStatus>,
                     std::shared_ptr<EngineUserIds>, std::shared_ptr<EngineKelvoraAccount>,
                     std::shared_ptr<EngineGuestAccount>, std::shared_ptr<EngineUsernames>,
                     std::shared_ptr<IMainThreadDispatcher>, std::shared_ptr<EngineGoogleAccount>,
                     std::shared_ptr<EngineAppleAccount>, std::shared_ptr<ITime>,
                     std::shared_ptr<SessionHandler>>();
  }

 private:
  // The On handlers run on the thread that raises the core's event. The matching event below
  // should be raised inside the dispatched action, since Raise calls subscribers on the raising
  // thread.
  void OnSignedIn();
  void OnSignedOut();
  // The failure pointer comes by reference; the dispatched action must copy the shared_ptr to keep
  // the provider alive until subscribers have seen it.
  void OnSignInFailed(const std::shared_ptr<Api::Providers::ISignInFailureProvider>& failure);
  void OnAccountMarkedToBeDeleted(Api::UtcTime date);

  // Created by the initialisers, so all four events exist before the constructor body runs and can
  // connect anything to the handlers. Being shared, an event can be kept alive by an action still
  // queued when the service itself is gone.
  std::shared_ptr<Event<void()>> m_signedIn = std::make_shared<Event<void()>>();
  std::shared_ptr<Event<void()>> m_signedOut = std::make_shared<Event<void()>>();
  std::shared_ptr<Event<void(const std::shared_ptr<Api::Providers::ISignInFailureProvider>&)>>
      m_signInFailed =
          std::make_shared<Event<void(const std::shared_ptr<Api::Providers::ISignInFailureProvider>&)>>();
  std::shared_ptr<Event<void(Api::UtcTime)>> m_accountMarkedToBeDeleted =
      std::make_shared<Event<void(Api::UtcTime)>>();
  // Members are initialised in this order, not in the order of the constructor's parameters, and
  // released in reverse: the session handler first, the events last.
  std::shared_ptr<EngineKelvoraAccount> m_kelvora;
  std::shared_ptr<EngineGoogleAccount> m_google;
  std::shared_ptr<EngineAppleAccount> m_apple;
  std::shared_ptr<EngineGuestAccount> m_guest;
  std::shared_ptr<IdentityService> m_identityService;
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
  std::shared_ptr<EngineStatus> m_status;
  std::shared_ptr<EngineUserIds> m_userIds;
  std::shared_ptr<EngineUsernames> m_usernames;
  std::shared_ptr<ITime> m_time;
  std::shared_ptr<SessionHandler> m_sessionHandler;
};

// The library's log into the engine's: Info and Debug as messages, Warning as a warning, Error
// and Fatal as errors; the text alone.
class IdentityLogger final : public Logging::Abstractions::Logger {
 public:
  void Info(const std::string& message) override;
  void Warning(const std::string& message) override;
  void Error(const std::string& message) override;
  // Because the text alone is passed on, a fatal entry looks like an ordinary error in the engine
  // log, and a Debug entry like an Info one.
  void Fatal(const std::string& message) override;
  void Debug(const std::string& message) override;
};

// Re-synchronises the clock and makes sure the refresh runs whenever the application regains
// focus. One per run; it survives scene loads.
class IdentityApplicationFocusObserver final : public Zr::Engine::Behaviour {
 public:
  // Supplies what a constructor would otherwise take; the reflected description lists none for
  // this behaviour. Until it is called both pointers are empty, so engine callbacks arriving
  // earlier have nothing to work with.
  void SetServices(std::shared_ptr<ITime> time, std::shared_ptr<EngineIdentityService> identityService);
  static void Reflect(Zr::ClassBuilder<IdentityApplicationFocusObserver>& c) {
    c.Name("Kelvora.Identity.Client.Engine.IdentityApplicationFocusObserver").Base<Zr::Engine::Behaviour>();
  }

 protected:
  void Awake() override;
  void OnDestroy() override;
  // Reports both directions: true when focus returns, false when it is lost. Just the first calls
  // for synchronising and restarting.
  void OnApplicationFocus(bool hasFocus) override;

 private:
  std::shared_ptr<ITime> m_time;
  // Shared ownership: as the observer outlives scene changes, it keeps the service and the clock
  // alive until it lets go of them or is destroyed.
  std::shared_ptr<EngineIdentityService> m_identityService;
};

// Registers the core, the file token storage and, after them, the main-thread wrapper of every
// public core service, so that resolving an identity interface gives the wrapper.
void AddEngineIdentity(::Kelvora::DependencyInjection::Abstractions::IServiceCollection& collection);
// Starts the core (UseIdentity) with a logger into the engine log and creates the focus observer
// in the provider's world.
void UseEngineIdentity(::Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider,
                       const std::string& address, const std::string& scope, const std::string& key);

// The module "Kelvora.Identity.Client.Engine".
const Zr::Module& Module();

}  // namespace Kelvora::Identity::Client::Engine
