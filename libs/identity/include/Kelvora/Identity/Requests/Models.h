#pragma once
// Models inside the identity service's bodies and the claims of its id token. Each field is
// registered under its JSON name.
#include <chrono>
#include <cstdint>
#include <string>

#include <Zr/Reflection.h>

namespace Kelvora::Identity::Requests::Models {

using UtcTime = std::chrono::system_clock::time_point;

// A user id that the token writes as a JSON number or as a string of decimal digits; written as
// a number.
struct UserIdClaim {
  std::uint64_t Value = 0;
  friend bool operator==(const UserIdClaim&, const UserIdClaim&) = default;
};

struct TokenData {
  std::string IdToken;
  std::string AccessToken;
  UtcTime ExpiresAt{};
  std::string RefreshToken;
  static void Reflect(Zr::ClassBuilder<TokenData>& c) {
    c.Name("Kelvora.Identity.Requests.Models.TokenData")
        .Field<&TokenData::IdToken>("id_token")
        .Field<&TokenData::AccessToken>("access_token")
        .Field<&TokenData::ExpiresAt>("expires_at")
        .Field<&TokenData::RefreshToken>("refresh_token");
  }
};

struct VerificationData {
  std::string VerificationId;
  static void Reflect(Zr::ClassBuilder<VerificationData>& c) {
    c.Name("Kelvora.Identity.Requests.Models.VerificationData")
        .Field<&VerificationData::VerificationId>("verification_id");
  }
};

// The claims of the id token (camelCase, as the service writes them).
struct IdToken {
  UserIdClaim Sub;
  std::string Username;
  std::int64_t Iat = 0;
  std::int64_t CreatedAt = 0;  // Unix seconds
  bool GoogleLink = false;
  bool AppleLink = false;
  static void Reflect(Zr::ClassBuilder<IdToken>& c) {
    c.Name("Kelvora.Identity.Requests.Models.IdToken")
        .Field<&IdToken::Sub>("sub")
        .Field<&IdToken::Username>("username")
        .Field<&IdToken::Iat>("iat")
        .Field<&IdToken::CreatedAt>("createdAt")
        .Field<&IdToken::GoogleLink>("googleLink")
        .Field<&IdToken::AppleLink>("appleLink");
  }
};

}  // namespace Kelvora::Identity::Requests::Models
