#pragma once
// Signed tokens: RS256 compact JWS only. Keys are RSA, read and written in the XML key-value form
// of the client's key setting (<RSAKeyValue><Modulus>…</Modulus><Exponent>…</Exponent></RSAKeyValue>,
// base64) and in PEM. No message, log line or exception ever holds a token's text.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Zr/Exceptions.h"

namespace Zr::Services {

// A token that failed verification or could not be read.
ZR_DECLARE_EXCEPTION(SecurityTokenException, Exception)

class RsaKey {
 public:
  RsaKey() = default;  // no key

  // 2048 to 16384 bits; ArgumentOutOfRangeException otherwise.
  static RsaKey Generate(int bits = 2048);
  // Keys are checked when read, and FormatException names what is wrong: the modulus has 2048 to
  // 16384 bits and is odd, the exponent is odd, greater than 1 and smaller than the modulus, and
  // a private key's parts belong together.
  //
  // The public part of an XML key value (private members, when present, are ignored).
  static RsaKey FromXml(std::string_view xml);
  // A private key (PKCS#8 or PKCS#1) or a public key (SubjectPublicKeyInfo). Encrypted keys are
  // refused.
  static RsaKey FromPem(std::string_view pem);
  // The private key stored in `path`, or a new one of `bits`, stored there first (owner-only,
  // written to a temporary file and linked into place, so two processes end up with one key).
  static RsaKey LoadOrCreatePemFile(const std::filesystem::path& path, int bits = 2048);

  std::string ToXml() const;  // public part only
  std::string ToPublicPem() const;
  // Throws InvalidOperationException when the key has no private part.
  std::string ToPrivatePem() const;

  bool IsEmpty() const noexcept { return !m_key; }
  bool HasPrivateKey() const noexcept { return m_private; }
  int Bits() const;
  RsaKey PublicKey() const;

 private:
  friend std::string SignToken(const RsaKey& privateKey, std::string_view claimsJson);
  friend class TokenValidator;
  std::shared_ptr<void> m_key;  // EVP_PKEY
  bool m_private = false;
};

// Claims of a verified token.
class TokenClaims {
 public:
  // The payload as the issuer wrote it (JSON text), for reading into a wire type.
  const std::string& Json() const noexcept { return m_json; }
  bool Has(std::string_view name) const;
  // A text claim; nothing when absent or not text.
  std::optional<std::string> GetString(std::string_view name) const;
  // An integer claim; nothing when absent or not an integer that fits.
  std::optional<std::int64_t> GetInteger(std::string_view name) const;

 private:
  friend class TokenValidator;
  struct Parsed;
  std::string m_json;
  std::shared_ptr<const Parsed> m_parsed;
};

struct TokenValidationOptions {
  // Require "exp" and refuse it once passed; refuse a "nbf" still ahead. Off: the lifetime is not
  // looked at.
  bool ValidateLifetime = true;
  // When set, "iss" must equal it.
  std::optional<std::string> Issuer{};
  // When set, "aud" must equal it or be an array holding it.
  std::optional<std::string> Audience{};
  std::chrono::seconds ClockSkew{0};
  // The time checked against; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> Now{};
};

// Header {"alg":"RS256","typ":"JWT"}, then `claimsJson` (a JSON object), signed with `privateKey`.
std::string SignToken(const RsaKey& privateKey, std::string_view claimsJson);

class TokenValidator {
 public:
  // Throws ArgumentException when the key is empty.
  explicit TokenValidator(RsaKey publicKey, TokenValidationOptions options = {});

  // The claims of `token`; SecurityTokenException when it is malformed, names another algorithm
  // than RS256 ("none" and HMAC included), its signature does not verify with the key, or a
  // configured check fails. Any thread.
  TokenClaims Validate(std::string_view token) const;

 private:
  RsaKey m_key;
  TokenValidationOptions m_options;
};

// Base64 (standard alphabet, padded) and base64url (no padding), as the key form and tokens use.
std::string Base64Encode(std::string_view bytes, bool url = false);
// Nothing unless the text is exactly what Base64Encode writes for some bytes (whitespace aside,
// which the standard form skips): every character of that alphabet, the spare bits of the last
// one zero, the standard form padded to whole quartets and the url form not padded.
std::optional<std::string> Base64Decode(std::string_view text, bool url = false);

}  // namespace Zr::Services
