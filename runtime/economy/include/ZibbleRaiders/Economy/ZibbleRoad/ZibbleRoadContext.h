#pragma once
// The road screens' selection: the block and the choice the player is looking at. Offered to the
// states below the screen as the context of its own type.
// The state-machine headers first: they name the engine as "Engine::" from inside Kelvora.
#include "Kelvora/HSM/Runtime/Context/Context.h"
#include "Kelvora/HSM/Runtime/Core.h"

#include "Engine/GameObject.h"
#include "ZibbleRaiders/Economy/Progression.h"

namespace ZibbleRaiders::UI::ZibbleRoad {

class ZibbleRoadContext final : public Zr::Engine::Behaviour,
                                public Kelvora::HSM::IHSMContextBinding,
                                public Kelvora::HSM::IHSMContext {
 public:
  const UserZibbleRoadBlock& SelectedBlock() const noexcept { return m_selectedBlock; }
  void SetSelectedBlock(UserZibbleRoadBlock block) { m_selectedBlock = std::move(block); }
  const ZibbleRoadChoice& SelectedChoice() const noexcept { return m_selectedChoice; }
  void SetSelectedChoice(ZibbleRoadChoice choice) { m_selectedChoice = std::move(choice); }

  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<ZibbleRoadContext>(), Kelvora::HSM::ContextOf<ZibbleRoadContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<ZibbleRoadContext>& c);

 private:
  UserZibbleRoadBlock m_selectedBlock;
  ZibbleRoadChoice m_selectedChoice;
};

}  // namespace ZibbleRaiders::UI::ZibbleRoad
