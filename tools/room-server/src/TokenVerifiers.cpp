#include "TokenVerifiers.h"

namespace LocalServices {

// The one place that picks the verifier of the executable. The shared RS256 verifier of
// platform/services (checking tokens against the identity service's public key) replaces the
// table here once it lands; until then the server refuses every connection unless test tokens
// were given on the command line.
std::shared_ptr<const ITokenVerifier> MakeTokenVerifier(const TokenVerifierOptions& options) {
  if (options.TestTokens.empty()) return nullptr;
  auto v = std::make_shared<StaticTokenVerifier>();
  for (const auto& [token, user] : options.TestTokens) v->Add(token, user);
  return v;
}

}  // namespace LocalServices
