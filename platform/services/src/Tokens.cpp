/*
 * Reads, creates and writes RSA keys, and uses them to sign JSON claims as RS256 web tokens and to
 * check such tokens. Key text enters as XML or PEM, becomes an OpenSSL key held by shared pointer,
 * and has its numbers checked before a caller gets it; bad key text ends in FormatException.
 * Signing joins base64url header, claims and signature with dots. Validation takes that apart in a
 * fixed order, with structure, algorithm and signature first and claims after, and throws
 * SecurityTokenException at the first failure. Signing, validation and the XML form share one
 * strict base64 pair.
 */
#include "Zr/Services/Tokens.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Zr::Services {

namespace {

// Position is value: the character at index v encodes the six bits v, and decoding finds v by
// searching. The two alphabets differ in just their last two characters, so the same code serves
// both.
constexpr std::string_view kStd = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// OpenSSL keeps failures in a per-thread queue; leave none behind for the next user (libcurl).
struct ClearErrors {
  // Runs on a throw as well as on a return. Functions declare it first so that it is destroyed
  // last, after their other locals have made their own OpenSSL calls.
  ~ClearErrors() { ERR_clear_error(); }
};

EVP_PKEY* Key(const std::shared_ptr<void>& key) { return static_cast<EVP_PKEY*>(key.get()); }
// The deleter restores the type that shared_ptr<void> hides. Copies of the pointer share one
// EVP_PKEY, which is freed with the last of them, so a key handed to Own must not be freed
// elsewhere.
std::shared_ptr<void> Own(EVP_PKEY* key) {
  return std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
}

struct Bio {
  BIO* bio;
  explicit Bio(BIO* b) : bio(b) {
    // A throwing constructor means the destructor does not run, which is right here because there
    // is nothing to free.
    if (!bio) throw InvalidOperationException("Out of memory");
  }
  ~Bio() { BIO_free(bio); }
  std::string Text() const {
    char* data = nullptr;
    // The pointer leads into memory the BIO owns, so the text is copied out before the BIO goes.
    // The length comes from the call, not from a terminating zero.
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
  }
};

// Given no callback, OpenSSL asks for a passphrase on the terminal. This one returns at once with
// no characters, so loading an encrypted key does not wait for someone to type.
int NoPassphrase(char*, int, int, void*) { return 0; }

// Returns the number as unsigned bytes, highest first, without leading zeros, since BN_num_bytes
// gives the shortest length. An exponent of 65537 becomes the three bytes 01 00 01, which ToXml
// then writes as AQAB.
std::string BigEndian(EVP_PKEY* key, const char* param) {
  BIGNUM* bn = nullptr;
  if (!EVP_PKEY_get_bn_param(key, param, &bn)) throw InvalidOperationException("Cannot read the RSA key");
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(bn);
  return bytes;
}

// The text of the one element `name` directly inside the key value; nothing when absent.
std::optional<std::string_view> Element(std::string_view body, std::string_view name, bool& duplicate) {
  const std::string open = fmt::format("<{0}>", name), close = fmt::format("</{0}>", name);
  const std::size_t start = body.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = body.find(close, start + open.size());
  if (end == std::string_view::npos) return std::nullopt;
  // Sets the flag but does not clear it, so one variable can collect the result of several calls.
  // The search resumes at the closing tag; an opening tag inside the element stays in the returned
  // text, where Base64Decode refuses its '<'.
  if (body.find(open, end) != std::string_view::npos) duplicate = true;
  return body.substr(start + open.size(), end - start - open.size());
}

// Returns a view into the caller's text, so that text must outlive the result. The casts matter
// because isspace is undefined for negative values, which bytes above 127 can be where char is
// signed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Being noreturn, it lets callers dereference an optional or iterator straight after the check
// that calls it.
[[noreturn]] void Reject(const char* why) { throw SecurityTokenException(why); }

// OpenSSL verifies nothing over 16384 bits; under 2048 a key is too weak to trust.
constexpr int kMinBits = 2048, kMaxBits = 16384;

// Frees the number on each way out, including the throws in the checks below. OpenSSL allocates
// into a null pointer on reading, and BN_free accepts null when the read failed.
struct Bn {
  BIGNUM* bn = nullptr;
  ~Bn() { BN_free(bn); }
};

// A key that could never sign or verify a token is refused when it is read, with the reason,
// rather than at the first token.
void CheckPublicParts(EVP_PKEY* key) {
  Bn n, e;
  if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n.bn) ||
      !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e.bn))
    throw FormatException("The RSA key has no modulus or exponent");
  // Counts from the highest set bit, so leading zero bytes add nothing: a 257-byte modulus that
  // starts with a zero byte followed by 0x80 has 2048 bits.
  const int bits = BN_num_bits(n.bn);
  if (bits < kMinBits)
    throw FormatException(
        fmt::format("The RSA key's modulus has {0} bits; at least {1} are needed", bits, kMinBits));
  if (bits > kMaxBits)
    throw FormatException(
        fmt::format("The RSA key's modulus has {0} bits; at most {1} are usable", bits, kMaxBits));
  if (!BN_is_odd(n.bn)) throw FormatException("The RSA key's modulus is even");
  if (!BN_is_odd(e.bn) || BN_is_one(e.bn))
    throw FormatException("The RSA key's exponent must be odd and greater than 1");
  if (BN_cmp(e.bn, n.bn) >= 0)
    throw FormatException("The RSA key's exponent must be smaller than its modulus");
}

// The private parts must belong to the public ones (primes, exponents, CRT values): a key with a
// damaged part signs tokens that no holder of the public key accepts. The relations are checked
// directly; the library's full key check also proves both primes prime, which costs about 40 ms a
// key at every start and finds no damage these relations miss.
void CheckPrivateParts(EVP_PKEY* key) {
  CheckPublicParts(key);
  // Eight numbers describe the private key. A small example that satisfies the relations below: p
  // = 5, q = 11, n = 55, e = 3, d = 27, dp = 27 mod 4 = 3, dq = 27 mod 10 = 7, qi = 1 because 11 *
  // 1 mod 5 = 1.
  Bn n, e, d, p, q, dp, dq, qi;
  const bool read = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n.bn) &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e.bn) &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d.bn) &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR1, &p.bn) &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR2, &q.bn) &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_EXPONENT1, &dp.bn) &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_EXPONENT2, &dq.bn) &&
                    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, &qi.bn);
  BN_CTX* ctx = BN_CTX_new();
  Bn t, p1, q1, r;
  t.bn = BN_new();
  p1.bn = BN_new();
  q1.bn = BN_new();
  r.bn = BN_new();
  // Every call overwrites r, so a result is good just for the comparison beside it. Passing 1 as b
  // turns the product into a plain reduction of a modulo m.
  const auto equalsModulo = [&](const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, const BIGNUM* want) {
    // (a * b) mod m == want
    return BN_mod_mul(r.bn, a, b, m, ctx) == 1 && BN_cmp(r.bn, want) == 0;
  };
  // The order carries the checks: && stops at the first failure, so no null number or context
  // reaches the arithmetic, and p and q are known to exceed 1 before p - 1 and q - 1 serve as
  // moduli. Testing e * d against each of those separately accepts d in either customary form:
  // with the numbers above, 27 and 7 both pass.
  bool consistent = read && ctx && t.bn && p1.bn && q1.bn && r.bn && BN_cmp(p.bn, BN_value_one()) > 0 &&
                    BN_cmp(q.bn, BN_value_one()) > 0 && BN_mul(t.bn, p.bn, q.bn, ctx) == 1 &&
                    BN_cmp(t.bn, n.bn) == 0 && BN_sub(p1.bn, p.bn, BN_value_one()) == 1 &&
                    BN_sub(q1.bn, q.bn, BN_value_one()) == 1;
  // e * d = 1 modulo p - 1 and q - 1; the CRT exponents are d modulo each; q * qi = 1 modulo p.
  consistent =
      consistent && equalsModulo(e.bn, d.bn, p1.bn, BN_value_one()) &&
      equalsModulo(e.bn, d.bn, q1.bn, BN_value_one()) && equalsModulo(d.bn, BN_value_one(), p1.bn, dp.bn) &&
      equalsModulo(d.bn, BN_value_one(), q1.bn, dq.bn) && equalsModulo(q.bn, qi.bn, p.bn, BN_value_one());
  // Freed before the throw because no owner holds the context; BN_CTX_free accepts null.
  BN_CTX_free(ctx);
  if (!consistent) throw FormatException("The RSA private key's parts do not belong together");
}

// Keeps absent apart from malformed. A missing claim gives nullopt and the caller decides, while a
// claim of another type, such as the string "1000" or null, rejects the token. Fractions are
// allowed, hence double.
std::optional<double> NumericDate(const nlohmann::json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end()) return std::nullopt;
  if (!it->is_number()) Reject("Token lifetime claim is not a number");
  return it->get<double>();
}

}  // namespace

// Turns each three bytes into four characters. With url set, the alphabet changes and no padding
// is written, as tokens need; otherwise '=' fills the last quartet. Empty input gives empty text.
std::string Base64Encode(std::string_view bytes, bool url) {
  const std::string_view alphabet = url ? kUrl : kStd;
  std::string out;
  // Rounds up to whole quartets: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters. The url form may
  // use fewer.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes are left, and the absent ones count as zero. The single byte 0x4D gives
    // 010011 and 010000, values 19 and 16, so "TQ==" or, for url, "TQ". Two bytes give three
    // characters.
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (!url) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

// Returns nullopt for text that Base64Encode would not have produced, apart from white space,
// which the standard form skips. In the url form white space and '=' fall through to the alphabet
// search and are refused. Empty text decodes to an empty string, so callers that need data must
// test for that.
std::optional<std::string> Base64Decode(std::string_view text, bool url) {
  const std::string_view alphabet = url ? kUrl : kStd;
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  std::size_t digits = 0, padding = 0;
  for (char c : text) {
    if (!url && std::isspace(static_cast<unsigned char>(c))) continue;
    if (!url && c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return std::nullopt;  // data after padding
    const std::size_t v = alphabet.find(c);
    if (v == std::string_view::npos) return std::nullopt;
    // At most six bits are pending before a digit joins, so twelve are in use at once. Older bits
    // shift out of the top of acc harmlessly. For "TQ", acc is 19 * 64 + 16 = 1232; shifted right
    // by 4 that gives 77, or 0x4D, and the four bits left are zero. "TR" leaves a 1 there and is
    // refused.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    ++digits;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // A lone last digit holds six bits, too few for a byte.
  if (digits % 4 == 1) return std::nullopt;
  // One text per byte string (a token must not have siblings that verify too): the bits left over
  // in the last character are zero, and only the standard form pads, always to whole quartets.
  if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  // Two digits in the last quartet need two '=', three need one and a full quartet none; the outer
  // % 4 turns that last 4 into 0.
  if (!url && padding != (4 - digits % 4) % 4) return std::nullopt;
  return out;
}

RsaKey RsaKey::Generate(int bits) {
  ClearErrors clear;
  // The same limits as for keys that are read, so a generated key is not refused when it is loaded
  // again.
  if (bits < kMinBits || bits > kMaxBits) throw ArgumentOutOfRangeException("bits");
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits));
  if (!key) throw InvalidOperationException("Cannot generate an RSA key");
  RsaKey k;
  k.m_key = Own(key);
  k.m_private = true;
  return k;
}

// Reads the public half alone: other elements in the body, such as private parts, are ignored, and
// the key is built as a public one. Inverse of ToXml.
RsaKey RsaKey::FromXml(std::string_view xml) {
  ClearErrors clear;
  xml = Trim(xml);
  constexpr std::string_view open = "<RSAKeyValue>", close = "</RSAKeyValue>";
  // The size test keeps the length computed for the body from wrapping below zero.
  if (!xml.starts_with(open) || !xml.ends_with(close) || xml.size() < open.size() + close.size())
    throw FormatException("The key is not an RSAKeyValue element");
  const std::string_view body = xml.substr(open.size(), xml.size() - open.size() - close.size());
  bool duplicate = false;
  auto modulusText = Element(body, "Modulus", duplicate);
  auto exponentText = Element(body, "Exponent", duplicate);
  if (!modulusText || !exponentText || duplicate)
    throw FormatException("The key needs exactly one Modulus and one Exponent");
  auto modulus = Base64Decode(*modulusText), exponent = Base64Decode(*exponentText);
  if (!modulus || !exponent || modulus->empty() || exponent->empty())
    throw FormatException("The key's Modulus and Exponent must be base64");

  auto toBn = [](const std::string& bytes) {
    return BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                     nullptr);
  };
  BIGNUM* n = toBn(*modulus);
  BIGNUM* e = toBn(*exponent);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  // The chain stops at the first failure and leaves later pointers null. The builder refers to n
  // and e rather than copying them when they are pushed, so both must live until
  // OSSL_PARAM_BLD_to_param has run.
  const bool ok = n && e && build && ctx && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) &&
                  OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) &&
                  (params = OSSL_PARAM_BLD_to_param(build)) != nullptr && EVP_PKEY_fromdata_init(ctx) > 0 &&
                  EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) > 0;
  // One cleanup serves success and failure, because these functions accept null.
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  EVP_PKEY_CTX_free(ctx);
  BN_free(n);
  BN_free(e);
  if (!ok || !key) {
    EVP_PKEY_free(key);
    throw FormatException("The key is not a usable RSA public key");
  }
  RsaKey k;
  // Ownership passes to k before the check, so a throw from CheckPublicParts still frees the key.
  k.m_key = Own(key);
  CheckPublicParts(key);
  return k;
}

// Tries the text as a private key first, then as a public one, and records which it was; that
// choice decides which check runs. The failed first try leaves OpenSSL errors behind, which clear
// removes.
RsaKey RsaKey::FromPem(std::string_view pem) {
  ClearErrors clear;
  RsaKey k;
  {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.bio, nullptr, &NoPassphrase, nullptr)) {
      k.m_key = Own(key);
      k.m_private = true;
    }
  }
  if (!k.m_key) {
    // A fresh BIO is needed because the first attempt has read its own to the end. Neither copies
    // the text; they read it in place.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.bio, nullptr, &NoPassphrase, nullptr)) k.m_key = Own(key);
  }
  if (!k.m_key) throw FormatException("The text is not a PEM key");
  if (!EVP_PKEY_is_a(Key(k.m_key), "RSA")) throw FormatException("The PEM key is not an RSA key");
  if (k.m_private)
    CheckPrivateParts(Key(k.m_key));
  else
    CheckPublicParts(Key(k.m_key));
  return k;
}

// Returns the key in the file, or makes one when the file cannot be opened. Processes that start
// together end up with the same key, since just one can create the name. The bits argument applies
// to a new key; an existing key of another size is returned as it is.
RsaKey RsaKey::LoadOrCreatePemFile(const std::filesystem::path& path, int bits) {
  auto load = [&]() -> std::optional<RsaKey> {
    std::ifstream in(path, std::ios::binary);
    // Only a file that cannot be opened counts as absent. Damaged text or a public key throws
    // instead, so an existing file is not replaced by a new key.
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    RsaKey key = FromPem(text.str());
    if (!key.HasPrivateKey()) throw FormatException(fmt::format("'{0}' holds no private key", path.string()));
    return key;
  };
  if (auto key = load()) return *key;

  RsaKey key = Generate(bits);
  const std::string pem = key.ToPrivatePem();
  std::random_device random;
  // The temporary file sits beside the target because a hard link cannot cross file systems. The
  // random suffix keeps concurrent processes apart.
  const std::filesystem::path temp = path.string() + fmt::format(".{0:x}.tmp", random());
  // O_EXCL refuses a name that already exists, and 0600 limits the key to its owner from the
  // moment of creation. The link made later names the same file, so it has the same mode.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw InvalidOperationException(fmt::format("Cannot write '{0}'", temp.string()));
  // A short write counts as failure. Syncing before the link means the final name does not appear
  // until the whole key has been flushed.
  bool written = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size()) && ::fsync(fd) == 0;
  // The close stands left of && so that it runs even after a failed write.
  written = ::close(fd) == 0 && written;
  // A link fails when the file appeared meanwhile: then the other process's key is the one.
  const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
  // Saved now because unlink may change errno. The value has meaning just when the link was tried
  // and failed, which is why written is tested again below.
  const int linkError = errno;
  ::unlink(temp.c_str());
  if (linked) return key;
  // EEXIST also arises when the file was there from the start but could not be opened. Then this
  // second load finds nothing either, and the exception below reports the path.
  if (written && linkError == EEXIST)
    if (auto other = load()) return *other;
  throw InvalidOperationException(fmt::format("Cannot write '{0}'", path.string()));
}

// Writes the public numbers alone, even for a private key, in the form FromXml reads.
std::string RsaKey::ToXml() const {
  if (!m_key) throw InvalidOperationException("No key");
  return fmt::format("<RSAKeyValue><Modulus>{0}</Modulus><Exponent>{1}</Exponent></RSAKeyValue>",
                     Base64Encode(BigEndian(Key(m_key), OSSL_PKEY_PARAM_RSA_N)),
                     Base64Encode(BigEndian(Key(m_key), OSSL_PKEY_PARAM_RSA_E)));
}

std::string RsaKey::ToPublicPem() const {
  ClearErrors clear;
  if (!m_key) throw InvalidOperationException("No key");
  Bio bio(BIO_new(BIO_s_mem()));
  if (!PEM_write_bio_PUBKEY(bio.bio, Key(m_key))) throw InvalidOperationException("Cannot write the key");
  return bio.Text();
}

// The null cipher means the PEM is not encrypted, so whoever holds the text holds the key.
std::string RsaKey::ToPrivatePem() const {
  ClearErrors clear;
  if (!m_key || !m_private) throw InvalidOperationException("The key has no private part");
  Bio bio(BIO_new(BIO_s_mem()));
  if (!PEM_write_bio_PrivateKey(bio.bio, Key(m_key), nullptr, nullptr, 0, nullptr, nullptr))
    throw InvalidOperationException("Cannot write the key");
  return bio.Text();
}

int RsaKey::Bits() const { return m_key ? EVP_PKEY_get_bits(Key(m_key)) : 0; }

// Going through the public PEM gives a new key object that lacks the private numbers; clearing the
// flag on a copy would leave them in the shared one. A key without a private part is returned as a
// copy.
RsaKey RsaKey::PublicKey() const {
  if (!m_private) return *this;
  return FromPem(ToPublicPem());
}

// Keeps the JSON library's type inside this source file. The accessors below treat a null m_parsed
// as having no claims.
struct TokenClaims::Parsed {
  nlohmann::json Claims;
};

bool TokenClaims::Has(std::string_view name) const {
  return m_parsed && m_parsed->Claims.contains(std::string(name));
}

// A claim of another type reads as absent, so a number is not converted to text. Has tells the two
// cases apart.
std::optional<std::string> TokenClaims::GetString(std::string_view name) const {
  if (!m_parsed) return std::nullopt;
  auto it = m_parsed->Claims.find(std::string(name));
  if (it == m_parsed->Claims.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> TokenClaims::GetInteger(std::string_view name) const {
  if (!m_parsed) return std::nullopt;
  auto it = m_parsed->Claims.find(std::string(name));
  if (it == m_parsed->Claims.end() || !it->is_number_integer()) return std::nullopt;
  // The library stores non-negative integers as unsigned, up to 2^64 - 1. Anything above 2^63 - 1
  // would turn negative in the conversion below, so it reads as absent. A value written 5.0 is a
  // floating-point number and was refused above.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return std::nullopt;
  return it->get<std::int64_t>();
}

std::string SignToken(const RsaKey& privateKey, std::string_view claimsJson) {
  ClearErrors clear;
  if (!privateKey.HasPrivateKey()) throw ArgumentException("Signing needs a private key");
  // With exceptions off, bad JSON gives a discarded value, which is not an object and fails the
  // next test. The parsed copy serves just that test: the token carries the caller's text byte for
  // byte, with its spacing and member order.
  const nlohmann::json claims = nlohmann::json::parse(claimsJson.begin(), claimsJson.end(), nullptr, false);
  if (!claims.is_object()) throw ArgumentException("The claims must be a JSON object");
  const std::string input =
      Base64Encode(R"({"alg":"RS256","typ":"JWT"})", true) + "." + Base64Encode(claimsJson, true);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t size = 0;
  std::string signature;
  // SHA-256 with OpenSSL's default RSA padding, PKCS #1 v1.5, is what RS256 means. The first
  // EVP_DigestSign has no buffer and just reports the room needed: 256 bytes for a 2048-bit key,
  // or 342 characters in the token.
  bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, Key(privateKey.m_key)) > 0 &&
            EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()),
                           input.size()) > 0;
  if (ok) {
    signature.resize(size);
    ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                        reinterpret_cast<const unsigned char*>(input.data()), input.size()) > 0;
    // The second call sets size to the bytes really written, which may be fewer than the room
    // asked for.
    signature.resize(size);
  }
  EVP_MD_CTX_free(ctx);
  if (!ok) throw InvalidOperationException("Cannot sign the token");
  return input + "." + Base64Encode(signature, true);
}

TokenValidator::TokenValidator(RsaKey publicKey, TokenValidationOptions options)
    : m_key(std::move(publicKey)), m_options(std::move(options)) {
  if (m_key.IsEmpty()) throw ArgumentException("A token validator needs a public key");
}

// Nothing in the payload is parsed before the signature verifies. Lifetime, issuer and audience
// are each checked just when the options ask for it, and claims come back once all the requested
// checks have passed.
TokenClaims TokenValidator::Validate(std::string_view token) const {
  ClearErrors clear;
  const std::size_t first = token.find('.');
  // Exactly two dots are required. For "a.b.c", first is 1 and second is 3, so the signed part is
  // "a.b". If the first dot is missing, second takes over npos and one test covers both.
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    Reject("Token is malformed");
  // The signature covers the encoded text as received, so it is verified over this view and not
  // over the decoded parts.
  const std::string_view signedPart = token.substr(0, second);
  auto header = Base64Decode(token.substr(0, first), true);
  auto payload = Base64Decode(token.substr(first + 1, second - first - 1), true);
  auto signature = Base64Decode(token.substr(second + 1), true);
  if (!header || !payload || !signature || signature->empty()) Reject("Token is malformed");

  const nlohmann::json head = nlohmann::json::parse(*header, nullptr, false);
  if (!head.is_object()) Reject("Token is malformed");
  // The algorithm is fixed here, never taken from the token: "none", HMAC (whose secret could be
  // the public key itself) and every other name are refused.
  auto alg = head.find("alg");
  if (alg == head.end() || !alg->is_string() || alg->get<std::string>() != "RS256")
    Reject("Token algorithm is not RS256");
  // A "crit" header lists extensions the receiver must understand. None are supported here, so its
  // presence alone refuses the token.
  if (head.contains("crit")) Reject("Token has critical header extensions");

  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool verified =
      ctx &&
      EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(m_key.m_key.get())) >
          0 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                       reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!verified) Reject("Token signature is invalid");

  auto parsed = std::make_shared<TokenClaims::Parsed>();
  parsed->Claims = nlohmann::json::parse(*payload, nullptr, false);
  const nlohmann::json& claims = parsed->Claims;
  if (!claims.is_object()) Reject("Token claims are not a JSON object");

  if (m_options.ValidateLifetime) {
    // A caller can supply the clock; otherwise the system's is used. Both are measured in seconds
    // since 1970, as the token's dates are.
    const auto now = m_options.Now ? m_options.Now() : std::chrono::system_clock::now();
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    const double skew = static_cast<double>(m_options.ClockSkew.count());
    const auto exp = NumericDate(claims, "exp");
    if (!exp) Reject("Token has no expiry");
    // Skew widens the window at both ends. With 60 seconds of skew, an exp of 1000 is refused from
    // 1060 on, and an nbf of 1000 is accepted from 940 on. A missing exp refuses the token, while
    // a missing nbf sets no lower limit.
    if (seconds >= *exp + skew) Reject("Token has expired");
    if (const auto nbf = NumericDate(claims, "nbf"); nbf && seconds + skew < *nbf)
      Reject("Token is not valid yet");
  }
  if (m_options.Issuer) {
    auto iss = claims.find("iss");
    if (iss == claims.end() || !iss->is_string() || iss->get<std::string>() != *m_options.Issuer)
      Reject("Token issuer is invalid");
  }
  if (m_options.Audience) {
    auto aud = claims.find("aud");
    bool match = false;
    // The audience may be one string or an array, where one equal entry is enough and entries that
    // are not strings are passed over. A missing claim or another type leaves match false.
    if (aud != claims.end() && aud->is_string()) match = aud->get<std::string>() == *m_options.Audience;
    if (aud != claims.end() && aud->is_array())
      for (const auto& a : *aud)
        match = match || (a.is_string() && a.get<std::string>() == *m_options.Audience);
    if (!match) Reject("Token audience is invalid");
  }
  TokenClaims result;
  // The result keeps the payload text exactly as signed next to its parsed form. Moving the string
  // out is fine here because parsing made its own copy of the values.
  result.m_json = std::move(*payload);
  result.m_parsed = std::move(parsed);
  return result;
}

}  // namespace Zr::Services
