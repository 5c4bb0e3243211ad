#pragma once
// The local identity service: the identity endpoints the client calls, accounts and sessions in
// SQLite, RS256 id and access tokens signed with a key made at first start and kept in the data
// folder, the public key published in the XML form the client reads, refresh tokens that rotate,
// and the host's test controls. Runs in process (tests, the client's embedded default) or as
// the executable zr-identity-service.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Zr/Reflection.h>
#include <Zr/Services/ServiceHost.h>
#include <Zr/Services/Tokens.h>
#include <Zr/SignIn/TestSignInProvider.h>

namespace LocalServices::Identity {

struct IdentityServerOptions {
  // Holds "identity.db", the signing key "identity-key.pem", the published
  // "identity-public-key.xml" and the sign-in stand-in's key "platform-signin-key.pem".
  std::filesystem::path DataDirectory{};
  // The "iss" of every token it issues; the access-token validator checks it.
  std::string Issuer = "zr-identity";
  // The sign-in scope it accepts.
  std::string Scope = "zibbleraiders";
  std::chrono::seconds AccessTokenLifetime{std::chrono::hours(1)};
  std::chrono::seconds RefreshTokenLifetime{std::chrono::hours(24 * 30)};
  // For sign-ins without "stay signed in".
  std::chrono::seconds ShortRefreshTokenLifetime{std::chrono::hours(24)};
  std::chrono::seconds DeletionDelay{std::chrono::hours(24 * 30)};
  // Words a user name may not contain (compared ignoring case).
  std::vector<std::string> ProfaneWords{"darn", "heck", "frick"};
  int PasswordIterations = 100'000;
  int KeyBits = 2048;
  // The service's clock; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> Now{};
  // Its host's limits; `Host.TestRoutes` serves the sign-in stand-in "/_test/signin/..." and the
  // control route (tests only).
  Zr::Services::ServiceHostOptions Host{};
};

class IdentityServer {
 public:
  // Opens (or creates) the database and the keys. Throws when the folder is not given or cannot
  // be written.
  explicit IdentityServer(IdentityServerOptions options);
  ~IdentityServer();
  IdentityServer(const IdentityServer&) = delete;
  IdentityServer& operator=(const IdentityServer&) = delete;

  // On 127.0.0.1, at `port` or a free one.
  void Start(std::uint16_t port = 0);
  void Stop();
  std::string BaseAddress() const;
  std::uint16_t Port() const;
  Zr::Services::ServiceHost& Host();
  Zr::Services::TestControls& Controls();

  // The public half of the token key, and its XML form (what the client's key setting holds).
  const Zr::Services::RsaKey& PublicKey() const;
  std::string PublicKeyXml() const;
  // What other services check an access token with: RS256, this issuer, the lifetime.
  Zr::Services::TokenValidator AccessTokenValidator() const;
  // The platform sign-in stand-in whose credentials this service accepts.
  std::shared_ptr<const Zr::SignIn::TestSignInProvider> SignInProvider() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The module "LocalServices.Identity": the service's token claims.
const Zr::Module& Module();

}  // namespace LocalServices::Identity
