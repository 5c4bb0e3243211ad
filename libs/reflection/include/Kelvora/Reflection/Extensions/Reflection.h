#pragma once
// Module scans over the class registry: walk the modules reachable from an entry module, keep
// those whose full name starts with a whitelisted prefix, and list the concrete classes that
// implement a type. Results come as lists in the scan order.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Kelvora/Logging/Abstractions/Logger.h"
#include "Zr/Reflection.h"

namespace Kelvora::Reflection::Extensions {

// Prefixes of module full names; no whitelist at all lets every module pass.
using Whitelist = std::optional<std::vector<std::string>>;

class Reflection {
 public:
  // Full name of the game's script module, the last fallback for the entry module.
  static constexpr std::string_view DefaultScriptModuleName = "ZibbleRaiders";

  static bool IsWhiteListed(const Whitelist& whitelist, std::string_view fullName);
  static bool IsWhiteListed(const Whitelist& whitelist, const Zr::Module& module);

  // The root (when whitelisted) and then, depth first, every whitelisted module reachable from
  // it, each once.
  static std::vector<const Zr::Module*> GetAssemblies(const Zr::Module& root,
                                                      const Whitelist& whitelist = std::nullopt);
  // The recursive part of the scan: the whitelisted references of `module` not yet in
  // `checkedAssemblies`, each followed by its own.
  static std::vector<const Zr::Module*> GetDependencies(const Zr::Module& module, const Whitelist& whitelist,
                                                        std::unordered_set<std::string>& checkedAssemblies);
  // The scan of the running program from `entry`, else the registry's entry module, else the
  // default script module. Throws "Failed to get entry assembly" when there is none.
  static std::vector<const Zr::Module*> GetAssemblies(const Whitelist& whitelist,
                                                      Logging::Abstractions::Logger* logger = nullptr,
                                                      const Zr::Module* entry = nullptr);

  // Classes of the module, in registration order, assignable to `type` and not abstract.
  static std::vector<Zr::TypeId> GetImplementationsOf(const Zr::Module& module, Zr::TypeId type);
  static std::vector<Zr::TypeId> GetImplementationsOf(const std::vector<const Zr::Module*>& modules,
                                                      Zr::TypeId type);
  template <class T>
  static std::vector<Zr::TypeId> GetImplementationsOf(const std::vector<const Zr::Module*>& modules) {
    return GetImplementationsOf(modules, Zr::TypeOf<T>());
  }
  // Whether `t` is assignable from `type`.
  static bool IsImplementationOf(Zr::TypeId type, Zr::TypeId t);
};

}  // namespace Kelvora::Reflection::Extensions
