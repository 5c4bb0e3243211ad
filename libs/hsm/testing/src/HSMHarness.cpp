/*
 * Drives a state machine frame by frame on a manual clock and collects what it traces and logs.
 * Both constructors install the hooks first and then obtain a service provider; Start must follow
 * before states can be found, since lookups begin at the runner's instance. Scripted exits and
 * signals resolve a path to a state, take the point from its parent block and pass it to the
 * state's binding. RunScript maps text commands onto the same public methods.
 */
#include "Kelvora/HSM/Testing/HSMHarness.h"

#include <ostream>
#include <sstream>

#include <fmt/format.h>

#include <Zr/Log.h>

#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/Transform.h"
#include "Kelvora/HSM/Runtime/CommonStates/CommonStates.h"
#include "Kelvora/HSM/Runtime/HSM.h"

namespace Kelvora::HSM::Testing {

namespace {
// "Root/A/B" gives three parts and an empty path gives none. A doubled slash produces an empty
// part, while a trailing one adds nothing.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '/')) parts.push_back(part);
  return parts;
}
const char* LevelName(Zr::LogLevel level) {
  switch (level) {
    case Zr::LogLevel::Warning:
      return "warning";
    case Zr::LogLevel::Error:
      return "error";
    case Zr::LogLevel::Assert:
      return "assert";
    case Zr::LogLevel::Exception:
      return "exception";
    default:
      return "info";
  }
}
}  // namespace

// Engine and library modules, log and trace capture, input on the frame loop.
void HSMHarness::Hook() {
  m_input->AttachTo(*m_world);
  Zr::Engine::EngineModule();
  Module();
  // The handler captures this object, which is why the destructor replaces it.
  Zr::SetLogHandler([this](Zr::LogLevel level, std::string_view text) {
    Record(fmt::format("{0}: {1}", LevelName(level), text));
  });
  m_world->Log().MessageReceived += [this](const Zr::Engine::LogMessage& m) {
    // Other message types from the world's log are not recorded.
    if (m.Type == Zr::Engine::LogType::Exception)
      Record(fmt::format("exception: {0} ({1})", m.Message, m.Context));
    else if (m.Type == Zr::Engine::LogType::Error)
      Record("error: " + m.Message);
    else if (m.Type == Zr::Engine::LogType::Warning)
      Record("warning: " + m.Message);
  };
  // Trace lines go to m_trace and the echo without passing through Record, so Logs() does not
  // contain them. An empty point name leaves out the parentheses.
  HSMDiagnostics::SetTraceSink([this](TraceKind kind, const std::string& path, const std::string& point) {
    const char* verb = kind == TraceKind::Enter ? "enter" : kind == TraceKind::Exit ? "exit" : "signal";
    std::string line = std::string(verb) + " " + path;
    if (!point.empty()) line += " (" + point + ")";
    m_trace.push_back(line);
    if (m_echo) *m_echo << line << '\n';
  });
}

HSMHarness::HSMHarness(std::vector<const Zr::Module*> modules, const Configure& configure) {
  // Hooking comes before registration so that messages logged while services are built are
  // captured too.
  Hook();
  // The scan starts from a module that references the library and every given module.
  std::vector<const Zr::Module*> references{&Module()};
  references.insert(references.end(), modules.begin(), modules.end());
  // The counter gives every harness built this way its own module name: HSMHarness0, then
  // HSMHarness1.
  static int next = 0;
  const Zr::Module& root = Zr::Registry::Instance().DefineModule(fmt::format("HSMHarness{0}", next++),
                                                                 references, [](Zr::ModuleBuilder&) {});

  DependencyInjection::EngineServiceCollection services(m_world.get());
  AddHSM(services, &root);
  // Runs after AddHSM, so the callback receives a collection that the library has already been
  // added to.
  if (configure) configure(services);
  m_provider = services.BuildProvider();
  UseHSM(m_provider);
}

// No module is defined and AddHSM is not called here; registering the library's services is up to
// `build`.
HSMHarness::HSMHarness(const BuildProvider& build) {
  Hook();
  m_provider = build(*m_world, *m_input);
  UseHSM(m_provider);
}

// The order matters. The sink goes first, so teardown adds no trace lines. The world and then the
// retired objects go while the provider still exists, as their destructors may need services. The
// log handler goes last, so messages from the teardown can still be recorded.
HSMHarness::~HSMHarness() {
  HSMDiagnostics::SetTraceSink({});
  m_world.reset();
  HSMDiagnostics::CollectRetired();
  m_provider.reset();
  Zr::SetLogHandler({});
}

void HSMHarness::Record(std::string line) {
  // Echoed before the move below, which gives the text away.
  if (m_echo) *m_echo << line << '\n';
  m_logs.push_back(std::move(line));
}

void HSMHarness::SetContentRoot(const std::filesystem::path& root) { m_world->Assets().SetContentRoot(root); }
void HSMHarness::AddText(const std::string& address, std::string text) {
  m_world->Assets().AddText(address, std::move(text));
}

void HSMHarness::Start(const std::string& rootAddress, const std::string& entryPoint) {
  // Loading comes before the host object is created, so a load that throws leaves no
  // half-configured runner behind.
  HSMGraphLoader loader(m_world->Assets());
  auto root = loader.LoadBlock(rootAddress);
  Zr::Engine::GameObject& host = m_world->CreateGameObject("HSMRunner");
  m_runner = &host.AddComponent<StateHandlers::HSMRunner>();
  // The entry point and root must be in place before the tick, because the runner's Start reads
  // both in that frame. The clock is not advanced for it.
  m_runner->m_entryPoint = entryPoint;
  m_runner->SetRoot(root);
  m_world->Tick();
}

// For "Root/A/B", the first part must equal the machine binding's name; A is then looked up in the
// root instance and B in A. A leaf state in the middle of the path, or an unknown child, gives
// null.
IStateBlock* HSMHarness::FindState(const std::string& path) const {
  if (!m_runner || !m_runner->Instance()) return nullptr;
  std::vector<std::string> parts = Split(path);
  if (parts.empty() || parts[0] != m_runner->MachineBinding().Name()) return nullptr;
  IStateBlock* state = m_runner->Instance();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto* block = dynamic_cast<HSMStateBlockBase*>(state);
    if (!block) return nullptr;
    state = block->FindChild(parts[i]).StateHandler;
    if (!state) return nullptr;
  }
  return state;
}

HSMStateBlockBase* HSMHarness::FindBlock(const std::string& path) const {
  return dynamic_cast<HSMStateBlockBase*>(FindState(path));
}

namespace {
// The points a state offered its block.
const ITransitionPointsMap* PointsOf(HSMHarness& harness, const std::string& path, IStateBlock* state) {
  // "Root/A/B" asks block "Root/A" for its child "B". A path without a slash is the root, which
  // has no parent block, so its external points are used.
  auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    auto* root = dynamic_cast<HSMStateBlockBase*>(state);
    return root ? &root->ExternalPoints() : nullptr;
  }
  HSMStateBlockBase* parent = harness.FindBlock(path.substr(0, slash));
  return parent ? parent->FindChild(path.substr(slash + 1)).TransitionPoints : nullptr;
}
}  // namespace

// True means that the request reached the binding, not that a transition took place.
bool HSMHarness::RequestExit(const std::string& statePath, const std::string& point) {
  IStateBlock* state = FindState(statePath);
  if (!state || !state->StateBinding()) return false;
  const ITransitionPointsMap* points = PointsOf(*this, statePath, state);
  if (!points) return false;
  auto it = points->ExitPoints().find(point);
  if (it == points->ExitPoints().end()) return false;
  state->StateBinding()->RequestExit(it->second);
  return true;
}

// Resolves the state as RequestExit does, but searches the signal points.
bool HSMHarness::InvokeSignal(const std::string& statePath, const std::string& point) {
  IStateBlock* state = FindState(statePath);
  if (!state || !state->StateBinding()) return false;
  const ITransitionPointsMap* points = PointsOf(*this, statePath, state);
  if (!points) return false;
  auto it = points->SignalPoints().find(point);
  if (it == points->SignalPoints().end()) return false;
  state->StateBinding()->InvokeSignal(it->second);
  return true;
}

// Calls the binder's handler directly, bypassing the input system. Returning at the first match
// also ends the walk before it could touch binders that the click has changed.
bool HSMHarness::Click(const std::string& binderName) {
  for (auto* button : m_world->FindObjectsOfType<CommonStates::HSMButtonBinder>(true)) {
    if (button->Name() != binderName) continue;
    button->OnButtonClickedEvent();
    return true;
  }
  return false;
}

void HSMHarness::Tick(int frames) {
  for (int i = 0; i < frames; ++i) {
    // Time moves before the tick, so the frame sees the new time. Zero or a negative count runs no
    // frame.
    m_clock.Advance(1.0 / 60.0);
    m_world->Tick();
  }
}

void HSMHarness::Wait(double seconds) {
  // Wait(0.25) runs frames of 0.1, 0.1 and about 0.05 s. The tolerance absorbs rounding: taking
  // 0.1 from 1.0 ten times leaves roughly 1e-16, which would otherwise cost an eleventh frame.
  while (seconds > 1e-9) {
    double step = seconds < 0.1 ? seconds : 0.1;
    m_clock.Advance(step);
    m_world->Tick();
    seconds -= step;
  }
}

std::string HSMHarness::TraceText() const {
  std::string text;
  for (const auto& line : m_trace) text += line + "\n";
  return text;
}

bool HSMHarness::RunScript(const std::string& script, std::string& error) {
  std::istringstream lines(script);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so reported numbers match the script
    // text.
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) continue;
    std::string a, b;
    words >> a;
    // The rest of the line goes into `b`, so point names may contain spaces: "exit Root/A Go Now"
    // asks for "Go Now".
    std::getline(words >> std::ws, b);
    auto fail = [&](const std::string& why) {
      error = fmt::format("line {0}: {1}", number, why);
      return false;
    };
    if (m_echo) *m_echo << "> " << line << '\n';
    try {
      if (command == "start") {
        if (a.empty() || b.empty()) return fail("start <root address> <entry>");
        Start(a, b);
      } else if (command == "exit") {
        if (!RequestExit(a, b)) return fail(fmt::format("no state '{0}' with exit point '{1}'", a, b));
      } else if (command == "signal") {
        if (!InvokeSignal(a, b)) return fail(fmt::format("no state '{0}' with signal point '{1}'", a, b));
      } else if (command == "click") {
        // Puts a name of several words back together with a single space between the first word
        // and the rest.
        std::string name = b.empty() ? a : a + " " + b;
        if (!Click(name)) return fail(fmt::format("no button binder '{0}'", name));
      } else if (command == "tick") {
        // A count that is not a number makes stoi throw, which the catch below reports with its
        // line. A missing count means one frame, whereas "wait" without a number fails.
        Tick(a.empty() ? 1 : std::stoi(a));
      } else if (command == "wait") {
        Wait(std::stod(a));
      } else {
        return fail(fmt::format("unknown command '{0}'", command));
      }
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  // Also reached for an empty script; `error` is left untouched on success.
  return true;
}

}  // namespace Kelvora::HSM::Testing
