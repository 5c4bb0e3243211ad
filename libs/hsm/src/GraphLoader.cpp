/*
 * Builds state blocks from JSON text, recursing through inline blocks and blocks loaded by
 * address. GraphParser validates strictly and reports each problem with the path of the block
 * concerned, while HSMGraphLoader holds the state shared by nested parsers: finished blocks,
 * addresses being loaded and the current depth. LoadBlock reads the text and hands it to
 * ParseBlock, whose parser may call LoadBlock again for a referenced block.
 */
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <Zr/ReflectionJson.h>

#include "Engine/Assets.h"
#include "Kelvora/HSM/Runtime/HSM.h"
#include "Kelvora/HSM/Runtime/StateActivators/ClassStateActivator.h"
#include "Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h"

namespace Kelvora::HSM {

using json = nlohmann::json;

struct GraphParser {
  HSMGraphLoader& Loader;
  // Grows with inline nesting: a block "Main" whose state "Menu" is inline reports problems as
  // "Main/Menu".
  std::string Block;  // for messages

  // Being noreturn, it lets callers use the checked value straight after the test without an else
  // branch.
  [[noreturn]] void Bad(const std::string& what) const {
    throw Zr::FormatException(fmt::format("State block '{0}': {1}", Block, what));
  }

  // Rejects misspelled members, such as "exit" for "exits", that would otherwise be silently
  // ignored. The value must be an object, which callers check first.
  void OnlyKeys(const json& j, std::initializer_list<const char*> keys, const std::string& where) const {
    for (auto it = j.begin(); it != j.end(); ++it)
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
        Bad(fmt::format("unknown member \"{0}\" in {1}", it.key(), where));
  }

  // A missing optional member gives an empty text, but a member of the wrong type is an error even
  // when it is optional.
  std::string Text(const json& j, const char* key, const std::string& where, bool required = true) const {
    auto it = j.find(key);
    if (it == j.end()) {
      if (required) Bad(fmt::format("{0} needs \"{1}\"", where, key));
      return {};
    }
    if (!it->is_string()) Bad(fmt::format("\"{0}\" of {1} must be a text", key, where));
    return it->get<std::string>();
  }

  std::vector<std::string> Names(const json& j, const char* key) const {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end()) return out;
    if (!it->is_array()) Bad(fmt::format("\"{0}\" must be an array of names", key));
    for (const json& n : *it) {
      if (!n.is_string()) Bad(fmt::format("\"{0}\" must be an array of names", key));
      out.push_back(n.get<std::string>());
    }
    return out;
  }

  // Absent means false. Numbers and texts such as 1 or "true" are rejected, not converted.
  bool Flag(const json& j, const char* key) const {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_boolean()) Bad(fmt::format("\"{0}\" must be true or false", key));
    return it->get<bool>();
  }

  // [{"point": "Exit", "targets": [{"state": "Next", "entry": "In"}]}]; one transition per point.
  std::vector<StateTransitionDefinition> Transitions(const json& j, const char* key,
                                                     const std::string& owner) const {
    std::vector<StateTransitionDefinition> out;
    auto it = j.find(key);
    if (it == j.end()) return out;
    if (!it->is_array()) Bad(fmt::format("\"{0}\" of {1} must be an array", key, owner));
    for (const json& t : *it) {
      const std::string where = fmt::format("a transition of {0}", owner);
      if (!t.is_object()) Bad(where + " must be an object");
      OnlyKeys(t, {"point", "targets"}, where);
      StateTransitionDefinition def;
      def.ExitPoint = Text(t, "point", where);
      // Repeated points are refused so that several destinations are written as several targets of
      // one transition.
      for (const auto& existing : out)
        if (existing.ExitPoint == def.ExitPoint)
          Bad(fmt::format("two transitions for point '{0}' of {1}", def.ExitPoint, owner));
      auto targets = t.find("targets");
      // A transition may omit its targets; it is then kept with an empty list.
      if (targets != t.end()) {
        if (!targets->is_array())
          Bad(fmt::format("\"targets\" of point '{0}' of {1} must be an array", def.ExitPoint, owner));
        for (const json& target : *targets) {
          const std::string tw = fmt::format("a target of point '{0}' of {1}", def.ExitPoint, owner);
          if (!target.is_object()) Bad(tw + " must be an object");
          OnlyKeys(target, {"state", "entry"}, tw);
          def.StateTransitionTargets.push_back({Text(target, "state", tw), Text(target, "entry", tw)});
        }
      }
      out.push_back(std::move(def));
    }
    return out;
  }

  std::shared_ptr<ScriptableStateActivator> Activator(const json& s, const std::string& stateName) const {
    const std::string where = fmt::format("state '{0}'", stateName);
    // Counts the kinds present, so both none (0) and a mixture such as "class" with "block" (2)
    // are refused.
    int kinds = int(s.contains("class")) + int(s.contains("block")) + int(s.contains("inline")) +
                int(s.contains("asset"));
    if (kinds != 1) Bad(where + " needs exactly one of \"class\", \"block\", \"inline\" and \"asset\"");
    if (s.contains("class")) {
      auto activator = std::make_shared<StateActivators::ClassStateActivator>();
      // Only the name is stored here; unlike an asset type, it is not looked up in the registry at
      // this point.
      activator->m_typeName = Text(s, "class", where);
      activator->SetName(activator->m_typeName);
      return activator;
    }
    if (s.contains("block")) return Loader.LoadBlock(Text(s, "block", where));
    if (s.contains("inline")) {
      GraphParser inner{Loader, Block + "/" + stateName};
      return inner.Parse(s["inline"], stateName);
    }
    // An asset state: only concrete leaf-asset classes of the registry can be made from data.
    const std::string typeName = Text(s, "asset", where);
    Zr::TypeId type = Zr::Registry::Instance().FindType(typeName);
    // Checked before anything is created: an unknown, abstract or unrelated type must not reach
    // CreateDefault or the cast below.
    if (!type || !type->IsClass() || type->IsAbstract() ||
        !Zr::TypeOf<StateHandlers::HSMScriptableState>()->IsAssignableFrom(type))
      Bad(fmt::format("{0}: '{1}' is not an asset state class", where, typeName));
    Zr::ObjectPtr object(type->CreateDefault(), type);
    auto asset = object.Cast<ScriptableStateActivator>();
    asset->SetName(stateName);
    if (auto fields = s.find("fields"); fields != s.end()) {
      if (!fields->is_object()) Bad(where + ": \"fields\" must be an object");
      try {
        Zr::Json::Overwrite(type, object.Get(), *fields);
      } catch (const Zr::Exception& e) {
        Bad(fmt::format("{0}: {1}", where, e.Message()));
      }
      // The authored fields are also kept as text, in addition to having been written into the
      // object.
      asset->SetAuthoredFields(fields->dump());
    }
    return asset;
  }

  std::shared_ptr<HSMStateBlock> Parse(const json& j, const std::string& defaultName) const {
    if (!j.is_object()) Bad("a state block must be a JSON object");
    // Inline blocks and block files nest through recursion here and again when routing.
    if (Loader.m_depth >= HSMGraphLoader::MaxNesting)
      Bad(fmt::format("blocks are nested deeper than {0} levels", HSMGraphLoader::MaxNesting));
    ++Loader.m_depth;
    // Lowers the depth on every way out, including exceptions, so a failed block does not use up
    // nesting for the blocks parsed after it.
    struct Leave {
      int& Depth;
      ~Leave() { --Depth; }
    } leave{Loader.m_depth};
    OnlyKeys(j,
             {"name", "entryPoints", "exitPoints", "signalPoints", "deferredLoading", "unloadOnExit",
              "screen", "entryConnections", "states"},
             "the block");
    auto block = std::make_shared<HSMStateBlock>();
    block->SetName(j.contains("name") ? Text(j, "name", "the block") : defaultName);
    block->m_entryPoints = Names(j, "entryPoints");
    block->m_exitPoints = Names(j, "exitPoints");
    block->m_signalPoints = Names(j, "signalPoints");
    block->m_deferredLoading = Flag(j, "deferredLoading");
    block->m_unloadOnExit = Flag(j, "unloadOnExit");
    if (j.contains("screen")) {
      block->m_stateBindingAddress = Text(j, "screen", "the block");
      // The screen is loaded while parsing, and both kinds of failure are turned into an error
      // that names the block and the address.
      try {
        block->m_stateBindingReference =
            Loader.m_assets.Load<Zr::Engine::Template>(block->m_stateBindingAddress);
      } catch (const Zr::Exception& e) {
        Bad(fmt::format("screen '{0}': {1}", block->m_stateBindingAddress, e.Message()));
      } catch (const json::exception&) {
        Bad(fmt::format("screen '{0}': malformed template", block->m_stateBindingAddress));
      }
    }
    block->m_entryPointsConnections = Transitions(j, "entryConnections", "the block's entry points");
    if (auto states = j.find("states"); states != j.end()) {
      if (!states->is_array()) Bad("\"states\" must be an array");
      for (const json& s : *states) {
        if (!s.is_object()) Bad("a state must be an object");
        OnlyKeys(s, {"name", "class", "block", "inline", "asset", "fields", "data", "exits", "signals"},
                 "a state");
        StateDefinition def;
        def.m_uniqueName = Text(s, "name", "a state");
        const std::string owner = fmt::format("state '{0}'", def.m_uniqueName);
        // May recurse into another block, so a nested block is complete before this state's
        // transitions are read.
        def.m_activator = Activator(s, def.m_uniqueName);
        // A text is taken as it stands and anything else is written back as JSON. Both "2.5" and
        // 2.5 therefore give HSMWait the text 2.5, and an object can serve as
        // HSMAnimatorController's state data.
        if (auto data = s.find("data"); data != s.end())
          def.m_instanceData = data->is_string() ? data->get<std::string>() : data->dump();
        def.m_exitTransitions = Transitions(s, "exits", owner);
        def.m_signalTransitions = Transitions(s, "signals", owner);
        block->m_stateDefinitions.push_back(std::move(def));
      }
    }
    return block;
  }
};

// Returns the same block object for repeated requests of an address, so states that refer to it
// share one instance.
std::shared_ptr<HSMStateBlock> HSMGraphLoader::LoadBlock(const std::string& address) {
  if (auto it = m_loaded.find(address); it != m_loaded.end()) return it->second;
  // An address still on the loading stack has been reached from within itself. If A includes B and
  // B includes A, the message reads "A -> B -> A"; without this test the nesting limit would be
  // the only stop.
  if (std::find(m_loading.begin(), m_loading.end(), address) != m_loading.end()) {
    std::string chain;
    for (auto it = std::find(m_loading.begin(), m_loading.end(), address); it != m_loading.end(); ++it)
      chain += *it + " -> ";
    throw Zr::FormatException(fmt::format("State block '{0}' includes itself: {1}{0}", address, chain));
  }
  std::shared_ptr<Zr::Engine::TextAsset> text;
  try {
    text = m_assets.Load<Zr::Engine::TextAsset>(address);
  } catch (const Zr::Exception& e) {
    throw Zr::FormatException(fmt::format("State block '{0}': {1}", address, e.Message()));
  }
  // Pushed only once the text has loaded, so a failed load leaves nothing on the stack.
  m_loading.push_back(address);
  // Removes the address even when parsing throws; otherwise a later attempt would be mistaken for
  // a block that includes itself.
  struct Pop {
    std::vector<std::string>& Stack;
    ~Pop() { Stack.pop_back(); }
  } pop{m_loading};
  auto block = ParseBlock(text->Text(), address);
  // Recorded only after a complete parse, so a block that failed is tried again on the next
  // request.
  m_loaded.emplace(address, block);
  return block;
}

// Parses text already at hand and does not record the result under its name; only LoadBlock does
// that.
std::shared_ptr<HSMStateBlock> HSMGraphLoader::ParseBlock(const std::string& text, const std::string& name) {
  GraphParser parser{*this, name};
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    // Library errors are converted here, so malformed text is reported in the same form as the
    // parser's other errors.
    parser.Bad(std::string("malformed JSON: ") + e.what());
  }
  return parser.Parse(j, name);
}

}  // namespace Kelvora::HSM
