#pragma once
// Ties the id vocabulary to the identity and item services and to the per-user stored
// preferences of the road. Stateless apart from the services it is given and the user id it
// follows across sign-ins.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>

#include "ZibbleRaiders/Items/Client/Engine/IItem.h"
#include "ZibbleRaiders/Items/Shared/Models.h"
#include "ZibbleRaiders/Utils/DateTimeSerialization.h"

namespace Kelvora::Identity::Client::Abstractions {
class IIdentityService;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders {

class ZrUtility {
public:
    using DateTime = Items::Shared::Models::DateTime;

    // What the utility reads of the identity service and its clock, handed over by the
    // composition root once the container is built.
    struct Services {
        std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> IdentityService;
        std::shared_ptr<Items::Client::Engine::IEngineItemService> ItemService;
        // The identity service's server-synchronised clock; never the device clock.
        std::function<DateTime()> TimeNow;
        // Subscribes a handler to the identity service's SignedIn event (raised on the main thread).
        std::function<void(std::function<void()>)> SubscribeSignedIn;
    };

    static inline const std::string CustomRoomProperty = "CUSTOM-ROOM";
    static inline const std::string MatchmakingPoolProperty = "MM-POOL";
    static inline const std::string MapGuidRoomProperty = "MAP-GUID";
    static inline const std::string ZibbleRoadChoicePrefKey = "ZibbleRoad_SelectedChoice";
    static inline const std::string ZibbleRoadChoiceIndexPrefKey = "ZibbleRoad_SelectedChoiceIndex";
    static inline const std::string ZibbleRoadTutorialSeenPrefKey = "ZibbleRoad_TutorialSeen";
    static inline const std::string LoadoutTeamIndex = "Loadout_TeamIndex";
    static inline const std::string HasDeclinedIapOffer = "HasDeclinedIapOffer";
    static constexpr std::int32_t NewbieXPRequirement = 10000;

    // Takes the services, reads the user id when already signed in and follows later sign-ins.
    // ArgumentNullException naming the first service missing.
    static void Use(Services services);
    // Forgets the services and the user id (tests, a shell that ends).
    static void Reset();
    // The signed-in player's id; 0 until the first sign-in is seen, kept after a sign-out.
    static std::uint64_t UserId();

    // "No item id for class type" for anything but the four classes.
    static const std::string& ClassToItemId(Simulation::Class classType);
    static Simulation::Class ClassItemIdToClass(std::string_view itemId);
    // The display name of the id's category ("Weapon", "Shoulders Pads", ...), empty for a
    // category without one; FormatException for an id that has no category.
    static std::string GetItemCategoryName(std::string_view itemId);
    // "01H 05M": the time to the named next drop by the server clock, rounded up to the minute,
    // days left out; empty when the inventory has no such drop time.
    static std::string GetNextDropTimeText(const std::string& dropName);
    // The same text for a remaining time (exposed for the drop screens and tests).
    static std::string FormatRemainingTime(std::chrono::microseconds remaining);

    static void SetLastShownTimeForDeal(std::string_view dealKey, DateTimeSerialization::Date date);
    // The zero date when nothing (readable) is stored.
    static DateTimeSerialization::Date GetLastShownTimeForDeal(std::string_view dealKey);
    static std::string GetDealLastShownPrefKey(std::string_view dealKey);

    static bool GetHasSeenZibbleRoadTutorial();
    static void SetHasSeenZibbleRoadTutorial(bool seen);
    // The deal id of this user's selected road choice; none when nothing is selected.
    static std::optional<std::string> GetSelectedZibbleRoadChoice();
    // The road block index where that choice was made; -1 when none.
    static std::int32_t GetZibbleRoadIndexWhereChoiceWasMade();
    // Writes the deal id, then the index; none clears the choice.
    static void SetSelectedZibbleRoadChoice(const std::optional<std::string>& dealId, std::int32_t roadIndex);
    static std::int32_t GetLoadoutTeamIndex();
    static void SetLoadoutTeamIndex(std::int32_t teamIndex);
    static bool GetHasDeclinedIapOffer();
    static void SetHasDeclinedIapOffer(bool declined);
    // "{user id}:{key}": each account on a shared device has its own road state.
    static std::string PerUserKey(std::string_view key);

    // Owned weapons (utilities) whose supported classes hold every flag of `classType`, in
    // inventory order; items without supported classes are left out.
    static std::vector<Items::Client::Engine::IItemPtr> GetOwnedClassWeapons(Simulation::Class classType);
    static std::vector<Items::Client::Engine::IItemPtr> GetOwnedClassUtilities(Simulation::Class classType);
    // The combined experience of the four classes, and the matchmaking skill level from it
    // (0 below NewbieXPRequirement, else 2).
    static std::int32_t GetTotalXp();
    static std::int32_t GetSkillLevel();
    static std::int32_t SkillLevelFor(std::int32_t totalXp) { return totalXp < NewbieXPRequirement ? 0 : 2; }

    // The services given to Use; InvalidOperationException before it.
    static Items::Client::Engine::IEngineItemService& ItemService();
    static DateTime TimeNow();
};

} // namespace ZibbleRaiders
