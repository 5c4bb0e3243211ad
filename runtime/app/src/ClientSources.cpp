/*
 * Answers questions about the player, the inventory, the version and the language by reading the
 * identity client, the item service, the localization and the app's configuration at the moment of
 * the call, so no answers are cached here. The static Progress functions hold the inventory rules,
 * and ClientSources builds its wallet, paying-user and medal reads on them. Changes travel the
 * other way: the constructor subscribes to the three services, and the handlers pass each event on
 * through this object's own delegates. Many reads turn missing data into a neutral value such as
 * 0, an empty string or None, so callers can ask before everything has loaded.
 */
#include "ZibbleRaiders/App/ClientSources.h"

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include <Kelvora/HSM/Runtime/HSM.h>

#include <fmt/format.h>

#include <Engine/Localization.h>
#include <Kelvora/Identity/Client/Engine/EngineIdentityService.h>
#include <ZibbleRaiders/Economy/DealExtensions.h>
#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Economy/ZrUtility.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemComponents.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemImplementers.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <Zr/Log.h>
#include <simkit/Assets.h>

namespace ZibbleRaiders::App {

namespace Id = Kelvora::Identity::Client::Abstractions;
namespace ItemsEngine = Items::Client::Engine;

// --- progress ----------------------------------------------------------------------------------

const std::vector<std::string>& Progress::CharacterClassItemIds() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order is part of the contract.
  static const std::vector<std::string> ids{"item.characterclass.medic", "item.characterclass.assault",
                                            "item.characterclass.scout", "item.characterclass.engineer"};
  return ids;
}

// Not found, found but null, and an exception all come out as 0, so a caller can't tell "none
// owned" from "not loaded yet".
int32_t Progress::Quantity(ItemsEngine::IEngineItemService& items, const std::string& itemId) {
  try {
    ItemsEngine::IItemPtr item;
    return items.TryGetInventoryItem<Items::ItemImplementers::ItemImplementer>(itemId, item) && item
               ? item->Quantity()
               : 0;
  } catch (const Zr::Exception&) {
    // Before the inventory has arrived nothing is owned.
    return 0;
  }
}

// Owning the ticket is the completion flag; its quantity is not looked at. Nothing is caught here,
// unlike in Quantity, so an exception from the item service reaches the caller.
bool Progress::IsPracticeMatchCompleted(ItemsEngine::IEngineItemService& items) {
  ItemsEngine::IItemPtr ticket;
  return items.TryGetInventoryItem<Items::ItemImplementers::ItemImplementer>(PracticeMatchTicket, ticket) &&
         ticket;
}

void Progress::SavePracticeMatchCompletion(ItemsEngine::IEngineItemService& items) {
  // Captures nothing, so it stays valid if the purchase reports back after this function has
  // returned. The failed look-up below uses it too, with status 0.
  auto failed = [](int32_t status, const std::string& error) {
    Zr::LogError(fmt::format("Failed to save tutorial completion: {0} {1}", status, error));
  };
  std::shared_ptr<ItemsEngine::IShopDeal> deal;
  try {
    deal = items.GetDeal(PracticeMatchDeal);
  } catch (const Zr::Exception& e) {
    // The deal is not in the cache: nothing to buy, the flag stays as it is.
    failed(0, e.Message());
    return;
  }
  // Buys one unit under the "default" key. Success needs no handling here, because completion is
  // read from the inventory and not from a flag kept in this class.
  items.PurchaseDeal(
      deal, 1, "default", false, nullptr, [](const auto&) {}, failed);
}

// --- sources -----------------------------------------------------------------------------------

ClientSources::ClientSources(std::shared_ptr<Id::IIdentityService> identity,
                             std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> time,
                             std::shared_ptr<ItemsEngine::IEngineItemService> items,
                             std::shared_ptr<Zr::Engine::Localization> localization,
                             std::shared_ptr<ZrUtility> zrUtility)
    : m_identity(std::move(identity)),
      m_time(std::move(time)),
      m_items(std::move(items)),
      m_localization(std::move(localization)),
      m_zrUtility(std::move(zrUtility)) {
  // Checked before any subscription is made: a constructor that throws gets no destructor call, so
  // handlers bound earlier would be left pointing at a dead object.
  if (!m_zrUtility) throw Zr::ArgumentNullException("zrUtility");
  m_identity->SubscribeSignedIn(Id::EventHandler::Bind<&ClientSources::OnSignedIn>(this));
  m_items->SubscribeInventoryUpdated(
      ItemsEngine::InventoryChangedHandler::Bind<&ClientSources::OnInventoryUpdated>(this));
  // The localization may be null; SelectedLocaleName and the destructor make the same check.
  if (m_localization)
    m_localization->SelectedLocaleChanged +=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&ClientSources::OnLocaleChanged>(this);
}

// Each handler was bound to the raw `this`, so each subscription has to be undone here. The
// delegates are bound anew with the same method and object to match those added; a new
// subscription in the constructor needs its counterpart here.
ClientSources::~ClientSources() {
  m_identity->UnsubscribeSignedIn(Id::EventHandler::Bind<&ClientSources::OnSignedIn>(this));
  m_items->UnsubscribeInventoryUpdated(
      ItemsEngine::InventoryChangedHandler::Bind<&ClientSources::OnInventoryUpdated>(this));
  if (m_localization)
    m_localization->SelectedLocaleChanged -=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&ClientSources::OnLocaleChanged>(this);
}

Analytics::IdentitySnapshot ClientSources::GetIdentity() const {
  const Id::Models::Identity who = m_identity->GetIdentity();
  Analytics::IdentitySnapshot snapshot;
  // Converted by number, so both enumerations must keep the same values in the same order.
  snapshot.Status = static_cast<Analytics::IdentityStatus>(m_identity->ServiceStatus());
  snapshot.UserId = who.UserId;
  snapshot.Username = who.Username;
  // The minimum time means that no creation date is known; the snapshot's field then keeps its
  // initial value instead of a date in the distant past.
  if (who.CreatedAt != Id::Models::UtcTime::min()) snapshot.CreatedAt = who.CreatedAt;
  snapshot.LoginType = Id::ToString(m_identity->GetLoginType());
  return snapshot;
}

std::chrono::system_clock::time_point ClientSources::IdentityTimeNow() const { return m_time->TimeNow(); }

std::string ClientSources::FullVersion() const {
  auto config = Settings::AppConfig::Instance();
  return config ? config->Version + "." + config->BuildVersionCode : std::string();
}

// Filled by position, medals first and tokens second. Both are plain quantities, so a swap would
// still compile.
Analytics::Wallet ClientSources::GetWallet() const {
  return {Progress::Quantity(*m_items, Progress::MayhemMedals),
          Progress::Quantity(*m_items, Progress::ZibbleTokens)};
}

// Holding at least one no-ads ticket is what counts as paying here.
bool ClientSources::IsPayingUser() const { return Progress::Quantity(*m_items, Progress::NoAdsTicket) > 0; }

std::string ClientSources::SelectedLocaleName() const {
  // The list is checked before the selected locale is read; with no localization or no locales the
  // name is empty.
  if (!m_localization || m_localization->AvailableLocales().empty()) return {};
  return m_localization->SelectedLocale().Code;
}

// Passes on the locale's code, the same form that SelectedLocaleName returns.
void ClientSources::OnLocaleChanged(const Zr::Engine::Locale& locale) { m_localeChanged(locale.Code); }

std::optional<std::chrono::system_clock::time_point> ClientSources::TryGetNextDropTime(
    const std::string& name) const {
  Items::Shared::Models::DateTime next{};
  try {
    if (!m_items->TryGetNextDropTime(name, next)) return std::nullopt;
  } catch (const Zr::Exception&) {
    return std::nullopt;
  }
  // The item models' time may tick in a different unit from the system clock, hence the explicit
  // cast.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(next);
}

std::vector<ClientSources::Card> ClientSources::GetLoadoutCards(const std::string& dealIdPrefix,
                                                                const std::string& itemTypePrefix) {
  // Taken once, so all cards of one call are judged at the same moment.
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(m_time->TimeNow());
  std::vector<Card> cards;
  for (const auto& data : Extensions::GetLoadoutCards<Items::ItemImplementers::LoadoutImplementer>(
           *m_items, *m_zrUtility, now, dealIdPrefix, {itemTypePrefix})) {
    Card card;
    card.ItemId = data.Item->ItemId();
    card.State = data.State;
    std::shared_ptr<ISupportedClassesComponent> classes;
    // An item without this component keeps the card's initial class value.
    if (data.Item->TryGetComponent(classes))
      card.SupportedClasses = static_cast<Simulation::Class>(classes->SupportedClasses());
    // A card without a deal keeps its initial price; otherwise the medal price is read under the
    // same "default" key that the practice-match purchase uses.
    if (data.Deal)
      card.MedalPrice = Utils::Extensions::ExtensionMethods::GetMayhemMedalPrice(*data.Deal, "default");
    cards.push_back(std::move(card));
  }
  return cards;
}

int32_t ClientSources::GetMayhemMedals() { return Progress::Quantity(*m_items, Progress::MayhemMedals); }

// Goes from the class item to its configuration component, and from that component's asset id to
// the simulation's class configuration. A miss at any step, or an exception from the engine's
// libraries, gives None.
Simulation::Class ClientSources::ClassOfClassItem(const std::string& classItemId) {
  try {
    auto item = m_items->GetItem<Items::ItemImplementers::CharacterClassConfigImplementer>(classItemId);
    std::shared_ptr<::IClassConfigComponent> component;
    if (!item || !item->TryGetComponent(component)) return Simulation::Class::None;
    const auto* config =
        Settings::SimulationAssets::Configs().Find<Simulation::ClassConfig>(component->ClassConfig().Id);
    return config != nullptr ? config->Class : Simulation::Class::None;
  } catch (const Zr::Exception&) {
    return Simulation::Class::None;
  }
}

}  // namespace ZibbleRaiders::App
