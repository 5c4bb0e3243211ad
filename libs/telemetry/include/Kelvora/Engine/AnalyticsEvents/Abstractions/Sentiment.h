#pragma once
#include <cstdint>
#include <string>

namespace Kelvora::Engine::AnalyticsEvents::Abstractions {

enum class Sentiment : std::int32_t { Negative = -1, Ignored = 0, Positive = 1 };

// The value's name; another value is written as its number.
std::string ToString(Sentiment sentiment);

}  // namespace Kelvora::Engine::AnalyticsEvents::Abstractions
