// The telemetry facade: the common values it fills, each game event's members on the wire, and
// failures that never reach the caller.
#include <gtest/gtest.h>

#include <cmath>

#include "AnalyticsTestSupport.h"
#include "ZibbleRaiders/Settings/AgeRecord.h"

using namespace AnalyticsTest;
using TelemetryTest::MembersNamed;
using TelemetryTest::TopLevelKeys;
using ZibbleRaiders::Managers::GainedItem;
using ZibbleRaiders::Managers::Sentiment;

namespace {

// Whole seconds on a UTC clock, so the registration dates expected further down can be written out
// exactly, with no fraction.
const auto kCreated = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) + std::chrono::hours(3) +
                      std::chrono::minutes(4) + std::chrono::seconds(5);

// The members after the twelve common ones and the short name.
std::vector<std::string> OwnKeys(const std::string& body) {
  // Twelve common members plus the short name make 13 keys to skip. A body with fewer would put
  // the start of the range past its end, and one more common member would shift every key list
  // that is compared through this helper.
  auto keys = TopLevelKeys(body);
  return {keys.begin() + 13, keys.end()};
}

// GoogleTest builds a new object for each test, so bodies, preferences and crash reports start
// empty every time and the tests don't depend on their order.
class ManagerTest : public ::testing::Test, protected Fixture {};

TEST_F(ManagerTest, TheApplicationStartCarriesTheCountryAndTheGameLanguage) {
  Manager->MenuNavigation("MainMenu");
  EXPECT_EQ(Sent->Last()["Country"], "Unknown") << "before Init";

  // The rows follow the order of choice for the language: a stored "selected-locale" wins over the
  // current locale "en-US", without one the current locale is sent, and an empty locale becomes
  // "N/A".
  const struct {
    const char* stored;
    const char* locale;
    const char* language;
  } cases[] = {{"de", "en-US", "de"}, {nullptr, "en-US", "en-US"}, {nullptr, "", "N/A"}};
  for (const auto& c : cases) {
    // Without this the "de" stored by the first row would still be there for the second, which
    // needs to have no stored choice.
    Prefs->DeleteAll();
    if (c.stored) Prefs->SetString("selected-locale", c.stored);
    Sources->Locale = c.locale;
    // Init runs once per row on the same manager and sends another ApplicationStarted, so the
    // checks read the newest body only.
    Manager->Init("DE");
    const auto j = Sent->Last();
    EXPECT_EQ(MembersNamed(Sent->Bodies.back(), "EventName").back(), "ApplicationStarted");
    EXPECT_EQ(j["Country"], "DE");
    EXPECT_EQ(j["GameLanguage"], c.language);
    EXPECT_EQ(j["GameVersion"], "1.4.0.77");
    EXPECT_EQ(j["LoginType"], "NotLoggedIn");
  }
}

TEST_F(ManagerTest, WhoIsSignedInIsToldOnlyForAFullIdentity) {
  using ZibbleRaiders::Analytics::IdentityStatus;
  // The first three rows each lack one part of an identity, and then login, id and age all fall
  // back together. A token refresh still counts as signed in. The last two rows show the 64-bit id
  // reduced to its low 32 bits, read as signed: 2^32 + 1 becomes 1, and 2^31 becomes INT32_MIN.
  const struct {
    const char* what;
    IdentityStatus status;
    std::uint64_t userId;
    const char* name;
    std::string login;
    std::int32_t sentId;
    std::int32_t age;
  } cases[] = {
      {"signed out", IdentityStatus::SignedOut, 42, "Ann", "NotLoggedIn", 0, 0},
      {"no user id", IdentityStatus::SignedIn, 0, "Ann", "NotLoggedIn", 0, 0},
      {"no name", IdentityStatus::SignedIn, 42, "", "NotLoggedIn", 0, 0},
      {"refreshing", IdentityStatus::RefreshingAccessToken, 42, "Ann", "Google", 42, 1},
      {"wide id", IdentityStatus::SignedIn, (1ull << 32) + 1, "Ann", "Google", 1, 1},
      {"sign bit", IdentityStatus::SignedIn, 1ull << 31, "Ann", "Google", INT32_MIN, 1},
  };
  for (const auto& c : cases) {
    Sources->Identity = {c.status, c.userId, c.name, kCreated, "Google"};
    // 36 hours is a day and a half, and the expected age of 1 shows that whole days are counted
    // and the rest is dropped, not rounded up to 2.
    Sources->ServerNow = kCreated + std::chrono::hours(36);
    Manager->PlayerSentiment(Sentiment::Positive);
    const auto j = Sent->Last();
    EXPECT_EQ(j["LoginType"], c.login) << c.what;
    EXPECT_EQ(j["UserId"], c.sentId) << c.what;
    EXPECT_EQ(j["AccountAge"], c.age) << c.what;
  }
}

TEST_F(ManagerTest, MenuNavigationSendsTheScreenBefore) {
  Manager->MenuNavigation("MainMenu");
  Manager->MenuNavigation("Options");
  EXPECT_EQ(Sent->Names(), (std::vector<std::string>{"MenuNavigation", "MenuNavigation"}));
  // The first screen has nothing before it and reports "N/A"; the second call then finds
  // "MainMenu" remembered by the manager.
  EXPECT_EQ(nlohmann::json::parse(Sent->Bodies[0])["PreviousScreen"], "N/A");
  EXPECT_EQ(Sent->Last()["PreviousScreen"], "MainMenu");
  EXPECT_EQ(Sent->Last()["Screen"], "Options");
  EXPECT_EQ(Crash->Breadcrumbs().back(), "MenuNavigationEvent: Options");
}

TEST_F(ManagerTest, GameEventsCarryTheirMembersInOrder) {
  // GainedItem takes its properties through a shared pointer. The deal case below uses both forms:
  // a null pointer is written as "Properties":null, this one as an object.
  auto properties = std::make_shared<std::map<std::string, std::int32_t>>(
      std::map<std::string, std::int32_t>{{"level", 2}});
  // The order of the rows matters: after the loop, bodies are picked by position, 1 for
  // AdInteraction and 4 for InAppPurchase. A row put in before either needs those indexes changed.
  const struct {
    const char* shortName;
    std::function<void()> send;
    std::vector<std::string> keys;
    nlohmann::json values;
  } cases[] = {
      {"ClassPlaytime",
       [&] { Manager->ClassPlaytime("Medic", "Rifle", "Mine", 59, "Quarry"); },
       {"Class", "Weapon", "Utility", "PlaytimeLength", "Map"},
       {{"Class", "Medic"}, {"PlaytimeLength", 59}, {"Map", "Quarry"}}},
      {"AdInteraction",
       [&] { Manager->AdInteraction("Shown", "Wheel", "i-1", "net", "exact"); },
       {"Action", "Placement", "InstanceId", "Network", "Precision", "Revenue"},
       {{"Action", "Shown"}, {"Revenue", 0.0}}},
      {"ClientError",
       [&] { Manager->ClientError("Store", 503, std::nullopt); },
       {"Category", "ErrorCode", "ErrorMessage"},
       {{"ErrorCode", 503}, {"ErrorMessage", "Message was null"}}},
      {"DealPurchased",
       [&] {
         // The items travel as a string that itself holds compact JSON, so the expected text is
         // compared character by character, with the order of its members included.
         Manager->DealPurchased("deal.wheel", R"({"item.currency.medal":50})",
                                {GainedItem{"item.currency.token", nullptr, false},
                                 GainedItem{"item.exp.medic", properties, true}});
       },
       {"DealId", "PriceJson", "ItemsReceivedJson"},
       {{"ItemsReceivedJson",
         R"([{"DefId":"item.currency.token","Properties":null,"IsExpReward":false},{"DefId":"item.exp.medic","Properties":{"level":2},"IsExpReward":true}])"}}},
      {"InAppPurchase",
       [&] {
         Manager->InAppPurchase(Kelvora::Analytics::Values::Decimal::Parse("4.99"), "EUR", "tokens_1",
                                "deal.tokens");
       },
       {"Price", "CurrencyCode", "ProductId", "DealId"},
       {{"CurrencyCode", "EUR"}, {"ProductId", "tokens_1"}}},
      {"MatchEnded",
       [&] {
         // The empty match id arrives as the text "null". RoomJoined passes the same mode and type
         // later on, so the crash key checks at the end fit both calls.
         Manager->MatchEnded("Deathmatch", "JoinRandomRoom 0", "Quarry", "1", "win", "", 120,
                             "CapturePoint: ");
       },
       {"GameMode", "GameType", "Map", "Team", "MatchResult", "MatchId", "Score", "MatchState"},
       {{"MatchId", "null"}, {"Score", 120}, {"MatchState", "CapturePoint: "}}},
      {"Onboarding",
       [&] { Manager->OnboardingProgress("PracticeMatch", 20, "Complete", 95); },
       {"AccountRegistrationDate", "PhaseId", "PhaseEvent", "OnboardingPhase", "PhaseDuration"},
       {{"AccountRegistrationDate", "0001-01-01T00:00:00"}, {"PhaseId", 20}, {"PhaseDuration", 95}}},
      {"RoomJoined",
       [&] { Manager->RoomJoined("Deathmatch", "JoinRandomRoom 0", "Quarry", "AB"); },
       {"GameMode", "GameType", "Map", "RoomId"},
       {{"RoomId", "AB"}}},
      {"Session",
       [&] { Manager->Session("0f8fad5b-d9cb-469f-a165-70867728950e", "Login"); },
       {"SessionId", "Event", "LocalTimeStamp"},
       {{"Event", "Login"}}},
      {"PlayerSentiment",
       [&] { Manager->PlayerSentiment(Sentiment::Ignored); },
       {"Sentiment"},
       {{"Sentiment", "Ignored"}}},
  };
  // Names and order are checked on the raw text, because nlohmann::json sorts the members of a
  // parsed object. The parsed copy serves only for the values, and a row lists just those worth
  // checking.
  for (const auto& c : cases) {
    c.send();
    const std::string& body = Sent->Bodies.back();
    EXPECT_EQ(MembersNamed(body, "EventName").back(), c.shortName);
    EXPECT_EQ(OwnKeys(body), c.keys) << c.shortName;
    const auto j = nlohmann::json::parse(body);
    for (const auto& [key, value] : c.values.items()) EXPECT_EQ(j[key], value) << c.shortName << " " << key;
  }
  EXPECT_FLOAT_EQ(nlohmann::json::parse(Sent->Bodies[4])["Price"].get<float>(), 4.99f);
  // Once parsed, 0 and 0.0 compare equal, so the raw text is searched to prove the decimal point
  // is written. The newline straight after it holds because Revenue is the last member; a member
  // added behind it would bring a comma.
  EXPECT_NE(Sent->Bodies[1].find("\"Revenue\": 0.0\n"), std::string::npos);
  EXPECT_EQ(Crash->CustomKeys().at("GameMode"), "Deathmatch");
  EXPECT_EQ(Crash->CustomKeys().at("GameType"), "JoinRandomRoom 0");
  // Failures are swallowed by the manager, so a zero count here is what shows that none of the
  // calls above ran into one.
  EXPECT_EQ(NonFatals(), 0u);
}

TEST_F(ManagerTest, TheWalletAndSignInsAreReportedOnTheirOwn) {
  Manager->Init("US");
  Sources->Money = {5, 7};
  // Calling the delegate stands for the game announcing a change. Two calls with the same wallet
  // give two events, as repeats are not filtered out.
  Sources->Inventory();
  Sources->Inventory();
  EXPECT_EQ(Sent->Names(),
            (std::vector<std::string>{"ApplicationStarted", "InventoryUpdated", "InventoryUpdated"}));
  // The wallet is sent as one string holding its own indented JSON, not as a nested object, so
  // line breaks and spaces are part of the expected value.
  EXPECT_EQ(Sent->Last()["Wallet"], "{\n  \"MayhemMedals\": 5,\n  \"ZibbleTokens\": 7\n}");

  // Before the age gate nothing is sent for a sign-in and nothing reported; the crash reports still
  // learn who it is.
  Sources->SignInAs(42, "Ann", kCreated);
  Sources->SignIn();
  EXPECT_EQ(Sent->Names().back(), "InventoryUpdated");
  EXPECT_EQ(NonFatals(), 0u);  // an age not answered yet is no fault
  EXPECT_EQ(Crash->UserId(), "42");

  // Any answered age here lets LoginSuccess go out, but the age of 12 is sent as 0, while 30 below
  // is sent as it is.
  ZibbleRaiders::Settings::AgeRecord::SetAge(12);
  Sources->SignIn();
  EXPECT_EQ(Sent->Names().back(), "LoginSuccess");
  EXPECT_EQ(Sent->Last()["PlayerAge"], 0);
  // The same moment has two forms on the wire: a space and no zone in LoginSuccess, "T" and "Z" in
  // Onboarding. Bringing them into line would change what one of the events sends.
  EXPECT_EQ(Sent->Last()["AccountRegistrationDate"], "2026-01-02 03:04:05");
  ZibbleRaiders::Settings::AgeRecord::SetAge(30);
  Manager->OnboardingProgress("FirstTimeMenuLoad", 21, "Start", 0);
  EXPECT_EQ(Sent->Last()["AccountRegistrationDate"], "2026-01-02T03:04:05Z");
  Sources->SignIn();
  EXPECT_EQ(Sent->Last()["PlayerAge"], 30);

  Application->NotifyLowMemory();
  EXPECT_EQ(Crash->Breadcrumbs().back(), "Received a memory warning");
  // The manager keeps the device it was last told of, and the next event carries its description
  // as InputMethod.
  Application->NotifyInputDevice({"Acme", "Pad", "Gamepad", "", "SDL"});
  Manager->MenuNavigation("Store");
  EXPECT_EQ(Sent->Last()["InputMethod"], "Acme Pad (SDL)");
}

TEST_F(ManagerTest, FailuresBecomeNonFatalReportsAndNeverReachTheCaller) {
  // An empty message is a failure, unlike the missing one (std::nullopt) that the member test sees
  // sent as "Message was null". NaN fails because a decimal can't hold it.
  const struct {
    const char* what;
    std::function<void()> send;
  } cases[] = {
      {"empty message", [&] { Manager->ClientError("Store", 1, std::string()); }},
      {"empty screen", [&] { Manager->MenuNavigation(""); }},
      {"no decimal for the revenue",
       [&] { Manager->AdInteraction("Shown", "Wheel", "i", "n", "p", std::nan("")); }},
      {"clock not synced",
       [&] {
         // The identity has to be complete here: only then is the account age worked out, which
         // needs the server's time. With that reset, the fake clock throws in the middle of
         // building the event.
         Sources->Identity = {ZibbleRaiders::Analytics::IdentityStatus::SignedIn, 1, "Ann", kCreated,
                              "Guest"};
         Sources->ServerNow.reset();
         Manager->PlayerSentiment(Sentiment::Negative);
       }},
  };
  std::size_t expected = 0;
  for (const auto& c : cases) {
    EXPECT_NO_THROW(c.send()) << c.what;
    // The count runs on over the rows, so a case that reports nothing, or reports twice, fails at
    // its own row.
    EXPECT_EQ(NonFatals(), ++expected) << c.what;
  }
  // A failed event is dropped whole; no partly filled body is sent.
  EXPECT_TRUE(Sent->Bodies.empty());
}

TEST_F(ManagerTest, TokensAndEmailAddressesNeverReachTheWire) {
  // The token is replaced and the word "Bearer" before it stays, so the message can still be read.
  Manager->ClientError("Identity", 401, "Bearer eyJhbGciOi.eyJzdWIiOi.c2ln rejected for ann@example.com");
  EXPECT_EQ(Sent->Last()["ErrorMessage"], "Bearer [token] rejected for [email]");
}

TEST(InputDevice, DescriptionTakesTheFirstKnownPart) {
  using ZibbleRaiders::Analytics::InputDeviceDescription;
  // The first two parts are joined when present, then the third is tried, then the fourth, where a
  // text of 45 characters is cut and ended with dots. The last part goes in brackets behind the
  // others, or stands alone when they are all empty.
  const struct {
    InputDeviceDescription device;
    const char* text;
  } cases[] = {
      {{"Acme", "Pad", "Gamepad", "", "SDL"}, "Acme Pad (SDL)"},
      {{"", "Pad", "Gamepad", "", ""}, "Pad"},
      {{"", "", "Keyboard", "", "SDL"}, "Keyboard (SDL)"},
      {{"", "", "", std::string(45, 'c'), "HID"}, "cccccccccccccccccccccccccccccccccccccccc... (HID)"},
      {{"", "", "", "", "HID"}, "HID"},
      {{}, "<Empty Device Description>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.device.ToText(), c.text);
}

}  // namespace
