// Crash handling: the first uncaught error tears the scenes down and builds the error screen; a
// process that dies of a signal or an uncaught exception leaves a record that the next start hands
// on.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "Engine/World.h"
#include "Kelvora/CrashReporting/ExceptionHandler.h"
#include "Kelvora/CrashReporting/NativeCrashHandler.h"
#include "Kelvora/CrashReporting/UI/ErrorModal/ErrorModal.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Zr/Services/Platform/Clipboard.h"

// posix_spawn in RunChild passes this on, so the child runs with the environment of the test
// process.
extern char** environ;

using namespace Kelvora::CrashReporting;
using Kelvora::CrashReporting::UI::ErrorModal::ErrorModal;

namespace {

// Every instance the handler makes writes into these.
struct Seen {
  // Static because the tests never hold the reporter instance. The values outlive a test, so SetUp
  // calls Reset before each one.
  static inline int Logs = 0;
  static inline std::string Condition, StackTrace;
  static inline std::vector<Abstractions::CrashRecord> Records;
  static inline bool Throw = false;
  static void Reset() {
    Logs = 0;
    Condition.clear();
    StackTrace.clear();
    Records.clear();
    Throw = false;
  }
};

// Implements both reporter interfaces, so one class observes live errors through HandleLog and
// records of an earlier process through HandlePreviousCrash.
class RecordingReporter final : public Abstractions::ICrashReporter,
                                public Abstractions::IPreviousCrashReporter {
 public:
  void HandleLog(const std::string& logString, const std::string& stackTrace,
                 Abstractions::LogType) override {
    ++Seen::Logs;
    Seen::Condition = logString;
    Seen::StackTrace = stackTrace;
    // The call is counted and stored before the throw, so a test can still see that the failing
    // reporter was reached.
    if (Seen::Throw) throw std::runtime_error("reporter failed");
  }
  void HandlePreviousCrash(const Abstractions::CrashRecord& record) override {
    Seen::Records.push_back(record);
  }
  static void Reflect(Zr::ClassBuilder<RecordingReporter>& c) {
    c.Name("CrashTest.RecordingReporter")
        .Base<Abstractions::ICrashReporter>()
        .Base<Abstractions::IPreviousCrashReporter>()
        .Constructor<>();
  }
};

// Throws from Update once armed, which lets a test run a clean Tick first and then fail inside the
// engine's own update loop.
class Thrower final : public Zr::Engine::Behaviour {
 public:
  bool Armed = false;
  static void Reflect(Zr::ClassBuilder<Thrower>& c) {
    c.Name("CrashTest.Thrower").Base<Zr::Engine::Behaviour>();
  }

 protected:
  void Update() override {
    if (Armed) throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  }
};

const Zr::Module& TestModule() {
  return Zr::Registry::Instance().DefineModule(
      "CrashTest", {&Module()}, [](Zr::ModuleBuilder& m) { m.Class<RecordingReporter>().Class<Thrower>(); });
}

// Only builds a name and creates nothing. The process id keeps test processes that run at the same
// time from sharing a file.
std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("zr-crash-" + name + "-" + std::to_string(::getpid()));
}

class CrashTest : public ::testing::Test {
 protected:
  Zr::Engine::World world;
  Kelvora::DependencyInjection::ServiceCollection services;

  void SetUp() override {
    Zr::Engine::EngineModule();
    TestModule();
    Seen::Reset();
    world.Assets().SetContentRoot(ZR_CONTENT_DIR);
  }
  // AddCrashReporting can leave a handler and the process-wide signal hooks behind, so both are
  // taken down here before the next test starts.
  void TearDown() override {
    if (auto h = Extension::Handler()) h->Dispose();
    NativeCrashHandler::Uninstall();
  }
  std::size_t RootsNamed(std::string_view name) {
    std::size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& r : world.RootObjects()) n += r->Name() == name;
    return n;
  }
};

TEST_F(CrashTest, TheFirstUncaughtErrorShowsTheErrorScreenInPlaceOfTheGame) {
  ExceptionHandler& handler = Extension::AddCrashReporting(services, Scope::AllThreads, world);
  // The test adds no reporter to `services`; the one expected is the class that TestModule
  // declares.
  ASSERT_EQ(handler.CrashReporters().size(), 1u);
  auto& player = world.CreateGameObject("Player");
  auto& thrower = player.AddComponent<Thrower>();
  world.CreateGameObject("Menu");

  // Sets the lower bound: an Error entry followed by a Tick must not count as a crash, whereas the
  // exception thrown below must.
  world.Log().Error("an error entry is not a crash");
  world.Tick();
  EXPECT_FALSE(handler.HasCrashed());

  thrower.Armed = true;
  world.Tick();
  EXPECT_TRUE(handler.HasCrashed());
  EXPECT_EQ(Seen::Logs, 1);
  EXPECT_EQ(Seen::Condition, "AssertionFailedException: Unable to retrieve IPurchasingContext");
  EXPECT_EQ(Seen::StackTrace, "at Update of 'Player'");
  // The counts are unsigned, so a sum of zero means that each of the three is zero. The game's own
  // objects and the dispatcher are gone, and only the objects of the error screen remain.
  EXPECT_EQ(RootsNamed("Player") + RootsNamed("Menu") + RootsNamed("CrashReportingDispatcher"), 0u);
  EXPECT_EQ(RootsNamed("CrashReportingCamera"), 1u);
  EXPECT_EQ(RootsNamed("CrashReportingEventSystem"), 1u);
  ASSERT_EQ(RootsNamed("CrashReportingRoot"), 1u);

  auto* modal = world.Find("CrashReportingRoot")->GetComponentInChildren<ErrorModal>();
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->Condition(), Seen::Condition);
  EXPECT_EQ(modal->StackTrace(), "at Update of 'Player'");
  EXPECT_EQ(modal->StyleClasses(), std::vector<std::string>{"error-screen"});
  for (const char* part : {"Condition", "Stacktrace", "Copy", "Exit"})
    EXPECT_NE(modal->Part(part), nullptr) << part;

  EXPECT_EQ(modal->Part("Condition")->GetComponent<Zr::Engine::UI::Text>()->GetText(), Seen::Condition);
  EXPECT_EQ(modal->Part("Stacktrace")->GetComponent<Zr::Engine::UI::Text>()->GetText(),
            "at Update of 'Player'");

  // OnClick() returns the button's delegate and the second pair of parentheses invokes it, so the
  // click needs no pointer input.
  modal->Part("Copy")->GetComponent<Zr::Engine::UI::Button>()->OnClick()();
  EXPECT_EQ(Zr::Services::GetClipboardText(), Seen::Condition + ": at Update of 'Player'");
  bool quit = false;
  // The hook is replaced so that the Exit button sets a flag and does not end the test process.
  ErrorModal::QuitApplication() = [&] { quit = true; };
  modal->Part("Exit")->GetComponent<Zr::Engine::UI::Button>()->OnClick()();
  EXPECT_TRUE(quit);
  // The previous lambda refers to the local `quit`, which dies with this test, so it must not stay
  // in the static hook.
  ErrorModal::QuitApplication() = [] { std::exit(0); };

  // A second failure after the screen is up changes nothing.
  world.Log().Exception(std::make_exception_ptr(Zr::InvalidOperationException("again")), "Update of 'X'");
  world.Tick();
  EXPECT_EQ(Seen::Logs, 1);
  EXPECT_EQ(RootsNamed("CrashReportingRoot"), 1u);
}

TEST_F(CrashTest, AnEntryFromAnotherThreadIsHandledOnTheMainThreadAtTheNextDrain) {
  ExceptionHandler& handler = Extension::AddCrashReporting(services, Scope::AllThreads, world);
  Seen::Throw = true;  // a failing reporter stops neither the teardown nor the screen
  std::thread worker([&] {
    world.Log().Write({Zr::Engine::LogType::Assert, {}, "worker assertion", "Refresh"});
  });
  // Joining first makes the order certain: the worker's entry is in before the main thread writes
  // its own.
  worker.join();
  EXPECT_TRUE(handler.HasCrashed());
  // The crash is already marked, but the reporter has not run: handling waits for the main thread.
  EXPECT_EQ(Seen::Logs, 0);
  world.Log().Write({Zr::Engine::LogType::Exception, {}, "main exception", {}});
  world.Tick();
  EXPECT_EQ(Seen::Logs, 1);
  // The worker's entry came first and wins; the later main-thread exception is not reported, so
  // Logs stays at 1.
  EXPECT_EQ(Seen::Condition, "worker assertion");
  EXPECT_EQ(RootsNamed("CrashReportingRoot"), 1u);
}

TEST_F(CrashTest, AMainThreadScopeIgnoresOtherThreads) {
  ExceptionHandler& handler = Extension::AddCrashReporting(services, Scope::MainThread, world);
  // The same kind of entry counts as a crash under Scope::AllThreads; here only the scope and the
  // writing thread decide that it does not.
  std::thread worker([&] { world.Log().Write({Zr::Engine::LogType::Exception, {}, "worker", {}}); });
  worker.join();
  EXPECT_FALSE(handler.HasCrashed());
}

TEST_F(CrashTest, AMissingScreenTemplateStartsNoSecondHandling) {
  // Nothing exists at this path, so the screen's template cannot be loaded. The reporter must
  // still be called once, and no root object is left for the screen.
  world.Assets().SetContentRoot(TempFile("no-content"));
  ExceptionHandler& handler = Extension::AddCrashReporting(services, Scope::AllThreads, world);
  world.Log().Write({Zr::Engine::LogType::Exception, {}, "first", {}});
  world.Log().Write({Zr::Engine::LogType::Exception, {}, "second", {}});
  world.Tick();
  EXPECT_TRUE(handler.HasCrashed());
  EXPECT_EQ(Seen::Logs, 1);
  EXPECT_EQ(RootsNamed("CrashReportingRoot"), 0u);
}

// Runs crash_child and returns how it ended.
int RunChild(const std::filesystem::path& record, const char* mode) {
  // posix_spawn takes non-const char pointers, so the arguments live in local strings whose
  // buffers stay valid for the call.
  std::string program = ZR_CRASH_CHILD, file = record.string(), how = mode;
  char* args[] = {program.data(), file.data(), how.data(), nullptr};
  pid_t pid = 0;
  // Returns -1 when the child could not be started; otherwise the result is a raw wait status, to
  // be read with WIFSIGNALED and WTERMSIG and not as an exit code.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(CrashTest, AChildThatDereferencesNullLeavesARecordThatTheNextStartSends) {
  const auto record = TempFile("segv") / "crash-record.txt";
  // Clears what an earlier run left and also removes the directory, so the child's Install has to
  // create it again.
  std::filesystem::remove_all(record.parent_path());
  const int status = RunChild(record, "null");
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  ASSERT_TRUE(std::filesystem::exists(record));

  // Plays the part of the next start: setting up crash reporting with this file reads the record,
  // hands it to the reporter and installs the hooks in this process.
  Extension::AddCrashReporting(services, Scope::AllThreads, world, {.CrashRecordFile = record});
  ASSERT_EQ(Seen::Records.size(), 1u);
  EXPECT_EQ(Seen::Records[0].Kind, "SIGSEGV");
  // The child stores through a null pointer, so the fault address is zero and WriteHex prints it
  // as 0x0.
  EXPECT_EQ(Seen::Records[0].Message, "Segmentation fault at 0x0");
  EXPECT_FALSE(Seen::Records[0].StackTrace.empty());
  EXPECT_FALSE(std::filesystem::exists(record)) << "a record is sent once";
  EXPECT_TRUE(NativeCrashHandler::IsInstalled());

  // A second start on the same path finds no file, so the reporter gets nothing.
  Seen::Reset();
  Extension::AddCrashReporting(services, Scope::AllThreads, world, {.CrashRecordFile = record});
  EXPECT_TRUE(Seen::Records.empty());
  std::filesystem::remove_all(record.parent_path());
}

TEST_F(CrashTest, AnUncaughtExceptionLeavesItsMessageWithoutSecrets) {
  const auto record = TempFile("throw") / "crash-record.txt";
  std::filesystem::remove_all(record.parent_path());
  const int status = RunChild(record, "throw");
  ASSERT_TRUE(WIFSIGNALED(status));
  // OnTerminate writes the record and then calls abort, so the child dies of SIGABRT although the
  // record's kind is "Exception".
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const auto taken = NativeCrashHandler::TakePendingRecord(record);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Kind, "Exception");
  // The child throws with an email address in its text; OnTerminate puts the exception's kind in
  // front and redacts the address before anything reaches the disk.
  EXPECT_EQ(taken->Message, "InvalidOperationException: Lost the match state of [email]");
  EXPECT_FALSE(NativeCrashHandler::TakePendingRecord(record));
  std::filesystem::remove_all(record.parent_path());
}

}  // namespace
