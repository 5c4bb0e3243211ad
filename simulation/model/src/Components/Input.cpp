/*
 * Packs stick, aim and buttons into small integers and turns them back into directions, angles and
 * button states. Movement is held as two signed bytes and the rotation as a 16-bit fraction of a
 * full turn. Write and Read carry only whether each button is down, and Read passes that to the
 * button's Update with the frame number; Serialize carries the stored button frames instead. Write
 * and Read must keep the same field order and widths, since the stream holds nothing else to tell
 * fields apart.
 */
#include <ZibbleRaiders/Simulation/Components/Input.h>

namespace ZibbleRaiders::Simulation {

namespace {

// Stick axis to its stored byte: floor(x * 127) of the clamped value. An unclamped value above
// 1 would wrap to the opposite direction.
std::int8_t EncodeAxis(FP value) {
  const FP clamped = FPMath::Clamp(value, FP::MinusOne, FP::One);
  // The shift rounds down, so 0.5 is stored as 63 and -0.5 as -64. The ends give 127 and -127, so
  // -128 is not produced.
  const std::int64_t scaled = (clamped.RawValue * 127) >> 16;
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(scaled) & 0xFFu));
}

FPVector2 RawMove(const Input& input) {
  return {FP::FromInt(input.MoveX) / 127, FP::FromInt(input.MoveY) / 127};
}

}  // namespace

FPVector2 Input::Direction() const {
  FPVector2 v = RawMove(*this);
  const FP length = v.Magnitude();
  // Both axes at 127 give a length of about 1.41, which is cut to 1. Shorter moves keep their
  // length, except tiny ones, which become zero.
  if (length > FP::One) return v.Normalized();
  if (length <= FP::SmallTolerance) return FPVector2::Zero;
  return v;
}

void Input::SetDirection(const FPVector2& value) {
  MoveX = EncodeAxis(value.X);
  MoveY = EncodeAxis(value.Y);
}

// One degree is 65536 raw units and a full turn is 65536 steps, so steps times 360 is already raw
// degrees: 16384 reads as 90.
FP Input::RotationX() const { return FP::FromRaw(static_cast<std::int64_t>(RotX) * 360); }

// -90 is stored as 49152 and reads back as 270, while 360 is stored as 0.
void Input::SetRotationX(FP degrees) {
  // Two's complement masking is a true modulo, so negative angles land in [0, 360).
  RotX = static_cast<std::uint16_t>(static_cast<std::uint64_t>(degrees.RawValue / 360) & 0xFFFFu);
}

FPQuaternion Input::GetInputRotation() const { return FPQuaternion::FromYaw(RotationX()); }

FPVector3 Input::GetMoveDirection() const {
  const FPVector2 move = FPVector2::ClampMagnitude(RawMove(*this), FP::One);
  if (move == FPVector2::Zero) return FPVector3::Zero;
  // The result has unit length however far the stick is pushed; zero has left above, as it has no
  // direction to normalise.
  return (GetInputRotation() * FPVector3{move.X, FP::Zero, move.Y}).Normalized();
}

void Input::SetMoveVectorWS(FPVector3 vector) {
  vector.Y = FP::Zero;
  if (vector == FPVector3::Zero) return;
  // Turning by the negative yaw undoes the rotation GetMoveDirection applies. It uses the stored
  // angle, so SetRotationX must come first when both are set.
  const FPVector3 local = FPQuaternion::FromYaw(-RotationX()) * vector;
  SetDirection(FPVector2::ClampMagnitude({local.X, local.Z}, FP::One));
}

}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Simulation {

namespace {

const Button& ButtonOf(const Input& input, InputButtons button, bool& known) {
  known = true;
  switch (button) {
    case InputButtons::Jump:
      return input.Jump;
    case InputButtons::Kick:
      return input.Kick;
    case InputButtons::Shoot:
      return input.Shoot;
    case InputButtons::Utility:
      return input.Utility;
    case InputButtons::Cancel:
      return input.Cancel;
    default:
      known = false;
      // A reference has to refer to something, so Cancel stands in here; callers must test `known`
      // before using it.
      return input.Cancel;
  }
}

void SerializeButtonFrames(BitStream& stream, Button& button) {
  stream.Serialize(button.ReleaseFrame);
  stream.Serialize(button.PressFrame);
  stream.Serialize(button.UpdateFrame);
}

}  // namespace

bool Input::IsDown(InputButtons button) const {
  bool known = false;
  const Button& b = ButtonOf(*this, button, known);
  return known && b.IsDown();
}

bool Input::WasPressed(InputButtons button) const {
  bool known = false;
  const Button& b = ButtonOf(*this, button, known);
  return known && b.WasPressed();
}

void Input::Write(BitStream& stream) const {
  // The cast to an unsigned byte keeps the sign extension out of the stream: -127 travels as 129,
  // and Read casts it back.
  stream.WriteBits(static_cast<std::uint8_t>(MoveX), 8);
  stream.WriteBits(static_cast<std::uint8_t>(MoveY), 8);
  stream.WriteBits(AimTargetId, 16);
  stream.WriteBits(RotX, 16);
  for (const Button* b : {&Cancel, &Jump, &Kick, &Shoot, &Utility})
    stream.WriteBits(b->IsDown() ? 1u : 0u, 1);
}

void Input::Read(BitStream& stream, std::int32_t frameNumber) {
  MoveX = static_cast<std::int8_t>(static_cast<std::uint8_t>(stream.ReadBits(8)));
  MoveY = static_cast<std::int8_t>(static_cast<std::uint8_t>(stream.ReadBits(8)));
  AimTargetId = static_cast<std::uint16_t>(stream.ReadBits(16));
  RotX = static_cast<std::uint16_t>(stream.ReadBits(16));
  // The button order must match the one in Write, or one button's bit would drive another.
  for (Button* b : {&Cancel, &Jump, &Kick, &Shoot, &Utility}) b->Update(frameNumber, stream.ReadBits(1) != 0);
}

void Input::Serialize(BitStream& stream) {
  stream.Serialize(MoveX);
  stream.Serialize(MoveY);
  stream.Serialize(AimTargetId);
  stream.Serialize(RotX);
  for (Button* b : {&Cancel, &Jump, &Kick, &Shoot, &Utility}) SerializeButtonFrames(stream, *b);
}

}  // namespace ZibbleRaiders::Simulation
