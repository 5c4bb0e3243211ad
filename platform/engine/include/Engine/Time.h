#pragma once
// Clocks that drive the frame loop, and the per-frame time values.
#include <cstdint>

namespace Zr::Engine {

// Monotonic seconds since an arbitrary origin.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual double Now() = 0;
};

class SteadyClock final : public IClock {
 public:
  double Now() override;
};

// A clock the tests move by hand.
class ManualClock final : public IClock {
 public:
  double Now() override { return m_now; }
  void Advance(double seconds) { m_now += seconds; }
  void Set(double seconds) { m_now = seconds; }

 private:
  double m_now = 0.0;
};

struct TimeState {
  float DeltaTime = 0.0f;          // scaled seconds since the previous frame
  float UnscaledDeltaTime = 0.0f;  // real seconds since the previous frame
  double Time = 0.0;               // scaled seconds since start
  double UnscaledTime = 0.0;       // real seconds since start, read at frame start
  float TimeScale = 1.0f;
  float FixedDeltaTime = 0.02f;
  // Scaled time one frame may feed into fixed steps, so a long stall cannot spiral.
  float MaximumDeltaTime = 1.0f / 3.0f;
  std::uint64_t FrameCount = 0;  // frames begun; 1 during the first frame
};

}  // namespace Zr::Engine
