// RS256 tokens and the RSA key forms.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "TestSupport.h"
#include "Zr/Services/Tokens.h"

using namespace Zr::Services;
using ServicesTest::OtherKey;
using ServicesTest::SigningKey;

namespace {

std::string B64(std::string_view s) { return Base64Encode(s, true); }

// A token with any header, signed by HMAC-SHA256 under `secret`, as an attacker would make it.
std::string HmacToken(std::string_view header, std::string_view claims, std::string_view secret) {
  const std::string input = B64(header) + "." + B64(claims);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &size);
  return input + "." + B64(std::string_view(reinterpret_cast<const char*>(mac), size));
}

// The parts of a token signed by the test key, with another header put in front of its claims.
std::string Reheaded(const std::string& token, std::string_view header) {
  return B64(header) + token.substr(token.find('.'));
}

constexpr std::int64_t kNow = 1'800'000'000;
std::chrono::system_clock::time_point Now() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
}

// The token with its last character moved to the next one of the base64url alphabet: the same
// bytes when the decoder ignores the spare bits of that character.
std::string SpareBitsSet(const std::string& token) {
  constexpr std::string_view url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out = token;
  out.back() = url[url.find(out.back()) + 1];
  return out;
}

EVP_PKEY* ReadPrivate(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

// A private key PEM of `key` with its part `name` taken from `donor`, as a damaged file holds it.
std::string Spliced(const RsaKey& key, const RsaKey& donor, const char* name) {
  EVP_PKEY* a = ReadPrivate(key.ToPrivatePem());
  EVP_PKEY* b = ReadPrivate(donor.ToPrivatePem());
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  std::vector<BIGNUM*> values;
  for (const char* part :
       {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1,
        OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
        OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(std::string_view(part) == name ? b : a, part, &value);
    OSSL_PARAM_BLD_push_BN(build, part, value);
    values.push_back(value);
  }
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* spliced = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &spliced, EVP_PKEY_KEYPAIR, params);
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(out, spliced, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(out);
  EVP_PKEY_free(spliced);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  for (BIGNUM* v : values) BN_free(v);
  EVP_PKEY_free(a);
  EVP_PKEY_free(b);
  return pem;
}

// PEM texts of a key of `bits`, made without RsaKey (which makes none under 2048 bits).
std::pair<std::string, std::string> SmallKeyPems(int bits) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits));
  auto text = [&](bool priv) {
    BIO* out = BIO_new(BIO_s_mem());
    if (priv)
      PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    else
      PEM_write_bio_PUBKEY(out, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(out);
    return pem;
  };
  std::pair<std::string, std::string> pems{text(true), text(false)};
  EVP_PKEY_free(key);
  return pems;
}

std::string KeyXml(std::string_view modulus, std::string_view exponent) {
  return fmt::format("<RSAKeyValue><Modulus>{0}</Modulus><Exponent>{1}</Exponent></RSAKeyValue>", modulus,
                     exponent);
}

std::string Claims(std::string_view extra) {
  return fmt::format(R"({{"sub":"42","username":"Ann#1234","iat":{0},"createdAt":1700000000{1}}})", kNow - 10,
                     extra);
}

}  // namespace

TEST(Tokens, OnlyAValidRs256SignatureFromTheKeyPasses) {
  const TokenValidator strict(
      SigningKey().PublicKey(),
      {.Issuer = "zr-identity", .Audience = "zr-client", .ClockSkew = std::chrono::seconds(5), .Now = Now});
  const std::string good =
      Claims(fmt::format(R"(,"iss":"zr-identity","aud":["zr-client"],"exp":{0},"nbf":{1})", kNow + 60, kNow));
  const std::string publicPem = SigningKey().ToPublicPem();
  struct Case {
    const char* name;
    std::string token;
    const char* error;  // nothing when it passes
  };
  const std::string valid = SignToken(SigningKey(), good);
  const Case cases[] = {
      {"valid", valid, nullptr},
      {"audience as text",
       SignToken(SigningKey(),
                 Claims(fmt::format(R"(,"iss":"zr-identity","aud":"zr-client","exp":{0})", kNow + 60))),
       nullptr},
      {"within the skew",
       SignToken(SigningKey(),
                 Claims(fmt::format(R"(,"iss":"zr-identity","aud":"zr-client","exp":{0})", kNow - 3))),
       nullptr},
      {"other key", SignToken(OtherKey(), good), "Token signature is invalid"},
      {"alg none, no signature", B64(R"({"alg":"none"})") + "." + B64(good) + ".", "Token is malformed"},
      {"alg none, any signature", B64(R"({"alg":"none"})") + "." + B64(good) + ".c2ln",
       "Token algorithm is not RS256"},
      {"HS256 keyed with the public key", HmacToken(R"({"alg":"HS256","typ":"JWT"})", good, publicPem),
       "Token algorithm is not RS256"},
      {"RS512 named over an RS256 signature", Reheaded(valid, R"({"alg":"RS512"})"),
       "Token algorithm is not RS256"},
      {"alg in another case", Reheaded(valid, R"({"alg":"rs256"})"), "Token algorithm is not RS256"},
      {"header swapped", Reheaded(valid, R"({"alg":"RS256","kid":"x"})"), "Token signature is invalid"},
      {"claims swapped",
       valid.substr(0, valid.find('.') + 1) + B64(Claims(R"(,"exp":9999999999)")) +
           valid.substr(valid.rfind('.')),
       "Token signature is invalid"},
      {"critical extension", Reheaded(valid, R"({"alg":"RS256","crit":["b64"]})"),
       "Token has critical header extensions"},
      {"expired",
       SignToken(SigningKey(),
                 Claims(fmt::format(R"(,"iss":"zr-identity","aud":"zr-client","exp":{0})", kNow - 6))),
       "Token has expired"},
      {"no expiry", SignToken(SigningKey(), Claims(R"(,"iss":"zr-identity","aud":"zr-client")")),
       "Token has no expiry"},
      {"expiry as text",
       SignToken(SigningKey(), Claims(R"(,"iss":"zr-identity","aud":"zr-client","exp":"never")")),
       "Token lifetime claim is not a number"},
      {"not yet valid",
       SignToken(SigningKey(),
                 Claims(fmt::format(R"(,"iss":"zr-identity","aud":"zr-client","exp":{0},"nbf":{1})",
                                    kNow + 99, kNow + 30))),
       "Token is not valid yet"},
      {"wrong issuer",
       SignToken(SigningKey(),
                 Claims(fmt::format(R"(,"iss":"someone","aud":"zr-client","exp":{0})", kNow + 60))),
       "Token issuer is invalid"},
      {"wrong audience",
       SignToken(SigningKey(),
                 Claims(fmt::format(R"(,"iss":"zr-identity","aud":["other"],"exp":{0})", kNow + 60))),
       "Token audience is invalid"},
      {"empty", "", "Token is malformed"},
      {"two parts", "abc.def", "Token is malformed"},
      {"four parts", valid + ".x", "Token is malformed"},
      {"not base64url", "!!!." + B64(good) + ".sig", "Token is malformed"},
      {"padded", valid + "==", "Token is malformed"},
      {"signature's spare bits set", SpareBitsSet(valid), "Token is malformed"},
      {"header not JSON", B64("garbage") + valid.substr(valid.find('.')), "Token is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const TokenClaims claims = strict.Validate(c.token);
      EXPECT_EQ(c.error, nullptr) << "accepted";
      EXPECT_EQ(claims.GetString("sub"), "42");
    } catch (const SecurityTokenException& e) {
      ASSERT_NE(c.error, nullptr) << e.Message();
      EXPECT_EQ(e.Message(), c.error);
      if (!c.token.empty()) {
        EXPECT_EQ(e.Message().find(c.token), std::string::npos);
      }
    }
  }
}

TEST(Tokens, ClaimsComeBackAsTheIssuerWroteThem) {
  // The id token is checked for its signature only: an expired one still passes.
  const TokenValidator signatureOnly(SigningKey().PublicKey(), {.ValidateLifetime = false});
  const std::string claims = Claims(R"(,"exp":1,"googleLink":true,"big":18446744073709551615)");
  const TokenClaims read = signatureOnly.Validate(SignToken(SigningKey(), claims));
  EXPECT_EQ(read.Json(), claims);
  EXPECT_EQ(read.GetString("username"), "Ann#1234");
  EXPECT_EQ(read.GetInteger("createdAt"), 1700000000);
  EXPECT_FALSE(read.GetInteger("sub"));  // text, not a number
  EXPECT_FALSE(read.GetInteger("big"));  // does not fit
  EXPECT_FALSE(read.GetString("missing"));
  EXPECT_TRUE(read.Has("googleLink"));
  EXPECT_THROW(signatureOnly.Validate(SignToken(OtherKey(), claims)), SecurityTokenException);
  EXPECT_THROW(SignToken(SigningKey().PublicKey(), claims), Zr::ArgumentException);
  EXPECT_THROW(SignToken(SigningKey(), "[1]"), Zr::ArgumentException);
  EXPECT_THROW({ TokenValidator none{RsaKey{}}; }, Zr::ArgumentException);
}

TEST(RsaKeys, TheXmlKeyValueFormRoundTrips) {
  const std::string xml = SigningKey().ToXml();
  ASSERT_EQ(xml.rfind("<RSAKeyValue><Modulus>", 0), 0u);
  EXPECT_NE(xml.find("</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>"), std::string::npos);
  const RsaKey read = RsaKey::FromXml(xml);
  EXPECT_FALSE(read.HasPrivateKey());
  EXPECT_EQ(read.Bits(), 2048);
  EXPECT_EQ(read.ToXml(), xml);
  EXPECT_EQ(read.ToPublicPem(), SigningKey().ToPublicPem());
  // As a setting may hold it: laid out over lines, elements in another order, private members.
  const std::string modulus = xml.substr(22, xml.find("</Modulus>") - 22);
  const std::string laidOut = "  <RSAKeyValue>\n  <Exponent>AQAB</Exponent>\n  <Modulus>" +
                              modulus.substr(0, 100) + "\n  " + modulus.substr(100) +
                              "</Modulus>\n  <P>AQAB</P><D>AQAB</D>\n</RSAKeyValue>\n";
  const TokenValidator validator(RsaKey::FromXml(laidOut), {.ValidateLifetime = false});
  EXPECT_NO_THROW(validator.Validate(SignToken(SigningKey(), Claims(""))));

  const std::string bad[] = {
      "",
      "<RSAKeyValue></RSAKeyValue>",
      "<RSAKeyValue><Modulus>" + modulus + "</Modulus></RSAKeyValue>",
      "<RSAKeyValue><Modulus>" + modulus +
          "</Modulus><Exponent>AQAB</Exponent><Modulus>AQAB</Modulus></RSAKeyValue>",
      "<RSAKeyValue><Modulus>not*base64</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>",
      "<RSAKeyValue><Modulus>" + modulus + "</Modulus><Exponent></Exponent></RSAKeyValue>",
      "<RSAPublicKey><Modulus>" + modulus + "</Modulus><Exponent>AQAB</Exponent></RSAPublicKey>",
      SigningKey().ToPublicPem(),
  };
  for (const std::string& text : bad) EXPECT_THROW(RsaKey::FromXml(text), Zr::FormatException) << text;
}

TEST(RsaKeys, KeysThatCannotServeAreRefusedWhenRead) {
  const std::string xml = SigningKey().ToXml();
  const std::string modulus = xml.substr(22, xml.find("</Modulus>") - 22);
  const auto [small, smallPublic] = SmallKeyPems(1024);
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // a part of the message
  };
  const Case cases[] = {
      {"exponent 0", KeyXml(modulus, "AA=="), "exponent must be odd and greater than 1"},
      {"exponent 1", KeyXml(modulus, "AQ=="), "exponent must be odd and greater than 1"},
      {"even exponent", KeyXml(modulus, "AQAC"), "exponent must be odd and greater than 1"},
      {"exponent over the modulus", KeyXml(modulus, modulus), "exponent must be smaller than"},
      {"8-bit modulus", KeyXml("/w==", "AQAB"), "modulus has 8 bits; at least 2048"},
      {"1024-bit modulus", KeyXml(Base64Encode(std::string(128, '\xff')), "AQAB"),
       "modulus has 1024 bits; at least 2048"},
      {"even modulus", KeyXml(Base64Encode(std::string(255, '\xff') + '\xfe'), "AQAB"), "modulus is even"},
      {"1024-bit public PEM", smallPublic, "modulus has 1024 bits; at least 2048"},
      {"1024-bit private PEM", small, "modulus has 1024 bits; at least 2048"},
      {"modulus of another key", Spliced(SigningKey(), OtherKey(), OSSL_PKEY_PARAM_RSA_N),
       "private key's parts do not belong together"},
      {"private exponent of another key", Spliced(SigningKey(), OtherKey(), OSSL_PKEY_PARAM_RSA_D),
       "private key's parts do not belong together"},
      {"prime of another key", Spliced(SigningKey(), OtherKey(), OSSL_PKEY_PARAM_RSA_FACTOR1),
       "private key's parts do not belong together"},
      {"CRT coefficient of another key", Spliced(SigningKey(), OtherKey(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1),
       "private key's parts do not belong together"},
      {"CRT exponent of another key", Spliced(SigningKey(), OtherKey(), OSSL_PKEY_PARAM_RSA_EXPONENT2),
       "private key's parts do not belong together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.text.starts_with("<") ? RsaKey::FromXml(c.text) : RsaKey::FromPem(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const Zr::FormatException& e) {
      EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
    }
  }
  // The key forms the project makes and ships stay readable: 2048 bits and up, exponent 65537.
  EXPECT_EQ(RsaKey::FromPem(SigningKey().ToPrivatePem()).Bits(), 2048);
  EXPECT_EQ(RsaKey::FromXml(KeyXml(modulus, "Aw==")).Bits(), 2048);  // exponent 3
  EXPECT_THROW(RsaKey::Generate(1024), Zr::ArgumentOutOfRangeException);
}

TEST(RsaKeys, PemFormsAndTheKeyFile) {
  const RsaKey privateKey = RsaKey::FromPem(SigningKey().ToPrivatePem());
  EXPECT_TRUE(privateKey.HasPrivateKey());
  EXPECT_EQ(privateKey.ToXml(), SigningKey().ToXml());
  const RsaKey publicKey = RsaKey::FromPem(SigningKey().ToPublicPem());
  EXPECT_FALSE(publicKey.HasPrivateKey());
  EXPECT_THROW(publicKey.ToPrivatePem(), Zr::InvalidOperationException);
  EXPECT_THROW(RsaKey::FromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
               Zr::FormatException);
  EXPECT_THROW(RsaKey::FromPem("garbage"), Zr::FormatException);

  const auto dir = std::filesystem::temp_directory_path() / fmt::format("zr-keys-{0}", ::getpid());
  std::filesystem::create_directories(dir);
  const auto file = dir / "signing.pem";
  const RsaKey created = RsaKey::LoadOrCreatePemFile(file);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(RsaKey::LoadOrCreatePemFile(file).ToXml(), created.ToXml());
  std::ofstream(file, std::ios::trunc) << SigningKey().ToPublicPem();
  EXPECT_THROW(RsaKey::LoadOrCreatePemFile(file), Zr::FormatException);
  // A damaged key file stops the service at start instead of signing tokens nobody accepts.
  std::ofstream(file, std::ios::trunc) << Spliced(SigningKey(), OtherKey(), OSSL_PKEY_PARAM_RSA_D);
  EXPECT_THROW(RsaKey::LoadOrCreatePemFile(file), Zr::FormatException);
  std::filesystem::remove_all(dir);
}

TEST(Base64, BothAlphabets) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8="}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64Encode(bytes), text);
    EXPECT_EQ(Base64Decode(text), bytes);
  }
  EXPECT_EQ(Base64Encode("\xfb\xff", true), "-_8");
  EXPECT_EQ(Base64Decode("-_8", true), "\xfb\xff");
  EXPECT_EQ(Base64Decode("Zm9v\n Zg=="), "foof");
  // One text per byte string: the spare bits of the last character are zero and the standard
  // form pads to whole quartets, the url form not at all.
  struct Bad {
    const char* text;
    bool url;
  };
  const Bad bad[] = {{"Z", false},    {"Zg=a", false}, {"Zg===", false}, {"Z!==", false},     {"+/8", true},
                     {"Zh==", false}, {"Zm9=", false}, {"+/9=", false},  {"Zh", true},        {"Zm9", true},
                     {"-_9", true},   {"Zg", false},   {"Zm8", false},   {"Zm9v====", false}, {"Zg==", true}};
  for (const Bad& b : bad) EXPECT_FALSE(Base64Decode(b.text, b.url)) << b.text;
}
