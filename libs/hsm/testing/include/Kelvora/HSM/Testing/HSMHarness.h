#pragma once
// A headless host for one state machine: a world on a manual clock with an input system, the
// engine-side container with the state classes registered, a runner on its own object, and a
// trace of every entry, exit and signal. The library's tests, the game's screen tests and the
// runner tool drive graphs through it.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Input.h"
#include "Engine/Time.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h"

namespace Kelvora::HSM::Testing {

class HSMHarness {
 public:
  using Configure = std::function<void(DependencyInjection::IServiceCollection&)>;
  // Builds the root provider over the harness's world and input (the client's composition root,
  // for fixtures that need every module).
  using BuildProvider = std::function<std::shared_ptr<DependencyInjection::EngineServiceProvider>(
      Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input)>;

  // `modules` are registered first and scanned for code states (the library's own always are).
  explicit HSMHarness(std::vector<const Zr::Module*> modules = {}, const Configure& configure = {});
  explicit HSMHarness(const BuildProvider& build);
  ~HSMHarness();
  HSMHarness(const HSMHarness&) = delete;
  HSMHarness& operator=(const HSMHarness&) = delete;

  Zr::Engine::World& World() noexcept { return *m_world; }
  Zr::Engine::ManualClock& Clock() noexcept { return m_clock; }
  // Updated at the start of every frame; queue keys, pointers and touches here.
  Zr::Engine::Input::InputSystem& Input() noexcept { return *m_input; }
  const std::shared_ptr<DependencyInjection::EngineServiceProvider>& Provider() const noexcept {
    return m_provider;
  }
  void SetContentRoot(const std::filesystem::path& root);
  void AddText(const std::string& address, std::string text);

  // Loads the root block, creates the runner and runs the frame in which it starts.
  void Start(const std::string& rootAddress, const std::string& entryPoint);
  StateHandlers::HSMRunner* Runner() const noexcept { return m_runner; }

  // The state at "Root/Child/Grandchild"; null when there is none.
  IStateBlock* FindState(const std::string& path) const;
  HSMStateBlockBase* FindBlock(const std::string& path) const;
  // Scripted requests on behalf of a state; false when the state or point does not exist.
  bool RequestExit(const std::string& statePath, const std::string& point);
  bool InvokeSignal(const std::string& statePath, const std::string& point);
  // Clicks the first button binder of that exact name (inactive ones too); false when none.
  bool Click(const std::string& binderName);
  void Tick(int frames = 1);
  // Advances the clock by `seconds` over frames of at most 0.1 s.
  void Wait(double seconds);

  // "enter Root/A (In)", "exit Root/A (Out)", "exit Root/A" (left with its block), "signal Root/A (S)".
  const std::vector<std::string>& Trace() const noexcept { return m_trace; }
  std::string TraceText() const;
  void ClearTrace() { m_trace.clear(); }
  // "warning: ...", "error: ...", "info: ...", "exception: ..." from the library and the engine.
  const std::vector<std::string>& Logs() const noexcept { return m_logs; }
  void ClearLogs() { m_logs.clear(); }
  // Echo of trace and log lines as they happen (the runner tool).
  void SetEcho(std::ostream* out) { m_echo = out; }

  // Runs a script: one command per line ("#" starts a comment):
  //   start <root address> <entry>   exit <state path> <point>   signal <state path> <point>
  //   click <binder name>            tick [frames]               wait <seconds>
  // Returns false (with the reason in `error`) at the first command that fails.
  bool RunScript(const std::string& script, std::string& error);

 private:
  void Hook();
  void Record(std::string line);
  Zr::Engine::ManualClock m_clock;
  std::unique_ptr<Zr::Engine::World> m_world = std::make_unique<Zr::Engine::World>(&m_clock);
  std::unique_ptr<Zr::Engine::Input::InputSystem> m_input =
      std::make_unique<Zr::Engine::Input::InputSystem>(m_world->Log());
  std::shared_ptr<DependencyInjection::EngineServiceProvider> m_provider;
  StateHandlers::HSMRunner* m_runner = nullptr;
  std::vector<std::string> m_trace;
  std::vector<std::string> m_logs;
  std::ostream* m_echo = nullptr;
};

}  // namespace Kelvora::HSM::Testing
