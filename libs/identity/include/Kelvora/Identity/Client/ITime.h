#pragma once
// The server-synchronised clock: every expiry decision of the identity client, and through the
// engine adapter every server-driven time of the game, reads it instead of the device clock.
#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/Models/Identity.h"
#include "Kelvora/Identity/Client/Threading/Tasks.h"

namespace Kelvora::Identity::Client {

class ITime {
 public:
  virtual ~ITime() = default;
  virtual bool IsSynchronized() const = 0;
  // Server-synchronised UTC now; "Time is not synced yet" before the first synchronisation.
  virtual Abstractions::Models::UtcTime UtcNow() const = 0;
  // Starts a synchronisation unless one runs.
  virtual void SynchronizeTime() = 0;
  // Cancelled once the first synchronisation is recorded, so that a wait for the clock can end
  // with its answer.
  virtual Threading::CancellationToken Synchronized() const = 0;

  static void Reflect(Zr::ClassBuilder<ITime>& c) { c.Name("Kelvora.Identity.Client.ITime").Interface(); }
};

}  // namespace Kelvora::Identity::Client
