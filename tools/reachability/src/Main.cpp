// reachability_check <content folder> <allow-list>
//
// Lists every registered code state, screen binding and scene behaviour of the client that no
// shipped graph, screen template or scene names, and fails unless each is on the allow-list with
// a reason. It also fails for an allow-list entry that is used now or names no registered class,
// so the list only ever holds what is really unused.
//
// Allow-list lines: "<full class name> | <reason>"; blank lines and lines starting with '#' are
// skipped.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZibbleRaiders/App/CompositionRoot.h"
#include "Zr/Reflection.h"

namespace fs = std::filesystem;

namespace {

std::string Trim(std::string s) {
  const auto begin = s.find_first_not_of(" \t\r");
  const auto end = s.find_last_not_of(" \t\r");
  return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

// Every string value anywhere in the JSON files of the content: the class names graphs, screen
// templates and scenes refer to.
void CollectStrings(const nlohmann::json& value, std::set<std::string>& out) {
  if (value.is_string())
    out.insert(value.get<std::string>());
  else if (value.is_array() || value.is_object())
    for (const auto& item : value) CollectStrings(item, out);
}

std::set<std::string> NamesInContent(const fs::path& content, int& files) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(content)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) {
      std::cerr << "warning: not JSON: " << entry.path().string() << "\n";
      continue;
    }
    ++files;
    CollectStrings(doc, names);
  }
  return names;
}

struct Entry {
  std::string Reason;
  int Line = 0;
};

std::map<std::string, Entry> ReadAllowList(const fs::path& file, bool& ok) {
  std::map<std::string, Entry> list;
  std::ifstream in(file);
  if (!in) {
    std::cerr << "error: cannot read the allow-list " << file.string() << "\n";
    ok = false;
    return list;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto bar = line.find('|');
    const std::string name = Trim(line.substr(0, bar));
    const std::string reason = bar == std::string::npos ? std::string() : Trim(line.substr(bar + 1));
    if (reason.empty()) {
      std::cerr << file.string() << ":" << number << ": " << name << " has no reason\n";
      ok = false;
    }
    list[name] = {reason, number};
  }
  return list;
}

const char* KindOf(Zr::TypeId type, Zr::TypeId state, Zr::TypeId binder, Zr::TypeId behaviour,
                   Zr::TypeId asset) {
  if (binder && binder->IsAssignableFrom(type)) return "screen binding";
  if (behaviour && behaviour->IsAssignableFrom(type)) return "scene behaviour";
  if (state && state->IsAssignableFrom(type) && !(asset && asset->IsAssignableFrom(type)))
    return "state class";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: reachability_check <content folder> <allow-list>\n";
    return 2;
  }
  const fs::path content = argv[1];
  if (!fs::is_directory(content)) {
    std::cerr << "error: no content folder at " << content.string() << "\n";
    return 2;
  }
  ZibbleRaiders::App::Module();
  const Zr::Registry& registry = Zr::Registry::Instance();
  const Zr::TypeId state = registry.FindType("Kelvora.HSM.IStateBlock");
  const Zr::TypeId binder = registry.FindType("Kelvora.HSM.HSMBinderBase");
  const Zr::TypeId behaviour = registry.FindType("Engine.Behaviour");
  const Zr::TypeId asset = registry.FindType("Kelvora.HSM.ScriptableStateActivator");
  if (!state || !binder || !behaviour) {
    std::cerr << "error: the state machine's or the engine's base classes are not registered\n";
    return 2;
  }

  int files = 0;
  const std::set<std::string> used = NamesInContent(content, files);
  bool ok = true;
  std::map<std::string, Entry> allowed = ReadAllowList(argv[2], ok);

  std::map<std::string, std::string> unused;  // name -> kind and module
  std::set<std::string> registered;
  for (const Zr::Module* module : registry.Modules()) {
    // The engine's own component set is the platform's authoring vocabulary, tested with the
    // engine; the check is about the client's code.
    if (module->FullName() == "Engine") continue;
    for (Zr::TypeId type : module->Types()) {
      if (type->IsAbstract() || type->IsInterface()) continue;
      const char* kind = KindOf(type, state, binder, behaviour, asset);
      if (kind == nullptr) continue;
      registered.insert(type.FullName());
      if (!used.count(type.FullName()))
        unused[type.FullName()] = std::string(kind) + " of " + module->FullName();
    }
  }

  int listed = 0;
  for (const auto& [name, kind] : unused) {
    auto it = allowed.find(name);
    if (it == allowed.end()) {
      std::cerr << "unused " << kind << ": " << name
                << " (no graph, screen template or scene names it; use it or add it to the allow-list with a "
                   "reason)\n";
      ok = false;
    } else {
      ++listed;
      std::cout << "allowed " << kind << ": " << name << " | " << it->second.Reason << "\n";
    }
  }
  for (const auto& [name, entry] : allowed) {
    if (!registered.count(name)) {
      std::cerr << argv[2] << ":" << entry.Line << ": " << name
                << " is not a registered state, binding or behaviour\n";
      ok = false;
    } else if (!unused.count(name)) {
      std::cerr << argv[2] << ":" << entry.Line << ": " << name
                << " is used by the content now: take it off the allow-list\n";
      ok = false;
    }
  }
  std::cout << registered.size() << " states, bindings and behaviours; " << files << " content files; "
            << unused.size() << " unused, " << listed << " of them allowed\n";
  return ok ? 0 : 1;
}
