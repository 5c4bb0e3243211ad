#pragma once
// The identity client's records: the signed-in player and the access token.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include <Zr/Reflection.h>

namespace Kelvora::Identity::Client::Abstractions::Models {

using UtcTime = std::chrono::system_clock::time_point;

// The signed-in player as the id token tells it; the empty identity means no session.
struct Identity {
  std::uint64_t UserId = 0;
  std::string Username;
  UtcTime CreatedAt = UtcTime::min();
  bool GoogleLink = false;
  bool AppleLink = false;

  friend bool operator==(const Identity&, const Identity&) = default;

  static void Reflect(Zr::ClassBuilder<Identity>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.Models.Identity");
  }
};

// A bearer token and when it expires; read-only once built. No token is the empty text.
class AccessToken {
 public:
  AccessToken() = default;
  AccessToken(std::string rawToken, UtcTime expiresAt)
      : m_rawToken(std::move(rawToken)), m_expiresAt(expiresAt) {}
  const std::string& RawToken() const noexcept { return m_rawToken; }
  UtcTime ExpiresAt() const noexcept { return m_expiresAt; }

  static void Reflect(Zr::ClassBuilder<AccessToken>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.Models.AccessToken");
  }

 private:
  std::string m_rawToken;
  UtcTime m_expiresAt = UtcTime::min();
};

}  // namespace Kelvora::Identity::Client::Abstractions::Models
