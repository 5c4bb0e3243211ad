#pragma once
// The telemetry library's interfaces: a value with a name, an event as an ordered list of values,
// and the sender.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <Zr/Reflection.h>

#include "Kelvora/Analytics/Values.h"

namespace Kelvora::Analytics::Abstractions {

class IAnalyticsData;
using DataList = std::vector<std::shared_ptr<const IAnalyticsData>>;
struct KeyValuePair;
using KeyValuePairs = std::vector<KeyValuePair>;

// A retrieved value: nothing (JSON null), a primitive, the items of an Array, or an Array turned
// into (key, value) pairs.
using AnalyticsValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, Values::Decimal,
                                    Values::DateTime, std::string, DataList, KeyValuePairs>;

struct KeyValuePair {
  std::string Key;
  AnalyticsValue Value;
};

class IAnalyticsData {
 public:
  virtual ~IAnalyticsData() = default;
  // The value's name; never empty.
  virtual const std::string& Key() const = 0;
  // Computes the value now; nothing is cached.
  virtual AnalyticsValue RetrieveValue() const = 0;
};

class IAnalyticsEvent {
 public:
  virtual ~IAnalyticsEvent() = default;
  // The event's values in order. Making the list retrieves no value.
  virtual DataList GetData() const = 0;
};

class IAnalytics {
 public:
  virtual ~IAnalytics() = default;
  // Writes the event now, on the calling thread (errors of its values reach the caller) and sends
  // it without waiting for the answer. Any thread.
  virtual void FireAndForget(const IAnalyticsEvent& evt) = 0;
  static void Reflect(Zr::ClassBuilder<IAnalytics>& c) {
    c.Name("Kelvora.Analytics.Abstractions.IAnalytics").Interface();
  }
};

}  // namespace Kelvora::Analytics::Abstractions
