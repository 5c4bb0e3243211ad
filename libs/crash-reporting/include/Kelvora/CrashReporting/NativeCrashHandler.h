#pragma once
// Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and uncaught exceptions that reach
// std::terminate: the first one writes a crash record with a backtrace and the process dies with
// the signal as it would have. The record is read at the next start. The signal handler only
// uses async-signal-safe calls on memory reserved at installation (path, frame buffer, its own
// stack); another thread that crashes meanwhile waits for the first record to be written.
#include <filesystem>
#include <optional>

#include "Kelvora/CrashReporting/Abstractions/ICrashReporter.h"

namespace Kelvora::CrashReporting {

class NativeCrashHandler {
 public:
  // Installs the handlers; the record goes to `recordFile`. Installing again moves the record.
  // Throws Zr::ArgumentException for a path too long to keep.
  static void Install(const std::filesystem::path& recordFile);
  // Puts back the handlers that were there before.
  static void Uninstall();
  static bool IsInstalled();

  // The record at `recordFile`, which is removed; nothing when there is none.
  static std::optional<Abstractions::CrashRecord> TakePendingRecord(const std::filesystem::path& recordFile);
};

}  // namespace Kelvora::CrashReporting
