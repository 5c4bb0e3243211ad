/*
 * Holds the signed-in session (tokens, identity, login type) and keeps its access token fresh from
 * a background loop. EnsureServiceIsRunning starts Update on the scheduler; Update waits for the
 * clock, restores the stored refresh token, then repeatedly waits until a refresh is due and calls
 * Refresh. A successful refresh stores new tokens and with them the next wait, which drives the
 * following round. m_valuesLock guards the session values and m_serviceLock the running task with
 * its cancellation source. Initialize has to come first, since the loop does not start without a
 * SignIn object.
 */
#include "Kelvora/Identity/Client/SessionHandler.h"

#include <fmt/format.h>

#include "Internal.h"
#include "Kelvora/Identity/Client/SignIn.h"
#include "Kelvora/Identity/Requests/Requests.h"
#include "Kelvora/Identity/Requests/Responses.h"

namespace Kelvora::Identity::Client {

using namespace std::chrono_literals;
using Abstractions::LoginType;
using Abstractions::Models::AccessToken;
using Abstractions::Models::Identity;
using Abstractions::Models::UtcTime;
using Status_t = Abstractions::Status;

namespace {

// Sleeps `delay` unless `wake` is cancelled first; OperationCanceledException when `stop` is.
void DelayUnless(Threading::IScheduler& scheduler, std::chrono::milliseconds delay,
                 const Threading::CancellationToken& stop, const Threading::CancellationToken& wake) {
  // Shared with the callbacks, which may still run while this returns.
  auto either = std::make_shared<Threading::CancellationTokenSource>();
  // Either token cancels the shared source, so a single Delay can be ended by both.
  const std::uint64_t onStop = stop.Register([either] { either->Cancel(); });
  const std::uint64_t onWake = wake.Register([either] { either->Cancel(); });
  try {
    // The exception does not tell which token ended the delay, so it is swallowed here and the
    // check of `stop` at the end decides: a wake-up returns normally, a stop throws.
    scheduler.Delay(delay, either->Token());
  } catch (const Threading::OperationCanceledException&) {}
  // Callers invoke this in a polling loop with the same tokens, so callbacks left registered would
  // pile up.
  stop.Unregister(onStop);
  wake.Unregister(onWake);
  stop.ThrowIfCancellationRequested();
}

}  // namespace

SessionHandler::SessionHandler(std::shared_ptr<ITime> time, std::shared_ptr<Status> status,
                               std::shared_ptr<ITokenStorage> tokenStorage,
                               std::shared_ptr<HttpClientProvider> httpClientProvider,
                               std::shared_ptr<Threading::IScheduler> scheduler)
    : m_status(std::move(status)),
      m_time(std::move(time)),
      m_tokenStorage(std::move(tokenStorage)),
      m_httpClientProvider(std::move(httpClientProvider)),
      m_scheduler(std::move(scheduler)) {
  // The checks look at the members because the parameters have already been moved from.
  if (!m_time) throw Zr::ArgumentNullException("time");
  if (!m_tokenStorage) throw Zr::ArgumentNullException("tokenStorage");
  if (!m_httpClientProvider) throw Zr::ArgumentNullException("httpClientProvider");
  if (!m_status) throw Zr::ArgumentNullException("status");
  if (!m_scheduler) throw Zr::ArgumentNullException("scheduler");
  // Created only after the scheduler has been checked. It is the pause before the next attempt
  // when the server could not be reached.
  m_whenToRetryRefresh = std::make_shared<Waitable::WaitFor>(m_scheduler, 19s);
}

// The loop's task and the refresh wait capture `this`, so the object may not go away before the
// loop has ended.
SessionHandler::~SessionHandler() { Dispose(); }

SessionHandler& SessionHandler::Initialize(const std::shared_ptr<SignIn>& signIn,
                                           const std::string& publicKeyXml,
                                           std::shared_ptr<Logging::Abstractions::Logger> logger) {
  if (!signIn) throw Zr::ArgumentNullException("signIn");
  m_signIn = signIn;
  m_log = std::move(logger);
  // Begins with an empty token that counts as expired and with no refresh wait, which leaves the
  // loop idle until a token is restored or set.
  SetAccessToken({}, UtcTime::min());
  // An empty key selects the default public key.
  const std::string xml = publicKeyXml.empty() ? std::string(Tokens::DefaultPublicKey()) : publicKeyXml;
  // The id token's signature is all that is checked: the stored id token is read again at every
  // start, long after the moment it was issued.
  m_jwtSecurityTokenHandler.emplace(Zr::Services::RsaKey::FromXml(xml),
                                    Zr::Services::TokenValidationOptions{.ValidateLifetime = false});
  return *this;
}

LoginType SessionHandler::GetLoginType() const {
  std::lock_guard lock(m_valuesLock);
  return m_loginType;
}

Identity SessionHandler::GetIdentity() const {
  std::lock_guard lock(m_valuesLock);
  return m_identity;
}

std::string SessionHandler::GetRefreshToken() const {
  std::lock_guard lock(m_valuesLock);
  return m_refreshToken;
}

// The token is copied under the lock and the clock is asked without it. A token whose expiry
// equals the current time does not count as expired yet.
bool SessionHandler::AccessTokenExpired() const {
  AccessToken token;
  {
    std::lock_guard lock(m_valuesLock);
    token = m_accessToken;
  }
  return token.ExpiresAt() < m_time->UtcNow();
}

// Returns the current token at once, even when it is empty or expired; a refresh happens in the
// background and is seen only by a later call. The lock is released before EnsureServiceIsRunning
// takes the service lock.
AccessToken SessionHandler::GetAccessToken() {
  AccessToken token;
  {
    std::lock_guard lock(m_valuesLock);
    token = m_accessToken;
  }
  // Before the first clock synchronisation the expiry cannot be judged: the loop waits for the
  // clock and refreshes when the token is due, so the caller is never refused.
  if (!m_time->IsSynchronized() || token.ExpiresAt() < m_time->UtcNow()) EnsureServiceIsRunning();
  return token;
}

// Returns a shared reference, so the loop can wait on the object while another thread replaces it.
// A wait already in progress continues on the old object.
std::shared_ptr<Waitable::IWaitable> SessionHandler::WhenToRefresh() const {
  std::lock_guard lock(m_valuesLock);
  return m_whenToRefresh;
}

void SessionHandler::SetWhenToRefresh(std::shared_ptr<Waitable::IWaitable> wait) {
  std::lock_guard lock(m_valuesLock);
  m_whenToRefresh = std::move(wait);
}

// Throws both before Initialize and after the SignIn object has been destroyed, because only a
// weak reference is held.
std::shared_ptr<SignIn> SessionHandler::SignInObject() const {
  auto signIn = m_signIn.lock();
  if (!signIn) throw Zr::InvalidOperationException("The session handler is not initialised");
  return signIn;
}

void SessionHandler::Log(bool error, const std::string& text) const {
  if (!m_log) return;
  if (error)
    m_log->Error(text);
  else
    m_log->Info(text);
}

// The value in memory changes at once; the returned task covers only the saving.
Threading::Task<void> SessionHandler::SetLoginTypeAsync(LoginType loginType) {
  {
    std::lock_guard lock(m_valuesLock);
    m_loginType = loginType;
  }
  return m_tokenStorage->SaveLoginTypeAsync(loginType);
}

// An empty token clears the identity in memory and in the storage. Otherwise validation and
// parsing come before any change, so a token that fails either throws and leaves the previous
// identity in place.
void SessionHandler::SetIdentity(const std::string& identityToken, bool save) {
  if (identityToken.empty()) {
    {
      std::lock_guard lock(m_valuesLock);
      m_identity = Identity{};
    }
    m_tokenStorage->DeleteAsync(Tokens::IdTokenKey);
    return;
  }
  if (!m_jwtSecurityTokenHandler)
    throw Zr::InvalidOperationException("The session handler is not initialised");
  const Zr::Services::TokenClaims claims = m_jwtSecurityTokenHandler->Validate(identityToken);
  const std::string& json = claims.Json();
  if (json.empty()) throw Zr::FormatException("string.IsNullOrEmpty(json)");
  auto token = Zr::Json::FromText<Requests::Models::IdToken>(json, detail::Wire());
  if (!token) throw Zr::FormatException("JsonSerializer.Deserialize == null");
  Identity identity;
  identity.UserId = token->Sub.Value;
  identity.Username = token->Username;
  // The claim is a count of seconds, so 86400 means one day after the clock's epoch.
  identity.CreatedAt = UtcTime(std::chrono::seconds(token->CreatedAt));
  identity.GoogleLink = token->GoogleLink;
  identity.AppleLink = token->AppleLink;
  {
    std::lock_guard lock(m_valuesLock);
    m_identity = std::move(identity);
  }
  // `save` is false when the token was just read from the storage and need not be written back.
  if (save) m_tokenStorage->SaveAsync(Tokens::IdTokenKey, identityToken);
}

void SessionHandler::SetAccessToken(const std::string& accessToken, UtcTime expiresAt) {
  std::shared_ptr<Waitable::IWaitable> when;
  if (!accessToken.empty()) {
    // Due 20 minutes before expiry (or once expired), polled every 5 seconds.
    when = std::make_shared<Waitable::WaitUntil>(
        m_scheduler,
        [this, expiresAt] {
          // With an expiry at 12:00 the refresh becomes due just after 11:40, and the 5 second
          // polling notices it by about 11:40:05.
          const UtcTime now = m_time->UtcNow();
          return now > expiresAt - 20min || expiresAt <= now;
        },
        5s);
  }
  // The token and its wait change under one lock, so no reader sees a new token with the old wait.
  // An empty token stores a null wait, which the loop treats as nothing to refresh.
  std::lock_guard lock(m_valuesLock);
  m_accessToken = AccessToken(accessToken, expiresAt);
  m_whenToRefresh = std::move(when);
}

void SessionHandler::SetRefreshToken(const std::string& refreshToken) {
  {
    std::lock_guard lock(m_valuesLock);
    m_refreshToken = refreshToken;
  }
  if (refreshToken.empty())
    m_tokenStorage->DeleteAsync(Tokens::RefreshTokenKey);
  else
    m_tokenStorage->SaveAsync(Tokens::RefreshTokenKey, refreshToken);
}

// The lock covers both the check and the start, so two simultaneous callers cannot start two
// loops. A loop that has ended, also through an exception, is replaced by a new one.
void SessionHandler::EnsureServiceIsRunning() {
  std::lock_guard lock(m_serviceLock);
  if (m_signIn.expired()) return;  // nothing runs before UseIdentity
  if (m_update.IsValid() && !m_update.IsCompleted()) return;
  // A cancelled source stays cancelled, so a restart needs a fresh one; otherwise the new loop
  // would end at its first check.
  if (!m_cancellationToken || m_cancellationToken->IsCancellationRequested()) m_cancellationToken.emplace();
  const Threading::CancellationToken token = m_cancellationToken->Token();
  m_update = m_scheduler->Run([this, token] { Update(token); });
}

// Only requests the stop and does not wait for the loop to end; Dispose does the waiting.
void SessionHandler::ServiceStop() {
  {
    std::lock_guard lock(m_serviceLock);
    if (m_cancellationToken && !m_cancellationToken->IsCancellationRequested()) m_cancellationToken->Cancel();
  }
  m_httpClientProvider->Reset();
}

void SessionHandler::Dispose() {
  ServiceStop();
  Threading::Task<void> update;
  {
    // The task is copied so that the wait below runs without the lock and does not block other
    // users of it.
    std::lock_guard lock(m_serviceLock);
    update = m_update;
  }
  // Every wait of the loop ends with its cancelled token; nothing it waits for needs this thread.
  if (update.IsValid()) {
    // Waiting passes on the exception that ended the loop, normally the cancellation. It must not
    // escape, because the destructor calls this method.
    try {
      update.Wait();
    } catch (...) {}
  }
  std::lock_guard lock(m_serviceLock);
  m_update = {};
}

Threading::Task<void> SessionHandler::RefreshTask() const {
  std::lock_guard lock(m_serviceLock);
  return m_update;
}

SessionHandler::RefreshResult SessionHandler::Refresh(const Threading::CancellationToken& token) {
  Requests::RefreshRequestBody body;
  if (std::string refresh = GetRefreshToken(); !refresh.empty()) body.RefreshToken = std::move(refresh);
  Zr::Services::HttpRequest request;
  request.Method = "POST";
  request.Url = "api/identity/refresh";
  request.Headers.Set("Content-Type", detail::JsonContentType);
  request.Body = detail::ToJson(body);
  const Zr::Services::HttpResponse r = m_httpClientProvider->SendAndWait(std::move(request), token);
  // Status 0 means that no HTTP answer arrived. Cancellation and shutdown become
  // OperationCanceledException, which ends the loop instead of being counted as a failed attempt.
  if (r.Status == 0) {
    if (r.Failure == Zr::Services::HttpFailure::Cancelled || r.Failure == Zr::Services::HttpFailure::Shutdown)
      throw Threading::OperationCanceledException();
    // No answer, a time-out among them: the service is unreachable for now.
    Log(true, r.Error);
    return RefreshResult::UnableToConnect;
  }
  if (r.IsSuccess()) {
    auto answer = Zr::Json::FromText<Requests::Responses::RefreshResponseBody>(r.Body, detail::Wire());
    if (!answer) throw Zr::FormatException("Malformed `RefreshResponseBody`");
    // This also installs the wait for the next refresh, computed from the new expiry.
    SetAccessToken(answer->AccessToken, answer->ExpiresAt);
    SetRefreshToken(answer->RefreshToken);
    return RefreshResult::Ok;
  }
  // Kept apart from other failures because the loop answers it by signing out, whereas the
  // exception below only leads to a retry.
  if (r.Status == 403) return RefreshResult::Forbidden;
  throw Zr::Exception(fmt::format("{0} - {1}", detail::StatusCodeName(r.Status), r.Body));
}

void SessionHandler::Update(const Threading::CancellationToken& token) {
  // Restoring: wait for the clock, then take the stored refresh token.
  try {
    // The clock's answer ends the wait at once instead of at the next 100 ms poll.
    while (!m_time->IsSynchronized()) DelayUnless(*m_scheduler, 100ms, token, m_time->Synchronized());
    Threading::Task<TokenLoadResult> load = m_tokenStorage->TryLoadAsync(Tokens::RefreshTokenKey);
    load.Wait(token);
    const TokenLoadResult loaded = load.Result();
    // A sign-in that came first has its own tokens and status; the stored ones are older.
    bool restoring = false;
    {
      // The test and the assignment share one lock, so a sign-in cannot slip in between and have
      // its token overwritten. The member is set directly because SetRefreshToken would write to
      // the storage again.
      std::lock_guard lock(m_valuesLock);
      restoring = m_refreshToken.empty();
      if (restoring) m_refreshToken = loaded.Token;
    }
    if (restoring && loaded.Success) {
      // The condition is already true, so the first refresh is due at once: no access token has
      // been restored whose expiry could set the time.
      SetWhenToRefresh(std::make_shared<Waitable::WaitUntil>(
          m_scheduler, [] { return true; }, 100ms));
      m_status->Set(Status_t::RefreshingAccessToken);
    } else if (restoring) {
      m_status->Set(Status_t::SignedOut);
    } else {
      m_status->Set(Status_t::SignedIn);  // the clock's failed attempts may have written over it
    }
  } catch (const Threading::OperationCanceledException&) {
    throw;
  } catch (...) {
    // A failure while restoring ends the loop after logging; a later EnsureServiceIsRunning can
    // start it again.
    Log(true, detail::CurrentExceptionText());
    throw;
  }

  int errorCount = 0;
  for (;;) {
    token.ThrowIfCancellationRequested();
    try {
      const std::shared_ptr<Waitable::IWaitable> when = WhenToRefresh();
      if (!when || GetRefreshToken().empty()) {
        m_scheduler->Delay(100ms, token);
        continue;
      }
      when->Wait(token);
      // A sign-out during the wait may have removed the token.
      if (GetRefreshToken().empty()) continue;
      // A refresh ahead of expiry does not change the status, so users see RefreshingAccessToken
      // only when no valid token is at hand.
      if (AccessTokenExpired()) m_status->Set(Status_t::RefreshingAccessToken);
      switch (Refresh(token)) {
        case RefreshResult::Ok: {
          errorCount = 0;
          // The stored identity is considered only at the first successful refresh of this object;
          // later rounds skip the block and its signed-in event.
          if (!m_identityInitialized) {
            Threading::Task<TokenLoadResult> load = m_tokenStorage->TryLoadAsync(Tokens::IdTokenKey);
            load.Wait(token);
            const TokenLoadResult loaded = load.Result();
            // A sign-in or link since the start has set a session of its own: the stored values
            // are never newer than it (they are saved after it), so they do not replace it.
            bool restored = false;
            {
              std::lock_guard lock(m_valuesLock);
              restored = m_identity.UserId == 0 && m_loginType == LoginType::None;
              if (restored) m_loginType = loaded.LoginType;
            }
            if (restored && loaded.Success) SetIdentity(loaded.Token, false);
            m_identityInitialized = true;
            // Set before the event, so that handlers reading the status already find SignedIn.
            m_status->Set(Status_t::SignedIn);
            SignInObject()->RaiseSignedInEvent();
          }
          m_status->Set(Status_t::SignedIn);
          break;
        }
        case RefreshResult::Forbidden:
          SignInObject()->SignOut();
          break;
        case RefreshResult::UnableToConnect:
          // The stored session is kept, also once the access token has expired: a start without
          // a connection retries instead of throwing the session away.
          m_status->Set(Status_t::UnableToConnect);
          m_whenToRetryRefresh->Wait(token);
          break;
      }
    } catch (const Threading::OperationCanceledException&) {
      throw;
    } catch (...) {
      Log(true, detail::CurrentExceptionText());
      // The pause grows by a second with each failure in a row, 1, 2, 3 and so on up to 16, and a
      // successful refresh resets it. Cancellation during the delay leaves the loop from here.
      errorCount = std::min(16, errorCount + 1);
      m_scheduler->Delay(std::chrono::seconds(errorCount), token);
    }
  }
}

void SessionHandler::ChangeUsername(const std::string& username, Abstractions::Callback onSuccess,
                                    Abstractions::Callback onContainsProfanity,
                                    Abstractions::ErrorCallback onError) {
  Requests::ChangeNameRequestBody body{username};
  m_httpClientProvider->GetHttpClient()->Post(
      "api/identity/username", detail::ToJson(body), detail::JsonContentType,
      [this, onSuccess = std::move(onSuccess), onContainsProfanity = std::move(onContainsProfanity),
       onError = std::move(onError)](Zr::Services::HttpResponse r) {
        if (r.Status == 0) return detail::Invoke(onError, 0, r.Error);
        if (!r.IsSuccess()) {
          // The server reports a refused name as status 400 with the word "profanity" in the body;
          // other failures go to onError.
          if (r.Status == 400 && r.Body.find("profanity") != std::string::npos)
            return detail::Invoke(onContainsProfanity);
          return detail::Invoke(onError, r.Status, r.Body);
        }
        try {
          auto answer =
              Zr::Json::FromText<Requests::Responses::ChangeNameResponseBody>(r.Body, detail::Wire());
          if (!answer)
            return detail::Invoke(onError, 0, std::string("Failed to deserialize 'ChangeNameResponseBody'"));
          // The new name is taken from the signed id token in the answer, not from the argument. A
          // token that fails validation is reported through onError.
          SetIdentity(answer->IdToken, true);
        } catch (...) {
          return detail::Invoke(onError, 0, detail::CurrentExceptionText());
        }
        // Outside the try block, so an exception from the caller's own callback is not reported as
        // a failed request.
        detail::Invoke(onSuccess);
      },
      {{"Authorization", "Bearer " + GetAccessToken().RawToken()}});
}

void SessionHandler::DeleteAccount(std::function<void(UtcTime)> onSuccess,
                                   Abstractions::ErrorCallback onError) {
  m_httpClientProvider->GetHttpClient()->Get(
      "api/identity/delete",
      [this, onSuccess = std::move(onSuccess), onError = std::move(onError)](Zr::Services::HttpResponse r) {
        if (r.Status == 0) return detail::Invoke(onError, 0, r.Error);
        if (!r.IsSuccess()) return detail::Invoke(onError, r.Status, r.Body);
        // Declared outside the try block so that only the parsing is guarded and the callbacks
        // below run outside it.
        std::shared_ptr<Requests::Responses::DeleteAccountResponseBody> answer;
        try {
          answer = Zr::Json::FromText<Requests::Responses::DeleteAccountResponseBody>(r.Body, detail::Wire());
        } catch (...) {
          return detail::Invoke(onError, 0, detail::CurrentExceptionText());
        }
        if (!answer)
          return detail::Invoke(onError, 0, std::string("Failed to deserialize 'DeleteAccountResponseBody'"));
        // The callback and the event come before the sign-out, so their handlers run before the
        // session is ended.
        detail::Invoke(onSuccess, answer->DeletionDate);
        m_accountMarkedToBeDeleted.Raise(answer->DeletionDate);
        SignInObject()->SignOut();
      },
      {{"Authorization", "Bearer " + GetAccessToken().RawToken()}});
}

}  // namespace Kelvora::Identity::Client
