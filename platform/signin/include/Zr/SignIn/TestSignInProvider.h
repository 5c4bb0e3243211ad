#pragma once
// The stand-in for the platforms' sign-in services: a provider of our own that issues signed
// credentials (RS256) for test players, and the backends that hand them to the client as the
// platforms' sign-in would. The local identity service trusts the provider's public key and
// verifies every credential it is given: signature, issuer, audience and lifetime, and for
// Google's codes that each is used once.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <Zr/Services/Http.h>
#include <Zr/Services/Tokens.h>

#include "Zr/SignIn/PlatformSignIn.h"

namespace Zr::SignIn {

enum class CredentialKind { GoogleServerAuthCode, AppleIdToken };

struct TestPlayer {
  std::string Subject;  // the platform's account id
  std::string Name;
};

class TestSignInProvider {
 public:
  static constexpr const char* GoogleIssuer = "zr-test-google";
  static constexpr const char* AppleIssuer = "zr-test-apple";
  static constexpr const char* Audience = "zibbleraiders";

  // `signingKey` holds a private key.
  explicit TestSignInProvider(Zr::Services::RsaKey signingKey);

  // A credential for `player`, valid for `lifetime`; each carries a unique "jti".
  std::string Issue(CredentialKind kind, const TestPlayer& player,
                    std::chrono::seconds lifetime = std::chrono::minutes(5)) const;
  const Zr::Services::RsaKey& PublicKey() const noexcept { return m_publicKey; }

  // The options that verify a credential of `kind`.
  static Zr::Services::TokenValidationOptions ValidationOptions(CredentialKind kind);

 private:
  Zr::Services::RsaKey m_signingKey;
  Zr::Services::RsaKey m_publicKey;
};

// Where a stand-in backend gets its credential from; `done` gets it (empty when none).
using CredentialSource =
    std::function<void(CredentialKind kind, std::function<void(const std::string& credential)> done)>;

// Credentials from an in-process provider, for one player.
CredentialSource FromProvider(std::shared_ptr<const TestSignInProvider> provider, TestPlayer player);
// Credentials from the local identity service's test route ("POST /_test/signin/google" and
// ".../apple", served only with its test routes on), for one player; the answer arrives through
// the client's completions.
CredentialSource FromService(std::shared_ptr<Zr::Services::HttpClient> client, TestPlayer player);

// Google's games sign-in over a credential source. Answers through `post` when given (later, like
// the platform), else at once.
class StandInGamesSignIn final : public IGamesSignIn {
 public:
  StandInGamesSignIn(CredentialSource source, Zr::Services::MainThreadPost post = {});
  // How the next sign-in ends (then Success again).
  void SetNextStatus(SignInStatus status);
  void ManuallyAuthenticate(std::function<void(SignInStatus)> done) override;
  void RequestServerSideAccess(bool forceRefreshToken, std::function<void(const std::string&)> done) override;

 private:
  void Answer(std::function<void()> action);
  CredentialSource m_source;
  Zr::Services::MainThreadPost m_post;
  std::mutex m_mutex;
  SignInStatus m_next = SignInStatus::Success;
};

// Apple's sign-in over a credential source; `supported` false is the Android build.
class StandInAppleSignIn final : public IAppleSignIn {
 public:
  enum class Outcome { IdToken, Failure, Cancelled };
  StandInAppleSignIn(bool supported, CredentialSource source);
  void SetNextOutcome(Outcome outcome, std::string failureText = {});
  bool IsCurrentPlatformSupported() const override { return m_supported; }
  void LoginWithAppleId(std::function<void(const std::string&)> success,
                        std::function<void(const std::string&)> failure,
                        std::function<void()> cancelled) override;
  void Update() override { ++m_updates; }
  int Updates() const noexcept { return m_updates; }

 private:
  bool m_supported;
  CredentialSource m_source;
  Outcome m_next = Outcome::IdToken;
  std::string m_failureText;
  int m_updates = 0;
};

}  // namespace Zr::SignIn
