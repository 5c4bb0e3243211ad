/*
 * Builds the app's service container for the shell and then stands between the two: most methods
 * look up one service through Provider() and pass the call on. BuildServices comes first, because
 * it stores the weak reference to the container that Provider() and UseServices read. UseServices
 * then starts the subsystems on that container, and ResolveAnalytics has to run before
 * InitializeAnalytics. Work that takes time hands back an AsyncOperation whose IsCompleted flag
 * turns true at the end. Crash reporting, region codes and the simulation assets go through static
 * functions and so need no container.
 */
#include "ZibbleRaiders/App/ShellServices.h"

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/Managers/AppManager.h"

#include <fmt/format.h>

#include "Engine/Application.h"
#include "Engine/Input.h"
#include "Engine/Localization.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/Engine/Input/Extensions.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/Analytics/CloudServicesHandler.h"
#include "ZibbleRaiders/Analytics/CountryLookup.h"
#include "ZibbleRaiders/Analytics/PlatformAdapters.h"
#include "ZibbleRaiders/Analytics/SessionManager.h"
#include "ZibbleRaiders/Analytics/TelemetryServices.h"
#include "ZibbleRaiders/App/ClientSources.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/Economy/Ads/AdMediation.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/StoreManager.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/ClassLoadout.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/PushNotifications/LocalPushNotifications.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::App {

namespace {

// The scene object that carries the telemetry pump and the application events' relay.
constexpr const char* TelemetryObjectTemplate = "shell/Telemetry";

// Gives callers that wait on IsCompleted an operation with the flag already set, so they can go on
// at once.
std::shared_ptr<const Managers::AsyncOperation> Completed() {
  auto done = std::make_shared<Managers::AsyncOperation>();
  done->IsCompleted = true;
  return done;
}

// Parameters live in the routine's frame (a lambda's captures would not).
Zr::Engine::Routine CompleteAfter(Zr::Engine::Routine routine,
                                  std::shared_ptr<Managers::AsyncOperation> operation) {
  // The flag below is set only once the inner routine has run to its end. The frame holds its own
  // shared_ptr to the operation, so setting it stays valid even if the caller has dropped its
  // copy.
  co_await std::move(routine);
  operation->IsCompleted = true;
}

}  // namespace

// Only stores its arguments. The container can't be built here, because weak_from_this, which
// BuildServices relies on, yields an empty pointer until a shared_ptr owns the object.
ShellServices::ShellServices(Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input,
                             ClientOptions options, Configure configure)
    : m_world(world), m_input(input), m_options(std::move(options)), m_configure(std::move(configure)) {}

ShellServices::~ShellServices() = default;

// Prefers the container from BuildServices, then m_resolveFrom, and throws if there is neither.
// The locked pointer is released on return, so the reference holds only as long as someone else
// owns the container: use it at once and don't store it.
Kelvora::DependencyInjection::Abstractions::IServiceProvider& ShellServices::Provider() const {
  if (auto provider = m_provider.lock()) return *provider;
  if (m_resolveFrom != nullptr) return *m_resolveFrom;
  throw Zr::InvalidOperationException("The services are not built yet");
}

// Looked up on each call instead of cached, so it follows whichever container Provider() finds at
// that moment.
Items::Client::Engine::IEngineItemService& ShellServices::ItemService() const {
  return *Provider().Resolve<Items::Client::Engine::IEngineItemService>();
}

// Registers this object in the new container and returns the owning pointer. The caller must keep
// it, since only a weak reference stays here and Provider() can't reach the container once the
// last owner lets go.
std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> ShellServices::BuildServices(
    Managers::AppManager& shell) {
  // This object must already be owned by a shared_ptr; otherwise self is empty and the factory
  // below throws when ShellServices is resolved.
  std::weak_ptr<ShellServices> self = weak_from_this();
  m_shell = shell;
  // The shell's four assets go into a copy. UseServices and OpenAppStore read m_options, so a
  // change made to this copy doesn't reach them.
  ClientOptions options = m_options;
  options.RaritySettings = shell.m_raritySettings;
  options.ItemTypeSettings = shell.m_itemTypeSettings;
  options.TeamColorSettings = shell.m_teamColorSettings;
  options.DealConfiguration = shell.m_dealConfiguration;
  auto provider =
      App::BuildServices(m_world, m_input, options,
                         [this, self](Kelvora::DependencyInjection::EngineServiceCollection& services) {
                           // The shell's ports are this object.
                           services.AddSingleton<ShellServices>([self](auto&) {
                             // Locked when the service is resolved, not when it is registered, so
                             // the registration alone doesn't keep this object alive.
                             auto s = self.lock();
                             if (!s) throw Zr::InvalidOperationException("The composition root is gone");
                             return s;
                           });
                           // Runs after the shell's own registration; an unset callable is
                           // skipped.
                           if (m_configure) m_configure(services);
                         });
  m_provider = provider;
  return provider;
}

void ShellServices::WaitForLocalization() {
  // The tables are read from the content on first use; the wait is the read.
  Zr::Engine::Localization localization(m_world.Log(), m_world.Assets(),
                                        Zr::HasPreferences() ? &Zr::GetPreferences() : nullptr);
  localization.WaitForInitialization();
}

// Goes to a static function, as CrashLog and RecordNonFatal do, so it can be called before
// BuildServices.
void ShellServices::SetCustomKey(const std::string& key, const std::string& value) {
  CrashCloud::CrashCloudCrashReporter::SetCustomKey(key, value);
}

void ShellServices::CrashLog(const std::string& text) { CrashCloud::CrashCloudCrashReporter::Log(text); }

// Call it after BuildServices and with the container that returned: some steps use the argument,
// while the state machine and the telemetry object use the stored one.
void ShellServices::UseServices(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider) {
  Kelvora::Engine::CloudServices::Extensions::UseCloudServices(provider);
  // The identity's key is the configured one; without one the client's built-in default.
  Kelvora::Identity::Client::Engine::UseEngineIdentity(provider, ServiceAddress(m_options.IdentityAddress),
                                                       m_options.SignInScope, m_options.IdentityKey);
  UseEconomy(provider);
  // UseHSM is given a shared pointer, which the reference parameter can't supply, so it is taken
  // from the stored weak one.
  Kelvora::HSM::UseHSM(m_provider.lock());
  Kelvora::Engine::Input::Extensions::UseInputSystem(provider, Kelvora::Engine::Input::ActionContext::Menu);
  Managers::UseAdMediationManager(provider);
  Kelvora::Engine::Services::Country::Extension::UseCountryService(
      provider, ServiceAddress(m_options.TelemetryAddress), Analytics::CountryEndpoint);
  // Telemetry is pumped every frame by a scene object that survives scene loads.
  auto engine = Provider().Resolve<Kelvora::DependencyInjection::IEngine>();
  // Comes last, so the steps above have run before the telemetry object exists.
  engine->Instantiate(*m_world.Assets().Load<Zr::Engine::Template>(TelemetryObjectTemplate));
}

void ShellServices::UseEconomy(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider) {
  // Built at start-up rather than at its first use, so that it sees every sign-in.
  provider.Resolve<ZrUtility>();
}

// The failure callback is never called, so callers must not wait for it.
void ShellServices::GetUserCountry(std::function<void(const std::string&)> onSuccess,
                                   std::function<void(int32_t, const std::string&)>) {
  // A failed, empty or missing answer is the lookup's "Unknown"; either way one answer comes.
  auto country = Provider().Resolve<Kelvora::Engine::Services::Country::Abstractions::ICountryService>();
  Analytics::CountryLookup::GetCountryOrDefault(
      *country, [onSuccess = std::move(onSuccess)](const std::string& c) { onSuccess(c); });
}

// Until this has run, OnboardingProgress drops its reports.
void ShellServices::ResolveAnalytics() { m_analytics = Provider().Resolve<Managers::AnalyticsManager>(); }

// Uses m_analytics directly, so ResolveAnalytics has to come first. Analytics receives the country
// before the session, attribution and support managers start.
void ShellServices::InitializeAnalytics(const std::string& country) {
  m_analytics->Init(country);
  Provider().Resolve<Managers::SessionManager>()->Init();
  Provider().Resolve<Managers::AttributionManager>()->Init();
  Provider().Resolve<Managers::CustomerSupportManager>()->Init();
}

void ShellServices::OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName,
                                       int32_t seconds) {
  // A step reported before ResolveAnalytics is lost, not queued for later.
  if (m_analytics) m_analytics->OnboardingProgress(phase, id, eventName, seconds);
}

// The engine here has no gaming services of its own: their start-up is done at once.
std::shared_ptr<const Managers::AsyncOperation> ShellServices::InitializeGamingServices() {
  return Completed();
}

void ShellServices::UseEngineItems(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider,
                                   const std::string& catalogue,
                                   std::function<std::string()> getAccessToken) {
  Items::Client::Engine::Extension::UseEngineItems(provider, catalogue, std::move(getAccessToken));
}

void ShellServices::InitializeItemService(std::function<void()> onSuccess,
                                          std::function<void(int32_t, const std::string&)> onFailure) {
  ItemService().Initialize(std::move(onSuccess), std::move(onFailure));
}

void ShellServices::ValidateLoadout() { Items::ClassLoadout::ValidateLoadout(ItemService()); }

void ShellServices::InitializeEnginePurchasing() {
  Provider().Resolve<Managers::StoreManager>()->InitializeEnginePurchasing();
}

void ShellServices::InitializeLocalNotifications() {
  Provider().Resolve<PushNotifications::ILocalPushNotifications>()->Initialize();
}

bool ShellServices::IsTutorialCompleted() { return Provider().Resolve<ITutorialManager>()->IsCompleted(); }
// Read through the same item service that SavePracticeMatchCompletion is given.
bool ShellServices::IsPracticeMatchCompleted() { return Progress::IsPracticeMatchCompleted(ItemService()); }
// Records the wish in a flag; the call itself doesn't touch the display.
void ShellServices::KeepScreenAwake(bool awake) { m_screenAwake = awake; }
void ShellServices::OpenAppStore() { Zr::Engine::Application::OpenURL(m_options.StorePageAddress); }

bool ShellServices::HasNotificationPermission() {
  return Provider().Resolve<PushNotifications::ILocalPushNotifications>()->HasNotificationPermission();
}

// Returns while the question is still open. IsCompleted says only that the asking is over, not
// what the answer was; read that from HasNotificationPermission afterwards.
std::shared_ptr<const Managers::AsyncOperation> ShellServices::AskNotificationPermission() {
  auto asked = std::make_shared<Managers::AsyncOperation>();
  m_world.StartRoutine(CompleteAfter(
      Provider().Resolve<PushNotifications::ILocalPushNotifications>()->AskPermission(), asked));
  return asked;
}

void ShellServices::ScheduleNotifications() {
  Provider().Resolve<PushNotifications::ILocalPushNotifications>()->ScheduleNotifications();
}

// Does nothing once the shell object is gone, so a late call is harmless to the state.
void ShellServices::ChangeToGameplayState() {
  if (auto* shell = m_shell.Get()) shell->ChangeState(Managers::AppState::Gameplay);
}

void ShellServices::SavePracticeMatchCompletion() { Progress::SavePracticeMatchCompletion(ItemService()); }
// The economy's rule over the four classes' experience: new players below 10,000.
int32_t ShellServices::GetSkillLevel() {
  // The sum counts, not the best class: 3,000 in each of four classes makes 12,000, past the
  // limit, though no single class reaches it.
  return ZrUtility::SkillLevelFor(Extensions::GetTotalCombinedCharacterExperience(ItemService()));
}
std::vector<std::string> ShellServices::CharacterClassItemIds() { return Progress::CharacterClassItemIds(); }
void ShellServices::RecordNonFatal(const std::string& message) {
  // The reporter takes an exception_ptr, so the text is wrapped in an exception that is never
  // thrown.
  CrashCloud::CrashCloudCrashReporter::RecordNonFatal(std::make_exception_ptr(Zr::Exception(message)));
}
std::string ShellServices::RegionCode() { return Settings::ServerSettings::CurrentRegionCode(); }
bool ShellServices::ValidateRegionCode(const std::string& code) {
  return Settings::ServerSettings::ValidateRegionCode(code);
}
// A static flag, so it is shared by the whole process and outlives this object.
void ShellServices::SetPracticeMatchStarted(bool started) {
  Settings::TutorialSettings::PracticeMatchStarted = started;
}
const Simkit::AssetDB& ShellServices::SimulationAssets() { return Settings::SimulationAssets::Database(); }

}  // namespace ZibbleRaiders::App
