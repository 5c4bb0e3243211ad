/*
 * Turns exceptions and log calls into messages for listeners, with stderr as the way out when
 * nobody listens. Logger::Exception builds its text from ExceptionKind and ExceptionMessage and
 * hands it to Write, and RouteZrLog sends the Zr library's own log through the same Write.
 */
#include "Engine/Log.h"

#include <Zr/Exceptions.h>
#include <Zr/Log.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Zr::Engine {

namespace {
std::string Demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}
}  // namespace

std::string ExceptionKind(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    // An exception_ptr can be inspected only by throwing it again and catching it by type.
    std::rethrow_exception(error);
  } catch (const Zr::Exception& e) {
    return e.KindName();
  } catch (const std::exception& e) {
    return Demangle(typeid(e).name());
  } catch (...) {
    // For thrown values that are no exception class, such as an int, the ABI still knows the type.
    const std::type_info* t = abi::__cxa_current_exception_type();
    return t ? Demangle(t->name()) : "unknown";
  }
}

std::string ExceptionMessage(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

void Logger::Exception(const std::exception_ptr& error, std::string context) {
  LogMessage m;
  m.Type = LogType::Exception;
  m.Kind = ExceptionKind(error);
  m.Message = m.Kind + ": " + ExceptionMessage(error);
  m.Context = std::move(context);
  Write(m);
}

void Logger::Write(const LogMessage& message) {
  // With no listener plain Log messages are dropped and the rest go to stderr, as in "Boom (in
  // Loader)".
  if (MessageReceived.IsEmpty()) {
    if (message.Type != LogType::Log)
      std::fprintf(stderr, "%s%s%s\n", message.Message.c_str(), message.Context.empty() ? "" : " (in ",
                   message.Context.empty() ? "" : (message.Context + ")").c_str());
    return;
  }
  // A listener that logs again must not recurse forever.
  if (m_writing) return;
  m_writing = true;
  try {
    MessageReceived.Invoke(message);
  } catch (...) {
    std::fprintf(stderr, "log listener failed while reporting: %s\n", message.Message.c_str());
  }
  // Also reached after a listener has thrown, because the catch swallows it; left set, the flag
  // would mute later messages.
  m_writing = false;
}

void RouteZrLog(Logger& logger) {
  // The handler holds a reference, so logger must live as long as the handler is installed.
  Zr::SetLogHandler([&logger](Zr::LogLevel level, std::string_view text) {
    LogType type = LogType::Log;
    switch (level) {
      case Zr::LogLevel::Warning:
        type = LogType::Warning;
        break;
      case Zr::LogLevel::Error:
        type = LogType::Error;
        break;
      case Zr::LogLevel::Assert:
        type = LogType::Assert;
        break;
      case Zr::LogLevel::Exception:
        type = LogType::Exception;
        break;
      default:
        break;
    }
    logger.Write({type, {}, std::string(text), {}});
  });
}

}  // namespace Zr::Engine
