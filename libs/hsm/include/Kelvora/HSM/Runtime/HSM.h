#pragma once
// Set-up of the library, the global references it keeps, the graph loader and the trace hook.
//
//   Kelvora::HSM::Module();                       // with the game's modules, at start-up
//   Kelvora::HSM::AddHSM(services, &GameModule()); // every code state class, transient
//   auto provider = services.BuildProvider();
//   Kelvora::HSM::UseHSM(provider);
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kelvora/DependencyInjection/Abstractions/IServiceProvider.h"
#include "Kelvora/HSM/Runtime/HSMStateBlock.h"

namespace Zr::Engine {
class AssetDatabase;
}

namespace Kelvora::HSM {

using DependencyInjection::Abstractions::IServiceCollection;

class StaticReferences {
 public:
  // Full name of every concrete code-state class to the class.
  static std::map<std::string, Zr::TypeId, std::less<>>& StateBlockNameToTypeMap();
};

// The service provider the state machines of one world make their states from: set by UseHSM,
// held weakly (the shell owns the provider), gone with the world.
class HSMServices {
 public:
  explicit HSMServices(Zr::Engine::World&) {}
  std::weak_ptr<IServiceProvider> Provider;
  // The world's provider; InvalidOperationException before UseHSM.
  static std::shared_ptr<IServiceProvider> Of(Zr::Engine::World& world);
};

class Extension {
 public:
  // Module-name prefixes the state scan skips.
  static const std::vector<std::string>& IgnoreAssemblies();
};

// Registers every concrete code-state class reachable from `from` (default: the registry's entry
// module) with the transient lifetime, and fills the name map with exactly those classes.
void AddHSM(IServiceCollection& serviceCollection, const Zr::Module* from = nullptr);
// Hands the built provider to the state machines of its world (the world of its IEngine); a null
// provider is an ArgumentNullException, one without a world an InvalidOperationException.
void UseHSM(std::shared_ptr<IServiceProvider> serviceProvider);

// "Kelvora.HSM": every class of the library.
const Zr::Module& Module();

// Loads state assets by address from the asset database. A block file is JSON (see README.md);
// every error is a FormatException naming the block. Blocks referenced by address are shared
// within one loader.
class HSMGraphLoader {
 public:
  // Blocks (inline or by address) nest at most this deep; deeper is a load error.
  static constexpr int MaxNesting = 64;

  explicit HSMGraphLoader(Zr::Engine::AssetDatabase& assets) : m_assets(assets) {}
  std::shared_ptr<HSMStateBlock> LoadBlock(const std::string& address);
  std::shared_ptr<HSMStateBlock> ParseBlock(const std::string& text, const std::string& name);

 private:
  friend struct GraphParser;
  Zr::Engine::AssetDatabase& m_assets;
  std::map<std::string, std::shared_ptr<HSMStateBlock>, std::less<>> m_loaded;
  std::vector<std::string> m_loading;
  int m_depth = 0;
};

// What blocks report as they route: a child entered or exited, a signal raised.
enum class TraceKind { Enter, Exit, Signal };
using TraceSink = std::function<void(TraceKind kind, const std::string& statePath, const std::string& point)>;
class HSMDiagnostics {
 public:
  // One process-wide sink (tools and tests); empty to stop tracing.
  static void SetTraceSink(TraceSink sink);
  static void Trace(TraceKind kind, const std::string& statePath, const std::string& point);
  // A state entered again while it is still being entered, or while what its exit during its
  // own entry leads to is entered, is an authored cycle. Such chains take no stack; entries
  // nested inside entries (blocks in blocks, signals raised while entering) stop at this depth.
  static constexpr std::size_t MaxRoutingDepth = 256;
  // Drops the states that blocks unloaded; they are kept until no routing is running.
  static void CollectRetired();
};

}  // namespace Kelvora::HSM
