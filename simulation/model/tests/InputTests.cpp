/*
 * Tests how player input is packed into small integers and read back. The stick becomes two signed
 * bytes and the yaw a 16-bit fraction of a turn, and the movement direction is worked out from
 * both. Two stream formats are covered: the compact player form, which drops button frames, and
 * the snapshot form, which keeps them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>

#include <ZibbleRaiders/Simulation/Components/Input.h>

namespace ZibbleRaiders::Simulation {
namespace {

FP Dec(const char* text) { return FP::FromString(text); }

// The stick is scaled by 127 and rounded down, not towards zero: 0.5 gives 63.5 and is stored as
// 63, while -0.5 gives -63.5 and is stored as -64. The diagonals 89 and -90 come from 89.8 in the
// same way.
TEST(GameInput, StickEncodingTable) {
  struct Case {
    const char* x;
    const char* y;
    int moveX, moveY;
  } cases[] = {
      {"-1", "0", -127, 0},
      {"-0.5", "0", -64, 0},
      {"0.5", "0", 63, 0},
      {"1", "0", 127, 0},
      {"0", "-1", 0, -127},
      {"0.70711", "0.70711", 89, 89},
      {"-0.70711", "0.70711", -90, 89},
      // Outside the stick range: clamped, never wrapped to the opposite direction.
      {"1.5", "-3", 127, -127},
      {"200", "0", 127, 0},
  };
  for (const auto& c : cases) {
    Input input;
    input.SetDirection({Dec(c.x), Dec(c.y)});
    EXPECT_EQ(input.MoveX, c.moveX) << c.x << "," << c.y;
    EXPECT_EQ(input.MoveY, c.moveY) << c.x << "," << c.y;
    // Worked out from the stored bytes, not from the original stick, because the rounding cannot
    // be undone. Only vectors longer than one are normalised, so a half-pushed stick keeps its
    // length.
    FPVector2 expected{FP::FromInt(c.moveX) / 127, FP::FromInt(c.moveY) / 127};
    if (expected.Magnitude() > FP::One) expected = expected.Normalized();
    EXPECT_EQ(input.Direction(), expected) << c.x << "," << c.y;
  }
}

TEST(GameInput, DirectionReadNormalisesLongAndZeroesTinyVectors) {
  Input input;
  input.MoveX = 127;
  input.MoveY = 127;
  EXPECT_LE(input.Direction().Magnitude(), FP::One);
  // 66 raw units are about 0.001, the most that normalising may lose.
  EXPECT_GT(input.Direction().Magnitude(), FP::One - FP::FromRaw(66));
  input.MoveX = 0;
  input.MoveY = 0;
  EXPECT_EQ(input.Direction(), FPVector2::Zero);
}

// A full turn is 65536 steps, so 90 degrees is 16384. Angles wrap into one turn before they are
// stored: -90 becomes 270, or 49152, and 360 becomes 0 and not 65536, which would not fit.
TEST(GameInput, RotationTable) {
  struct Case {
    int degrees;
    int stored;
    int readBack;
  } cases[] = {{0, 0, 0},         {90, 16384, 90}, {180, 32768, 180}, {360, 0, 0},
               {-90, 49152, 270}, {-360, 0, 0},    {450, 16384, 90},  {-450, 49152, 270}};
  for (const auto& c : cases) {
    Input input;
    input.SetRotationX(FP::FromInt(c.degrees));
    EXPECT_EQ(input.RotX, c.stored) << c.degrees;
    EXPECT_EQ(input.RotationX(), FP::FromInt(c.readBack)) << c.degrees;
  }
}

TEST(GameInput, MoveDirectionFollowsViewYaw) {
  Input input;
  // The stick is only half pushed, yet the direction below has length one: the move direction
  // drops how far the stick is pushed.
  input.SetDirection({FP::Zero, FP::Half});
  input.SetRotationX(FP::FromInt(90));
  const FPVector3 d = input.GetMoveDirection();
  // Forward stick turned a quarter to the right points along +x, at full length.
  EXPECT_LE(std::llabs(d.X.RawValue - 65536), 8);
  EXPECT_LE(std::llabs(d.Z.RawValue), 8);
  // A centred stick has no direction to normalise and must give exactly zero.
  input.MoveX = input.MoveY = 0;
  EXPECT_EQ(input.GetMoveDirection(), FPVector3::Zero);
}

TEST(GameInput, SetMoveVectorWorldSpace) {
  Input input;
  input.SetRotationX(FP::FromInt(90));
  // The height of 3 is dropped, which leaves a vector along world +x. With the view turned 90
  // degrees that is straight ahead, so the stick reads about (0, 127), and the length of 5 has no
  // further effect.
  input.SetMoveVectorWS({FP::FromInt(5), FP::FromInt(3), FP::Zero});
  EXPECT_LE(std::abs(input.MoveX - 0), 1);
  EXPECT_LE(std::abs(input.MoveY - 127), 1);
  const Input before = input;
  // A zero vector (after dropping the vertical) keeps the previous move.
  input.SetMoveVectorWS({FP::Zero, FP::FromInt(4), FP::Zero});
  EXPECT_EQ(input.MoveX, before.MoveX);
  EXPECT_EQ(input.MoveY, before.MoveY);
}

TEST(GameInput, ButtonsAndUnknownButton) {
  Input input;
  input.Jump.Update(5, true);
  EXPECT_TRUE(input.IsDown(InputButtons::Jump));
  EXPECT_TRUE(input.WasPressed(InputButtons::Jump));
  // Still held on the next frame: the button stays down but no longer counts as pressed, so one
  // press triggers an action once.
  input.Jump.Update(6, true);
  EXPECT_TRUE(input.IsDown(InputButtons::Jump));
  EXPECT_FALSE(input.WasPressed(InputButtons::Jump));
  EXPECT_FALSE(input.IsDown(InputButtons::Kick));
  // Combined buttons are not an "any of" test: the result is false although Jump is down.
  EXPECT_FALSE(input.IsDown(InputButtons::Jump | InputButtons::Kick));
  EXPECT_FALSE(input.IsDown(static_cast<InputButtons>(64)));
}

TEST(GameInput, PlayerWireFormIs53BitsInOrder) {
  Input input;
  input.MoveX = -2;
  input.MoveY = 5;
  input.AimTargetId = 0x1234;
  input.RotX = 0xBEEF;
  // Kick and Utility are the third and fifth of the button bits, which gives 0b10100 when they are
  // read back with the first button lowest.
  input.Kick.Update(3, true);
  input.Utility.Update(3, true);
  BitStream out;
  input.Write(out);
  // 8 + 8 + 16 + 16 + 5 bits. The frames of the button presses are not sent.
  EXPECT_EQ(out.BitPosition(), 53u);
  BitStream in(out.Data());
  // -2 as an eight-bit two's complement value.
  EXPECT_EQ(in.ReadBits(8), 0xFEu);
  EXPECT_EQ(in.ReadBits(8), 5u);
  EXPECT_EQ(in.ReadBits(16), 0x1234u);
  EXPECT_EQ(in.ReadBits(16), 0xBEEFu);
  // Cancel, Jump, Kick, Shoot, Utility.
  EXPECT_EQ(in.ReadBits(5), 0b10100u);

  Input received;
  BitStream again(out.Data());
  // The reader supplies the frame, so the press is stamped 9 here although the sender recorded it
  // on frame 3.
  received.Read(again, 9);
  EXPECT_EQ(received.MoveX, -2);
  EXPECT_EQ(received.RotX, 0xBEEF);
  EXPECT_TRUE(received.WasPressed(InputButtons::Kick));
  EXPECT_TRUE(received.IsDown(InputButtons::Utility));
  EXPECT_FALSE(received.IsDown(InputButtons::Jump));
  EXPECT_EQ(received.Kick.PressFrame, 9);
}

TEST(GameInput, SnapshotFormKeepsButtonFrames) {
  Input input;
  input.MoveX = 12;
  input.Shoot.Update(7, true);
  input.Shoot.Update(9, false);
  BitStream out;
  input.Serialize(out);
  BitStream in(out.Data());
  Input back;
  back.Serialize(in);
  // Compares the complete memory of both objects, button frames and any padding included, so a
  // member left out of Serialize shows up once it holds a value other than its default.
  EXPECT_EQ(std::memcmp(&back, &input, sizeof(Input)), 0);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
