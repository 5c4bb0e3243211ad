#pragma once
// Shared wait steps for routines (target zr_utils_engine): co_await WaitFor::Seconds_0_5;
// The waits are plain data, so every routine can await the same objects.
#include "Engine/Routine.h"

namespace ZibbleRaiders::Utils {

struct WaitFor {
  static inline const Zr::Engine::EndOfFrame EndOfFrame{};
  static inline const Zr::Engine::FixedStep FixedStep{};
  // Scaled game time.
  static inline const Zr::Engine::WaitForSeconds Seconds_0_03{0.03f};
  static inline const Zr::Engine::WaitForSeconds Seconds_0_1{0.1f};
  static inline const Zr::Engine::WaitForSeconds Seconds_0_25{0.25f};
  static inline const Zr::Engine::WaitForSeconds Seconds_0_5{0.5f};
  static inline const Zr::Engine::WaitForSeconds Seconds_1{1.0f};
};

}  // namespace ZibbleRaiders::Utils
