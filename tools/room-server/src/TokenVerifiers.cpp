#include "TokenVerifiers.h"

#include <Zr/Exceptions.h>
#include <Zr/Services/Tokens.h>

namespace LocalServices {

struct AccessTokenVerifier::Impl {
  Zr::Services::TokenValidator Validator;
};

namespace {
Zr::Services::RsaKey ReadPublicKey(const std::string& text) {
  return text.find("<RSAKeyValue") != std::string::npos ? Zr::Services::RsaKey::FromXml(text)
                                                        : Zr::Services::RsaKey::FromPem(text);
}
}  // namespace

AccessTokenVerifier::AccessTokenVerifier(const std::string& publicKey, std::string issuer)
    : m_impl(std::make_unique<Impl>(Impl{Zr::Services::TokenValidator(
          ReadPublicKey(publicKey), {.ValidateLifetime = true, .Issuer = std::move(issuer)})})) {}

AccessTokenVerifier::~AccessTokenVerifier() = default;

ITokenVerifier::Result AccessTokenVerifier::Verify(const std::string& token) const {
  try {
    const Zr::Services::TokenClaims claims = m_impl->Validator.Validate(token);
    const std::optional<std::string> subject = claims.GetString("sub");
    if (!subject || subject->empty()) return {false, {}, "The token names no user"};
    return {true, *subject, {}};
  } catch (const Zr::Exception& e) {
    // The reason only: the token itself never reaches a log line.
    return {false, {}, e.Message()};
  }
}

// The verifier of the executable: the identity service's key when given; test tokens only
// when no key is; nothing (every connection refused) otherwise.
std::shared_ptr<const ITokenVerifier> MakeTokenVerifier(const TokenVerifierOptions& options) {
  if (!options.IdentityPublicKey.empty())
    return std::make_shared<AccessTokenVerifier>(options.IdentityPublicKey, options.Issuer);
  if (options.TestTokens.empty()) return nullptr;
  auto v = std::make_shared<StaticTokenVerifier>();
  for (const auto& [token, user] : options.TestTokens) v->Add(token, user);
  return v;
}

}  // namespace LocalServices
