/*
 * Builds display texts, converts class and category ids, filters the owned inventory and reads or
 * writes small saved preferences for the economy code. The constructor takes the signed-in user's
 * id from the identity service and a sign-in handler keeps it current until destruction. The road
 * getters and setters put that id in front of their keys, so a sign-in switches them to another
 * player's values, while the loadout, offer and deal-date keys carry no user id. Times come from
 * the injected clock and items from the injected item service, both required at construction.
 */
#include "ZibbleRaiders/Economy/ZrUtility.h"

#include <fmt/format.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Utils/PreferencesHelper.h"
#include "Zr/Exceptions.h"
#include "Zr/Preferences.h"

namespace ZibbleRaiders {

namespace Identity = Kelvora::Identity::Client::Abstractions;
using Items::Client::Engine::IItemPtr;
using Utils::PreferencesHelper;

// All three services are checked before the first use and before subscribing, so a constructor
// that throws leaves no handler bound to an object that never came to life.
ZrUtility::ZrUtility(std::shared_ptr<IIdentityTime> time, std::shared_ptr<IIdentityService> identityService,
                     std::shared_ptr<IEngineItemService> itemService)
    : m_time(std::move(time)),
      m_identityService(std::move(identityService)),
      m_itemService(std::move(itemService)) {
  if (!m_time) throw Zr::ArgumentNullException("time");
  if (!m_identityService) throw Zr::ArgumentNullException("identityService");
  if (!m_itemService) throw Zr::ArgumentNullException("itemService");
  // A sign-in that happened earlier raises no new event here, so its user id has to be read
  // directly. Otherwise m_userId keeps its initial value until OnSignedIn runs.
  if (m_identityService->ServiceStatus() == Identity::Status::SignedIn)
    m_userId = m_identityService->GetIdentity().UserId;
  m_identityService->SubscribeSignedIn(Identity::EventHandler::Bind<&ZrUtility::OnSignedIn>(this));
}

ZrUtility::~ZrUtility() {
  // The handler must be bound to the same method and the same object as in the constructor to
  // match the stored one. Left subscribed, it would call into a destroyed object at the next
  // sign-in.
  m_identityService->UnsubscribeSignedIn(Identity::EventHandler::Bind<&ZrUtility::OnSignedIn>(this));
}

void ZrUtility::OnSignedIn() { m_userId = m_identityService->GetIdentity().UserId; }

void ZrUtility::Reflect(Zr::ClassBuilder<ZrUtility>& c) {
  c.Name("ZibbleRaiders.ZrUtility")
      .Constructor<std::shared_ptr<IIdentityTime>, std::shared_ptr<IIdentityService>,
                   std::shared_ptr<IEngineItemService>>();
}

ZrUtility::DateTime ZrUtility::TimeNow() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(m_time->TimeNow());
}

std::vector<IItemPtr> ZrUtility::OwnedForClass(const std::string& prefix, Simulation::Class classType) const {
  using Items::ItemImplementers::LoadoutImplementer;
  const auto wanted = static_cast<std::int32_t>(classType);
  std::vector<IItemPtr> owned;
  for (const IItemPtr& item : m_itemService->GetInventory<LoadoutImplementer>({prefix})) {
    std::shared_ptr<ISupportedClassesComponent> classes;
    if (!item->TryGetComponent(classes)) continue;
    // Every wanted bit must be present, not just one of them: an item supporting 10 passes for a
    // wanted 2, since 10 & 2 is 2, but not for 4. A wanted value of 0 would accept every item that
    // has the component.
    if ((static_cast<std::int32_t>(classes->SupportedClasses()) & wanted) == wanted) owned.push_back(item);
  }
  return owned;
}

const std::string& ZrUtility::ClassToItemId(Simulation::Class classType) {
  switch (classType) {
    case Simulation::Class::Assault:
      return ItemIdUtility::AssaultClassItemId;
    case Simulation::Class::Medic:
      return ItemIdUtility::MedicClassItemId;
    case Simulation::Class::Engineer:
      return ItemIdUtility::EngineerClassItemId;
    case Simulation::Class::Scout:
      return ItemIdUtility::ScoutClassItemId;
    default:
      throw Zr::ArgumentException("No item id for class type");
  }
}

Simulation::Class ZrUtility::ClassItemIdToClass(std::string_view itemId) {
  if (itemId == ItemIdUtility::AssaultClassItemId) return Simulation::Class::Assault;
  if (itemId == ItemIdUtility::MedicClassItemId) return Simulation::Class::Medic;
  if (itemId == ItemIdUtility::EngineerClassItemId) return Simulation::Class::Engineer;
  if (itemId == ItemIdUtility::ScoutClassItemId) return Simulation::Class::Scout;
  throw Zr::ArgumentException("No item id for class type");
}

std::string ZrUtility::GetItemCategoryName(std::string_view itemId) {
  const std::size_t first = itemId.find('.');
  // The check for npos matters because npos + 1 wraps to 0 and would search from the start again.
  const std::size_t second = first == std::string_view::npos ? first : itemId.find('.', first + 1);
  // For "item.weapon.smg" the dots are at 4 and 11, so 11 - 4 - 1 = 6 characters give "weapon".
  // With a single dot the count is npos and the rest of the id is taken.
  const std::string_view category =
      first == std::string_view::npos
          ? std::string_view{}
          : itemId.substr(first + 1, second == std::string_view::npos ? second : second - first - 1);
  if (category.empty())
    throw Zr::FormatException(fmt::format("Malformed item id '{0}': it names no category", itemId));
  if (category == "shoulderpads") return "Shoulders Pads";
  if (category == "weapon") return "Weapon";
  if (category == "outfit") return "Outfit";
  if (category == "headwear") return "Hat";
  if (category == "utility") return "Utility";
  if (category == "currency") return "Money";
  if (category == "characterclass") return "Class";
  // A well-formed id with an unlisted category yields an empty name, while an id without a
  // category throws above.
  return {};
}

std::string ZrUtility::GetNextDropTimeText(const std::string& dropName) const {
  DateTime next{};
  if (!ItemService().TryGetNextDropTime(dropName, next)) return {};
  return FormatRemainingTime(next - TimeNow());
}

std::string ZrUtility::FormatRemainingTime(std::chrono::microseconds remaining) {
  // No sign: a time already passed shows its distance the same way.
  const std::int64_t count = remaining.count();
  // Negating in unsigned arithmetic also holds for the smallest 64-bit value, whose positive
  // counterpart does not fit a signed one.
  const std::uint64_t magnitude =
      count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  constexpr std::uint64_t kMinute = 60'000'000;
  // A started minute counts as a whole one, so the text reads zero minutes only when nothing
  // remains or when whole days are dropped below.
  const std::uint64_t minutes = magnitude / kMinute + (magnitude % kMinute != 0 ? 1 : 0);
  // Whole days are dropped: 25 hours and 30 seconds round up to 1501 minutes, which is 25 hours
  // and 1 minute and prints as "01H 01M".
  return fmt::format("{:02}H {:02}M", (minutes / 60) % 24, minutes % 60);
}

std::string ZrUtility::GetDealLastShownPrefKey(std::string_view dealKey) {
  return "LastShown:" + std::string(dealKey);
}

void ZrUtility::SetLastShownTimeForDeal(std::string_view dealKey, DateTimeSerialization::Date date) const {
  PreferencesHelper::SetString(GetDealLastShownPrefKey(dealKey), DateTimeSerialization::DateToString(date));
}

DateTimeSerialization::Date ZrUtility::GetLastShownTimeForDeal(std::string_view dealKey) const {
  const std::string key = GetDealLastShownPrefKey(dealKey);
  if (!Zr::GetPreferences().HasKey(key)) return DateTimeSerialization::ZeroDate();
  return DateTimeSerialization::StringToDate(PreferencesHelper::GetString(key));
}

std::string ZrUtility::PerUserKey(std::string_view key) const {
  return fmt::format("{0}:{1}", UserId(), key);
}

bool ZrUtility::GetHasSeenZibbleRoadTutorial() const {
  return PreferencesHelper::GetBool(PerUserKey(ZibbleRoadTutorialSeenPrefKey), false);
}

void ZrUtility::SetHasSeenZibbleRoadTutorial(bool seen) const {
  PreferencesHelper::SetBool(PerUserKey(ZibbleRoadTutorialSeenPrefKey), seen);
}

// An absent key and an empty stored text both mean that no choice was made.
std::optional<std::string> ZrUtility::GetSelectedZibbleRoadChoice() const {
  const std::string key = PerUserKey(ZibbleRoadChoicePrefKey);
  if (!Zr::GetPreferences().HasKey(key)) return std::nullopt;
  std::string dealId = PreferencesHelper::GetString(key);
  if (dealId.empty()) return std::nullopt;
  return dealId;
}

std::int32_t ZrUtility::GetZibbleRoadIndexWhereChoiceWasMade() const {
  return PreferencesHelper::GetInt(PerUserKey(ZibbleRoadChoiceIndexPrefKey), -1);
}

void ZrUtility::SetSelectedZibbleRoadChoice(const std::optional<std::string>& dealId,
                                            std::int32_t roadIndex) const {
  const std::string key = PerUserKey(ZibbleRoadChoicePrefKey);
  if (dealId)
    PreferencesHelper::SetString(key, *dealId);
  else
    Zr::GetPreferences().DeleteKey(key);
  // The index is written in both branches, so a caller clearing the choice passes -1 to match what
  // the getter returns for an absent key.
  PreferencesHelper::SetInt(PerUserKey(ZibbleRoadChoiceIndexPrefKey), roadIndex);
}

std::int32_t ZrUtility::GetLoadoutTeamIndex() const { return PreferencesHelper::GetInt(LoadoutTeamIndex, 1); }

void ZrUtility::SetLoadoutTeamIndex(std::int32_t teamIndex) const {
  PreferencesHelper::SetInt(LoadoutTeamIndex, teamIndex);
}

bool ZrUtility::GetHasDeclinedIapOffer() const {
  return PreferencesHelper::GetBool(HasDeclinedIapOffer, false);
}

void ZrUtility::SetHasDeclinedIapOffer(bool declined) const {
  PreferencesHelper::SetBool(HasDeclinedIapOffer, declined);
}

std::vector<IItemPtr> ZrUtility::GetOwnedClassWeapons(Simulation::Class classType) const {
  return OwnedForClass(ItemIdUtility::WeaponItemIdPrefix, classType);
}

std::vector<IItemPtr> ZrUtility::GetOwnedClassUtilities(Simulation::Class classType) const {
  return OwnedForClass(ItemIdUtility::UtilityItemIdPrefix, classType);
}

std::int32_t ZrUtility::GetTotalXp() const {
  return Extensions::GetTotalCombinedCharacterExperience(*m_itemService);
}

}  // namespace ZibbleRaiders
