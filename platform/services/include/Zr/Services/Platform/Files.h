#pragma once
// Files the stand-ins keep on the device.
#include <filesystem>
#include <string>

namespace Zr::Services {

// Writes `text` to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so readers see the old file or the new one, never part of one. Owner-only permissions. Missing
// folders are created. Throws Zr::Exception naming the path when any step fails.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& text);
// The whole file; nothing when it does not exist or cannot be read.
bool ReadFile(const std::filesystem::path& path, std::string& text);

}  // namespace Zr::Services
