/*
 * Carries a login event from the item service to the screen through one shared context.
 * DailyLoginBonusContext keeps the event key and its deals and offers them to the state machine as
 * IDailyLoginBonusContext. CheckDailyLoginBonus and the DailyLoginBonus screen both hold that
 * interface and not the concrete class. The screen keeps one list of DayElement cards, and each
 * card holds a DayState, a set of flags derived from key counts and the ticket. A claim travels
 * back from a card through the callback it was given.
 */
#pragma once
// The daily login event: its day deals found on the server, whether it can be shown and whether
// a day can be claimed, the check state, and what a day card shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/Context/Context.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Utils/HSM/StateMixin.h"

namespace Kelvora::Identity::Client::Engine {
// Declared only, since a shared_ptr member needs no complete type; code that calls into these
// classes must include their own headers.
class IIdentityTime;
}
namespace Kelvora::DependencyInjection {
class IEngine;
}
namespace Zr::Engine {
class Localization;
}

namespace ZibbleRaiders::UI::DailyLoginBonus {

using DealPtr = std::shared_ptr<Items::Client::Engine::IShopDeal>;

class IDailyLoginBonusContext : public Kelvora::HSM::IHSMContext {
 public:
  // No value means no key is set, which is distinct from a key that is an empty string.
  virtual const std::optional<std::string>& EventKey() const = 0;
  virtual void SetEventKey(std::optional<std::string> key) = 0;
  virtual std::optional<std::string> EventName() const = 0;
  virtual std::optional<Items::Shared::Models::DateTime> EndTime() const = 0;
  virtual const std::vector<DealPtr>& Deals() const = 0;
  virtual void SetDeals(std::vector<DealPtr> deals) = 0;
  virtual bool IsAvailable() const = 0;
  virtual bool HasReward() const = 0;
  virtual void Clear() = 0;
  static void Reflect(Zr::ClassBuilder<IDailyLoginBonusContext>& c) {
    c.Name("ZibbleRaiders.UI.DailyLoginBonus.IDailyLoginBonusContext")
        .Interface()
        .Base<Kelvora::HSM::IHSMContext>();
  }
};

// GetData and Use are left out of the interface, so users of the provided context can read or
// replace the data but cannot start a search or swap the services.
class DailyLoginBonusContext final : public Zr::Engine::Behaviour,
                                     public Kelvora::HSM::IHSMContextBinding,
                                     public Kelvora::DependencyInjection::IInject,
                                     public IDailyLoginBonusContext {
 public:
  // Finds the event: the available deals whose id holds "daily.login", in day order.
  void GetData();
  const std::optional<std::string>& EventKey() const override { return m_eventKey; }
  // Replaces the key alone and leaves m_deals as it was, so a caller changing events has to set
  // the deals too.
  void SetEventKey(std::optional<std::string> key) override { m_eventKey = std::move(key); }
  // No field holds the name, the end time, the availability or the reward flag, so these four are
  // worked out when asked for.
  std::optional<std::string> EventName() const override;
  std::optional<Items::Shared::Models::DateTime> EndTime() const override;
  // Refers to the live list: a later SetDeals invalidates iterators and element references taken
  // from it.
  const std::vector<DealPtr>& Deals() const override { return m_deals; }
  // Stores the list in the order given, without calling SortByDay, so the caller decides the order
  // that Deals returns.
  void SetDeals(std::vector<DealPtr> deals) override { m_deals = std::move(deals); }
  bool IsAvailable() const override;
  bool HasReward() const override;
  void Clear() override;
  // Sets both services directly, replacing whatever was held. Neither pointer is checked here.
  void Use(std::shared_ptr<Items::Client::Engine::IEngineItemService> items,
           std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> time) {
    m_itemService = std::move(items);
    m_time = std::move(time);
  }

  // Day deals in day order: by the id without its trailing number, then by that number.
  static void SortByDay(std::vector<DealPtr>& deals);

  // Registered under the interface type, so lookups must ask for IDailyLoginBonusContext. The
  // entry is built from this object's own pointer.
  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<IDailyLoginBonusContext>(), Kelvora::HSM::ContextOf<IDailyLoginBonusContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<DailyLoginBonusContext>& c);

 private:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> m_time;
  std::optional<std::string> m_eventKey;
  std::vector<DealPtr> m_deals;
};

// What one day card shows, from the keys its deal requires (r), the keys held (k) and whether
// today's ticket is held (t).
struct DayState {
  bool TodayOutline = false;
  bool FinalOutline = false;
  bool CheckMark = false;
  bool Lock = false;
  bool ClaimButton = false;
  // Compares all five flags; a field added later joins the comparison by itself.
  bool operator==(const DayState&) const = default;
  // Static and fed with plain values, so the rule can be checked without a card or a world.
  // GetRequiredKeys supplies requiredKeys: for the event key "spring" it looks for
  // "item.key.daily.login.spring".
  static DayState Of(std::int32_t requiredKeys, std::int32_t keyCount, bool hasTicket, bool isFinal);
  // The quantity of "item.key.daily.login." + eventKey the deal's requirements demand; 0 without.
  static std::int32_t GetRequiredKeys(const Items::Client::Engine::IShopDeal& deal,
                                      const std::string& eventKey);
};

class CheckDailyLoginBonus final : public HSM::StateMixin<Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static void Reflect(Zr::ClassBuilder<CheckDailyLoginBonus>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  // The two outcomes of the check are separate exits, so the branch is taken by the state
  // machine's wiring and not by a stored result.
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_true, m_false;
  std::shared_ptr<IDailyLoginBonusContext> m_context;
};

}  // namespace ZibbleRaiders::UI::DailyLoginBonus

namespace ZibbleRaiders::UI::DailyLoginBonus {

// One day of the event.
class DayElement final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_dayText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_rewardText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_todayOutline;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_finalOutline;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_checkMark;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_lock;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_claimButton;

  // Brings together the inputs of DayState: the deal and eventKey fit GetRequiredKeys, while
  // keyCount, hasTicket and isFinal go with its result into DayState::Of.
  void SetData(std::int32_t index, const DealPtr& deal, const std::string& eventKey, bool hasTicket,
               std::int32_t keyCount, bool isFinal, std::function<void()> onClaimed);
  // A card that has not been given data yet reports all five flags as false.
  const DayState& State() const noexcept { return m_state; }
  void Claim() {
    // Calling an empty std::function would throw, so a card without a callback ignores the claim.
    if (m_onClaimed) m_onClaimed();
  }
  static void Reflect(Zr::ClassBuilder<DayElement>& c);

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  DayState m_state;
  // The card owns this callback, so anything it captures by pointer or reference must stay valid
  // for as long as the card may be claimed.
  std::function<void()> m_onClaimed;
};

// The event's days; a claimable day's card chooses its deal and leaves through "Claim".
class DailyLoginBonus final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                              public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_backButtonRoot;
  Zr::Engine::Ref<DayElement> m_dayTemplate;
  float m_finalCardScale = 1.15f;
  const std::vector<Zr::Engine::Ref<DayElement>>& Days() const noexcept { return m_dayElements; }
  void Refresh();
  static void Reflect(Zr::ClassBuilder<DailyLoginBonus>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  // Takes the same path as an explicit Refresh, so both ways of updating the screen stay in step.
  void OnInventoryUpdated() { Refresh(); }
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  // Held by interface, so the screen works with any provider of the event's data.
  std::shared_ptr<IDailyLoginBonusContext> m_context;
  std::shared_ptr<HSM::Store::IPurchasingContext> m_purchasingContext;
  std::vector<Zr::Engine::Ref<DayElement>> m_dayElements;
  bool m_subscribed = false;
};

}  // namespace ZibbleRaiders::UI::DailyLoginBonus
