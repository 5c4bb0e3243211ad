#pragma once
// Column descriptions of the telemetry service's table, for the tooling that creates it; the
// running client does not use them.
#include <string>
#include <vector>

namespace Kelvora::Analytics::BigQuery {

class DatabaseModes {
 public:
  enum class Options { NULLABLE = 0, REQUIRED = 1, REPEATED = 2 };
  static const char* Name(Options option) noexcept;
};

class FieldDefinition {
 public:
  // Throws Zr::ArgumentException "parameter 'name' is null or empty" (then the same for 'type').
  FieldDefinition(std::string name, std::string type, std::string description, DatabaseModes::Options mode);

  const std::string& Name() const noexcept { return m_name; }
  const std::string& Type() const noexcept { return m_type; }
  // The option's name ("REQUIRED").
  const std::string& Mode() const noexcept { return m_mode; }
  const std::string& Description() const noexcept { return m_description; }

 private:
  std::string m_name, m_type, m_mode, m_description;
};

// Marks a step that rewrites a table's field list before the table is created.
class ISchemaPostProcessStep {
 public:
  virtual ~ISchemaPostProcessStep() = default;
};

}  // namespace Kelvora::Analytics::BigQuery
