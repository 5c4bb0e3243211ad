#pragma once
// Per-player input building blocks. The input record itself belongs to the game; the frame
// keeps one fixed-size slot per player (FrameConfig::InputSize, 68 bytes by default).
#include <cstdint>

namespace Simkit {

// Three frame numbers kept by the kit. Frame numbers start at 1, so a zeroed button is up and
// was never pressed.
struct Button {
  int32_t ReleaseFrame = 0;
  int32_t PressFrame = 0;
  int32_t UpdateFrame = 0;

  constexpr bool IsDown() const { return PressFrame > ReleaseFrame; }
  constexpr bool WasPressed() const { return PressFrame > 0 && PressFrame == UpdateFrame; }
  constexpr bool WasReleased() const { return ReleaseFrame > 0 && ReleaseFrame == UpdateFrame; }
  // Records the control's state for this frame.
  constexpr void Update(int32_t frame, bool down) {
    if (down && !IsDown())
      PressFrame = frame;
    else if (!down && IsDown())
      ReleaseFrame = frame;
    UpdateFrame = frame;
  }
  friend constexpr bool operator==(Button, Button) = default;
};
static_assert(sizeof(Button) == 12);

}  // namespace Simkit
