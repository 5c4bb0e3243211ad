/*
 * Receives telemetry events by POST, checks headers and body, and stores each accepted one in
 * SQLite. Parse does the reading on both sides: it vets a body before the insert and later
 * rebuilds the names and members from the stored text. Database work and the duplicate counter go
 * through the database's Transaction, which request handlers and in-process readers share.
 */
#include "LocalServices/TelemetryService.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Zr/Sqlite.h"

namespace LocalServices {

using Zr::Services::ServiceError;
using Zr::Services::ServiceRequest;
using Zr::Services::ServiceResponse;

// Collects names through the parser's callback, because a parsed document keeps one value per key
// and would lose a repeated "EventName". For {"EventName":"A","x":1,"EventName":"B"} the members
// are EventName, x, EventName, the class name is A and the short name B. A missing name is no
// error here; the route checks for it.
StoredEvent TelemetryService::Parse(const std::string& body) {
  StoredEvent e;
  e.Body = body;
  int names = 0;
  bool eventName = false;
  bool object = false;
  try {
    const auto document = nlohmann::json::parse(
        body, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          using E = nlohmann::json::parse_event_t;
          // Depth 1 is the inside of the top-level object, so an "EventName" in a nested object is
          // passed over.
          if (depth == 1 && event == E::key) {
            const std::string key = parsed.get<std::string>();
            e.Members.push_back(key);
            // Set anew by each top-level key, which also clears a flag left by an "EventName"
            // holding an object or array, as those raise no value event at this depth.
            eventName = key == "EventName";
          } else if (depth == 1 && event == E::value && eventName) {
            eventName = false;
            if (parsed.is_string()) {
              // Only strings count: after "EventName":5, a following "EventName":"A" still becomes
              // the class name. A third string is ignored.
              if (names == 0)
                e.ClassName = parsed.get<std::string>();
              else if (names == 1)
                e.ShortName = parsed.get<std::string>();
              ++names;
            }
          }
          return true;
        });
    object = document.is_object();
  } catch (const nlohmann::json::exception&) {
    throw Zr::FormatException("The body is not JSON");
  }
  // Arrays and plain values such as 42 are valid JSON and get this far without an exception.
  if (!object) throw Zr::FormatException("The body is not a JSON object");
  return e;
}

namespace {
// Runs before the database is opened. A bare file name has no parent path, and an existing folder
// is left as it is.
const std::filesystem::path& InOwnFolder(const std::filesystem::path& database) {
  if (database != ":memory:" && database.has_parent_path() &&
      !std::filesystem::exists(database.parent_path()))
    Zr::Services::CreateDataFolder(database.parent_path());
  return database;
}
}  // namespace

// Replaces whatever body limit the caller set and keeps the other options.
Zr::Services::ServiceHostOptions TelemetryService::HostOptions(Zr::Services::ServiceHostOptions options) {
  options.MaxBodyBytes = MaxBodyBytes;
  return options;
}

TelemetryService::TelemetryService(const std::filesystem::path& database)
    : m_db(std::make_unique<Zr::Sqlite::Database>(InOwnFolder(database), "Telemetry service",
                                                  Zr::Sqlite::FileAccess::OwnerOnly)) {
  // SQLite allows many NULLs in a UNIQUE column, so events without a key do not clash.
  // AUTOINCREMENT does not reuse ids, so id order is the order of storing.
  m_db->Exec(
      "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, idempotency_key TEXT UNIQUE, "
      "class_name TEXT NOT NULL, short_name TEXT NOT NULL, body TEXT NOT NULL, "
      "received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')))");
}

// Defined here because the header only declares Database, and unique_ptr needs the full type to
// delete it.
TelemetryService::~TelemetryService() = default;

void TelemetryService::AddRoutes(Zr::Services::ServiceHost& host) {
  host.Route("POST", Route, [this](const ServiceRequest& request) {
    const std::string type = request.Headers.Get("Content-Type").value_or("");
    // A prefix test, so "application/json; charset=utf-8" passes; a missing header reads as "" and
    // gets 415.
    if (type.rfind("application/json", 0) != 0) throw ServiceError(415, "The body must be application/json");
    const std::optional<std::string> key = request.Headers.Get("Idempotency-Key");
    // The key is optional, but one that is sent must have 1 to 128 bytes.
    if (key && (key->empty() || key->size() > 128)) throw ServiceError(400, "Malformed Idempotency-Key");
    StoredEvent e;
    try {
      e = Parse(request.Body);
    } catch (const Zr::FormatException& error) {
      throw ServiceError(400, error.Message());
    }
    if (e.ClassName.empty()) throw ServiceError(400, "The event has no EventName");
    // Lookup and insert share one transaction, so a repeat of the same key cannot slip in between
    // them. A repeat is recognised by its key alone; its body is not compared.
    const bool stored = m_db->Transaction([&] {
      if (key) {
        auto seen = m_db->Prepare("SELECT 1 FROM events WHERE idempotency_key = ?1");
        if (seen.Bind(*key).Step()) {
          ++m_duplicates;
          return false;
        }
      }
      m_db->Prepare(
              "INSERT INTO events (idempotency_key, class_name, short_name, body) VALUES (?1, ?2, ?3, ?4)")
          .Bind(key, e.ClassName, e.ShortName, e.Body)
          .Run();
      return true;
    });
    return ServiceResponse::Json(200, stored ? R"({"stored":true})" : R"({"stored":false})");
  });
}

// Kept apart from AddRoutes, so a host has this route only if its owner asks for it. The body goes
// out as a JSON string, not as a nested object.
void TelemetryService::AddQueryRoute(Zr::Services::ServiceHost& host) {
  host.Route("GET", QueryRoute, [this](const ServiceRequest&) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : Events())
      list.push_back(
          {{"id", e.Id}, {"class_name", e.ClassName}, {"short_name", e.ShortName}, {"body", e.Body}});
    return ServiceResponse::Json(200, list.dump());
  });
}

std::vector<StoredEvent> TelemetryService::Events() const {
  return m_db->Transaction([&] {
    std::vector<StoredEvent> events;
    auto q = m_db->Prepare("SELECT id, body FROM events ORDER BY id");
    while (q.Step()) {
      // The table has no column for the members, so they are parsed from the body again.
      StoredEvent e = Parse(q.Text(1));
      e.Id = q.Int64(0);
      events.push_back(std::move(e));
    }
    return events;
  });
}

// Reads all events and filters afterwards; an empty shortName finds those without a second name.
std::vector<StoredEvent> TelemetryService::EventsNamed(std::string_view shortName) const {
  std::vector<StoredEvent> named;
  for (auto& e : Events())
    if (e.ShortName == shortName) named.push_back(std::move(e));
  return named;
}

std::size_t TelemetryService::Count() const {
  return m_db->Transaction([&] {
    auto q = m_db->Prepare("SELECT COUNT(*) FROM events");
    return q.Step() ? static_cast<std::size_t>(q.Int64(0)) : std::size_t{0};
  });
}

std::size_t TelemetryService::Duplicates() const {
  // Goes through Transaction, like the increment in the route, although it reads no table. The
  // count is held in memory and starts at 0 with each new object, even on a file that already
  // holds keys.
  return m_db->Transaction([&] { return m_duplicates; });
}

LocalTelemetryServer::LocalTelemetryServer(const std::filesystem::path& database, std::string country,
                                           const Zr::Services::ServiceHostOptions& host)
    : Telemetry(database), Country(std::move(country)), Host("telemetry", host) {
  // Routes are in place before a caller can start the host.
  Telemetry.AddRoutes(Host);
  Country.AddRoutes(Host);
}

}  // namespace LocalServices
