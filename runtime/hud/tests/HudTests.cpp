// The HUD's displays over scripted values and frames of time, without a match.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <Engine/RectTransform.h>
#include <Engine/Time.h>
#include <Engine/World.h>

#include <ZibbleRaiders/App/CompositionRoot.h>

#include "ZibbleRaiders/UI/HUD/Aiming.h"
#include "ZibbleRaiders/UI/HUD/HUD.h"
#include "ZibbleRaiders/UI/HUD/MatchState.h"
#include "ZibbleRaiders/UI/HUD/Messages.h"
#include "ZibbleRaiders/UI/HUD/OverheadIndicators.h"
#include "ZibbleRaiders/UI/HUD/Scoreboard.h"

namespace {

using namespace ZibbleRaiders::UI::HUD;
using Zr::Engine::GameObject;
using Zr::Engine::World;
namespace Sim = ZibbleRaiders::Simulation;

// A world on a hand-driven clock, so that the tests choose each frame's length. Some tests advance
// the whole world with Frame; others call a widget's own Step or Show with numbers and leave the
// clock alone.
struct Hud : ::testing::Test {
  // Clones need the classes registered, as the client has them.
  static void SetUpTestSuite() { ZibbleRaiders::App::Module(); }
  // Declared before the world, which keeps a pointer to it: members are destroyed in reverse
  // order, so the clock outlives the world.
  Zr::Engine::ManualClock clock;
  World world{&clock};

  // Without a parent the object becomes a root of the world.
  GameObject& Object(const std::string& name, GameObject* parent = nullptr) {
    return world.CreateUIObject(name, parent != nullptr ? &parent->GetTransform() : nullptr);
  }
  Zr::Engine::UI::Text& Text(const std::string& name, GameObject* parent = nullptr) {
    return Object(name, parent).AddComponent<Zr::Engine::UI::Text>();
  }
  // The clock moves before the tick, so the components see the new time in the same frame.
  void Frame(double seconds) {
    clock.Advance(seconds);
    world.Tick();
  }
};

TEST_F(Hud, ScoresOfOneTypeAddUpToOneLineAndAnotherTypePushesItDown) {
  GameObject& root = Object("Score");
  // The part that is shown and hidden is a child. Hiding the root would also switch off the
  // component that has to show it again.
  GameObject& shown = Object("Shown", &root);
  auto& current = Text("Current", &shown);
  auto& previous = Text("Previous", &shown);
  auto& total = Text("Total", &shown);
  // Added inactive, so that the texts are wired before it wakes.
  root.SetActive(false);
  auto& score = root.AddComponent<Score>();
  score.m_root = &shown;
  score.m_currentScoreText = &current;
  score.m_totalScoreText = &total;
  // The newest line comes first: when another type scores, the text of the first entry moves to
  // the second.
  score.m_actionsText = {&current, &previous};
  root.SetActive(true);

  score.AddScore(Sim::ScoreType::Kill, 0);  // worth nothing: no popup
  EXPECT_FALSE(shown.ActiveSelf());
  score.AddScore(Sim::ScoreType::Kill, 10);
  // Same type as the line before, so the amounts merge: 10 + 20 gives "Kill +30" and no second
  // line.
  score.AddScore(Sim::ScoreType::Kill, 20);
  EXPECT_TRUE(shown.ActiveSelf());
  EXPECT_EQ(current.GetText(), "Kill +30");
  EXPECT_EQ(total.GetText(), "30");
  // A new type starts its own line while the total runs on: 30 + 5 = 35.
  score.AddScore(Sim::ScoreType::Revive, 5);
  EXPECT_EQ(previous.GetText(), "Kill +30");
  EXPECT_EQ(current.GetText(), "Revive +5");
  EXPECT_EQ(total.GetText(), "35");

  // The streak ends once the reset time passes without another score.
  score.m_maxResetTime = 1.0f;
  // This score starts the wait again. After 0.6 seconds the popup still shows; after 1.2 the limit
  // of 1.0 has passed, and total and lines are cleared.
  score.AddScore(Sim::ScoreType::Revive, 5);
  Frame(0.6);
  EXPECT_TRUE(shown.ActiveSelf());
  Frame(0.6);
  EXPECT_FALSE(shown.ActiveSelf());
  EXPECT_EQ(score.TotalScore(), 0);
  EXPECT_EQ(current.GetText(), "");
}

TEST_F(Hud, AMeterDropShowsTheNewFillAtOnceAndTheTrailDrainsAfterItsDelay) {
  GameObject& bar = Object("Meter");
  auto& fill = Object("Fill", &bar).AddComponent<Zr::Engine::UI::Image>();
  auto& trail = Object("Trail", &bar).AddComponent<Zr::Engine::UI::Image>();
  bar.SetActive(false);
  auto& meter = bar.AddComponent<ChickenOMeter>();
  meter.m_fillImage = &fill;
  meter.m_fillImageLerp = &trail;
  // The trail waits half a second after a drop and then drains at a rate made of a linear and an
  // exponential part.
  meter.m_lerpStartTime = 0.5f;
  meter.m_linearLerpSpeed = 0.5f;
  meter.m_expLerpSpeed = 2.0f;
  bar.SetActive(true);
  meter.SetFill(0.8f);
  // Brings the trail level with the fill at 0.8, so the next drop starts from a known value and
  // the trail is hidden.
  meter.ResetLerp();
  EXPECT_FALSE(trail.GetGameObject().ActiveSelf());

  meter.SetFill(0.5f);
  EXPECT_FLOAT_EQ(ImageFill(&fill), 0.5f);
  EXPECT_TRUE(meter.Enabled());
  EXPECT_TRUE(trail.GetGameObject().ActiveSelf());
  // Five steps of 0.1 only use up the delay of 0.5; the trail must not have moved even after the
  // last.
  for (int i = 0; i < 5; ++i) {
    meter.Step(0.1f);
    EXPECT_FLOAT_EQ(meter.LerpFill(), 0.8f) << "waits " << i;
  }
  float last = meter.LerpFill();
  int frames = 0;
  // The meter disables itself once the trail has landed. The limit of 100 frames turns a trail
  // that never lands into a failure instead of an endless loop.
  while (meter.Enabled() && frames < 100) {
    meter.Step(0.1f);
    // The trail may only fall, and it must stop at the fill of 0.5 without passing it.
    EXPECT_LE(meter.LerpFill(), last);
    EXPECT_GE(meter.LerpFill(), 0.5f);
    last = meter.LerpFill();
    ++frames;
  }
  EXPECT_LT(frames, 100);
  EXPECT_FLOAT_EQ(meter.LerpFill(), 0.5f);
  EXPECT_FALSE(trail.GetGameObject().ActiveSelf());

  // A rise while the trail drains hides it on the next frame.
  meter.SetFill(0.2f);
  // About five of the seven steps go to the delay, so the trail has drained for only a moment and
  // is still above the fill of 0.2.
  for (int i = 0; i < 7; ++i) meter.Step(0.1f);
  ASSERT_GT(meter.LerpFill(), 0.25f);
  // The new fill lies above the trail, so nothing is left to drain. SetFill leaves the trail
  // visible; the following Step hides it and disables the meter.
  meter.SetFill(0.9f);
  EXPECT_TRUE(trail.GetGameObject().ActiveSelf());
  meter.Step(0.1f);
  EXPECT_FALSE(meter.Enabled());
  EXPECT_FALSE(trail.GetGameObject().ActiveSelf());
}

TEST_F(Hud, TheAmmoBarTurnsToTheNearEmptyColourAtOneBulletOrBelowTheThreshold) {
  struct Case {
    int Ammo, Max;
    float Threshold;
    bool NearEmpty;
  };
  // The share is compared with the threshold: 7/30 is about 0.233 and lies below 0.25, 8/30 is
  // about 0.267 and does not. An empty magazine does not count as near empty, and a single bullet
  // does even at 1/2, far above 0.1.
  for (const Case& c : std::vector<Case>{{1, 30, 0.0f, true},  // one bullet, whatever the threshold
                                         {1, 2, 0.1f, true},
                                         {7, 30, 0.25f, true},
                                         {8, 30, 0.25f, false},
                                         {0, 30, 0.0f, false},
                                         {29, 30, 0.25f, false}})
    EXPECT_EQ(AmmoBar::IsNearEmpty(c.Ammo, c.Max, c.Threshold), c.NearEmpty) << c.Ammo << "/" << c.Max;

  GameObject& bar = Object("Ammo");
  auto& ammo = Object("Fill", &bar).AddComponent<Zr::Engine::UI::Image>();
  auto& reload = Object("Reload", &bar).AddComponent<Zr::Engine::UI::Image>();
  auto& element = bar.AddComponent<AmmoBar>();
  element.m_ammoFillImage = &ammo;
  element.m_reloadFillImage = &reload;
  // The third argument is the reload's progress; at 0 no reload is running and its fill is hidden.
  element.Show(1, 30, 0.0f);
  EXPECT_EQ(ammo.Color(), element.m_nearEmptyColor);
  EXPECT_FALSE(reload.GetGameObject().ActiveSelf());
  // The reload fill grows from the ammunition left to full.
  element.Show(15, 30, 0.5f);
  EXPECT_EQ(ammo.Color(), element.m_normalColor);
  EXPECT_TRUE(reload.GetGameObject().ActiveSelf());
  // Half the magazine is left and the reload is half done: 0.5 + 0.5 * 0.5 = 0.75.
  EXPECT_FLOAT_EQ(ImageFill(&reload), 0.75f);
}

TEST(AimTrajectory, TheLineRunsFromTheMuzzleThroughTheCurveToTheSimulatedEnd) {
  std::vector<glm::vec3> path;
  // Eleven points on a falling curve, from (0, 4, 0) to (10, -1, 20).
  for (int i = 0; i <= 10; ++i) {
    const float x = static_cast<float>(i);
    path.emplace_back(x, 4.0f - 0.05f * x * x, 2.0f * x);
  }
  const glm::vec3 offset(0.3f, -0.2f, 0.1f);
  const std::vector<glm::vec3> points = AimTrajectoryIndicator::LinePoints(path, offset);
  // The two extra points are the muzzle in front and the exact end behind.
  ASSERT_EQ(points.size(), path.size() + 2);
  EXPECT_EQ(points.front(), path.front() + offset);
  EXPECT_EQ(points.back(), path.back());  // exactly, with no offset
  // Along the curve the offset fades out; every point stays near the path.
  const float length = glm::distance(path.front(), path.back());
  // The inner points start one unit in from one end and stop one unit before the other, measured
  // on the straight distance. That is about 22.9 here, so t runs from about 0.044 to 0.956, and
  // the muzzle offset is weighted by 1 - t.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const float t = 1.0f / length + (1.0f - 2.0f / length) * static_cast<float>(i - 1) / 10.0f;
    const glm::vec3 on = AimTrajectoryIndicator::CatmullRom(path.data(), 11, t);
    EXPECT_NEAR(glm::distance(points[i], on + offset * (1.0f - t)), 0.0f, 1e-4f) << i;
  }
  // The curve passes through the path's points.
  EXPECT_NEAR(glm::distance(AimTrajectoryIndicator::CatmullRom(path.data(), 11, 0.0f), path[0]), 0.0f, 1e-5f);
  // t covers the whole path evenly by index: 0.5 of ten segments lands on point 5.
  EXPECT_NEAR(glm::distance(AimTrajectoryIndicator::CatmullRom(path.data(), 11, 0.5f), path[5]), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::distance(AimTrajectoryIndicator::CatmullRom(path.data(), 11, 1.0f), path[10]), 0.0f,
              1e-3f);
  // Two points: the ends are extrapolated, the line is straight.
  const glm::vec3 two[] = {{0, 0, 0}, {10, 0, 0}};
  // A spline needs a neighbour on each side, which two points alone do not have; a quarter of the
  // way along 10 units must still be 2.5.
  EXPECT_NEAR(AimTrajectoryIndicator::CatmullRom(two, 2, 0.25f).x, 2.5f, 1e-4f);
  // A path of 2 units or less draws nothing.
  EXPECT_TRUE(AimTrajectoryIndicator::LinePoints({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, offset).empty());
  // The limit is exclusive. At a length of 2 the one-unit margins at both ends would meet, while
  // 2.1 leaves room: three path points plus two ends make five.
  EXPECT_EQ(AimTrajectoryIndicator::LinePoints({{0, 0, 0}, {1, 0, 0}, {2.1f, 0, 0}}, offset).size(), 5u);
}

TEST_F(Hud, AMessageCountsDownWithOneDecimalAndFadesOut) {
  GameObject& root = Object("Popup");
  auto& group = root.AddComponent<Zr::Engine::UI::CanvasGroup>();
  auto& message = Text("Message", &root);
  auto& timer = Text("Timer", &root);
  auto& popup = root.AddComponent<NotificationMessagePopup>();
  popup.m_rootCanvasGroup = &group;
  popup.m_messageText = &message;
  popup.m_timerText = &timer;

  // Three seconds with the countdown shown and a fade of 0.2 seconds. The returned id is kept to
  // show later that it cannot close another message.
  const int id = popup.OpenNotificationMessage("Out of bounds", 3.0f, true, false, glm::vec4(0.0f), 0.2f,
                                               NotificationMessagePopup::IconType::SkullBone);
  EXPECT_EQ(message.GetText(), "Out of bounds");
  EXPECT_EQ(timer.GetText(), "3.0");
  popup.Step(1.25f);
  // 3.0 - 1.25 = 1.75, which is shown rounded to one decimal.
  EXPECT_EQ(timer.GetText(), "1.8");
  popup.Step(1.8f);
  EXPECT_EQ(timer.GetText(), "0.0");  // stops at zero
  // The fade starts only when the time is up: the step overshoots by 0.05 of the 0.2 seconds, so
  // the alpha is 1 - 0.25 = 0.75.
  EXPECT_NEAR(group.Alpha(), 0.75f, 1e-4f);
  popup.Step(0.2f);
  EXPECT_FALSE(root.ActiveSelf());

  // Without a delay the message stays until it is closed, and only its own id closes it.
  const int zone = popup.OpenNotificationMessage("Leave", -1.0f, false, false, glm::vec4(0.0f), 0.2f,
                                                 NotificationMessagePopup::IconType::SkullBone);
  EXPECT_FALSE(timer.GetGameObject().ActiveSelf());
  popup.Step(100.0f);
  EXPECT_TRUE(root.ActiveSelf());
  // The id belongs to the first message, so a late close from its owner must leave the newer
  // message alone.
  popup.CloseNotificationMessage(id);
  EXPECT_TRUE(root.ActiveSelf());
  popup.CloseNotificationMessage(zone);
  EXPECT_FALSE(root.ActiveSelf());
}

TEST_F(Hud, ObjectiveRemindersShowOneAtATimeAndAPersistentOneGivesWayToTheNext) {
  const auto& texts = ObjectiveReminder::CurrentObjectiveTexts;
  // A zero as first argument gives the neutral text; otherwise equal teams defend and different
  // teams capture.
  EXPECT_EQ(texts.KeyFor(0, 1), "CurrentPoint");  // no team yet
  EXPECT_EQ(texts.KeyFor(2, 2), "DefendPoint");
  EXPECT_EQ(texts.KeyFor(1, 2), "CapturePoint");

  GameObject& root = Object("Reminder");
  // The reminder sits on the root and hides only this child, so it stays awake for the next entry
  // in the queue.
  GameObject& shown = Object("Shown", &root);
  auto& group = shown.AddComponent<Zr::Engine::UI::CanvasGroup>();
  auto& text = Text("Text", &shown);
  root.SetActive(false);
  auto& reminder = root.AddComponent<ObjectiveReminder>();
  reminder.m_root = &shown;
  reminder.m_objectiveText = &text;
  reminder.m_canvasGroup = &group;
  reminder.m_fadeTime = 0.5f;
  root.SetActive(true);

  reminder.Enqueue("Defend A", ObjectiveReminder::InfiniteShowTime);
  reminder.Step(0.1f);
  EXPECT_EQ(text.GetText(), "Defend A");
  reminder.Step(100.0f);
  EXPECT_TRUE(shown.ActiveSelf());  // persistent
  // Two entries are waiting: the first replaces the persistent reminder on the next step, the
  // second has to wait until the first has faded.
  reminder.Enqueue("A lost!", 2.0f);
  reminder.Enqueue("Defend B", 2.0f);
  reminder.Step(0.1f);
  EXPECT_EQ(text.GetText(), "A lost!");
  reminder.Step(1.0f);
  EXPECT_EQ(text.GetText(), "A lost!");  // the next waits its turn
  // The step that shows a reminder counts too: 0.1 + 1.0 + 1.15 = 2.25, which is 0.25 past its two
  // seconds and halfway through the fade of 0.5.
  reminder.Step(1.15f);
  EXPECT_NEAR(group.Alpha(), 0.5f, 1e-3f);
  // At 2.55 seconds the fade is over. The object is hidden and its alpha put back to 1, or the
  // next reminder would come up invisible.
  reminder.Step(0.3f);
  EXPECT_FALSE(shown.ActiveSelf());
  EXPECT_FLOAT_EQ(group.Alpha(), 1.0f);
  // The next entry appears on a step of its own, not on the one that ended the last.
  reminder.Step(0.1f);
  EXPECT_EQ(text.GetText(), "Defend B");
  EXPECT_TRUE(shown.ActiveSelf());
}

TEST_F(Hud, TheCapturePointWidgetCountsAttackersAndShowsItsState) {
  GameObject& root = Object("CapturePoint");
  auto& attackers = Text("Attackers", &root);
  auto& name = Text("Name", &root);
  GameObject& locked = Object("Locked", &root);
  GameObject& capturing = Object("Capturing", &root);
  auto& widget = root.AddComponent<CapturePointIndicator>();
  widget.m_attackingTeamEntities = &attackers;
  widget.m_capturePointNameText = &name;
  widget.m_locked = &locked;
  widget.m_capturingInfo = &capturing;
  widget.SetAttackers(3);
  EXPECT_EQ(attackers.GetText(), "x3");
  // A marker text: if SetAttackers wrote again for the same count, it would be replaced by "x3".
  attackers.SetText("kept");
  widget.SetAttackers(3);  // rebuilt only on a change
  EXPECT_EQ(attackers.GetText(), "kept");
  widget.SetAttackers(2);
  EXPECT_EQ(attackers.GetText(), "x2");
  // The states are applied one after the other on the same widget, so each must also undo what the
  // one before had shown.
  widget.ApplyState(static_cast<int>(Sim::CapturePointState::Capture));
  EXPECT_TRUE(capturing.ActiveSelf());
  EXPECT_FALSE(name.GetGameObject().ActiveSelf());
  widget.ApplyState(static_cast<int>(Sim::CapturePointState::FinishCapture));
  EXPECT_TRUE(locked.ActiveSelf());
  EXPECT_FALSE(capturing.ActiveSelf());
  widget.ApplyState(static_cast<int>(Sim::CapturePointState::Idle));
  EXPECT_FALSE(locked.ActiveSelf());
  EXPECT_TRUE(name.GetGameObject().ActiveSelf());
}

TEST_F(Hud, TheFifthKillReusesTheOldestRowAtTheBottomAtFullOpacity) {
  GameObject& feed = Object("KillFeed");
  GameObject& row = Object("Row", &feed);
  auto& rowGroup = row.AddComponent<Zr::Engine::UI::CanvasGroup>();
  auto& killer = Text("Killer", &row);
  auto& victim = Text("Victim", &row);
  auto& icon = Object("Icon", &row).AddComponent<Zr::Engine::UI::Image>();
  auto& panel = row.AddComponent<KillFeedPanel>();
  panel.m_killerText = &killer;
  panel.m_victimText = &victim;
  panel.m_killIconImage = &icon;
  panel.m_canvasGroup = &rowGroup;
  panel.m_defaultKillIcon = "ui/kill-default";
  panel.m_explosionKillIcon = "ui/kill-explosion";
  // The template stays hidden; the rows are copies of it, each with its own texts and icon.
  row.SetActive(false);
  auto& killFeed = feed.AddComponent<KillFeed>();
  killFeed.m_panelTemplate = &panel;
  // Four rows at most, each shown for two seconds and then faded for half a second.
  killFeed.m_maxPanelCount = 4;
  killFeed.m_displayDuration = 2.0f;
  killFeed.m_fadeDuration = 0.5f;

  std::vector<KillFeedPanel*> made;
  for (int i = 0; i < 4; ++i) {
    made.push_back(&killFeed.CreatePanel("Victim#1234", "Killer" + std::to_string(i), glm::vec4(1.0f),
                                         glm::vec4(1.0f), Sim::DamageType::Bullet, ""));
    // The rows are made a quarter of a second apart, so each has its own age and they do not fade
    // together.
    Frame(0.25);
  }
  // Four rows were filled since, so this holds only if each copy's text field points at its own
  // child and not at the template's.
  EXPECT_EQ(made[0]->m_killerText->GetText(), "Killer0");
  EXPECT_EQ(made[0]->m_victimText->GetText(), "Victim");  // without the "#" postfix
  EXPECT_EQ(made[0]->m_killIconImage->Sprite(), "ui/kill-default");
  // The oldest row is now 1.0 + 1.2 = 2.2 seconds old and 0.2 into its fade; the second, at 1.95,
  // has not begun.
  Frame(1.2);  // the oldest row fades
  ASSERT_LT(made[0]->Alpha(), 1.0f);
  ASSERT_TRUE(made[0]->GetGameObject().ActiveSelf());

  KillFeedPanel& fifth =
      killFeed.CreatePanel("Other", "", glm::vec4(1.0f), glm::vec4(0.0f), Sim::DamageType::Explosion, "");
  // All four rows are taken, so the oldest is reused: it moves to the end of the list and of the
  // children, and its half-done fade is undone.
  EXPECT_EQ(&fifth, made[0]);
  EXPECT_EQ(killFeed.Rows().size(), 4u);
  EXPECT_EQ(killFeed.Rows().back().Panel.Get(), made[0]);
  EXPECT_FLOAT_EQ(fifth.Alpha(), 1.0f);
  EXPECT_EQ(fifth.GetTransform().GetSiblingIndex(), feed.GetTransform().ChildCount() - 1);
  EXPECT_FALSE(fifth.m_killerText->GetGameObject().ActiveSelf());  // a suicide: no killer
  EXPECT_EQ(fifth.m_killIconImage->Sprite(), "ui/kill-explosion");

  // Every row fades out in turn, and then the feed does no more work.
  for (int i = 0; i < 30; ++i) Frame(0.25);
  for (KillFeedPanel* p : made) EXPECT_FALSE(p->GetGameObject().ActiveSelf());
  EXPECT_FALSE(killFeed.Fading());
}

TEST_F(Hud, TheMatchTimerShowsMinutesAndSecondsAndChangesOnlyWithTheRoundedSecond) {
  // The text drops the fraction, so 65.7 reads 1:05 and not 1:06.
  EXPECT_EQ(MatchState::FormatTime(125.4f), "2:05");
  EXPECT_EQ(MatchState::FormatTime(65.7f), "1:05");
  EXPECT_EQ(MatchState::FormatTime(9.2f), "0:09");
  GameObject& root = Object("MatchState");
  auto& timer = Text("Timer", &root);
  auto& pulse = Object("Pulse", &root).AddComponent<Zr::Engine::UI::CanvasGroup>();
  auto& state = root.AddComponent<MatchState>();  // no match: it switches its object off
  state.m_timerText = &timer;
  state.m_timerPulseCanvasGroup = &pulse;
  state.m_timerPulseThresholdSeconds = 10.0f;

  state.ApplyTimer(125.4f, Sim::GameModeState::Match);
  EXPECT_EQ(timer.GetText(), "2:05");
  // The remembered second is rounded up, unlike the text: 125.4 gives 126.
  EXPECT_EQ(state.RoundedTimeRemaining(), 126);
  timer.SetText("unchanged");
  // 125.1 also rounds up to 126, so the text is not written again; 124.9 gives 125 and is.
  state.ApplyTimer(125.1f, Sim::GameModeState::Match);
  EXPECT_EQ(timer.GetText(), "unchanged");
  state.ApplyTimer(124.9f, Sim::GameModeState::Match);
  EXPECT_EQ(timer.GetText(), "2:04");

  // In the last seconds the pulse jumps up after each whole second and fades over it.
  state.ApplyTimer(10.5f, Sim::GameModeState::Match);
  state.ApplyTimer(9.9f, Sim::GameModeState::Match);
  EXPECT_EQ(state.RoundedTimeRemaining(), 10);
  state.ApplyTimer(9.25f, Sim::GameModeState::Match);
  // The alpha is the fraction left of the current second: 9.25 gives 0.25.
  EXPECT_NEAR(pulse.Alpha(), 0.25f, 1e-4f);
  // Overtime leaves the time at 0: an empty timer and no pulse.
  state.ApplyTimer(0.0f, Sim::GameModeState::Overtime);
  EXPECT_EQ(timer.GetText(), "");
  EXPECT_FLOAT_EQ(pulse.Alpha(), 0.0f);
}

TEST_F(Hud, TheFrameRateReadOutChangesOnceASecond) {
  GameObject& root = Object("FPS");
  auto& text = Text("Text", &root);
  auto& fps = root.AddComponent<FPS>();
  fps.m_fpsText = &text;
  // Fifteen frames make 0.9375 seconds, short of the full second. A sixteenth of a second is exact
  // in binary, so the next frame reaches 1.0 without rounding error, and 16 frames in it read
  // "16.0".
  for (int i = 0; i < 15; ++i) fps.Step(0.0625f);
  EXPECT_EQ(text.GetText(), "");
  fps.Step(0.0625f);
  EXPECT_EQ(text.GetText(), "16.0");
}

TEST_F(Hud, SevenVictoryRaysStand51DegreesApartAndTurnTogether) {
  // 360 / 7 is about 51.4 and is cut to a whole 51, so the seventh ray stands at 306 and the last
  // gap is 54 degrees.
  EXPECT_EQ(VictoryRays::RaySpacing(7), 51);
  GameObject& fan = Object("Rays");
  GameObject& ray = Object("Ray", &fan);
  // The rays are made when the fan wakes, so the template and the count have to be set before.
  fan.SetActive(false);
  auto& rays = fan.AddComponent<VictoryRays>();
  rays.m_rayTemplate = &ray;
  rays.m_maxRayCount = 7;
  rays.m_rayRotationSpeed = 30.0f;
  fan.SetActive(true);
  ASSERT_EQ(rays.RayCount(), 7u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(rays.RayAngle(i), 51.0f * static_cast<float>(i));
  EXPECT_FLOAT_EQ(360.0f - rays.RayAngle(6), 54.0f);  // the gap between the last and the first
  rays.Step(0.5f);
  // 30 degrees a second for half a second turn the fan by -15, which is not wrapped to 345.
  EXPECT_FLOAT_EQ(rays.RayAngle(0), -15.0f);  // the remainder keeps the sign
  EXPECT_FLOAT_EQ(rays.RayAngle(1) - rays.RayAngle(0), 51.0f);
}

TEST_F(Hud, TheResultPanelShowsVictoryOrDefeatForTheLocalTeamAndNothingForADraw) {
  GameObject& root = Object("Result");
  GameObject& victory = Object("Victory", &root);
  GameObject& defeat = Object("Defeat", &root);
  GameObject& blue = Object("Blue", &victory);
  GameObject& red = Object("Red", &victory);
  auto& victoryDetails = victory.AddComponent<MatchResultDetails>();
  victoryDetails.m_team1Elements = {&blue};
  victoryDetails.m_team2Elements = {&red};
  auto& defeatDetails = defeat.AddComponent<MatchResultDetails>();
  auto& handler = root.AddComponent<MatchResultHandler>();
  handler.m_victoryDetails = &victoryDetails;
  handler.m_defeatDetails = &defeatDetails;
  struct Case {
    int Winner, Local;
    bool Victory, Defeat;
  };
  // Team 0 on either side, a draw or a player without a team, shows neither panel. The handler is
  // reused, so the last case must also hide the victory panel left by the one before.
  for (const Case& c : std::vector<Case>{
           {0, 1, false, false}, {1, 0, false, false}, {2, 2, true, false}, {1, 2, false, true}}) {
    handler.ShowResult(c.Winner, c.Local);
    EXPECT_EQ(victory.ActiveSelf(), c.Victory) << c.Winner << " " << c.Local;
    EXPECT_EQ(defeat.ActiveSelf(), c.Defeat) << c.Winner << " " << c.Local;
  }
  // The last case left the defeat panel up; a win of team 2 brings back the victory panel with
  // that team's elements only.
  handler.ShowResult(2, 2);
  EXPECT_TRUE(red.ActiveSelf());
  EXPECT_FALSE(blue.ActiveSelf());
}

TEST_F(Hud, TheCrosshairAnchorIsTheScreenFractionPinnedAtTheHighestY) {
  GameObject& eye = world.CreateGameObject("Camera");
  auto& camera = eye.AddComponent<Zr::Engine::Camera>();
  // A round trip: a point placed at a known viewport position must come back as the same fraction,
  // with its depth in z.
  const glm::vec3 low =
      AimingHUD::WorldToAnchor(camera.ViewportToWorldPoint({0.3f, 0.4f, 12.0f}), camera, 0.85f);
  EXPECT_NEAR(low.x, 0.3f, 1e-3f);
  EXPECT_NEAR(low.y, 0.4f, 1e-3f);
  EXPECT_NEAR(low.z, 12.0f, 1e-2f);
  const glm::vec3 high =
      AimingHUD::WorldToAnchor(camera.ViewportToWorldPoint({0.3f, 0.95f, 12.0f}), camera, 0.85f);
  // 0.95 lies above the limit and is cut to 0.85.
  EXPECT_FLOAT_EQ(high.y, 0.85f);
}

TEST_F(Hud, TheTargetFrameSpansTheTargetOnScreenAndADistantTargetPulsesMore) {
  GameObject& eye = world.CreateGameObject("Camera");
  auto& camera = eye.AddComponent<Zr::Engine::Camera>();
  GameObject& frameObject = Object("TargetFrame");
  auto& sprite = frameObject.AddComponent<Zr::Engine::UI::Image>();
  auto& frame = frameObject.AddComponent<AimTargetIndicator>();
  frame.m_targetSprite = &sprite;
  frame.m_scaleAnim = 0.01f;
  const glm::vec4 enemy(1.0f, 0.3f, 0.25f, 1.0f);
  auto* rect = frameObject.GetComponent<Zr::Engine::RectTransform>();
  ASSERT_NE(rect, nullptr);
  // Places the frame round a target at the given depth and returns its span as the distance
  // between the anchors. The pulse is not in the span: it goes into the local scale.
  auto spanAt = [&](float depth) {
    // At a time where the pulse is at its height: |sin(time x 8)| = 1.
    frame.UpdateTransform(camera.ViewportToWorldPoint({0.4f, 0.6f, depth}), 0.5f, camera, enemy,
                          glm::half_pi<float>() / 8.0f);
    return rect->AnchorMax() - rect->AnchorMin();
  };
  const glm::vec2 near = spanAt(5.0f);
  EXPECT_EQ(sprite.Color(), enemy);
  EXPECT_NEAR((rect->AnchorMin().x + rect->AnchorMax().x) / 2.0f, 0.4f, 1e-3f) << "centred on the target";
  EXPECT_NEAR((rect->AnchorMin().y + rect->AnchorMax().y) / 2.0f, 0.6f, 1e-3f);
  EXPECT_GT(near.x, 0.0f);
  EXPECT_GT(near.y, 0.0f);
  // Read before the second call, which overwrites the scale on the same frame.
  const float nearScale = frame.GetTransform().LocalScale().x;
  // The pulse is divided by the frame's size on screen, so a quarter of the span gives four times
  // the growth.
  EXPECT_NEAR(nearScale, 1.0f + 0.01f / glm::length(near), 1e-4f);
  const glm::vec2 far = spanAt(20.0f);
  EXPECT_NEAR(far.x, near.x / 4.0f, 1e-3f) << "four times as far, a quarter as wide";
  EXPECT_GT(frame.GetTransform().LocalScale().x, nearScale) << "a small frame pulses relatively more";
}

TEST_F(Hud, OverheadIndicatorsShowFromTheSecondFrameAndFollowTheViewOneFrameLate) {
  GameObject& eye = world.CreateGameObject("Camera");
  auto& camera = eye.AddComponent<Zr::Engine::Camera>();
  GameObject& layer = Object("Indicators");
  GameObject& look = Object("Indicator", &layer);
  look.AddComponent<CharacterIndicator>();
  look.SetActive(false);
  layer.SetActive(false);
  auto& indicators = layer.AddComponent<OverheadIndicators>();
  indicators.m_characterIndicatorTemplate = look.GetComponent<CharacterIndicator>();
  layer.SetActive(true);

  const glm::vec3 seen = camera.ViewportToWorldPoint({0.5f, 0.5f, 10.0f});
  // The view covers 0 to 1 across, so 4.0 lies far outside it at the same depth.
  const glm::vec3 aside = camera.ViewportToWorldPoint({4.0f, 0.5f, 10.0f});
  const Simkit::EntityRef entity{7, 1};
  // One frame of the layer with a single marker. It uses the visibility found in the call before
  // and asks anew for the next, which is why each change below needs two steps to show.
  auto step = [&](const glm::vec3& at) { indicators.Step({{entity, at}}, &camera, nullptr); };
  step(seen);
  EXPECT_EQ(indicators.IndicatorOf(entity), nullptr) << "the first frame has no answers yet";
  step(seen);
  OverheadIndicator* indicator = indicators.IndicatorOf(entity);
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->GetGameObject().ActiveSelf());
  // Out of the view: hidden the frame after, shown again the frame after it returns, the same one.
  step(aside);
  EXPECT_TRUE(indicator->IsActive());
  step(aside);
  EXPECT_FALSE(indicator->IsActive());
  step(seen);
  EXPECT_FALSE(indicator->IsActive());
  step(seen);
  EXPECT_TRUE(indicator->IsActive());
  // The indicator was only hidden while out of view, not given to another marker.
  EXPECT_EQ(indicators.IndicatorOf(entity), indicator);
  // A marker that goes releases its indicator for the next one.
  indicators.Step({}, &camera, nullptr);
  EXPECT_EQ(indicators.IndicatorOf(entity), nullptr);
  EXPECT_FALSE(indicator->GetGameObject().ActiveSelf());

  // Twice the focus distance with exponent 1 draws at half size.
  const UIDistanceScalingSettings scaling;
  // 14 / 28 = 0.5 with the default settings.
  EXPECT_FLOAT_EQ(scaling.CalculateScale(28.0f), 0.5f);
  EXPECT_FLOAT_EQ(scaling.CalculateScale(14.0f), 1.0f);
}

TEST_F(Hud, AScoreboardRowShowsTheNameWithoutPostfixAndGreysADeadPlayer) {
  using ZibbleRaiders::UI::Scoreboard::PlayerScoreElement;
  GameObject& rowObject = Object("Row");
  auto& icon = Object("Icon", &rowObject).AddComponent<Zr::Engine::UI::Image>();
  auto& name = Text("Name", &rowObject);
  auto& kills = Text("Kills", &rowObject);
  auto& deaths = Text("Deaths", &rowObject);
  auto& row = rowObject.AddComponent<PlayerScoreElement>();
  row.m_iconImage = &icon;
  row.m_nameText = &name;
  row.m_killsText = &kills;
  row.m_deathsText = &deaths;
  ZibbleRaiders::UI::Scoreboard::ScoreboardEntry entry;
  entry.Name = "Guest#4821";
  // The counts are stored by score type, so the enum value serves as the index.
  entry.Score.ScoreCounts[static_cast<int>(Sim::ScoreType::Kill)] = 3;
  entry.Score.ScoreCounts[static_cast<int>(Sim::ScoreType::Death)] = 1;
  entry.IsDead = true;
  row.Init(entry);
  EXPECT_EQ(name.GetText(), "Guest");
  EXPECT_EQ(kills.GetText(), "3");
  EXPECT_EQ(deaths.GetText(), "1");
  EXPECT_EQ(icon.Color(), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
  entry.IsDead = false;  // revived
  // The same row is filled again, so Init must also put back the white that the dead state had
  // replaced.
  row.Init(entry);
  EXPECT_EQ(icon.Color(), glm::vec4(1.0f));
}

TEST_F(Hud, AnOverheadHealthMeterShowsThreeSecondsThenFadesOverTheNextMoment) {
  GameObject& meterObject = Object("Meter");
  auto& group = meterObject.AddComponent<Zr::Engine::UI::CanvasGroup>();
  auto& meter = meterObject.AddComponent<HealthMeter>();
  meter.m_canvasGroup = &group;
  meterObject.SetActive(false);
  // Takes the start time from the world, whose clock has not moved.
  meter.ShowAndFadeOut();  // at game time 0
  EXPECT_TRUE(meterObject.ActiveSelf());
  // Step takes the game time itself here, not the time since the last step: 2.9 is still within
  // the three seconds, 3.3 is halfway through the fade.
  meter.Step(2.9);
  EXPECT_FLOAT_EQ(group.Alpha(), 1.0f);
  meter.Step(3.3);
  EXPECT_NEAR(group.Alpha(), 0.5f, 1e-3f);
  meter.Step(3.7);
  EXPECT_FALSE(meterObject.ActiveSelf());
}

TEST(Scoreboard, TheReturnCountdownReadsTheWholeSecondsPlusOne) {
  using ZibbleRaiders::UI::Scoreboard::Scoreboard;
  EXPECT_EQ(Scoreboard::ReturnCountdown(4.3f), 5);
  // A whole number also goes up by one, which tells this rule from plain rounding up; in the last
  // fraction of a second it still reads 1.
  EXPECT_EQ(Scoreboard::ReturnCountdown(5.0f), 6);
  EXPECT_EQ(Scoreboard::ReturnCountdown(0.2f), 1);
}

}  // namespace
