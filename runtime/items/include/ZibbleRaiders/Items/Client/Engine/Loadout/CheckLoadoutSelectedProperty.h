#pragma once
// Routes to the weapon, utility or cosmetics screen by the loadout context's selected tab.
#include <memory>

#include "Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h"
#include "ZibbleRaiders/Items/Client/Engine/Loadout/LoadoutContext.h"

namespace ZibbleRaiders::HSM::Loadout {

class CheckLoadoutSelectedProperty final : public Kelvora::HSM::StateHandlers::HSMClassState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckLoadoutSelectedProperty>& c);

 protected:
  // AssertionFailedException "Unable to retrieve ILoadoutContext" without a loadout context above.
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_weapon;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_utility;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_cosmetics;
  std::shared_ptr<UI::Loadout::ILoadoutContext> m_loadoutContext;
};

}  // namespace ZibbleRaiders::HSM::Loadout
