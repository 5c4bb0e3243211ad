#include "Kelvora/Identity/Client/Time.h"

#include <charconv>

#include "Internal.h"

namespace Kelvora::Identity::Client {

using Abstractions::Models::UtcTime;
using Status_t = Abstractions::Status;

namespace {
// A wrong answer of the time endpoint that is not a transport failure.
class TimeFormatException : public Zr::FormatException {
 public:
  using Zr::FormatException::FormatException;
};

// A refused answer counts as unreachable, like no answer at all.
class TimeUnreachable : public Zr::Exception {
 public:
  using Zr::Exception::Exception;
};
}  // namespace

Time::Time(std::shared_ptr<HttpClientProvider> httpClientProvider, std::shared_ptr<Status> status,
           std::shared_ptr<Threading::IScheduler> scheduler)
    : m_httpClientProvider(std::move(httpClientProvider)),
      m_status(std::move(status)),
      m_scheduler(std::move(scheduler)) {
  if (!m_httpClientProvider) throw Zr::ArgumentNullException("httpClientProvider");
  if (!m_status) throw Zr::ArgumentNullException("status");
  if (!m_scheduler) throw Zr::ArgumentNullException("scheduler");
}

Time::~Time() { Dispose(); }

Time& Time::Initialize(std::shared_ptr<Logging::Abstractions::Logger> logger) {
  m_log = std::move(logger);
  SynchronizeTime();
  return *this;
}

bool Time::IsSynchronized() const {
  std::lock_guard lock(m_clockLock);
  return m_isSynchronized;
}

UtcTime Time::UtcNow() const {
  std::lock_guard lock(m_clockLock);
  if (!m_startTime) throw Zr::InvalidOperationException("Time is not synced yet");
  const auto elapsed = m_scheduler->Monotonic() - m_stopwatchStart;
  return *m_startTime + std::chrono::duration_cast<UtcTime::duration>(elapsed);
}

void Time::SetTime(UtcTime utcNow) {
  {
    std::lock_guard lock(m_clockLock);
    m_startTime = utcNow;
    m_stopwatchStart = m_scheduler->Monotonic();
    m_isSynchronized = true;
  }
  // Outside the lock: the waits it wakes read the clock.
  m_synchronized.Cancel();
}

void Time::SynchronizeTime() {
  std::lock_guard lock(m_syncLock);
  if (m_cancellationTokenSource.IsCancellationRequested()) return;
  if (m_syncTime.IsValid() && !m_syncTime.IsCompleted()) return;
  const Threading::CancellationToken token = m_cancellationTokenSource.Token();
  m_syncTime = m_scheduler->Run([this, token] { Synchronize(token); });
}

Threading::Task<void> Time::SyncTask() const {
  std::lock_guard lock(m_syncLock);
  return m_syncTime;
}

void Time::Dispose() {
  m_cancellationTokenSource.Cancel();
  const Threading::Task<void> running = SyncTask();
  // The synchronisation ends at its next wait; nothing it waits for needs this thread.
  if (running.IsValid()) {
    try {
      running.Wait();
    } catch (...) {}
  }
}

void Time::Log(bool error, const std::string& text) const {
  if (!m_log) return;
  if (error)
    m_log->Error(text);
  else
    m_log->Info(text);
}

void Time::Synchronize(const Threading::CancellationToken& token) {
  m_status->CompareExchange(Status_t::Uninitialized, Status_t::SynchronizingTime);
  int errorCount = 0;
  bool recorded = IsSynchronized();
  for (;;) {
    try {
      Zr::Services::HttpRequest request;
      request.Url = "api/identity/time";
      const Zr::Services::HttpResponse r = m_httpClientProvider->SendAndWait(std::move(request), token);
      if (r.Status == 0 && (r.Failure == Zr::Services::HttpFailure::Cancelled ||
                            r.Failure == Zr::Services::HttpFailure::Shutdown))
        throw Threading::OperationCanceledException();
      // A time-out is an unreachable service like any other transport failure: the clock retries
      // instead of ending, so nothing waits for it for ever.
      if (r.Status == 0) throw TimeUnreachable(r.Error);
      if (!r.IsSuccess())
        throw TimeUnreachable(fmt::format("{0} - {1}", detail::StatusCodeName(r.Status), r.Body));
      std::int64_t milliseconds = 0;
      const char* first = r.Body.data();
      const char* last = r.Body.data() + r.Body.size();
      auto [end, ec] = std::from_chars(first, last, milliseconds);
      if (ec != std::errc() || end != last || r.Body.empty())
        throw TimeFormatException("The time endpoint did not answer with Unix milliseconds");
      SetTime(UtcTime(std::chrono::milliseconds(milliseconds)));
      recorded = true;
    } catch (const Threading::OperationCanceledException&) {
      return;
    } catch (const TimeUnreachable& e) {
      Log(true, e.Message());
      m_status->Set(Status_t::UnableToConnect);
    } catch (...) {
      Log(true, detail::CurrentExceptionText());
    }
    if (recorded) break;
    // One attempt once the clock was recorded; until then retry with a growing wait.
    errorCount = std::min(16, errorCount + 1);
    try {
      m_scheduler->Delay(std::chrono::seconds(errorCount), token);
    } catch (const Threading::OperationCanceledException&) {
      return;
    }
  }
  m_status->CompareExchange(Status_t::SynchronizingTime, Status_t::TimeSynchronized);
}

}  // namespace Kelvora::Identity::Client
