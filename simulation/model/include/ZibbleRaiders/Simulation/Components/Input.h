#pragma once
// The per-tick input of one player. The kit copies it as a block: 68 bytes, 4-byte alignment,
// fixed offsets.

#include <cstddef>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

struct Input {
  static constexpr std::int32_t MaxCount = 20;

  std::int8_t MoveX = 0;
  std::int8_t MoveY = 0;
  std::uint16_t AimTargetId = 0;
  std::uint16_t RotX = 0;
  std::uint16_t Padding = 0;
  Button Cancel{};
  Button Jump{};
  Button Kick{};
  Button Shoot{};
  Button Utility{};

  // Stick vector in [-1, 1] on both axes; a longer vector is normalised, a tiny one is zero.
  FPVector2 Direction() const;
  void SetDirection(const FPVector2& value);

  // View yaw in degrees, [0, 360).
  FP RotationX() const;
  void SetRotationX(FP degrees);

  FPQuaternion GetInputRotation() const;
  FPVector3 GetMoveDirection() const;
  // Bots steer with a world-space vector; a zero vector keeps the previous move.
  void SetMoveVectorWS(FPVector3 vector);

  bool IsDown(InputButtons button) const;
  bool WasPressed(InputButtons button) const;

  // Player-input wire form: 53 bits, buttons as one bit each (down or not).
  void Write(BitStream& stream) const;
  // Rebuilds the button frame numbers from the received down bits for the given frame.
  void Read(BitStream& stream, std::int32_t frameNumber);
  // Snapshot form: buttons travel as their three frame numbers.
  void Serialize(BitStream& stream);
};

static_assert(sizeof(Input) == 68);
static_assert(alignof(Input) == 4);
static_assert(offsetof(Input, MoveX) == 0);
static_assert(offsetof(Input, MoveY) == 1);
static_assert(offsetof(Input, AimTargetId) == 2);
static_assert(offsetof(Input, RotX) == 4);
static_assert(offsetof(Input, Cancel) == 8);
static_assert(offsetof(Input, Jump) == 20);
static_assert(offsetof(Input, Kick) == 32);
static_assert(offsetof(Input, Shoot) == 44);
static_assert(offsetof(Input, Utility) == 56);

}  // namespace ZibbleRaiders::Simulation
