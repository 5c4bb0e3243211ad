#pragma once
// General helpers. The scene-tree and component helpers take engine types and are defined in
// `zr_utils_engine` (include ZibbleRaiders/Utils/Extensions/SceneExtensions.h to use them), so
// this header and `zr_utils` stay free of the engine.
#include <glm/fwd.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Simkit {
class Frame;
struct EventInfo;
struct PlayerRef;
} // namespace Simkit

namespace Simkit {
class AssetDB;
}

namespace ZibbleRaiders::Simulation {
enum class Class : std::int32_t;
struct RuntimeConfig;
class ClassConfig;
class WeaponConfig;
} // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
class IShopDeal;
} // namespace ZibbleRaiders::Items::Client::Engine

enum class ItemRarity : std::int32_t;

namespace Zr::Engine {
class Camera;
class GameObject;
class RectTransform;
class Transform;
} // namespace Engine

namespace ZibbleRaiders::Utils::Extensions {

class ExtensionMethods {
public:
    // Digits grouped by three with a space, no decimals: 1234567 -> "1 234 567", -1234 -> "-1 234".
    static std::string Format(std::int32_t value);
    // `input` without its trailing run of decimal digits: "Rifle12" -> "Rifle", "123" -> "".
    static std::string TrimTrailingDigits(std::string_view input);

    // --- scene helpers (zr_utils_engine) ----------------------------------------------------
    // Depth first below `transform` (never `transform` itself): each child in order is tested
    // (name equal to `child`, or ending with it when `endswith` is set) and then searched; the
    // first match, or null.
    static Zr::Engine::Transform* FindChildRecursively(const Zr::Engine::Transform& transform, std::string_view child,
                                                     bool endswith = false);
    // The names from the topmost ancestor down to `transform`, joined by ".": "Root.Panel.Button".
    static std::string GetFullHierarchy(const Zr::Engine::Transform& transform);

    // Whether the point's viewport position (x, y, depth) has depth >= 0 and x and y in [0, 1],
    // bounds included. A point in a perspective camera's own plane is not in view.
    static bool IsPointInView(const Zr::Engine::Camera& camera, const glm::vec3& point);
    // Width and height in screen pixels of the rect's pixel-adjusted rectangle within its
    // enclosing canvas (the nearest Canvas at or above it, active or not): the canvas scale
    // factor and any scale of the rect's parents apply. Throws Zr::InvalidOperationException when
    // no canvas encloses it.
    static glm::vec2 CalculateSizeOnScreen(const Zr::Engine::RectTransform& rectTransform);

    // --- match data (zr_managers) -----------------------------------------------------------
    // The frame a simulation event was raised in: the game's verified frame for a synced event,
    // else its predicted frame. An event without a running game is an AssertionFailedException
    // "Game in <type> callback is not type of SimGame!".
    static Simkit::Frame* GetFrame(const Simkit::EventInfo& info, std::string_view eventTypeName);
    template <class TEvent>
    static Simkit::Frame* GetFrame(const TEvent&, const Simkit::EventInfo& info) {
        return GetFrame(info, TEvent::TypeName);
    }
    // The single classes in a class-flags value, in the order Assault, Medic, Engineer, Scout.
    static std::vector<Simulation::Class> ToArray(Simulation::Class simClass);
    // The account user id behind a player slot, through the slot's actor in the realtime room.
    // A slot without an actor is an AssertionFailedException; a user id text that is no unsigned
    // 64-bit number (none, as in a room that does not publish ids, or one too large) is a
    // FormatException.
    static std::uint64_t PlayerToUserId(const Simkit::Frame& frame, Simkit::PlayerRef player);
    // A private copy of a match's runtime configuration.
    static Simulation::RuntimeConfig Clone(const Simulation::RuntimeConfig& config);

    // --- deal rules (zr_economy) -------------------------------------------------------------
    using DealTime = std::chrono::sys_time<std::chrono::microseconds>;
    // Within the deal's window at `time` (the identity server clock): the start is inclusive,
    // the end exclusive; an open side never excludes.
    static bool IsAvailable(const Items::Client::Engine::IShopDeal& deal, DealTime time);
    // Every must-have item owned in at least its quantity and no must-not-have item owned in at
    // least its quantity; true without requirements.
    static bool MeetsRequirements(const Items::Client::Engine::IShopDeal& deal, Items::Client::Engine::IEngineItemService& itemService);
    // The medal (token) quantity of a price list, its first entry counting; 0 when the list is
    // missing or holds none. A negative quantity is a malformed price: FormatException.
    static std::int32_t GetMayhemMedalPrice(const Items::Client::Engine::IShopDeal& deal, const std::string& priceName = "default",
                                            bool substitute = false);
    static std::int32_t GetZibbleTokenPrice(const Items::Client::Engine::IShopDeal& deal, const std::string& priceName = "default",
                                            bool substitute = false);
    // True only when the list holds a token entry (amount 0 otherwise).
    static bool TryGetZibbleTokenPrice(const Items::Client::Engine::IShopDeal& deal, std::int32_t& amount,
                                       const std::string& priceName = "default", bool substitute = false);
    // The medals (tokens) among the deal's granted items; 0 when none.
    static std::int32_t GetMayhemMedalAmount(const Items::Client::Engine::IShopDeal& deal);
    static std::int32_t GetZibbleTokenAmount(const Items::Client::Engine::IShopDeal& deal);
    // The rarity a deal id names ("uncommon" before "common", then "rare", "epic", "legendary");
    // false with Common when it names none.
    static bool TryGetDealRarity(const Items::Client::Engine::IShopDeal& deal, ItemRarity& rarity);
    static bool TryGetDealRarity(std::string_view dealId, ItemRarity& rarity);
    // The daily score among the deal's must-have requirements; 0 without one.
    static std::int32_t GetRequiredDailyScore(const Items::Client::Engine::IShopDeal& deal);
    // The configuration of the class's default weapon (utility): its prototype's weapon
    // component, looked up in the simulation's assets; null when any link is missing.
    static const Simulation::WeaponConfig* GetDefaultWeaponConfig(const Simulation::ClassConfig& classConfig, const Simkit::AssetDB& assets);
    static const Simulation::WeaponConfig* GetDefaultUtilityConfig(const Simulation::ClassConfig& classConfig, const Simkit::AssetDB& assets);

    // One process-wide list per component type, reused by every GetComponentEnumerator<T> call.
    template <class T>
    struct StaticComponentList {
        static inline std::vector<T*> Components;
    };
    // Fills StaticComponentList<T>::Components with the components of type T on `object` and
    // its active descendants and returns that list; the next call for the same T overwrites it.
    template <class T>
    static std::vector<T*>& GetComponentEnumerator(const Zr::Engine::GameObject& object);
};

} // namespace ZibbleRaiders::Utils::Extensions
