#pragma once
// The status holder: one 32-bit value written by the clock, the session handler and the sign-in,
// read and written atomically from any thread.
#include <atomic>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"

namespace Kelvora::Identity::Client {

class Status final : public Abstractions::IStatus {
 public:
  Abstractions::Status ServiceStatus() const override { return m_serviceStatus.load(); }
  void Set(Abstractions::Status status) { m_serviceStatus.store(status); }
  // Sets `desired` only while the value is `expected`; false when it was not.
  bool CompareExchange(Abstractions::Status expected, Abstractions::Status desired) {
    return m_serviceStatus.compare_exchange_strong(expected, desired);
  }

  static void Reflect(Zr::ClassBuilder<Status>& c) {
    c.Name("Kelvora.Identity.Client.Status").Base<Abstractions::IStatus>();
  }

 private:
  std::atomic<Abstractions::Status> m_serviceStatus{Abstractions::Status::Uninitialized};
};

}  // namespace Kelvora::Identity::Client
