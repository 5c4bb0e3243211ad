/*
 * Gives tests throwaway folders and a running identity server in its own temporary data directory.
 * The server fixture writes two process-wide RSA keys into the folder, points the options at it,
 * then builds and starts the server; destruction runs in reverse.
 */
#include "LocalServices/Identity/Testing.h"

#include <atomic>
#include <random>

#include <unistd.h>

#include <Zr/Files.h>

namespace LocalServices::Identity::Testing {

namespace {
const Zr::Services::RsaKey& Key(int which) {
  // Both pairs are generated on the first call and reused by later servers in the process; which
  // must be 0 or 1.
  static const Zr::Services::RsaKey keys[2] = {Zr::Services::RsaKey::Generate(2048),
                                               Zr::Services::RsaKey::Generate(2048)};
  return keys[which];
}
}  // namespace

TemporaryFolder::TemporaryFolder() {
  static std::atomic<int> counter{0};
  m_path = std::filesystem::temp_directory_path() /
           ("zr-identity-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(std::random_device{}()));
  std::filesystem::create_directories(m_path);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

TemporaryIdentityServer::TemporaryIdentityServer(IdentityServerOptions options) {
  static std::atomic<int> counter{0};
  m_folder = std::filesystem::temp_directory_path() /
             ("zr-identity-service-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // With no random part in this name, a reused process id could meet an old folder, so its
  // contents go first.
  std::filesystem::remove_all(m_folder);
  std::filesystem::create_directories(m_folder);
  Zr::Files::WriteAtomically(m_folder / "identity-key.pem", Key(0).ToPrivatePem(), Zr::Files::OwnerOnly);
  Zr::Files::WriteAtomically(m_folder / "platform-signin-key.pem", Key(1).ToPrivatePem(),
                             Zr::Files::OwnerOnly);
  options.DataDirectory = m_folder;
  // An explicitly passed default count is indistinguishable from an untouched one and also becomes
  // 1000.
  if (options.PasswordIterations == IdentityServerOptions{}.PasswordIterations)
    options.PasswordIterations = 1000;
  m_server = std::make_unique<IdentityServer>(std::move(options));
  m_server->Start();
}

TemporaryIdentityServer::~TemporaryIdentityServer() {
  // Destroy the server before deleting the folder it was given; the error_code overload keeps a
  // failed removal from throwing here.
  m_server.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
}

}  // namespace LocalServices::Identity::Testing
