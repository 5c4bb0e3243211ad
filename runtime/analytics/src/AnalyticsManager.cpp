/*
 * Turns what happens in the game into analytics events. Public calls and the notifications
 * subscribed in Init mostly build their event through Send, which passes it to SendAnalyticsEvent;
 * there the country, platform, input device, version and account are stamped on it just before it
 * is handed to the analytics client. Init has to come first, because it stores the country that
 * each event copies and makes the subscriptions. The last menu and the last input device are
 * remembered between calls. Several calls also leave a line in the crash log, so a later crash
 * report shows what led up to it.
 */
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"

#include <fmt/format.h>

#include "Engine/Localization.h"
#include "Kelvora/Engine/AnalyticsEvents/Events/StandardEvents.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/Settings/AgeRecord.h"
#include "ZibbleRaiders/Utils/PreferencesHelper.h"
#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Managers {

namespace Events = Kelvora::Engine::AnalyticsEvents::Events;
using Analytics::IdentityStatus;
using CrashCloud::CrashCloudCrashReporter;

AnalyticsManager::AnalyticsManager(std::shared_ptr<Kelvora::Analytics::Abstractions::IAnalytics> analytics,
                                   std::shared_ptr<Analytics::ITelemetrySources> sources,
                                   std::shared_ptr<Analytics::ApplicationEvents> application,
                                   std::shared_ptr<AnalyticsPlatform> platform)
    : m_analytics(std::move(analytics)),
      m_sources(std::move(sources)),
      m_application(std::move(application)),
      m_platform(std::move(platform)) {
  // The members are tested rather than the parameters, which have already been moved from at this
  // point.
  if (!m_analytics) throw Zr::ArgumentNullException("analytics");
  if (!m_sources) throw Zr::ArgumentNullException("sources");
  if (!m_application) throw Zr::ArgumentNullException("application");
  if (!m_platform) throw Zr::ArgumentNullException("platform");
}

// The delegates hold a plain pointer to this object, so they have to be removed before it goes; a
// notification raised later would otherwise call into a destroyed manager. Each removal binds the
// same method and object as the matching line in Init.
AnalyticsManager::~AnalyticsManager() {
  // Without Init nothing was subscribed, so there is nothing to remove.
  if (!m_initialized) return;
  m_sources->InventoryUpdated() -= Zr::Delegate<void()>::Bind<&AnalyticsManager::OnInventoryUpdated>(this);
  m_sources->SignedIn() -= Zr::Delegate<void()>::Bind<&AnalyticsManager::OnSignedIn>(this);
  m_application->LowMemory() -= Zr::Delegate<void()>::Bind<&AnalyticsManager::OnLowMemory>(this);
  m_application->InputDeviceUsed() -=
      Zr::Delegate<void(const Analytics::InputDeviceDescription&)>::Bind<&AnalyticsManager::OnInputDevice>(
          this);
}

// May be called again: the new country replaces the old one and another started event is sent, but
// the subscriptions are made only once.
void AnalyticsManager::Init(const std::string& country) {
  // Set before the Send at the end, since SendAnalyticsEvent copies it into the event.
  m_country = country;
  if (!m_initialized) {
    m_initialized = true;
    m_sources->InventoryUpdated() += Zr::Delegate<void()>::Bind<&AnalyticsManager::OnInventoryUpdated>(this);
    m_sources->SignedIn() += Zr::Delegate<void()>::Bind<&AnalyticsManager::OnSignedIn>(this);
    m_application->LowMemory() += Zr::Delegate<void()>::Bind<&AnalyticsManager::OnLowMemory>(this);
    m_application->InputDeviceUsed() +=
        Zr::Delegate<void(const Analytics::InputDeviceDescription&)>::Bind<&AnalyticsManager::OnInputDevice>(
            this);
  }
  // The stored choice of the player wins, then the locale selected by the localisation, and "N/A"
  // when both are empty.
  std::string language = Utils::PreferencesHelper::GetString(Zr::Engine::Localization::SelectedLocaleKey, "");
  if (language.empty()) language = m_sources->SelectedLocaleName();
  if (language.empty()) language = "N/A";
  Send<Events::ApplicationStartedEvent>(language);
}

// Leaves only a line in the crash log; no event is sent.
void AnalyticsManager::OnLowMemory() { CrashCloudCrashReporter::Log("Received a memory warning"); }
void AnalyticsManager::OnInputDevice(const Analytics::InputDeviceDescription& device) {
  // Kept until another device is used; SendAnalyticsEvent turns it into the InputMethod of later
  // events.
  m_lastInputDevice = device;
}

// Sends the balances as they stand now, not the amount by which they changed.
void AnalyticsManager::OnInventoryUpdated() {
  const Analytics::Wallet wallet = m_sources->GetWallet();
  AnalyticsEvents::InventoryUpdatedEvent::Data data;
  data.MayhemMedals = wallet.MayhemMedals;
  data.ZibbleTokens = wallet.ZibbleTokens;
  Send<AnalyticsEvents::InventoryUpdatedEvent>(data);
}

// Reading the age asks the first-run gate; before the player has answered it nothing is sent.
void AnalyticsManager::OnSignedIn() {
  const Analytics::IdentitySnapshot identity = m_sources->GetIdentity();
  // An age not answered yet is no fault: the login event waits for the first-run gate.
  if (Settings::AgeRecord::IsAgeSet()) {
    // The age and the date text are worked out before Send is entered, so its own catch does not
    // cover them; this one does.
    try {
      const int age = Settings::AgeRecord::GetAnalyticsAge();
      Send<AnalyticsEvents::ZRLoginSuccessEvent>(age, Analytics::InvariantDateText(identity.CreatedAt));
    } catch (const Zr::Exception&) {
      CrashCloudCrashReporter::RecordNonFatal(std::current_exception(), "AnalyticsManager.OnSignedIn");
    }
  }
  // Done whether or not the age is known, and with the full 64-bit id, whereas events carry a
  // 32-bit one.
  CrashCloudCrashReporter::SetUserId(std::to_string(identity.UserId));
}

void AnalyticsManager::MenuNavigation(const std::string& menuName) {
  CrashCloudCrashReporter::Log("MenuNavigationEvent: " + menuName);
  // Copied before the member is overwritten: going from "Home" to "Shop" sends "Shop" with "Home"
  // as the previous menu.
  const std::string previous = m_previousMenu;
  m_previousMenu = menuName;
  Send<Events::MenuNavigationEvent>(menuName, previous);
}

void AnalyticsManager::OnboardingProgress(const std::string& onboardingPhase, std::int32_t id,
                                          const std::string& eventName, std::int32_t timeSeconds) {
  CrashCloudCrashReporter::Log("OnboardingEvent: " + onboardingPhase);
  // An identity without a creation time is sent as DateTime::Zero.
  const auto created = m_sources->GetIdentity().CreatedAt;
  Send<Analytics::OnboardingEvent>(onboardingPhase, id, eventName, timeSeconds,
                                   created ? Kelvora::Analytics::Values::DateTime::Utc(*created)
                                           : Kelvora::Analytics::Values::DateTime::Zero());
}

void AnalyticsManager::AdInteraction(const std::string& action, const std::string& placement,
                                     const std::string& instanceId, const std::string& network,
                                     const std::string& precision, std::optional<double> revenue) {
  CrashCloudCrashReporter::Log("AdInteraction: " + action + " - " + placement);
  // A missing revenue is passed on as it is; the event's constructor turns it into 0 and may throw
  // on a value it cannot convert, which Send catches.
  Send<Analytics::AdInteractionEvent>(action, placement, instanceId, network, precision, revenue);
}

void AnalyticsManager::ClientError(const std::string& category, std::int32_t errorCode,
                                   std::optional<std::string> errorMessage) {
  Send<Analytics::ClientErrorEvent>(category, errorCode, std::move(errorMessage));
}

void AnalyticsManager::InAppPurchase(const Kelvora::Analytics::Values::Decimal& price,
                                     const std::string& currencyCode, const std::string& productId,
                                     const std::string& dealId) {
  // The event's Price item is a float, so the decimal is narrowed here.
  Send<Analytics::InAppPurchaseEvent>(price.ToFloat(), currencyCode, productId, dealId);
}

void AnalyticsManager::DealPurchased(const std::string& dealId, const std::string& priceJson,
                                     const std::vector<GainedItem>& itemsReceived) {
  Send<Analytics::DealPurchasedEvent>(dealId, priceJson, Zr::Json::ToText(itemsReceived));
}

void AnalyticsManager::RoomJoined(const std::string& gameMode, const std::string& gameType,
                                  const std::string& map, const std::string& roomId) {
  CrashCloudCrashReporter::Log("Room Joined: " + gameMode + " - " + gameType + " - " + map);
  // These keys stay attached to crash reports after the match; MatchEnded does not clear them, and
  // the next room joined overwrites them.
  CrashCloudCrashReporter::SetCustomKey("GameMode", gameMode);
  CrashCloudCrashReporter::SetCustomKey("GameType", gameType);
  Send<Analytics::RoomJoinedEvent>(gameMode, gameType, map, roomId);
}

void AnalyticsManager::MatchEnded(const std::string& gameMode, const std::string& gameType,
                                  const std::string& mapName, const std::string& team,
                                  const std::string& matchResult, const std::string& matchId,
                                  std::int32_t score, const std::string& matchState) {
  CrashCloudCrashReporter::Log("Match Ended: " + gameMode + " - " + gameType + " - " + mapName);
  Send<Analytics::MatchEndedEvent>(gameMode, gameType, mapName, team, matchResult, matchId, score,
                                   matchState);
}

void AnalyticsManager::ClassPlaytime(const std::string& className, const std::string& weaponName,
                                     const std::string& utilityName, std::int32_t seconds,
                                     const std::string& mapName) {
  Send<AnalyticsEvents::ClassPlaytimeEvent>(className, weaponName, utilityName, seconds, mapName);
}

void AnalyticsManager::PlayerSentiment(Sentiment sentiment) { Send<Events::PlayerSentimentEvent>(sentiment); }

void AnalyticsManager::Session(const std::string& sessionId, const std::string& eventText) {
  Send<Events::SessionEvent>(sessionId, eventText);
}

// The event is already built and belongs to the caller, so it skips Send; the common fields are
// written into the caller's object.
void AnalyticsManager::FrameRateData(Analytics::FramerateEvent& evt) { SendAnalyticsEvent(evt); }

// An event that cannot even be made (an ad revenue no decimal holds) is dropped like one that
// cannot be written, so that a telemetry failure never reaches the game.
template <class E, class... A>
void AnalyticsManager::Send(A&&... arguments) {
  // Held in an optional so that construction can fail inside the try while the finished event is
  // still usable after it.
  std::optional<E> evt;
  try {
    evt.emplace(std::forward<A>(arguments)...);
  } catch (const Zr::Exception&) {
    CrashCloudCrashReporter::RecordNonFatal(std::current_exception(), "AnalyticsManager");
    return;
  }
  // The event lives only until Send returns, so nothing may keep a reference to it beyond this
  // call.
  SendAnalyticsEvent(*evt);
}

void AnalyticsManager::SendAnalyticsEvent(AnalyticsEventBase& evt) {
  evt.Country = m_country;
  try {
    evt.Platform = m_platform;
    evt.InputMethod = m_lastInputDevice ? m_lastInputDevice->ToText() : std::string("Unknown");
    evt.Version = m_sources->FullVersion();
    const Analytics::IdentitySnapshot identity = m_sources->GetIdentity();
    // A token refresh still counts as signed in, so events sent during one keep their user.
    const bool signedIn = identity.Status == IdentityStatus::RefreshingAccessToken ||
                          identity.Status == IdentityStatus::SignedIn;
    // The id and name are required too, so an empty identity is reported as not logged in whatever
    // its status.
    if (signedIn && identity.UserId != 0 && !identity.Username.empty()) {
      // Keeps the low 32 bits: 3000000000 becomes -1294967296.
      evt.UserId = static_cast<std::int32_t>(static_cast<std::uint32_t>(identity.UserId));
      const auto created = identity.CreatedAt.value_or(std::chrono::sys_days(std::chrono::year(1) / 1 / 1));
      using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;
      // Part days are cut off, so 36 hours count as 1. IdentityTimeNow throws before the clock is
      // synchronised; the catch below then records the failure and the event is not sent.
      evt.AccountAgeDays = static_cast<std::int32_t>(
          std::chrono::duration_cast<Days>(m_sources->IdentityTimeNow() - created).count());
      evt.LoginType = identity.LoginType;
    } else {
      // All three are written even though they look like defaults: FramerateSampler reuses one
      // event, which would otherwise keep the values of an earlier user.
      evt.LoginType = "NotLoggedIn";
      evt.UserId = 0;
      evt.AccountAgeDays = 0;
    }
    m_analytics->FireAndForget(evt);
  } catch (...) {
    // Catches everything, not just Zr::Exception, because the sources and the client are called
    // inside the try.
    CrashCloudCrashReporter::RecordNonFatal(std::current_exception(), "AnalyticsManager.SendAnalyticsEvent");
  }
}

}  // namespace ZibbleRaiders::Managers
