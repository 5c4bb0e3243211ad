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
#include "Zr/Log.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "ZibbleRaiders/StandIns/StandIns.h"

namespace ZibbleRaiders::App {

namespace {
// Parameters live in the routine's frame (a lambda's captures would not).
Engine::Routine NextFrameThen(std::function<void()> action) {
    co_await Engine::NextFrame{};
    action();
}

std::shared_ptr<const Managers::AsyncOperation> Completed() {
    auto done = std::make_shared<Managers::AsyncOperation>();
    done->IsCompleted = true;
    return done;
}
}  // namespace

ShellServices::ShellServices(::Engine::World& world, ::Engine::Input::InputSystem& input, ClientOptions options, Configure configure)
    : m_world(world), m_input(input), m_options(std::move(options)), m_configure(std::move(configure)),
      m_items(std::make_shared<StandIns::StandInItems>()) {}

ShellServices::~ShellServices() = default;

std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> ShellServices::BuildServices(Managers::AppManager&) {
    std::weak_ptr<ShellServices> self = weak_from_this();
    m_provider = App::BuildServices(m_world, m_input, m_options, [this, self](Kelvora::DependencyInjection::EngineServiceCollection& services) {
        // The shell's ports are this object.
        services.AddSingleton<ShellServices>([self](auto&) {
            auto s = self.lock();
            if (!s) throw Zr::InvalidOperationException("The composition root is gone");
            return s;
        });
        if (m_configure) m_configure(services);
    });
    return m_provider;
}

void ShellServices::WaitForLocalization() {
    // The tables are read from the content on first use; the wait is the read.
    ::Engine::Localization localization(m_world.Log(), m_world.Assets(), Zr::HasPreferences() ? &Zr::GetPreferences() : nullptr);
    localization.WaitForInitialization();
}

void ShellServices::SetCustomKey(const std::string& key, const std::string& value) {
    // Until crash reporting exists its keys and breadcrumbs go to the log.
    CustomKey.Invoke(key, value);
}

void ShellServices::CrashLog(const std::string& text) {
    Zr::LogInfo(text);
    Breadcrumb.Invoke(text);
}

void ShellServices::UseServices(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider) {
    // UseCloudServices: the platform services.
    // UseEngineIdentity (identity address, scope, no key): the identity client.
    Kelvora::HSM::UseHSM(m_provider);
    Kelvora::Engine::Input::Extensions::UseInputSystem(provider, Kelvora::Engine::Input::ActionContext::Menu);
    // UseAdMediationManager: the economy.
    // UseCountryService (telemetry address, "api/country"): the country lookup.
}

void ShellServices::GetUserCountry(std::function<void(const std::string&)>, std::function<void(int32_t, const std::string&)> onFailure) {
    // No country lookup yet: the lookup fails at once and start-up goes on with "Unknown".
    onFailure(0, "No country service");
}

void ShellServices::ResolveAnalytics() { m_analyticsResolved = true; }

void ShellServices::InitializeAnalytics(const std::string& country) { Zr::LogInfo(fmt::format("Telemetry starts for country {0}", country)); }

void ShellServices::OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName, int32_t seconds) {
    if (!m_analyticsResolved) return;
    Zr::LogInfo(fmt::format("Onboarding {0} ({1}) {2} {3}s", phase, id, eventName, seconds));
}

std::shared_ptr<const Managers::AsyncOperation> ShellServices::InitializeGamingServices() { return Completed(); }

void ShellServices::UseEngineItems(Kelvora::DependencyInjection::Abstractions::IServiceProvider&, const std::string&, std::function<std::string()>) {}

void ShellServices::InitializeItemService(std::function<void()> onSuccess, std::function<void(int32_t, const std::string&)>) {
    // The item service answers on the main thread, never on the caller's stack.
    m_world.StartRoutine(NextFrameThen(std::move(onSuccess)));
}

void ShellServices::ValidateLoadout() {}
void ShellServices::InitializeEnginePurchasing() {}
void ShellServices::InitializeLocalNotifications() {}
bool ShellServices::IsTutorialCompleted() { return m_provider ? m_provider->Resolve<ITutorialManager>()->IsCompleted() : true; }
bool ShellServices::IsPracticeMatchCompleted() { return m_items->IsPracticeMatchCompleted(); }
void ShellServices::KeepScreenAwake(bool awake) { m_screenAwake = awake; }
void ShellServices::OpenAppStore() { ::Engine::Application::OpenURL(m_options.StorePageAddress); }

std::shared_ptr<const Managers::AsyncOperation> ShellServices::AskNotificationPermission() {
    m_notificationPermission = true;
    return Completed();
}

void ShellServices::ChangeToGameplayState() {
    if (auto* shell = Managers::AppManager::Instance()) shell->ChangeState(Managers::AppState::Gameplay);
}

void ShellServices::SavePracticeMatchCompletion() { m_items->SavePracticeMatchCompletion(); }
int32_t ShellServices::GetSkillLevel() { return 0; }
std::vector<std::string> ShellServices::CharacterClassItemIds() { return m_items->CharacterClassItemIds(); }
void ShellServices::RecordNonFatal(const std::string& message) { Zr::LogError(message); }
std::string ShellServices::RegionCode() { return Settings::ServerSettings::CurrentRegionCode(); }
bool ShellServices::ValidateRegionCode(const std::string& code) { return Settings::ServerSettings::ValidateRegionCode(code); }
void ShellServices::SetPracticeMatchStarted(bool started) { Settings::TutorialSettings::PracticeMatchStarted = started; }
const Simkit::AssetDB& ShellServices::SimulationAssets() { return Settings::SimulationAssets::Database(); }

}  // namespace ZibbleRaiders::App
