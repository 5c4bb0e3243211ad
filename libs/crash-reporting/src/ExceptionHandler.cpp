/*
 * Turns the first fatal log entry into a report and an error screen. AddCrashReporting gathers the
 * reporters, subscribes the handler to the world's log and deals with the record of an earlier
 * crash. OnLog then filters entries, lets a single one through and brings it to the main thread,
 * where HandleCrash tells the reporters, clears the scene and builds the screen. The handler must
 * be owned by a shared_ptr before Subscribe, since its callbacks hold it weakly.
 */
#include "Kelvora/CrashReporting/ExceptionHandler.h"

#include <cstdio>

#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/CrashReporting/NativeCrashHandler.h"
#include "Kelvora/CrashReporting/UI/ErrorModal/ErrorModal.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Kelvora/Reflection/Extensions/Reflection.h"

namespace Kelvora::CrashReporting {

using Abstractions::ICrashReporter;
using Abstractions::LogType;

ExceptionHandler::ExceptionHandler(std::vector<std::shared_ptr<ICrashReporter>> crashReporters, Scope scope,
                                   std::shared_ptr<IMainThreadDispatcher> dispatcher,
                                   Zr::Engine::World& world)
    : m_crashReporters(std::move(crashReporters)),
      m_dispatcher(std::move(dispatcher)),
      m_mainThread(std::this_thread::get_id()),
      m_scope(scope),
      m_world(&world) {
  if (!m_dispatcher) throw Zr::ArgumentNullException("dispatcher");
}

// The log keeps only a weak hold: a log entry after the handler is gone finds nothing.
void ExceptionHandler::Subscribe() {
  // A scope outside the two known values subscribes to nothing.
  if (m_scope != Scope::AllThreads && m_scope != Scope::MainThread) return;
  std::weak_ptr<ExceptionHandler> weak = weak_from_this();
  m_subscription =
      Zr::Delegate<void(const Zr::Engine::LogMessage&)>([weak](const Zr::Engine::LogMessage& message) {
        if (auto self = weak.lock()) self->OnLog(message);
      });
  m_world->Log().MessageReceived += m_subscription;
}

// Can be called repeatedly: the subscription is cleared after its removal, so a second call finds
// nothing to take off.
void ExceptionHandler::Dispose() {
  if (m_subscription) m_world->Log().MessageReceived -= m_subscription;
  m_subscription = {};
}

void ExceptionHandler::OnLog(const Zr::Engine::LogMessage& message) {
  if (message.Type != LogType::Exception && message.Type != LogType::Assert) return;
  const bool onMain = std::this_thread::get_id() == m_mainThread;
  // Both filters come before the flag is set. Under MainThread scope, an exception logged by a
  // worker is dropped here and doesn't use up the one crash that gets handled.
  if (m_scope == Scope::MainThread && !onMain) return;
  // exchange returns the old value, so of two threads failing together one reads 0 and goes on,
  // while the other reads 1 and leaves.
  if (m_crashed.exchange(1) != 0) return;
  Dispose();
  // Copied because the dispatched action below can run after `message` is gone.
  const std::string condition = message.Message;
  const std::string stackTrace = message.Context.empty() ? std::string() : "at " + message.Context;
  if (onMain) {
    HandleCrash(condition, stackTrace, message.Type);
    return;
  }
  // Scene objects are destroyed and created in HandleCrash, so a worker's crash waits for the
  // dispatcher to run it on the main thread.
  std::weak_ptr<ExceptionHandler> weak = weak_from_this();
  m_dispatcher->Dispatch([weak, condition, stackTrace, type = message.Type] {
    if (auto self = weak.lock()) self->HandleCrash(condition, stackTrace, type);
  });
}

void ExceptionHandler::HandleCrash(const std::string& condition, const std::string& stackTrace,
                                   LogType type) {
  for (const auto& reporter : m_crashReporters) {
    // Each reporter has its own try block, so one that throws keeps neither the next reporter nor
    // the error screen from its turn.
    try {
      if (reporter) reporter->HandleLog(condition, stackTrace, type);
    } catch (...) {}
  }

  Zr::Engine::World& world = *m_world;
  // Iterates over a copy, because Destroy changes the world's objects during the loop.
  const auto roots = world.RootObjects();
  for (const auto& root : roots) {
    try {
      world.Destroy(*root);
    } catch (...) {}
  }

  // The handler no longer listens, so a failing screen starts no second handling; it still reaches
  // the error stream, since this runs while the log is busy with the crash entry.
  try {
    auto& assets = world.Assets();
    world.Instantiate(*assets.Load<Zr::Engine::Template>(CameraAddress));
    world.Instantiate(*assets.Load<Zr::Engine::Template>(EventSystemAddress));
    Zr::Engine::GameObject& root = world.Instantiate(*assets.Load<Zr::Engine::Template>(RootAddress));
    auto* modal = root.GetComponentInChildren<UI::ErrorModal::ErrorModal>(true);
    if (!modal) throw Zr::InvalidOperationException("The error screen has no ErrorModal");
    // The modal keeps these texts itself, so they show up even if it wakes only later.
    modal->SetCondition(condition);
    modal->SetStackTrace(stackTrace);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The error screen could not be built: %s\n", e.what());
  }
}

std::shared_ptr<ExceptionHandler> Extension::s_exceptionHandler;

ExceptionHandler& Extension::AddCrashReporting(DependencyInjection::Abstractions::IServiceCollection&,
                                               Scope selection, Zr::Engine::World& world,
                                               const CrashReportingOptions& options) {
  Zr::Engine::GameObject& object = world.CreateGameObject("CrashReportingDispatcher");
  auto& dispatcher = object.AddComponent<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();

  std::vector<std::shared_ptr<ICrashReporter>> reporters;
  const auto& modules = Zr::Registry::Instance().Modules();
  for (Zr::TypeId type : Reflection::Extensions::Reflection::GetImplementationsOf<ICrashReporter>(modules)) {
    // Reporters are created without arguments, so a class that has no parameterless constructor is
    // skipped.
    if (!type->Constructor() || !type->Constructor()->Parameters.empty()) continue;
    reporters.push_back(Zr::ObjectPtr(type->CreateDefault(), type).Cast<ICrashReporter>());
  }

  // On a repeated call the earlier handler stops listening first, otherwise one crash would be
  // handled by both.
  if (s_exceptionHandler) s_exceptionHandler->Dispose();
  // The handler gets a copy of `reporters`, as the list is needed again below for the earlier
  // crash.
  s_exceptionHandler = std::make_shared<ExceptionHandler>(
      reporters, selection,
      std::static_pointer_cast<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>(
          dispatcher.shared_from_this()),
      world);
  s_exceptionHandler->Subscribe();

  if (!options.CrashRecordFile.empty()) {
    // Read before Install points the native handler at the same file. Taking the record also
    // removes it, so a crash is reported on one start only.
    if (auto record = NativeCrashHandler::TakePendingRecord(options.CrashRecordFile)) {
      for (const auto& reporter : reporters) {
        // The list holds ICrashReporter pointers, so the cast finds those whose class also
        // implements IPreviousCrashReporter. The others are passed over.
        auto* previous = dynamic_cast<Abstractions::IPreviousCrashReporter*>(reporter.get());
        if (!previous) continue;
        try {
          previous->HandlePreviousCrash(*record);
        } catch (...) {}
      }
    }
    NativeCrashHandler::Install(options.CrashRecordFile);
  }
  return *s_exceptionHandler;
}

std::shared_ptr<ExceptionHandler> Extension::Handler() { return s_exceptionHandler; }

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.CrashReporting",
      {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &Kelvora::Engine::MainThreadDispatcher::Module()},
      [](Zr::ModuleBuilder& m) {
        m.Class<ICrashReporter>()
            .Class<Abstractions::IPreviousCrashReporter>()
            .Class<UI::ErrorModal::ErrorModal>();
      });
}

}  // namespace Kelvora::CrashReporting
