/*
 * Supplies the probe behaviours, a settings record and a fixture that drives a World by hand. A
 * Fixture registers the types with reflection so that templates can name them, empties the journal
 * and collects the world's log messages. A test then calls Frame to advance the manual clock and
 * tick the world, and reads what the probes recorded in their fields or in the journal.
 */
#pragma once
// Small behaviours and a fixture shared by the engine tests.
#include "Engine/Events.h"
#include "Engine/Module.h"
#include "Engine/World.h"

#include <Zr/Reflection.h>

#include <string>
#include <vector>

namespace EngineTests {

// Every callback appends "<name>.<callback>" to one shared journal.
inline std::vector<std::string>& Journal() {
  // A local static of an inline function is one object for the whole program, so test files share
  // this list and it outlives a single test.
  static std::vector<std::string> j;
  return j;
}

class Recorder : public Zr::Engine::Behaviour {
 public:
  std::string Tag;
  // Tag is the only member registered below, so this switch and the counter cannot be set from a
  // template and start afresh in a clone.
  bool ThrowInUpdate = false;
  int Updates = 0;

  static void Reflect(Zr::ClassBuilder<Recorder>& c) {
    c.Name("EngineTests.Recorder").Base<Zr::Engine::Behaviour>().Field<&Recorder::Tag>("Tag");
  }

 protected:
  // An untagged recorder writes under its object's name: "Live.Awake" without a tag, "Btn.Awake"
  // with the tag Btn.
  void Note(const char* what) { Journal().push_back((Tag.empty() ? Name() : Tag) + "." + what); }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    ++Updates;
    Note("Update");
    // Thrown last, so an update that fails has still been counted and noted.
    if (ThrowInUpdate) throw Zr::InvalidOperationException("boom");
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnTransformParentChanged() override { Note("ParentChanged"); }
  void OnApplicationFocus(bool f) override { Note(f ? "Focus" : "Unfocus"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
  void OnLowMemory() override { Note("LowMemory"); }
};

// Holds template-local references.
class Linker : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> Target;
  Zr::Engine::Ref<Recorder> TargetRecorder;
  Zr::Engine::Ref<Zr::Engine::Transform> Self;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> Many;
  int Value = 0;
  glm::vec3 Offset{0.0f};
  bool SawTargetInAwake = false;

  static void Reflect(Zr::ClassBuilder<Linker>& c) {
    c.Name("EngineTests.Linker")
        .Base<Zr::Engine::Behaviour>()
        .Field<&Linker::Target>("Target")
        .Field<&Linker::TargetRecorder>("TargetRecorder")
        .Field<&Linker::Self>("Self")
        .Field<&Linker::Many>("Many")
        .Field<&Linker::Value>("Value")
        .Field<&Linker::Offset>("Offset");
  }

 protected:
  // Records whether references were already resolved when Awake ran. It stays false if fields are
  // filled later.
  void Awake() override { SawTargetInAwake = Target.Alive(); }
};

// A settings object read from content.
struct Settings {
  int Level = 1;
  std::string Title;
  glm::vec2 Size{0.0f};
  static void Reflect(Zr::ClassBuilder<Settings>& c) {
    c.Name("EngineTests.Settings")
        .Field<&Settings::Level>("Level")
        .Field<&Settings::Title>("Title")
        .Field<&Settings::Size>("Size");
  }
};

// A button-like component with authored event lists, and a receiver of the calls.
class Clicker : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::EventList<> OnClick;
  // Carries a string to its listeners, unlike OnClick, so an authored call can receive a value
  // from the event.
  Zr::Engine::EventList<std::string> OnSubmit;
  static void Reflect(Zr::ClassBuilder<Clicker>& c) {
    c.Name("EngineTests.Clicker")
        .Base<Zr::Engine::Behaviour>()
        .Field<&Clicker::OnClick>("OnClick")
        .Field<&Clicker::OnSubmit>("OnSubmit");
  }
};

class Receiver : public Zr::Engine::Behaviour {
 public:
  std::vector<std::string> Calls;
  void Ping() { Calls.push_back("Ping"); }
  void Exit(std::string name) { Calls.push_back("Exit:" + name); }
  static void Reflect(Zr::ClassBuilder<Receiver>& c) {
    c.Name("EngineTests.Receiver")
        .Base<Zr::Engine::Behaviour>()
        .Method<&Receiver::Ping>("Ping")
        .Method<&Receiver::Exit>("Exit");
  }
};

// Runs for each Fixture built, so the same module is defined again and again within one test
// program.
inline void RegisterTestModule() {
  Zr::Engine::EngineModule();
  Zr::Registry::Instance().DefineModule(
      "EngineTests", {&Zr::Engine::EngineModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<Recorder>().Class<Linker>().Class<Settings>().Class<Clicker>().Class<Receiver>();
      });
}

struct Fixture {
  // Declared before World, which takes its address, so the clock is built first and destroyed
  // last.
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  std::vector<Zr::Engine::LogMessage> Logged;

  Fixture() {
    RegisterTestModule();
    // The journal is shared by the whole program, so lines of earlier tests must go. A second
    // Fixture in one test empties it too.
    Journal().clear();
    World.Log().MessageReceived += Zr::Delegate<void(const Zr::Engine::LogMessage&)>(
        [this](const Zr::Engine::LogMessage& m) { Logged.push_back(m); });
  }
  void Frame(double seconds = 1.0 / 60.0) {
    // The clock moves before the tick, so the tick sees the new time.
    Clock.Advance(seconds);
    World.Tick();
  }
};

}  // namespace EngineTests
