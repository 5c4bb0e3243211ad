/*
 * Passes each log message to one process-wide handler, or prints it to stderr while none is set.
 */
#include "Zr/Log.h"

#include <cstdio>
#include <string>

namespace Zr {

namespace {
LogHandler& Handler() {
  static LogHandler handler;
  return handler;
}
}  // namespace

const char* ToString(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::Debug:
      return "Debug";
    case LogLevel::Info:
      return "Info";
    case LogLevel::Warning:
      return "Warning";
    case LogLevel::Error:
      return "Error";
    case LogLevel::Assert:
      return "Assert";
    case LogLevel::Exception:
      return "Exception";
  }
  return "Log";
}

// An empty handler brings back the stderr output.
void SetLogHandler(LogHandler handler) { Handler() = std::move(handler); }

void Log(LogLevel level, std::string_view message) {
  if (auto& h = Handler()) {
    h(level, message);
    return;
  }
  // A string_view need not end in a zero byte, so the precision limits how much is printed.
  std::fprintf(stderr, "[%s] %.*s\n", ToString(level), static_cast<int>(message.size()), message.data());
}

}  // namespace Zr
