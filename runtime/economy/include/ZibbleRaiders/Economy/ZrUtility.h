#pragma once
// Ties the id vocabulary to the identity and item services and to the per-user stored
// preferences of the road. The pure tables and texts are static; what reads a service, the
// server clock or the stored preferences belongs to the one instance the container builds,
// which follows the signed-in user id across sign-ins.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>

#include "ZibbleRaiders/Items/Client/Engine/IItem.h"
#include "ZibbleRaiders/Items/Shared/Models.h"
#include "ZibbleRaiders/Utils/DateTimeSerialization.h"
#include "Zr/Reflection.h"

namespace Kelvora::Identity::Client::Abstractions {
class IIdentityService;
}
namespace Kelvora::Identity::Client::Engine {
class IIdentityTime;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders {

class ZrUtility {
 public:
  using DateTime = Items::Shared::Models::DateTime;
  using IIdentityService = Kelvora::Identity::Client::Abstractions::IIdentityService;
  using IIdentityTime = Kelvora::Identity::Client::Engine::IIdentityTime;
  using IEngineItemService = Items::Client::Engine::IEngineItemService;

  static inline const std::string CustomRoomProperty = "CUSTOM-ROOM";
  static inline const std::string MatchmakingPoolProperty = "MM-POOL";
  static inline const std::string MapGuidRoomProperty = "MAP-GUID";
  static inline const std::string ZibbleRoadChoicePrefKey = "ZibbleRoad_SelectedChoice";
  static inline const std::string ZibbleRoadChoiceIndexPrefKey = "ZibbleRoad_SelectedChoiceIndex";
  static inline const std::string ZibbleRoadTutorialSeenPrefKey = "ZibbleRoad_TutorialSeen";
  static inline const std::string LoadoutTeamIndex = "Loadout_TeamIndex";
  static inline const std::string HasDeclinedIapOffer = "HasDeclinedIapOffer";
  static constexpr std::int32_t NewbieXPRequirement = 10000;

  // Reads the user id when already signed in and follows later sign-ins (raised on the main
  // thread). ArgumentNullException naming the first service missing.
  ZrUtility(std::shared_ptr<IIdentityTime> time, std::shared_ptr<IIdentityService> identityService,
            std::shared_ptr<IEngineItemService> itemService);
  ~ZrUtility();
  ZrUtility(const ZrUtility&) = delete;
  ZrUtility& operator=(const ZrUtility&) = delete;

  // ---- pure tables and texts ----------------------------------------------------------------
  // "No item id for class type" for anything but the four classes.
  static const std::string& ClassToItemId(Simulation::Class classType);
  static Simulation::Class ClassItemIdToClass(std::string_view itemId);
  // The display name of the id's category ("Weapon", "Shoulders Pads", ...), empty for a
  // category without one; FormatException for an id that has no category.
  static std::string GetItemCategoryName(std::string_view itemId);
  // The text of GetNextDropTimeText for a remaining time (exposed for the drop screens and tests).
  static std::string FormatRemainingTime(std::chrono::microseconds remaining);
  static std::string GetDealLastShownPrefKey(std::string_view dealKey);
  // 0 below NewbieXPRequirement, else 2.
  static std::int32_t SkillLevelFor(std::int32_t totalXp) { return totalXp < NewbieXPRequirement ? 0 : 2; }

  // ---- what reads the services and the stored preferences ------------------------------------
  // The signed-in player's id; 0 until the first sign-in is seen, kept after a sign-out.
  std::uint64_t UserId() const { return m_userId; }

  // "01H 05M": the time to the named next drop by the server clock, rounded up to the minute,
  // days left out; empty when the inventory has no such drop time.
  std::string GetNextDropTimeText(const std::string& dropName) const;

  void SetLastShownTimeForDeal(std::string_view dealKey, DateTimeSerialization::Date date) const;
  // The zero date when nothing (readable) is stored.
  DateTimeSerialization::Date GetLastShownTimeForDeal(std::string_view dealKey) const;

  bool GetHasSeenZibbleRoadTutorial() const;
  void SetHasSeenZibbleRoadTutorial(bool seen) const;
  // The deal id of this user's selected road choice; none when nothing is selected.
  std::optional<std::string> GetSelectedZibbleRoadChoice() const;
  // The road block index where that choice was made; -1 when none.
  std::int32_t GetZibbleRoadIndexWhereChoiceWasMade() const;
  // Writes the deal id, then the index; none clears the choice.
  void SetSelectedZibbleRoadChoice(const std::optional<std::string>& dealId, std::int32_t roadIndex) const;
  std::int32_t GetLoadoutTeamIndex() const;
  void SetLoadoutTeamIndex(std::int32_t teamIndex) const;
  bool GetHasDeclinedIapOffer() const;
  void SetHasDeclinedIapOffer(bool declined) const;
  // "{user id}:{key}": each account on a shared device has its own road state.
  std::string PerUserKey(std::string_view key) const;

  // Owned weapons (utilities) whose supported classes hold every flag of `classType`, in
  // inventory order; items without supported classes are left out.
  std::vector<Items::Client::Engine::IItemPtr> GetOwnedClassWeapons(Simulation::Class classType) const;
  std::vector<Items::Client::Engine::IItemPtr> GetOwnedClassUtilities(Simulation::Class classType) const;
  // The combined experience of the four classes, and the matchmaking skill level from it.
  std::int32_t GetTotalXp() const;
  std::int32_t GetSkillLevel() const { return SkillLevelFor(GetTotalXp()); }

  IEngineItemService& ItemService() const { return *m_itemService; }
  // The identity service's server-synchronised clock; never the device clock.
  DateTime TimeNow() const;

  static void Reflect(Zr::ClassBuilder<ZrUtility>& c);

 private:
  void OnSignedIn();
  std::vector<Items::Client::Engine::IItemPtr> OwnedForClass(const std::string& prefix,
                                                             Simulation::Class classType) const;

  std::shared_ptr<IIdentityTime> m_time;
  std::shared_ptr<IIdentityService> m_identityService;
  std::shared_ptr<IEngineItemService> m_itemService;
  std::uint64_t m_userId = 0;
};

}  // namespace ZibbleRaiders
