/*
 * Gives simulation code a two-component fixed-point vector whose functions return new values,
 * while the compound assignments change the vector in place. Lengths take one path: the squares
 * are summed as 128-bit integers, an integer root turns the sum into a raw FP length, and
 * normalising, distances, stepping and clamping build on that. Functions that need the free
 * operators are declared in the struct and defined after those operators.
 */
#pragma once
#include "simkit/FPMath.h"

namespace Simkit {

struct FPVector2 {
  FP X, Y;

  // Defined at the end of the file, since a constexpr object of this type needs the complete
  // struct.
  static const FPVector2 Zero, One, Up, Down, Left, Right;

  constexpr FPVector2 operator-() const { return {-X, -Y}; }
  constexpr FPVector2& operator+=(FPVector2 o) {
    X += o.X;
    Y += o.Y;
    return *this;
  }
  constexpr FPVector2& operator-=(FPVector2 o) {
    X -= o.X;
    Y -= o.Y;
    return *this;
  }
  constexpr FPVector2& operator*=(FP s) {
    X *= s;
    Y *= s;
    return *this;
  }
  // The divisor is a copy, so v /= v.X is well defined: (2, 4) becomes (1, 2), although X has
  // already changed when Y is divided.
  constexpr FPVector2& operator/=(FP s) {
    X /= s;
    Y /= s;
    return *this;
  }
  friend constexpr bool operator==(FPVector2, FPVector2) = default;

  // Squared length in raw units (Q32), exact.
  constexpr Detail::UInt128 SqrMagnitudeRaw() const {
    const Detail::Int128 x = X.RawValue, y = Y.RawValue;
    // Each square can reach 2^126, so two can sum to 2^127, one past the signed 128-bit maximum;
    // hence the unsigned addition.
    return static_cast<Detail::UInt128>(x * x) + static_cast<Detail::UInt128>(y * y);
  }
  // Works in FP steps of 1/65536, so tiny vectors lose precision: raw (3, 4) has an exact raw sum
  // of 25 and a raw length of 5, but 25/2^32 is far below one step.
  constexpr FP SqrMagnitude() const { return X * X + Y * Y; }
  // Computed from the exact squared length, so small vectors keep their precision (the exact
  // floor root, by the table-seeded integer root).
  constexpr FP Magnitude() const {
    return FP::FromRaw(static_cast<int64_t>(FPMath::ISqrt(SqrMagnitudeRaw())));
  }
  // Zero stays zero.
  constexpr FPVector2 Normalized() const {
    const int64_t m = static_cast<int64_t>(FPMath::ISqrt(SqrMagnitudeRaw()));
    // The root is 0 only when both components are 0, since a single raw unit already gives a sum
    // of 1. This also prevents a division by zero.
    if (m == 0) return {};
    return {X / FP::FromRaw(m), Y / FP::FromRaw(m)};
  }

  static constexpr FP Dot(FPVector2 a, FPVector2 b) { return a.X * b.X + a.Y * b.Y; }
  // z of the 3D cross product.
  static constexpr FP Cross(FPVector2 a, FPVector2 b) { return a.X * b.Y - a.Y * b.X; }
  static constexpr FP Distance(FPVector2 a, FPVector2 b);
  static constexpr FP DistanceSquared(FPVector2 a, FPVector2 b);
  static constexpr FPVector2 Lerp(FPVector2 a, FPVector2 b, FP t);
  static constexpr FPVector2 LerpUnclamped(FPVector2 a, FPVector2 b, FP t);
  static constexpr FPVector2 MoveTowards(FPVector2 current, FPVector2 target, FP maxDistance);
  static constexpr FPVector2 ClampMagnitude(FPVector2 v, FP maxLength);
  static constexpr FPVector2 Min(FPVector2 a, FPVector2 b) {
    return {FPMath::Min(a.X, b.X), FPMath::Min(a.Y, b.Y)};
  }
  static constexpr FPVector2 Max(FPVector2 a, FPVector2 b) {
    return {FPMath::Max(a.X, b.X), FPMath::Max(a.Y, b.Y)};
  }
  static constexpr FPVector2 Scale(FPVector2 a, FPVector2 b) { return {a.X * b.X, a.Y * b.Y}; }
  // Perpendicular, rotated 90 degrees counter-clockwise.
  static constexpr FPVector2 Perpendicular(FPVector2 v) { return {-v.Y, v.X}; }
  // Counter-clockwise rotation by degrees.
  static constexpr FPVector2 Rotate(FPVector2 v, FP degrees) {
    const FP s = FPMath::SinDeg(degrees), c = FPMath::CosDeg(degrees);
    return {v.X * c - v.Y * s, v.X * s + v.Y * c};
  }
  // Unsigned angle in degrees, [0, 180]; 0 when either vector is zero.
  static constexpr FP Angle(FPVector2 a, FPVector2 b) {
    const FPVector2 na = a.Normalized(), nb = b.Normalized();
    // Normalized returns zero for a zero input only, so this test catches exactly the vectors
    // without a direction.
    if (na == FPVector2{} || nb == FPVector2{}) return FP::Zero;
    return FPMath::Rad2Deg(FPMath::Acos(Dot(na, nb)));
  }
  // Signed angle in degrees, (-180, 180], counter-clockwise positive.
  static constexpr FP SignedAngle(FPVector2 a, FPVector2 b) {
    // Cross and Dot carry the same factor |a||b|, so neither vector needs normalising. Right to Up
    // gives Atan2(1, 0), 90 degrees; swapping them gives -90.
    return FPMath::Rad2Deg(FPMath::Atan2(Cross(a, b), Dot(a, b)));
  }
};

constexpr FPVector2 operator+(FPVector2 a, FPVector2 b) { return {a.X + b.X, a.Y + b.Y}; }
constexpr FPVector2 operator-(FPVector2 a, FPVector2 b) { return {a.X - b.X, a.Y - b.Y}; }
constexpr FPVector2 operator*(FPVector2 a, FP s) { return {a.X * s, a.Y * s}; }
constexpr FPVector2 operator*(FP s, FPVector2 a) { return {a.X * s, a.Y * s}; }
constexpr FPVector2 operator*(FPVector2 a, int32_t s) { return {a.X * s, a.Y * s}; }
constexpr FPVector2 operator/(FPVector2 a, FP s) { return {a.X / s, a.Y / s}; }
constexpr FPVector2 operator/(FPVector2 a, int32_t s) { return {a.X / s, a.Y / s}; }

constexpr FP FPVector2::Distance(FPVector2 a, FPVector2 b) { return (a - b).Magnitude(); }
constexpr FP FPVector2::DistanceSquared(FPVector2 a, FPVector2 b) { return (a - b).SqrMagnitude(); }
constexpr FPVector2 FPVector2::Lerp(FPVector2 a, FPVector2 b, FP t) {
  return LerpUnclamped(a, b, FPMath::Clamp01(t));
}
// A t outside [0, 1] extrapolates: from (0, 0) to (2, 0) with t = 1.5 the result is (3, 0).
constexpr FPVector2 FPVector2::LerpUnclamped(FPVector2 a, FPVector2 b, FP t) { return a + (b - a) * t; }
constexpr FPVector2 FPVector2::MoveTowards(FPVector2 current, FPVector2 target, FP maxDistance) {
  const FPVector2 d = target - current;
  const FP len = d.Magnitude();
  // Returning target itself makes the last step land exactly, without overshoot. The zero test
  // matters when maxDistance is negative, where the first test would let a zero length through to
  // the division.
  if (len <= maxDistance || len == FP::Zero) return target;
  return current + d / len * maxDistance;
}
constexpr FPVector2 FPVector2::ClampMagnitude(FPVector2 v, FP maxLength) {
  // Shorter vectors come back unchanged, with no rounding. Expects maxLength >= 0; a negative one
  // would reverse the vector.
  if (v.Magnitude() > maxLength) return v.Normalized() * maxLength;
  return v;
}

inline constexpr FPVector2 FPVector2::Zero{};
inline constexpr FPVector2 FPVector2::One{FP::One, FP::One};
inline constexpr FPVector2 FPVector2::Up{FP::Zero, FP::One};
inline constexpr FPVector2 FPVector2::Down{FP::Zero, FP::MinusOne};
inline constexpr FPVector2 FPVector2::Left{FP::MinusOne, FP::Zero};
inline constexpr FPVector2 FPVector2::Right{FP::One, FP::Zero};

}  // namespace Simkit
