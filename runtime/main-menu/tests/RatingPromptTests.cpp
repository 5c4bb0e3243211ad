// The rating prompt's gates on a device clock the test sets: the sentiment popup at most once a
// week, the store review only ten hours after a positive answer and once per answer.
#include <ZibbleRaiders/UI/MainMenu/RatingPrompt.h>

#include <ZibbleRaiders/Utils/DateTimeSerialization.h>

#include "MenuTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ZibbleRaiders::Sentiment;
using ZibbleRaiders::SentimentState;

// A check state, or a screen binding on a screen of its own, as the one state of a graph; its
// exits leave the graph, which the trace shows.
const char* Graph = R"({"entryPoints": ["Start"], "exitPoints": ["True", "False"], "screen": "test/Root",
  "entryConnections": [{"point": "Start", "targets": [{"state": "Check", "entry": "%ENTRY%"}]}],
  "states": [{"name": "Check", %STATE%,
    "exits": [{"point": "True", "targets": [{"state": "Parent", "entry": "True"}]},
              {"point": "False", "targets": [{"state": "Parent", "entry": "False"}]}]}]})";

// Each check and each answer builds its screens anew, so what one leaves for the next has to pass
// through the preferences and the device clock. That lets a test answer the popup, move the clock
// and then check as if in a later session.
class RatingPrompt : public MenuTests::ShellScreens {
 protected:
  // Runs the graph around one state; "True" or "False".
  std::string Run(const std::string& state, const std::string& entry) {
    // Both placeholders are seven characters long and occur once each in the template, which is
    // what the fixed length in replace relies on.
    std::string graph = Graph;
    graph.replace(graph.find("%STATE%"), 7, state);
    graph.replace(graph.find("%ENTRY%"), 7, entry);
    screen = nullptr;
    Build();
    screen->World().Assets().AddText("test/Root", R"({"name": "Root", "components": [
        {"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
        {"type": "ZibbleRaiders.HSM.StarRatingPrompt.StoreReviewContext"}]})");
    screen->World().Assets().AddText("test/Check", R"({"name": "CheckScreen", "components": [
        {"type": "ZibbleRaiders.HSM.StarRatingPrompt.CheckStarRatingPrompt"}]})");
    screen->World().Assets().AddText("test/Graph", graph);
    screen->Harness().Start("test/Graph", "Start");
    screen->Tick(2);
    const std::string trace = screen->Harness().TraceText();
    if (trace.find("exit Root/Check (True)") != std::string::npos) return "True";
    if (trace.find("exit Root/Check (False)") != std::string::npos) return "False";
    // A check that left through neither exit returns the trace and the logs, so the failed
    // comparison shows what happened instead.
    std::string logs;
    for (const auto& l : screen->Harness().Logs()) logs += l + "\n";
    return "none: " + trace + logs;
  }
  std::string CheckSentiment() { return Run(R"("class": "ZibbleRaiders.HSM.CheckSentiment")", "Entry"); }
  // Unlike the sentiment check, which is a state class, this check is a component on a screen of
  // its own, so the state is an inline binding entered at "Open".
  std::string CheckStarRating() {
    return Run(
        R"("inline": {"entryPoints": ["Open"], "exitPoints": ["True", "False"], "screen": "test/Check"})",
        "Open");
  }
  void Answer(Sentiment sentiment) {
    // What the popup does with an answer.
    Build();
    screen->World().Assets().AddText("test/Popup", R"({"name": "Popup", "components": [
        {"type": "ZibbleRaiders.HSM.SentimentPopup"}]})");
    screen->Show("test/Popup").GetComponent<ZibbleRaiders::HSM::SentimentPopup>()->Result(sentiment);
  }
};

TEST_F(RatingPrompt, TheSentimentPopupShowsAtMostOnceAWeek) {
  const auto start = device->Clock;
  EXPECT_EQ(CheckSentiment(), "True");  // never asked
  Answer(Sentiment::Ignored);
  EXPECT_EQ(prefs->GetString("Sentiment", ""), "Ignored");
  // Each case counts from the one answer at start. One second short of seven days (604799 s) still
  // says no and exactly 604800 s says yes. The negative cases set the clock back: neither an hour
  // nor thirty days before the answer counts as a week passed.
  const struct {
    std::chrono::seconds after;
    const char* shows;
  } cases[] = {
      {0s, "False"}, {7 * 24h - 1s, "False"}, {7 * 24h, "True"}, {-1h, "False"}, {-30 * 24h, "False"}};
  for (const auto& c : cases) {
    device->Clock = start + c.after;
    EXPECT_EQ(CheckSentiment(), c.shows) << c.after.count() << " s after the answer";
  }
}

// Text that does not parse loads as a state whose last shown date is the zero date, so the popup
// is offered instead of the check failing.
TEST_F(RatingPrompt, UnreadableDataCountsAsNeverAsked) {
  prefs->SetString(SentimentState::SentimentDataPrefName, "{not json");
  EXPECT_EQ(CheckSentiment(), "True");
  EXPECT_EQ(SentimentState::Load().LastShownDate(), DateTimeSerialization::ZeroDate());
}

// A store that always agrees to a review.
struct AgreeingStore final : ZibbleRaiders::HSM::StarRatingPrompt::IReviewHandler {
  // Counts how often the store was asked, which tells a refusal by the prompt's own gates from one
  // that got as far as the store.
  int Checks = 0;
  Zr::Engine::Routine CheckStoreReview(std::function<void()> onSuccess, std::function<void()>) override {
    ++Checks;
    onSuccess();
    // Nothing is awaited here; the co_return is what makes the function a coroutine that can give
    // back a Routine.
    co_return;
  }
  Zr::Engine::Routine ShowStoreReview(std::function<void()> onSuccess, std::function<void()>) override {
    onSuccess();
    co_return;
  }
};

TEST_F(RatingPrompt, OnlyAPositiveAnswerTenHoursAgoAsksTheStoreAndOnlyOnce) {
  auto store = std::make_shared<AgreeingStore>();
  // The factory hands out the same store for every build, so its count runs on over all the cases.
  configure = [store](Kelvora::DependencyInjection::EngineServiceCollection& services) {
    services.AddSingleton<ZibbleRaiders::HSM::StarRatingPrompt::StoreReviewPlatform>(
        [store](Kelvora::DependencyInjection::IServiceProvider&) {
          auto platform = std::make_shared<ZibbleRaiders::HSM::StarRatingPrompt::StoreReviewPlatform>();
          platform->Handler = store;
          return platform;
        });
  };
  const auto start = device->Clock;
  // Ten hours is inclusive: 9h is too soon, 10h passes. At 11h the time has passed, so the two
  // refusals there come from the answer itself, and -1h covers a clock set back.
  const struct {
    Sentiment answer;
    std::chrono::seconds after;
    const char* check;
  } cases[] = {{Sentiment::Positive, 9h, "False"},
               {Sentiment::Positive, 10h, "True"},
               {Sentiment::Negative, 11h, "False"},
               {Sentiment::Ignored, 11h, "False"},
               {Sentiment::Positive, -1h, "False"}};
  for (const auto& c : cases) {
    device->Clock = start;
    Answer(c.answer);
    // The flag is raised by any answer, also a negative or ignored one, so the check has to look
    // at the sentiment as well.
    EXPECT_EQ(prefs->GetInt("CanShowStarRatingPrompt", 0), 1);
    device->Clock = start + c.after;
    // The count goes on from earlier cases, so only the difference belongs to this check: 1 when
    // it says yes, 0 when a gate refused before the store was asked.
    const int checks = store->Checks;
    EXPECT_EQ(CheckStarRating(), c.check) << ToString(c.answer) << " " << c.after.count() << " s";
    EXPECT_EQ(store->Checks - checks, std::string(c.check) == "True" ? 1 : 0);
  }
  // The prompt, once shown, is not offered again until the next positive answer.
  Build();
  screen->World().Assets().AddText("test/Prompt", R"({"name": "Prompt", "components": [
      {"type": "ZibbleRaiders.HSM.StarRatingPrompt.StarRatingPromptPopup"}]})");
  screen->World().Assets().AddText("test/PromptGraph",
                                   R"({"entryPoints": ["Start"], "screen": "test/Prompt"})");
  screen->Harness().Start("test/PromptGraph", "Start");
  // With 1 as the default a missing key fails here too; showing the prompt must have written the
  // 0.
  EXPECT_EQ(prefs->GetInt("CanShowStarRatingPrompt", 1), 0);
  EXPECT_EQ(CheckStarRating(), "False");
}

// No store is configured here. Eleven hours after a positive answer the time gate is open, so the
// refusal comes from the absent review service.
TEST_F(RatingPrompt, WithoutAStoreReviewServiceTheCheckSaysNo) {
  Answer(Sentiment::Positive);
  device->Clock += 11h;
  EXPECT_EQ(CheckStarRating(), "False");
}

}  // namespace
