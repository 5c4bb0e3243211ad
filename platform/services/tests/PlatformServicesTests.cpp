// The platform stand-ins: what they keep, where their completions run, and what never leaves the
// device.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "Zr/Services/Platform/CloudServices.h"
#include "Zr/Services/Platform/Consent.h"
#include "Zr/Services/Platform/CrashReportingService.h"
#include "Zr/Services/Platform/Files.h"
#include "Zr/Services/Platform/Identity.h"
#include "Zr/Services/Platform/LocalNotifications.h"
#include "Zr/Services/Platform/Redaction.h"

using namespace Zr::Services;
using namespace std::chrono_literals;

namespace {

std::filesystem::path TempFolder(const std::string& name) {
  auto dir =
      std::filesystem::temp_directory_path() / ("zr-platform-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(Redaction, TokensAndAddressesAreReplaced) {
  const std::string jwt = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl";
  const struct {
    std::string in, out;
  } cases[] = {
      {"no secrets here: 12 items, v1.2.3", "no secrets here: 12 items, v1.2.3"},
      {"token " + jwt + " expired", "token [token] expired"},
      {"Authorization: Bearer abc.def-123", "Authorization: Bearer [token]"},
      {"mail player.one+zr@example.co.uk.", "mail [email]."},
      {"{\"email\":\"a@b.io\"}", "{\"email\":\"[email]\"}"},
      {"session 0f8fad5b-d9cb-469f-a165-70867728950e", "session 0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"user@localhost and @handle", "user@localhost and @handle"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RedactSecrets(c.in), c.out) << c.in;
    EXPECT_EQ(ContainsSecrets(c.in), c.in != c.out) << c.in;
  }
}

// 8-4-4-4-12 lower-case hexadecimal digits, version 4, RFC 4122 variant.
bool IsGuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (s[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    if (!dash && std::isupper(static_cast<unsigned char>(s[i]))) return false;
  }
  return s[14] == '4' && std::string_view("89ab").find(s[19]) != std::string_view::npos;
}

TEST(Identity, GuidsAreVersionFourAndTheDeviceIdIsKept) {
  const std::string a = NewGuid(), b = NewGuid();
  EXPECT_TRUE(IsGuid(a)) << a;
  EXPECT_NE(a, b);

  Zr::InMemoryPreferences prefs;
  const std::string id = LoadOrCreateDeviceId(prefs);
  EXPECT_TRUE(IsGuid(id)) << id;
  EXPECT_EQ(LoadOrCreateDeviceId(prefs), id);
  EXPECT_EQ(prefs.SaveCount(), 1);
}

TEST(LocalNotifications, ScheduleSurvivesARestartAndPermissionIsStored) {
  const auto dir = TempFolder("notifications");
  auto prefs = std::make_shared<Zr::InMemoryPreferences>();
  const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'800'000'000'000));
  {
    DesktopNotificationCenter center(prefs, dir, NotificationPermission::RequestPending);
    EXPECT_EQ(center.Permission(), NotificationPermission::NotRequested);
    auto request = center.RequestPermission();
    EXPECT_EQ(request->Status(), NotificationPermission::RequestPending);
    center.Answer(NotificationPermission::Allowed);
    EXPECT_EQ(request->Status(), NotificationPermission::Allowed);
    center.Schedule({1, "Title", "Text", when});
    center.Schedule({2, "Other", "Text", when});
    center.Schedule({1, "Replaced", "Text", when + 1h});
    center.CancelScheduled(2);
  }
  DesktopNotificationCenter again(prefs, dir);
  EXPECT_EQ(again.Permission(), NotificationPermission::Allowed);
  ASSERT_EQ(again.Scheduled().size(), 1u);
  EXPECT_EQ(again.Scheduled()[0].Title, "Replaced");
  EXPECT_EQ(again.Scheduled()[0].FireTime, when + 1h);

  WriteFileAtomically(dir / DesktopNotificationCenter::FileName, "{not json");
  DesktopNotificationCenter damaged(prefs, dir);
  EXPECT_TRUE(damaged.Scheduled().empty());
  std::filesystem::remove_all(dir);
}

TEST(Consent, FormAnswersInsideTheRegionOnTheServicesThread) {
  auto prefs = std::make_shared<Zr::InMemoryPreferences>();
  DesktopConsentInformation consent(prefs, {.InConsentRegion = true, .PurposeConsents = "101"});
  const auto caller = std::this_thread::get_id();

  std::promise<std::thread::id> updated;
  consent.Update({}, [&](std::optional<FormError> e) {
    EXPECT_FALSE(e);
    updated.set_value(std::this_thread::get_id());
  });
  EXPECT_NE(updated.get_future().get(), caller);
  EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Required);
  EXPECT_EQ(consent.GetPrivacyOptionsRequirementStatus(), PrivacyOptionsRequirementStatus::Required);

  std::promise<void> dismissed;
  consent.LoadAndShowConsentFormIfRequired([&](std::optional<FormError>) { dismissed.set_value(); });
  dismissed.get_future().get();
  EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Obtained);
  EXPECT_EQ(prefs->GetString(PurposeConsentsKey, ""), "101");

  DesktopConsentInformation outside(std::make_shared<Zr::InMemoryPreferences>());
  std::promise<void> done;
  outside.Update({}, [&](std::optional<FormError>) { done.set_value(); });
  done.get_future().get();
  EXPECT_EQ(outside.GetConsentStatus(), ConsentStatus::NotRequired);
}

TEST(CloudServices, NothingIsCollectedBeforeCollectionIsOnOrWhenAnalyticsStorageIsDenied) {
  auto prefs = std::make_shared<Zr::InMemoryPreferences>();
  DesktopCloudServices cloud(prefs);
  cloud.LogEvent("before_consent");
  cloud.SetAnalyticsCollectionEnabled(true);
  cloud.LogEvent("match_complete", {{"value", 1.5}});
  cloud.SetConsent({{ConsentType::AnalyticsStorage, ConsentValue::Denied}});
  cloud.LogEvent("denied");
  ASSERT_EQ(cloud.CollectedEvents().size(), 1u);
  EXPECT_EQ(cloud.CollectedEvents()[0].Name, "match_complete");
  EXPECT_EQ(cloud.DroppedEvents(), 2);

  DesktopCloudServices restarted(prefs, DependencyStatus::UnavailableMissing);
  EXPECT_TRUE(restarted.AnalyticsCollectionEnabled());
  EXPECT_EQ(restarted.Consent().at(ConsentType::AnalyticsStorage), ConsentValue::Denied);
  std::promise<DependencyStatus> status;
  restarted.CheckAndFixDependencies([&](DependencyStatus s) { status.set_value(s); });
  EXPECT_EQ(status.get_future().get(), DependencyStatus::UnavailableMissing);
}

TEST(CrashReportingService, ReportsCarryBreadcrumbsAndKeysAndNoSecrets) {
  const auto dir = TempFolder("crash");
  DesktopCrashReportingService crash(dir);
  for (int i = 0; i < 70; ++i) crash.Log("step " + std::to_string(i));
  crash.Log("signed in as someone@example.com");
  crash.SetCustomKey("AppState", "Menu");
  crash.SetUserId("42");
  crash.RecordNonFatal("FormatException", "bad token eyJa.eyJb.c", "at Update");

  const auto reports = crash.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].Fatal);
  EXPECT_EQ(reports[0].Message, "bad token [token]");
  ASSERT_EQ(reports[0].Breadcrumbs.size(), DesktopCrashReportingService::MaxBreadcrumbs);
  EXPECT_EQ(reports[0].Breadcrumbs.front(), "step 7");
  EXPECT_EQ(reports[0].Breadcrumbs.back(), "signed in as [email]");
  EXPECT_EQ(reports[0].CustomKeys.at("AppState"), "Menu");

  std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(dir), {});
  ASSERT_EQ(files.size(), 1u);
  std::string text;
  ASSERT_TRUE(ReadFile(files[0], text));
  const auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j.at("user_id"), "42");
  EXPECT_EQ(text.find("example.com"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
