#pragma once
// The whole client in this process on the authored content, with a hand-moved clock: the shell
// and its services as the program builds them, with the neighbours' answers set by the test.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/Managers/AppManager.h>

#include <Engine/Input.h>
#include <Engine/Log.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <Zr/Log.h>
#include <Zr/Preferences.h>
#include <ZibbleRaiders/App/ShellServices.h>
#include <ZibbleRaiders/HSM/FlowStates.h>
#include <ZibbleRaiders/HSM/MessagePopups.h>
#include <ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h>

#include "ZibbleRaiders/Client/ClientProgram.h"

namespace ShellTesting {

namespace Id = Kelvora::Identity::Client::Abstractions;
using ZibbleRaiders::Managers::AppManager;
using ZibbleRaiders::Managers::AppState;

class FakeIdentity : public Id::IIdentityService {
public:
    Id::Status Status = Id::Status::SignedIn;
    Id::Status ServiceStatus() const override { return Status; }
    Id::LoginType GetLoginType() const override { return Id::LoginType::Guest; }
    Id::Models::Identity GetIdentity() const override { return {4242, "Tester"}; }
    Id::Models::AccessToken GetAccessToken() override { return {}; }
    void EnsureServiceIsRunning() override {}
};

// The composition root with the neighbours' answers the test chooses.
class TestServices : public ZibbleRaiders::App::ShellServices {
public:
    using ShellServices::ShellServices;
    enum class Country { Answer, Empty, Fail, Never };
    Country CountryAnswer = Country::Answer;
    std::optional<std::pair<int32_t, std::string>> ItemFailure;
    bool TutorialCompleted = true;
    std::vector<std::string> Analytics;
    std::vector<std::string> Onboarding;
    std::vector<std::string> Breadcrumbs;
    std::map<std::string, std::string> Keys;

    void GetUserCountry(std::function<void(const std::string&)> onSuccess, std::function<void(int32_t, const std::string&)> onFailure) override {
        switch (CountryAnswer) {
            case Country::Answer: onSuccess("FI"); break;
            case Country::Empty: onSuccess(""); break;
            case Country::Fail: onFailure(503, "Service Unavailable"); break;
            case Country::Never: break;
        }
    }
    void InitializeAnalytics(const std::string& country) override { Analytics.push_back(country); }
    void OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName, int32_t seconds) override {
        Onboarding.push_back(phase + "/" + std::to_string(id) + "/" + eventName + "/" + std::to_string(seconds));
    }
    void InitializeItemService(std::function<void()> onSuccess, std::function<void(int32_t, const std::string&)> onFailure) override {
        if (ItemFailure) onFailure(ItemFailure->first, ItemFailure->second);
        else ShellServices::InitializeItemService(std::move(onSuccess), std::move(onFailure));
    }
    bool IsTutorialCompleted() override { return TutorialCompleted; }
    void CrashLog(const std::string& text) override { Breadcrumbs.push_back(text); }
    void SetCustomKey(const std::string& key, const std::string& value) override { Keys[key] = value; }
};

struct Shell {
    Engine::ManualClock Clock;
    std::shared_ptr<Zr::InMemoryPreferences> Prefs = std::make_shared<Zr::InMemoryPreferences>();
    std::unique_ptr<Engine::World> World;
    std::unique_ptr<Engine::Input::InputSystem> Input;
    std::shared_ptr<FakeIdentity> Identity = std::make_shared<FakeIdentity>();
    std::shared_ptr<TestServices> Services;
    // "startup <step> @<frame>", "changing <state> @<frame>", "state <state> @<frame>"
    std::vector<std::string> Trace;
    std::vector<std::string> Steps;
    std::vector<std::string> States;
    std::vector<std::string> Errors;
    std::vector<std::string> Popups;
    int FrameNumber = 0;

    // `startScene` replaces the authored start scene when given (its JSON text).
    explicit Shell(std::function<void(TestServices&)> setUp = {}, const std::string& startScene = {}) {
        Zr::SetPreferences(Prefs);
        ZibbleRaiders::HSM::ResetFlowTables();
        World = std::make_unique<Engine::World>(&Clock);
        Engine::RouteZrLog(World->Log());
        World->Log().MessageReceived += [this](const Engine::LogMessage& m) {
            if (m.Type == Engine::LogType::Error || m.Type == Engine::LogType::Exception || m.Type == Engine::LogType::Assert)
                Errors.push_back(m.Message);
        };
        Input = std::make_unique<Engine::Input::InputSystem>(World->Log());
        Input->AttachTo(*World);
        ZibbleRaiders::Client::UseContent(*World, ZibbleRaiders::Client::DefaultContentFolder());
        ZibbleRaiders::App::Module();
        auto identity = Identity;
        Services = std::make_shared<TestServices>(*World, *Input, ZibbleRaiders::App::ClientOptions{},
                                                  [identity](Kelvora::DependencyInjection::EngineServiceCollection& services) {
                                                      services.AddSingleton<Id::IIdentityService>(
                                                          [identity](auto&) -> std::shared_ptr<Id::IIdentityService> { return identity; });
                                                  });
        if (setUp) setUp(*Services);
        AppManager::SetServices(Services);
        ZibbleRaiders::HSM::GenericMessagePopup::Shown() += [this](const std::string& h, const std::string& m) { Popups.push_back(h + ": " + m); };
        if (!startScene.empty()) {
            World->Assets().AddText("test/Start", startScene);
            World->LoadScene("test/Start");
        } else {
            World->LoadScene("shell/Start");
        }
        AppManager* shell = AppManager::Instance();
        shell->StartupStepReached += [this](ZibbleRaiders::UI::LoadingScreen::LoadingProgress p) {
            Steps.push_back(ZibbleRaiders::UI::LoadingScreen::ToString(p));
            Trace.push_back(std::string("startup ") + ZibbleRaiders::UI::LoadingScreen::ToString(p) + " @" + std::to_string(FrameNumber));
        };
        shell->StateChangeStarted += [this](AppState s) {
            Trace.push_back(std::string("changing ") + ZibbleRaiders::Managers::ToString(s) + " @" + std::to_string(FrameNumber));
        };
        shell->StateStarted += [this](AppState s) {
            States.push_back(ZibbleRaiders::Managers::ToString(s));
            Trace.push_back(std::string("state ") + ZibbleRaiders::Managers::ToString(s) + " @" + std::to_string(FrameNumber));
        };
    }
    ~Shell() {
        World.reset();
        AppManager::SetServices(nullptr);
        ZibbleRaiders::HSM::GenericMessagePopup::Shown().Clear();
        Zr::SetLogHandler({});
    }
    AppManager& App() { return *AppManager::Instance(); }
    void Frame(double seconds = 1.0 / 60.0) {
        ++FrameNumber;
        Clock.Advance(seconds);
        World->Tick();
    }
    // Frames until `done` holds, at most `frames`.
    bool RunUntil(const std::function<bool()>& done, int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    bool Started(AppState state) {
        return RunUntil([&] { return !States.empty() && States.back() == ZibbleRaiders::Managers::ToString(state); });
    }
};

}  // namespace ShellTesting
