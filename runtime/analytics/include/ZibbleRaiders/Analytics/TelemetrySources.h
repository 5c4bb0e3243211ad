#pragma once
// What the game's telemetry, play sessions and platform adapters read of the rest of the client:
// the identity, the server clock, the build's version, the wallet, the language and the
// application's notifications. The composition root implements the sources over the identity
// client, the item service, the app configuration and the localisation; the application events
// come from the engine (ApplicationEventsRelay) and the input backend.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <Engine/GameObject.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Analytics {

// The identity service's status, as it numbers it.
enum class IdentityStatus : std::int32_t {
  Uninitialized = 0,
  SynchronizingTime = 1,
  TimeSynchronized = 2,
  UnableToConnect = 3,
  RefreshingAccessToken = 4,
  SignedOut = 5,
  SignedIn = 6,
};

struct IdentitySnapshot {
  IdentityStatus Status = IdentityStatus::Uninitialized;
  std::uint64_t UserId = 0;
  std::string Username;
  // When the account was made (UTC); none for the empty identity.
  std::optional<std::chrono::system_clock::time_point> CreatedAt;
  // The login type's name: None, Guest, Google, Kelvora or Apple.
  std::string LoginType = "None";
};

struct Wallet {
  std::int32_t MayhemMedals = 0;
  std::int32_t ZibbleTokens = 0;
};

// "yyyy-MM-dd HH:mm:ss" of a UTC time, "0001-01-01 00:00:00" for none (the empty identity's).
std::string InvariantDateText(const std::optional<std::chrono::system_clock::time_point>& time);

class ITelemetrySources {
 public:
  virtual ~ITelemetrySources() = default;
  virtual IdentitySnapshot GetIdentity() const = 0;
  // The server-synchronised clock; throws "Time is not synced yet" before it is synchronised.
  virtual std::chrono::system_clock::time_point IdentityTimeNow() const = 0;
  // The version, a point and the build code.
  virtual std::string FullVersion() const = 0;
  virtual Wallet GetWallet() const = 0;
  virtual bool IsPayingUser() const = 0;
  // The culture name of the localisation's selected locale; empty when there is none.
  virtual std::string SelectedLocaleName() const = 0;

  // The item service's inventory changed; the identity signed in; the player chose a language
  // (its culture name). Raised on the main thread.
  virtual Zr::MulticastDelegate<void()>& InventoryUpdated() = 0;
  virtual Zr::MulticastDelegate<void()>& SignedIn() = 0;
  virtual Zr::MulticastDelegate<void(const std::string&)>& SelectedLocaleChanged() = 0;

  static void Reflect(Zr::ClassBuilder<ITelemetrySources>& c) {
    c.Name("ZibbleRaiders.Analytics.ITelemetrySources").Interface();
  }
};

// The input system's one-line description parts of the device that produced an input.
struct InputDeviceDescription {
  std::string Manufacturer, Product, DeviceClass, Capabilities, InterfaceName;
  // "<manufacturer> <product> (<interface>)", or the first part that is known; see the source.
  std::string ToText() const;
};

// Application notifications of the platform, raised on the main thread.
class ApplicationEvents {
 public:
  bool HasFocus() const noexcept { return m_hasFocus; }
  Zr::MulticastDelegate<void(bool)>& FocusChanged() noexcept { return m_focusChanged; }
  Zr::MulticastDelegate<void()>& LowMemory() noexcept { return m_lowMemory; }
  Zr::MulticastDelegate<void(const InputDeviceDescription&)>& InputDeviceUsed() noexcept {
    return m_inputDeviceUsed;
  }

  void NotifyFocus(bool hasFocus);
  void NotifyLowMemory() { m_lowMemory(); }
  void NotifyInputDevice(const InputDeviceDescription& device) { m_inputDeviceUsed(device); }

  static void Reflect(Zr::ClassBuilder<ApplicationEvents>& c) {
    c.Name("ZibbleRaiders.Analytics.ApplicationEvents").Constructor<>();
  }

 private:
  bool m_hasFocus = true;
  Zr::MulticastDelegate<void(bool)> m_focusChanged;
  Zr::MulticastDelegate<void()> m_lowMemory;
  Zr::MulticastDelegate<void(const InputDeviceDescription&)> m_inputDeviceUsed;
};

// Hands the engine's focus and low-memory notifications to ApplicationEvents; placed on a scene
// object that survives scene loads.
class ApplicationEventsRelay final : public Zr::Engine::Behaviour,
                                     public Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<ApplicationEventsRelay>& c);

 protected:
  void Awake() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnLowMemory() override;

 private:
  std::shared_ptr<ApplicationEvents> m_events;
};

}  // namespace ZibbleRaiders::Analytics
