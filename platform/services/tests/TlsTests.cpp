// The client refuses a TLS peer whose certificate it cannot verify.
#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "TestSupport.h"
#include "Zr/Services/CurlHttpTransport.h"

using namespace Zr::Services;

namespace {

// A self-signed certificate for 127.0.0.1, as a stranger's server would present.
void WriteSelfSigned(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048});
  X509* x = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, pkey);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509_sign(x, pkey, EVP_sha256());
  FILE* f = std::fopen(cert.c_str(), "w");
  PEM_write_X509(f, x);
  std::fclose(f);
  f = std::fopen(key.c_str(), "w");
  PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(x);
  EVP_PKEY_free(pkey);
}

}  // namespace

TEST(HttpTls, AnUnverifiedCertificateIsNoAnswer) {
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("zr-tls-{0}", ::getpid());
  std::filesystem::create_directories(dir);
  WriteSelfSigned(dir / "cert.pem", dir / "key.pem");
  httplib::SSLServer server((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get(
      "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  ServicesTest::MainThread main;
  std::optional<HttpResponse> answer;
  {
    HttpClient client(CreateCurlTransport(), main.Post());
    client.Get(fmt::format("https://127.0.0.1:{0}/", port), [&](HttpResponse r) { answer = std::move(r); });
    ASSERT_TRUE(main.PumpUntil([&] { return answer.has_value(); }));
  }
  server.stop();
  listener.join();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(answer->Status, 0);
  EXPECT_EQ(answer->Failure, HttpFailure::Transport);
  EXPECT_TRUE(answer->Body.empty());
  EXPECT_NE(answer->Error.find("certificate"), std::string::npos) << answer->Error;
}
