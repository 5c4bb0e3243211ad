// The options screen opened from the main menu: staged edits, apply or revert on leaving, the
// volumes and the language that take effect at once, the region popup.
#include <Engine/UI/Selectable.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>

#include "MenuTestSupport.h"

namespace {

using namespace ZibbleRaiders::Settings;

// Reaches the options by clicking through the main menu, so that leaving them has a menu to return
// to.
class OptionsScreen : public MenuTests::ShellScreens {
 protected:
  void OpenOptions() {
    OpenMenu();
    ASSERT_TRUE(screen->Click(Menu("Entries/Options")));
    ASSERT_TRUE(Active(Option("")));
  }
  static std::string Option(const std::string& path) { return In("Options", "Panel/" + path); }
  Zr::Engine::UI::Slider& SliderOf(const std::string& row) const {
    return Get<Zr::Engine::UI::Slider>(Option(row + "/Control"));
  }
  // Only presses Back. Whether the apply popup or the menu comes next depends on what is staged,
  // so each test checks that itself.
  void Leave() { ASSERT_TRUE(screen->Click(Option("Back"))); }
};

// A half goes to the even neighbour: 42.5 becomes 42, but 43.5 becomes 44. Other fractions go to
// the nearest whole number, so 99.6 gives 100.
TEST_F(OptionsScreen, OpacitiesStageRoundedHalfToEven) {
  OpenOptions();
  const struct {
    float slider;
    int staged;
  } cases[] = {{42.5f, 42}, {43.5f, 44}, {42.4f, 42}, {99.6f, 100}};
  for (const auto& c : cases) {
    // The value is set on the slider and read from the setting, so the path between the two is
    // tested as well.
    SliderOf("Right/HudOpacity").SetValue(c.slider);
    SliderOf("Right/ControlsOpacity").SetValue(c.slider);
    EXPECT_EQ(DeveloperSettings::HudOpacity().Value(), c.staged) << c.slider;
    EXPECT_EQ(DeveloperSettings::ControlsOpacity().Value(), c.staged) << c.slider;
  }
  // Staged only: nothing stored yet.
  EXPECT_FALSE(prefs->HasKey("Developer.HudOpacity"));
}

TEST_F(OptionsScreen, DecliningOnLeavingRestoresTheStoredValues) {
  // Taken before the screen opens, as the value the revert must bring back.
  const float storedMusic = AudioSettings::MusicVolume().Value();
  OpenOptions();
  ASSERT_TRUE(screen->Click(Option("Left/Quality/Control/Right")));
  SliderOf("Right/MusicVolume").SetValue(12.0f);
  ASSERT_TRUE(screen->Click(Option("Left/Shadows/Control")));
  EXPECT_EQ(AudioSettings::MusicVolume().Value(), 12.0f);  // heard at once
  Leave();
  ASSERT_TRUE(Active(In("ApplySettingsPopup", "Panel")));
  EXPECT_EQ(screen->ReadText(In("ApplySettingsPopup", "Panel/Header")), "Apply settings");
  ASSERT_TRUE(screen->Click(In("ApplySettingsPopup", "Panel/Revert")));
  EXPECT_TRUE(Active(Menu("Play")));
  // The volume was already in effect, so reverting has to undo the live value and not merely drop
  // a staged one.
  EXPECT_EQ(AudioSettings::MusicVolume().Value(), storedMusic);
  // The settings are shared by the process, so all categories are checked and not only the two
  // edited here. The missing keys below show that declining writes nothing, not even the old
  // values.
  for (auto* category : SettingCategory::AllCategories())
    EXPECT_FALSE(category->HasChanged()) << category->Name();
  EXPECT_FALSE(prefs->HasKey("Graphics.QualityLevel"));
  EXPECT_FALSE(prefs->HasKey("Audio.MusicVolume"));
}

TEST_F(OptionsScreen, ConfirmingStoresOnlyTheCategoriesThatChanged) {
  OpenOptions();
  // Read before the click, because the right arrow moves the level by one and the stored value is
  // expected to be one higher.
  const int quality = GraphicsSettings::QualityLevel().Value();
  ASSERT_TRUE(screen->Click(Option("Left/Quality/Control/Right")));
  SliderOf("Right/SfxVolume").SetValue(33.0f);
  Leave();
  ASSERT_TRUE(screen->Click(In("ApplySettingsPopup", "Panel/Apply")));
  EXPECT_TRUE(Active(Menu("Play")));
  EXPECT_EQ(prefs->GetInt("Graphics.QualityLevel", -1), quality + 1);
  // The fallback of -1 would show up here if the key had not been written.
  EXPECT_EQ(prefs->GetFloat("Audio.SFXVolume", -1.0f), 33.0f);
  // One key from each untouched category: applying must not write out values the player never
  // changed.
  EXPECT_FALSE(prefs->HasKey("Controls.AimSensitivity"));
  EXPECT_FALSE(prefs->HasKey("Developer.HudOpacity"));
  EXPECT_FALSE(prefs->HasKey("Server.RegionCode"));
}

// What counts is the difference from the stored value, not whether a control was touched. One step
// right and one step left end where they began, so there is nothing to ask about.
TEST_F(OptionsScreen, AChangeUndoneByHandLeavesWithoutAsking) {
  OpenOptions();
  ASSERT_TRUE(screen->Click(Option("Left/Quality/Control/Right")));
  ASSERT_TRUE(screen->Click(Option("Left/Quality/Control/Left")));
  Leave();
  EXPECT_FALSE(Active(In("ApplySettingsPopup", "Panel")));
  EXPECT_TRUE(Active(Menu("Play")));
}

// The move pad is toggled only to give the popup something to ask about. Reverting then declines
// that change, while the language, written when its arrow was clicked, stays.
TEST_F(OptionsScreen, TheLanguageIsStoredAtOnceEvenWhenTheRestIsDeclined) {
  OpenOptions();
  EXPECT_EQ(screen->ReadText(Option("Left/Language/Control/Value")), "English");
  EXPECT_EQ(screen->ReadText(Option("Region/Name")), "Best");
  ASSERT_TRUE(screen->Click(Option("Left/Language/Control/Right")));
  EXPECT_EQ(screen->ReadText(Option("Left/Language/Control/Value")), "Deutsch");
  // Checked before leaving, so the store was written by the click itself and not by the popup.
  EXPECT_EQ(prefs->GetString("selected-locale", ""), "de");
  EXPECT_EQ(screen->ReadText(Option("Region/Name")), "Beste");  // the region name follows
  ASSERT_TRUE(screen->Click(Option("Right/DynamicMovePad/Control")));
  Leave();
  ASSERT_TRUE(screen->Click(In("ApplySettingsPopup", "Panel/Revert")));
  EXPECT_EQ(prefs->GetString("selected-locale", ""), "de");
}

}  // namespace
