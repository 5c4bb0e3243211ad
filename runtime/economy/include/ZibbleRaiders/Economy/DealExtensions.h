#pragma once
// The deal rules of ExtensionMethods (target zr_economy).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"

namespace Simkit {
class AssetDB;
}

namespace ZibbleRaiders::Simulation {
class ClassConfig;
class WeaponConfig;
}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
class IShopDeal;
}  // namespace ZibbleRaiders::Items::Client::Engine

enum class ItemRarity : std::int32_t;

namespace ZibbleRaiders::Utils::Extensions::ExtensionMethods {

using DealTime = std::chrono::sys_time<std::chrono::microseconds>;
// Within the deal's window at `time` (the identity server clock): the start is inclusive,
// the end exclusive; an open side never excludes.
bool IsAvailable(const Items::Client::Engine::IShopDeal& deal, DealTime time);
// Every must-have item owned in at least its quantity and no must-not-have item owned in at
// least its quantity; true without requirements.
bool MeetsRequirements(const Items::Client::Engine::IShopDeal& deal,
                       Items::Client::Engine::IEngineItemService& itemService);
// The medal (token) quantity of a price list, its first entry counting; 0 when the list is
// missing or holds none. A negative quantity is a malformed price: FormatException.
std::int32_t GetMayhemMedalPrice(const Items::Client::Engine::IShopDeal& deal,
                                 const std::string& priceName = "default", bool substitute = false);
std::int32_t GetZibbleTokenPrice(const Items::Client::Engine::IShopDeal& deal,
                                 const std::string& priceName = "default", bool substitute = false);
// True only when the list holds a token entry (amount 0 otherwise).
bool TryGetZibbleTokenPrice(const Items::Client::Engine::IShopDeal& deal, std::int32_t& amount,
                            const std::string& priceName = "default", bool substitute = false);
// The medals (tokens) among the deal's granted items; 0 when none.
std::int32_t GetMayhemMedalAmount(const Items::Client::Engine::IShopDeal& deal);
std::int32_t GetZibbleTokenAmount(const Items::Client::Engine::IShopDeal& deal);
// The rarity a deal id names ("uncommon" before "common", then "rare", "epic", "legendary");
// false with Common when it names none.
bool TryGetDealRarity(const Items::Client::Engine::IShopDeal& deal, ItemRarity& rarity);
bool TryGetDealRarity(std::string_view dealId, ItemRarity& rarity);
// The daily score among the deal's must-have requirements; 0 without one.
std::int32_t GetRequiredDailyScore(const Items::Client::Engine::IShopDeal& deal);
// The configuration of the class's default weapon (utility): its prototype's weapon
// component, looked up in the simulation's assets; null when any link is missing.
const Simulation::WeaponConfig* GetDefaultWeaponConfig(const Simulation::ClassConfig& classConfig,
                                                       const Simkit::AssetDB& assets);
const Simulation::WeaponConfig* GetDefaultUtilityConfig(const Simulation::ClassConfig& classConfig,
                                                        const Simkit::AssetDB& assets);

}  // namespace ZibbleRaiders::Utils::Extensions::ExtensionMethods
