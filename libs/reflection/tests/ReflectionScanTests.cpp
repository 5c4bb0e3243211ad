/*
 * Checks the module scan on a small graph of modules registered once and shared by the tests. Each
 * scan result is compared as an ordered list, so the order of references and of registered classes
 * is part of what is tested. The last test also changes the entry module of the registry, which
 * outlives a single test, and has to put it back.
 */
#include <gtest/gtest.h>

#include "Kelvora/Reflection/Extensions/Reflection.h"

using Kelvora::Reflection::Extensions::Reflection;
using Kelvora::Reflection::Extensions::Whitelist;

namespace Scan {
struct IAction {
  virtual ~IAction() = default;
  virtual void Run() = 0;
  static void Reflect(Zr::ClassBuilder<IAction>& c) { c.Name("Scan.IAction").Interface(); }
};
// Leaves Run pure, so it cannot be created and must not show up among the implementations.
struct AbstractAction : IAction {
  static void Reflect(Zr::ClassBuilder<AbstractAction>& c) { c.Name("Scan.AbstractAction").Base<IAction>(); }
};
// Reaches IAction only through AbstractAction, which makes the search follow more than one step of
// inheritance.
struct Jump : AbstractAction {
  void Run() override {}
  static void Reflect(Zr::ClassBuilder<Jump>& c) { c.Name("Scan.Jump").Base<AbstractAction>(); }
};
struct Fire : IAction {
  void Run() override {}
  static void Reflect(Zr::ClassBuilder<Fire>& c) { c.Name("Scan.Fire").Base<IAction>(); }
};
struct Other {
  static void Reflect(Zr::ClassBuilder<Other>& c) { c.Name("Scan.Other"); }
};

// Keeps the warnings and drops the other levels, since the scan is checked for its warning alone.
struct Recorder : Kelvora::Logging::Abstractions::Logger {
  std::vector<std::string> warnings;
  void Info(const std::string&) override {}
  void Warning(const std::string& m) override { warnings.push_back(m); }
  void Error(const std::string&) override {}
  void Fatal(const std::string&) override {}
  void Debug(const std::string&) override {}
};

// Graph: Game -> [Lib.B, Lib.A, Other.C]; Lib.A -> [Lib.Shared]; Lib.B -> [Lib.Shared]; Other.C -> [Lib.Deep]
struct Modules {
  const Zr::Module* shared;
  const Zr::Module* deep;
  const Zr::Module* a;
  const Zr::Module* b;
  const Zr::Module* c;
  const Zr::Module* game;
};
// The static local builds the graph on the first call, so the names enter the registry once
// however many tests ask for it. A module is defined before those that refer to it, because they
// take its pointer.
const Modules& Get() {
  static Modules m = [] {
    auto& r = Zr::Registry::Instance();
    Modules x{};
    // The full name includes the version part, whereas Name() gives just the text before the
    // comma.
    x.shared = &r.DefineModule("Lib.Shared, Version=1.0", {}, [](Zr::ModuleBuilder& b) {
      b.Class<IAction>().Class<AbstractAction>().Class<Fire>();
    });
    x.deep = &r.DefineModule("Lib.Deep", {}, [](Zr::ModuleBuilder& b) { b.Class<Jump>(); });
    x.a = &r.DefineModule("Lib.A", {x.shared}, {});
    x.b = &r.DefineModule("Lib.B", {x.shared}, {});
    x.c = &r.DefineModule("Other.C", {x.deep}, [](Zr::ModuleBuilder& b) { b.Class<Other>(); });
    // Lib.B is listed before Lib.A, so Lib.Shared is met through Lib.B and comes ahead of Lib.A in
    // the result.
    x.game = &r.DefineModule("Game.Scripts", {x.b, x.a, x.c}, {});
    return x;
  }();
  return m;
}
}  // namespace Scan

using namespace Scan;

TEST(ModuleScan, WalksDepthFirstEachOnceWithWhitelist) {
  const Modules& m = Get();
  struct Case {
    const char* name;
    Whitelist whitelist;
    std::vector<const Zr::Module*> expected;
  };
  const std::vector<Case> cases = {
      {"no whitelist: everything once, shared at its first reference",
       std::nullopt,
       {m.game, m.b, m.shared, m.a, m.c, m.deep}},
      {"root not whitelisted: its whitelisted references still come",
       std::vector<std::string>{"Lib."},
       {m.b, m.shared, m.a}},
      {"module behind a filtered one is not reached", std::vector<std::string>{"Game", "Lib.Deep"}, {m.game}},
      {"empty whitelist passes nothing", std::vector<std::string>{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Reflection::GetAssemblies(*m.game, c.whitelist), c.expected);
  }
  EXPECT_TRUE(Reflection::IsWhiteListed(std::vector<std::string>{"Lib.Shared"}, *m.shared));
  EXPECT_EQ(m.shared->Name(), "Lib.Shared");
}

TEST(ModuleScan, ImplementationsAreConcreteAndInModuleOrder) {
  const Modules& m = Get();
  auto modules = Reflection::GetAssemblies(*m.game);
  auto found = Reflection::GetImplementationsOf<IAction>(modules);
  // Fire comes from Lib.Shared, which the scan reaches before Lib.Deep, the home of Jump.
  EXPECT_EQ(found, (std::vector<Zr::TypeId>{Zr::TypeOf<Fire>(), Zr::TypeOf<Jump>()}));
  EXPECT_TRUE(Reflection::IsImplementationOf(Zr::TypeOf<Jump>(), Zr::TypeOf<IAction>()));
  EXPECT_FALSE(Reflection::IsImplementationOf(Zr::TypeOf<Other>(), Zr::TypeOf<IAction>()));
  // A concrete type qualifies as its own implementation.
  EXPECT_EQ(Reflection::GetImplementationsOf(*m.c, Zr::TypeOf<Other>()),
            std::vector<Zr::TypeId>{Zr::TypeOf<Other>()});
}

TEST(ModuleScan, RunningProgramScanUsesTheEntryModule) {
  const Modules& m = Get();
  Recorder log;
  auto& registry = Zr::Registry::Instance();
  const Zr::Module* before = registry.EntryModule();
  // With no entry module set, the scan falls back to the default script module, which this test
  // program does not define, and so it throws.
  registry.SetEntryModule(nullptr);
  EXPECT_THROW(Reflection::GetAssemblies(std::nullopt, &log), Zr::Exception);
  registry.SetEntryModule(m.a);
  EXPECT_EQ(Reflection::GetAssemblies(std::nullopt, &log), (std::vector<const Zr::Module*>{m.a, m.shared}));
  // An entry passed by the caller wins over the registry's, which is still Lib.A here.
  EXPECT_EQ(Reflection::GetAssemblies(std::nullopt, &log, m.c),
            (std::vector<const Zr::Module*>{m.c, m.deep}));
  EXPECT_EQ(log.warnings.back(), "Failed to get dependency context. Using fallback method.");
  // Restores the shared registry for tests that run afterwards.
  registry.SetEntryModule(before);
}
