#pragma once
// The engine's log: every message, warning, error and caught exception goes through here, and
// listeners (crash reporting, the developer console) subscribe to MessageReceived.
#include <Zr/Delegate.h>

#include <exception>
#include <string>

namespace Zr::Engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

struct LogMessage {
  LogType Type = LogType::Log;
  std::string Kind;     // for exceptions: the error's kind ("InvalidOperationException"); else empty
  std::string Message;  // "Kind: message" for exceptions
  std::string Context;  // where it happened ("Update of 'Player'"), may be empty
};

// Kind name of a caught error: the Zr kind, else the demangled type name.
std::string ExceptionKind(const std::exception_ptr& error);
// The error's own message (what()).
std::string ExceptionMessage(const std::exception_ptr& error);

class Logger {
 public:
  Zr::MulticastDelegate<void(const LogMessage&)> MessageReceived;

  void Log(std::string message) { Write({LogType::Log, {}, std::move(message), {}}); }
  void Warning(std::string message) { Write({LogType::Warning, {}, std::move(message), {}}); }
  void Error(std::string message) { Write({LogType::Error, {}, std::move(message), {}}); }
  // Reports a caught error with its kind; `context` says where it was caught.
  void Exception(const std::exception_ptr& error, std::string context = {});

  // Without listeners, errors and warnings go to stderr so nothing is silently lost.
  void Write(const LogMessage& message);

 private:
  bool m_writing = false;
};

// Sends the process-wide Zr::Log messages of every layer into `logger` (composition root).
void RouteZrLog(Logger& logger);

}  // namespace Zr::Engine
