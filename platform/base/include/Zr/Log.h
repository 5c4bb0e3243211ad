#pragma once
// Process-wide log sink. The engine layer installs its handler; the default writes to stderr.
#include <functional>
#include <string_view>

namespace Zr {

enum class LogLevel { Debug, Info, Warning, Error, Assert, Exception };

using LogHandler = std::function<void(LogLevel, std::string_view)>;

// Replaces the handler (an empty handler restores the default). Main thread, at start-up.
void SetLogHandler(LogHandler handler);
void Log(LogLevel level, std::string_view message);
inline void LogInfo(std::string_view message) { Log(LogLevel::Info, message); }
inline void LogWarning(std::string_view message) { Log(LogLevel::Warning, message); }
inline void LogError(std::string_view message) { Log(LogLevel::Error, message); }

const char* ToString(LogLevel level) noexcept;

}  // namespace Zr
