// The country lookup through the container, against a fake transport: every answer ends in one
// callback on the main thread, and the state follows the answer.
#include <gtest/gtest.h>

#include <thread>

#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "TelemetryTestSupport.h"
#include "Zr/Services/FakeHttpTransport.h"

using namespace Kelvora::Engine::Services::Country;
using Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;
using Zr::Services::FakeHttpTransport;
using Zr::Services::HttpFailure;
using Zr::Services::HttpRequest;
using Zr::Services::HttpResponse;

namespace {

// Builds the real registration around a fake transport and counts what the callbacks report. Ask
// starts a lookup and Settle pumps the main thread until its outcome is in.
class CountryTest : public ::testing::Test {
 protected:
  TelemetryTest::MainThread main;
  std::shared_ptr<FakeHttpTransport> fake = std::make_shared<FakeHttpTransport>();
  // The key is in capitals here and in lower case in a later test, yet both fill Country, so the
  // match ignores case. The extra "city" member must not disturb the parse.
  HttpResponse answer = FakeHttpTransport::Json(200, R"({"COUNTRY": "de", "city": "x"})");
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> provider;
  std::thread::id mainId = std::this_thread::get_id();

  int successes = 0, failures = 0, synchronized = 0;
  std::optional<std::string> country;
  // Starts at -1 so that a reported code of 0 can be told from no report.
  std::int64_t code = -1;
  std::string message;
  bool offMain = false;

  void SetUp() override {
    Module();
    // The handler reads `answer` when the request comes in, so a test can change it after SetUp
    // and before Ask.
    fake->On("GET", "/api/country", [this](const HttpRequest&) { return answer; });
    Kelvora::DependencyInjection::ServiceCollection services;
    auto dispatcher = main.Dispatcher();
    services.AddSingleton<IMainThreadDispatcher, Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>(
        [dispatcher](Kelvora::DependencyInjection::Abstractions::IServiceProvider&) { return dispatcher; });
    Extension::AddCountryService(services, fake);
    provider = services.Build();
    Extension::UseCountryService(*provider, "http://telemetry.test/", "api/country");
    Service().OnSynchronized() += Zr::Delegate<void()>([this] {
      Note();
      ++synchronized;
    });
  }
  ICountryService& Service() { return *provider->Resolve<ICountryService>(); }
  // Once true it stays true, so a single callback on the wrong thread is enough to fail the check
  // at the end.
  void Note() { offMain = offMain || std::this_thread::get_id() != mainId; }
  void Ask() {
    Service().GetUserCountry(
        [this](const CountryData& d) {
          Note();
          ++successes;
          country = d.Country;
        },
        [this](std::int64_t c, const std::string& m) {
          Note();
          ++failures;
          code = c;
          message = m;
        });
  }
  // Waits for the first success or failure, then drains the queue to run the synchronized notice,
  // which is posted after the success callback.
  void Settle() {
    main.PumpUntil([&] { return successes + failures > 0; });
    main.Drain();
  }
};

TEST_F(CountryTest, ASuccessfulAnswerSynchronisesOnceOnTheMainThread) {
  EXPECT_EQ(Service().ServiceStatus(), State::Uninitialized);
  EXPECT_THROW(Service().GetCountryData(), Zr::InvalidOperationException);
  Ask();
  Settle();
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(synchronized, 1);
  EXPECT_FALSE(offMain);
  EXPECT_EQ(country, "de");
  EXPECT_EQ(Service().ServiceStatus(), State::Synchronized);
  EXPECT_EQ(provider->Resolve<IStatus>()->ServiceStatus(), State::Synchronized);
  EXPECT_EQ(Service().GetCountryData().Country, "de");

  const HttpRequest sent = fake->Requests().at(0);
  EXPECT_EQ(sent.Url, "http://telemetry.test/api/country");
  EXPECT_TRUE(sent.Headers.Empty());
  // SetUp passes no timeout to AddCountryService, so this pins the default of ten seconds.
  EXPECT_EQ(sent.Timeout, std::chrono::seconds(10));
  // Caught by hand instead of with EXPECT_THROW, since two refusals share this exception type and
  // only the message tells them apart.
  try {
    Ask();
    FAIL();
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), "Country service already synchronized");
  }
}

// Runs each odd answer through a full lookup. An object without the country member still counts as
// a success, with Country left empty, while JSON null is a failure.
TEST_F(CountryTest, AnswersThatAreNotACountry) {
  const struct {
    const char* what;
    HttpResponse response;
    State state;
    bool success;
    std::int64_t code;
    std::string message;
  } cases[] = {
      {"no member", FakeHttpTransport::Json(200, "{}"), State::Synchronized, true, 0, ""},
      {"error status", FakeHttpTransport::Text(503, "Service Unavailable"), State::Uninitialized, false, 503,
       "Service Unavailable"},
      {"no network", HttpResponse::NoAnswer(HttpFailure::Transport, "Couldn't connect to server"),
       State::UnableToConnect, false, 0, "Couldn't connect to server"},
      {"malformed", FakeHttpTransport::Json(200, R"({"country": )"), State::UnableToConnect, false, 0, ""},
      {"json null", FakeHttpTransport::Json(200, "null"), State::UnableToConnect, false, 0,
       "Failed to deserialize response body."},
  };
  for (const auto& c : cases) {
    // Builds a new container for each row. The first row ends in Synchronized, and with the same
    // service the next Ask would throw.
    SetUp();
    // Settle waits for successes + failures > 0, so a count left over from the previous row would
    // end the wait before the new answer arrived.
    successes = failures = synchronized = 0;
    country.reset();
    answer = c.response;
    Ask();
    Settle();
    EXPECT_EQ(Service().ServiceStatus(), c.state) << c.what;
    EXPECT_EQ(successes, c.success ? 1 : 0) << c.what;
    EXPECT_EQ(failures, c.success ? 0 : 1) << c.what;
    if (c.success) {
      EXPECT_FALSE(country.has_value()) << c.what;
    } else {
      EXPECT_EQ(code, c.code) << c.what;
      // The malformed row gives no message, because that text comes from the JSON parser and isn't
      // fixed by this library.
      if (!c.message.empty()) {
        EXPECT_EQ(message, c.message) << c.what;
      }
    }
  }
}

TEST_F(CountryTest, OneLookupAtATimeAndAFailedOneMayBeRepeated) {
  answer = FakeHttpTransport::Text(500, "down");
  // Holds the answer back so that the second Ask surely falls while the state is Synchronizing.
  fake->Hold(true);
  Ask();
  try {
    Ask();
    FAIL();
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), "Country provider is synchronizing");
  }
  fake->Release();
  Settle();
  EXPECT_EQ(failures, 1);
  // The 500 put the state back to Uninitialized, so this second lookup on the same service is
  // accepted.
  answer = FakeHttpTransport::Json(200, R"({"country":"FR"})");
  fake->Hold(false);
  Ask();
  // Settle wouldn't wait here, because `failures` is still 1 from the first lookup.
  main.PumpUntil([&] { return successes == 1; });
  EXPECT_EQ(country, "FR");
}

// Registers the plain service alone. ResolveAll then finds one ICountryService, and 1 < 2 makes
// UseCountryService throw before anything is initialized.
TEST(CountryRegistration, BothServicesMustBeRegistered) {
  Module();
  Kelvora::DependencyInjection::ServiceCollection services;
  services.AddSingleton<Status>();
  services.AddSingleton<ICountryService, CountryService>(
      [](Kelvora::DependencyInjection::Abstractions::IServiceProvider& p) {
        return std::make_shared<CountryService>(p.Resolve<Status>(), std::make_shared<FakeHttpTransport>());
      });
  auto provider = services.Build();
  try {
    Extension::UseCountryService(*provider, "http://telemetry.test/", "api/country");
    FAIL();
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), "countryservices.Length < 2");
  }
}

}  // namespace
