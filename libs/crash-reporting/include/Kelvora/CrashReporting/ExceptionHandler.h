#pragma once
// The crash handler: the first log entry of kind Exception or Assert (an uncaught error of the
// frame-driven code) goes to every crash reporter, every scene object is destroyed and the error
// screen is built from "CrashReporting/Camera", "CrashReporting/EventSystem" and
// "CrashReporting/Root". There is no way back into the game.
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>
#include <Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h>

#include "Kelvora/CrashReporting/Abstractions/ICrashReporter.h"

namespace Zr::Engine {
class World;
}

namespace Kelvora::CrashReporting {

enum class Scope : std::int32_t { AllThreads = 0, MainThread = 1 };

class ExceptionHandler final : public Zr::IDisposable, public std::enable_shared_from_this<ExceptionHandler> {
 public:
  using IMainThreadDispatcher = Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;
  static constexpr const char* CameraAddress = "CrashReporting/Camera";
  static constexpr const char* EventSystemAddress = "CrashReporting/EventSystem";
  static constexpr const char* RootAddress = "CrashReporting/Root";

  // Watches `world`'s log: every thread's entries (AllThreads), or the main thread's only. The
  // constructing thread is the main thread. Call Subscribe once the handler is held by a
  // shared_ptr.
  ExceptionHandler(std::vector<std::shared_ptr<Abstractions::ICrashReporter>> crashReporters, Scope scope,
                   std::shared_ptr<IMainThreadDispatcher> dispatcher, Zr::Engine::World& world);
  void Subscribe();
  void Dispose() override;

  bool HasCrashed() const noexcept { return m_crashed.load() != 0; }
  const std::vector<std::shared_ptr<Abstractions::ICrashReporter>>& CrashReporters() const noexcept {
    return m_crashReporters;
  }

 private:
  void OnLog(const Zr::Engine::LogMessage& message);
  void HandleCrash(const std::string& condition, const std::string& stackTrace, Abstractions::LogType type);

  std::vector<std::shared_ptr<Abstractions::ICrashReporter>> m_crashReporters;
  std::shared_ptr<IMainThreadDispatcher> m_dispatcher;
  std::thread::id m_mainThread;
  std::atomic<int> m_crashed{0};
  Scope m_scope;
  Zr::Engine::World* m_world;
  Zr::Delegate<void(const Zr::Engine::LogMessage&)> m_subscription;
};

struct CrashReportingOptions {
  // Where a fatal signal or an uncaught exception leaves its record; empty installs no native
  // handler.
  std::filesystem::path CrashRecordFile{};
};

class Extension {
 public:
  // Registers nothing: creates the "CrashReportingDispatcher" object with its own dispatcher, one
  // instance of every registered crash reporter class (Kelvora.CrashReporting.Abstractions.
  // ICrashReporter implementations of all modules defined so far), and the handler, kept for the
  // process. Then a crash record of the previous run goes to the reporters that take one, and the
  // native handler is installed. Called first of all registrations.
  static ExceptionHandler& AddCrashReporting(
      DependencyInjection::Abstractions::IServiceCollection& collection, Scope selection,
      Zr::Engine::World& world, const CrashReportingOptions& options = {});
  // The handler of the process, or null before AddCrashReporting.
  static std::shared_ptr<ExceptionHandler> Handler();

 private:
  static std::shared_ptr<ExceptionHandler> s_exceptionHandler;
};

// The module "Kelvora.CrashReporting".
const Zr::Module& Module();

}  // namespace Kelvora::CrashReporting
