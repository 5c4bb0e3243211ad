#pragma once
// What telemetry, the reminders and new-item tracking read of the identity client, the item
// service and the economy's rules, and the few progress rules of the inventory the shell needs:
// the practice-match ticket and its deal, the wallet and the class items. Main thread.
#include <memory>
#include <string>
#include <vector>

#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <ZibbleRaiders/Analytics/TelemetrySources.h>
#include <ZibbleRaiders/PushNotifications/LocalPushNotifications.h>
#include <ZibbleRaiders/Settings/NewItemSettings.h>
#include <Zr/Delegate.h>

namespace Zr::Engine {
class Localization;
struct Locale;
}  // namespace Zr::Engine
namespace Kelvora::Identity::Client::Engine {
class IIdentityTime;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders {
class ZrUtility;
}

namespace ZibbleRaiders::App {

// The inventory reads of the economy rules that the shell and the room connection ask for.
struct Progress {
  static constexpr const char* PracticeMatchTicket = "item.ticket.tutorial.botmatch";
  static constexpr const char* PracticeMatchDeal = "deal.tutorial.botmatch";
  static constexpr const char* MayhemMedals = "item.currency.battlebond";
  static constexpr const char* ZibbleTokens = "item.currency.zibbletoken";
  static constexpr const char* NoAdsTicket = "item.ticket.noads";

  // "item.characterclass.medic", "...assault", "...scout", "...engineer", in that order.
  static const std::vector<std::string>& CharacterClassItemIds();
  // The owned quantity; 0 when not owned or before the inventory is there.
  static int32_t Quantity(Items::Client::Engine::IEngineItemService& items, const std::string& itemId);
  static bool IsPracticeMatchCompleted(Items::Client::Engine::IEngineItemService& items);
  // Buys the practice match's deal once; a failure is logged, nothing is retried.
  static void SavePracticeMatchCompletion(Items::Client::Engine::IEngineItemService& items);
};

class ClientSources final : public Analytics::ITelemetrySources,
                            public PushNotifications::INotificationSources,
                            public Settings::INewItemSource {
 public:
  ClientSources(std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> identity,
                std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> time,
                std::shared_ptr<Items::Client::Engine::IEngineItemService> items,
                std::shared_ptr<Zr::Engine::Localization> localization, std::shared_ptr<ZrUtility> zrUtility);
  ~ClientSources() override;
  ClientSources(const ClientSources&) = delete;
  ClientSources& operator=(const ClientSources&) = delete;

  // ITelemetrySources
  Analytics::IdentitySnapshot GetIdentity() const override;
  std::chrono::system_clock::time_point IdentityTimeNow() const override;
  std::string FullVersion() const override;
  Analytics::Wallet GetWallet() const override;
  bool IsPayingUser() const override;
  std::string SelectedLocaleName() const override;
  Zr::MulticastDelegate<void()>& InventoryUpdated() override { return m_inventoryUpdated; }
  Zr::MulticastDelegate<void()>& SignedIn() override { return m_signedIn; }
  Zr::MulticastDelegate<void(const std::string&)>& SelectedLocaleChanged() override {
    return m_localeChanged;
  }

  // INotificationSources
  std::optional<std::chrono::system_clock::time_point> TryGetNextDropTime(
      const std::string& name) const override;
  // The daily login bonus is not built: none is collected.
  bool HasCollectedAllDailyRewards() const override { return false; }

  // INewItemSource
  // The economy's loadout cards of the inventory and the deals at the server's time.
  std::vector<Card> GetLoadoutCards(const std::string& dealIdPrefix,
                                    const std::string& itemTypePrefix) override;
  int32_t GetMayhemMedals() override;
  std::vector<std::string> CharacterClassItemIds() override { return Progress::CharacterClassItemIds(); }
  // Through the class item's class configuration in the simulation's assets.
  Simulation::Class ClassOfClassItem(const std::string& classItemId) override;

 private:
  void OnInventoryUpdated() { m_inventoryUpdated(); }
  void OnSignedIn() { m_signedIn(); }
  void OnLocaleChanged(const Zr::Engine::Locale& locale);

  std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> m_identity;
  std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> m_time;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_items;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  // The road choice the loadout cards read.
  std::shared_ptr<ZrUtility> m_zrUtility;
  Zr::MulticastDelegate<void()> m_inventoryUpdated;
  Zr::MulticastDelegate<void()> m_signedIn;
  Zr::MulticastDelegate<void(const std::string&)> m_localeChanged;
};

}  // namespace ZibbleRaiders::App
