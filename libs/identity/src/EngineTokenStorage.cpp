/*
 * Keeps tokens and the login type on disk, one file per key in the engine's persistent data
 * folder, each named by a hash of its key. The async methods queue their file work on the main
 * thread dispatcher and return a task that carries the result or the exception. The plain delete
 * methods do the same work at once on the calling thread. A load reads the token and the login
 * type together, although they are saved by separate calls.
 */
#include "Kelvora/Identity/Client/Engine/EngineTokenStorage.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include <Engine/DataFolder.h>
#include <Zr/Files.h>

namespace Kelvora::Identity::Client::Engine {

using Abstractions::LoginType;

namespace {

// The UTF-16 code units of UTF-8 text (the hash is defined over them); a malformed byte stands
// for itself.
std::u16string Utf16(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. Stray continuation bytes and bytes from 0xF8 up get
    // length 1 and keep their own value. For C3 A9 the length is 2, cp starts as 3 and becomes (3
    // << 6) | 0x29 = 0xE9.
    std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
    std::uint32_t cp = length == 1 ? b : length == 2 ? (b & 0x1Fu) : length == 3 ? (b & 0x0Fu) : (b & 0x07u);
    bool ok = i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // For a truncated or broken sequence only the lead byte is consumed, so decoding resumes at
    // the very next byte.
    if (!ok) {
      length = 1;
      cp = b;
    }
    if (cp >= 0x10000) {
      // Code points beyond 16 bits become a surrogate pair: 0x1F600 leaves 0xF600, which gives
      // 0xD83D and 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return out;
}

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
  throw Zr::Exception(fmt::format("Failed to {0} '{1}': {2}", what, path.string(), std::strerror(error)));
}

// Runs `work` on the main thread at the next drain and completes the task with its outcome; a
// failing file operation faults the task instead of leaving it pending.
template <class T, class Work>
Threading::Task<T> OnMainThread(IMainThreadDispatcher& dispatcher, Work work) {
  Threading::TaskCompletionSource<T> done;
  // The closure holds its own copy of `done`, since the work may run after this function has
  // returned.
  dispatcher.Dispatch([done, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
        done.TrySetResult();
      } else {
        done.TrySetResult(work());
      }
    } catch (...) {
      done.TrySetException(std::current_exception());
    }
  });
  return done.GetTask();
}

}  // namespace

bool TryReadFile(const std::filesystem::path& path, std::string& text) {
  // Cleared first, so a missing file leaves the caller with empty text and not with old content.
  text.clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  if (!std::filesystem::is_regular_file(path, ec)) Fail("read", path, EISDIR);
  std::ifstream in(path, std::ios::binary);
  // A stream need not set errno when opening fails, hence the fallback to EIO.
  if (!in) Fail("read", path, errno ? errno : EIO);
  std::ostringstream content;
  content << in.rdbuf();
  // Only the input's bad state counts as an error. An empty file sets the fail bit on `content`,
  // yet still reads correctly as empty text.
  if (in.bad()) Fail("read", path, EIO);
  text = std::move(content).str();
  return true;
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  Zr::Files::WriteAtomically(path, text, Zr::Files::OwnerOnly);
}

void DeleteFile(const std::filesystem::path& path) {
  std::error_code ec;
  // Removing a file that does not exist sets no error, so deleting an absent key succeeds.
  std::filesystem::remove(path, ec);
  if (ec) Fail("delete", path, ec.value());
}

EngineTokenStorage::EngineTokenStorage(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher)
    : m_mainThreadDispatcher(std::move(mainThreadDispatcher)) {
  if (!m_mainThreadDispatcher) throw Zr::ArgumentNullException("mainThreadDispatcher");
}

std::string EngineTokenStorage::FileName(std::string_view key) {
  // Even and odd code units feed two separate hashes that are combined at the end; "a" gives
  // "372029373.dat". Files already on disk are found only through this name, so any change to the
  // arithmetic loses them.
  std::uint32_t hash1 = 5381;
  std::uint32_t hash2 = 5381;
  const std::u16string units = Utf16(key);
  for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    if (i % 2 == 0)
      hash1 = (hash1 * 33u) ^ units[i];
    else
      hash2 = (hash2 * 33u) ^ units[i];
  }
  // The sums stay unsigned up to this point because they are meant to wrap at 32 bits, which
  // signed arithmetic must not do.
  const auto result = static_cast<std::int32_t>(hash1 + hash2 * 1566083941u);
  // The absolute value in 32 bits: the smallest value stays negative.
  const std::int32_t magnitude = result == INT32_MIN ? result : (result < 0 ? -result : result);
  return std::to_string(magnitude) + ".dat";
}

std::filesystem::path EngineTokenStorage::GetPath(std::string_view key) {
  return Zr::Engine::PersistentDataPath() / FileName(key);
}

void EngineTokenStorage::Delete(std::string_view key) { DeleteFile(GetPath(key)); }

void EngineTokenStorage::DeleteAll() {
  Delete(Tokens::RefreshTokenKey);
  Delete(Tokens::IdTokenKey);
  Delete(LoginTypeKey);
}

// Accepts a login type's name or its decimal number and gives None for anything else.
LoginType EngineTokenStorage::ParseLoginType(std::string_view text) {
  for (LoginType t :
       {LoginType::None, LoginType::Guest, LoginType::Google, LoginType::Kelvora, LoginType::Apple})
    if (text == Abstractions::ToString(t)) return t;
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars rejects a leading plus sign, so it is skipped by hand.
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  // The number must use up the whole text and fit 32 bits: "2" is taken, "2x" is not. It is not
  // compared with the named values.
  if (!text.empty() && ec == std::errc() && end == last) return static_cast<LoginType>(value);
  return LoginType::None;
}

Threading::Task<void> EngineTokenStorage::SaveLoginTypeAsync(LoginType loginType) {
  return OnMainThread<void>(*m_mainThreadDispatcher, [loginType] {
    WriteFile(GetPath(LoginTypeKey), Abstractions::ToString(loginType));
  });
}

Threading::Task<void> EngineTokenStorage::SaveAsync(const std::string& key, const std::string& token) {
  // Key and token are captured by value because the caller's strings may be gone when the work
  // runs.
  return OnMainThread<void>(*m_mainThreadDispatcher, [key, token] { WriteFile(GetPath(key), token); });
}

Threading::Task<TokenLoadResult> EngineTokenStorage::TryLoadAsync(const std::string& key) {
  return OnMainThread<TokenLoadResult>(*m_mainThreadDispatcher, [key] {
    TokenLoadResult result;
    TryReadFile(GetPath(key), result.Token);
    // A missing file and an empty one both leave the token empty, so both count as not loaded.
    result.Success = !result.Token.empty();
    std::string loginType;
    // Without a login type file the result keeps its default login type.
    if (TryReadFile(GetPath(LoginTypeKey), loginType)) result.LoginType = ParseLoginType(loginType);
    return result;
  });
}

Threading::Task<void> EngineTokenStorage::DeleteAsync(const std::string& key) {
  return OnMainThread<void>(*m_mainThreadDispatcher, [key] { Delete(key); });
}

}  // namespace Kelvora::Identity::Client::Engine
