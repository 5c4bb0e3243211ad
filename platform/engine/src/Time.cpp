/*
 * Gives monotonic time in seconds; only differences between two readings mean anything.
 */
#include "Engine/Time.h"

#include <chrono>

namespace Zr::Engine {

double SteadyClock::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace Zr::Engine
