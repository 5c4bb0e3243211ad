/*
 * Turns events into JSON text, queues them in a SQLite table and posts them one at a time.
 * FireAndForget serializes and then inserts; Update decides whether a batch is due and starts a
 * request for the oldest row; Answered deletes or keeps that row and goes on to the next until the
 * batch is used up. The shared State holds the counters, times and flags, guarded by one mutex
 * that is released before a request starts. Update must be called repeatedly, since neither a
 * retry nor a new batch begins without it.
 */
#include "Kelvora/Analytics/Analytics.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Kelvora/Analytics/Extensions.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/Services/Platform/Identity.h"
#include "Zr/Services/Platform/Redaction.h"
#include "Zr/Sqlite.h"

namespace Kelvora::Analytics {

using namespace Abstractions;
using Clock = std::chrono::steady_clock;

// --- the JSON text --------------------------------------------------------------------------------
// Written by hand around nlohmann's escaping: an event may hold one member name twice (every
// event does, with "EventName"), which no JSON object model keeps.
namespace {

// dump returns the text with its quotes. The replace handler swaps invalid UTF-8 for U+FFFD, where
// the default would throw; passing false leaves non-ASCII characters unescaped.
void WriteString(std::string& out, std::string_view text) {
  out += nlohmann::json(Zr::Services::RedactSecrets(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void NewLine(std::string& out, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// to_chars gives the shortest text that reads back as the same float. JSON has no literal for NaN
// or infinity, so those become strings.
std::string FloatText(float f) {
  if (std::isnan(f)) return "\"NaN\"";
  if (std::isinf(f)) return f > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, f).ptr;
  std::string text(buffer, end);
  // 1 comes out as "1" and becomes "1.0"; 1e+20 already has an exponent, where the suffix would
  // break the number.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

KeyValuePairs AsPairs(const DataList& items) {
  KeyValuePairs pairs;
  for (const auto& item : items) {
    if (!item) continue;
    AnalyticsValue value = item->RetrieveValue();
    // The nested list lives inside value, so the recursion must finish building its pairs before
    // the assignment destroys it.
    if (auto* nested = std::get_if<DataList>(&value)) value = AsPairs(*nested);
    pairs.push_back({item->Key(), std::move(value)});
  }
  return pairs;
}

void WriteValue(std::string& out, const AnalyticsValue& value, int level);

// level is the depth of the line holding the opening bracket. At level 1 the braces of each pair
// are indented by 4 spaces, its member by 6 and the closing bracket by 2.
void WritePairArray(std::string& out, const KeyValuePairs& pairs, int level) {
  if (pairs.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ',';
    NewLine(out, level + 1);
    out += '{';
    NewLine(out, level + 2);
    WriteString(out, pairs[i].Key);
    out += ": ";
    WriteValue(out, pairs[i].Value, level + 2);
    NewLine(out, level + 1);
    out += '}';
  }
  NewLine(out, level);
  out += ']';
}

void WriteValue(std::string& out, const AnalyticsValue& value, int level) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // bool has its own branch because to_string would print it as 1 or 0. A DataList that gets
        // this far has its values retrieved during writing, so a getter can still throw here.
        if constexpr (std::is_same_v<T, std::monostate>)
          out += "null";
        else if constexpr (std::is_same_v<T, bool>)
          out += v ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
          out += std::to_string(v);
        else if constexpr (std::is_same_v<T, float>)
          out += FloatText(v);
        else if constexpr (std::is_same_v<T, Values::Decimal>)
          out += v.ToJson();
        else if constexpr (std::is_same_v<T, Values::DateTime>)
          WriteString(out, v.ToIso8601());
        else if constexpr (std::is_same_v<T, std::string>)
          WriteString(out, v);
        else if constexpr (std::is_same_v<T, DataList>)
          WritePairArray(out, AsPairs(v), level);
        else
          WritePairArray(out, v, level);
      },
      value);
}

}  // namespace

std::string Analytics::Serialize(const IAnalyticsEvent& evt) {
  const KeyValuePairs pairs = Extensions::DataAsKeyValuePairs(evt);
  if (pairs.empty()) return "{}";
  std::string out = "{";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ',';
    NewLine(out, 1);
    WriteString(out, pairs[i].Key);
    out += ": ";
    WriteValue(out, pairs[i].Value, 1);
  }
  NewLine(out, 0);
  out += '}';
  return out;
}

// --- the client -----------------------------------------------------------------------------------

namespace {
struct Row {
  std::int64_t Id = 0;
  std::string EventId, Body;
};

// An answer that a later attempt may change: none at all, a redirect, 408, 429 or 5xx.
bool WorthRetrying(const Zr::Services::HttpResponse& r) {
  if (r.Status == 0) return true;
  if (r.IsSuccess()) return false;
  if (r.Status >= 400 && r.Status < 500) return r.Status == 408 || r.Status == 429;
  return true;
}
}  // namespace

// Held by shared_ptr so that a request can keep a weak reference to it. After construction the
// counters, flags and database are used only with the mutex held.
struct Analytics::State : std::enable_shared_from_this<State> {
  std::string endpoint;
  AnalyticsOptions options;
  std::unique_ptr<Zr::Sqlite::Database> db;
  std::unique_ptr<Zr::Services::HttpClient> client;

  mutable std::mutex mutex;
  std::size_t pending = 0, dropped = 0, batchLeft = 0;
  // Events that already waited behind the running batch: they go with the next frame's batch.
  std::size_t backlog = 0;
  std::optional<Clock::time_point> oldestSince;
  Clock::time_point retryAt{};
  std::chrono::milliseconds delay{};
  bool flushRequested = false, inFlight = false, failing = false;

  Clock::time_point Now() const { return options.Clock ? options.Clock() : Clock::now(); }

  // Call with the mutex held. AUTOINCREMENT ids are not reused, so the lowest id is the oldest
  // event.
  std::optional<Row> Oldest() {
    return db->Transaction([&]() -> std::optional<Row> {
      auto s = db->Prepare("SELECT id, event_id, body FROM outbox ORDER BY id LIMIT 1");
      if (!s.Step()) return std::nullopt;
      return Row{s.Int64(0), s.Text(1), s.Text(2)};
    });
  }

  // Call without the mutex: Answered locks it, and one thread cannot lock a std::mutex twice. The
  // weak reference makes an answer that arrives after the client is gone do nothing, which leaves
  // the row stored.
  void Start(Row row) {
    std::weak_ptr<State> weak = weak_from_this();
    Zr::Services::HttpRequest request;
    request.Method = "POST";
    request.Url = endpoint;
    request.Body = std::move(row.Body);
    request.Headers.Add("Content-Type", "application/json; charset=utf-8");
    request.Headers.Add("Idempotency-Key", row.EventId);
    request.Timeout = options.RequestTimeout;
    client->Send(std::move(request), [weak, id = row.Id](Zr::Services::HttpResponse response) {
      if (auto self = weak.lock()) self->Answered(id, response);
    });
  }

  void Answered(std::int64_t id, const Zr::Services::HttpResponse& response) {
    std::optional<Row> next;
    {
      std::lock_guard lock(mutex);
      inFlight = false;
      const Clock::time_point now = Now();
      if (WorthRetrying(response)) {
        batchLeft = 0;
        // The delay is used first and doubled afterwards: with the defaults the waits are 5, 10,
        // 20 seconds and so on, and 160 is followed by 300, not 320.
        retryAt = now + delay;
        delay = std::min(delay * 2, options.MaxRetryDelay);
        // Makes a batch due as soon as retryAt has passed, however few events wait.
        flushRequested = true;
        if (!failing)
          Zr::LogWarning(
              fmt::format("Telemetry: no answer from the service (status {0}); {1} events kept for later",
                          response.Status, pending));
        failing = true;
        return;
      }
      if (!response.IsSuccess())
        Zr::LogWarning(fmt::format("Telemetry: the service refused an event (status {0}); it was dropped",
                                   response.Status));
      if (failing) Zr::LogInfo("Telemetry: the service answers again");
      failing = false;
      delay = options.RetryDelay;
      const int removed =
          db->Transaction([&] { return db->Prepare("DELETE FROM outbox WHERE id = ?1").Bind(id).Run(); });
      // FireAndForget may have trimmed this row while its request was out and already lowered
      // pending; then nothing is deleted here and the count must stay.
      if (removed > 0 && pending > 0) --pending;
      if (batchLeft > 0) --batchLeft;
      if (pending == 0) {
        oldestSince.reset();
        batchLeft = 0;
      } else if (batchLeft > 0) {
        next = Oldest();
        inFlight = next.has_value();
      } else if (backlog > 0) {
        flushRequested = true;
      } else {
        // What remains arrived during the batch, so its FlushInterval is counted from now.
        oldestSince = now;
      }
    }
    if (next) Start(std::move(*next));
  }
};

Analytics::Analytics(std::string address, std::string endpoint, AnalyticsOptions options)
    : m_state(std::make_shared<State>()) {
  if (endpoint.empty()) throw Zr::ArgumentNullException("endpoint");
  if (!options.Transport) throw Zr::ArgumentNullException("transport");
  if (!options.Post) throw Zr::ArgumentNullException("post");
  State& s = *m_state;
  s.endpoint = std::move(endpoint);
  s.options = std::move(options);
  // Zero would defeat the counting: a MaxStoredEvents of 0 would trim each event right after its
  // insert.
  if (s.options.BatchSize == 0) s.options.BatchSize = 1;
  if (s.options.MaxStoredEvents == 0) s.options.MaxStoredEvents = 1;
  s.delay = s.options.RetryDelay;
  s.client = std::make_unique<Zr::Services::HttpClient>(s.options.Transport, s.options.Post);
  s.client->SetBaseAddress(address);
  s.db = std::make_unique<Zr::Sqlite::Database>(
      s.options.StoreFile.empty() ? std::filesystem::path(":memory:") : s.options.StoreFile,
      "Telemetry store");
  s.db->Exec(
      "CREATE TABLE IF NOT EXISTS outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, event_id TEXT NOT NULL, body "
      "TEXT NOT NULL)");
  s.pending = s.db->Transaction([&] {
    auto q = s.db->Prepare("SELECT COUNT(*) FROM outbox");
    return q.Step() ? static_cast<std::size_t>(q.Int64(0)) : std::size_t{0};
  });
  // What an earlier run could not send goes first.
  s.flushRequested = s.pending > 0;
}

Analytics::~Analytics() = default;

// Serializing before locking runs the getters without the mutex, so one that throws leaves the
// store untouched and a slow one does not block other threads.
void Analytics::FireAndForget(const IAnalyticsEvent& evt) {
  std::string body = Serialize(evt);
  State& s = *m_state;
  std::lock_guard lock(s.mutex);
  // Makes room for the event being added: with a limit of 1000 and 1000 waiting, excess is 1. A
  // store of 1200 from an earlier run gives 201, which brings pending back to 1000.
  const std::size_t excess =
      s.pending + 1 > s.options.MaxStoredEvents ? s.pending + 1 - s.options.MaxStoredEvents : 0;
  const int trimmed = s.db->Transaction([&] {
    s.db->Prepare("INSERT INTO outbox (event_id, body) VALUES (?1, ?2)")
        .Bind(Zr::Services::NewGuid(), body)
        .Run();
    if (excess == 0) return 0;
    return s.db->Prepare("DELETE FROM outbox WHERE id IN (SELECT id FROM outbox ORDER BY id LIMIT ?1)")
        .Bind(excess)
        .Run();
  });
  s.pending = s.pending + 1 - static_cast<std::size_t>(trimmed);
  if (trimmed > 0) {
    if (s.dropped == 0)
      Zr::LogWarning("Telemetry: the store of unsent events is full; the oldest are dropped");
    s.dropped += static_cast<std::size_t>(trimmed);
  }
  // An interval already running is kept; restarting it for each event would let a steady trickle
  // postpone sending.
  if (!s.oldestSince) s.oldestSince = s.Now();
}

void Analytics::Update() {
  State& s = *m_state;
  std::optional<Row> row;
  {
    std::lock_guard lock(s.mutex);
    if (s.inFlight || s.pending == 0) return;
    const Clock::time_point now = s.Now();
    if (now < s.retryAt) return;
    const bool due = s.flushRequested || s.pending >= s.options.BatchSize ||
                     (s.oldestSince && now - *s.oldestSince >= s.options.FlushInterval);
    if (!due) return;
    s.flushRequested = false;
    // With 45 waiting and a BatchSize of 20, batchLeft is 20 and backlog 25; the following batches
    // take 20 and 5 without waiting for FlushInterval.
    s.batchLeft = std::min(s.options.BatchSize, s.pending);
    s.backlog = s.pending - s.batchLeft;
    row = s.Oldest();
    if (!row) {
      s.pending = 0;
      return;
    }
    s.inFlight = true;
  }
  s.Start(std::move(*row));
}

void Analytics::Flush() {
  std::lock_guard lock(m_state->mutex);
  // Only sets the mark; with nothing waiting the flag is cleared, so a later event is not sent
  // early.
  m_state->flushRequested = m_state->pending > 0;
}

std::size_t Analytics::PendingCount() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->pending;
}

bool Analytics::IsSending() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->inFlight;
}

// Counts trimmed events only; those the service refused are not included.
std::size_t Analytics::DroppedCount() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->dropped;
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Analytics", {&Zr::BaseModule()},
      [](Zr::ModuleBuilder& m) { m.Class<IAnalytics>().Class<Analytics>(); });
}

}  // namespace Kelvora::Analytics
