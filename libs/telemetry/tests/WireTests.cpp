// The body of an event: layout, value forms, and the errors that stop an event.
#include <gtest/gtest.h>

#include <cmath>

#include "Kelvora/Analytics/Abstractions/Data/AnalyticsData.h"
#include "Kelvora/Analytics/Analytics.h"
#include "Kelvora/Analytics/BigQuery/Schema.h"
#include "Zr/Exceptions.h"

using namespace Kelvora::Analytics;
using namespace Kelvora::Analytics::Abstractions;
namespace D = Kelvora::Analytics::Abstractions::Data;

namespace {

// A stand-alone event whose content a test sets directly. GetData returns a copy of the list, so
// Serialize sees the entries in the order the test put them in.
struct ListEvent final : IAnalyticsEvent {
  DataList Items;
  DataList GetData() const override { return Items; }
};

// Wraps a fixed value in a getter, because the data types take a function and not the value
// itself. T is named by the caller and V is deduced, so V must convert to what T's getter returns;
// Json is therefore given a std::optional<std::string>. The lambda captures by value, so it does
// not depend on the caller's variable.
template <class T, class V>
std::shared_ptr<const IAnalyticsData> Make(std::string key, V value) {
  return std::make_shared<const T>(std::move(key), typename T::Getter([value] { return value; }));
}

// Compares the whole text at once, so key order, commas and the two-space indent are checked
// together with each value form.
TEST(Wire, LayoutAndValueForms) {
  ListEvent evt;
  // 250 ms is written as ".25": trailing zeros of the fraction are dropped.
  const auto utc = Values::DateTime::Utc(std::chrono::sys_days(std::chrono::year(2026) / 3 / 4) +
                                         std::chrono::hours(5) + std::chrono::milliseconds(250));
  Values::DateTime local = utc;
  // The stored time stays the UTC one and the offset is applied when writing: 05:00 minus 150
  // minutes reads 02:30, with the suffix -02:30.
  local.Kind = Values::DateTimeKind::Local;
  local.Offset = std::chrono::minutes(-150);
  // An EventName entry is written under the fixed key "EventName" with its first argument as the
  // value; the second argument must not appear. Two of them give the key twice, since entries are
  // written in order and not merged by key.
  evt.Items = {
      std::make_shared<const D::EventName>("FirstEvent", "never sent"),
      Make<D::Bool>("Flag", true),
      Make<D::Int>("Count", -7),
      Make<D::Float>("Rate", 60.0f),
      Make<D::Float>("Fraction", 0.1f),
      Make<D::Timestamp>("Timestamp", std::int64_t{1767225600123}),
      Make<D::Json>("Wallet", std::optional<std::string>(R"({"a": 1})")),
      Make<D::Json>("Nothing", std::optional<std::string>()),
      Make<D::DateTime>("Utc", utc),
      Make<D::DateTime>("Local", local),
      Make<D::DateTime>("Zero", Values::DateTime::Zero()),
      Make<D::Decimal>("Revenue", Values::Decimal::Parse("0.0000000015")),
      std::make_shared<const D::Array>("List", D::Array::Getter([] {
                                         // Every array entry becomes an object of its own, so
                                         // these two entries give two objects with one key each.
                                         // An array without entries stays on one line as [].
                                         return DataList{
                                             Make<D::String>("Name", std::string("x")),
                                             std::make_shared<const D::Array>(
                                                 "Empty", D::Array::Getter([] { return DataList{}; }))};
                                       })),
      std::make_shared<const D::EventName>("Second"),
  };
  // A whole float keeps a decimal (60.0), and 0.1f reads 0.1 without the extra digits it would
  // show as a double. Json goes out as an escaped string, not as a nested object, and an empty
  // optional as null. Revenue lies halfway between two values at nine places and goes to the even
  // last digit, 2.
  EXPECT_EQ(Analytics::Serialize(evt),
            "{\n"
            "  \"EventName\": \"FirstEvent\",\n"
            "  \"Flag\": true,\n"
            "  \"Count\": -7,\n"
            "  \"Rate\": 60.0,\n"
            "  \"Fraction\": 0.1,\n"
            "  \"Timestamp\": 1767225600123,\n"
            "  \"Wallet\": \"{\\\"a\\\": 1}\",\n"
            "  \"Nothing\": null,\n"
            "  \"Utc\": \"2026-03-04T05:00:00.25Z\",\n"
            "  \"Local\": \"2026-03-04T02:30:00.25-02:30\",\n"
            "  \"Zero\": \"0001-01-01T00:00:00\",\n"
            "  \"Revenue\": 0.000000002,\n"
            "  \"List\": [\n"
            "    {\n"
            "      \"Name\": \"x\"\n"
            "    },\n"
            "    {\n"
            "      \"Empty\": []\n"
            "    }\n"
            "  ],\n"
            "  \"EventName\": \"Second\"\n"
            "}");
}

TEST(Wire, AnEmptyEventIsAnEmptyObject) { EXPECT_EQ(Analytics::Serialize(ListEvent{}), "{}"); }

// Covers both plain strings and Json text, since each can carry free text.
TEST(Wire, EmailsAndTokensNeverLeaveInAValue) {
  ListEvent evt;
  evt.Items = {
      Make<D::String>("ErrorMessage", std::string("refused for someone@example.com with eyJh.eyJi.sig")),
      Make<D::Json>("Raw", std::optional<std::string>(R"({"mail":"a@b.io"})"))};
  const std::string body = Analytics::Serialize(evt);
  // Only the matching parts are replaced; the words around them must survive.
  EXPECT_NE(body.find("refused for [email] with [token]"), std::string::npos) << body;
  EXPECT_EQ(body.find("example.com"), std::string::npos);
  EXPECT_EQ(body.find("a@b.io"), std::string::npos);
}

TEST(Wire, ValueErrorsNameTheKeyAndStopTheEvent) {
  ListEvent empty;
  empty.Items = {Make<D::Int>("Count", 1), Make<D::String>("Screen", std::string())};
  // A try block is used because the message matters, not just the type. FAIL returns from the test
  // at once, so it is not caught by the handler below.
  try {
    Analytics::Serialize(empty);
    FAIL() << "an empty string must stop the event";
  } catch (const Zr::Exception& e) {
    EXPECT_EQ(e.Message(), "value is null or empty (key: 'Screen')");
  }

  ListEvent failing;
  failing.Items = {std::make_shared<const D::Int>(
      "Age", D::Int::Getter([]() -> int { throw Zr::InvalidOperationException("Age is not set"); }))};
  try {
    Analytics::Serialize(failing);
    FAIL() << "a failing getter must stop the event";
  } catch (const Zr::Exception& e) {
    // The outer error names the key and the getter's own error is kept as the inner one, so it has
    // to be rethrown to check its type and message.
    EXPECT_EQ(e.Message(), "Failed to retrieve value (key: 'Age')");
    try {
      std::rethrow_exception(e.InnerException());
    } catch (const Zr::InvalidOperationException& inner) {
      EXPECT_EQ(inner.Message(), "Age is not set");
    }
  }

  // An empty key is refused when the entry is built, before any event is serialized.
  EXPECT_THROW(D::Int("", [] { return 1; }), Zr::ArgumentNullException);
  try {
    D::Int("Key", D::Int::Getter{});
  } catch (const Zr::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "value");
  }
}

TEST(Wire, DecimalsKeepTheirDigitsAndRoundHalvesToEven) {
  const struct {
    const char* in;
    const char* out;
  } rounding[] = {{"0.0000000005", "0.000000000"},   {"0.0000000015", "0.000000002"},
                  {"0.0000000025", "0.000000002"},   {"0.0042", "0.0042"},
                  {"-1.2345678915", "-1.234567892"}, {"12", "12.0"}};
  // Nine places, halves to even: 0.0000000005 goes down to 0, while 15 and 25 in the last two
  // places both end in 2. Shorter numbers are not padded (0.0042), but a whole one gains ".0".
  for (const auto& c : rounding) EXPECT_EQ(Values::Decimal::Parse(c.in).Round(9).ToJson(), c.out) << c.in;

  const struct {
    double in;
    const char* out;
  } doubles[] = {{0.0, "0.0"},
                 {0.0042, "0.0042"},
                 {4200.0, "4200.0"},
                 {0.1, "0.1"},
                 {1.0 / 3.0, "0.333333333333333"},
                 {-2.5e-20, "-0.000000000000000000025"}};
  // Doubles keep 15 significant digits, as 1/3 shows, and tiny values are written out in full
  // without an exponent.
  for (const auto& c : doubles) EXPECT_EQ(Values::Decimal::FromDouble(c.in).ToJson(), c.out) << c.in;

  // NaN and values too large for the type are range errors, whereas malformed text is a format
  // error.
  EXPECT_THROW(Values::Decimal::FromDouble(std::nan("")), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(Values::Decimal::FromDouble(1e30), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(Values::Decimal::Parse("1.2.3"), Zr::FormatException);
  EXPECT_FLOAT_EQ(Values::Decimal::Parse("4.99").ToFloat(), 4.99f);
}

TEST(Wire, TableFieldsCheckNameThenType) {
  using BigQuery::DatabaseModes;
  using BigQuery::FieldDefinition;
  const FieldDefinition f("Score", "INTEGER", "", DatabaseModes::Options::REPEATED);
  EXPECT_EQ(f.Mode(), "REPEATED");
  try {
    // Name and type are both empty here, so the message shows which check comes first.
    FieldDefinition("", "", "", DatabaseModes::Options::NULLABLE);
  } catch (const Zr::ArgumentException& e) {
    EXPECT_EQ(e.Message(), "parameter 'name' is null or empty");
  }
  try {
    FieldDefinition("x", "", "", DatabaseModes::Options::NULLABLE);
  } catch (const Zr::ArgumentException& e) {
    EXPECT_EQ(e.Message(), "parameter 'type' is null or empty");
  }
}

}  // namespace
