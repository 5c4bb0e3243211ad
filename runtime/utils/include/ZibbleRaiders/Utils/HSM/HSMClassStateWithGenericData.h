#pragma once
// The game's base for code states configured by a JSON object in their instance data.
#include <string>

#include "Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h"
#include "ZibbleRaiders/Utils/SerializationUtility.h"

namespace ZibbleRaiders {

class HSMClassStateWithGenericData : public Kelvora::HSM::StateHandlers::HSMClassStateWithData {
 public:
  // The instance data's members overwrite the derived class's serialised fields of the same
  // names; fields it does not name keep the values the constructor gave them.
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* /*rootObject*/) override {
    Utils::SerializationUtility::Deserialize(instanceData, this);
  }

  static void Reflect(Zr::ClassBuilder<HSMClassStateWithGenericData>& c) {
    c.Name("ZibbleRaiders.HSMClassStateWithGenericData")
        .Base<Kelvora::HSM::StateHandlers::HSMClassStateWithData>()
        .Abstract();
  }
};

// "ZibbleRaiders.HSM": the game's state bases.
const Zr::Module& HSMModule();

}  // namespace ZibbleRaiders
