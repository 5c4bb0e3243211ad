#pragma once
// What a crash reporter is told: the first fatal log entry of the run, and the crash record that a
// previous run left behind when it died of a signal or an uncaught exception.
#include <string>

#include <Engine/Log.h>
#include <Zr/Reflection.h>

namespace Kelvora::CrashReporting::Abstractions {

using LogType = Zr::Engine::LogType;

class ICrashReporter {
 public:
  virtual ~ICrashReporter() = default;
  virtual void HandleLog(const std::string& logString, const std::string& stackTrace, LogType type) = 0;
  static void Reflect(Zr::ClassBuilder<ICrashReporter>& c) {
    c.Name("Kelvora.CrashReporting.Abstractions.ICrashReporter").Interface();
  }
};

// A fatal crash of an earlier run, read back from its record.
struct CrashRecord {
  std::string Kind;        // "SIGSEGV", "SIGABRT", ..., or "Exception" for an uncaught exception
  std::string Message;     // what happened ("Segmentation fault at 0x0")
  std::string StackTrace;  // the backtrace, one frame a line
};

class IPreviousCrashReporter {
 public:
  virtual ~IPreviousCrashReporter() = default;
  virtual void HandlePreviousCrash(const CrashRecord& record) = 0;
  static void Reflect(Zr::ClassBuilder<IPreviousCrashReporter>& c) {
    c.Name("Kelvora.CrashReporting.Abstractions.IPreviousCrashReporter").Interface();
  }
};

}  // namespace Kelvora::CrashReporting::Abstractions
