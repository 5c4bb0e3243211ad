#pragma once
// The session's files in the persistent data folder: one file per key, named by a hash of the
// key, holding the value as UTF-8 text. Every file access runs on the main thread, at the
// dispatcher's next drain, in the order the operations were called. Files are replaced
// atomically and readable by the owner only.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <Zr/Reflection.h>

#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"
#include "Kelvora/Identity/Client/ITokenStorage.h"

namespace Kelvora::Identity::Client::Engine {

using IMainThreadDispatcher = ::Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;

class EngineTokenStorage final : public ITokenStorage {
 public:
  static constexpr const char* LoginTypeKey = "login-type";

  // Argument-null error "mainThreadDispatcher".
  explicit EngineTokenStorage(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher);

  Threading::Task<void> SaveLoginTypeAsync(Abstractions::LoginType loginType) override;
  Threading::Task<void> SaveAsync(const std::string& key, const std::string& token) override;
  Threading::Task<TokenLoadResult> TryLoadAsync(const std::string& key) override;
  Threading::Task<void> DeleteAsync(const std::string& key) override;

  // The file of `key`: the persistent data folder joined with FileName(key).
  static std::filesystem::path GetPath(std::string_view key);
  // "<hash of the key's UTF-16 code units>.dat" ("474634918.dat" for "refreshToken").
  static std::string FileName(std::string_view key);
  // At once, on the calling thread.
  static void Delete(std::string_view key);
  // The files of "refreshToken", "idToken" and "login-type"; the guest file stays.
  static void DeleteAll();
  // The standard enumeration parse: a name (with case) or a decimal value; None otherwise.
  static Abstractions::LoginType ParseLoginType(std::string_view text);

  static void Reflect(Zr::ClassBuilder<EngineTokenStorage>& c) {
    c.Name("Kelvora.Identity.Client.Engine.EngineTokenStorage")
        .Base<ITokenStorage>()
        .Constructor<std::shared_ptr<IMainThreadDispatcher>>();
  }

 private:
  std::shared_ptr<IMainThreadDispatcher> m_mainThreadDispatcher;
};

// Whole-file access for the identity's files (main thread): missing files read as nothing.
bool TryReadFile(const std::filesystem::path& path, std::string& text);
void WriteFile(const std::filesystem::path& path, std::string_view text);
void DeleteFile(const std::filesystem::path& path);

}  // namespace Kelvora::Identity::Client::Engine
