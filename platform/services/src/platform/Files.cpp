/*
 * Reads whole files, and replaces files so that a reader sees either the old content or the new.
 * Text goes to a temporary file, is flushed, and then takes the target's name through rename.
 * Write failures throw, while read failures are returned as false.
 */
#include "Zr/Services/Platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "Zr/Exceptions.h"

namespace Zr::Services {

namespace {
[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
  throw Zr::Exception(fmt::format("Failed to {0} '{1}': {2}", what, path.string(), std::strerror(error)));
}
}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  // An error here is not checked, because the open below then fails and reports it.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // Kept beside the target because rename can't move a file between file systems.
  std::filesystem::path temp = path;
  temp += ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("write", temp, errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close and unlink can overwrite errno.
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      Fail("write", temp, error);
    }
    // write may take fewer bytes than asked: if 6 of 10 are taken, the next round sends the other
    // 4.
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so the new name doesn't point at data that never reached the disk.
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    Fail("write", temp, error);
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    Fail("replace", path, error);
  }
  // The rename changes the folder, so that is flushed too. The file is already in place, so
  // failures here are ignored.
  const int dir =
      ::open(path.has_parent_path() ? path.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool ReadFile(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  // Assigned only on success; a failed read leaves the caller's string as it was.
  text = buffer.str();
  return true;
}

}  // namespace Zr::Services
