#pragma once
// Where the session outlives the process: the refresh token, the id token and the login type.
#include <string>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/Threading/Tasks.h"

namespace Kelvora::Identity::Client {

struct TokenLoadResult {
  bool Success = false;  // the loaded token is not empty
  std::string Token;     // empty when nothing was stored
  Abstractions::LoginType LoginType = Abstractions::LoginType::None;
};

// Every operation returns at once; its task completes when the storage work is done (faulted
// when it failed).
class ITokenStorage {
 public:
  virtual ~ITokenStorage() = default;
  virtual Threading::Task<void> SaveLoginTypeAsync(Abstractions::LoginType loginType) = 0;
  virtual Threading::Task<void> SaveAsync(const std::string& key, const std::string& token) = 0;
  virtual Threading::Task<TokenLoadResult> TryLoadAsync(const std::string& key) = 0;
  virtual Threading::Task<void> DeleteAsync(const std::string& key) = 0;

  static void Reflect(Zr::ClassBuilder<ITokenStorage>& c) {
    c.Name("Kelvora.Identity.Client.ITokenStorage").Interface();
  }
};

// The storage keys of the session, and the key that verifies id tokens when none is configured.
class Tokens {
 public:
  static constexpr const char* RefreshTokenKey = "refreshToken";
  static constexpr const char* IdTokenKey = "idToken";
  // RSA public key in the XML key-value form: the deployment's identity service key.
  static const char* DefaultPublicKey();
};

}  // namespace Kelvora::Identity::Client
