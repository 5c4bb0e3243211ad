/*
 * Replaces a file's contents in one step, so that a reader of the path sees either the old bytes
 * or the complete new ones. WriteAtomically fills a sibling file, syncs and closes it, renames it
 * over the target and then syncs the folder. Failures up to and including the rename throw an
 * Exception; the folder sync reports none.
 */
#include "Zr/Files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Zr/Exceptions.h"

namespace Zr::Files {

namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
  throw Exception(fmt::format("Failed to {0} '{1}': {2}", what, path.string(), std::strerror(error)));
}

// Closes the descriptor and removes the temporary file when the write does not get through.
class TempFile {
 public:
  TempFile(std::filesystem::path path, unsigned permissions) : m_path(std::move(path)) {
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions));
    if (m_fd < 0) Fail("write", m_path, errno);
    // A temporary file left by an earlier, interrupted write keeps its old mode otherwise.
    if (::fchmod(m_fd, static_cast<mode_t>(permissions)) != 0) Abandon("write");
  }
  ~TempFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_kept) ::unlink(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void Write(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Abandon("write");
      // write may take fewer bytes than asked: if 6 of 10 are taken, the next round starts at
      // offset 6.
      written += static_cast<std::size_t>(n);
    }
    // The bytes must reach the disk before the rename, or a crash could leave the target name on
    // an incomplete file.
    if (::fsync(m_fd) != 0) Abandon("write");
    const int fd = m_fd;
    // Cleared before the close, so that the destructor does not close the same descriptor again
    // when close reports an error.
    m_fd = -1;
    if (::close(fd) != 0) Fail("write", m_path, errno);
  }
  void RenameTo(const std::filesystem::path& target) {
    if (::rename(m_path.c_str(), target.c_str()) != 0) Fail("replace", target, errno);
    // After the rename the temporary name is gone, so the destructor has nothing to unlink.
    m_kept = true;
  }

 private:
  [[noreturn]] void Abandon(const char* what) { Fail(what, m_path, errno); }
  std::filesystem::path m_path;
  int m_fd = -1;
  bool m_kept = false;
};

}  // namespace

void WriteAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned permissions) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    TempFile file(temp, permissions);
    file.Write(bytes);
    file.RenameTo(path);
  }
  // The rename itself reaches the disk with the folder's entry.
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace Zr::Files
