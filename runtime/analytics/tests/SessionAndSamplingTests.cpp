// Play sessions across focus changes and restarts, and frame-rate statistics under a manual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "AnalyticsTestSupport.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "ZibbleRaiders/Analytics/FramerateSampling/FramerateSampler.h"
#include "ZibbleRaiders/Analytics/SessionManager.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"

using namespace AnalyticsTest;
using namespace std::chrono_literals;
using ZibbleRaiders::Analytics::FramerateSampling::FramerateSampler;
using ZibbleRaiders::Analytics::FramerateSampling::IGraphicsSettingsValues;
using ZibbleRaiders::Managers::SessionManager;

namespace {

// The life of one SessionManager stands for one run of the game. Preferences, device clock and
// sent events belong to the fixture and outlive it, so a second Start within a test acts as a
// restart.
class SessionTest : public ::testing::Test, protected Fixture {
 protected:
  std::unique_ptr<SessionManager> Start() {
    auto sessions = std::make_unique<SessionManager>(Manager, Sources, Application, Platform);
    sessions->Init();
    return sessions;
  }
  std::string LastEvent() const { return Sent->Last()["Event"]; }
  std::string LastId() const { return Sent->Last()["SessionId"]; }
};

TEST_F(SessionTest, ASessionLastsThroughShortAbsencesAndCountsForegroundTime) {
  auto sessions = Start();
  EXPECT_EQ(LastEvent(), "OnApplicationFocus(True)");
  // 36 characters is the length of a GUID written with its hyphens.
  const std::string first = LastId();
  EXPECT_EQ(first.size(), 36u);

  // The clock is moved before the focus change, so the time just passed belongs to the state that
  // is ending: foreground here, background for the 59 minutes below.
  Device->Clock += 2500ms;
  Application->NotifyFocus(false);
  EXPECT_EQ(LastEvent(), "OnApplicationFocus(False)");
  EXPECT_EQ(sessions->Data()->TotalActiveTimeSeconds, 2) << "2.5 s rounds to even";
  Device->Clock += 59min;
  Application->NotifyFocus(true);
  EXPECT_EQ(LastId(), first);
  Device->Clock += 3500ms;
  Application->NotifyFocus(false);
  // Halves go to the even neighbour: 2.5 s counted as 2 and 3.5 s counts as 4, giving 6. The 59
  // minutes in the background add nothing.
  EXPECT_EQ(sessions->Data()->TotalActiveTimeSeconds, 6) << "3.5 s adds 4, once";

  Sources->SignIn();
  EXPECT_EQ(LastEvent(), "Login");
  EXPECT_EQ(LastId(), first);

  // Counted from the last loss of focus, exactly 3600 s is already enough for a new session, while
  // the 59 minutes before were not. The sign-in in between did not move the clock.
  Device->Clock += 3600s;
  Application->NotifyFocus(true);
  EXPECT_NE(LastId(), first) << "an hour away is a new session";
}

TEST_F(SessionTest, AGameThatEndedInTheForegroundStartsANewSession) {
  std::string first;
  {
    // Leaving this scope destroys the manager without a loss of focus, as when the game dies in
    // the foreground. The stored record therefore still says HasFocus.
    auto sessions = Start();
    first = LastId();
  }
  const auto stored =
      Zr::Json::FromText<ZibbleRaiders::Managers::SessionData>(Prefs->GetString("SessionData", ""));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->HasFocus);
  // Position 0 means the stored text begins with this member, so both its name and its place at
  // the front are fixed.
  EXPECT_EQ(Prefs->GetString("SessionData", "").find("{\"StartTimeStr\":"), 0u);
  Device->Clock += 1min;
  // Only a minute has passed, far less than the hour, so the new id comes from the HasFocus left
  // in the record and not from the time away.
  auto again = Start();
  EXPECT_NE(LastId(), first);

  // Background, killed, back within the hour: the same session.
  Application->NotifyFocus(false);
  const std::string kept = LastId();
  again.reset();
  Device->Clock += 10min;
  auto third = Start();
  EXPECT_EQ(LastId(), kept);
}

TEST_F(SessionTest, ADamagedRecordIsReplaced) {
  Prefs->SetString("SessionData", "{not json");
  std::vector<std::string> errors;
  // The handler is process-wide and holds a reference to the local vector, so it has to be removed
  // before the test returns.
  Zr::SetLogHandler([&](Zr::LogLevel level, std::string_view text) {
    if (level == Zr::LogLevel::Error) errors.emplace_back(text);
  });
  auto sessions = Start();
  Zr::SetLogHandler({});
  // An ASSERT, because errors[0] is read next and must exist.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Loading session data failed, error: ", 0), 0u);
  EXPECT_EQ(LastEvent(), "OnApplicationFocus(True)");
}

// Its values are checked again in the published event, for instance quality level 2, render scale
// 0.75 and shadows on. It registers a constructor, unlike FakeSources, as it is given to the
// service collection by type and not as a finished object.
class FixedGraphics final : public IGraphicsSettingsValues {
 public:
  ZibbleRaiders::Analytics::GraphicsSettingsValues Current() const override {
    return {2, 1, 0.75f, true, 1, false};
  }
  static void Reflect(Zr::ClassBuilder<FixedGraphics>& c) {
    c.Name("AnalyticsTest.FixedGraphics").Base<IGraphicsSettingsValues>().Constructor<>();
  }
};

const Zr::Module& SamplingModule() {
  return Zr::Registry::Instance().DefineModule("AnalyticsTest.Sampling",
                                               {&ZibbleRaiders::Analytics::Module()},
                                               [](Zr::ModuleBuilder& m) { m.Class<FixedGraphics>(); });
}

// The order of the members matters: the world keeps the address of the clock, so the clock is
// declared first and destroyed after it. The provider, whose services were made for this world,
// comes last and so goes first.
class SamplerTest : public ::testing::Test, protected Fixture {
 protected:
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> provider;

  // Builds the sampler the way a scene would, from a template whose component is named by its
  // type, with `fields` pasted in as that component's JSON. The world owns the object, so the
  // returned reference is good only until it is destroyed.
  FramerateSampler& Create(const std::string& fields = "{}") {
    SamplingModule();
    // The scene is loaded so that an active one exists; its name is what the published event gives
    // as ActiveScene.
    world.Assets().AddText("Scenes/Menu", R"({"name": "Menu", "objects": []})");
    world.LoadScene("Scenes/Menu");
    Kelvora::DependencyInjection::EngineServiceCollection services(&world);
    auto manager = Manager;
    // The factory captures a copy of the shared pointer, so it holds its own share of the manager
    // and hands out the one whose events the test records.
    services.AddSingleton<ZibbleRaiders::Managers::AnalyticsManager>([manager](auto&) { return manager; });
    services.AddSingleton<IGraphicsSettingsValues, FixedGraphics>();
    provider = services.BuildProvider();
    world.Assets().AddText(
        "Sampler",
        R"({"name": "Sampler", "components": [{"type": "ZibbleRaiders.Analytics.FramerateSampling.FramerateSampler", "fields": )" +
            fields + "}]}");
    auto& object = provider->Resolve<Kelvora::DependencyInjection::IEngine>()->Instantiate(
        *world.Assets().Load<Zr::Engine::Template>("Sampler"));
    return *object.GetComponent<FramerateSampler>();
  }
  // One frame of `seconds`.
  void Frame(double seconds) {
    // The clock moves first, so the tick that follows sees these seconds as the length of its
    // frame.
    clock.Advance(seconds);
    world.Tick();
  }
};

TEST_F(SamplerTest, AMinuteOfSamplesIsPublishedWithItsStatistics) {
  FramerateSampler& sampler = Create();
  // A range of 60 s at one sample per 0.5 s gives 120.
  EXPECT_EQ(sampler.Capacity(), 120u);
  world.Tick();
  Frame(0.5);
  EXPECT_EQ(sampler.SampleCount(), 0) << "exactly the interval is not yet more than it";
  Frame(0.01);
  EXPECT_EQ(sampler.SampleCount(), 1);
  // The sample just taken is thrown away, so that the 120 frames below fill the buffer exactly and
  // the last of them publishes.
  sampler.ResetSamples();

  // One frame per sample, each a little longer: sample i is 1 / (0.5 + i ms).
  std::vector<float> rates;
  // Even the shortest frame, 0.501 s, is longer than the interval, so every frame yields a sample.
  // The rates fall from about 1.996 to 1.613, all different, so an index that is off by one would
  // show.
  for (int i = 1; i <= 120; ++i) {
    const double d = 0.5 + i * 0.001;
    Frame(d);
    rates.push_back(static_cast<float>(1.0 / d));
  }
  ASSERT_EQ(Sent->Bodies.size(), 1u);
  EXPECT_EQ(sampler.SampleCount(), 0);
  const auto j = Sent->Last();
  std::sort(rates.begin(), rates.end());
  EXPECT_EQ(j["SampleCount"], 120);
  // In ascending order the median of 120 samples is the one at 120 / 2 = 60, with no averaging of
  // the middle pair. The percentile is taken from the slow end: 5 % of 120 is 6, so about 95 % of
  // the samples are at least that fast.
  EXPECT_FLOAT_EQ(j["Median"].get<float>(), rates[60]);
  EXPECT_FLOAT_EQ(j["NinetyFifthPercentile"].get<float>(), rates[6]);
  EXPECT_FLOAT_EQ(j["Min"].get<float>(), rates.front());
  EXPECT_FLOAT_EQ(j["Max"].get<float>(), rates.back());
  EXPECT_EQ(j["Strategy"], "Always");
  EXPECT_FLOAT_EQ(j["SampleInterval"].get<float>(), 0.5f);
  EXPECT_EQ(j["QualityLevel"], 2);
  EXPECT_FLOAT_EQ(j["RenderScale"].get<float>(), 0.75f);
  EXPECT_EQ(j["Shadows"], true);
  EXPECT_EQ(j["SystemMemory"], 8192);
  EXPECT_EQ(j["BatteryStatus"], "Unknown");
  EXPECT_EQ(j["ActiveScene"], "Menu");
  // As in the other tests, 13 keys are skipped: the common members and the short name.
  const auto keys = TelemetryTest::TopLevelKeys(Sent->Bodies[0]);
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 13, keys.end()),
            (std::vector<std::string>{"DeviceModel",
                                      "OS",
                                      "GPU",
                                      "VRAM",
                                      "SystemMemory",
                                      "CPUFrequency",
                                      "ProcessorCount",
                                      "BatteryLevel",
                                      "BatteryStatus",
                                      "Min",
                                      "Max",
                                      "Avg",
                                      "NinetyFifthPercentile",
                                      "Median",
                                      "Strategy",
                                      "SampleCount",
                                      "SampleInterval",
                                      "ActiveScene",
                                      "QualityLevel",
                                      "TextureDetail",
                                      "RenderScale",
                                      "Shadows",
                                      "RefreshRate",
                                      "CameraShake"}));
}

TEST_F(SamplerTest, ADestroyedSamplerPublishesTwentySamplesOrMore) {
  // 19 and 20 lie on either side of the least number that is published. Both rounds use the same
  // fixture, so the recorded bodies are cleared at the start of each.
  for (int held : {19, 20}) {
    Sent->Bodies.clear();
    FramerateSampler& sampler = Create();
    world.Tick();
    std::vector<float> rates;
    for (int i = 1; i <= held; ++i) {
      Frame(0.5 + i * 0.001);
      rates.push_back(static_cast<float>(1.0 / (0.5 + i * 0.001)));
    }
    world.Destroy(sampler.GetGameObject());
    world.Tick();
    if (held == 19) {
      EXPECT_TRUE(Sent->Bodies.empty());
      continue;
    }
    ASSERT_EQ(Sent->Bodies.size(), 1u);
    std::sort(rates.begin(), rates.end());
    // The same positions for 20 samples: 5 % is index 1 and half is index 10.
    EXPECT_FLOAT_EQ(Sent->Last()["NinetyFifthPercentile"].get<float>(), rates[1]);
    EXPECT_FLOAT_EQ(Sent->Last()["Median"].get<float>(), rates[10]);
  }
}

TEST_F(SamplerTest, TooShortARangeIsRaisedToTwentySamples) {
  // 5 s at one sample per 0.5 s would be 10, below the minimum of 20, so the capacity becomes 20.
  FramerateSampler& sampler = Create(R"({"m_rangeSeconds": 5})");
  EXPECT_EQ(sampler.Capacity(), 20u);
  try {
    sampler.Publish();
    // Reached only if Publish did not throw with its buffer empty; the message checked below gives
    // the samples held and the number needed.
    FAIL();
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), "Framerate Sampler: Not enough samples to publish! 0 / 20");
  }
}

}  // namespace
