/*
 * Replaces the managers' outside dependencies with in-memory doubles whose answers a test sets
 * through public fields and whose effects it reads back from counters and string lists. The
 * services double passes asset requests on to a loader that fills one database per process from
 * the JSON content and also installs the source of the application configuration. Everything is
 * inline, and the loaded database is shared by whatever includes the header, while the recorded
 * calls belong to each double. Asynchronous requests to the identity double are swallowed, so code
 * under test must not wait for their callbacks.
 */
#pragma once
// Test doubles of the services the room connection and the match session call, and the
// content they run on.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <simkit/Assets.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include "ZibbleRaiders/Managers/GameplayPorts.h"
#include "ZibbleRaiders/Managers/ServerManagerServices.h"

namespace ManagersSupport {

using namespace ZibbleRaiders::Managers;
namespace Id = Kelvora::Identity::Client::Abstractions;

// Reads through the stream buffer, so the whole text comes back with its line breaks. A file that
// cannot be opened gives an empty string rather than an exception.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The simulation's content and the build configuration from content/.
inline const Simkit::AssetDB& Content(const std::string& contentDir) {
    // Function-local statics make the first call do the loading; later calls return the same
    // database whatever directory they pass, so one process works with a single content directory.
    static Simkit::AssetDB db;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(contentDir + "/simulation"))
            if (e.path().extension() == ".json") files.push_back(e.path());
        // Directory iteration has no specified order. Sorting the paths makes the files load in
        // the same sequence on every machine, so a result that depends on load order stays
        // repeatable.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) ZibbleRaiders::Simulation::LoadSimulationContent(ReadFile(f), db);
        // The directory is captured by value because the source outlives this call and the
        // parameter is only a reference. The file is read when the resource is requested, and
        // names other than AppConfig get no value.
        ZibbleRaiders::Settings::AppConfig::SetResourceSource([contentDir](std::string_view name) -> std::optional<std::string> {
            if (name != "AppConfig") return std::nullopt;
            return ReadFile(contentDir + "/settings/AppConfig.json");
        });
    }
    return db;
}

// A session that is signed in as a guest from the start. Token and Who are read at each call, so a
// test can change the account or the token midway and the next query sees it.
class FakeIdentity : public Id::IIdentityService {
public:
    std::string Token = "token-a";
    Id::Models::Identity Who{1001, "Alpha#123"};
    Id::Status ServiceStatus() const override { return Id::Status::SignedIn; }
    Id::LoginType GetLoginType() const override { return Id::LoginType::Guest; }
    Id::Models::Identity GetIdentity() const override { return Who; }
    Id::Models::AccessToken GetAccessToken() override { return Id::Models::AccessToken(Token, {}); }
    void EnsureServiceIsRunning() override {}

    // The rest of the identity service does nothing here: the managers only read the session.
    void SubscribeAccountMarkedToBeDeleted(const Id::DateTimeHandler&) override {}
    void UnsubscribeAccountMarkedToBeDeleted(const Id::DateTimeHandler&) override {}
    void ChangeUsername(const std::string&, Id::Callback, Id::Callback, Id::ErrorCallback) override {}
    void DeleteAccount(std::function<void(Id::UtcTime)>, Id::ErrorCallback) override {}
    void SubscribeSignedIn(const Id::EventHandler&) override {}
    void UnsubscribeSignedIn(const Id::EventHandler&) override {}
    void SubscribeSignInFailed(const Id::SignInFailedHandler&) override {}
    void UnsubscribeSignInFailed(const Id::SignInFailedHandler&) override {}
    void SubscribeSignedOut(const Id::EventHandler&) override {}
    void UnsubscribeSignedOut(const Id::EventHandler&) override {}
    void SignOut() override {}
    // Neither the success nor the failure callback is invoked, here or in the lookups below, so a
    // request stays unanswered.
    void GetUsername(std::uint64_t, std::function<void(const std::string&)>,
                     std::function<void(std::shared_ptr<Id::Providers::IUsernameFailureProvider>)>, bool) override {}
    void GetUsernames(const std::vector<std::uint64_t>&,
                      std::function<void(const std::map<std::uint64_t, std::string>&)>,
                      std::function<void(std::shared_ptr<Id::Providers::IUsernamesFailureProvider>)>, bool) override {}
    void ClearUsernameCache(const std::vector<std::uint64_t>&) override {}
    void GetUserId(const std::string&, std::function<void(std::uint64_t)>,
                   std::function<void(std::shared_ptr<Id::Providers::IUserIdFailureProvider>)>) override {}
    void GetUserIds(const std::vector<std::string>&, std::function<void(const std::map<std::string, std::uint64_t>&)>,
                    std::function<void(std::shared_ptr<Id::Providers::IUserIdsFailureProvider>)>) override {}
    // The account providers are all null; code that reaches for one has to check the pointer
    // first.
    std::shared_ptr<Id::AccountProviders::Guest::IGuestAccount> Guest() override { return nullptr; }
    std::shared_ptr<Id::AccountProviders::Kelvora::IKelvoraAccount> Kelvora() override { return nullptr; }
    std::shared_ptr<Id::AccountProviders::Google::IGoogleAccount> Google() override { return nullptr; }
    std::shared_ptr<Id::AccountProviders::Apple::IAppleAccount> Apple() override { return nullptr; }
};

// Answers come from the plain fields, and calls with an effect are counted or appended in call
// order. The defaults describe a player who has not finished the practice match.
class FakeServices : public IServerManagerServices {
public:
    explicit FakeServices(std::string contentDir) : m_contentDir(std::move(contentDir)) {}
    int GameplayStates = 0;
    bool PracticeCompleted = false;
    int Saves = 0;
    int32_t SkillLevel = 2;
    std::vector<std::string> Onboarding;
    std::vector<std::string> Crash;
    std::vector<std::string> NonFatal;
    bool PracticeStarted = false;

    void ChangeToGameplayState() override { ++GameplayStates; }
    bool IsPracticeMatchCompleted() override { return PracticeCompleted; }
    // Besides counting, this flips the flag that IsPracticeMatchCompleted returns, so one save
    // changes the later answers. Saves still shows a second, redundant save.
    void SavePracticeMatchCompletion() override {
        ++Saves;
        PracticeCompleted = true;
    }
    int32_t GetSkillLevel() override { return SkillLevel; }
    std::vector<std::string> CharacterClassItemIds() override {
        return {"item.characterclass.medic", "item.characterclass.assault", "item.characterclass.scout", "item.characterclass.engineer"};
    }
    // Joins the arguments into one string for easy comparison: phase "match", id 3, event "start"
    // and 12 seconds are stored as "match/3/start/12".
    void OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName, int32_t seconds) override {
        Onboarding.push_back(phase + "/" + std::to_string(id) + "/" + eventName + "/" + std::to_string(seconds));
    }
    void CrashLog(const std::string& text) override { Crash.push_back(text); }
    void RecordNonFatal(const std::string& message) override { NonFatal.push_back(message); }
    std::string RegionCode() override { return "best"; }
    bool ValidateRegionCode(const std::string&) override { return true; }
    void SetPracticeMatchStarted(bool started) override { PracticeStarted = started; }
    const Simkit::AssetDB& SimulationAssets() override { return Content(m_contentDir); }

private:
    std::string m_contentDir;
};

class FakeInput : public IInputContextState {
public:
    bool Gameplay = true;
    bool IsGameplayContextActive() const override { return Gameplay; }
};

// One object plays the set-up, the view cache and the camera, so the calls made through all three
// land in the same Calls list and their relative order can be checked. Finished simulation steps
// are only counted, which keeps their varying number out of that list.
class FakeViews : public IGameplaySystemSetup, public IEntityViewCache, public IGameplayCamera {
public:
    std::vector<std::string> Calls;
    int Simulated = 0;
    IEntityViewCache* EntityViewCache() override { return this; }
    IGameplayCamera* Camera() override { return this; }
    ZibbleRaiders::GOCSystem* GOCS() override { return nullptr; }
    void InvokeUpdate() override { Calls.push_back("InvokeUpdate"); }
    void UpdateViews(Simkit::SessionRunner&) override { Calls.push_back("UpdateViews"); }
    void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override { ++Simulated; }
    // The result is only a non-null marker for "this entity has a view". The object behind it is
    // not an EntityView, so it must not be dereferenced.
    Simkit::EntityView* GetView(Simkit::EntityRef) override { return reinterpret_cast<Simkit::EntityView*>(this); }
    void Deinit() override { Calls.push_back("Deinit"); }
    void UpdateCamera() override { Calls.push_back("UpdateCamera"); }
    // The fixed X of 1 makes the result recognisable as this camera's: a distance of 5 gives (1,
    // 0, 5).
    WorldPoint PointAhead(double distance) const override { return {1.0, 0.0, distance}; }
};

} // namespace ManagersSupport
