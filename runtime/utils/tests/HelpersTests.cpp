/*
 * Checks the text, date, preference and JSON helpers and the client exception types. Record is a
 * small reflected type that the JSON test sends through the service. The preference store and the
 * log handler are global hooks: the tests that install their own reset them to null at the end, so
 * that later tests do not see them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ZibbleRaiders/Utils/DateTimeSerialization.h"
#include "ZibbleRaiders/Utils/Exceptions.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"
#include "ZibbleRaiders/Utils/JsonHelper.h"
#include "ZibbleRaiders/Utils/JsonPath.h"
#include "ZibbleRaiders/Utils/PreferencesHelper.h"
#include "Zr/Log.h"

using namespace ZibbleRaiders::Utils;
namespace ExtensionMethods = ZibbleRaiders::Utils::Extensions::ExtensionMethods;

namespace {
struct Record {
  std::string token;
  int level = 0;
  // The field names given here are the JSON keys used in the texts below, and the type name
  // appears in the logged errors.
  static void Reflect(Zr::ClassBuilder<Record>& c) {
    c.Name("Tests.Record").Field<&Record::token>("token").Field<&Record::level>("level");
  }
};
const Zr::Module& TestModule() {
  // Depends on the utilities' own module, which is therefore defined first.
  return Zr::Registry::Instance().DefineModule("Tests.Utils", {&Module()},
                                               [](Zr::ModuleBuilder& m) { m.Class<Record>(); });
}
}  // namespace

TEST(ExtensionMethods, FormatGroupsDigitsWithSpaces) {
  // The cases sit on both sides of the first separator, and the last is the one int whose
  // magnitude does not fit in an int.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1 000"},
      {1234567, "1 234 567"},
      {-1234, "-1 234"},
      {-1234567, "-1 234 567"},
      {std::numeric_limits<int>::min(), "-2 147 483 648"}};
  for (auto& [value, text] : cases) EXPECT_EQ(ExtensionMethods::Format(value), text);
}

TEST(ExtensionMethods, TrimTrailingDigits) {
  EXPECT_EQ(ExtensionMethods::TrimTrailingDigits("Rifle12"), "Rifle");
  // Text made only of digits is trimmed to nothing, while a digit before a letter stays, as in the
  // next case.
  EXPECT_EQ(ExtensionMethods::TrimTrailingDigits("123"), "");
  EXPECT_EQ(ExtensionMethods::TrimTrailingDigits("A1b"), "A1b");
  EXPECT_EQ(ExtensionMethods::TrimTrailingDigits(""), "");
}

TEST(DateTimeSerialization, RoundTripAndBadText) {
  using namespace std::chrono;
  // The text form has no fraction of a second, so an unrounded time would not compare equal after
  // the round trip.
  auto now = floor<seconds>(system_clock::now());
  EXPECT_EQ(DateTimeSerialization::StringToDate(DateTimeSerialization::DateToString(now)), now);
  auto zero = DateTimeSerialization::ZeroDate();
  EXPECT_EQ(DateTimeSerialization::DateToString(zero), "0001-01-01T00:00:00Z");
  // The cases fail at different points: no leading number, month 13, 30 February, hour 24, an
  // unknown suffix, another date layout, and a year out of range once the offset is applied.
  for (const char* bad : {"", "not a date", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
                          "2026-01-01T24:00:00", "2026-01-01T00:00:00Q", "12/26/2026 06:33:21",
                          // An offset that moves the time out of the years 1 to 9999, which
                          // could not be written back.
                          "0001-01-01T00:30:00+01:00", "9999-12-31T23:30:00-01:00"})
    EXPECT_EQ(DateTimeSerialization::StringToDate(bad), zero) << bad;
  // 08:33:21 two hours ahead of UTC is the same moment as 06:33:21Z.
  EXPECT_EQ(DateTimeSerialization::StringToDate("2026-12-26T08:33:21+02:00"),
            DateTimeSerialization::StringToDate("2026-12-26T06:33:21Z"));
  // Text without a suffix is read as UTC.
  EXPECT_EQ(DateTimeSerialization::StringToDate("2026-12-26T06:33:21"),
            DateTimeSerialization::StringToDate("2026-12-26T06:33:21Z"));
  // The last moments that stay inside read back and write back.
  for (const char* edge : {"0001-01-01T01:00:01+01:00", "9999-12-31T22:59:59-01:00"}) {
    // The first edge becomes 00:00:01 on the first day, one second after the failure value, so the
    // two can be told apart. The second becomes 23:59:59 on the last day of 9999.
    const auto d = DateTimeSerialization::StringToDate(edge);
    EXPECT_NE(d, zero) << edge;
    EXPECT_EQ(DateTimeSerialization::StringToDate(DateTimeSerialization::DateToString(d)), d) << edge;
  }
}

TEST(PreferencesHelper, BoolsAreStoredAsIntegers) {
  auto prefs = std::make_shared<Zr::InMemoryPreferences>();
  Zr::SetPreferences(prefs);
  // Nothing is stored yet, so the default comes back.
  EXPECT_TRUE(PreferencesHelper::GetBool("Flag", true));
  PreferencesHelper::SetBool("Flag", false);
  // The default of -1 shows that a 0 was really stored.
  EXPECT_EQ(prefs->GetInt("Flag", -1), 0);
  // 5 must read as true, so a reader that compares with 1 would fail here.
  prefs->SetInt("Flag", 5);
  EXPECT_TRUE(PreferencesHelper::GetBool("Flag", false));
  PreferencesHelper::SetString("Name", "x");
  EXPECT_EQ(PreferencesHelper::GetString("Name", "d"), "x");
  EXPECT_EQ(PreferencesHelper::GetInt("Missing", 4), 4);
  // Takes the in-memory store out again for the tests that follow.
  Zr::SetPreferences(nullptr);
}

TEST(JsonHelper, RoundTripAndFailuresLogWithoutTheText) {
  TestModule();
  Record r{"secret-token", 3};
  std::string text = JsonHelper::Serialize(r);
  // Whitespace around the JSON text is accepted.
  auto back = JsonHelper::Deserialize<Record>("  " + text + "\n");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->token, "secret-token");
  EXPECT_EQ(back->level, 3);
  // Equal sizes show that the UTF-8 form adds neither a byte order mark nor a terminator.
  EXPECT_EQ(JsonHelper::SerializeUTF8(r).size(), text.size());

  std::vector<std::string> logged;
  // The handler writes to a local vector by reference, so it has to be removed before this test
  // returns.
  Zr::SetLogHandler([&](Zr::LogLevel, std::string_view m) { logged.emplace_back(m); });
  // The text stops before the value of level, so parsing fails with the secret already read.
  EXPECT_EQ(JsonHelper::Deserialize<Record>(R"({"token": "secret-token", "level": )"), nullptr);
  // This is well-formed JSON, but a number does not fit the text field, so it fails while the
  // object is filled.
  EXPECT_EQ(JsonHelper::Deserialize<Record>(R"({"token": 5})"), nullptr);
  EXPECT_EQ(JsonHelper::Deserialize<Record>("null"), nullptr);  // no object: nothing logged
  // A number beyond a double is an error like any other, and its text stays out of the log.
  EXPECT_EQ(JsonHelper::Deserialize<Record>(R"({"token": "secret-token", "level": 1e999})"), nullptr);
  // Called directly, the service throws and logs nothing, so this adds no entry to the count
  // below.
  EXPECT_THROW(JsonHelper::Json().Deserialize(R"({"level": 1e999})", Zr::TypeOf<Record>()),
               Zr::FormatException);
  Zr::SetLogHandler(nullptr);
  // The cut-off text, the wrong field type and the number out of range log one entry each.
  ASSERT_EQ(logged.size(), 3u);
  for (const std::string& m : logged) {
    // rfind with position 0 looks only at the start, so this is a prefix test.
    EXPECT_EQ(m.rfind("Cannot deserialize to type Tests.Record: ", 0), 0u) << m;
    EXPECT_EQ(m.find("secret"), std::string::npos) << m;
    EXPECT_EQ(m.find("1e999"), std::string::npos) << m;
  }
}

TEST(JsonPath, FollowsObjectsAndArrays) {
  auto doc = nlohmann::json::parse(R"({"a": {"list": [10, {"name": "x"}]}, "n": 1.5})");
  // Steps are text in objects and arrays alike: "1" picks the second element of list.
  std::vector<std::string> toName = {"a", "list", "1", "name"};
  EXPECT_EQ(JsonPath::GetJsonObjectFromPath<std::string>(doc, "fb", toName), "x");
  struct Case {
    std::vector<std::string> path;
  };
  // In order: an index past the end, a negative one, one that is no number, a missing key, a step
  // into a number, and a path that exists but ends at a number where text was asked for.
  for (const auto& path : std::vector<std::vector<std::string>>{{"a", "list", "2"},
                                                                {"a", "list", "-1"},
                                                                {"a", "list", "x"},
                                                                {"a", "missing"},
                                                                {"n", "deeper"},
                                                                {"a", "list", "0"}})
    EXPECT_EQ(JsonPath::GetJsonObjectFromPath<std::string>(doc, "fb", path), "fb");
  EXPECT_EQ(JsonPath::GetJsonObjectFromPath<int>(doc, -1, std::vector<std::string>{"a", "list", "0"}), 10);
  // The form without a fallback returns a pointer into which any node can fit, here the array
  // itself, and null when the path leads nowhere.
  EXPECT_EQ(JsonPath::GetJsonObjectFromPath(doc, std::vector<std::string>{"a", "list"})->size(), 2u);
  EXPECT_EQ(JsonPath::GetJsonObjectFromPath(doc, std::vector<std::string>{"b"}), nullptr);
}

TEST(Exceptions, ClientKindsAreTheSharedKinds) {
  // Code that catches the shared kind also catches the client's exception.
  EXPECT_THROW(throw ZibbleRaiders::Exceptions::AssertionFailedException("failed"),
               Zr::AssertionFailedException);
  ZibbleRaiders::Exceptions::RequiredComponentMissingException e(
      "missing", std::make_exception_ptr(std::runtime_error("x")));
  // The wrapped cause stays reachable through the outer exception.
  EXPECT_TRUE(e.InnerException());
}
