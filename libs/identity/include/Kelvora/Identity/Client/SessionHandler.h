#pragma once
// The signed-in player's session: the verified identity, the access token with its expiry, the
// refresh token and the login type; the background loop that restores and refreshes it; and the
// two account operations that need the bearer token.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <Zr/Reflection.h>
#include <Zr/Services/Tokens.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/Event.h"
#include "Kelvora/Identity/Client/HttpClientProvider.h"
#include "Kelvora/Identity/Client/ITime.h"
#include "Kelvora/Identity/Client/ITokenStorage.h"
#include "Kelvora/Identity/Client/Status.h"
#include "Kelvora/Identity/Client/Waitable/Waitable.h"
#include "Kelvora/Logging/Abstractions/Logger.h"

namespace Kelvora::Identity::Client {

class SignIn;

class SessionHandler final : public Abstractions::IIdentity, public Zr::IDisposable {
 public:
  enum class RefreshResult : std::int32_t { Ok = 0, Forbidden = 1, UnableToConnect = 2 };

  // Argument-null errors in the order time, tokenStorage, httpClientProvider, status, scheduler.
  SessionHandler(std::shared_ptr<ITime> time, std::shared_ptr<Status> status,
                 std::shared_ptr<ITokenStorage> tokenStorage,
                 std::shared_ptr<HttpClientProvider> httpClientProvider,
                 std::shared_ptr<Threading::IScheduler> scheduler);
  ~SessionHandler() override;

  // `publicKeyXml` verifies id tokens; empty selects Tokens::DefaultPublicKey. Argument-null
  // error "signIn" without a sign-in object.
  SessionHandler& Initialize(const std::shared_ptr<SignIn>& signIn, const std::string& publicKeyXml,
                             std::shared_ptr<Logging::Abstractions::Logger> logger);

  void SubscribeAccountMarkedToBeDeleted(const Abstractions::DateTimeHandler& handler) override {
    m_accountMarkedToBeDeleted.Add(handler);
  }
  void UnsubscribeAccountMarkedToBeDeleted(const Abstractions::DateTimeHandler& handler) override {
    m_accountMarkedToBeDeleted.Remove(handler);
  }
  Abstractions::LoginType GetLoginType() const override;
  Abstractions::Models::Identity GetIdentity() const override;
  // The current token at once, expired or not. When it has expired by server time (or the clock
  // is not synchronised yet) the refresh loop is made sure to run; it waits for the clock.
  Abstractions::Models::AccessToken GetAccessToken() override;
  void ChangeUsername(const std::string& username, Abstractions::Callback onSuccess,
                      Abstractions::Callback onContainsProfanity,
                      Abstractions::ErrorCallback onError) override;
  void DeleteAccount(std::function<void(Abstractions::UtcTime deletionDate)> onSuccess,
                     Abstractions::ErrorCallback onError) override;

  // Stores the login type, then saves it; the task ends with the save.
  Threading::Task<void> SetLoginTypeAsync(Abstractions::LoginType loginType);
  // Verifies and decodes `identityToken` (RS256 signature; lifetime and issuer are not read) and
  // takes its claims as the identity; an empty token empties the identity and deletes the stored
  // one. Throws the validator's SecurityTokenException, or a FormatException for unreadable claims.
  void SetIdentity(const std::string& identityToken, bool save);
  void SetAccessToken(const std::string& accessToken, Abstractions::UtcTime expiresAt);
  // Stores the token, or deletes the stored one when empty; neither is awaited.
  void SetRefreshToken(const std::string& refreshToken);
  std::string GetRefreshToken() const;

  // Starts the refresh loop when none runs.
  void EnsureServiceIsRunning();
  // Cancels the loop and every request in flight.
  void ServiceStop();
  // ServiceStop, then waits for the loop to end and forgets it.
  void Dispose() override;
  // The loop that runs now, or the last one (no task before the first).
  Threading::Task<void> RefreshTask() const;

  static void Reflect(Zr::ClassBuilder<SessionHandler>& c) {
    c.Name("Kelvora.Identity.Client.SessionHandler")
        .Base<Abstractions::IIdentity>()
        .Base<Zr::IDisposable>()
        .Constructor<std::shared_ptr<ITime>, std::shared_ptr<Status>, std::shared_ptr<ITokenStorage>,
                     std::shared_ptr<HttpClientProvider>, std::shared_ptr<Threading::IScheduler>>();
  }

 private:
  void Update(const Threading::CancellationToken& token);
  RefreshResult Refresh(const Threading::CancellationToken& token);
  bool AccessTokenExpired() const;
  std::shared_ptr<Waitable::IWaitable> WhenToRefresh() const;
  void SetWhenToRefresh(std::shared_ptr<Waitable::IWaitable> wait);
  std::shared_ptr<SignIn> SignInObject() const;
  void Log(bool error, const std::string& text) const;

  Event<void(Abstractions::UtcTime)> m_accountMarkedToBeDeleted;
  std::shared_ptr<Status> m_status;
  std::shared_ptr<ITime> m_time;
  std::shared_ptr<ITokenStorage> m_tokenStorage;
  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
  std::shared_ptr<Threading::IScheduler> m_scheduler;
  std::optional<Zr::Services::TokenValidator> m_jwtSecurityTokenHandler;
  std::shared_ptr<Waitable::IWaitable> m_whenToRetryRefresh;
  std::weak_ptr<SignIn> m_signIn;  // SignIn owns this handler; a weak link avoids a cycle
  std::shared_ptr<Logging::Abstractions::Logger> m_log;

  // Each value is replaced and read as a whole under this lock.
  mutable std::mutex m_valuesLock;
  Abstractions::Models::Identity m_identity;
  Abstractions::Models::AccessToken m_accessToken;
  std::string m_refreshToken;
  Abstractions::LoginType m_loginType = Abstractions::LoginType::None;
  std::shared_ptr<Waitable::IWaitable> m_whenToRefresh;

  bool m_identityInitialized = false;  // loop only

  mutable std::mutex m_serviceLock;  // guards the start of the loop
  Threading::Task<void> m_update;
  std::optional<Threading::CancellationTokenSource> m_cancellationToken;
};

}  // namespace Kelvora::Identity::Client
