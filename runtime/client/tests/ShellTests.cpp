#include <gtest/gtest.h>

#include <algorithm>

#include "ShellFixture.h"

#include <ZibbleRaiders/Managers/IGameplayManager.h>
#include <ZibbleRaiders/Managers/IServerManager.h>
#include <ZibbleRaiders/StandIns/StandIns.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>

using namespace ShellTesting;
using ZibbleRaiders::Managers::LeaveGameType;

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The start scene with other authored values on the shell.
std::string StartScene(const std::string& extraFields) {
    return R"({"name": "Start", "objects": [{"name": "AppManager", "components": [{"type": "ZibbleRaiders.Managers.AppManager", "fields": {
        "m_menuScene": "scenes/Menu", "m_loadingScreen": "shell/LoadingScreen", "m_mapLoadingScreen": "shell/MapLoadingScreen",
        "m_uiRoot": "shell/UIRoot", "m_appsStateLandingTemplate": "shell/AppStates/Landing",
        "m_appsStateGameplayTemplate": "shell/AppStates/Gameplay", "m_appsStateMenuTemplate": "shell/AppStates/Menu",
        "m_appsStateTutorialTemplate": "shell/AppStates/Tutorial")" +
           extraFields + "}}]}]}";
}

}  // namespace

TEST(Shell, StartsUpInItsOrderAndPlaysThePracticeMatchFirst) {
    Shell s;
    ASSERT_TRUE(s.Started(AppState::Gameplay)) << s.Trace.size();
    const std::vector<std::string> steps{"BuildServices",         "InitializeServices",
                                         "InitializeSettings",    "InitializeAnalytics",
                                         "InitializeEngineGamingServices", "WaitForIdentity",
                                         "PostLogin"};
    EXPECT_EQ(s.Steps, steps);
    // Without start-up objects the bar goes from 2 to 6 in one frame; one step per frame after.
    EXPECT_EQ(s.Trace[0].substr(s.Trace[0].find('@')), s.Trace[1].substr(s.Trace[1].find('@')));
    EXPECT_NE(s.Trace[1].substr(s.Trace[1].find('@')), s.Trace[2].substr(s.Trace[2].find('@')));
    EXPECT_TRUE(s.App().IsInitialized());
    EXPECT_EQ(s.Services->Analytics, std::vector<std::string>{"FI"});
    EXPECT_EQ(s.Services->Keys.at("InternetOnAppStart"), "WiFi");
    EXPECT_EQ(s.Services->Keys.at("AppState"), "Gameplay");
    EXPECT_EQ(s.Services->Keys.at("Scene"), "PracticeMeadow");  // the map's scene
    EXPECT_TRUE(Contains(s.Services->Breadcrumbs, "Changing App State to: Gameplay"));
    EXPECT_TRUE(s.Services->ScreenKeptAwake());
    auto gameplay = s.App().ResolveService<ZibbleRaiders::Managers::IGameplayManager>();
    ASSERT_NE(gameplay->Game(), nullptr);
    EXPECT_TRUE(s.RunUntil([&] { return gameplay->Verified() != nullptr && gameplay->Verified()->Number() > 10; }));
    EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();

    // Leaving the match is the way back to the menu; the practice match counts as completed.
    s.App().ResolveService<ZibbleRaiders::Managers::IServerManager>()->LeaveGame(LeaveGameType::UserInitiated);
    ASSERT_TRUE(s.Started(AppState::Menu));
    EXPECT_FALSE(s.Services->ScreenKeptAwake());
    EXPECT_EQ(s.Services->Keys.at("GameMode"), "");
    EXPECT_TRUE(ZibbleRaiders::Utils::PreferencesHelper::GetBool(ZibbleRaiders::StandIns::StandInItems::PracticeCompletedKey, false));
    // The practice match's onboarding steps, then the first menu load on a device, reported and
    // remembered.
    EXPECT_EQ(s.Services->Onboarding, (std::vector<std::string>{"PracticeMatch/20/Start/0", "PracticeMatch/20/Skipped/0",
                                                                "FirstTimeMenuLoad/21/Start/0", "FirstTimeMenuLoad/21/Complete/0"}));
    EXPECT_EQ(s.Prefs->GetInt(AppManager::LoadedToMenuOnceKey, 0), 1);
    EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Shell, ACompletedPracticeMatchGoesToTheMenuAndTheTutorialComesFirst) {
    {
        Shell s([](TestServices&) { ZibbleRaiders::StandIns::StandInItems().SavePracticeMatchCompletion(); });
        ASSERT_TRUE(s.Started(AppState::Menu));
        EXPECT_EQ(s.States, std::vector<std::string>{"Menu"});
    }
    // A player who has not done the tutorial goes there, practice ticket or not.
    Shell s([](TestServices& services) {
        services.TutorialCompleted = false;
        ZibbleRaiders::StandIns::StandInItems().SavePracticeMatchCompletion();
    });
    ASSERT_TRUE(s.Started(AppState::Tutorial));
}

TEST(Shell, StartUpObjectsTakeAFrameEach) {
    Shell s({}, StartScene(R"(, "m_sdkTemplates": ["shell/GameplaySystemSetup", "shell/GameplaySystemSetup", "shell/GameplaySystemSetup"])"));
    ASSERT_TRUE(s.RunUntil([&] { return s.Steps.size() >= 3; }));
    ASSERT_EQ(s.Trace[1].substr(0, s.Trace[1].find(' ', 8)), "startup InitializeSDKs");
    auto frameOf = [](const std::string& line) { return std::stoi(line.substr(line.find('@') + 1)); };
    EXPECT_EQ(frameOf(s.Trace[1]), frameOf(s.Trace[0]));
    EXPECT_EQ(frameOf(s.Trace[2]), frameOf(s.Trace[1]) + 3);
}

TEST(Shell, AFailingServiceAtStartUpEndsInTheLanding) {
    struct Case {
        const char* Name;
        std::function<void(Shell&)> Fault;
        std::string Popup;  // what the landing shows, when it shows anything
    };
    const std::vector<Case> cases{
        // The identity service cannot be reached: the landing signs the player in.
        {"identity down", [](Shell& s) { s.Identity->Status = Id::Status::UnableToConnect; }, ""},
        {"signed out", [](Shell& s) { s.Identity->Status = Id::Status::SignedOut; }, ""},
        // The items service answers 500: the landing tries again and shows why it failed.
        {"items 500", [](Shell& s) { s.Services->ItemFailure = std::make_pair(500, std::string("Internal Server Error")); },
         "SomethingWentWrong: Could not initialize Engine Item Service.\n\n<align=left>500: \"Internal Server Error\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Shell s;
        c.Fault(s);
        ASSERT_TRUE(s.Started(AppState::Landing));
        EXPECT_TRUE(s.App().IsInitialized());
        if (!c.Popup.empty()) {
            ASSERT_TRUE(s.RunUntil([&] { return !s.Popups.empty(); }, 10));
            EXPECT_EQ(s.Popups.front(), c.Popup);
        }
    }
}

TEST(Shell, TheCountryNeverHoldsUpStartUp) {
    for (auto answer : {TestServices::Country::Empty, TestServices::Country::Fail, TestServices::Country::Never}) {
        Shell s([answer](TestServices& services) { services.CountryAnswer = answer; });
        // Frames of a tenth of a second: the wait for an answer that never comes ends on its own.
        ASSERT_TRUE(s.RunUntil([&] {
            s.Frame(0.1);
            return !s.Services->Analytics.empty();
        }, 200));
        EXPECT_EQ(s.Services->Analytics, std::vector<std::string>{"Unknown"});
        EXPECT_TRUE(s.Started(AppState::Gameplay));
    }
}

TEST(Shell, ASecondChangeInTheSameFrameIsRefused) {
    Shell s([](TestServices&) { ZibbleRaiders::StandIns::StandInItems().SavePracticeMatchCompletion(); });
    ASSERT_TRUE(s.Started(AppState::Menu));
    s.Errors.clear();
    s.App().ChangeState(AppState::Landing);
    s.App().ChangeState(AppState::Tutorial);
    EXPECT_EQ(s.Errors, std::vector<std::string>{"Already changing state!"});
    ASSERT_TRUE(s.Started(AppState::Landing));
    s.Frame();
    EXPECT_EQ(s.States, (std::vector<std::string>{"Menu", "Landing"}));
    // Every later change shows a loading screen of its own, gone when the state starts.
    EXPECT_TRUE(s.World->FindObjectsOfType<ZibbleRaiders::UI::LoadingScreen::LoadingScreen>(true).empty());
}

TEST(Shell, AChangeThatFailsToLoadReturnsToTheMenu) {
    Shell s([](TestServices& services) { services.TutorialCompleted = false; },
            StartScene(R"(, "m_appsStateTutorialTemplate": "shell/AppStates/NoSuchState")"));
    ASSERT_TRUE(s.Started(AppState::Menu));
    EXPECT_TRUE(Contains(s.Errors, "Changing to Tutorial failed"));
    EXPECT_FALSE(s.App().IsChangingState());
    EXPECT_EQ(s.App().CurrentState(), AppState::Menu);
}

TEST(Shell, ASecondShellNeverBecomesActive) {
    Shell s([](TestServices&) { ZibbleRaiders::StandIns::StandInItems().SavePracticeMatchCompletion(); });
    AppManager* first = AppManager::Instance();
    s.World->Assets().AddText("test/Second", R"({"name": "Second", "components": [{"type": "ZibbleRaiders.Managers.AppManager"}]})");
    s.World->Instantiate(*s.World->Assets().Load<Engine::Template>("test/Second"));
    ASSERT_TRUE(s.Started(AppState::Menu));
    EXPECT_EQ(AppManager::Instance(), first);
    EXPECT_EQ(s.World->FindObjectsOfType<AppManager>(true).size(), 1u);
}
