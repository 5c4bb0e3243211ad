#pragma once
// The activator of a code state: the class named by m_typeName, built by the service container.
#include <string>

#include "Kelvora/HSM/Runtime/ScriptableStateActivator.h"

namespace Kelvora::HSM::StateActivators {

class ClassStateActivator final : public ScriptableStateActivator {
 public:
  std::string m_typeName;

  // "Failed to get type for type name '{name}'" when the class is not a registered state.
  std::shared_ptr<IStateBlock> Instantiate(const std::shared_ptr<IServiceProvider>& services) override;

  static void Reflect(Zr::ClassBuilder<ClassStateActivator>& c) {
    c.Name("Kelvora.HSM.StateActivators.ClassStateActivator")
        .Base<ScriptableStateActivator>()
        .Field<&ClassStateActivator::m_typeName>("m_typeName");
  }
};

}  // namespace Kelvora::HSM::StateActivators
