#pragma once
// Whole-file writes that a crash cannot tear: the text goes to a temporary file beside the
// target, is flushed to disk and renamed over the target, so a reader (or the next run) finds the
// old file or the new one, never a part of either.
#include <filesystem>
#include <string_view>

namespace Zr::Files {

// Owner read and write only: for files whose content alone grants access (tokens, ids).
inline constexpr unsigned OwnerOnly = 0600;
// Owner read and write, others read.
inline constexpr unsigned Shared = 0644;

// Replaces `path` with `bytes`; the file gets `permissions` whether it existed or not. Throws
// Zr::Exception naming the path (never the content) when the write or the rename fails; the old
// file is then left as it was.
void WriteAtomically(const std::filesystem::path& path, std::string_view bytes,
                     unsigned permissions = Shared);

}  // namespace Zr::Files
