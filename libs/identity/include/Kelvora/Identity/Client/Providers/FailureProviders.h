#pragma once
// The failure providers: each holds the finished request (or an error text) and tells the caller
// through exactly one of the callbacks given to ProvideFailure.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Zr/Services/Http.h>

#include "Kelvora/Identity/Client/Abstractions/Providers/FailureProviders.h"

namespace Kelvora::Identity::Client {
class UserCache;
}

namespace Kelvora::Identity::Client::Providers {

// Why a sign-in failed: invalid credentials (403), an e-mail address that needs verifying, a
// verification id to verify with, or an error with the status and the body.
class SignInFailureProvider final : public Abstractions::Providers::ISignInFailureProvider {
 public:
  enum class FailureType : std::int32_t {
    InvalidCredentials = 0,
    RequiresEmailVerification = 1,
    VerificationIdReceived = 2,
    Error = 3
  };

  explicit SignInFailureProvider(std::shared_ptr<const Zr::Services::HttpResponse> task);
  // ArgumentException "'error' is null or empty" for an empty text.
  explicit SignInFailureProvider(std::string error);

  // Whether the answer is a failure, and which. Throws "'m_task' is null" without an answer and
  // the reading error of a 2xx body that is not a sign-in answer.
  bool CheckFailure(std::optional<FailureType>& type);
  // Throws "There is no failure" for an answer that signed in.
  void ProvideFailure(Abstractions::Callback onInvalidCredentials,
                      Abstractions::Callback onRequiresEmailVerification,
                      std::function<void(const std::string&)> onVerificationIdReceived,
                      Abstractions::ErrorCallback onError) override;

 private:
  std::shared_ptr<const Zr::Services::HttpResponse> m_task;
  std::string m_error;
  std::string m_responseContent;
  std::string m_verificationId;
};

// Why a link (or a sign-in through it) failed: invalid credentials (401, 403), the platform
// account belonging to another account (409), or an error.
class AccountFailureProvider final : public Abstractions::Providers::IAccountLinkFailureProvider,
                                     public Abstractions::Providers::ISignInFailureProvider {
 public:
  explicit AccountFailureProvider(std::shared_ptr<const Zr::Services::HttpResponse> task);
  explicit AccountFailureProvider(std::string error);

  void ProvideFailure(Abstractions::Callback onInvalidCredentials,
                      Abstractions::Callback onAccountIsLinkedToDifferentAccount,
                      Abstractions::ErrorCallback onError) override;
  void ProvideFailure(Abstractions::Callback onInvalidCredentials,
                      Abstractions::Callback onRequiresEmailVerification,
                      std::function<void(const std::string&)> onVerificationIdReceived,
                      Abstractions::ErrorCallback onError) override;

 private:
  void Provide(const Abstractions::Callback& onInvalidCredentials,
               const Abstractions::Callback* onLinkedElsewhere, const Abstractions::ErrorCallback& onError);
  std::string m_error;
  std::shared_ptr<const Zr::Services::HttpResponse> m_task;
};

// The failure of a single lookup: not found (404) or an error.
template <class Key>
class LookupFailureProvider {
 public:
  enum class FailureType : std::int32_t { NotFound = 0, Error = 1 };

  // Argument-null error "task" without an answer.
  LookupFailureProvider(std::shared_ptr<const Zr::Services::HttpResponse> task, Key key);
  // An error the lookup found itself (status 0).
  LookupFailureProvider(std::string error, Key key);

  std::optional<FailureType> CheckFailure() const;
  void Provide(const std::function<void(const Key&)>& onNotFound,
               const Abstractions::ErrorCallback& onError) const;

 protected:
  std::shared_ptr<const Zr::Services::HttpResponse> m_task;
  std::string m_error;
  Key m_key;
};

class UserIdFailureProvider final : public Abstractions::Providers::IUserIdFailureProvider,
                                    public LookupFailureProvider<std::string> {
 public:
  using LookupFailureProvider<std::string>::LookupFailureProvider;
  void ProvideFailure(std::function<void(const std::string& username)> onNotFound,
                      Abstractions::ErrorCallback onError) override {
    Provide(onNotFound, onError);
  }
};

class UsernameFailureProvider final : public Abstractions::Providers::IUsernameFailureProvider,
                                      public LookupFailureProvider<std::uint64_t> {
 public:
  using LookupFailureProvider<std::uint64_t>::LookupFailureProvider;
  void ProvideFailure(std::function<void(std::uint64_t userId)> onNotFound,
                      Abstractions::ErrorCallback onError) override {
    Provide(
        [&](const std::uint64_t& id) {
          if (onNotFound) onNotFound(id);
        },
        onError);
  }
};

// The failure of a batched lookup over every answer it depends on: any transport failure is an
// Error with status 0; else any 404 is NotFound; else the first other refusal is an Error.
template <class Key, class Value>
class BatchFailureProvider {
 public:
  enum class FailureType : std::int32_t { NotFound = 0, Error = 1 };
  using Found = std::map<Key, Value>;

  // `tasks` are the answers the batch depends on, `keys` every name (or id) of the batch.
  // Argument-null error "cache" without a cache.
  BatchFailureProvider(std::vector<std::shared_ptr<const Zr::Services::HttpResponse>> tasks,
                       std::vector<Key> keys, std::shared_ptr<UserCache> cache);
  // An error the lookup found itself (status 0).
  BatchFailureProvider(std::string error, std::vector<Key> keys, std::shared_ptr<UserCache> cache);

  std::optional<FailureType> CheckFailure();
  void Provide(const std::function<void(const Found&, const std::vector<Key>&)>& onNotFound,
               const Abstractions::ErrorCallback& onError);

 protected:
  std::vector<std::shared_ptr<const Zr::Services::HttpResponse>> m_tasks;
  std::vector<Key> m_keys;
  std::shared_ptr<UserCache> m_cache;
  std::int64_t m_statusCode = 0;
  std::string m_errorMessage;
  bool m_fromError = false;
};

class UserIdsFailureProvider final : public Abstractions::Providers::IUserIdsFailureProvider,
                                     public BatchFailureProvider<std::string, std::uint64_t> {
 public:
  UserIdsFailureProvider(std::vector<std::shared_ptr<const Zr::Services::HttpResponse>> tasks,
                         std::vector<std::string> usernames, std::shared_ptr<UserCache> cache)
      : BatchFailureProvider(std::move(tasks), std::move(usernames), std::move(cache)) {}
  UserIdsFailureProvider(std::string error, std::vector<std::string> usernames,
                         std::shared_ptr<UserCache> cache)
      : BatchFailureProvider(std::move(error), std::move(usernames), std::move(cache)) {}
  void ProvideFailure(Abstractions::UserIdsFailureNotFound onNotFound,
                      Abstractions::ErrorCallback onError) override {
    Provide(onNotFound, onError);
  }
};

class UsernamesFailureProvider final : public Abstractions::Providers::IUsernamesFailureProvider,
                                       public BatchFailureProvider<std::uint64_t, std::string> {
 public:
  UsernamesFailureProvider(std::vector<std::shared_ptr<const Zr::Services::HttpResponse>> tasks,
                           std::vector<std::uint64_t> userIds, std::shared_ptr<UserCache> cache)
      : BatchFailureProvider(std::move(tasks), std::move(userIds), std::move(cache)) {}
  UsernamesFailureProvider(std::string error, std::vector<std::uint64_t> userIds,
                           std::shared_ptr<UserCache> cache)
      : BatchFailureProvider(std::move(error), std::move(userIds), std::move(cache)) {}
  void ProvideFailure(Abstractions::UsernamesFailureNotFound onNotFound,
                      Abstractions::ErrorCallback onError) override {
    Provide(onNotFound, onError);
  }
};

}  // namespace Kelvora::Identity::Client::Providers
