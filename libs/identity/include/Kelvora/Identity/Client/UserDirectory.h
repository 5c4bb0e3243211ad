#pragma once
// The directory of players: user names to user ids and back, asked of the identity service one
// at a time or in batches. Both directions share one two-way cache, and a lookup joins a query
// already in flight for the same name or id instead of sending it again.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Zr/Reflection.h>
#include <Zr/Services/Http.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/HttpClientProvider.h"
#include "Kelvora/Identity/Client/Threading/Tasks.h"

namespace Kelvora::Identity::Client {

// A request in flight: completes after the lookup that sent it has processed the answer (cached
// what it learnt, removed its pending entries, called its callbacks) and yields that answer.
using PendingQuery = Threading::Task<std::shared_ptr<const Zr::Services::HttpResponse>>;

class UserCache {
 public:
  // What a batch finds: cached entries, keys neither cached nor pending (in input order), and
  // the distinct pending queries that cover the rest.
  template <class Key, class Value>
  struct Parsed {
    std::map<Key, Value> Cached;
    std::vector<Key> Unqueried;
    std::vector<PendingQuery> Pending;
  };

  bool TryGetUserId(const std::string& username, std::uint64_t& userId) const;
  bool TryGetUsername(std::uint64_t userId, std::string& username) const;
  // True when nothing is missing.
  bool TryGetUserIds(const std::vector<std::string>& usernames, std::map<std::string, std::uint64_t>& found,
                     std::vector<std::string>& missing) const;
  bool TryGetUsernames(const std::vector<std::uint64_t>& userIds, std::map<std::uint64_t, std::string>& found,
                       std::vector<std::uint64_t>& missing) const;

  bool TryGetPendingQuery(const std::string& username, PendingQuery& query) const;
  bool TryGetPendingQuery(std::uint64_t userId, PendingQuery& query) const;
  // Overwrites what was registered.
  void AddPendingQuery(const std::vector<std::string>& usernames, const PendingQuery& query);
  void AddPendingQuery(const std::vector<std::uint64_t>& userIds, const PendingQuery& query);
  void RemovePendingQuery(const std::vector<std::string>& usernames);
  void RemovePendingQuery(const std::vector<std::uint64_t>& userIds);

  // Both directions in one step; an earlier name of the id stays mapped to it.
  void Cache(std::uint64_t userId, const std::string& username);
  void Cache(const std::map<std::uint64_t, std::string>& users);
  void Cache(const std::map<std::string, std::uint64_t>& users);
  // Forgets the ids and their names.
  void Clear(const std::vector<std::uint64_t>& userIds);

  Parsed<std::string, std::uint64_t> Parse(const std::vector<std::string>& usernames) const;
  Parsed<std::uint64_t, std::string> Parse(const std::vector<std::uint64_t>& userIds) const;

  static void Reflect(Zr::ClassBuilder<UserCache>& c) { c.Name("Kelvora.Identity.Client.UserCache"); }

 private:
  mutable std::mutex m_lock;  // every map is read and written under it
  std::map<std::string, std::uint64_t> m_userIds;
  std::map<std::uint64_t, std::string> m_usernames;
  std::map<std::string, PendingQuery> m_pendingUserIdQueries;
  std::map<std::uint64_t, PendingQuery> m_pendingUsernameQueries;
};

class UserIds final : public Abstractions::IUserIds {
 public:
  // Argument-null errors "userCache", "httpClientProvider".
  UserIds(std::shared_ptr<UserCache> userCache, std::shared_ptr<HttpClientProvider> httpClientProvider);

  void GetUserId(const std::string& username, std::function<void(std::uint64_t)> onSuccess,
                 std::function<void(std::shared_ptr<Abstractions::Providers::IUserIdFailureProvider>)>
                     onFailure) override;
  void GetUserIds(const std::vector<std::string>& usernames,
                  std::function<void(const std::map<std::string, std::uint64_t>&)> onSuccess,
                  std::function<void(std::shared_ptr<Abstractions::Providers::IUserIdsFailureProvider>)>
                      onFailure) override;

  static void Reflect(Zr::ClassBuilder<UserIds>& c) {
    c.Name("Kelvora.Identity.Client.UserIds")
        .Base<Abstractions::IUserIds>()
        .Constructor<std::shared_ptr<UserCache>, std::shared_ptr<HttpClientProvider>>();
  }

 private:
  std::shared_ptr<UserCache> m_userCache;
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
};

class Usernames final : public Abstractions::IUsernames {
 public:
  Usernames(std::shared_ptr<UserCache> userCache, std::shared_ptr<HttpClientProvider> httpClientProvider);

  void GetUsername(
      std::uint64_t userId, std::function<void(const std::string&)> onSuccess,
      std::function<void(std::shared_ptr<Abstractions::Providers::IUsernameFailureProvider>)> onFailure,
      bool useCache) override;
  void GetUsernames(
      const std::vector<std::uint64_t>& userIds,
      std::function<void(const std::map<std::uint64_t, std::string>&)> onSuccess,
      std::function<void(std::shared_ptr<Abstractions::Providers::IUsernamesFailureProvider>)> onFailure,
      bool useCache) override;
  void ClearUsernameCache(const std::vector<std::uint64_t>& userIds) override { m_userCache->Clear(userIds); }

  static void Reflect(Zr::ClassBuilder<Usernames>& c) {
    c.Name("Kelvora.Identity.Client.Usernames")
        .Base<Abstractions::IUsernames>()
        .Constructor<std::shared_ptr<UserCache>, std::shared_ptr<HttpClientProvider>>();
  }

 private:
  std::shared_ptr<UserCache> m_userCache;
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
};

}  // namespace Kelvora::Identity::Client
