// The HUD over a scripted match frame: the fire fight's soldiers with their loadouts, changed by
// hand where a case needs it.
#include <gtest/gtest.h>

#include <Engine/RectTransform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/App/CompositionRoot.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Testing/FireFight.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/UI/HUD/HUD.h"
#include "ZibbleRaiders/UI/HUD/Messages.h"

namespace {

using namespace ZibbleRaiders::UI::HUD;
using Zr::Engine::GameObject;
namespace Sim = ZibbleRaiders::Simulation;

// Builds a frame from the fire fight and a small HUD wired by hand. gtest makes a new fixture for
// each test, so a change to the frame or the widgets does not reach the next one.
struct HudOnAFrame : ::testing::Test {
  static void SetUpTestSuite() { ZibbleRaiders::App::Module(); }
  // Declared before the frame, which is made from it in the next initialiser.
  Sim::Testing::FireFight fight{ZR_CONTENT_DIR};
  std::unique_ptr<Simkit::Frame> frame = fight.MakeFrame();
  Zr::Engine::World world;
  Simkit::EntityRef soldier{};

  // Plain pointers to objects and components made in the world, filled in by SetUp and valid as
  // long as the world keeps them.
  GameObject* root = nullptr;
  HUD* hud = nullptr;
  AmmoBar* ammo = nullptr;
  Zr::Engine::UI::Image* ammoFill = nullptr;
  ChickenOMeter* health = nullptr;
  NotificationMessagePopup* popup = nullptr;
  Zr::Engine::UI::Text* message = nullptr;
  Zr::Engine::UI::Image* background = nullptr;

  GameObject& Object(const std::string& name, GameObject* parent) {
    return world.CreateUIObject(name, parent != nullptr ? &parent->GetTransform() : nullptr);
  }

  // Picks the soldier, then builds the widgets below an inactive root. The components therefore
  // get their references before SetActive(true) at the end; woken earlier, they would start with
  // null fields.
  void SetUp() override {
    // Takes the first character the filter yields; which one it is does not matter to the tests.
    for (auto [entity, character] : frame->Filter<Sim::Character>()) {
      (void)character;
      soldier = entity;
      break;
    }
    // The reference is still the default one if the filter found nobody, and the set-up stops
    // here.
    ASSERT_TRUE(frame->Exists(soldier));
    root = &Object("HUD", nullptr);
    root->SetActive(false);
    GameObject& bar = Object("Ammo", root);
    GameObject& group = Object("Root", &bar);
    group.AddComponent<Zr::Engine::UI::CanvasGroup>();
    ammoFill = &Object("Fill", &group).AddComponent<Zr::Engine::UI::Image>();
    ammo = &bar.AddComponent<AmmoBar>();
    ammo->m_root = group.GetComponent<Zr::Engine::UI::CanvasGroup>();
    ammo->m_ammoFillImage = ammoFill;
    GameObject& healthObject = Object("Health", root);
    auto& fill = Object("Fill", &healthObject).AddComponent<Zr::Engine::UI::Image>();
    health = &healthObject.AddComponent<ChickenOMeter>();
    health->m_fillImage = &fill;
    auto& healthBar = healthObject.AddComponent<HealthBar>();
    healthBar.m_meter = health;
    GameObject& popupObject = Object("Popup", root);
    message = &Object("Message", &popupObject).AddComponent<Zr::Engine::UI::Text>();
    background = &Object("Background", &popupObject).AddComponent<Zr::Engine::UI::Image>();
    popup = &popupObject.AddComponent<NotificationMessagePopup>();
    popup->m_messageText = message;
    popup->m_backgroundImage = background;
    hud = &root->AddComponent<HUD>();
    // The health bar and the popup are handed over as fields. The ammo bar is not, although the
    // first test drives it through the HUD.
    hud->m_healthBar = &healthBar;
    hud->m_notificationMessagePopup = popup;
    root->SetActive(true);
  }
};

TEST_F(HudOnAFrame, TheAmmoBarHidesAFullMagazineAndTurnsNearEmptyAtOneBullet) {
  // Init comes first in each test: it ties the HUD to the soldier whose weapon and health are then
  // read.
  hud->Init(*frame, soldier);
  EXPECT_FALSE(ammo->TryUpdate(*frame)) << "a full magazine shows nothing";
  Simkit::EntityRef weapon{};
  ASSERT_TRUE(Sim::TryGetWeaponEntity(*frame, soldier, weapon));
  // The pointer leads into the frame itself, so writing Ammo changes what the next update reads.
  Sim::WeaponReload* reload = nullptr;
  ASSERT_TRUE(frame->TryGetPointer(weapon, reload));
  reload->Ammo = 1;
  hud->UpdateElements(*frame);
  EXPECT_TRUE(ammo->TryUpdate(*frame));
  EXPECT_EQ(ammoFill->Color(), ammo->m_nearEmptyColor);
  // One bullet must still leave a visible piece of the bar, yet less than half of it.
  EXPECT_GT(ImageFill(ammoFill), 0.0f);
  EXPECT_LT(ImageFill(ammoFill), 0.5f);
}

TEST_F(HudOnAFrame, TheHealthBarFollowsTheLocalCharacterAndEmptiesWhenItIsGone) {
  hud->Init(*frame, soldier);
  EXPECT_FLOAT_EQ(health->Fill(), 1.0f);
  Sim::Health* h = nullptr;
  ASSERT_TRUE(frame->TryGetPointer(soldier, h));
  // Half of the maximum should give a fill of 0.5; the tolerance of 0.01 leaves room for rounding.
  h->Amount = h->MaxAmount / 2;
  hud->m_healthBar->RefreshFill(*frame);
  EXPECT_NEAR(health->Fill(), 0.5f, 0.01f);
  // A respawn binds the bars to the new character.
  hud->Init(*frame, Simkit::EntityRef{});
  EXPECT_FLOAT_EQ(health->Fill(), 0.0f);
}

TEST_F(HudOnAFrame, LeavingTheDownedStateShowsTheReviveMessage) {
  hud->Init(*frame, soldier);
  EXPECT_FALSE(popup->GetGameObject().ActiveSelf());
  // A change from Idle to Run does not leave the Downed state, so the popup must stay hidden after
  // the dispatch.
  frame->Events().Raise<Sim::EventChangeCharacterState>(soldier, Sim::CharacterState::Idle,
                                                        Sim::CharacterState::Run);
  // Raise only records the event on the frame; the handlers run in Dispatch.
  Simkit::SessionCallbacks::Events().Dispatch(*frame);
  EXPECT_FALSE(popup->GetGameObject().ActiveSelf());
  frame->Events().Raise<Sim::EventChangeCharacterState>(soldier, Sim::CharacterState::Downed,
                                                        Sim::CharacterState::Idle);
  Simkit::SessionCallbacks::Events().Dispatch(*frame);
  ASSERT_TRUE(popup->GetGameObject().ActiveSelf());
  // Without a table the key itself comes back as the text.
  EXPECT_EQ(message->GetText(), "YouWereRevived");  // no localisation in this test
  EXPECT_FLOAT_EQ(popup->Current().Duration, 2.0f);
  EXPECT_FLOAT_EQ(popup->Current().FadeTime, 1.8f);
  EXPECT_EQ(background->Color(), glm::vec4(0.239f, 1.0f, 0.239f, 0.3f));
}

}  // namespace
