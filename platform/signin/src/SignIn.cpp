#include <atomic>
#include <cstdint>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <Zr/Exceptions.h>

#include "Zr/SignIn/PlatformSignIn.h"
#include "Zr/SignIn/TestSignInProvider.h"

namespace Zr::SignIn {

namespace {
// Function-local statics are built on first use, so a backend can be set even during another
// file's static initialisation.
std::mutex& BackendMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<IGamesSignIn>& GamesBackend() {
  static std::shared_ptr<IGamesSignIn> backend;
  return backend;
}
std::shared_ptr<IAppleSignIn>& AppleBackend() {
  static std::shared_ptr<IAppleSignIn> backend;
  return backend;
}

// Gives 28 hex digits: 96 random bits, then the low 16 bits of a process-wide counter, which wraps
// after 65,536 ids. Ids made close together differ in the counter even if the random parts
// matched.
std::string UniqueId() {
  static std::atomic<std::uint64_t> counter{0};
  std::random_device device;
  return fmt::format("{:016x}{:08x}{:04x}", (static_cast<std::uint64_t>(device()) << 32) | device(), device(),
                     counter.fetch_add(1) & 0xFFFF);
}
}  // namespace

const char* ToString(SignInStatus status) {
  switch (status) {
    case SignInStatus::Success:
      return "Success";
    case SignInStatus::InternalError:
      return "InternalError";
    case SignInStatus::Canceled:
      return "Canceled";
  }
  return "Unknown";
}

// The replaced backend may be destroyed while the lock is held, so its destructor must not call
// these accessors.
void SetGamesSignIn(std::shared_ptr<IGamesSignIn> backend) {
  std::lock_guard lock(BackendMutex());
  GamesBackend() = std::move(backend);
}
// Returns a shared copy, so a caller can finish with its backend after another is set; null until
// one is set.
std::shared_ptr<IGamesSignIn> GamesSignIn() {
  std::lock_guard lock(BackendMutex());
  return GamesBackend();
}
void SetAppleSignIn(std::shared_ptr<IAppleSignIn> backend) {
  std::lock_guard lock(BackendMutex());
  AppleBackend() = std::move(backend);
}
std::shared_ptr<IAppleSignIn> AppleSignIn() {
  std::lock_guard lock(BackendMutex());
  return AppleBackend();
}

// --- the provider -------------------------------------------------------------------------------

TestSignInProvider::TestSignInProvider(Zr::Services::RsaKey signingKey)
    : m_signingKey(std::move(signingKey)), m_publicKey(m_signingKey.PublicKey()) {
  // The public key was taken from m_signingKey, not from the moved-from parameter, so m_signingKey
  // must stay declared before m_publicKey.
  if (!m_signingKey.HasPrivateKey())
    throw Zr::ArgumentException("The provider needs a private key to sign with");
}

std::string TestSignInProvider::Issue(CredentialKind kind, const TestPlayer& player,
                                      std::chrono::seconds lifetime) const {
  // Whole seconds since the epoch: issued at 1000 with the default five minutes, a credential
  // expires at 1300. A zero or negative lifetime gives one that has already expired.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const char* issuer = kind == CredentialKind::GoogleServerAuthCode ? GoogleIssuer : AppleIssuer;
  nlohmann::ordered_json claims;
  claims["iss"] = issuer;
  claims["aud"] = Audience;
  claims["sub"] = player.Subject;
  claims["name"] = player.Name;
  claims["iat"] = now;
  claims["exp"] = now + lifetime.count();
  claims["jti"] = UniqueId();
  // Invalid UTF-8 in a player's name or subject is replaced instead of making dump throw.
  return Zr::Services::SignToken(
      m_signingKey, claims.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Zr::Services::TokenValidationOptions TestSignInProvider::ValidationOptions(CredentialKind kind) {
  Zr::Services::TokenValidationOptions options;
  options.ValidateLifetime = true;
  // Must choose the issuer as Issue does, or credentials of this kind would fail their own check.
  options.Issuer = kind == CredentialKind::GoogleServerAuthCode ? GoogleIssuer : AppleIssuer;
  options.Audience = Audience;
  return options;
}

CredentialSource FromProvider(std::shared_ptr<const TestSignInProvider> provider, TestPlayer player) {
  if (!provider) throw Zr::ArgumentNullException("provider");
  return [provider = std::move(provider), player = std::move(player)](
             CredentialKind kind, std::function<void(const std::string&)> done) {
    // Answers before the source call returns, so `done` must not be empty.
    done(provider->Issue(kind, player));
  };
}

CredentialSource FromService(std::shared_ptr<Zr::Services::HttpClient> client, TestPlayer player) {
  if (!client) throw Zr::ArgumentNullException("client");
  return [client = std::move(client), player = std::move(player)](
             CredentialKind kind, std::function<void(const std::string&)> done) {
    const std::string url = fmt::format("/_test/signin/{0}?subject={1}&name={2}",
                                        kind == CredentialKind::GoogleServerAuthCode ? "google" : "apple",
                                        Zr::Services::EscapeDataString(player.Subject),
                                        Zr::Services::EscapeDataString(player.Name));
    client->Post(url, {}, "text/plain", [done = std::move(done)](Zr::Services::HttpResponse r) {
      // Any unsuccessful response becomes the empty credential, so an error body is never taken
      // for one.
      done(r.IsSuccess() ? r.Body : std::string());
    });
  };
}

// --- the stand-in backends ----------------------------------------------------------------------

StandInGamesSignIn::StandInGamesSignIn(CredentialSource source, Zr::Services::MainThreadPost post)
    : m_source(std::move(source)), m_post(std::move(post)) {
  if (!m_source) throw Zr::ArgumentNullException("source");
}

void StandInGamesSignIn::SetNextStatus(SignInStatus status) {
  std::lock_guard lock(m_mutex);
  m_next = status;
}

void StandInGamesSignIn::Answer(std::function<void()> action) {
  if (m_post)
    m_post(std::move(action));
  else
    action();
}

void StandInGamesSignIn::ManuallyAuthenticate(std::function<void(SignInStatus)> done) {
  SignInStatus status;
  {
    std::lock_guard lock(m_mutex);
    // Takes the status and resets it in one locked step. The lock is released before Answer, since
    // `done` may run at once and call back into this object, and the mutex is not recursive.
    status = std::exchange(m_next, SignInStatus::Success);
  }
  Answer([done = std::move(done), status] {
    if (done) done(status);
  });
}

void StandInGamesSignIn::RequestServerSideAccess(bool, std::function<void(const std::string&)> done) {
  // The callback uses `this`, so the backend must outlive the source's answer. The code is copied
  // into the action because a posted one may run after the reference has ended.
  m_source(CredentialKind::GoogleServerAuthCode, [this, done = std::move(done)](const std::string& code) {
    Answer([done, code] {
      if (done) done(code);
    });
  });
}

StandInAppleSignIn::StandInAppleSignIn(bool supported, CredentialSource source)
    : m_supported(supported), m_source(std::move(source)) {}

void StandInAppleSignIn::SetNextOutcome(Outcome outcome, std::string failureText) {
  m_next = outcome;
  m_failureText = std::move(failureText);
}

void StandInAppleSignIn::LoginWithAppleId(std::function<void(const std::string&)> success,
                                          std::function<void(const std::string&)> failure,
                                          std::function<void()> cancelled) {
  // The outcome is used up even when the platform is unsupported.
  const Outcome outcome = std::exchange(m_next, Outcome::IdToken);
  if (!m_supported) {
    if (failure) failure("Invalid platform");
    return;
  }
  if (outcome == Outcome::Cancelled) {
    if (cancelled) cancelled();
    return;
  }
  // A missing source is accepted at construction and ends here as a failure.
  if (outcome == Outcome::Failure || !m_source) {
    if (failure) failure(m_failureText.empty() ? std::string("Apple sign-in failed") : m_failureText);
    return;
  }
  m_source(CredentialKind::AppleIdToken, [success, failure](const std::string& token) {
    if (token.empty()) {
      if (failure) failure("No Apple id token");
    } else if (success) {
      success(token);
    }
  });
}

}  // namespace Zr::SignIn
