// The shipped menu screens through the real menu flow, headless: the main menu's widgets and the
// game-mode picker.
#include <algorithm>

#include <ZibbleRaiders/HSM/Flow/MatchFlowStates.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/UI/MainMenu/MenuWidgets.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>

#include "MenuTestSupport.h"

namespace {

using MenuScreens = MenuTests::ShellScreens;

// Finds the play button first and stops with the flow's trace if the menu never opened. The click
// on Practice is then checked through that same trace, which must name the state entered.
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
  auto& values = device->Values();
  // The values are set before the menu opens, so its first reading already shows them.
  values.BatteryLevel = 0.15f;
  values.BatteryState = Zr::Engine::BatteryStatus::Discharging;
  OpenMenu();
  const std::string battery = Menu("Status/Battery");
  EXPECT_EQ(screen->ReadText(battery), "15%");
  EXPECT_EQ(TextAt(battery).Color(), glm::vec4(1, 0, 0, 1));
  values.BatteryState = Zr::Engine::BatteryStatus::Charging;
  // A little more than a second, because the colour follows the charging state within a second and
  // not at once.
  screen->Wait(1.1);
  EXPECT_EQ(TextAt(battery).Color(), glm::vec4(0, 1, 0, 1));
  // At the threshold exactly it is still low; the level is read again every minute.
  values.BatteryState = Zr::Engine::BatteryStatus::NotCharging;
  values.BatteryLevel = 0.2f;
  screen->Wait(1.1);
  EXPECT_EQ(TextAt(battery).Color(), glm::vec4(1, 0, 0, 1));
  values.BatteryLevel = 0.64f;
  // A whole minute has to pass for the new level to be read. At 64 % and not charging, neither the
  // red nor the green rule applies, so the text is white.
  screen->Wait(60.0);
  EXPECT_EQ(screen->ReadText(battery), "64%");
  EXPECT_EQ(TextAt(battery).Color(), glm::vec4(1, 1, 1, 1));
  // No battery (a desktop): the level is unknown, and no figure is shown.
  values.BatteryLevel = -1.0f;
  values.BatteryState = Zr::Engine::BatteryStatus::Unknown;
  screen->Wait(60.0);
  // The unknown level of -1 must not be turned into a percentage; the text is emptied.
  EXPECT_EQ(screen->ReadText(battery), "");
}

// Follows one pick through its three results: the key in the preferences, the name and description
// beside the modes, and the style class on the button. The lock is showing when the button is
// clicked, so a locked mode can still be selected and described.
TEST_F(MenuScreens, PickingAGameModeStoresItAndDescribesIt) {
  OpenMenu();
  EXPECT_EQ(screen->ReadText(Menu("ModeInfo/Name")), "Team Deathmatch");
  // Attack and defend stays locked below 10,000 experience, and its new marker hidden.
  EXPECT_TRUE(screen->Find(Menu("Modes/AttackAndDefend/Lock")).ActiveSelf());
  EXPECT_FALSE(screen->Find(Menu("Modes/AttackAndDefend/New")).ActiveSelf());
  // The lock counts experience toward the 10,000 needed, and this player starts with none.
  EXPECT_EQ(screen->ReadText(Menu("Modes/AttackAndDefend/Lock/Progress")), "0 / 10000");
  auto* button = screen->Find(Menu("Modes/AttackAndDefend"))
                     .GetComponent<ZibbleRaiders::UI::StyleSystem::UIStyleElement>();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(screen->Click(Menu("Modes/AttackAndDefend")));
  // The empty fallback makes a key that was never written fail the comparison.
  EXPECT_EQ(prefs->GetString(ZibbleRaiders::HSM::GameModeContext::SelectedGameModeKey, ""),
            "AttackAndDefend");
  EXPECT_EQ(screen->ReadText(Menu("ModeInfo/Name")), "Attack and Defend");
  EXPECT_EQ(screen->ReadText(Menu("ModeInfo/Description")),
            "Take the capture points or hold them until the clock runs out.");
  // Selection is drawn through the style system, so the test looks for the class and not for a
  // colour.
  const auto& classes = button->ClassList();
  EXPECT_NE(std::find(classes.begin(), classes.end(), "button-selected"), classes.end());
}

// The settings are written directly, without the options screen, to show that the text follows the
// values themselves. 99.4 rounds down to 99 and 99.6 up to 100, though the two differ by only 0.2.
TEST_F(MenuScreens, TheGraphicsPresetShowsTheLevelAndTheRoundedRenderScale) {
  using ZibbleRaiders::Settings::GraphicsSettings;
  GraphicsSettings::QualityLevel().Value() = 0;
  GraphicsSettings::RenderScale().Value() = 99.4f;
  OpenMenu();
  EXPECT_EQ(screen->ReadText(Menu("Status/Graphics/Preset")), "Low - 99%");
  // A change of more than 0.01 shows within a frame.
  GraphicsSettings::RenderScale().Value() = 99.6f;
  screen->Tick();
  EXPECT_EQ(screen->ReadText(Menu("Status/Graphics/Preset")), "Low - 100%");
  // Level 0 reads Low and level 2 reads High; the scale's part of the text stays as it was.
  GraphicsSettings::QualityLevel().Value() = 2;
  screen->Tick();
  EXPECT_EQ(screen->ReadText(Menu("Status/Graphics/Preset")), "High - 100%");
}

// With no match running, the component must disable the text component itself; the test asks
// whether it is enabled and not what it says.
TEST_F(MenuScreens, TheCurrentGameModeHidesOutsideAMatch) {
  Build();
  screen->World().Assets().AddText("test/Mode", R"({"name": "Mode", "components": [
      {"type": "Engine.UI.Text", "fields": {"m_text": "?"}},
      {"type": "ZibbleRaiders.UI.CurrentGameMode", "fields": {"gameModeNameText": {"ref": ""}}}]})");
  auto& mode = screen->Show("test/Mode");
  EXPECT_FALSE(mode.GetComponent<Zr::Engine::UI::Text>()->Enabled());
}

// The cases sit where clock formats differ. Hour 0 becomes 12 AM and hour 13 becomes 1 PM in the
// twelve-hour pattern; HH pads 9 to 09, while H leaves 7 as a single digit. Minutes keep two
// digits throughout.
TEST(DeviceTime, FormatsTheClockInThePatternWithoutSeconds) {
  using ZibbleRaiders::UI::DeviceTimeDisplay;
  const struct {
    const char* pattern;
    int hour, minute;
    const char* shown;
  } cases[] = {{"h:mm tt", 0, 5, "12:05 AM"},
               {"h:mm tt", 13, 7, "1:07 PM"},
               {"HH:mm", 9, 3, "09:03"},
               {"HH:mm", 23, 59, "23:59"},
               {"H:mm", 7, 0, "7:00"}};
  for (const auto& c : cases)
    EXPECT_EQ(DeviceTimeDisplay::Format(c.pattern, c.hour, c.minute), c.shown) << c.pattern << " " << c.hour;
  // The pattern comes from the culture's name: twelve hours for American English, twenty-four for
  // German.
  EXPECT_EQ(DeviceTimeDisplay::ShortTimePattern("en-US"), "h:mm tt");
  EXPECT_EQ(DeviceTimeDisplay::ShortTimePattern("de-DE"), "HH:mm");
}

}  // namespace
