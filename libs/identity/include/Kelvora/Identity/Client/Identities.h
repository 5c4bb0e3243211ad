/*
 * Forwards each call to one of four shared collaborators: name lookups to Usernames, id lookups to
 * UserIds, cache clearing to UserCache, and the identity, token and account operations to
 * SessionHandler. No result is kept here; the only state of its own is a subscriber list for the
 * account-deletion notice, filled by the subscribe method and raised by
 * OnAccountMarkedToBeDeleted. Callbacks are moved along to the collaborator, which decides when
 * they run.
 */
#pragma once
// The facade behind IIdentities: the user directory and the session's identity operations.
#include <memory>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/Event.h"
#include "Kelvora/Identity/Client/SessionHandler.h"
#include "Kelvora/Identity/Client/UserDirectory.h"

namespace Kelvora::Identity::Client {

class Identities final : public Abstractions::IIdentities {
 public:
  // Argument-null errors in the order usernames, userIds, sessionHandler, userCache.
  Identities(std::shared_ptr<Usernames> usernames, std::shared_ptr<UserIds> userIds,
             std::shared_ptr<SessionHandler> sessionHandler, std::shared_ptr<UserCache> userCache);
  ~Identities() override;

  void GetUsername(
      std::uint64_t userId, std::function<void(const std::string&)> onSuccess,
      std::function<void(std::shared_ptr<Abstractions::Providers::IUsernameFailureProvider>)> onFailure,
      bool useCache) override {
    m_usernames->GetUsername(userId, std::move(onSuccess), std::move(onFailure), useCache);
  }
  // The answer is a map keyed by user id, so an id asked for twice has one entry at most: for 7, 7
  // and 9 the map holds up to two of the requested names.
  void GetUsernames(
      const std::vector<std::uint64_t>& userIds,
      std::function<void(const std::map<std::uint64_t, std::string>&)> onSuccess,
      std::function<void(std::shared_ptr<Abstractions::Providers::IUsernamesFailureProvider>)> onFailure,
      bool useCache) override {
    m_usernames->GetUsernames(userIds, std::move(onSuccess), std::move(onFailure), useCache);
  }
  void ClearUsernameCache(const std::vector<std::uint64_t>& userIds) override { m_userCache->Clear(userIds); }
  void GetUserId(const std::string& username, std::function<void(std::uint64_t)> onSuccess,
                 std::function<void(std::shared_ptr<Abstractions::Providers::IUserIdFailureProvider>)>
                     onFailure) override {
    m_userIds->GetUserId(username, std::move(onSuccess), std::move(onFailure));
  }
  // The id lookups offer no useCache switch, unlike the username lookups; whether anything is
  // cached is left to UserIds.
  void GetUserIds(const std::vector<std::string>& usernames,
                  std::function<void(const std::map<std::string, std::uint64_t>&)> onSuccess,
                  std::function<void(std::shared_ptr<Abstractions::Providers::IUserIdsFailureProvider>)>
                      onFailure) override {
    m_userIds->GetUserIds(usernames, std::move(onSuccess), std::move(onFailure));
  }

  // Handlers join this object's own list, not the one in SessionHandler, so they hear only what
  // OnAccountMarkedToBeDeleted raises here. Subscribing returns no token; the caller keeps the
  // handler to unsubscribe with it.
  void SubscribeAccountMarkedToBeDeleted(const Abstractions::DateTimeHandler& h) override {
    m_accountMarkedToBeDeleted.Add(h);
  }
  void UnsubscribeAccountMarkedToBeDeleted(const Abstractions::DateTimeHandler& h) override {
    m_accountMarkedToBeDeleted.Remove(h);
  }
  Abstractions::LoginType GetLoginType() const override { return m_sessionHandler->GetLoginType(); }
  Abstractions::Models::Identity GetIdentity() const override { return m_sessionHandler->GetIdentity(); }
  // Not const, unlike the two getters above, because asking for the token can start the session's
  // refresh loop. The returned token may already have expired.
  Abstractions::Models::AccessToken GetAccessToken() override { return m_sessionHandler->GetAccessToken(); }
  void ChangeUsername(const std::string& username, Abstractions::Callback onSuccess,
                      Abstractions::Callback onContainsProfanity,
                      Abstractions::ErrorCallback onError) override {
    m_sessionHandler->ChangeUsername(username, std::move(onSuccess), std::move(onContainsProfanity),
                                     std::move(onError));
  }
  void DeleteAccount(std::function<void(Abstractions::UtcTime)> onSuccess,
                     Abstractions::ErrorCallback onError) override {
    m_sessionHandler->DeleteAccount(std::move(onSuccess), std::move(onError));
  }

  static void Reflect(Zr::ClassBuilder<Identities>& c) {
    // The type list must follow the constructor's parameter order; change both together.
    c.Name("Kelvora.Identity.Client.Identities")
        .Base<Abstractions::IIdentities>()
        .Constructor<std::shared_ptr<Usernames>, std::shared_ptr<UserIds>, std::shared_ptr<SessionHandler>,
                     std::shared_ptr<UserCache>>();
  }

 private:
  // Passes the deletion date on to this object's subscribers, unchanged.
  void OnAccountMarkedToBeDeleted(Abstractions::UtcTime date) { m_accountMarkedToBeDeleted.Raise(date); }
  Event<void(Abstractions::UtcTime)> m_accountMarkedToBeDeleted;
  std::shared_ptr<Usernames> m_usernames;
  std::shared_ptr<UserIds> m_userIds;
  std::shared_ptr<SessionHandler> m_sessionHandler;
  std::shared_ptr<UserCache> m_userCache;
};

}  // namespace Kelvora::Identity::Client
