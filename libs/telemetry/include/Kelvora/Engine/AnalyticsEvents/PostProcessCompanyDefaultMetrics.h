#pragma once
// The table-schema step for the company's default metrics: server date and time first, the
// client's "Timestamp" column split into its date and time, and every column required.
#include <vector>

#include <Kelvora/Analytics/BigQuery/Schema.h>

namespace Kelvora::Engine::AnalyticsEvents {

class PostProcessCompanyDefaultMetrics final : public Kelvora::Analytics::BigQuery::ISchemaPostProcessStep {
 public:
  void PostProcess(std::vector<Kelvora::Analytics::BigQuery::FieldDefinition>& fields);
};

}  // namespace Kelvora::Engine::AnalyticsEvents
