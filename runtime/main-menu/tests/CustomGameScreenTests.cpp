// The custom-game popup opened from the main menu: the code field, the map and player count and
// what is stored of them.
#include <Engine/UI/InputField.h>
#include <Engine/UI/Selectable.h>
#include <ZibbleRaiders/HSM/Flow/CustomGame.h>
#include <ZibbleRaiders/UI/Widgets.h>

#include "MenuTestSupport.h"

namespace {

class CustomGameScreen : public MenuTests::ShellScreens {
 protected:
  void OpenPopup() {
    OpenMenu();
    ASSERT_TRUE(screen->Click(Menu("Entries/CustomGame")));
    ASSERT_TRUE(Active(Popup("")));
  }
  static std::string Popup(const std::string& path) { return In("CustomGamePopup", "Panel/" + path); }
  ZibbleRaiders::HSM::CustomGame::ICustomGamePopupContext& Context() const {
    auto* context = screen->Find("Screen/MenuRoot/MenuScreen")
                        .GetComponent<ZibbleRaiders::HSM::CustomGame::CustomGamePopupContext>();
    if (context == nullptr) throw std::runtime_error("no custom game context");
    return *context;
  }
};

TEST_F(CustomGameScreen, TheCodeFieldKeepsOnlyLettersInUpperCase) {
  OpenPopup();
  auto& field = Get<Zr::Engine::UI::InputField>(Popup("Code"));
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"ab", "AB"}, {"a1b2", "AB"}, {"Zz-9 q", "ZZQ"}, {"123", ""}, {"", ""}};
  for (const auto& c : cases) {
    field.SetText(c.typed);
    EXPECT_EQ(field.GetText(), c.kept) << c.typed;
    EXPECT_EQ(Context().RoomName(), c.kept) << c.typed;
  }
  // Typed: each character upper-cased and kept only when a letter, two at most; the end of
  // editing leaves the code as it is.
  field.ActivateInputField();
  field.OnTextInput("a1bc");
  EXPECT_EQ(field.GetText(), "AB");
  EXPECT_EQ(Context().RoomName(), "AB");
  field.OnEditKey("enter");
  EXPECT_EQ(Context().RoomName(), "AB");
  field.SetText("");
  // Without a code the join button does nothing.
  ASSERT_TRUE(screen->Click(Popup("Join")));
  EXPECT_EQ(screen->ReadText(Popup("Info")), "");
  EXPECT_FALSE(Get<ZibbleRaiders::UI::CustomGamePopup>(In("CustomGamePopup", "")).InProgress());
}

TEST_F(CustomGameScreen, TheStoredMapIndexIsClampedIntoTheRoster) {
  const struct {
    int stored;
    const char* shown;
  } cases[] = {{7, "Quarry Assault"}, {-2, "Meadow"}, {1, "Quarry"}};
  for (const auto& c : cases) {
    prefs->SetInt("CustomGame.CustomMapIndex", c.stored);
    OpenPopup();
    EXPECT_EQ(screen->ReadText(Popup("Map/Value")), c.shown) << c.stored;
    // Opening chooses nothing: the stored index stays as it was.
    EXPECT_EQ(prefs->GetInt("CustomGame.CustomMapIndex", 0), c.stored);
    screen.reset();
  }
}

TEST_F(CustomGameScreen, PickingAMapAndACountStoresThemAndSetsTheRoom) {
  OpenPopup();
  ASSERT_TRUE(screen->Click(Popup("Map/Right")));
  EXPECT_EQ(prefs->GetInt("CustomGame.CustomMapIndex", -1), 1);
  EXPECT_EQ(Context().RuntimeConfig().Map.Id, 2201);
  auto& players = Get<Zr::Engine::UI::Slider>(Popup("Players"));
  players.SetValue(6.0f);
  EXPECT_EQ(Context().RuntimeConfig().MinPlayerCount, 6);
  EXPECT_EQ(Context().RuntimeConfig().MaxPlayerCount, 6);
  EXPECT_EQ(prefs->GetInt("CustomGame.BotCount", 0), 6);
  EXPECT_EQ(screen->ReadText(Popup("PlayerCount")), "6");
}

}  // namespace
