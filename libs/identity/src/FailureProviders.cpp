/*
 * Turns finished HTTP responses, or a plain error text, into a call to the one callback that fits
 * the failure. Each provider is built either from responses or from an error text and sorts the
 * outcome when asked. Status 0 stands for a request without an HTTP answer and is reported with
 * the response's own error text, other errors with status and body. Asking for the failure of a
 * successful request is a caller's mistake and throws. Batched lookups also read the user cache,
 * to tell found keys from missing ones.
 */
#include "Kelvora/Identity/Client/Providers/FailureProviders.h"

#include "Internal.h"
#include "Kelvora/Identity/Client/UserDirectory.h"
#include "Kelvora/Identity/Requests/Responses.h"

namespace Kelvora::Identity::Client::Providers {

using Zr::Services::HttpResponse;

namespace {
[[noreturn]] void NoFailure() { throw Zr::InvalidOperationException("There is no failure"); }
}  // namespace

// --- sign-in ------------------------------------------------------------------------------------

SignInFailureProvider::SignInFailureProvider(std::shared_ptr<const HttpResponse> task)
    : m_task(std::move(task)) {
  // A null task is reserved for the error text constructor: ProvideFailure takes it to mean that
  // m_error holds the reason.
  if (!m_task) throw Zr::ArgumentNullException("task");
}

SignInFailureProvider::SignInFailureProvider(std::string error) : m_error(std::move(error)) {
  if (m_error.empty()) throw Zr::ArgumentException("'error' is null or empty");
}

// Returns true with `type` set for a failure and false with `type` empty for success. It also
// stores the response body and the verification id, which ProvideFailure reads afterwards. It
// needs a response, so it throws on a provider built from an error text.
bool SignInFailureProvider::CheckFailure(std::optional<FailureType>& type) {
  type.reset();
  if (!m_task) throw Zr::InvalidOperationException("'m_task' is null");
  if (m_task->Status == 0) {
    type = FailureType::Error;
    return true;
  }
  m_responseContent = m_task->Body;
  // A successful HTTP status may still be an unfinished sign-in, so the body decides. No parsed
  // body, or the result Verified, means there is no failure.
  if (m_task->IsSuccess()) {
    auto body =
        Zr::Json::FromText<Requests::Responses::SignInResponseBodyOf<Requests::Models::VerificationData>>(
            m_responseContent, detail::Wire());
    if (!body || body->Status == Requests::Responses::Result::Verified) return false;
    m_verificationId = body->Data ? body->Data->VerificationId : std::string();
    // An answer other than Verified that carries an id such as "abc" gives VerificationIdReceived;
    // without data or with an empty id it gives RequiresEmailVerification.
    type = m_verificationId.empty() ? FailureType::RequiresEmailVerification
                                    : FailureType::VerificationIdReceived;
    return true;
  }
  // Only 403 means bad credentials here; 401 is a general error, unlike in AccountFailureProvider.
  type = m_task->Status == 403 ? FailureType::InvalidCredentials : FailureType::Error;
  return true;
}

void SignInFailureProvider::ProvideFailure(Abstractions::Callback onInvalidCredentials,
                                           Abstractions::Callback onRequiresEmailVerification,
                                           std::function<void(const std::string&)> onVerificationIdReceived,
                                           Abstractions::ErrorCallback onError) {
  // Must come before CheckFailure, which throws when there is no task.
  if (!m_task) return detail::Invoke(onError, 0, m_error);
  std::optional<FailureType> type;
  if (!CheckFailure(type)) NoFailure();
  switch (*type) {
    case FailureType::InvalidCredentials:
      return detail::Invoke(onInvalidCredentials);
    case FailureType::RequiresEmailVerification:
      return detail::Invoke(onRequiresEmailVerification);
    case FailureType::VerificationIdReceived:
      return detail::Invoke(onVerificationIdReceived, m_verificationId);
    case FailureType::Error:
      // Without an HTTP answer there is no body to show, so the response's own error text is
      // passed on.
      if (m_task->Status == 0) return detail::Invoke(onError, 0, m_task->Error);
      return detail::Invoke(onError, m_task->Status, m_responseContent);
  }
}

// --- link ---------------------------------------------------------------------------------------

AccountFailureProvider::AccountFailureProvider(std::shared_ptr<const HttpResponse> task)
    : m_task(std::move(task)) {}
// Neither constructor checks its argument. An empty text leaves nothing to report, and Provide
// then throws for want of a task.
AccountFailureProvider::AccountFailureProvider(std::string error) : m_error(std::move(error)) {}

// Common to both public forms. onLinkedElsewhere is a pointer so that null can say the form has no
// such callback, which differs from passing an empty one.
void AccountFailureProvider::Provide(const Abstractions::Callback& onInvalidCredentials,
                                     const Abstractions::Callback* onLinkedElsewhere,
                                     const Abstractions::ErrorCallback& onError) {
  if (!m_error.empty()) return detail::Invoke(onError, 0, m_error);
  if (!m_task) throw Zr::InvalidOperationException("'m_task' is null");
  if (m_task->Status == 0) {
    // A cancelled request also has status 0, so it is told apart by its failure kind and gets a
    // fixed text.
    if (m_task->Failure == Zr::Services::HttpFailure::Cancelled)
      return detail::Invoke(onError, 0, std::string("Request was cancelled"));
    return detail::Invoke(onError, 0, m_task->Error);
  }
  if (m_task->IsSuccess()) throw Zr::InvalidOperationException("Failed to provide a reason for failure");
  if (m_task->Status == 401 || m_task->Status == 403) return detail::Invoke(onInvalidCredentials);
  // With a callback a 409 ends here; with a null pointer it falls through to onError with 409 and
  // the body.
  if (m_task->Status == 409 && onLinkedElsewhere) return detail::Invoke(*onLinkedElsewhere);
  detail::Invoke(onError, m_task->Status, m_task->Body);
}

void AccountFailureProvider::ProvideFailure(Abstractions::Callback onInvalidCredentials,
                                            Abstractions::Callback onAccountIsLinkedToDifferentAccount,
                                            Abstractions::ErrorCallback onError) {
  Provide(onInvalidCredentials, &onAccountIsLinkedToDifferentAccount, onError);
}

// The two unnamed callbacks are part of the signature but are never called.
void AccountFailureProvider::ProvideFailure(Abstractions::Callback onInvalidCredentials,
                                            Abstractions::Callback, std::function<void(const std::string&)>,
                                            Abstractions::ErrorCallback onError) {
  // The sign-in form reports 409 as an error with its body.
  Provide(onInvalidCredentials, nullptr, onError);
}

// --- single lookups -----------------------------------------------------------------------------

template <class Key>
LookupFailureProvider<Key>::LookupFailureProvider(std::shared_ptr<const HttpResponse> task, Key key)
    : m_task(std::move(task)), m_key(std::move(key)) {
  if (!m_task) throw Zr::ArgumentNullException("task");
}

template <class Key>
LookupFailureProvider<Key>::LookupFailureProvider(std::string error, Key key)
    : m_error(std::move(error)), m_key(std::move(key)) {}

// A provider built from an error text has no task and so always gives Error. 404 is tested before
// the general check, which would otherwise report it as Error too. An empty result means the
// lookup succeeded.
template <class Key>
std::optional<typename LookupFailureProvider<Key>::FailureType> LookupFailureProvider<Key>::CheckFailure()
    const {
  if (!m_task) return FailureType::Error;
  if (m_task->Status == 0) return FailureType::Error;
  if (m_task->Status == 404) return FailureType::NotFound;
  if (!m_task->IsSuccess()) return FailureType::Error;
  return std::nullopt;
}

template <class Key>
void LookupFailureProvider<Key>::Provide(const std::function<void(const Key&)>& onNotFound,
                                         const Abstractions::ErrorCallback& onError) const {
  const auto type = CheckFailure();
  if (!type) NoFailure();
  if (*type == FailureType::NotFound) return detail::Invoke(onNotFound, m_key);
  // Both the missing task and status 0 arrive here as Error, and the null test has to come before
  // the task is read.
  if (!m_task) return detail::Invoke(onError, 0, m_error);
  if (m_task->Status == 0) return detail::Invoke(onError, 0, m_task->Error);
  detail::Invoke(onError, m_task->Status, m_task->Body);
}

// The member templates are defined in this source file, so the key types used elsewhere must be
// instantiated here; another key type would fail to link.
template class LookupFailureProvider<std::string>;
template class LookupFailureProvider<std::uint64_t>;

// --- batched lookups ----------------------------------------------------------------------------

namespace {
// The cache's view of a batch: every key found, and the keys still missing.
bool ReadCache(const UserCache& cache, const std::vector<std::string>& keys,
               std::map<std::string, std::uint64_t>& found, std::vector<std::string>& missing) {
  // The overloads let the batch template choose the lookup by its key type: names lead to ids, ids
  // to names.
  return cache.TryGetUserIds(keys, found, missing);
}
bool ReadCache(const UserCache& cache, const std::vector<std::uint64_t>& keys,
               std::map<std::uint64_t, std::string>& found, std::vector<std::uint64_t>& missing) {
  return cache.TryGetUsernames(keys, found, missing);
}
}  // namespace

template <class Key, class Value>
BatchFailureProvider<Key, Value>::BatchFailureProvider(std::vector<std::shared_ptr<const HttpResponse>> tasks,
                                                       std::vector<Key> keys,
                                                       std::shared_ptr<UserCache> cache)
    : m_tasks(std::move(tasks)), m_keys(std::move(keys)), m_cache(std::move(cache)) {
  if (!m_cache) throw Zr::ArgumentNullException("cache");
}

template <class Key, class Value>
BatchFailureProvider<Key, Value>::BatchFailureProvider(std::string error, std::vector<Key> keys,
                                                       std::shared_ptr<UserCache> cache)
    : m_keys(std::move(keys)),
      m_cache(std::move(cache)),
      m_errorMessage(std::move(error)),
      m_fromError(true) {
  // The cache is required here too, although a provider built from an error text never reads it.
  // m_fromError marks this case, because an empty task list alone would look like success.
  if (!m_cache) throw Zr::ArgumentNullException("cache");
}

// Three passes over the tasks set the priority: no answer first, then 404, then other errors.
// Statuses 200, 500 and 404 give NotFound, while 200, 404 and 0 give Error. With several errors of
// one kind the first in the list supplies status and text.
template <class Key, class Value>
std::optional<typename BatchFailureProvider<Key, Value>::FailureType>
BatchFailureProvider<Key, Value>::CheckFailure() {
  if (m_fromError) {
    m_statusCode = 0;
    return FailureType::Error;
  }
  // A null task counts as a failure, which also lets the later passes use each task unchecked.
  for (const auto& task : m_tasks)
    if (!task || task->Status == 0) {
      m_statusCode = 0;
      m_errorMessage = task ? task->Error : std::string("query continuation was faulted");
      return FailureType::Error;
    }
  for (const auto& task : m_tasks)
    if (task->Status == 404) return FailureType::NotFound;
  for (const auto& task : m_tasks)
    if (!task->IsSuccess()) {
      m_statusCode = task->Status;
      m_errorMessage = task->Body;
      return FailureType::Error;
    }
  // An empty task list ends here as well, so Provide throws for it.
  return std::nullopt;
}

template <class Key, class Value>
void BatchFailureProvider<Key, Value>::Provide(
    const std::function<void(const Found&, const std::vector<Key>&)>& onNotFound,
    const Abstractions::ErrorCallback& onError) {
  const auto type = CheckFailure();
  if (!type) NoFailure();
  if (*type == FailureType::Error) return detail::Invoke(onError, m_statusCode, m_errorMessage);
  Found found;
  std::vector<Key> missing;
  // Found and missing keys come from the cache, not from the response bodies, so answers that did
  // succeed must be cached before this call. With keys a, b and c and only c absent from the
  // cache, the callback gets two entries and the missing key c.
  ReadCache(*m_cache, m_keys, found, missing);
  detail::Invoke(onNotFound, found, missing);
}

// The two directions of lookup, name to id and id to name, are the only ones emitted.
template class BatchFailureProvider<std::string, std::uint64_t>;
template class BatchFailureProvider<std::uint64_t, std::string>;

}  // namespace Kelvora::Identity::Client::Providers
