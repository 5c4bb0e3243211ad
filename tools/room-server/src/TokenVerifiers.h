#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "room-server/RoomServer.h"

namespace LocalServices {

struct TokenVerifierOptions {
  // --identity-key FILE: the identity service's public key (XML key-value form or PEM).
  std::string IdentityPublicKey;
  std::string Issuer = "zr-identity";
  // --test-token TOKEN=USERID, for tests that run without an identity service.
  std::vector<std::pair<std::string, std::string>> TestTokens;
};

std::shared_ptr<const ITokenVerifier> MakeTokenVerifier(const TokenVerifierOptions& options);

}  // namespace LocalServices
