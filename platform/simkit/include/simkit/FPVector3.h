/*
 * Extends the fixed-point vector to three components, with the same exact-sum and integer-root
 * path for lengths, and adds the cross product, projection and reflection. The axis convention
 * shows in the constants and in the sign of Cross, which SignedAngle relies on. Project divides by
 * the squared normal and so accepts a normal of any length, while Reflect needs a unit one.
 * Functions that use the free operators are defined after them, below the struct.
 */
#pragma once
#include "simkit/FPVector2.h"

namespace Simkit {

// Left-handed, y up, z forward.
struct FPVector3 {
  FP X, Y, Z;

  static const FPVector3 Zero, One, Up, Down, Left, Right, Forward, Back;

  constexpr FPVector3 operator-() const { return {-X, -Y, -Z}; }
  constexpr FPVector3& operator+=(FPVector3 o) {
    X += o.X;
    Y += o.Y;
    Z += o.Z;
    return *this;
  }
  constexpr FPVector3& operator-=(FPVector3 o) {
    X -= o.X;
    Y -= o.Y;
    Z -= o.Z;
    return *this;
  }
  constexpr FPVector3& operator*=(FP s) {
    X *= s;
    Y *= s;
    Z *= s;
    return *this;
  }
  constexpr FPVector3& operator/=(FP s) {
    X /= s;
    Y /= s;
    Z /= s;
    return *this;
  }
  friend constexpr bool operator==(FPVector3, FPVector3) = default;

  constexpr FPVector2 XY() const { return {X, Y}; }
  // Drops the height and puts Z in the 2D Y: (3, 9, 4) becomes (3, 4). Signed angles flip sign on
  // the way: Forward to Right is +90 around Up in 3D, but -90 with FPVector2::SignedAngle on the
  // XZ parts.
  constexpr FPVector2 XZ() const { return {X, Z}; }

  constexpr Detail::UInt128 SqrMagnitudeRaw() const {
    const Detail::Int128 x = X.RawValue, y = Y.RawValue, z = Z.RawValue;
    // Three squares of up to 2^126 each stay below 2^128, so the sum fits unsigned but could pass
    // the signed limit.
    return static_cast<Detail::UInt128>(x * x) + static_cast<Detail::UInt128>(y * y) +
           static_cast<Detail::UInt128>(z * z);
  }
  constexpr FP SqrMagnitude() const { return X * X + Y * Y + Z * Z; }
  constexpr FP Magnitude() const {
    return FP::FromRaw(static_cast<int64_t>(FPMath::ISqrt(SqrMagnitudeRaw())));
  }
  // Zero stays zero.
  constexpr FPVector3 Normalized() const {
    // A vector of length one (up, forward, a turned axis) divides by exactly one: itself.
    const Detail::UInt128 sq = SqrMagnitudeRaw();
    // 2^32 is the square of the raw value of one (65536), so unit vectors skip the root and the
    // three divisions.
    if (sq == (Detail::UInt128{1} << 32)) return *this;
    const int64_t m = static_cast<int64_t>(FPMath::ISqrt(sq));
    if (m == 0) return {};
    // The root is rounded down, so slightly longer vectors also end here: every sum from 2^32 to
    // 2^32 + 2^17 has the root 65536.
    if (m == FP::RawOne) return *this;
    const FP l = FP::FromRaw(m);
    return {X / l, Y / l, Z / l};
  }

  static constexpr FP Dot(FPVector3 a, FPVector3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
  // Order matters, as swapping the arguments negates the result. Right x Up = Forward, Up x
  // Forward = Right and Forward x Right = Up; parallel vectors give zero.
  static constexpr FPVector3 Cross(FPVector3 a, FPVector3 b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  }
  static constexpr FP Distance(FPVector3 a, FPVector3 b);
  static constexpr FP DistanceSquared(FPVector3 a, FPVector3 b);
  static constexpr FPVector3 Lerp(FPVector3 a, FPVector3 b, FP t);
  static constexpr FPVector3 LerpUnclamped(FPVector3 a, FPVector3 b, FP t);
  static constexpr FPVector3 MoveTowards(FPVector3 current, FPVector3 target, FP maxDistance);
  static constexpr FPVector3 ClampMagnitude(FPVector3 v, FP maxLength);
  // Works per component, so the result may equal neither input: (1, 5, 2) and (3, 4, 2) give (1,
  // 4, 2).
  static constexpr FPVector3 Min(FPVector3 a, FPVector3 b) {
    return {FPMath::Min(a.X, b.X), FPMath::Min(a.Y, b.Y), FPMath::Min(a.Z, b.Z)};
  }
  static constexpr FPVector3 Max(FPVector3 a, FPVector3 b) {
    return {FPMath::Max(a.X, b.X), FPMath::Max(a.Y, b.Y), FPMath::Max(a.Z, b.Z)};
  }
  static constexpr FPVector3 Scale(FPVector3 a, FPVector3 b) { return {a.X * b.X, a.Y * b.Y, a.Z * b.Z}; }
  static constexpr FPVector3 Project(FPVector3 v, FPVector3 onNormal);
  static constexpr FPVector3 ProjectOnPlane(FPVector3 v, FPVector3 planeNormal);
  static constexpr FPVector3 Reflect(FPVector3 v, FPVector3 normal);
  // Unsigned angle in degrees, [0, 180]; 0 when either vector is zero.
  static constexpr FP Angle(FPVector3 a, FPVector3 b) {
    const FPVector3 na = a.Normalized(), nb = b.Normalized();
    if (na == FPVector3{} || nb == FPVector3{}) return FP::Zero;
    return FPMath::Rad2Deg(FPMath::Acos(Dot(na, nb)));
  }
  // Angle from a to b seen around axis, degrees in (-180, 180].
  static constexpr FP SignedAngle(FPVector3 a, FPVector3 b, FPVector3 axis) {
    const FP angle = Angle(a, b);
    // The axis supplies only the sign and need not be unit length; a and b are not projected onto
    // the plane around it. Opposite vectors have a zero cross product and so give +180.
    return Dot(axis, Cross(a, b)) < FP::Zero ? -angle : angle;
  }
};

constexpr FPVector3 operator+(FPVector3 a, FPVector3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
constexpr FPVector3 operator-(FPVector3 a, FPVector3 b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
constexpr FPVector3 operator*(FPVector3 a, FP s) { return {a.X * s, a.Y * s, a.Z * s}; }
constexpr FPVector3 operator*(FP s, FPVector3 a) { return {a.X * s, a.Y * s, a.Z * s}; }
constexpr FPVector3 operator*(FPVector3 a, int32_t s) { return {a.X * s, a.Y * s, a.Z * s}; }
constexpr FPVector3 operator/(FPVector3 a, FP s) { return {a.X / s, a.Y / s, a.Z / s}; }
constexpr FPVector3 operator/(FPVector3 a, int32_t s) { return {a.X / s, a.Y / s, a.Z / s}; }

constexpr FP FPVector3::Distance(FPVector3 a, FPVector3 b) { return (a - b).Magnitude(); }
// Avoids the root, so a range check can compare it with the squared range.
constexpr FP FPVector3::DistanceSquared(FPVector3 a, FPVector3 b) { return (a - b).SqrMagnitude(); }
constexpr FPVector3 FPVector3::Lerp(FPVector3 a, FPVector3 b, FP t) {
  return LerpUnclamped(a, b, FPMath::Clamp01(t));
}
constexpr FPVector3 FPVector3::LerpUnclamped(FPVector3 a, FPVector3 b, FP t) { return a + (b - a) * t; }
constexpr FPVector3 FPVector3::MoveTowards(FPVector3 current, FPVector3 target, FP maxDistance) {
  const FPVector3 d = target - current;
  const FP len = d.Magnitude();
  // Within reach the result is target itself, so repeated steps settle exactly. Otherwise, from
  // zero to (10, 0, 0) with maxDistance 4, d / len is (1, 0, 0) and the step ends at (4, 0, 0).
  if (len <= maxDistance || len == FP::Zero) return target;
  return current + d / len * maxDistance;
}
constexpr FPVector3 FPVector3::ClampMagnitude(FPVector3 v, FP maxLength) {
  if (v.Magnitude() > maxLength) return v.Normalized() * maxLength;
  return v;
}
constexpr FPVector3 FPVector3::Project(FPVector3 v, FPVector3 onNormal) {
  const FP sq = Dot(onNormal, onNormal);
  // A normal whose squared length comes out as zero has no usable direction; the zero result makes
  // ProjectOnPlane return v unchanged.
  if (sq == FP::Zero) return FPVector3{};
  // Dividing by the squared length cancels the normal's own length: (3, 4, 0) on (2, 0, 0) gives 6
  // / 4 = 1.5, and so (3, 0, 0).
  return onNormal * (Dot(v, onNormal) / sq);
}
constexpr FPVector3 FPVector3::ProjectOnPlane(FPVector3 v, FPVector3 planeNormal) {
  return v - Project(v, planeNormal);
}
// The normal must have length one, since nothing divides by its length here: (1, -1, 0) off Up
// gives (1, 1, 0), but a normal of (0, 2, 0) would give (1, 7, 0). Negating the normal changes
// nothing.
constexpr FPVector3 FPVector3::Reflect(FPVector3 v, FPVector3 normal) {
  return v - normal * (Dot(v, normal) * 2);
}

inline constexpr FPVector3 FPVector3::Zero{};
inline constexpr FPVector3 FPVector3::One{FP::One, FP::One, FP::One};
inline constexpr FPVector3 FPVector3::Up{FP::Zero, FP::One, FP::Zero};
inline constexpr FPVector3 FPVector3::Down{FP::Zero, FP::MinusOne, FP::Zero};
inline constexpr FPVector3 FPVector3::Left{FP::MinusOne, FP::Zero, FP::Zero};
inline constexpr FPVector3 FPVector3::Right{FP::One, FP::Zero, FP::Zero};
inline constexpr FPVector3 FPVector3::Forward{FP::Zero, FP::Zero, FP::One};
inline constexpr FPVector3 FPVector3::Back{FP::Zero, FP::Zero, FP::MinusOne};

}  // namespace Simkit
