/*
 * Checks state graphs for names that lead nowhere and for loops of states that exit on entry, and
 * collects the results as text. LintAddress loads a graph and hands it to LintBlock, which
 * recurses into nested blocks, compares targets and transitions with the points that PointsOf
 * reads, and ends with FindCycles. That search asks ImmediateExits what a state does on entry,
 * which in turn relies on BlockImmediateExits for nested blocks. Linted blocks, seen issues and
 * memoised exits are members, so they carry over from one address to the next.
 */
#include "Kelvora/HSM/Tools/HSMLint.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "Kelvora/HSM/Runtime/CommonStates/CommonStates.h"
#include "Kelvora/HSM/Runtime/StateActivators/ClassStateActivator.h"

namespace Kelvora::HSM::Tools {

namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Ready-made states that leave from inside their own entry, with the exits they take.
std::vector<std::string> LeafImmediateExits(Zr::TypeId type) {
  using namespace CommonStates;
  if (!type) return {};
  if (type == Zr::TypeOf<Connector>()) return {"Out"};
  if (type == Zr::TypeOf<HSMMessageState>() || type == Zr::TypeOf<HSMSetActive>() ||
      type == Zr::TypeOf<HSMActionTrigger>())
    return {"Exit"};
  if (type == Zr::TypeOf<HSMSetInteractable>()) return {"exit"};
  // Both outcomes are returned, so a loop through either one is reported, whichever the check
  // would take at run time.
  if (Zr::TypeOf<HSMCheckState>()->IsAssignableFrom(type)) return {"Passed", "Not Passed"};
  return {};
}

// A class activator is resolved through the name it holds, other activators through their own
// dynamic type. A name the map does not have gives a null type, which PointsOf turns into false.
Zr::TypeId ClassOf(const ScriptableStateActivator& activator) {
  if (auto* c = dynamic_cast<const StateActivators::ClassStateActivator*>(&activator)) {
    auto& map = StaticReferences::StateBlockNameToTypeMap();
    auto it = map.find(c->m_typeName);
    return it == map.end() ? Zr::TypeId() : it->second;
  }
  return Zr::Registry::Instance().FindType(typeid(activator));
}

const StateDefinition* FindDefinition(const HSMStateBlockBase& block, const std::string& name) {
  for (const auto& d : block.m_stateDefinitions)
    if (d.m_uniqueName == name) return &d;
  return nullptr;
}

const StateTransitionDefinition* FindTransition(const std::vector<StateTransitionDefinition>& list,
                                                const std::string& point) {
  for (const auto& t : list)
    if (t.ExitPoint == point) return &t;
  return nullptr;
}

}  // namespace

// The whole text, block name included, is the key: a repeat under one block is dropped, the same
// message under another block is kept.
void HSMLint::Issue(const std::string& block, const std::string& message) {
  std::string text = fmt::format("Block '{0}': {1}", block, message);
  if (m_seenIssues.insert(text).second) m_issues.push_back(std::move(text));
}

// Addresses are relative to root with forward slashes, so flows/Menu.hsm.json gives
// flows/Menu.hsm. A root that is no directory gives an empty list.
std::vector<std::string> HSMLint::FindGraphs(const std::filesystem::path& root) {
  std::vector<std::string> addresses;
  if (!std::filesystem::is_directory(root)) return addresses;
  const std::string suffix = ".hsm.json";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
    if (relative.size() > suffix.size() &&
        relative.compare(relative.size() - suffix.size(), suffix.size(), suffix) == 0)
      addresses.push_back(relative.substr(0, relative.size() - 5));  // the address drops ".json"
  }
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

void HSMLint::LintAddress(const std::string& address) {
  std::shared_ptr<HSMStateBlock> block;
  try {
    block = m_loader.LoadBlock(address);
  } catch (const std::exception& e) {
    Issue(address, e.what());
    return;
  }
  LintBlock(*block, address);
}

// Returns false in one case: a class activator whose class name is unknown. Then className holds
// that name for the message and `out` is left as it was.
bool HSMLint::PointsOf(const ScriptableStateActivator& activator, PointNames& out,
                       std::string& className) const {
  if (auto* c = dynamic_cast<const StateActivators::ClassStateActivator*>(&activator)) {
    className = c->m_typeName;
    Zr::TypeId type = ClassOf(activator);
    if (!type) return false;
    out = StateHandlers::Utilities::DeclaredPoints(type);
    return true;
  }
  out = StateHandlers::Utilities::DeclaredPoints(ClassOf(activator));
  activator.AddAuthoredPoints(out);
  return true;
}

// Works in two passes, because a transition may lead to a state defined further down: the first
// collects the children's points and lints nested blocks, the second checks names against them.
void HSMLint::LintBlock(const HSMStateBlockBase& block, const std::string& name) {
  // A block reached twice is linted once, under the name it was first reached by. This also ends
  // the recursion if a block contains itself.
  if (!m_linted.insert(&block).second) return;

  std::map<std::string, PointNames> children;
  // States whose points could not be read. Their point names stay unchecked, so that one unknown
  // class does not bring follow-up issues.
  std::set<std::string> unknown;
  for (const StateDefinition& d : block.m_stateDefinitions) {
    // Targets use 'Parent' for the enclosing block and are tested for it before states are looked
    // up, so a state of that name could not be reached.
    if (d.m_uniqueName == "Parent") Issue(name, "a state may not be named 'Parent'");
    if (children.count(d.m_uniqueName)) Issue(name, fmt::format("two states named '{0}'", d.m_uniqueName));
    if (!d.m_activator) {
      Issue(name, fmt::format("state '{0}' has no activator", d.m_uniqueName));
      unknown.insert(d.m_uniqueName);
      continue;
    }
    PointNames points;
    std::string className;
    if (!PointsOf(*d.m_activator, points, className)) {
      Issue(name, fmt::format("state '{0}' names the unknown class '{1}'", d.m_uniqueName, className));
      unknown.insert(d.m_uniqueName);
    }
    // A state of unknown class is stored too, with empty points, so a target that names it still
    // finds the state.
    children[d.m_uniqueName] = points;
    if (auto* inner = dynamic_cast<const HSMStateBlockBase*>(d.m_activator.get()))
      LintBlock(*inner, inner->Name().empty() ? name + "/" + d.m_uniqueName : inner->Name());
  }

  auto checkTargets = [&](const std::vector<StateTransitionTargetDefinition>& targets,
                          const std::string& from) {
    for (const auto& t : targets) {
      if (t.TargetStateDefinition == "Parent") {
        if (!Has(block.m_exitPoints, t.TargetEntryPoint) && !Has(block.m_signalPoints, t.TargetEntryPoint))
          Issue(name,
                fmt::format("{0} leads to 'Parent' point '{1}', which is not an exit or signal of the block",
                            from, t.TargetEntryPoint));
        continue;
      }
      auto child = children.find(t.TargetStateDefinition);
      if (child == children.end()) {
        Issue(name, fmt::format("{0} leads to the missing state '{1}'", from, t.TargetStateDefinition));
        continue;
      }
      if (!unknown.count(t.TargetStateDefinition) && !Has(child->second.Entries, t.TargetEntryPoint))
        Issue(name, fmt::format("{0} leads to the missing entry point '{1}' of state '{2}'", from,
                                t.TargetEntryPoint, t.TargetStateDefinition));
    }
  };

  for (const auto& c : block.m_entryPointsConnections) {
    // In these connections ExitPoint holds one of the block's own entry points: seen from inside,
    // control comes out of it.
    if (!Has(block.m_entryPoints, c.ExitPoint))
      Issue(name, fmt::format("entry connection of the missing entry point '{0}'", c.ExitPoint));
    checkTargets(c.StateTransitionTargets, fmt::format("entry point '{0}'", c.ExitPoint));
  }
  for (const StateDefinition& d : block.m_stateDefinitions) {
    bool known = !unknown.count(d.m_uniqueName);
    const PointNames& points = children[d.m_uniqueName];
    for (const auto& t : d.m_exitTransitions) {
      if (known && !Has(points.Exits, t.ExitPoint))
        Issue(name, fmt::format("state '{0}' has no exit point '{1}'", d.m_uniqueName, t.ExitPoint));
      checkTargets(t.StateTransitionTargets,
                   fmt::format("exit '{0}' of state '{1}'", t.ExitPoint, d.m_uniqueName));
    }
    for (const auto& t : d.m_signalTransitions) {
      if (known && !Has(points.Signals, t.ExitPoint))
        Issue(name, fmt::format("state '{0}' has no signal point '{1}'", d.m_uniqueName, t.ExitPoint));
      checkTargets(t.StateTransitionTargets,
                   fmt::format("signal '{0}' of state '{1}'", t.ExitPoint, d.m_uniqueName));
    }
  }
  FindCycles(block, name);
}

// For a nested block the exits depend on the entry used; for other states the class alone decides
// and `entry` is ignored.
std::set<std::string> HSMLint::ImmediateExits(const ScriptableStateActivator& activator,
                                              const std::string& entry) {
  if (auto* block = dynamic_cast<const HSMStateBlockBase*>(&activator))
    return BlockImmediateExits(*block, entry);
  auto exits = LeafImmediateExits(ClassOf(activator));
  return {exits.begin(), exits.end()};
}

// The block's exits that entering it through `entry` takes before that entry returns.
std::set<std::string> HSMLint::BlockImmediateExits(const HSMStateBlockBase& block, const std::string& entry) {
  Node key{&block, entry};
  if (auto it = m_memo.find(key); it != m_memo.end()) return it->second;
  // A block entered again through the same entry while its exits are still being worked out adds
  // none. Without this, blocks that contain each other would recurse without end.
  if (!m_inProgress.insert(key).second) return {};
  std::set<std::string> result;
  std::set<std::pair<std::string, std::string>> seen;
  // Example: the entry leads to a Connector whose 'Out' leads to 'Parent' point 'Quit'.
  // ImmediateExits gives Out, its transition is followed, and Quit lands in the result.
  std::function<void(const std::vector<StateTransitionTargetDefinition>&)> follow = [&](const auto& targets) {
    for (const auto& t : targets) {
      if (t.TargetStateDefinition == "Parent") {
        if (Has(block.m_exitPoints, t.TargetEntryPoint)) result.insert(t.TargetEntryPoint);
        continue;
      }
      if (!seen.emplace(t.TargetStateDefinition, t.TargetEntryPoint).second) continue;
      const StateDefinition* d = FindDefinition(block, t.TargetStateDefinition);
      if (!d || !d->m_activator) continue;
      for (const std::string& exit : ImmediateExits(*d->m_activator, t.TargetEntryPoint))
        if (const auto* tr = FindTransition(d->m_exitTransitions, exit)) follow(tr->StateTransitionTargets);
    }
  };
  if (const auto* c = FindTransition(block.m_entryPointsConnections, entry))
    follow(c->StateTransitionTargets);
  m_inProgress.erase(key);
  m_memo[key] = result;
  return result;
}

// Depth-first search over pairs of state and entry. One step follows another when the first state
// takes an exit during its entry and that exit's transition targets the second. A state without
// immediate exits has no successors, so a loop through it is not an issue.
void HSMLint::FindCycles(const HSMStateBlockBase& block, const std::string& name) {
  using Step = std::pair<std::string, std::string>;  // state, entry
  auto successors = [&](const Step& s) {
    std::vector<Step> next;
    const StateDefinition* d = FindDefinition(block, s.first);
    if (!d || !d->m_activator) return next;
    for (const std::string& exit : ImmediateExits(*d->m_activator, s.second))
      if (const auto* tr = FindTransition(d->m_exitTransitions, exit))
        for (const auto& t : tr->StateTransitionTargets)
          if (t.TargetStateDefinition != "Parent")
            next.emplace_back(t.TargetStateDefinition, t.TargetEntryPoint);
    return next;
  };
  // Targets of exit and signal transitions are starts too, since a loop may begin long after the
  // block was entered. The set is ordered, which keeps the reported chain the same from run to
  // run.
  std::set<Step> starts;
  auto collect = [&](const std::vector<StateTransitionDefinition>& list) {
    for (const auto& tr : list)
      for (const auto& t : tr.StateTransitionTargets)
        if (t.TargetStateDefinition != "Parent") starts.emplace(t.TargetStateDefinition, t.TargetEntryPoint);
  };
  collect(block.m_entryPointsConnections);
  for (const auto& d : block.m_stateDefinitions) {
    collect(d.m_exitTransitions);
    collect(d.m_signalTransitions);
  }
  std::set<Step> done;
  std::vector<Step> path;
  std::set<Step> onPath;
  std::function<void(const Step&)> visit = [&](const Step& s) {
    if (onPath.count(s)) {
      auto from = std::find(path.begin(), path.end(), s);
      std::string chain;
      // The chain begins at the repeated step and leaves out the way to it: path First, Ping, Pong
      // with Ping met again gives Ping -> Pong -> Ping.
      for (auto it = from; it != path.end(); ++it) chain += it->first + " (" + it->second + ") -> ";
      Issue(name,
            "cycle of states that exit during their own entry: " + chain + s.first + " (" + s.second + ")");
      return;
    }
    if (done.count(s)) return;
    path.push_back(s);
    onPath.insert(s);
    for (const Step& n : successors(s)) visit(n);
    onPath.erase(s);
    path.pop_back();
    done.insert(s);
  };
  for (const Step& s : starts) visit(s);
}

}  // namespace Kelvora::HSM::Tools
