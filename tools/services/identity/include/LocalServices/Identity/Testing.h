#pragma once
// For tests that talk to the local identity service: a service in a fresh temporary folder, on a
// free port, with keys made once per test program (RSA keys are slow to make) and cheap password
// hashing.
#include <filesystem>
#include <memory>

#include "LocalServices/Identity/IdentityServer.h"

namespace LocalServices::Identity::Testing {

class TemporaryIdentityServer {
 public:
  // `options.DataDirectory` is replaced by the temporary folder. Started at once.
  explicit TemporaryIdentityServer(IdentityServerOptions options = {});
  ~TemporaryIdentityServer();
  TemporaryIdentityServer(const TemporaryIdentityServer&) = delete;
  TemporaryIdentityServer& operator=(const TemporaryIdentityServer&) = delete;

  IdentityServer& Server() { return *m_server; }
  IdentityServer* operator->() { return m_server.get(); }
  const std::filesystem::path& Folder() const { return m_folder; }

 private:
  std::filesystem::path m_folder;
  std::unique_ptr<IdentityServer> m_server;
};

// A fresh temporary folder, removed by the destructor.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace LocalServices::Identity::Testing
