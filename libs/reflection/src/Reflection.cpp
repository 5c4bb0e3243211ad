/*
 * Turns a graph of modules into a flat list and picks from it the concrete classes that fit a
 * type. A scan settles on a root, then recurses through the references while one set of full names
 * is handed down, which removes duplicates and also ends cycles. The class search keeps the order
 * of the module list it is given. The module of the logging base is defined here as well.
 */
#include "Kelvora/Reflection/Extensions/Reflection.h"

#include "Zr/Exceptions.h"

namespace Kelvora::Reflection::Extensions {

bool Reflection::IsWhiteListed(const Whitelist& whitelist, std::string_view fullName) {
  if (!whitelist) return true;
  // An empty list reaches the final false, unlike no whitelist. The comparison is plain text, so
  // the prefix "Lib" passes "Library" too, while a name shorter than the prefix simply compares
  // unequal.
  for (const std::string& prefix : *whitelist)
    if (fullName.substr(0, prefix.size()) == prefix) return true;
  return false;
}

bool Reflection::IsWhiteListed(const Whitelist& whitelist, const Zr::Module& module) {
  return IsWhiteListed(whitelist, module.FullName());
}

std::vector<const Zr::Module*> Reflection::GetAssemblies(const Zr::Module& root, const Whitelist& whitelist) {
  std::vector<const Zr::Module*> result;
  std::unordered_set<std::string> visited;
  if (IsWhiteListed(whitelist, root)) {
    visited.insert(root.FullName());
    result.push_back(&root);
  }
  // Runs even if the root was filtered out, so its whitelisted references are still found.
  auto rest = GetDependencies(root, whitelist, visited);
  result.insert(result.end(), rest.begin(), rest.end());
  return result;
}

std::vector<const Zr::Module*> Reflection::GetDependencies(
    const Zr::Module& module, const Whitelist& whitelist,
    std::unordered_set<std::string>& checkedAssemblies) {
  std::vector<const Zr::Module*> result;
  for (const Zr::Module* reference : module.References()) {
    // The whitelist is asked first, so only passing names enter the set. A filtered module is not
    // descended into, and what lies behind it is found only by another path. Inserting before the
    // recursion is what stops a cycle.
    if (!IsWhiteListed(whitelist, *reference) || !checkedAssemblies.insert(reference->FullName()).second)
      continue;
    result.push_back(reference);
    auto deeper = GetDependencies(*reference, whitelist, checkedAssemblies);
    result.insert(result.end(), deeper.begin(), deeper.end());
  }
  return result;
}

std::vector<const Zr::Module*> Reflection::GetAssemblies(const Whitelist& whitelist,
                                                         Logging::Abstractions::Logger* logger,
                                                         const Zr::Module* entry) {
  // The program carries no list of its runtime libraries, so the scan always starts from the
  // entry module.
  const Zr::Module* root = entry;
  if (!root) root = Zr::Registry::Instance().EntryModule();
  if (!root) root = Zr::Registry::Instance().FindModule(DefaultScriptModuleName);
  if (!root) throw Zr::Exception("Failed to get entry assembly");
  // Reached only with a root in hand, so a failed scan throws without this warning and each
  // successful one logs it.
  if (logger) logger->Warning("Failed to get dependency context. Using fallback method.");
  return GetAssemblies(*root, whitelist);
}

std::vector<Zr::TypeId> Reflection::GetImplementationsOf(const Zr::Module& module, Zr::TypeId type) {
  std::vector<Zr::TypeId> result;
  // An invalid type gives an empty list instead of being dereferenced in the loop.
  if (!type) return result;
  for (Zr::TypeId t : module.Types())
    if (t->IsClass() && !t->IsAbstract() && type->IsAssignableFrom(t)) result.push_back(t);
  return result;
}

std::vector<Zr::TypeId> Reflection::GetImplementationsOf(const std::vector<const Zr::Module*>& modules,
                                                         Zr::TypeId type) {
  std::vector<Zr::TypeId> result;
  for (const Zr::Module* m : modules) {
    auto part = GetImplementationsOf(*m, type);
    result.insert(result.end(), part.begin(), part.end());
  }
  return result;
}

// The candidate comes first and the base second; an invalid base gives false.
bool Reflection::IsImplementationOf(Zr::TypeId type, Zr::TypeId t) {
  return t.IsValid() && t->IsAssignableFrom(type);
}

}  // namespace Kelvora::Reflection::Extensions

namespace Kelvora::Logging::Abstractions {
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule("Kelvora.Logging.Abstractions", {&Zr::BaseModule()},
                                               [](Zr::ModuleBuilder& m) { m.Class<Logger>(); });
}
}  // namespace Kelvora::Logging::Abstractions
