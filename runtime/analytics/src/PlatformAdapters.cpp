/*
 * Forwards player, purchase, ad and match signals to attribution, cloud analytics and customer
 * support, and runs the in-app update check. The two managers hold shared services, subscribe to
 * the telemetry sources in Init and unsubscribe in their destructors, since the delegates point at
 * the raw object. Both apply the same age rule, where an unanswered age gate counts as under age.
 * The update check runs as routines that wait on records filled in by service callbacks. The cloud
 * handler keeps its enabled flag in a shared state, which its dependency callback reaches only
 * while the handler lives.
 */
#include "ZibbleRaiders/Analytics/PlatformAdapters.h"

#include <fmt/format.h>

#include "Engine/Localization.h"
#include "Engine/Routine.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Analytics/CloudServicesHandler.h"
#include "ZibbleRaiders/Settings/AgeRecord.h"
#include "ZibbleRaiders/Utils/PreferencesHelper.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::Managers {

using Settings::AgeRecord;

// --- attribution -----------------------------------------------------------------------------------

AttributionManager::AttributionManager(std::shared_ptr<Zr::Services::IAttributionService> attribution,
                                       std::shared_ptr<Zr::Services::ICloudServices> cloud,
                                       std::shared_ptr<Analytics::ITelemetrySources> sources,
                                       AttributionSettings settings)
    : m_attribution(std::move(attribution)),
      m_cloud(std::move(cloud)),
      m_sources(std::move(sources)),
      m_settings(std::move(settings)) {
  // The members are checked rather than the parameters, which have been moved from by now.
  if (!m_attribution) throw Zr::ArgumentNullException("attribution");
  if (!m_cloud) throw Zr::ArgumentNullException("cloud");
  if (!m_sources) throw Zr::ArgumentNullException("sources");
}

namespace {
// Start-up may come before the age gate has been answered (a first run without the gate's
// screens): until then the player counts as under age, so nothing tracks a child by mistake.
bool UnderAgeOrUnknown() { return !AgeRecord::IsAgeSet() || AgeRecord::IsUnderAge(); }
}  // namespace

// The delegate holds a plain pointer to this object, so it must leave the event before the object
// goes. Without a prior Init there is nothing to remove.
AttributionManager::~AttributionManager() {
  if (m_subscribed)
    m_sources->SignedIn() -= Zr::Delegate<void()>::Bind<&AttributionManager::OnSignedIn>(this);
}

// May be called again: the subscription is made once, while initialization and the age decision
// are repeated. A second call after the age has changed therefore switches tracking on or off.
void AttributionManager::Init() {
  if (!m_subscribed) {
    m_subscribed = true;
    m_sources->SignedIn() += Zr::Delegate<void()>::Bind<&AttributionManager::OnSignedIn>(this);
  }
  m_attribution->Initialize();
  if (UnderAgeOrUnknown())
    m_attribution->StopTracking();
  else
    m_attribution->ResumeTracking();
}

void AttributionManager::OnSignedIn() {
  // The id is sent as decimal text, so 42 becomes "42". Attribution gets it ahead of the login
  // event.
  const std::string userId = std::to_string(m_sources->GetIdentity().UserId);
  m_attribution->SetCustomerUserId(userId);
  m_attribution->LogEvent("login");
  m_cloud->LogEvent("login");
  m_cloud->SetUserId(userId);
}

void AttributionManager::OnIapPurchaseSuccess(const std::string& productId, const std::string& dealId) {
  // The product id is passed twice, as the purchase itself and as a parameter beside the deal id.
  // The cloud service gets no event from this method.
  m_attribution->LogPurchase(productId, {{"deal_id", dealId}, {"product_id", productId}}, false);
}

// An empty impression is ignored, and one without revenue counts as 0.0. Attribution gets the
// revenue of every other impression, while the cloud event depends on the network.
void AttributionManager::OnAdImpression(const std::optional<AdImpressionData>& impression) {
  if (!impression) return;
  // A value equal to the threshold stays as it is; only a larger one is divided. With a threshold
  // below 4200, a reported 4200.0 becomes 0.0042.
  double revenue = impression->Revenue.value_or(0.0);
  // Some networks report millionths.
  if (revenue > CommaErrorRevenueThreshold) revenue /= 1'000'000.0;
  m_attribution->LogAdRevenue(m_settings.MediationVendor, "USD", revenue);
  // This network's impressions stop here, after attribution has had the revenue, so the cloud
  // service gets no second count of them from us.
  if (impression->AdNetwork == m_settings.SelfReportingNetwork) return;
  m_cloud->LogEvent("ad_impression", {{"ad_platform", m_settings.MediationVendorCloudName},
                                      {"ad_source", impression->AdNetwork},
                                      {"ad_unit_name", impression->AdUnitName},
                                      {"ad_format", impression->AdFormat},
                                      {"currency", std::string("USD")},
                                      {"value", revenue}});
}

void AttributionManager::OnGameModeStateChanged(std::int32_t nextState, bool practiceMatch) {
  // Other states end here, so one pass through WinLose gives one event per service, under the same
  // name in both.
  if (nextState != 3) return;  // GameModeState.WinLose
  const char* name = practiceMatch ? "practice_match_complete" : "match_complete";
  m_attribution->LogEvent(name);
  m_cloud->LogEvent(name);
}

// --- customer support -------------------------------------------------------------------------------

CustomerSupportManager::CustomerSupportManager(std::shared_ptr<Zr::Services::ICustomerSupportService> support,
                                               std::shared_ptr<Analytics::ITelemetrySources> sources,
                                               CustomerSupportSettings settings)
    : m_support(std::move(support)), m_sources(std::move(sources)), m_settings(std::move(settings)) {
  if (!m_support) throw Zr::ArgumentNullException("support");
  if (!m_sources) throw Zr::ArgumentNullException("sources");
}

CustomerSupportManager::~CustomerSupportManager() {
  // Mirrors the three subscriptions made in Init; a manager that was never initialized has none to
  // drop.
  if (!m_subscribed) return;
  m_sources->SignedIn() -= Zr::Delegate<void()>::Bind<&CustomerSupportManager::SetPlayer>(this);
  m_sources->InventoryUpdated() -= Zr::Delegate<void()>::Bind<&CustomerSupportManager::UpdateTags>(this);
  m_sources->SelectedLocaleChanged() -=
      Zr::Delegate<void(const std::string&)>::Bind<&CustomerSupportManager::OnLocaleChanged>(this);
}

// Subscribes once, then pushes the current language and player, as the events only tell of later
// changes. The paying tags are not set here; they wait for the first inventory update.
void CustomerSupportManager::Init() {
  if (!m_subscribed) {
    m_subscribed = true;
    m_sources->SignedIn() += Zr::Delegate<void()>::Bind<&CustomerSupportManager::SetPlayer>(this);
    m_sources->InventoryUpdated() += Zr::Delegate<void()>::Bind<&CustomerSupportManager::UpdateTags>(this);
    m_sources->SelectedLocaleChanged() +=
        Zr::Delegate<void(const std::string&)>::Bind<&CustomerSupportManager::OnLocaleChanged>(this);
  }
  // The stored locale is used at start-up, or "N/A" when none is stored. Later changes come
  // through OnLocaleChanged.
  m_support->SetLanguage(
      Utils::PreferencesHelper::GetString(Zr::Engine::Localization::SelectedLocaleKey, "N/A"));
  // A sign-in that finished before the subscription raises no event for this manager, so the
  // player is set directly.
  if (m_sources->GetIdentity().Status == Analytics::IdentityStatus::SignedIn) SetPlayer();
  if (m_support->IsSupported()) {
    // Privacy mode is chosen before the service is initialized, so it does not start up in the
    // wrong mode for a child.
    m_support->SetPrivacyMode(UnderAgeOrUnknown());
    m_support->Initialize(m_settings.Token, m_settings.Domain);
  }
}

void CustomerSupportManager::OnLocaleChanged(const std::string& culture) { m_support->SetLanguage(culture); }

void CustomerSupportManager::SetPlayer() {
  // One snapshot serves all three values, so id, name and date belong to the same identity. An
  // account without a creation date is sent as "0001-01-01 00:00:00".
  const Analytics::IdentitySnapshot identity = m_sources->GetIdentity();
  m_support->SetPlayer(std::to_string(identity.UserId), identity.Username);
  m_support->AddCustomField("accountRegistrationDate", Analytics::InvariantDateText(identity.CreatedAt));
}

// Adds one tag and removes its opposite, so a player who starts paying does not keep both.
// Repeating the call with the same answer changes nothing.
void CustomerSupportManager::UpdateTags() {
  const bool paying = m_sources->IsPayingUser();
  m_support->AddTag(paying ? PayingUserTag : NonPayingUserTag);
  m_support->RemoveTag(paying ? NonPayingUserTag : PayingUserTag);
}

// --- in-app update ------------------------------------------------------------------------------------

void AndroidAppUpdateManager::Awake() { GetWorld().DontDestroyOnLoad(GetGameObject()); }

void AndroidAppUpdateManager::Start() {
  // The service must have been injected before Start runs; without it no check is made, and Start
  // does not try again.
  if (m_updateService) StartRoutine(CheckForUpdate());
}

namespace {
// Carries one answer from a callback to a waiting routine. Done tells the two apart, since a
// default Value could also be a real answer.
template <class T>
struct Pending {
  bool Done = false;
  T Value{};
};
const char* AvailabilityName(Zr::Services::UpdateAvailability a) {
  switch (a) {
    case Zr::Services::UpdateAvailability::UpdateNotAvailable:
      return "UpdateNotAvailable";
    case Zr::Services::UpdateAvailability::UpdateAvailable:
      return "UpdateAvailable";
    case Zr::Services::UpdateAvailability::DeveloperTriggeredUpdateInProgress:
      return "DeveloperTriggeredUpdateInProgress";
    // Covers the unknown state and any number outside the enumeration, so the log line always has
    // a name.
    default:
      return "Unknown";
  }
}
}  // namespace

// The answers may come after this behaviour is gone: they land in shared records, not in it.
Zr::Engine::Routine AndroidAppUpdateManager::CheckForUpdate() {
  // The callback and the wait each hold a share of the record, so it lasts until the later of them
  // is finished.
  auto info = std::make_shared<Pending<Zr::Services::AppUpdateInfo>>();
  m_updateService->GetAppUpdateInfo([info](Zr::Services::AppUpdateInfo i) {
    // The value is written before Done, because the routine reads it as soon as it sees Done set.
    info->Value = i;
    info->Done = true;
  });
  // A named wait: GCC 12 destroys a lambda-holding temporary of a co_await twice.
  const Zr::Engine::WaitUntil answered{[info] { return info->Done; }};
  co_await answered;
  // An error is handled first, whatever the availability says. Only UpdateAvailable leads to an
  // update; an update already in progress falls into the last branch and is just logged by name.
  if (info->Value.Error != Zr::Services::AppUpdateErrorCode::NoError) {
    Zr::LogError(fmt::format("App update info failed Error:{0}", static_cast<int>(info->Value.Error)));
  } else if (info->Value.Availability == Zr::Services::UpdateAvailability::UpdateAvailable) {
    Zr::LogInfo("App update is available!");
    // The update runs as a routine of its own, so this one ends without waiting for it.
    StartRoutine(StartImmediateUpdate());
  } else {
    Zr::LogInfo(fmt::format("App update isn't available. UpdateAvailability:{0}",
                            AvailabilityName(info->Value.Availability)));
  }
}

Zr::Engine::Routine AndroidAppUpdateManager::StartImmediateUpdate() {
  // Works like the record in CheckForUpdate: the answer lands here even if the behaviour has gone
  // in the meantime.
  auto result = std::make_shared<Pending<Zr::Services::AppUpdateErrorCode>>();
  m_updateService->StartUpdate({.Immediate = true, .AllowAssetPackDeletion = false},
                               [result](Zr::Services::AppUpdateErrorCode e) {
                                 result->Value = e;
                                 result->Done = true;
                               });
  // Named for the same reason as the wait in CheckForUpdate; it must not be folded into the
  // co_await.
  const Zr::Engine::WaitUntil answered{[result] { return result->Done; }};
  co_await answered;
  Zr::LogInfo("Failed start immediate update");
}

// Injection finds m_updateService through this registration. Without the Inject entry the field
// would stay empty and Start would do nothing.
void AndroidAppUpdateManager::Reflect(Zr::ClassBuilder<AndroidAppUpdateManager>& c) {
  c.Name("ZibbleRaiders.Managers.AndroidAppUpdateManager")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&AndroidAppUpdateManager::m_updateService>("m_updateService");
}

}  // namespace ZibbleRaiders::Managers

namespace Kelvora::Engine::CloudServices {

CloudServicesHandler::CloudServicesHandler(
    std::shared_ptr<Zr::Services::ICloudServices> cloud,
    std::shared_ptr<Zr::Services::ICrashReportingService> crashReporting)
    : m_cloud(std::move(cloud)), m_crashReporting(std::move(crashReporting)) {
  // Both services are required, as Initialize uses them without further checks.
  if (!m_cloud) throw Zr::ArgumentNullException("cloud");
  if (!m_crashReporting) throw Zr::ArgumentNullException("crashReporting");
}

// Crash handling is set up first, so it is already in place while the dependency check runs.
void CloudServicesHandler::Initialize() {
  m_crashReporting->SetReportUncaughtExceptionsAsFatal(true);
  // The answer can arrive after the handler is destroyed. A weak reference lets the callback
  // notice that and skip the flag, and it does not keep the state alive.
  std::weak_ptr<State> state = m_state;
  m_cloud->CheckAndFixDependencies([state](Zr::Services::DependencyStatus status) {
    const bool available = status == Zr::Services::DependencyStatus::Available;
    // Any status other than Available leaves the flag false and is logged, even when the handler
    // no longer exists.
    if (auto s = state.lock()) s->Enabled = available;
    if (!available)
      Zr::LogError(fmt::format("Could not resolve all CloudServices dependencies: {0}",
                               Zr::Services::ToString(status)));
  });
}

// Only registers the handler. The cloud and crash reporting services it takes in its constructor
// must be registered as well, and nothing starts until UseCloudServices.
void Extensions::AddCloudServices(DependencyInjection::Abstractions::IServiceCollection& collection) {
  collection.AddSingleton<ICloudServicesHandler, CloudServicesHandler>();
}

void Extensions::UseCloudServices(DependencyInjection::Abstractions::IServiceProvider& provider) {
  auto handler = provider.Resolve<ICloudServicesHandler>();
  // Stops start-up at once when AddCloudServices was not called for this provider.
  if (!handler) throw Zr::InvalidOperationException("ICloudServicesManager == null");
  handler->Initialize();
}

}  // namespace Kelvora::Engine::CloudServices
