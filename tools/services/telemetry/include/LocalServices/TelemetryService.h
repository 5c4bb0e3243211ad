#pragma once
// The local telemetry service: POST "/api/zr_client/telemetrics/client" takes one event, a JSON
// object whose first "EventName" names its class, and stores it in SQLite. A request that carries
// an "Idempotency-Key" already stored is answered without storing the event again. Tests read the
// stored events in process, or over "GET /_test/telemetry/events" from a service run on its own
// with its test routes on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <Zr/Services/ServiceHost.h>

#include "LocalServices/CountryService.h"

namespace Zr::Sqlite {
class Database;
}

namespace LocalServices {

struct StoredEvent {
  std::int64_t Id = 0;
  std::string ClassName;             // the first "EventName"
  std::string ShortName;             // the second "EventName", empty when there is none
  std::string Body;                  // as received
  std::vector<std::string> Members;  // top-level member names in order, duplicates kept
};

class TelemetryService {
 public:
  static constexpr const char* Route = "/api/zr_client/telemetrics/client";
  static constexpr const char* QueryRoute = "/_test/telemetry/events";
  // The host it runs on refuses larger events (413).
  static constexpr std::size_t MaxBodyBytes = 64 * 1024;
  // A host's options with the event limit.
  static Zr::Services::ServiceHostOptions HostOptions(Zr::Services::ServiceHostOptions options = {});

  // ":memory:" keeps the events in memory; a file is made owner-only, in a folder made so when
  // missing.
  explicit TelemetryService(const std::filesystem::path& database);
  ~TelemetryService();

  void AddRoutes(Zr::Services::ServiceHost& host);
  // GET QueryRoute: the stored events as a JSON array of {"id", "class_name", "short_name", "body"}.
  void AddQueryRoute(Zr::Services::ServiceHost& host);

  std::vector<StoredEvent> Events() const;
  // The events whose short name is `shortName`, in the order received.
  std::vector<StoredEvent> EventsNamed(std::string_view shortName) const;
  std::size_t Count() const;
  // Requests answered without storing, because their key was stored already.
  std::size_t Duplicates() const;

  // The member names and the two "EventName" values of a body; throws Zr::FormatException when it
  // is not a JSON object.
  static StoredEvent Parse(const std::string& body);

 private:
  std::unique_ptr<Zr::Sqlite::Database> m_db;
  std::size_t m_duplicates = 0;
};

// Telemetry and country on one loopback host: the embedded default and the tests start it in
// process.
class LocalTelemetryServer {
 public:
  explicit LocalTelemetryServer(
      const std::filesystem::path& database = ":memory:", std::string country = "US",
      const Zr::Services::ServiceHostOptions& host = TelemetryService::HostOptions());
  void Start(std::uint16_t port = 0) { Host.Start(port); }
  void Stop() { Host.Stop(); }
  std::string BaseAddress() const { return Host.BaseAddress(); }

  TelemetryService Telemetry;
  CountryService Country;
  // Last: it stops (and its routes end) before the services they call go.
  Zr::Services::ServiceHost Host;
};

}  // namespace LocalServices
