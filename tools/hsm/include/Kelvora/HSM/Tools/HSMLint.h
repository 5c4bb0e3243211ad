#pragma once
// Checks a set of state graphs: load errors (malformed files, two transitions for one point),
// dangling state and point names, unknown class names, and cycles of states that leave during
// their own entry.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Assets.h"
#include "Kelvora/HSM/Runtime/HSM.h"

namespace Kelvora::HSM::Tools {

class HSMLint {
 public:
  explicit HSMLint(Zr::Engine::AssetDatabase& assets) : m_loader(assets) {}

  // Loads the block at `address` (and what it references) and checks it.
  void LintAddress(const std::string& address);
  // Every issue found so far, "Block 'A': ...", in the order found.
  const std::vector<std::string>& Issues() const noexcept { return m_issues; }

  // Addresses of every graph file ("*.hsm.json") below `root`, sorted.
  static std::vector<std::string> FindGraphs(const std::filesystem::path& root);

 private:
  struct Node {
    const HSMStateBlockBase* Block;
    std::string Entry;
    auto operator<=>(const Node&) const = default;
  };
  void LintBlock(const HSMStateBlockBase& block, const std::string& name);
  bool PointsOf(const ScriptableStateActivator& activator, PointNames& out, std::string& className) const;
  std::set<std::string> ImmediateExits(const ScriptableStateActivator& activator, const std::string& entry);
  std::set<std::string> BlockImmediateExits(const HSMStateBlockBase& block, const std::string& entry);
  void FindCycles(const HSMStateBlockBase& block, const std::string& name);
  void Issue(const std::string& block, const std::string& message);

  HSMGraphLoader m_loader;
  std::vector<std::string> m_issues;
  std::set<std::string> m_seenIssues;
  std::set<const HSMStateBlockBase*> m_linted;
  std::map<Node, std::set<std::string>> m_memo;
  std::set<Node> m_inProgress;
};

}  // namespace Kelvora::HSM::Tools
