// The first-run gates on authored screens: what each stores, when it closes, and what the cloud
// analytics may collect once the advertising consent has been processed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/TermsOfService/ConsentGates.h"
#include "Zr/Services/Platform/Module.h"

using namespace ZibbleRaiders::TermsOfService;
using Zr::Services::ConsentType;
using Zr::Services::ConsentValue;

namespace {

// Keeps preferences in memory and builds the services on the first Show, so a test has to fill
// consentSettings before that call.
class GatesTest : public ::testing::Test {
 protected:
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  std::shared_ptr<Zr::InMemoryPreferences> prefs = std::make_shared<Zr::InMemoryPreferences>();
  Zr::Services::DesktopConsentSettings consentSettings;
  std::shared_ptr<Zr::Services::DesktopCloudServices> cloud;
  std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> provider;

  void SetUp() override {
    // Registers the gate classes, so the templates can name them by type.
    Module();
    Zr::SetPreferences(prefs);
  }
  void TearDown() override { Zr::SetPreferences(nullptr); }

  Zr::Engine::GameObject& Show(const std::string& text) {
    // Later Shows in a test reuse the same services and preferences. A test that wants new
    // settings resets the provider first.
    if (!provider) {
      cloud = std::make_shared<Zr::Services::DesktopCloudServices>(prefs);
      Kelvora::DependencyInjection::EngineServiceCollection services(&world);
      // Captured by value: changing consentSettings afterwards does not reach a provider that is
      // already built.
      auto settings = consentSettings;
      auto p = prefs;
      services.AddSingleton<Zr::Services::IConsentInformation, Zr::Services::DesktopConsentInformation>(
          [p, settings](auto&) {
            return std::make_shared<Zr::Services::DesktopConsentInformation>(p, settings);
          });
      // The test keeps the same object the gate is given, so it can read what the gate switched on
      // or granted.
      auto c = cloud;
      services.AddSingleton<Zr::Services::ICloudServices, Zr::Services::DesktopCloudServices>(
          [c](auto&) { return c; });
      provider = services.BuildProvider();
    }
    world.Assets().AddText("Screen", text);
    return provider->Resolve<Kelvora::DependencyInjection::IEngine>()->Instantiate(
        *world.Assets().Load<Zr::Engine::Template>("Screen"));
  }
  // Frames until `done`, letting the services' threads answer.
  template <class Pred>
  bool FramesUntil(Pred done) {
    // Bounded by time, not frames: on a loaded machine the threads answer late.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      // A tick runs the gate's Update, which is where queued service answers take effect; the
      // short sleep below leaves the threads time to post them.
      world.Tick();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Time ran out. Callers assert on the result, so a missing answer fails the test instead of
    // hanging it.
    return false;
  }
};

// Age starts inactive, so finding it active shows that the terms gate followed its m_next.
constexpr const char* kTermsChain = R"({"name": "Gates", "children": [
  {"name": "Terms", "components": [{"type": "ZibbleRaiders.TermsOfService.TermsOfServiceHandler", "fields": {"m_next": {"ref": "Age"}}}]},
  {"name": "Age", "active": false}]})";

TEST_F(GatesTest, TermsAreAskedOnceAndLeadToTheNextScreen) {
  Zr::Engine::GameObject& gates = Show(kTermsChain);
  auto* terms = gates.GetTransform().Find("Terms")->GetGameObject().GetComponent<TermsOfServiceHandler>();
  EXPECT_TRUE(terms->GetGameObject().ActiveSelf());
  // Closing happens inside the call, so no tick is needed before the checks.
  terms->OnAcceptButtonClicked();
  EXPECT_TRUE(TermsOfServiceHandler::TermsOfServiceAccepted());
  // Pins the stored key and value. Under another key, answers already saved would read as not
  // accepted and players would be asked again.
  EXPECT_EQ(prefs->GetInt("TermsOfServiceAccepted_v3", 0), 1);
  EXPECT_GE(prefs->SaveCount(), 1);
  EXPECT_FALSE(terms->GetGameObject().ActiveSelf());
  EXPECT_TRUE(gates.GetTransform().Find("Age")->GetGameObject().ActiveSelf());

  // A second copy of the screens over the same preferences: nobody clicks this time, so Awake
  // alone must close the terms and show the age.
  Zr::Engine::GameObject& again = Show(kTermsChain);
  EXPECT_FALSE(again.GetTransform().Find("Terms")->GetGameObject().ActiveSelf());
  EXPECT_TRUE(again.GetTransform().Find("Age")->GetGameObject().ActiveSelf());
}

TEST_F(GatesTest, TheAgeIsTheSlidersValueRoundedHalfToEven) {
  Zr::Engine::GameObject& screen = Show(R"({"name": "AgeScreen", "rectTransform": {}, "components": [
      {"type": "Engine.UI.Slider"},
      {"type": "ZibbleRaiders.TermsOfService.AgeHandler",
       "fields": {"m_confirmButton": {"ref": "Confirm"}, "m_ageText": {"ref": "AgeText"}}}],
    "children": [{"name": "Confirm", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.UIStyleButton"}]},
                 {"name": "AgeText", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"}]}]})");
  auto* slider = screen.GetComponent<Zr::Engine::UI::Slider>();
  auto* confirm =
      screen.GetTransform().Find("Confirm")->GetGameObject().GetComponent<ZibbleRaiders::UI::UIStyleButton>();
  auto* text = screen.GetTransform().Find("AgeText")->GetGameObject().GetComponent<Zr::Engine::UI::Text>();
  auto* handler = screen.GetComponent<AgeHandler>();
  // The template gives the slider no range or value, so these come from the handler's Awake.
  EXPECT_EQ(slider->Value(), 18.0f);
  EXPECT_EQ(slider->MinValue(), 4.0f);
  EXPECT_EQ(slider->MaxValue(), 60.0f);
  EXPECT_TRUE(slider->WholeNumbers());
  EXPECT_FALSE(confirm->Interactable());
  EXPECT_FALSE(AgeHandler::IsAgeSet()) << "the first value is no choice";
  // Caught by hand because the message is checked as well as the type.
  try {
    AgeHandler::IsUnderAge();
    FAIL();
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), "Age is not set");
  }

  // The two halves tell the rounding apart: half up would turn 12.5 into 13, while half to even
  // gives 12, and 13.5 gives 14. The first two rows also straddle the age limit: 12 is under age
  // and reported to analytics as 0, 13 is not and is reported as it stands.
  const struct {
    float value;
    int age;
    const char* text;
    bool underAge;
    int analyticsAge;
  } cases[] = {{12.5f, 12, "12", true, 0},
               {13.0f, 13, "13", false, 13},
               {13.5f, 14, "14", false, 14},
               {60.0f, 60, "60+", false, 60}};
  for (const auto& c : cases) {
    // Called directly because the slider is set to whole numbers, and the rounding needs
    // fractions.
    handler->OnSliderValueChanged(c.value);
    EXPECT_EQ(AgeHandler::Age(), c.age) << c.value;
    EXPECT_EQ(text->GetText(), c.text) << c.value;
    EXPECT_EQ(AgeHandler::IsUnderAge(), c.underAge) << c.value;
    EXPECT_EQ(AgeHandler::GetAnalyticsAge(), c.analyticsAge) << c.value;
  }
  EXPECT_TRUE(confirm->Interactable());
  slider->SetValue(30.0f);
  EXPECT_EQ(AgeHandler::Age(), 30) << "the slider's own changes reach the handler";

  // Written past the handler to show that reading limits the stored age to the slider's range: 75
  // reads as 60 and 2 as 4.
  prefs->SetInt("PlayerAge", 75);
  EXPECT_EQ(AgeHandler::Age(), 60);
  prefs->SetInt("PlayerAge", 2);
  EXPECT_EQ(AgeHandler::Age(), 4);
}

TEST_F(GatesTest, TrackingTransparencyClosesAtOnce) {
  Zr::Engine::GameObject& gates = Show(R"({"name": "Gates", "children": [
    {"name": "Att", "components": [{"type": "ZibbleRaiders.TermsOfService.AppTrackingTransparencyConsent", "fields": {"m_next": {"ref": "Ads"}}}]},
    {"name": "Ads", "active": false}]})");
  // One tick and no input: the gate moves on by itself.
  world.Tick();
  EXPECT_FALSE(gates.GetTransform().Find("Att")->GetGameObject().ActiveSelf());
  EXPECT_TRUE(gates.GetTransform().Find("Ads")->GetGameObject().ActiveSelf());
}

constexpr const char* kAdsScreen =
    R"({"name": "Ads", "components": [{"type": "ZibbleRaiders.TermsOfService.GoogleAdsConsent"}]})";

TEST_F(GatesTest, OutsideTheConsentRegionCollectionIsTurnedOnAfterTheGate) {
  // Set before the screen appears, because the gate's consent request throws while no age is
  // stored. The test settings leave the player outside the consent region.
  AgeHandler::SetAge(20);
  Zr::Engine::GameObject& screen = Show(kAdsScreen);
  // Logged while collection is still off, so it must be missing from the collected events below.
  cloud->LogEvent("before_consent");
  auto* gate = screen.GetComponent<GoogleAdsConsent>();
  // The dependency check answers on its own thread, not before the gate closes.
  ASSERT_TRUE(FramesUntil([&] { return !screen.ActiveSelf() && gate->CloudServicesEnabled(); }));
  EXPECT_FALSE(gate->PrivacyOptionsRequired());
  // With no privacy options required, targeting is given without any consent strings.
  EXPECT_TRUE(gate->TargetingConsentGiven());
  cloud->LogEvent("after_consent");
  ASSERT_EQ(cloud->CollectedEvents().size(), 1u);
  EXPECT_EQ(cloud->CollectedEvents()[0].Name, "after_consent");
}

// Targeting needs purposes 2, 7, 9 and 10 in both strings, while analytics and ads look at the
// consent string alone. So "1010000000" collects and grants both but does not allow targeting, and
// the last row loses targeting because its interests string has nine characters.
TEST_F(GatesTest, InsideTheRegionTheConsentStringsDecideCollectionAndConsent) {
  const struct {
    const char* consents;
    const char* interests;
    bool collection;
    ConsentValue analytics, ads;
    bool targeting;
  } cases[] = {
      {"1111111111", "0100001011", true, ConsentValue::Granted, ConsentValue::Granted, true},
      {"1010000000", "0100001011", true, ConsentValue::Granted, ConsentValue::Granted, false},
      {"0100000000", "0100001011", false, ConsentValue::Denied, ConsentValue::Denied, false},
      {"1111111111", "010000101", true, ConsentValue::Granted, ConsentValue::Granted, false},
  };
  for (const auto& c : cases) {
    // Clears the previous case's strings and age, so the new age has to be set after it. Resetting
    // the provider makes Show build services with this case's settings and a fresh cloud object.
    prefs->DeleteAll();
    provider.reset();
    AgeHandler::SetAge(30);
    consentSettings = {
        .InConsentRegion = true, .PurposeConsents = c.consents, .PurposeLegitimateInterests = c.interests};
    Zr::Engine::GameObject& screen = Show(kAdsScreen);
    // Consent is processed before the gate hides its object, so once it is inactive the values
    // below are final.
    ASSERT_TRUE(FramesUntil([&] { return !screen.ActiveSelf(); })) << c.consents;
    auto* gate = screen.GetComponent<GoogleAdsConsent>();
    EXPECT_TRUE(gate->PrivacyOptionsRequired()) << c.consents;
    EXPECT_EQ(gate->TargetingConsentGiven(), c.targeting) << c.consents << " " << c.interests;
    EXPECT_EQ(cloud->AnalyticsCollectionEnabled(), c.collection) << c.consents;
    EXPECT_EQ(cloud->Consent().at(ConsentType::AnalyticsStorage), c.analytics) << c.consents;
    EXPECT_EQ(cloud->Consent().at(ConsentType::AdStorage), c.ads) << c.consents;
  }
}

TEST_F(GatesTest, AConsentErrorIsBreadcrumbedAndTheConsentStillProcessed) {
  auto crash = std::make_shared<Zr::Services::DesktopCrashReportingService>();
  // The reporter keeps this service beyond the fixture, which is why the test takes it out again
  // at the end.
  ZibbleRaiders::CrashCloud::CrashCloudCrashReporter::SetService(crash);
  AgeHandler::SetAge(10);
  // The failing update sends the gate straight to ProcessConsent, with no form shown and no
  // targeting worked out.
  consentSettings.UpdateError = Zr::Services::FormError{3, "network"};
  Zr::Engine::GameObject& screen = Show(kAdsScreen);
  ASSERT_TRUE(FramesUntil([&] { return !screen.ActiveSelf(); }));
  EXPECT_TRUE(screen.GetComponent<GoogleAdsConsent>()->PrivacyOptionsRequired()) << "never set: stays true";
  EXPECT_FALSE(cloud->AnalyticsCollectionEnabled()) << "no consent strings: nothing changes";
  ASSERT_FALSE(crash->Breadcrumbs().empty());
  EXPECT_EQ(crash->Breadcrumbs().back(), "ConsentInformation.Update error: 3 - network");
  ZibbleRaiders::CrashCloud::CrashCloudCrashReporter::SetService(nullptr);
}

// Needs no fixture: the conversion is static and depends on its argument alone.
TEST(TcfStrings, PurposeNIsBitNMinusOne) {
  EXPECT_EQ(GoogleAdsConsent::ConvertToBitmask("1"), 1);
  EXPECT_EQ(GoogleAdsConsent::ConvertToBitmask("101"), 5);
  // Characters 2, 7, 9 and 10 set 0x2, 0x40, 0x100 and 0x200, which add up to the mask the
  // targeting check uses.
  EXPECT_EQ(GoogleAdsConsent::ConvertToBitmask("0100001011"), 0x342);
  EXPECT_EQ(GoogleAdsConsent::ConvertToBitmask(""), 0);
  EXPECT_EQ(GoogleAdsConsent::ConvertToBitmask(std::string(40, '1')), 0x7FFFFFFF)
      << "purposes beyond 31 do not fit";
  // An unknown character counts as not given but keeps its place: the last '1' is still purpose 3,
  // so the result is 5 and not 3.
  EXPECT_EQ(GoogleAdsConsent::ConvertToBitmask("1x1"), 5);
}

}  // namespace
