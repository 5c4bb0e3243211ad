#pragma once
// Authored state assets. Every use of an asset in a graph is its own clone, filled by injection.
#include <memory>
#include <string>
#include <utility>

#include "Kelvora/DependencyInjection/IInject.h"
#include "Kelvora/HSM/Runtime/Core.h"

namespace Kelvora::HSM {

// Names of the points a state declares, as the authoring tools see them.
struct PointNames {
  std::vector<std::string> Entries, Exits, Signals;
};

class ScriptableStateActivator : public IStateActivator {
 public:
  ~ScriptableStateActivator() override = default;

  // A clone of this asset, injected, as a state; a clone that is not a state is an
  // InvalidCastException.
  std::shared_ptr<IStateBlock> Instantiate(const std::shared_ptr<IServiceProvider>& services) override;

  // The asset's name (its address or its name in the graph).
  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }

  // The authored serialised fields (JSON text) a clone starts from; set by the graph loader.
  void SetAuthoredFields(std::string json) { m_authoredFields = std::move(json); }
  const std::string& AuthoredFields() const noexcept { return m_authoredFields; }

  // Points beyond the declared point fields that the authored fields create (lint).
  virtual void AddAuthoredPoints(PointNames& /*names*/) const {}

  static void Reflect(Zr::ClassBuilder<ScriptableStateActivator>& c) {
    c.Name("Kelvora.HSM.ScriptableStateActivator").Abstract().NoConstructor();
  }

 protected:
  // A fresh object of the asset's own class with the authored fields applied.
  virtual std::shared_ptr<ScriptableStateActivator> CloneAsset() const;

  // Authoring-tool data, never read at run time.
  std::pair<std::string, std::string> m_customContextPath;

 private:
  std::string m_name;
  std::string m_authoredFields;
};

}  // namespace Kelvora::HSM
