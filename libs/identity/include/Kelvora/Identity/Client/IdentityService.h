/*
 * Gives callers a single object for the whole identity client and hands each call to the part that
 * does the work. Lookups and session operations pass through Identities, which forwards them again
 * to the directory or the session handler; status, sign-out, the refresh service and cache
 * clearing go straight to their owners. Notices travel the other way: the private On... methods
 * raise this object's own four events, whose subscribers are held here rather than in SignIn or
 * Identities. The account providers are handed out as interfaces to the shared objects given at
 * construction.
 */
#pragma once
// The facade behind IIdentityService: status, sign-in events, the identity and directory
// operations and the account providers of the core (their callbacks on the threads that produced
// them; the engine adapter brings them to the main thread).
#include <memory>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/AccountProviders/Guest.h"
#include "Kelvora/Identity/Client/AccountProviders/Kelvora.h"
#include "Kelvora/Identity/Client/AccountProviders/Platform.h"
#include "Kelvora/Identity/Client/Event.h"
#include "Kelvora/Identity/Client/Identities.h"
#include "Kelvora/Identity/Client/SessionHandler.h"
#include "Kelvora/Identity/Client/SignIn.h"
#include "Kelvora/Identity/Client/Status.h"
#include "Kelvora/Identity/Client/UserDirectory.h"

namespace Kelvora::Identity::Client {

class IdentityService final : public Abstractions::IIdentityService {
 public:
  using GuestAccount = AccountProviders::Guest::GuestAccount;
  using KelvoraAccount = AccountProviders::Kelvora::KelvoraAccount;
  using GoogleAccount = AccountProviders::Google::GoogleAccount;
  using AppleAccount = AccountProviders::Apple::AppleAccount;

  // Argument-null errors in the order status, identities, userCache, sessionHandler, guest,
  // kelvora, google, apple, signIn.
  IdentityService(std::shared_ptr<Status> status, std::shared_ptr<Client::SignIn> signIn,
                  std::shared_ptr<Identities> identities, std::shared_ptr<GuestAccount> guest,
                  std::shared_ptr<KelvoraAccount> kelvora, std::shared_ptr<GoogleAccount> google,
                  std::shared_ptr<AppleAccount> apple, std::shared_ptr<UserCache> userCache,
                  std::shared_ptr<SessionHandler> sessionHandler);
  ~IdentityService() override;

  void EnsureServiceIsRunning() override { m_sessionHandler->EnsureServiceIsRunning(); }
  // Two types share the name Status: the member is the client's object that is asked for the
  // state, the return value is the abstraction's status as it was at the time of the call.
  Abstractions::Status ServiceStatus() const override { return m_status->ServiceStatus(); }

  void SubscribeSignedIn(const Abstractions::EventHandler& h) override { m_signedIn.Add(h); }
  void UnsubscribeSignedIn(const Abstractions::EventHandler& h) override { m_signedIn.Remove(h); }
  void SubscribeSignInFailed(const Abstractions::SignInFailedHandler& h) override { m_signInFailed.Add(h); }
  void UnsubscribeSignInFailed(const Abstractions::SignInFailedHandler& h) override {
    m_signInFailed.Remove(h);
  }
  void SubscribeSignedOut(const Abstractions::EventHandler& h) override { m_signedOut.Add(h); }
  void UnsubscribeSignedOut(const Abstractions::EventHandler& h) override { m_signedOut.Remove(h); }
  void SignOut() override { m_signIn->SignOut(); }

  void GetUsername(
      std::uint64_t userId, std::function<void(const std::string&)> onSuccess,
      std::function<void(std::shared_ptr<Abstractions::Providers::IUsernameFailureProvider>)> onFailure,
      bool useCache) override {
    // The callbacks are moved at each hop, here and again in Identities, so neither parameter may
    // be used after this line. The other forwarding methods that take callbacks follow the same
    // rule.
    m_identities->GetUsername(userId, std::move(onSuccess), std::move(onFailure), useCache);
  }
  void GetUsernames(
      const std::vector<std::uint64_t>& userIds,
      std::function<void(const std::map<std::uint64_t, std::string>&)> onSuccess,
      std::function<void(std::shared_ptr<Abstractions::Providers::IUsernamesFailureProvider>)> onFailure,
      bool useCache) override {
    m_identities->GetUsernames(userIds, std::move(onSuccess), std::move(onFailure), useCache);
  }
  // Bypasses Identities and clears the cache given to this object. It matches
  // Identities::ClearUsernameCache only when both were built with the same UserCache; with two
  // caches, names cleared through one facade would stay in the other's.
  void ClearUsernameCache(const std::vector<std::uint64_t>& userIds) override { m_userCache->Clear(userIds); }
  void GetUserId(const std::string& username, std::function<void(std::uint64_t)> onSuccess,
                 std::function<void(std::shared_ptr<Abstractions::Providers::IUserIdFailureProvider>)>
                     onFailure) override {
    m_identities->GetUserId(username, std::move(onSuccess), std::move(onFailure));
  }
  void GetUserIds(const std::vector<std::string>& usernames,
                  std::function<void(const std::map<std::string, std::uint64_t>&)> onSuccess,
                  std::function<void(std::shared_ptr<Abstractions::Providers::IUserIdsFailureProvider>)>
                      onFailure) override {
    m_identities->GetUserIds(usernames, std::move(onSuccess), std::move(onFailure));
  }

  // This notice has separate subscriber lists in SessionHandler, in Identities and here, so a
  // handler must be removed through the object it was added to.
  void SubscribeAccountMarkedToBeDeleted(const Abstractions::DateTimeHandler& h) override {
    m_accountMarkedToBeDeleted.Add(h);
  }
  void UnsubscribeAccountMarkedToBeDeleted(const Abstractions::DateTimeHandler& h) override {
    m_accountMarkedToBeDeleted.Remove(h);
  }
  Abstractions::LoginType GetLoginType() const override { return m_identities->GetLoginType(); }
  Abstractions::Models::Identity GetIdentity() const override { return m_identities->GetIdentity(); }
  // Ends in the session handler, and so keeps its side effect of getting the refresh loop running
  // when the token has expired or the clock is not synchronised.
  Abstractions::Models::AccessToken GetAccessToken() override { return m_identities->GetAccessToken(); }
  void ChangeUsername(const std::string& username, Abstractions::Callback onSuccess,
                      Abstractions::Callback onContainsProfanity,
                      Abstractions::ErrorCallback onError) override {
    m_identities->ChangeUsername(username, std::move(onSuccess), std::move(onContainsProfanity),
                                 std::move(onError));
  }
  void DeleteAccount(std::function<void(Abstractions::UtcTime)> onSuccess,
                     Abstractions::ErrorCallback onError) override {
    m_identities->DeleteAccount(std::move(onSuccess), std::move(onError));
  }

  // Each call returns the same object under its interface type, as do the three accessors below.
  // The returned pointer shares ownership, so an account that a caller keeps can outlive this
  // facade.
  std::shared_ptr<Abstractions::AccountProviders::Guest::IGuestAccount> Guest() override { return m_guest; }
  std::shared_ptr<Abstractions::AccountProviders::Kelvora::IKelvoraAccount> Kelvora() override {
    return m_kelvora;
  }
  std::shared_ptr<Abstractions::AccountProviders::Google::IGoogleAccount> Google() override {
    return m_google;
  }
  std::shared_ptr<Abstractions::AccountProviders::Apple::IAppleAccount> Apple() override { return m_apple; }

  static void Reflect(Zr::ClassBuilder<IdentityService>& c) {
    // The types follow the constructor's parameter order, with the user cache and the session
    // handler last, although the argument checks take those two third and fourth.
    c.Name("Kelvora.Identity.Client.IdentityService")
        .Base<Abstractions::IIdentityService>()
        .Constructor<std::shared_ptr<Status>, std::shared_ptr<Client::SignIn>, std::shared_ptr<Identities>,
                     std::shared_ptr<GuestAccount>, std::shared_ptr<KelvoraAccount>,
                     std::shared_ptr<GoogleAccount>, std::shared_ptr<AppleAccount>,
                     std::shared_ptr<UserCache>, std::shared_ptr<SessionHandler>>();
  }

 private:
  // These four methods pass a notice on to this object's subscribers. A sign-in failure travels as
  // a shared pointer, so its subscribers are all given the same provider object and not a copy
  // each.
  void OnSignedIn() { m_signedIn.Raise(); }
  void OnSignedOut() { m_signedOut.Raise(); }
  void OnSignInFailed(const std::shared_ptr<Abstractions::Providers::ISignInFailureProvider>& f) {
    m_signInFailed.Raise(f);
  }
  void OnAccountMarkedToBeDeleted(Abstractions::UtcTime date) { m_accountMarkedToBeDeleted.Raise(date); }

  // Declared before the collaborators and so destroyed after them: the subscriber lists still
  // exist while the shared references below are released.
  Event<void()> m_signedIn;
  Event<void(const std::shared_ptr<Abstractions::Providers::ISignInFailureProvider>&)> m_signInFailed;
  Event<void()> m_signedOut;
  Event<void(Abstractions::UtcTime)> m_accountMarkedToBeDeleted;
  std::shared_ptr<Status> m_status;
  std::shared_ptr<Client::SignIn> m_signIn;
  std::shared_ptr<Identities> m_identities;
  std::shared_ptr<GuestAccount> m_guest;
  std::shared_ptr<KelvoraAccount> m_kelvora;
  std::shared_ptr<GoogleAccount> m_google;
  std::shared_ptr<AppleAccount> m_apple;
  std::shared_ptr<UserCache> m_userCache;
  std::shared_ptr<SessionHandler> m_sessionHandler;
};

}  // namespace Kelvora::Identity::Client
