/*
 * Supplies the states, contexts and binders that tests wire into graphs, each leaving a trace a
 * test can check. Probe numbers its instances, FakeAnimator and EventSink record the calls they
 * get, CountingScreen counts hooks, and ContextProbe logs the outcome of context lookups that
 * TestContextComponent is built to answer in part. Every type describes itself in a static
 * Reflect, which names it, its bases and the members a graph can reach. TestModule gathers those
 * descriptions into one module that depends on the HSM module.
 */
#pragma once
// Code states, contexts and binders the tests' graphs are made of.
#include <string>

#include <Zr/Log.h>

#include "Kelvora/HSM/Runtime/CommonStates/CommonStates.h"
#include "Kelvora/HSM/Runtime/HSM.h"

namespace HsmTests {

using namespace Kelvora::HSM;
using namespace Kelvora::HSM::Attributes;

// Does nothing by itself; tests drive its exits and signals. Each object has its own serial.
class Probe : public StateHandlers::HSMClassState {
 public:
  // Pre-increment makes the first serial 1. Copies of the counter are never given back, so after
  // three objects a fourth gets 4 even if the others are gone.
  Probe() : m_serial(++Count()) {}
  // Returned by reference, so a test can read the counter or set it back. After Count() = 0 the
  // next Probe has serial 1 again, and serials may then repeat.
  static int& Count() {
    static int count = 0;
    return count;
  }
  int Serial() const noexcept { return m_serial; }
  static void Reflect(Zr::ClassBuilder<Probe>& c) {
    c.Name("HsmTests.Probe")
        .Base<StateHandlers::HSMClassState>()
        .Point<&Probe::m_in>("m_in", StateInPoint, {"In"})
        .Point<&Probe::m_out>("m_out", StateOutPoint, {"Out"})
        .Point<&Probe::m_alt>("m_alt", StateOutPoint, {"Alt"})
        .Point<&Probe::m_sig>("m_sig", StateSignalPoint, {"Sig"});
  }

 private:
  // The constructor leaves all four points null. Reflect ties each one to a kind and a label, so
  // "Out" and "Alt" are two separate exits of the same state.
  std::shared_ptr<IEntryPoint> m_in;
  std::shared_ptr<IExitPoint> m_out;
  std::shared_ptr<IExitPoint> m_alt;
  std::shared_ptr<ISignalPoint> m_sig;
  int m_serial;
};

// Raises "Sig" from its exit hook.
class SignalOnExit : public StateHandlers::HSMClassState {
 public:
  static void Reflect(Zr::ClassBuilder<SignalOnExit>& c) {
    c.Name("HsmTests.SignalOnExit")
        .Base<StateHandlers::HSMClassState>()
        .Point<&SignalOnExit::m_in>("m_in", StateInPoint, {"In"})
        .Point<&SignalOnExit::m_sig>("m_sig", StateSignalPoint, {"Sig"});
  }

 protected:
  // The signal goes out whichever exit point is passed in, while the exit hook is still running.
  // The binding gets a raw pointer; m_sig keeps its share of the ownership.
  void OnStateExit(IExitPoint*) override { StateBinding()->InvokeSignal(m_sig.get()); }

 private:
  std::shared_ptr<IEntryPoint> m_in;
  std::shared_ptr<ISignalPoint> m_sig;
};

// Keeps the point object its constructor made.
class PresetProbe : public StateHandlers::HSMClassState {
 public:
  // Unlike Probe's points, m_in is already set before any graph touches it. Its label "ignored"
  // differs from the registered "In", so a test can tell the preset object from one made for the
  // slot.
  PresetProbe() : m_in(std::make_shared<SimpleExitPoint>("ignored")) {}
  // Public so that a test can compare the pointer itself.
  std::shared_ptr<IEntryPoint> m_in;
  static void Reflect(Zr::ClassBuilder<PresetProbe>& c) {
    c.Name("HsmTests.PresetProbe")
        .Base<StateHandlers::HSMClassState>()
        .Point<&PresetProbe::m_in>("m_in", StateInPoint, {"In"});
  }
};

class ITestContext : public IHSMContext {
 public:
  virtual std::string Id() const = 0;
  static void Reflect(Zr::ClassBuilder<ITestContext>& c) {
    c.Name("HsmTests.ITestContext").Interface().Base<IHSMContext>();
  }
};
// A second context type, which TestContextComponent implements but leaves out of its list, so
// implementing a context and offering it can be tested apart.
class IOtherContext : public IHSMContext {
 public:
  static void Reflect(Zr::ClassBuilder<IOtherContext>& c) {
    c.Name("HsmTests.IOtherContext").Interface().Base<IHSMContext>();
  }
};

// A screen component offering itself under ITestContext only.
class TestContextComponent : public Zr::Engine::Behaviour,
                             public ITestContext,
                             public IOtherContext,
                             public IHSMContextBinding {
 public:
  std::string m_id;
  std::string Id() const override { return m_id; }
  // The component holds a separate IHSMContext base through each of its two context interfaces, so
  // a plain conversion to IHSMContext would be ambiguous. Naming ITestContext picks the one that
  // belongs to the listed type.
  ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<ITestContext>(), ContextOf<ITestContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<TestContextComponent>& c) {
    c.Name("HsmTests.TestContextComponent")
        .Base<Zr::Engine::Behaviour>()
        .Base<ITestContext>()
        .Base<IOtherContext>()
        .Base<IHSMContextBinding>()
        .Field<&TestContextComponent::m_id>("m_id");
  }
};

// Logs what its block offers: "context <id>|none class <found|none> other <found|none>".
class ContextProbe : public StateHandlers::HSMClassState {
 public:
  static void Reflect(Zr::ClassBuilder<ContextProbe>& c) {
    c.Name("HsmTests.ContextProbe")
        .Base<StateHandlers::HSMClassState>()
        .Point<&ContextProbe::m_in>("m_in", StateInPoint, {"In"});
  }

 protected:
  // Asks for three things in turn: the offered interface, the concrete component class and the
  // interface that is not offered. If only the first is found, with id "a" in a block named "S",
  // the line reads "S context a class none other none".
  void OnStateEnter(IEntryPoint*) override {
    IHSMContextProvider* provider = StateBinding()->ContextProvider();
    std::shared_ptr<ITestContext> context;
    std::shared_ptr<TestContextComponent> byClass;
    std::shared_ptr<IOtherContext> other;
    std::string line = StateBinding()->Name() + " context ";
    // Id() is read only when the lookup returned true; otherwise context may still be null.
    line += provider->TryGetContext(context) ? context->Id() : "none";
    line += provider->TryGetContext(byClass) ? " class found" : " class none";
    line += provider->TryGetContext(other) ? " other found" : " other none";
    Zr::LogInfo(line);
  }

 private:
  std::shared_ptr<IEntryPoint> m_in;
};

// An animator binder the test completes by hand.
class FakeAnimator : public HSMBinderBase, public CommonStates::IHSMAnimatorBinder {
 public:
  // The qualified call goes straight to the base version; an unqualified Name() would call this
  // override again without end.
  std::string Name() const override { return HSMBinderBase::Name(); }
  HSMUtils::HSMLogicEvent& OnAnimationCompleted() override { return m_completed; }
  Zr::MulticastDelegate<void(const HSMAnimationEvent&)>& OnHSMAnimationEvent() override { return m_event; }
  // Keeps just the latest request but counts all of them: Play(7, 0) then Play(9, 1) leaves
  // m_plays 2, m_hash 9 and m_layer 1. Completion is not raised here, so the state under test
  // waits until Complete is called.
  void Play(std::int32_t hash, int layer) override {
    ++m_plays;
    m_hash = hash;
    m_layer = layer;
  }
  // Invokes the same event object that OnAnimationCompleted hands out, whether or not Play was
  // called before.
  void Complete() { m_completed.Invoke(); }
  void Raise(const std::string& parameter) { m_event.Invoke(HSMAnimationEvent{parameter}); }
  int m_plays = 0;
  std::int32_t m_hash = 0;
  // Starts at -1 so that a play on layer 0 can be told from no play at all.
  int m_layer = -1;
  static void Reflect(Zr::ClassBuilder<FakeAnimator>& c) {
    c.Name("HsmTests.FakeAnimator").Base<HSMBinderBase>().Base<CommonStates::IHSMAnimatorBinder>();
  }

 private:
  HSMUtils::HSMLogicEvent m_completed;
  Zr::MulticastDelegate<void(const HSMAnimationEvent&)> m_event;
};

// Counts its calls from event lists.
class EventSink : public Zr::Engine::Behaviour {
 public:
  // Holds calls in arrival order: Note("a") then Ping() gives {"a", "ping"}. Note("ping") leaves
  // the same entry as Ping().
  std::vector<std::string> m_calls;
  void Note(const std::string& value) { m_calls.push_back(value); }
  void Ping() { m_calls.push_back("ping"); }
  static void Reflect(Zr::ClassBuilder<EventSink>& c) {
    c.Name("HsmTests.EventSink")
        .Base<Zr::Engine::Behaviour>()
        .Method<&EventSink::Note>("Note")
        .Method<&EventSink::Ping>("Ping");
  }
};

// Screen logic that counts its hooks.
class CountingScreen : public StateHandlers::EngineStateBinding {
 public:
  int m_entered = 0;
  int m_updates = 0;
  static void Reflect(Zr::ClassBuilder<CountingScreen>& c) {
    c.Name("HsmTests.CountingScreen").Base<StateHandlers::EngineStateBinding>();
  }

 protected:
  // Both hooks only count and do not call the base versions.
  void OnStateEntered(IEntryPoint*) override { ++m_entered; }
  void OnStateUpdate() override { ++m_updates; }
};

// The HSM module is obtained while the arguments are evaluated, so it exists before DefineModule
// runs. The list names every class of this header, with the context interfaces ahead of the
// component that derives from them; a new test type needs its own entry here besides its Reflect.
inline const Zr::Module& TestModule() {
  return Zr::Registry::Instance().DefineModule("HsmTests", {&Kelvora::HSM::Module()},
                                               [](Zr::ModuleBuilder& m) {
                                                 m.Class<Probe>()
                                                     .Class<SignalOnExit>()
                                                     .Class<PresetProbe>()
                                                     .Class<ITestContext>()
                                                     .Class<IOtherContext>()
                                                     .Class<TestContextComponent>()
                                                     .Class<ContextProbe>()
                                                     .Class<FakeAnimator>()
                                                     .Class<EventSink>()
                                                     .Class<CountingScreen>();
                                               });
}

}  // namespace HsmTests
