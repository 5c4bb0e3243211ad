#pragma once
// The typed telemetry values. Each holds a key, an optional description for the people who keep
// the service's table (stored, never sent) and a getter that is called on every retrieval, so a
// value reflects the moment the event is written.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Kelvora/Analytics/Abstractions/IAnalytics.h"

namespace Kelvora::Analytics::Abstractions::Data {

namespace detail {
// ArgumentNullException naming "key" or "value".
[[noreturn]] void ThrowMissing(const char* parameter);
// The getter's error wrapped as "Failed to retrieve value (key: '<key>')", with it as the cause.
[[noreturn]] void ThrowRetrieveFailed(const std::string& key);
// "value is null or empty (key: '<key>')".
[[noreturn]] void ThrowEmptyString(const std::string& key);
}  // namespace detail

template <class T>
class AnalyticsData : public IAnalyticsData {
 public:
  using Getter = std::function<T()>;

  AnalyticsData(std::string key, Getter value, std::optional<std::string> description = std::nullopt)
      : m_key(std::move(key)), m_description(std::move(description)), m_value(std::move(value)) {
    if (m_key.empty()) detail::ThrowMissing("key");
    if (!m_value) detail::ThrowMissing("value");
  }

  const std::string& Key() const override { return m_key; }
  const std::optional<std::string>& Description() const noexcept { return m_description; }
  AnalyticsValue RetrieveValue() const override { return ToValue(Get()); }

 protected:
  // The getter's value; its error is wrapped with the key.
  T Get() const {
    try {
      return m_value();
    } catch (...) {
      detail::ThrowRetrieveFailed(m_key);
    }
  }
  static AnalyticsValue ToValue(T value) {
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      if (!value) return std::monostate{};
      return AnalyticsValue(std::move(*value));
    } else {
      return AnalyticsValue(std::move(value));
    }
  }

 private:
  std::string m_key;
  std::optional<std::string> m_description;
  Getter m_value;
};

class Array final : public AnalyticsData<DataList> {
 public:
  using AnalyticsData::AnalyticsData;
  // The sequence itself.
  DataList GetData() const { return Get(); }
};

class Bool final : public AnalyticsData<bool> {
 public:
  using AnalyticsData::AnalyticsData;
};

class DateTime final : public AnalyticsData<Values::DateTime> {
 public:
  using AnalyticsData::AnalyticsData;
};

class Decimal final : public AnalyticsData<Values::Decimal> {
 public:
  static constexpr int Decimals = 9;
  using AnalyticsData::AnalyticsData;
  // Rounded to 9 fractional digits, halves to even.
  AnalyticsValue RetrieveValue() const override { return Get().Round(Decimals); }
};

// The key is always "EventName"; the value is the name given here.
class EventName final : public AnalyticsData<std::string> {
 public:
  explicit EventName(std::string name, std::optional<std::string> description = std::nullopt)
      : AnalyticsData(
            "EventName", [name = std::move(name)] { return name; }, std::move(description)) {}
};

class Float final : public AnalyticsData<float> {
 public:
  using AnalyticsData::AnalyticsData;
};

class Int final : public AnalyticsData<std::int32_t> {
 public:
  using AnalyticsData::AnalyticsData;
};

// JSON text sent as a string (escaped, not embedded); null and empty are allowed.
class Json final : public AnalyticsData<std::optional<std::string>> {
 public:
  using AnalyticsData::AnalyticsData;
};

// Text that must not be empty.
class String final : public AnalyticsData<std::string> {
 public:
  using AnalyticsData::AnalyticsData;
  AnalyticsValue RetrieveValue() const override {
    std::string value = Get();
    if (value.empty()) detail::ThrowEmptyString(Key());
    return value;
  }
};

// Milliseconds since the Unix epoch in the events.
class Timestamp final : public AnalyticsData<std::int64_t> {
 public:
  using AnalyticsData::AnalyticsData;
};

}  // namespace Kelvora::Analytics::Abstractions::Data
