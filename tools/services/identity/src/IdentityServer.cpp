#include "LocalServices/Identity/IdentityServer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <Kelvora/Identity/Requests/Module.h>
#include <Kelvora/Identity/Requests/Requests.h>
#include <Kelvora/Identity/Requests/Responses.h>
#include <Zr/Files.h>
#include <Zr/ReflectionJson.h>
#include <Zr/Sqlite.h>

namespace LocalServices::Identity {

namespace R = Kelvora::Identity::Requests;
using Zr::Services::ServiceError;
using Zr::Services::ServiceRequest;
using Zr::Services::ServiceResponse;
using Clock = std::chrono::system_clock;

namespace {

// --- token claims -------------------------------------------------------------------------------

struct AccessTokenClaims {
  // AccessToken fills this by position, so the order of the members matters: swapping two of the
  // strings would still compile and would put values under the wrong claim. Times are whole
  // seconds since the Unix epoch.
  std::string Iss;
  std::string Sub;  // the user id in decimal digits
  std::string Username;
  std::string Scope;
  std::int64_t Iat = 0;
  std::int64_t Exp = 0;
  std::string Jti;
  static void Reflect(Zr::ClassBuilder<AccessTokenClaims>& c) {
    c.Name("LocalServices.Identity.AccessTokenClaims")
        .Field<&AccessTokenClaims::Iss>("iss")
        .Field<&AccessTokenClaims::Sub>("sub")
        .Field<&AccessTokenClaims::Username>("username")
        .Field<&AccessTokenClaims::Scope>("scope")
        .Field<&AccessTokenClaims::Iat>("iat")
        .Field<&AccessTokenClaims::Exp>("exp")
        .Field<&AccessTokenClaims::Jti>("jti");
  }
};

// The id token: who the player is. It has no expiry: the client keeps it and reads it again at
// every start, and a refresh does not renew it.
struct IdTokenClaims {
  std::string Iss;
  R::Models::UserIdClaim Sub;
  std::string Username;
  std::int64_t Iat = 0;
  std::int64_t CreatedAt = 0;
  bool GoogleLink = false;
  bool AppleLink = false;
  static void Reflect(Zr::ClassBuilder<IdTokenClaims>& c) {
    c.Name("LocalServices.Identity.IdTokenClaims")
        .Field<&IdTokenClaims::Iss>("iss")
        .Field<&IdTokenClaims::Sub>("sub")
        .Field<&IdTokenClaims::Username>("username")
        .Field<&IdTokenClaims::Iat>("iat")
        .Field<&IdTokenClaims::CreatedAt>("createdAt")
        .Field<&IdTokenClaims::GoogleLink>("googleLink")
        .Field<&IdTokenClaims::AppleLink>("appleLink");
  }
};

// The answer of a guest registration.
struct GuestRegistered {
  std::string Guid;
  static void Reflect(Zr::ClassBuilder<GuestRegistered>& c) {
    c.Name("LocalServices.Identity.GuestRegistered").Field<&GuestRegistered::Guid>("guid");
  }
};

const Zr::Json::Options& Wire() { return R::WireOptions(); }

// --- crypto helpers -----------------------------------------------------------------------------

std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw Zr::Exception("The random generator failed");
  return bytes;
}

std::string RandomToken(std::size_t bytes = 32) {
  return Zr::Services::Base64Encode(RandomBytes(bytes), true);
}

// Two lower-case digits for each byte, with the leading zero kept: byte 0x0A gives 0a. NewGuid
// cuts the text at fixed places and relies on this width. The unsigned type keeps bytes from 0x80
// up from turning negative.
std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// Refresh tokens and verification ids are kept as digests: the database alone signs no one in.
std::string Digest(std::string_view text) {
  // SHA-256 gives 32 bytes, so the result is 64 hex digits. There is no salt, so one text gives
  // one digest and the tables can be searched by it.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), out, &length, EVP_sha256(), nullptr) != 1)
    throw Zr::Exception("SHA-256 failed");
  return Hex(std::string_view(reinterpret_cast<const char*>(out), length));
}

// The salt goes in as the bytes of its stored hex text, 32 characters for 16 random bytes, and is
// not decoded first. Registration and sign-in must both pass that text, or the hashes will not
// match.
std::string PasswordHash(std::string_view password, std::string_view salt, int iterations) {
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), sizeof out, out) != 1)
    throw Zr::Exception("PBKDF2 failed");
  return Hex(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}

// Goes through all the bytes and gathers the differences with OR, so the time does not depend on
// where the first difference is. Unequal lengths return at once; the hashes compared at sign-in
// are both 64 digits.
bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The fraction is dropped: 12.9 seconds after the epoch gives 12. Stored times and claims both go
// through here, so they compare in the same unit.
std::int64_t Seconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// A GUID text (version 4) for guest ids.
std::string NewGuid() {
  std::string b = RandomBytes(16);
  // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become 10, the
  // variant: 0xAB turns into 0x4B and 0xFF into 0xBF. The other 122 bits stay random.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  const std::string h = Hex(b);
  return fmt::format("{0}-{1}-{2}-{3}-{4}", h.substr(0, 8), h.substr(8, 4), h.substr(12, 4), h.substr(16, 4),
                     h.substr(20));
}

struct User {
  std::uint64_t Id = 0;
  std::string Username;
  std::int64_t CreatedAt = 0;
  std::optional<std::int64_t> DeletionDate;
  bool GoogleLink = false;
  bool AppleLink = false;
};

}  // namespace

// --- the server ---------------------------------------------------------------------------------

struct IdentityServer::Impl {
  // Builds the host alone; the constructor of IdentityServer fills in the keys, Platform and Db
  // before it calls Routes. Host reads Options.Host, so Options must stay declared first.
  explicit Impl(IdentityServerOptions options)
      : Options(std::move(options)), Host("identity", Options.Host) {}

  IdentityServerOptions Options;
  Zr::Services::ServiceHost Host;
  std::unique_ptr<Zr::Sqlite::Database> Db;
  Zr::Services::RsaKey SigningKey;
  Zr::Services::RsaKey PublicKey;
  std::shared_ptr<const Zr::SignIn::TestSignInProvider> Platform;

  // The source of time for expiry, deletion and the time route. The validators get Options.Now
  // too, so a test that moves its clock moves all of them.
  Clock::time_point Now() const { return Options.Now ? Options.Now() : Clock::now(); }

  Zr::Services::TokenValidator AccessValidator() const {
    Zr::Services::TokenValidationOptions o;
    o.Issuer = Options.Issuer;
    o.ValidateLifetime = true;
    if (Options.Now) o.Now = Options.Now;
    return Zr::Services::TokenValidator(PublicKey, o);
  }

  Zr::Services::TokenValidator PlatformValidator(Zr::SignIn::CredentialKind kind) const {
    auto o = Zr::SignIn::TestSignInProvider::ValidationOptions(kind);
    if (Options.Now) o.Now = Options.Now;
    return Zr::Services::TokenValidator(Platform->PublicKey(), o);
  }

  void CreateSchema() {
    // Can run again at a later start without changing existing data. AUTOINCREMENT keeps its
    // counter in sqlite_sequence; the last statement seeds it with 100000, so the first user gets
    // 100001. WHERE NOT EXISTS holds back the seed once a counter row is there, since that table
    // has no unique key for OR IGNORE to act on. google_sub and apple_sub are UNIQUE but may be
    // NULL, and SQLite allows many NULLs in such a column.
    Db->Exec(R"(
      CREATE TABLE IF NOT EXISTS users (
        user_id INTEGER PRIMARY KEY AUTOINCREMENT,
        username TEXT NOT NULL UNIQUE,
        created_at INTEGER NOT NULL,
        deletion_date INTEGER,
        google_sub TEXT UNIQUE,
        apple_sub TEXT UNIQUE);
      CREATE TABLE IF NOT EXISTS guests (guid TEXT PRIMARY KEY, user_id INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS kv_accounts (
        email TEXT PRIMARY KEY, user_id INTEGER NOT NULL, salt TEXT NOT NULL, password_hash TEXT NOT NULL,
        iterations INTEGER NOT NULL, verified INTEGER NOT NULL DEFAULT 0);
      CREATE TABLE IF NOT EXISTS verifications (id_hash TEXT PRIMARY KEY, email TEXT NOT NULL, expires_at INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS sessions (
        token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL, scope TEXT NOT NULL, expires_at INTEGER NOT NULL,
        stay_signed_in INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS used_codes (jti TEXT PRIMARY KEY, expires_at INTEGER NOT NULL);
      INSERT OR IGNORE INTO sqlite_sequence (name, seq) SELECT 'users', 100000
        WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'users');
    )");
  }

  // --- users ---

  std::optional<User> FindUser(std::uint64_t id) {
    auto s = Db->Prepare(
        "SELECT user_id, username, created_at, deletion_date, google_sub IS NOT NULL, apple_sub IS NOT NULL "
        "FROM users WHERE user_id = ?1");
    s.Bind(id);
    if (!s.Step()) return std::nullopt;
    User u;
    u.Id = static_cast<std::uint64_t>(s.Int64(0));
    u.Username = s.Text(1);
    u.CreatedAt = s.Int64(2);
    if (!s.IsNull(3)) u.DeletionDate = s.Int64(3);
    u.GoogleLink = s.Int64(4) != 0;
    u.AppleLink = s.Int64(5) != 0;
    return u;
  }

  // An account whose deletion date has passed is gone.
  std::optional<User> FindLiveUser(std::uint64_t id) {
    auto u = FindUser(id);
    // The date itself counts as passed: with a deletion date of 1000 the user is live at 999 and
    // gone at 1000. The row stays in the table, so code that must not see such an account calls
    // this and not FindUser.
    if (u && u->DeletionDate && *u->DeletionDate <= Seconds(Now())) return std::nullopt;
    return u;
  }

  // The SQL must take one parameter and give the user id in its first column. Deletion dates are
  // not looked at, so the sign-in routes and the ids route pass the result on to SignedIn or
  // FindLiveUser.
  std::optional<std::uint64_t> FindUserBy(const char* sql, const std::string& key) {
    auto s = Db->Prepare(sql);
    s.Bind(key);
    if (!s.Step()) return std::nullopt;
    return static_cast<std::uint64_t>(s.Int64(0));
  }

  // "<name>#<four digits>", unique.
  std::string UniqueName(const std::string& base) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const std::string bytes = RandomBytes(2);
      // Two bytes give 0 to 65535, reduced to 0 to 9999: bytes 0x30 0x39 are 12345, which gives
      // 2345. Smaller numbers are padded, so 42 becomes #0042.
      const unsigned number =
          (static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1])) % 10000;
      const std::string name = fmt::format("{0}#{1:04}", base, number);
      auto s = Db->Prepare("SELECT 1 FROM users WHERE username = ?1");
      s.Bind(name);
      if (!s.Step()) return name;
    }
    // After 200 taken numbers the name counts as full and the caller gets 409, where an endless
    // loop would hang once all 10000 are in use.
    throw ServiceError(409, "No free user name left for that name");
  }

  std::uint64_t CreateUser(const std::string& baseName) {
    Db->Prepare("INSERT INTO users (username, created_at) VALUES (?1, ?2)")
        .Bind(UniqueName(baseName), Seconds(Now()))
        .Run();
    return static_cast<std::uint64_t>(Db->LastInsertRowId());
  }

  void CheckName(const std::string& name) {
    if (!R::UsernameConstraints::IsValid(name))
      throw ServiceError(400, std::string(R::UsernameConstraints::FailureText));
    // Looks for each word anywhere in the name, so Sheckles fails on heck. Empty words are skipped
    // because an empty search text is found in every name. This runs before UniqueName adds the
    // number.
    const std::string lower = Lower(name);
    for (const auto& word : Options.ProfaneWords)
      if (!word.empty() && lower.find(Lower(word)) != std::string::npos)
        throw ServiceError(400, "The name contains profanity");
  }

  // --- tokens ---

  std::string IdToken(const User& u) {
    // Built from the User passed in, not from the table, so a caller that has just changed the
    // account must update or reload that User first.
    IdTokenClaims claims;
    claims.Iss = Options.Issuer;
    claims.Sub.Value = u.Id;
    claims.Username = u.Username;
    claims.Iat = Seconds(Now());
    claims.CreatedAt = u.CreatedAt;
    claims.GoogleLink = u.GoogleLink;
    claims.AppleLink = u.AppleLink;
    return Zr::Services::SignToken(SigningKey, Zr::Json::ToText(claims, Wire()));
  }

  // Whole seconds, so the expiry in the answer is the token's own.
  std::pair<std::string, Clock::time_point> AccessToken(const User& u, const std::string& scope) {
    // With the default hour, a clock at 10:00:00.7 gives iat 10:00:00 and exp 11:00:00, and the
    // second value returned is that same 11:00:00.
    const Clock::time_point now = std::chrono::floor<std::chrono::seconds>(Now());
    const Clock::time_point expires = now + Options.AccessTokenLifetime;
    AccessTokenClaims claims{Options.Issuer, std::to_string(u.Id), u.Username,     scope,
                             Seconds(now),   Seconds(expires),     RandomToken(12)};
    return {Zr::Services::SignToken(SigningKey, Zr::Json::ToText(claims, Wire())), expires};
  }

  // A verification id for an address; the newest replaces the older ones.
  std::string NewVerification(const std::string& email) {
    // The plain id goes back to the caller and just its digest is stored. Deleting by address
    // first leaves one row per address.
    const std::string id = RandomToken(18);
    Db->Prepare("DELETE FROM verifications WHERE email = ?1").Bind(email).Run();
    Db->Prepare("INSERT INTO verifications (id_hash, email, expires_at) VALUES (?1, ?2, ?3)")
        .Bind(Digest(id), email, Seconds(Now() + std::chrono::hours(24)))
        .Run();
    return id;
  }

  std::string NewSession(std::uint64_t userId, const std::string& scope, bool staySignedIn) {
    const std::string token = RandomToken();
    // The flag is stored as well, so that a refresh gives its new token the same kind of lifetime.
    const auto lifetime = staySignedIn ? Options.RefreshTokenLifetime : Options.ShortRefreshTokenLifetime;
    Db->Prepare(
          "INSERT INTO sessions (token_hash, user_id, scope, expires_at, stay_signed_in) VALUES (?1, ?2, ?3, "
          "?4, ?5)")
        .Bind(Digest(token), userId, scope, Seconds(Now() + lifetime), staySignedIn)
        .Run();
    return token;
  }

  // The answer of every successful sign-in; signing in cancels a pending deletion.
  ServiceResponse SignedIn(std::uint64_t userId, const std::string& scope, bool staySignedIn) {
    // The account must be live before the pending deletion is cleared, so a sign-in after the date
    // cannot bring it back and gets the same 403 as a wrong credential.
    auto user = FindLiveUser(userId);
    if (!user) throw ServiceError(403, "Invalid credentials");
    R::Responses::SignInResponseBodyOf<R::Models::TokenData> body;
    body.Status = R::Responses::Result::Verified;
    if (user->DeletionDate) {
      Db->Prepare("UPDATE users SET deletion_date = NULL WHERE user_id = ?1").Bind(userId).Run();
      user->DeletionDate.reset();
      body.AccountDeletionCancelled = true;
    }
    R::Models::TokenData data;
    data.IdToken = IdToken(*user);
    std::tie(data.AccessToken, data.ExpiresAt) = AccessToken(*user, scope);
    data.RefreshToken = NewSession(userId, scope, staySignedIn);
    body.Data = std::move(data);
    return ServiceResponse::Json(body, Wire());
  }

  void CheckScope(const std::string& scope) const {
    if (scope != Options.Scope) throw ServiceError(400, "Unknown scope");
  }

  // The caller of a bearer route, a live account.
  User Caller(const ServiceRequest& request) {
    const Zr::Services::TokenClaims claims = Zr::Services::RequireBearer(request, AccessValidator());
    return UserOfAccessClaims(claims);
  }

  // `sub` is the user id as this service writes it: decimal digits, nothing before or after, no
  // leading zero.
  User UserOfAccessClaims(const Zr::Services::TokenClaims& claims) {
    const auto sub = claims.GetString("sub");
    std::uint64_t id = 0;
    // from_chars stops at the first non-digit without an error, so writing the number back is what
    // catches the remainder: 12x reads as 12 and 007 as 7, and neither matches its text. A number
    // too large for 64 bits sets ec.
    if (!sub || std::from_chars(sub->data(), sub->data() + sub->size(), id).ec != std::errc() ||
        std::to_string(id) != *sub)
      throw ServiceError(401, "Invalid access token");
    auto user = FindLiveUser(id);
    if (!user) throw ServiceError(401, "Invalid access token");
    return *user;
  }

  // The platform account behind a credential; 403 for one that does not verify.
  std::string PlatformSubject(Zr::SignIn::CredentialKind kind, const std::string& credential, bool oneTime) {
    Zr::Services::TokenClaims claims;
    try {
      claims = PlatformValidator(kind).Validate(credential);
    } catch (const Zr::Services::SecurityTokenException&) {
      throw ServiceError(403, "Invalid credentials");
    }
    const auto sub = claims.GetString("sub");
    if (!sub || sub->empty()) throw ServiceError(403, "Invalid credentials");
    // A one-time code is known by its jti, which is remembered in used_codes; a second use finds
    // it there and gets 403. Rows go when they are past their expiry: one with expires_at 500 is
    // still there at 500 and is removed at 501.
    if (oneTime) {
      const auto jti = claims.GetString("jti");
      const auto exp = claims.GetInteger("exp");
      if (!jti || jti->empty()) throw ServiceError(403, "Invalid credentials");
      Db->Prepare("DELETE FROM used_codes WHERE expires_at < ?1").Bind(Seconds(Now())).Run();
      auto used = Db->Prepare("SELECT 1 FROM used_codes WHERE jti = ?1");
      used.Bind(*jti);
      if (used.Step()) throw ServiceError(403, "Invalid credentials");
      Db->Prepare("INSERT INTO used_codes (jti, expires_at) VALUES (?1, ?2)")
          .Bind(*jti, exp.value_or(0))
          .Run();
    }
    return *sub;
  }

  void Routes();
  void PlatformRoutes(const std::string& platform, Zr::SignIn::CredentialKind kind, const char* column);
};

namespace {
std::string Authorization(const ServiceRequest& request) {
  return request.Headers.Get("Authorization").value_or("");
}

// TRUE and True count as set; a missing parameter, an empty one or 1 does not.
bool QueryFlag(const ServiceRequest& request, const std::string& name) {
  auto it = request.Query.find(name);
  return it != request.Query.end() && Lower(it->second) == "true";
}
std::string QueryText(const ServiceRequest& request, const std::string& name) {
  auto it = request.Query.find(name);
  return it == request.Query.end() ? std::string() : it->second;
}
}  // namespace

// Registers sign-in, linking and the test credential route for one platform. The column name is
// put into the SQL text because SQL cannot bind a name as a parameter, so it must be a literal
// from the code and never request text. The handlers keep the pointer, so it must live as long as
// they do.
void IdentityServer::Impl::PlatformRoutes(const std::string& platform, Zr::SignIn::CredentialKind kind,
                                          const char* column) {
  // The Google server code is spent on use; an Apple id token is not recorded as used.
  const bool oneTime = kind == Zr::SignIn::CredentialKind::GoogleServerAuthCode;
  const std::string findSql = fmt::format("SELECT user_id FROM users WHERE {0} = ?1", column);

  Host.Route("GET", "/api/identity/" + platform + "/signin",
             [this, kind, oneTime, findSql, column](const ServiceRequest& request) {
               const std::string scope = QueryText(request, "scope");
               const bool stay = QueryFlag(request, "staySignedIn");
               const std::string credential = Authorization(request);
               return Db->Transaction([&] {
                 CheckScope(scope);
                 const std::string subject = PlatformSubject(kind, credential, oneTime);
                 std::optional<std::uint64_t> userId = FindUserBy(findSql.c_str(), subject);
                 // The first sign-in with a subject makes the account. It gets a name like
                 // Player#0042 and then the subject, by which later sign-ins find it.
                 if (!userId) {
                   userId = CreateUser("Player");
                   Db->Prepare(fmt::format("UPDATE users SET {0} = ?1 WHERE user_id = ?2", column))
                       .Bind(subject, *userId)
                       .Run();
                 }
                 return SignedIn(*userId, scope, stay);
               });
             });

  Host.Route("POST", "/api/identity/" + platform + "/link",
             [this, kind, oneTime, findSql, column](const ServiceRequest& request) {
               const auto body = Zr::Services::ReadJsonBody<R::LinkAccountRequestBody>(request, Wire());
               const std::string credential = Authorization(request);
               return Db->Transaction([&] {
                 Zr::Services::TokenClaims claims;
                 try {
                   // Two credentials arrive: the access token in the body says which account, the
                   // Authorization header says which platform player. The token is checked first,
                   // so a bad one is refused before a one-time code is recorded as used.
                   claims = AccessValidator().Validate(body.IdentityAccessToken);
                 } catch (const Zr::Services::SecurityTokenException&) {
                   throw ServiceError(401, "Invalid access token");
                 }
                 User user = UserOfAccessClaims(claims);
                 const std::string subject = PlatformSubject(kind, credential, oneTime);
                 const auto owner = FindUserBy(findSql.c_str(), subject);
                 // Both directions are checked: the platform player must not belong to another
                 // user, and this user must not hold another player. Linking the same pair again
                 // passes both tests and writes the same value.
                 if (owner && *owner != user.Id)
                   throw ServiceError(409, "The account is linked to a different account");
                 auto current = Db->Prepare(fmt::format("SELECT {0} FROM users WHERE user_id = ?1", column));
                 current.Bind(user.Id);
                 if (current.Step() && !current.IsNull(0) && current.Text(0) != subject)
                   throw ServiceError(409, "The account is linked to a different account");
                 Db->Prepare(fmt::format("UPDATE users SET {0} = ?1 WHERE user_id = ?2", column))
                     .Bind(subject, user.Id)
                     .Run();
                 R::Responses::LinkAccountResponseBody answer;
                 // The user was read before the update and lacks the new link flag, so the row is
                 // read again.
                 answer.IdToken = IdToken(*FindUser(user.Id));
                 return ServiceResponse::Json(answer, Wire());
               });
             });

  // The stand-in for the platform's own sign-in: a credential for a test player.
  Host.Route("POST", "/_test/signin/" + platform, [this, kind](const ServiceRequest& request) {
    Zr::SignIn::TestPlayer player{QueryText(request, "subject"), QueryText(request, "name")};
    if (player.Subject.empty()) throw ServiceError(400, "A subject is required");
    // The same Platform object signs here and gives PlatformValidator its public key, so what this
    // returns can be used on the two routes above.
    return ServiceResponse::Text(200, Platform->Issue(kind, player));
  });
}

void IdentityServer::Impl::Routes() {
  Host.Route("GET", "/api/identity/time", [this](const ServiceRequest&) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
    return ServiceResponse::Text(200, std::to_string(ms));
  });

  Host.Route("GET", "/api/identity/public-key", [this](const ServiceRequest&) {
    ServiceResponse r = ServiceResponse::Text(200, PublicKey.ToXml());
    r.ContentType = "application/xml; charset=utf-8";
    return r;
  });

  Host.Route("POST", "/api/identity/refresh", [this](const ServiceRequest& request) {
    const auto body = Zr::Services::ReadJsonBody<R::RefreshRequestBody>(request, Wire());
    return Db->Transaction([&] {
      if (!body.RefreshToken || body.RefreshToken->empty()) throw ServiceError(403, "Refresh token refused");
      const std::string hash = Digest(*body.RefreshToken);
      auto s = Db->Prepare(
          "SELECT user_id, scope, expires_at, stay_signed_in FROM sessions WHERE token_hash = ?1");
      s.Bind(hash);
      if (!s.Step()) throw ServiceError(403, "Refresh token refused");
      const auto userId = static_cast<std::uint64_t>(s.Int64(0));
      const std::string scope = s.Text(1);
      const std::int64_t expires = s.Int64(2);
      const bool stay = s.Int64(3) != 0;
      // Rotation: the token is spent whatever happens next.
      Db->Prepare("DELETE FROM sessions WHERE token_hash = ?1").Bind(hash).Run();
      auto user = FindLiveUser(userId);
      if (expires <= Seconds(Now()) || !user) throw ServiceError(403, "Refresh token refused");
      R::Responses::RefreshResponseBody answer;
      std::tie(answer.AccessToken, answer.ExpiresAt) = AccessToken(*user, scope);
      // Scope and the stay-signed-in choice come from the old row, and the lifetime starts again
      // from now: with the default 30 days, a refresh on day 20 gives a token good until day 50.
      answer.RefreshToken = NewSession(userId, scope, stay);
      return ServiceResponse::Json(answer, Wire());
    });
  });

  Host.Route("POST", "/api/identity/username", [this](const ServiceRequest& request) {
    const auto body = Zr::Services::ReadJsonBody<R::ChangeNameRequestBody>(request, Wire());
    return Db->Transaction([&] {
      User user = Caller(request);
      // The bare name is checked and the number added after, so Ann may become Ann#0042. An access
      // token already in use keeps the old name until the next one is issued.
      CheckName(body.NewUsername);
      user.Username = UniqueName(body.NewUsername);
      Db->Prepare("UPDATE users SET username = ?1 WHERE user_id = ?2").Bind(user.Username, user.Id).Run();
      R::Responses::ChangeNameResponseBody answer;
      answer.IdToken = IdToken(user);
      return ServiceResponse::Json(answer, Wire());
    });
  });

  Host.Route("GET", "/api/identity/delete", [this](const ServiceRequest& request) {
    return Db->Transaction([&] {
      const User user = Caller(request);
      const Clock::time_point date = std::chrono::floor<std::chrono::seconds>(Now()) + Options.DeletionDelay;
      Db->Prepare("UPDATE users SET deletion_date = ?1 WHERE user_id = ?2")
          .Bind(Seconds(date), user.Id)
          .Run();
      // Removing the sessions makes existing refresh tokens useless, so the player has to sign in
      // again, and a sign-in before the date cancels the deletion in SignedIn.
      Db->Prepare("DELETE FROM sessions WHERE user_id = ?1").Bind(user.Id).Run();
      R::Responses::DeleteAccountResponseBody answer;
      answer.DeletionDate = date;
      return ServiceResponse::Json(answer, Wire());
    });
  });

  Host.Route("POST", "/api/identity/names", [this](const ServiceRequest& request) {
    const auto body = Zr::Services::ReadJsonBody<R::UsernamesRequestBody>(request, Wire());
    return Db->Transaction([&] {
      // Collects both lists as the loop runs; one missing id turns the whole answer into a 404
      // that still carries the names found. An id given twice is one entry among the found but two
      // among the missing. An empty list succeeds with no users.
      R::Responses::NamesResponseBody::Failure failure;
      for (std::uint64_t id : body.UserIds) {
        if (auto user = FindLiveUser(id))
          failure.FoundUsers[id] = user->Username;
        else
          failure.NotFoundUsers.push_back(id);
      }
      if (!failure.NotFoundUsers.empty()) return ServiceResponse::Json(failure, Wire(), 404);
      R::Responses::NamesResponseBody::Success answer;
      answer.Users = std::move(failure.FoundUsers);
      return ServiceResponse::Json(answer, Wire());
    });
  });

  Host.Route("POST", "/api/identity/ids", [this](const ServiceRequest& request) {
    const auto body = Zr::Services::ReadJsonBody<R::UserIdsRequestBody>(request, Wire());
    return Db->Transaction([&] {
      R::Responses::UserIdsResponseBody::Failure failure;
      for (const std::string& name : body.Usernames) {
        const auto id = FindUserBy("SELECT user_id FROM users WHERE username = ?1", name);
        if (id && FindLiveUser(*id))
          failure.FoundUsers[name] = *id;
        else
          failure.NotFoundUsers.push_back(name);
      }
      if (!failure.NotFoundUsers.empty()) return ServiceResponse::Json(failure, Wire(), 404);
      R::Responses::UserIdsResponseBody::Success answer;
      answer.Users = std::move(failure.FoundUsers);
      return ServiceResponse::Json(answer, Wire());
    });
  });

  // Shared by both register routes, and copied into their handlers because this local ends with
  // Routes. An empty name means the default Guest, which skips CheckName; the POST route refuses
  // an empty name before it gets here.
  auto registerGuest = [this](const std::string& name) {
    return Db->Transaction([&] {
      const std::string base = name.empty() ? std::string("Guest") : name;
      if (!name.empty()) CheckName(name);
      const std::uint64_t userId = CreateUser(base);
      const std::string guid = NewGuid();
      Db->Prepare("INSERT INTO guests (guid, user_id) VALUES (?1, ?2)").Bind(Digest(guid), userId).Run();
      return ServiceResponse::Json(GuestRegistered{guid}, Wire());
    });
  };
  Host.Route("GET", "/api/identity/guest/register",
             [registerGuest](const ServiceRequest&) { return registerGuest({}); });
  Host.Route("POST", "/api/identity/guest/register", [registerGuest](const ServiceRequest& request) {
    const auto body = Zr::Services::ReadJsonBody<R::RegisterGuestRequestBody>(request, Wire());
    if (body.Username.empty()) throw ServiceError(400, std::string(R::UsernameConstraints::FailureText));
    return registerGuest(body.Username);
  });

  Host.Route("POST", "/api/identity/guest/signin", [this](const ServiceRequest& request) {
    const auto body = Zr::Services::ReadJsonBody<R::SignInGuestRequestBody>(request, Wire());
    return Db->Transaction([&] {
      CheckScope(body.Scope);
      // The guid is digested before the lookup, in the same way as at registration. A guest has no
      // stay-signed-in choice and gets the long lifetime.
      const auto userId = FindUserBy("SELECT user_id FROM guests WHERE guid = ?1", Digest(body.Guid));
      if (body.Guid.empty() || !userId) throw ServiceError(403, "Invalid credentials");
      return SignedIn(*userId, body.Scope, true);
    });
  });

  PlatformRoutes("google", Zr::SignIn::CredentialKind::GoogleServerAuthCode, "google_sub");
  PlatformRoutes("apple", Zr::SignIn::CredentialKind::AppleIdToken, "apple_sub");

  Host.Route("POST", "/api/identity/kv/register", [this](const ServiceRequest& request) {
    const auto body = Zr::Services::ReadJsonBody<R::RegisterKVAccountRequestBody>(request, Wire());
    return Db->Transaction([&] {
      const std::string email = Lower(body.Email);
      const auto at = email.find('@');
      if (at == std::string::npos || at == 0 || email.find('.', at) == std::string::npos ||
          email.back() == '.')
        throw ServiceError(400, "Invalid e-mail address");
      CheckName(body.Username);
      if (body.Password.size() < 8) throw ServiceError(400, "The password is too short");
      if (FindUserBy("SELECT user_id FROM kv_accounts WHERE email = ?1", email))
        throw ServiceError(409, "The e-mail address is already registered");
      const std::uint64_t userId = CreateUser(body.Username);
      const std::string salt = Hex(RandomBytes(16));
      // The iteration count is kept with the hash, so accounts made under one setting still sign
      // in after the option changes.
      Db->Prepare(
            "INSERT INTO kv_accounts (email, user_id, salt, password_hash, iterations, verified) VALUES (?1, "
            "?2, ?3, ?4, "
            "?5, 0)")
          .Bind(email, userId, salt, PasswordHash(body.Password, salt, Options.PasswordIterations),
                Options.PasswordIterations)
          .Run();
      return ServiceResponse::Text(200, NewVerification(email));
    });
  });

  Host.Route("POST", "/api/identity/kv/signin", [this](const ServiceRequest& request) {
    const auto body = Zr::Services::ReadJsonBody<R::SigninKVAccountRequestBody>(request, Wire());
    return Db->Transaction([&] {
      CheckScope(body.Scope);
      const std::string email = Lower(body.Email);
      auto s = Db->Prepare(
          "SELECT user_id, salt, password_hash, iterations, verified FROM kv_accounts WHERE email = ?1");
      s.Bind(email);
      if (!s.Step()) throw ServiceError(403, "Invalid credentials");
      const auto userId = static_cast<std::uint64_t>(s.Int64(0));
      const std::string hash = PasswordHash(body.Password, s.Text(1), static_cast<int>(s.Int64(3)));
      if (!ConstantTimeEquals(hash, s.Text(2))) throw ServiceError(403, "Invalid credentials");
      // Tested after the password, so a wrong one gets 403 and no new id. NewVerification replaces
      // the id from registration, which then no longer works.
      if (s.Int64(4) == 0) {
        // Not verified yet: the answer carries an id to verify the address with.
        R::Responses::SignInResponseBodyOf<R::Models::VerificationData> answer;
        answer.Status = R::Responses::Result::NonVerified;
        answer.Data = R::Models::VerificationData{NewVerification(email)};
        return ServiceResponse::Json(answer, Wire());
      }
      return SignedIn(userId, body.Scope, body.StaySignedIn);
    });
  });

  Host.Route("GET", "/api/identity/kv/verify/{id}", [this](const ServiceRequest& request) {
    const std::string id = request.Parameters.at("id");
    return Db->Transaction([&] {
      auto s = Db->Prepare("SELECT email, expires_at FROM verifications WHERE id_hash = ?1");
      s.Bind(Digest(id));
      // Step comes first: without a row there is no expiry to read. An unknown id and an expired
      // one get the same 404, and the expiry second itself counts as expired.
      if (!s.Step() || s.Int64(1) <= Seconds(Now())) throw ServiceError(404, "Unknown verification id");
      const std::string email = s.Text(0);
      Db->Prepare("UPDATE kv_accounts SET verified = 1 WHERE email = ?1").Bind(email).Run();
      Db->Prepare("DELETE FROM verifications WHERE email = ?1").Bind(email).Run();
      return ServiceResponse::Text(200, "Verified");
    });
  });
}

namespace {

// The public half beside the key, for services started as their own processes. A file that
// already holds it is left alone: rewriting it would flush the disk twice on every start.
void PublishPublicKey(const std::filesystem::path& file, const std::string& xml) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status does not follow a link, so a link in this place is not a regular file and leads
  // to the write below. The mode must match exactly as well, so a file with the right text but
  // other permissions is also written anew.
  const fs::file_status status = fs::symlink_status(file, ec);
  if (!ec && fs::is_regular_file(status) &&
      (status.permissions() & fs::perms::mask) == fs::perms(Zr::Files::Shared)) {
    std::ifstream in(file, std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.good() || in.eof())
      if (held == xml) return;
  }
  Zr::Files::WriteAtomically(file, xml, Zr::Files::Shared);
}

}  // namespace

IdentityServer::IdentityServer(IdentityServerOptions options) {
  Module();
  if (options.DataDirectory.empty()) throw Zr::ArgumentException("The identity service needs a data folder");
  m_impl = std::make_unique<Impl>(std::move(options));
  Impl& impl = *m_impl;
  const auto& dir = Zr::Services::CreateDataFolder(impl.Options.DataDirectory);
  impl.SigningKey = Zr::Services::RsaKey::LoadOrCreatePemFile(dir / "identity-key.pem", impl.Options.KeyBits);
  impl.PublicKey = impl.SigningKey.PublicKey();
  PublishPublicKey(dir / "identity-public-key.xml", impl.PublicKey.ToXml());
  impl.Platform = std::make_shared<Zr::SignIn::TestSignInProvider>(
      Zr::Services::RsaKey::LoadOrCreatePemFile(dir / "platform-signin-key.pem", impl.Options.KeyBits));
  impl.Db = std::make_unique<Zr::Sqlite::Database>(dir / "identity.db", "Identity",
                                                   Zr::Sqlite::FileAccess::OwnerOnly);
  impl.CreateSchema();
  // Comes last, as the handlers use the keys, Platform and Db. Start can be called just after the
  // constructor, so no request meets them half made.
  impl.Routes();
}

// Stops the host while Impl, which the handlers point to, still exists.
IdentityServer::~IdentityServer() { Stop(); }

void IdentityServer::Start(std::uint16_t port) { m_impl->Host.Start(port); }
void IdentityServer::Stop() { m_impl->Host.Stop(); }
std::string IdentityServer::BaseAddress() const { return m_impl->Host.BaseAddress(); }
std::uint16_t IdentityServer::Port() const { return m_impl->Host.Port(); }
Zr::Services::ServiceHost& IdentityServer::Host() { return m_impl->Host; }
Zr::Services::TestControls& IdentityServer::Controls() { return m_impl->Host.Controls(); }
const Zr::Services::RsaKey& IdentityServer::PublicKey() const { return m_impl->PublicKey; }
std::string IdentityServer::PublicKeyXml() const { return m_impl->PublicKey.ToXml(); }
Zr::Services::TokenValidator IdentityServer::AccessTokenValidator() const {
  return m_impl->AccessValidator();
}
std::shared_ptr<const Zr::SignIn::TestSignInProvider> IdentityServer::SignInProvider() const {
  return m_impl->Platform;
}

// Names the request module as its base, since IdTokenClaims has a field of that library's
// UserIdClaim type.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "LocalServices.Identity", {&Kelvora::Identity::Requests::Module()}, [](Zr::ModuleBuilder& m) {
        m.Class<AccessTokenClaims>().Class<IdTokenClaims>().Class<GuestRegistered>();
      });
}

}  // namespace LocalServices::Identity
