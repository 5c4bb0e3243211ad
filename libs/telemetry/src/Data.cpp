/*
 * Turns analytics events into key/value pairs, raises the errors for bad event values, and checks
 * BigQuery column definitions. DataAsKeyValuePairs passes an event's items in order to
 * AsKeyValuePair, which calls itself for arrays, so nested data stays nested.
 */
#include <exception>

#include <fmt/format.h>

#include "Kelvora/Analytics/Abstractions/Data/AnalyticsData.h"
#include "Kelvora/Analytics/BigQuery/Schema.h"
#include "Kelvora/Analytics/Extensions.h"
#include "Zr/Exceptions.h"

namespace Kelvora::Analytics {

namespace Abstractions::Data::detail {
void ThrowMissing(const char* parameter) { throw Zr::ArgumentNullException(parameter); }
// Call this from inside a catch block: current_exception() picks up the error being handled as the
// cause and is null elsewhere.
void ThrowRetrieveFailed(const std::string& key) {
  throw Zr::Exception(fmt::format("Failed to retrieve value (key: '{0}')", key), std::current_exception());
}
void ThrowEmptyString(const std::string& key) {
  throw Zr::Exception(fmt::format("value is null or empty (key: '{0}')", key));
}
}  // namespace Abstractions::Data::detail

Abstractions::KeyValuePairs Extensions::DataAsKeyValuePairs(const Abstractions::IAnalyticsEvent& evt) {
  Abstractions::KeyValuePairs pairs;
  for (const auto& item : evt.GetData())
    if (item) pairs.push_back(AsKeyValuePair(*item));
  return pairs;
}

Abstractions::KeyValuePair Extensions::AsKeyValuePair(const Abstractions::IAnalyticsData& data) {
  // An array's value is its children, so it is taken apart here before RetrieveValue is tried;
  // null children are left out.
  if (const auto* array = dynamic_cast<const Abstractions::Data::Array*>(&data)) {
    Abstractions::KeyValuePairs items;
    for (const auto& item : array->GetData())
      if (item) items.push_back(AsKeyValuePair(*item));
    return {array->Key(), std::move(items)};
  }
  return {data.Key(), data.RetrieveValue()};
}

namespace BigQuery {

const char* DatabaseModes::Name(Options option) noexcept {
  switch (option) {
    case Options::NULLABLE:
      return "NULLABLE";
    case Options::REQUIRED:
      return "REQUIRED";
    case Options::REPEATED:
      return "REPEATED";
  }
  // Reached when an integer outside the enumerators was cast to Options.
  return "NULLABLE";
}

FieldDefinition::FieldDefinition(std::string name, std::string type, std::string description,
                                 DatabaseModes::Options mode)
    : m_name(std::move(name)),
      m_type(std::move(type)),
      m_mode(DatabaseModes::Name(mode)),
      m_description(std::move(description)) {
  // The checks read the members because the parameters have already been moved from.
  if (m_name.empty()) throw Zr::ArgumentException("parameter 'name' is null or empty");
  if (m_type.empty()) throw Zr::ArgumentException("parameter 'type' is null or empty");
}

}  // namespace BigQuery

}  // namespace Kelvora::Analytics
