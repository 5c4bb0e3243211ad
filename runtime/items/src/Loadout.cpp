/*
 * Sends a state machine down one of three exits according to the tab chosen in the loadout
 * context. The context is looked up once at initialization and kept in a member, which the entry
 * handler then reads without a null check, so initialization has to succeed first. The state does
 * no other work on entry: it requests an exit or throws. The registry descriptions bind the entry
 * and exit points to the names used for them.
 */
#include "Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h"
#include "ZibbleRaiders/Items/Client/Engine/Loadout/CheckLoadoutSelectedProperty.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::HSM::Loadout {

using UI::Loadout::LoadoutType;

void CheckLoadoutSelectedProperty::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  Kelvora::HSM::IHSMContextProvider* provider = StateBinding()->ContextProvider();
  // The provider is tested first, so a missing one fails with the same exception as a missing
  // context.
  if (!provider || !provider->TryGetContext(m_loadoutContext))
    throw Zr::AssertionFailedException("Unable to retrieve ILoadoutContext");
}

void CheckLoadoutSelectedProperty::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  switch (m_loadoutContext->SelectedTab()) {
    case LoadoutType::Weapon:
      return StateBinding()->RequestExit(m_weapon.get());
    case LoadoutType::Utility:
      return StateBinding()->RequestExit(m_utility.get());
    // The three cosmetic tabs share one exit: Hat and Outfit both leave through m_cosmetics.
    case LoadoutType::Hat:
    case LoadoutType::ShoulderPads:
    case LoadoutType::Outfit:
      return StateBinding()->RequestExit(m_cosmetics.get());
  }
  // Reached only for a value outside the five cases above, each of which returns.
  throw Zr::AssertionFailedException("Unhandled selected tab type!");
}

void CheckLoadoutSelectedProperty::Reflect(Zr::ClassBuilder<CheckLoadoutSelectedProperty>& c) {
  using namespace Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.Loadout.CheckLoadoutSelectedProperty")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Point<&CheckLoadoutSelectedProperty::m_entry>("m_entry", StateInPoint, {"Entry"})
      .Point<&CheckLoadoutSelectedProperty::m_weapon>("m_weapon", StateOutPoint, {"Weapon"})
      .Point<&CheckLoadoutSelectedProperty::m_utility>("m_utility", StateOutPoint, {"Utility"})
      .Point<&CheckLoadoutSelectedProperty::m_cosmetics>("m_cosmetics", StateOutPoint, {"Cosmetics"});
}

}  // namespace ZibbleRaiders::HSM::Loadout

namespace ZibbleRaiders::UI::Loadout {
void LoadoutContext::Reflect(Zr::ClassBuilder<LoadoutContext>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.LoadoutContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Base<ILoadoutContext>();
}
}  // namespace ZibbleRaiders::UI::Loadout
