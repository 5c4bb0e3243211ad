#pragma once
// The loadout screens' shared context: the class shown, the tab shown and the card chosen for a
// purchase or claim.
#include <cstdint>
#include <memory>

// The state-machine headers first: they name the engine as "Engine::" from inside namespace
// Kelvora, which Kelvora::Engine (the entity store) would take over.
#include "Kelvora/HSM/Runtime/Context/Context.h"
#include "Kelvora/HSM/Runtime/Core.h"

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "ZibbleRaiders/Items/Client/Engine/IItem.h"

namespace ZibbleRaiders::UI::Loadout {

// The loadout tabs and the slot kinds of the new-item badges.
enum class LoadoutType : std::int32_t { Weapon = 0, Utility = 1, Hat = 2, ShoulderPads = 3, Outfit = 4 };

class ILoadoutContext : public Kelvora::HSM::IHSMContext {
 public:
  virtual Items::Client::Engine::IItemPtr SelectedClassItem() const = 0;
  virtual void SetSelectedClassItem(Items::Client::Engine::IItemPtr item) = 0;
  virtual LoadoutType SelectedTab() const = 0;
  virtual void SetSelectedTab(LoadoutType tab) = 0;
  // The loadout card (a behaviour of the loadout screens) chosen for a purchase or claim.
  virtual Zr::Engine::Ref<Zr::Engine::Behaviour> SelectedCard() const = 0;
  virtual void SetSelectedCard(Zr::Engine::Ref<Zr::Engine::Behaviour> card) = 0;
  static void Reflect(Zr::ClassBuilder<ILoadoutContext>& c) {
    c.Name("ZibbleRaiders.UI.Loadout.ILoadoutContext").Interface().Base<Kelvora::HSM::IHSMContext>();
  }
};

class LoadoutContext final : public Zr::Engine::Behaviour,
                             public Kelvora::HSM::IHSMContextBinding,
                             public ILoadoutContext {
 public:
  Items::Client::Engine::IItemPtr SelectedClassItem() const override { return m_selectedClassItem; }
  void SetSelectedClassItem(Items::Client::Engine::IItemPtr item) override {
    m_selectedClassItem = std::move(item);
  }
  LoadoutType SelectedTab() const override { return m_selectedTab; }
  void SetSelectedTab(LoadoutType tab) override { m_selectedTab = tab; }
  Zr::Engine::Ref<Zr::Engine::Behaviour> SelectedCard() const override { return m_selectedCard; }
  void SetSelectedCard(Zr::Engine::Ref<Zr::Engine::Behaviour> card) override { m_selectedCard = card; }

  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<ILoadoutContext>(), Kelvora::HSM::ContextOf<ILoadoutContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<LoadoutContext>& c);

 private:
  Items::Client::Engine::IItemPtr m_selectedClassItem;
  LoadoutType m_selectedTab = LoadoutType::Hat;
  Zr::Engine::Ref<Zr::Engine::Behaviour> m_selectedCard;
};

}  // namespace ZibbleRaiders::UI::Loadout
