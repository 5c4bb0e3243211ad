#pragma once
// Waits of the refresh loop. They block the calling worker (never the main thread) and end early
// with OperationCanceledException when the token is cancelled.
#include <chrono>
#include <functional>
#include <memory>

#include "Kelvora/Identity/Client/Threading/Tasks.h"

namespace Kelvora::Identity::Client::Waitable {

class IWaitable {
 public:
  virtual ~IWaitable() = default;
  virtual void Wait(const Threading::CancellationToken& token) = 0;
};

// A fixed wait.
class WaitFor final : public IWaitable {
 public:
  WaitFor(std::shared_ptr<Threading::IScheduler> scheduler, std::chrono::milliseconds timeSpan);
  void Wait(const Threading::CancellationToken& token) override;
  std::chrono::milliseconds TimeSpan() const noexcept { return m_timeSpan; }

 private:
  std::shared_ptr<Threading::IScheduler> m_scheduler;
  std::chrono::milliseconds m_timeSpan;
};

// Polls a predicate every `precision`; a true predicate ends the wait before the first poll.
class WaitUntil final : public IWaitable {
 public:
  static constexpr std::chrono::milliseconds DefaultPrecision{100};
  // Argument-null error "predicate" for an empty predicate.
  WaitUntil(std::shared_ptr<Threading::IScheduler> scheduler, std::function<bool()> predicate,
            std::chrono::milliseconds precision = DefaultPrecision);
  void Wait(const Threading::CancellationToken& token) override;
  bool Ready() const { return m_predicate(); }
  std::chrono::milliseconds Precision() const noexcept { return m_precision; }

 private:
  std::shared_ptr<Threading::IScheduler> m_scheduler;
  std::function<bool()> m_predicate;
  std::chrono::milliseconds m_precision;
};

}  // namespace Kelvora::Identity::Client::Waitable
