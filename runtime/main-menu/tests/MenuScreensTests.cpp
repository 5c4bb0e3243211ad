// The shipped menu screens through the real menu flow, headless: the main menu's widgets and the
// game-mode picker.
#include <gtest/gtest.h>

#include <Engine/DeviceInfo.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/Client/ClientProgram.h>
#include <ZibbleRaiders/HSM/Flow/MatchFlowStates.h>
#include <ZibbleRaiders/Managers/ZibbleRaidersHSMRunner.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <ZibbleRaiders/UI/Testing/ScreenTester.h>
#include <Zr/Preferences.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using ZibbleRaiders::UI::Testing::ScreenTester;

// A device whose battery and clock the test sets.
struct FakeDevice {
  std::shared_ptr<Zr::Engine::DesktopDeviceInfo> Device =
      std::make_shared<Zr::Engine::DesktopDeviceInfo>(Zr::Engine::DeviceValues{});
  ZibbleRaiders::App::Configure Configure() const {
    return [device = Device](Kelvora::DependencyInjection::EngineServiceCollection& services) {
      services.AddSingleton<Zr::Engine::IDeviceInfo>(
          [device](Kelvora::DependencyInjection::IServiceProvider&)
              -> std::shared_ptr<Zr::Engine::IDeviceInfo> { return device; });
    };
  }
};

class MenuScreens : public ::testing::Test {
 protected:
  std::shared_ptr<Zr::InMemoryPreferences> prefs = std::make_shared<Zr::InMemoryPreferences>();
  FakeDevice device;
  std::unique_ptr<ScreenTester> screen;

  void SetUp() override { Zr::SetPreferences(prefs); }
  void TearDown() override {
    screen.reset();
    Zr::SetPreferences(nullptr);
  }
  // The menu app state's flow on the shipped content, at the main menu.
  void OpenMenu() {
    {
      // The build's configuration before the container is built.
      Zr::Engine::ManualClock clock;
      Zr::Engine::World content(&clock);
      ZibbleRaiders::Client::UseContent(content, ZR_CONTENT_DIR);
    }
    screen = std::make_unique<ScreenTester>(device.Configure());
    screen->World().Assets().SetContentRoot(ZR_CONTENT_DIR);
    screen->World().Assets().MountFolder(ZR_GENERATED_DIR);
    // The menu state's screen root, whose runner the app state starts.
    auto* runner =
        screen->Show("shell/UI/MenuRoot").GetComponent<ZibbleRaiders::HSM::ZibbleRaidersHSMRunner>();
    ASSERT_NE(runner, nullptr);
    runner->OnAwake();
    runner->OnStart();
    screen->Tick(2);
    for (const std::string& line : screen->Harness().Logs()) ADD_FAILURE() << line;
  }
  std::string Menu(const std::string& path) const { return "Screen/MenuRoot/MenuScreen/MainMenu/" + path; }
  Zr::Engine::UI::Text& TextAt(const std::string& path) const {
    auto* text = screen->Find(path).GetComponent<Zr::Engine::UI::Text>();
    if (text == nullptr) throw std::runtime_error("no text at " + path);
    return *text;
  }
};

TEST_F(MenuScreens, TheMainMenuShowsTheVersionAndKeepsItsPlayButtons) {
  OpenMenu();
  ASSERT_NE(screen->TryFind(Menu("Play")), nullptr) << screen->Harness().TraceText();
  EXPECT_EQ(screen->ReadText(Menu("Version")), "Version 0.1.0.1");
  EXPECT_EQ(screen->ReadText(Menu("Play")), "Play");
  EXPECT_EQ(screen->ReadText(Menu("Practice")), "Practice");
  EXPECT_TRUE(screen->Click(Menu("Practice")));
  EXPECT_NE(screen->Harness().TraceText().find("MainMenu (Practice)"), std::string::npos)
      << screen->Harness().TraceText();
}

TEST_F(MenuScreens, TheBatteryIsRedWhenLowAndTurnsGreenWithinASecondOfCharging) {
  auto& values = device.Device->Values();
  values.BatteryLevel = 0.15f;
  values.BatteryState = Zr::Engine::BatteryStatus::Discharging;
  OpenMenu();
  const std::string battery = Menu("Status/Battery");
  EXPECT_EQ(screen->ReadText(battery), "15%");
  EXPECT_EQ(TextAt(battery).Color(), glm::vec4(1, 0, 0, 1));
  values.BatteryState = Zr::Engine::BatteryStatus::Charging;
  screen->Wait(1.1);
  EXPECT_EQ(TextAt(battery).Color(), glm::vec4(0, 1, 0, 1));
  // At the threshold exactly it is still low; the level is read again every minute.
  values.BatteryState = Zr::Engine::BatteryStatus::NotCharging;
  values.BatteryLevel = 0.2f;
  screen->Wait(1.1);
  EXPECT_EQ(TextAt(battery).Color(), glm::vec4(1, 0, 0, 1));
  values.BatteryLevel = 0.64f;
  screen->Wait(60.0);
  EXPECT_EQ(screen->ReadText(battery), "64%");
  EXPECT_EQ(TextAt(battery).Color(), glm::vec4(1, 1, 1, 1));
}

TEST_F(MenuScreens, PickingAGameModeStoresItAndDescribesIt) {
  OpenMenu();
  EXPECT_EQ(screen->ReadText(Menu("ModeInfo/Name")), "Team Deathmatch");
  // Attack and defend stays locked below 10,000 experience, and its new marker hidden.
  EXPECT_TRUE(screen->Find(Menu("Modes/AttackAndDefend/Lock")).ActiveSelf());
  EXPECT_FALSE(screen->Find(Menu("Modes/AttackAndDefend/New")).ActiveSelf());
  EXPECT_EQ(screen->ReadText(Menu("Modes/AttackAndDefend/Lock/Progress")), "0 / 10000");
  auto* button = screen->Find(Menu("Modes/AttackAndDefend"))
                     .GetComponent<ZibbleRaiders::UI::StyleSystem::UIStyleElement>();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(screen->Click(Menu("Modes/AttackAndDefend")));
  EXPECT_EQ(prefs->GetString(ZibbleRaiders::HSM::GameModeContext::SelectedGameModeKey, ""),
            "AttackAndDefend");
  EXPECT_EQ(screen->ReadText(Menu("ModeInfo/Name")), "Attack and Defend");
  EXPECT_EQ(screen->ReadText(Menu("ModeInfo/Description")),
            "Take the capture points or hold them until the clock runs out.");
  const auto& classes = button->ClassList();
  EXPECT_NE(std::find(classes.begin(), classes.end(), "button-selected"), classes.end());
}

}  // namespace
