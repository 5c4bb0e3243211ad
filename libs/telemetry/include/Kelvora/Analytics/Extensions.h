#pragma once
#include "Kelvora/Analytics/Abstractions/IAnalytics.h"

namespace Kelvora::Analytics {

class Extensions {
 public:
  // The event as (key, value) pairs in order, each value retrieved now; an Array becomes the
  // pairs of its own items, collected before the pair is made. A failing value stops the walk
  // with its error.
  static Abstractions::KeyValuePairs DataAsKeyValuePairs(const Abstractions::IAnalyticsEvent& evt);

 private:
  static Abstractions::KeyValuePair AsKeyValuePair(const Abstractions::IAnalyticsData& data);
};

}  // namespace Kelvora::Analytics
