#pragma once
// The server clock: the time endpoint's answer plus the monotonic time elapsed since it came.
// The first synchronisation retries with a growing back-off until it succeeds; later ones (on
// focus) make one attempt and keep the old clock when it fails.
#include <memory>
#include <mutex>
#include <optional>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/HttpClientProvider.h"
#include "Kelvora/Identity/Client/ITime.h"
#include "Kelvora/Identity/Client/Status.h"
#include "Kelvora/Logging/Abstractions/Logger.h"

namespace Kelvora::Identity::Client {

class Time final : public ITime, public Zr::IDisposable {
 public:
  // Argument-null errors in the order httpClientProvider, status, scheduler.
  Time(std::shared_ptr<HttpClientProvider> httpClientProvider, std::shared_ptr<Status> status,
       std::shared_ptr<Threading::IScheduler> scheduler);
  ~Time() override;

  // Stores the logger and starts the first synchronisation.
  Time& Initialize(std::shared_ptr<Logging::Abstractions::Logger> logger);

  bool IsSynchronized() const override;
  Abstractions::Models::UtcTime UtcNow() const override;
  void SynchronizeTime() override;
  Threading::CancellationToken Synchronized() const override { return m_synchronized.Token(); }
  // Records a synchronisation: the server's now, measured from this moment on.
  void SetTime(Abstractions::Models::UtcTime utcNow);
  // Stops a synchronisation that runs and waits for it to end.
  void Dispose() override;

  // The running or last synchronisation (no task before the first).
  Threading::Task<void> SyncTask() const;

  static void Reflect(Zr::ClassBuilder<Time>& c) {
    c.Name("Kelvora.Identity.Client.Time")
        .Base<ITime>()
        .Base<Zr::IDisposable>()
        .Constructor<std::shared_ptr<HttpClientProvider>, std::shared_ptr<Status>,
                     std::shared_ptr<Threading::IScheduler>>();
  }

 private:
  void Synchronize(const Threading::CancellationToken& token);
  void Log(bool error, const std::string& text) const;

  std::shared_ptr<HttpClientProvider> m_httpClientProvider;
  std::shared_ptr<Status> m_status;
  std::shared_ptr<Threading::IScheduler> m_scheduler;
  std::shared_ptr<Logging::Abstractions::Logger> m_log;
  Threading::CancellationTokenSource m_cancellationTokenSource;

  // The start time and its stopwatch reading change together.
  mutable std::mutex m_clockLock;
  std::optional<Abstractions::Models::UtcTime> m_startTime;
  std::chrono::nanoseconds m_stopwatchStart{0};
  bool m_isSynchronized = false;
  Threading::CancellationTokenSource m_synchronized;

  mutable std::mutex m_syncLock;
  Threading::Task<void> m_syncTime;
};

}  // namespace Kelvora::Identity::Client
