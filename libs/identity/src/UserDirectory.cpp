/*
 * Resolves user names to ids and ids to names, asking the service only for what is neither cached
 * nor already being asked. One template holds the lookup logic for both directions, and two small
 * trait types supply the path, the JSON bodies and the cache calls. A query is registered as
 * pending before it is sent; its answer is cached, the registration removed, the caller told, and
 * only then is the query completed for those who joined it. The state that lasts between calls
 * lives in the cache, whose maps are guarded by one mutex.
 */
#include "Kelvora/Identity/Client/UserDirectory.h"

#include <set>

#include "Internal.h"
#include "Kelvora/Identity/Client/Providers/FailureProviders.h"
#include "Kelvora/Identity/Requests/Requests.h"
#include "Kelvora/Identity/Requests/Responses.h"

namespace Kelvora::Identity::Client {

using Zr::Services::HttpResponse;
using Answer = std::shared_ptr<const HttpResponse>;

// --- the cache ----------------------------------------------------------------------------------

namespace {
// Splits the keys into found and missing and returns true when none is missing, which includes an
// empty key list. Repeated keys stay repeated in the missing list: for a, b, b with only a cached,
// found holds a, missing holds b twice, and the result is false.
template <class Key, class Value>
bool TryGetAll(const std::map<Key, Value>& map, const std::vector<Key>& keys, std::map<Key, Value>& found,
               std::vector<Key>& missing) {
  // Left-over content from the caller would otherwise mix with the result.
  found.clear();
  missing.clear();
  for (const Key& key : keys) {
    auto it = map.find(key);
    if (it != map.end())
      found[key] = it->second;
    else
      missing.push_back(key);
  }
  return missing.empty();
}

// Puts each key in one of three groups, trying the cache first, then the running queries. With 1
// cached, 2 and 3 covered by the same running query and 4 unknown, the result is Cached with 1,
// Pending with that one query and Unqueried with 4.
template <class Key, class Value>
UserCache::Parsed<Key, Value> ParseKeys(const std::map<Key, Value>& cached,
                                        const std::map<Key, PendingQuery>& pending,
                                        const std::vector<Key>& keys) {
  UserCache::Parsed<Key, Value> parsed;
  std::set<const void*> seen;  // a query covers several keys; each is listed once
  for (const Key& key : keys) {
    if (auto it = cached.find(key); it != cached.end()) {
      parsed.Cached[key] = it->second;
    } else if (auto p = pending.find(key); p != pending.end()) {
      // Copies of a query share one state, so its address tells whether the query is already
      // listed.
      if (seen.insert(p->second.StateId()).second) parsed.Pending.push_back(p->second);
    } else {
      parsed.Unqueried.push_back(key);
    }
  }
  return parsed;
}
}  // namespace

// On a miss the output is left as it was. Names are compared exactly, so upper and lower case
// count as different.
bool UserCache::TryGetUserId(const std::string& username, std::uint64_t& userId) const {
  std::lock_guard lock(m_lock);
  auto it = m_userIds.find(username);
  if (it == m_userIds.end()) return false;
  userId = it->second;
  return true;
}

bool UserCache::TryGetUsername(std::uint64_t userId, std::string& username) const {
  std::lock_guard lock(m_lock);
  auto it = m_usernames.find(userId);
  if (it == m_usernames.end()) return false;
  username = it->second;
  return true;
}

bool UserCache::TryGetUserIds(const std::vector<std::string>& usernames,
                              std::map<std::string, std::uint64_t>& found,
                              std::vector<std::string>& missing) const {
  // One lock covers the whole list, so the result shows the cache at a single moment.
  std::lock_guard lock(m_lock);
  return TryGetAll(m_userIds, usernames, found, missing);
}

bool UserCache::TryGetUsernames(const std::vector<std::uint64_t>& userIds,
                                std::map<std::uint64_t, std::string>& found,
                                std::vector<std::uint64_t>& missing) const {
  std::lock_guard lock(m_lock);
  return TryGetAll(m_usernames, userIds, found, missing);
}

bool UserCache::TryGetPendingQuery(const std::string& username, PendingQuery& query) const {
  std::lock_guard lock(m_lock);
  auto it = m_pendingUserIdQueries.find(username);
  if (it == m_pendingUserIdQueries.end()) return false;
  // The query is copied out, so the caller can attach a continuation after the lock is released.
  query = it->second;
  return true;
}

bool UserCache::TryGetPendingQuery(std::uint64_t userId, PendingQuery& query) const {
  std::lock_guard lock(m_lock);
  auto it = m_pendingUsernameQueries.find(userId);
  if (it == m_pendingUsernameQueries.end()) return false;
  query = it->second;
  return true;
}

// Stores the same query under each name, so a lookup for any one of them can join the whole
// request. An earlier entry for a name is replaced.
void UserCache::AddPendingQuery(const std::vector<std::string>& usernames, const PendingQuery& query) {
  std::lock_guard lock(m_lock);
  for (const auto& name : usernames) m_pendingUserIdQueries[name] = query;
}

void UserCache::AddPendingQuery(const std::vector<std::uint64_t>& userIds, const PendingQuery& query) {
  std::lock_guard lock(m_lock);
  for (auto id : userIds) m_pendingUsernameQueries[id] = query;
}

// Removes by key alone, without checking which query is registered there.
void UserCache::RemovePendingQuery(const std::vector<std::string>& usernames) {
  std::lock_guard lock(m_lock);
  for (const auto& name : usernames) m_pendingUserIdQueries.erase(name);
}

void UserCache::RemovePendingQuery(const std::vector<std::uint64_t>& userIds) {
  std::lock_guard lock(m_lock);
  for (auto id : userIds) m_pendingUsernameQueries.erase(id);
}

// Both directions are written under one lock, so no reader finds the id without the name or the
// reverse.
void UserCache::Cache(std::uint64_t userId, const std::string& username) {
  std::lock_guard lock(m_lock);
  m_userIds[username] = userId;
  m_usernames[userId] = username;
}

// Locks once per user, not once for the map, so another thread may see part of the users before
// the rest.
void UserCache::Cache(const std::map<std::uint64_t, std::string>& users) {
  for (const auto& [id, name] : users) Cache(id, name);
}

void UserCache::Cache(const std::map<std::string, std::uint64_t>& users) {
  for (const auto& [name, id] : users) Cache(id, name);
}

// Finds the name through the id in order to drop both directions; ids that are not cached are
// skipped. Pending queries stay, so a lookup after this can still join a request that is already
// running.
void UserCache::Clear(const std::vector<std::uint64_t>& userIds) {
  std::lock_guard lock(m_lock);
  for (auto id : userIds) {
    auto it = m_usernames.find(id);
    if (it == m_usernames.end()) continue;
    m_userIds.erase(it->second);
    m_usernames.erase(it);
  }
}

UserCache::Parsed<std::string, std::uint64_t> UserCache::Parse(
    const std::vector<std::string>& usernames) const {
  // Cached and pending entries are read under the same lock. Otherwise a query that ended between
  // the two reads could make its keys look unqueried.
  std::lock_guard lock(m_lock);
  return ParseKeys(m_userIds, m_pendingUserIdQueries, usernames);
}

UserCache::Parsed<std::uint64_t, std::string> UserCache::Parse(
    const std::vector<std::uint64_t>& userIds) const {
  std::lock_guard lock(m_lock);
  return ParseKeys(m_usernames, m_pendingUsernameQueries, userIds);
}

// --- the lookups --------------------------------------------------------------------------------

namespace {

// What differs between the two directions.
struct ByName {
  using Key = std::string;
  using Value = std::uint64_t;
  using Single = Providers::UserIdFailureProvider;
  using Batch = Providers::UserIdsFailureProvider;
  using SingleFace = Abstractions::Providers::IUserIdFailureProvider;
  using BatchFace = Abstractions::Providers::IUserIdsFailureProvider;
  static constexpr const char* Path = "api/identity/ids";
  static std::string Body(const std::vector<Key>& keys) {
    return detail::ToJson(Requests::UserIdsRequestBody{keys});
  }
  static std::map<Key, Value> Users(const std::string& body) {
    auto success =
        Zr::Json::FromText<Requests::Responses::UserIdsResponseBody::Success>(body, detail::Wire());
    // A body that parses to nothing gives an empty map. It then surfaces as a missing user in a
    // single lookup and as a cache miss at the end of a batch.
    return success ? success->Users : std::map<Key, Value>{};
  }
  // Reads the failure form of the answer, which the batch uses on a 404 to keep the users that
  // were found.
  static std::map<Key, Value> FoundUsers(const std::string& body) {
    auto failure =
        Zr::Json::FromText<Requests::Responses::UserIdsResponseBody::Failure>(body, detail::Wire());
    return failure ? failure->FoundUsers : std::map<Key, Value>{};
  }
  static bool Lookup(const UserCache& cache, const Key& key, Value& value) {
    return cache.TryGetUserId(key, value);
  }
  static bool LookupAll(const UserCache& cache, const std::vector<Key>& keys, std::map<Key, Value>& found,
                        std::vector<Key>& missing) {
    return cache.TryGetUserIds(keys, found, missing);
  }
};

// The mirror of ByName, with ids as keys and names as values. Directory relies on both having the
// same member names and signatures.
struct ById {
  using Key = std::uint64_t;
  using Value = std::string;
  using Single = Providers::UsernameFailureProvider;
  using Batch = Providers::UsernamesFailureProvider;
  using SingleFace = Abstractions::Providers::IUsernameFailureProvider;
  using BatchFace = Abstractions::Providers::IUsernamesFailureProvider;
  static constexpr const char* Path = "api/identity/names";
  static std::string Body(const std::vector<Key>& keys) {
    return detail::ToJson(Requests::UsernamesRequestBody{keys});
  }
  static std::map<Key, Value> Users(const std::string& body) {
    auto success = Zr::Json::FromText<Requests::Responses::NamesResponseBody::Success>(body, detail::Wire());
    return success ? success->Users : std::map<Key, Value>{};
  }
  static std::map<Key, Value> FoundUsers(const std::string& body) {
    auto failure = Zr::Json::FromText<Requests::Responses::NamesResponseBody::Failure>(body, detail::Wire());
    return failure ? failure->FoundUsers : std::map<Key, Value>{};
  }
  static bool Lookup(const UserCache& cache, const Key& key, Value& value) {
    return cache.TryGetUsername(key, value);
  }
  static bool LookupAll(const UserCache& cache, const std::vector<Key>& keys, std::map<Key, Value>& found,
                        std::vector<Key>& missing) {
    return cache.TryGetUsernames(keys, found, missing);
  }
};

// Runs the lookups for the direction given by D. Objects of this class are temporaries that are
// gone before an answer arrives, so the callbacks capture the cache by shared pointer and never
// this object.
template <class D>
class Directory {
 public:
  using Key = typename D::Key;
  using Value = typename D::Value;
  using OnValue = std::function<void(const Value&)>;
  using OnValues = std::function<void(const std::map<Key, Value>&)>;
  using OnSingleFailure = std::function<void(std::shared_ptr<typename D::SingleFace>)>;
  using OnBatchFailure = std::function<void(std::shared_ptr<typename D::BatchFace>)>;

  Directory(std::shared_ptr<UserCache> cache, std::shared_ptr<HttpClientProvider> http)
      : m_cache(std::move(cache)), m_http(std::move(http)) {}

  // Answers from the cache, by joining a running query, or by sending a request, in that order. A
  // cache hit calls back on the calling thread before this returns.
  void Single(const Key& key, OnValue onSuccess, OnSingleFailure onFailure) {
    Value value{};
    if (D::Lookup(*m_cache, key, value)) return detail::Invoke(onSuccess, value);

    PendingQuery pending;
    if (m_cache->TryGetPendingQuery(key, pending)) {
      pending.ContinueWith([cache = m_cache, key, onSuccess, onFailure](const PendingQuery& query) {
        if (!query.IsCompletedSuccessfully())
          return detail::Invoke(onFailure,
                                std::make_shared<typename D::Single>("query continuation was faulted", key));
        // The shared answer is judged again for this key, because the joined query may have been a
        // batch for several.
        auto provider = std::make_shared<typename D::Single>(query.Result(), key);
        if (provider->CheckFailure()) return detail::Invoke(onFailure, provider);
        Value found{};
        // The value is taken from the cache, not from the body. This works because the query's
        // owner caches its users before it completes the query. If the owner could not read the
        // body, the value is missing here and this lookup fails too.
        if (!D::Lookup(*cache, key, found))
          return detail::Invoke(
              onFailure, std::make_shared<typename D::Single>("Could not find username from cache", key));
        detail::Invoke(onSuccess, found);
      });
      return;
    }

    Threading::TaskCompletionSource<Answer> done;
    // Must come before the request is sent. Later lookups for the key can then join it, and the
    // answer's removal of the entry cannot run before the entry exists.
    m_cache->AddPendingQuery(std::vector<Key>{key}, done.GetTask());
    Send({key}, [cache = m_cache, key, done, onSuccess, onFailure](Answer answer) mutable {
      auto provider = std::make_shared<typename D::Single>(answer, key);
      std::shared_ptr<typename D::SingleFace> failure;
      Value answered{};
      if (provider->CheckFailure()) {
        failure = provider;
      } else {
        // Only parsing and caching are guarded, so an exception from the caller's callback is not
        // taken for a bad answer.
        try {
          const auto users = D::Users(answer->Body);
          auto it = users.find(key);
          // A successful status is not enough: if 7 was asked for and the answer holds only 8, the
          // lookup fails.
          if (it == users.end()) throw Zr::FormatException("The answer does not hold the requested user");
          answered = it->second;
          cache->Cache(std::map<Key, Value>{{key, answered}});
        } catch (...) {
          failure = std::make_shared<typename D::Single>(detail::CurrentExceptionText(), key);
        }
      }
      // Comes after the caching, so a new lookup finds either the pending query or the value.
      // After a failure it clears the way for a fresh request.
      cache->RemovePendingQuery(std::vector<Key>{key});
      // Joined lookups run after this lookup's own answer, on its completion.
      if (failure)
        detail::Invoke(onFailure, failure);
      else
        detail::Invoke(onSuccess, answered);
      // The query completes with the raw answer even when this lookup failed; those who joined it
      // draw their own conclusion.
      done.TrySetResult(answer);
    });
  }

  // Requests only the keys that are neither cached nor pending. For 1 cached, 2 pending and 3
  // unknown, it posts just 3, waits for the query on 2 as well, then reads all three from the
  // cache. An empty list succeeds at once with an empty map.
  void Batch(const std::vector<Key>& keys, OnValues onSuccess, OnBatchFailure onFailure) {
    auto parsed = m_cache->Parse(keys);
    if (parsed.Unqueried.empty() && parsed.Pending.empty()) return detail::Invoke(onSuccess, parsed.Cached);

    // Has to be built before the next line moves the pending list away.
    const Threading::Task<void> joined = Threading::WhenAll(parsed.Pending);
    auto pending = std::make_shared<std::vector<PendingQuery>>(std::move(parsed.Pending));
    if (parsed.Unqueried.empty()) {
      // Nothing is left to send, so this waits for the running queries alone. The combined task is
      // ignored and each query is inspected by itself.
      joined.ContinueWith(
          [cache = m_cache, keys, pending, onSuccess, onFailure](const Threading::Task<void>&) {
            std::vector<Answer> answers;
            for (const auto& query : *pending) {
              // One query without a result fails the whole batch, even if the others brought their
              // users.
              if (!query.IsCompletedSuccessfully())
                return detail::Invoke(onFailure, std::make_shared<typename D::Batch>(
                                                     "query continuation was faulted", keys, cache));
              answers.push_back(query.Result());
            }
            auto provider = std::make_shared<typename D::Batch>(answers, keys, cache);
            if (provider->CheckFailure()) return detail::Invoke(onFailure, provider);
            Finish(cache, keys, onSuccess, onFailure);
          });
      return;
    }

    // Only these keys belong to this request, so only their pending entries are added here and
    // removed later.
    const std::vector<Key> unqueried = parsed.Unqueried;
    Threading::TaskCompletionSource<Answer> done;
    // Registered before sending, for the same reason as in a single lookup.
    m_cache->AddPendingQuery(unqueried, done.GetTask());
    Send(unqueried, [cache = m_cache, keys, unqueried, joined, pending, done, onSuccess,
                     onFailure](Answer answer) mutable {
      // The own answer is handled only once the joined queries have ended too, because the final
      // read needs their users in the cache. Until then this batch's keys stay pending.
      joined.ContinueWith([=](const Threading::Task<void>&) mutable {
        std::vector<Answer> answers;
        // A failed joined query is noted instead of ending the loop, so that the code below still
        // caches the own answer and completes the query others may wait for.
        bool joinedFaulted = false;
        for (const auto& query : *pending) {
          if (query.IsCompletedSuccessfully())
            answers.push_back(query.Result());
          else
            joinedFaulted = true;
        }
        // The own answer is judged together with the joined ones, against all keys of the batch.
        answers.push_back(answer);
        auto provider =
            joinedFaulted ? std::make_shared<typename D::Batch>("query continuation was faulted", keys, cache)
                          : std::make_shared<typename D::Batch>(answers, keys, cache);
        std::shared_ptr<typename D::BatchFace> failure;
        const auto type = provider->CheckFailure();
        // What this lookup's own answer teaches is cached whatever the batch's outcome; a 404
        // names the users it found.
        try {
          // Other statuses teach nothing: a 500, for example, leaves the cache as it is.
          if (answer->IsSuccess())
            cache->Cache(D::Users(answer->Body));
          else if (answer->Status == 404)
            cache->Cache(D::FoundUsers(answer->Body));
        } catch (...) {
          failure = std::make_shared<typename D::Batch>(detail::CurrentExceptionText(), keys, cache);
        }
        // The verdict on the answers replaces an error from caching, so the caller gets the cause
        // and not a parse error that followed from it.
        if (type) failure = provider;
        // After the caching and before the callbacks, so a lookup started from a callback does not
        // join this finished query.
        cache->RemovePendingQuery(unqueried);
        if (failure)
          detail::Invoke(onFailure, failure);
        else
          Finish(cache, keys, onSuccess, onFailure);
        // Last, when the users are cached, since joined lookups read their values from there.
        done.TrySetResult(answer);
      });
    });
  }

 private:
  // Every key of the batch from the cache; a miss is an internal error reported as a failure.
  static void Finish(const std::shared_ptr<UserCache>& cache, const std::vector<Key>& keys,
                     const OnValues& onSuccess, const OnBatchFailure& onFailure) {
    // The cache is read afresh, as the users may come from several queries. A key can still be
    // missing when a successful answer left it out or when it was cleared in the meantime; the
    // batch then fails as a whole.
    std::map<Key, Value> found;
    std::vector<Key> missing;
    if (!D::LookupAll(*cache, keys, found, missing))
      return detail::Invoke(onFailure, std::make_shared<typename D::Batch>(
                                           "Cache didn't contain expected results.", keys, cache));
    detail::Invoke(onSuccess, found);
  }

  // Wraps the response in a shared constant object, so the failure providers, the pending query
  // and those who joined it use one copy of the body.
  void Send(const std::vector<Key>& keys, std::function<void(Answer)> onAnswer) {
    m_http->GetHttpClient()->Post(D::Path, D::Body(keys), detail::JsonContentType,
                                  [onAnswer = std::move(onAnswer)](HttpResponse r) {
                                    onAnswer(std::make_shared<const HttpResponse>(std::move(r)));
                                  });
  }

  std::shared_ptr<UserCache> m_cache;
  std::shared_ptr<HttpClientProvider> m_http;
};

}  // namespace

UserIds::UserIds(std::shared_ptr<UserCache> userCache, std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_userCache(std::move(userCache)), m_httpClientProvider(std::move(httpClientProvider)) {
  // Lookups use both pointers without a check, so null is refused at construction.
  if (!m_userCache) throw Zr::ArgumentNullException("userCache");
  if (!m_httpClientProvider) throw Zr::ArgumentNullException("httpClientProvider");
}

void UserIds::GetUserId(
    const std::string& username, std::function<void(std::uint64_t)> onSuccess,
    std::function<void(std::shared_ptr<Abstractions::Providers::IUserIdFailureProvider>)> onFailure) {
  // The temporary may end with this statement, because the callbacks hold what they need
  // themselves.
  Directory<ByName>(m_userCache, m_httpClientProvider)
      .Single(
          username,
          [onSuccess = std::move(onSuccess)](const std::uint64_t& id) { detail::Invoke(onSuccess, id); },
          std::move(onFailure));
}

void UserIds::GetUserIds(
    const std::vector<std::string>& usernames,
    std::function<void(const std::map<std::string, std::uint64_t>&)> onSuccess,
    std::function<void(std::shared_ptr<Abstractions::Providers::IUserIdsFailureProvider>)> onFailure) {
  Directory<ByName>(m_userCache, m_httpClientProvider)
      .Batch(usernames, std::move(onSuccess), std::move(onFailure));
}

// When given the same cache as a UserIds object, the two share results: a name resolved there also
// answers the id here without a request.
Usernames::Usernames(std::shared_ptr<UserCache> userCache,
                     std::shared_ptr<HttpClientProvider> httpClientProvider)
    : m_userCache(std::move(userCache)), m_httpClientProvider(std::move(httpClientProvider)) {
  if (!m_userCache) throw Zr::ArgumentNullException("userCache");
  if (!m_httpClientProvider) throw Zr::ArgumentNullException("httpClientProvider");
}

void Usernames::GetUsername(
    std::uint64_t userId, std::function<void(const std::string&)> onSuccess,
    std::function<void(std::shared_ptr<Abstractions::Providers::IUsernameFailureProvider>)> onFailure,
    bool useCache) {
  // Forces the cache lookup to miss, so the name comes from a new request or from one already
  // running for this id. The entry for the opposite direction is dropped as well.
  if (!useCache) m_userCache->Clear({userId});
  Directory<ById>(m_userCache, m_httpClientProvider)
      .Single(userId, std::move(onSuccess), std::move(onFailure));
}

void Usernames::GetUsernames(
    const std::vector<std::uint64_t>& userIds,
    std::function<void(const std::map<std::uint64_t, std::string>&)> onSuccess,
    std::function<void(std::shared_ptr<Abstractions::Providers::IUsernamesFailureProvider>)> onFailure,
    bool useCache) {
  // Clears just the requested ids; other cached users remain. The fresh names are cached again
  // when the answer arrives.
  if (!useCache) m_userCache->Clear(userIds);
  Directory<ById>(m_userCache, m_httpClientProvider)
      .Batch(userIds, std::move(onSuccess), std::move(onFailure));
}

}  // namespace Kelvora::Identity::Client
