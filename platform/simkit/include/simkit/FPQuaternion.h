#pragma once
// Rotations. Euler angles are degrees applied in the order z, then x, then y
// (q = yaw(y) * pitch(x) * roll(z)); extracted Euler angles and Yaw are in [0, 360).
#include "simkit/FPVector3.h"

namespace Simkit {

struct FPQuaternion {
  FP X, Y, Z, W;

  static const FPQuaternion Identity;

  friend constexpr bool operator==(FPQuaternion, FPQuaternion) = default;

  static constexpr FP Dot(FPQuaternion a, FPQuaternion b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W;
  }
  constexpr FPQuaternion Conjugate() const { return {-X, -Y, -Z, W}; }
  constexpr FP SqrMagnitude() const { return Dot(*this, *this); }
  // A zero quaternion normalises to the identity.
  FPQuaternion Normalized() const;
  // Inverse rotation (conjugate divided by the squared length); the identity for zero.
  FPQuaternion Inverse() const;

  // Rotation by angle degrees around axis (normalised here; a zero axis gives the identity).
  static FPQuaternion AngleAxis(FP degrees, FPVector3 axis);
  static FPQuaternion Euler(FP x, FP y, FP z);
  static FPQuaternion Euler(FPVector3 degrees) { return Euler(degrees.X, degrees.Y, degrees.Z); }
  // Rotation about the vertical axis.
  static FPQuaternion FromYaw(FP degrees) { return AngleAxis(degrees, FPVector3::Up); }
  // Forward along z maps to forward; a zero forward gives the identity; an up parallel to
  // forward falls back to another reference axis.
  static FPQuaternion LookRotation(FPVector3 forward, FPVector3 up = FPVector3::Up);
  // Shortest rotation turning from onto to; opposite vectors turn 180 degrees around an
  // axis perpendicular to from.
  static FPQuaternion FromToRotation(FPVector3 from, FPVector3 to);
  // Turns from towards to by at most maxDegrees.
  static FPQuaternion RotateTowards(FPQuaternion from, FPQuaternion to, FP maxDegrees);
  // t clamped to [0, 1]; takes the short way round.
  static FPQuaternion Slerp(FPQuaternion a, FPQuaternion b, FP t);
  static FPQuaternion SlerpUnclamped(FPQuaternion a, FPQuaternion b, FP t);
  static FPQuaternion Lerp(FPQuaternion a, FPQuaternion b, FP t);
  // Angle between two rotations in degrees, [0, 180].
  static FP Angle(FPQuaternion a, FPQuaternion b);

  // Euler angles (x, y, z) in degrees, each in [0, 360), inverse of Euler().
  FPVector3 EulerAngles() const;
  // Heading of the rotated forward vector about the vertical axis, degrees in [0, 360).
  FP Yaw() const;

  constexpr FPVector3 Rotate(FPVector3 v) const {
    // A turn about y alone (characters, most of the map's pieces): the terms of x and z are
    // products with zero, exactly zero, so only the others are worked out (the same result).
    if (X == FP::Zero && Z == FP::Zero) {
      const FP tx = (Y * v.Z) * 2, tz = (FP::Zero - Y * v.X) * 2;
      return {v.X + tx * W + Y * tz, v.Y, v.Z + tz * W - Y * tx};
    }
    const FPVector3 q{X, Y, Z};
    const FPVector3 t = FPVector3::Cross(q, v) * 2;
    return v + t * W + FPVector3::Cross(q, t);
  }
};

constexpr FPQuaternion operator*(FPQuaternion a, FPQuaternion b) {
  // Two turns about y alone: every term with an x or z is a product with zero, exactly zero.
  if (a.X == FP::Zero && a.Z == FP::Zero && b.X == FP::Zero && b.Z == FP::Zero)
    return {FP::Zero, a.W * b.Y + a.Y * b.W, FP::Zero, a.W * b.W - a.Y * b.Y};
  return {a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y, a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,
          a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W, a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z};
}
constexpr FPVector3 operator*(FPQuaternion q, FPVector3 v) { return q.Rotate(v); }

inline constexpr FPQuaternion FPQuaternion::Identity{FP::Zero, FP::Zero, FP::Zero, FP::One};

// Row-major 3x3 matrix, used for rotation and inertia work.
struct FPMatrix3x3 {
  FP M00, M01, M02, M10, M11, M12, M20, M21, M22;

  static const FPMatrix3x3 Identity;
  friend constexpr bool operator==(const FPMatrix3x3&, const FPMatrix3x3&) = default;

  static constexpr FPMatrix3x3 FromQuaternion(FPQuaternion q) {
    const FP xx = q.X * q.X, yy = q.Y * q.Y, zz = q.Z * q.Z, xy = q.X * q.Y, xz = q.X * q.Z, yz = q.Y * q.Z,
             wx = q.W * q.X, wy = q.W * q.Y, wz = q.W * q.Z;
    return {FP::One - (yy + zz) * 2, (xy - wz) * 2,           (xz + wy) * 2,
            (xy + wz) * 2,           FP::One - (xx + zz) * 2, (yz - wx) * 2,
            (xz - wy) * 2,           (yz + wx) * 2,           FP::One - (xx + yy) * 2};
  }
  static constexpr FPMatrix3x3 Diagonal(FPVector3 d) {
    return {d.X, FP::Zero, FP::Zero, FP::Zero, d.Y, FP::Zero, FP::Zero, FP::Zero, d.Z};
  }
  constexpr FPMatrix3x3 Transposed() const { return {M00, M10, M20, M01, M11, M21, M02, M12, M22}; }
  constexpr FP Determinant() const {
    return M00 * (M11 * M22 - M12 * M21) - M01 * (M10 * M22 - M12 * M20) + M02 * (M10 * M21 - M11 * M20);
  }
  constexpr FPVector3 Row(int i) const {
    return i == 0 ? FPVector3{M00, M01, M02} : i == 1 ? FPVector3{M10, M11, M12} : FPVector3{M20, M21, M22};
  }
  constexpr FPVector3 Column(int i) const {
    return i == 0 ? FPVector3{M00, M10, M20} : i == 1 ? FPVector3{M01, M11, M21} : FPVector3{M02, M12, M22};
  }
};

constexpr FPVector3 operator*(const FPMatrix3x3& m, FPVector3 v) {
  return {m.M00 * v.X + m.M01 * v.Y + m.M02 * v.Z, m.M10 * v.X + m.M11 * v.Y + m.M12 * v.Z,
          m.M20 * v.X + m.M21 * v.Y + m.M22 * v.Z};
}
constexpr FPMatrix3x3 operator*(const FPMatrix3x3& a, const FPMatrix3x3& b) {
  const FPVector3 c0 = a * b.Column(0), c1 = a * b.Column(1), c2 = a * b.Column(2);
  return {c0.X, c1.X, c2.X, c0.Y, c1.Y, c2.Y, c0.Z, c1.Z, c2.Z};
}
inline constexpr FPMatrix3x3 FPMatrix3x3::Identity{FP::One,  FP::Zero, FP::Zero, FP::Zero, FP::One,
                                                   FP::Zero, FP::Zero, FP::Zero, FP::One};

// Position and rotation of an entity in the world.
struct Transform3D {
  FPVector3 Position;
  FPQuaternion Rotation = FPQuaternion::Identity;

  friend constexpr bool operator==(const Transform3D&, const Transform3D&) = default;

  static constexpr Transform3D Create(FPVector3 position, FPQuaternion rotation = FPQuaternion::Identity) {
    return {position, rotation};
  }
  constexpr FPVector3 Forward() const { return Rotation * FPVector3::Forward; }
  constexpr FPVector3 Right() const { return Rotation * FPVector3::Right; }
  constexpr FPVector3 Up() const { return Rotation * FPVector3::Up; }
  constexpr FPVector3 TransformPoint(FPVector3 p) const { return Position + Rotation * p; }
  constexpr FPVector3 TransformDirection(FPVector3 d) const { return Rotation * d; }
  constexpr FPVector3 InverseTransformPoint(FPVector3 p) const {
    return Rotation.Conjugate() * (p - Position);
  }
  constexpr FPVector3 InverseTransformDirection(FPVector3 d) const { return Rotation.Conjugate() * d; }
};

}  // namespace Simkit
