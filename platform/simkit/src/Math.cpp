/*
 * Converts fixed-point numbers to and from text, and builds, blends and reads rotations held as
 * quaternions. Raw values have 16 fractional bits, so 65536 stands for 1. Many results pass
 * through Normalized, which takes out the rounding error that fixed-point products leave behind.
 * Degenerate input, such as a zero axis or direction, mostly gives Identity instead of a division
 * by zero.
 */
#include <string>

#include "simkit/Math.h"

namespace Simkit {

FP FP::FromString(std::string_view text) {
  int64_t raw = 0;
  if (!Detail::ParseDecimal(text, raw))
    throw FormatError("Invalid fixed-point number: \"" + std::string(text) + "\"");
  return FP{raw};
}

std::string FP::ToString() const {
  const bool neg = RawValue < 0;
  // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit the
  // signed type.
  const uint64_t mag = neg ? 0 - static_cast<uint64_t>(RawValue) : static_cast<uint64_t>(RawValue);
  // The shortest decimal text (at most five fractional digits) that reads back as this value.
  uint64_t scale = 1;
  // Tries more digits until the text parses back to the same raw value. For raw 32768, zero digits
  // round to "1", which reads back as 65536; one digit gives "0.5", which matches.
  for (int digits = 0; digits <= 5; ++digits, scale *= 10) {
    const Detail::UInt128 scaled = (static_cast<Detail::UInt128>(mag) * scale + 32768) >> 16;
    const uint64_t whole = static_cast<uint64_t>(scaled / scale);
    std::string frac = std::to_string(static_cast<uint64_t>(scaled % scale));
    std::string s = neg && scaled != 0 ? "-" : "";
    s += std::to_string(whole);
    if (digits > 0) {
      // Leading zeros of the fraction are lost in the number: scaled 105 at scale 100 leaves "5",
      // which must become "05" to print 1.05.
      frac.insert(0, static_cast<size_t>(digits) - frac.size(), '0');
      s += "." + frac;
    }
    int64_t raw = 0;
    if (digits == 5 || (Detail::ParseDecimal(s, raw) && raw == RawValue)) return s;
  }
  return {};
}

FPQuaternion FPQuaternion::Normalized() const {
  const Detail::Int128 x = X.RawValue, y = Y.RawValue, z = Z.RawValue, w = W.RawValue;
  const Detail::UInt128 sq = static_cast<Detail::UInt128>(x * x) + static_cast<Detail::UInt128>(y * y) +
                             static_cast<Detail::UInt128>(z * z) + static_cast<Detail::UInt128>(w * w);
  // A unit rotation divides by exactly one: itself.
  if (sq == (Detail::UInt128{1} << 32)) return *this;
  // The squares of raw values carry 32 fractional bits, so their integer root is the magnitude as
  // a raw value with 16. The 128-bit sums keep bits that FP products would round away.
  const int64_t m = static_cast<int64_t>(Detail::ISqrt128(sq));
  if (m == 0) return Identity;
  if (m == FP::RawOne) return *this;
  const FP l = FP::FromRaw(m);
  return {X / l, Y / l, Z / l, W / l};
}

FPQuaternion FPQuaternion::Inverse() const {
  const FP sq = SqrMagnitude();
  if (sq == FP::Zero) return Identity;
  if (sq == FP::One) return Conjugate();
  return {-X / sq, -Y / sq, -Z / sq, W / sq};
}

FPQuaternion FPQuaternion::AngleAxis(FP degrees, FPVector3 axis) {
  const FPVector3 n = axis.Normalized();
  if (n == FPVector3::Zero) return Identity;
  const FP half = degrees / 2;
  const FP s = FPMath::SinDeg(half), c = FPMath::CosDeg(half);
  return {n.X * s, n.Y * s, n.Z * s, c};
}

// A turn by no angle is exactly the identity, and a product with the identity is exactly the
// other factor, so such factors are left out (most turns are about one axis).
static_assert(FPMath::SinDeg(FP::Zero) == FP::Zero && FPMath::CosDeg(FP::Zero) == FP::One);

FPQuaternion FPQuaternion::Euler(FP x, FP y, FP z) {
  const FP hx = x / 2, hy = y / 2, hz = z / 2;
  FPQuaternion q = Identity;
  bool any = false;
  // The factors multiply in the order y, x, z, the order EulerAngles takes apart. The first one is
  // stored as it is.
  auto turn = [&](const FPQuaternion& factor) {
    q = any ? q * factor : factor;
    any = true;
  };
  if (y != FP::Zero) turn({FP::Zero, FPMath::SinDeg(hy), FP::Zero, FPMath::CosDeg(hy)});
  if (x != FP::Zero) turn({FPMath::SinDeg(hx), FP::Zero, FP::Zero, FPMath::CosDeg(hx)});
  if (z != FP::Zero) turn({FP::Zero, FP::Zero, FPMath::SinDeg(hz), FPMath::CosDeg(hz)});
  return q;
}

namespace {
FPQuaternion FromBasis(FPVector3 right, FPVector3 up, FPVector3 fwd) {
  // Rotation matrix with columns right, up, forward.
  const FP m00 = right.X, m01 = up.X, m02 = fwd.X;
  const FP m10 = right.Y, m11 = up.Y, m12 = fwd.Y;
  const FP m20 = right.Z, m21 = up.Z, m22 = fwd.Z;
  const FP trace = m00 + m11 + m22;
  FPQuaternion q;
  // Each branch divides by four times the largest quaternion part, which keeps s away from zero.
  // For the identity the trace is 3, s is 4 and W is 1. The other branches clamp the radicand,
  // since rounding can push it below zero.
  if (trace > FP::Zero) {
    const FP s = FPMath::Sqrt(trace + FP::One) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, s / 4};
  } else if (m00 > m11 && m00 > m22) {
    const FP s = FPMath::Sqrt(FPMath::Max(FP::Zero, FP::One + m00 - m11 - m22)) * 2;
    if (s == FP::Zero) return FPQuaternion::Identity;
    q = {s / 4, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const FP s = FPMath::Sqrt(FPMath::Max(FP::Zero, FP::One + m11 - m00 - m22)) * 2;
    if (s == FP::Zero) return FPQuaternion::Identity;
    q = {(m01 + m10) / s, s / 4, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const FP s = FPMath::Sqrt(FPMath::Max(FP::Zero, FP::One + m22 - m00 - m11)) * 2;
    if (s == FP::Zero) return FPQuaternion::Identity;
    q = {(m02 + m20) / s, (m12 + m21) / s, s / 4, (m10 - m01) / s};
  }
  return q.Normalized();
}

// Degrees wrapped into [0, 360).
FP Wrap360(FP d) { return FPMath::Repeat(d, FP::FromInt(360)); }
}  // namespace

FPQuaternion FPQuaternion::LookRotation(FPVector3 forward, FPVector3 up) {
  const FPVector3 f = forward.Normalized();
  if (f == FPVector3::Zero) return Identity;
  FPVector3 r = FPVector3::Cross(up, f).Normalized();
  // A cross product of nearly parallel vectors is too short to normalize well, so a length under
  // one half counts as a failure too.
  if (r == FPVector3::Zero || r.Magnitude() < FP::Half) {
    // up parallel to forward: use another reference axis.
    const FPVector3 alt = FPMath::Abs(f.Y) < FP::FromRaw(58982) ? FPVector3::Up : FPVector3::Forward;
    r = FPVector3::Cross(alt, f).Normalized();
    if (r == FPVector3::Zero) r = FPVector3::Right;
  }
  // The up axis is computed anew because the given one need not be perpendicular to forward.
  const FPVector3 u = FPVector3::Cross(f, r);
  return FromBasis(r, u, f);
}

FPQuaternion FPQuaternion::FromToRotation(FPVector3 from, FPVector3 to) {
  const FPVector3 a = from.Normalized(), b = to.Normalized();
  if (a == FPVector3::Zero || b == FPVector3::Zero) return Identity;
  const FP d = FPVector3::Dot(a, b);
  if (d <= FP::FromRaw(-65470)) {
    // Opposite: half turn about any axis perpendicular to a.
    FPVector3 axis = FPVector3::Cross(FPVector3::Right, a);
    // The cross product with Right vanishes when a lies along the X axis, and then Up serves
    // instead.
    if (axis.SqrMagnitude() < FP::FromRaw(66)) axis = FPVector3::Cross(FPVector3::Up, a);
    axis = axis.Normalized();
    return {axis.X, axis.Y, axis.Z, FP::Zero};
  }
  const FPVector3 c = FPVector3::Cross(a, b);
  // This gives the half angle without trigonometry: for perpendicular vectors d is 0 and the cross
  // product has length 1, so W and the vector part are equal, a turn of 90 degrees.
  return FPQuaternion{c.X, c.Y, c.Z, FP::One + d}.Normalized();
}

FP FPQuaternion::Angle(FPQuaternion a, FPQuaternion b) {
  // A quaternion and its negative are the same rotation, hence the absolute value. The cap at one
  // keeps rounding from taking Acos out of its domain.
  const FP d = FPMath::Min(FPMath::Abs(Dot(a, b)), FP::One);
  return FPMath::Rad2Deg(FPMath::Acos(d)) * 2;
}

FPQuaternion FPQuaternion::RotateTowards(FPQuaternion from, FPQuaternion to, FP maxDegrees) {
  const FP angle = Angle(from, to);
  if (angle == FP::Zero || angle <= maxDegrees) return to;
  // With 90 degrees between the two and a limit of 30, the fraction is one third. A negative limit
  // clamps to zero and does not turn away from the target.
  return SlerpUnclamped(from, to, FPMath::Clamp01(maxDegrees / angle));
}

FPQuaternion FPQuaternion::Lerp(FPQuaternion a, FPQuaternion b, FP t) {
  t = FPMath::Clamp01(t);
  if (Dot(a, b) < FP::Zero) b = {-b.X, -b.Y, -b.Z, -b.W};
  return FPQuaternion{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t,
                      a.W + (b.W - a.W) * t}
      .Normalized();
}

FPQuaternion FPQuaternion::Slerp(FPQuaternion a, FPQuaternion b, FP t) {
  return SlerpUnclamped(a, b, FPMath::Clamp01(t));
}

FPQuaternion FPQuaternion::SlerpUnclamped(FPQuaternion a, FPQuaternion b, FP t) {
  FP d = Dot(a, b);
  // Negating one side keeps its rotation but makes the blend take the shorter arc.
  if (d < FP::Zero) {
    b = {-b.X, -b.Y, -b.Z, -b.W};
    d = -d;
  }
  // Close to parallel, the sine that divides the weights below nears zero, so a normalized linear
  // blend takes over.
  if (d > FP::FromRaw(65500)) {
    return FPQuaternion{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t,
                        a.W + (b.W - a.W) * t}
        .Normalized();
  }
  const FP theta = FPMath::Acos(d);
  const FP s = FPMath::Sin(theta);
  const FP wa = FPMath::Sin((FP::One - t) * theta) / s;
  const FP wb = FPMath::Sin(t * theta) / s;
  return FPQuaternion{a.X * wa + b.X * wb, a.Y * wa + b.Y * wb, a.Z * wa + b.Z * wb, a.W * wa + b.W * wb}
      .Normalized();
}

FPVector3 FPQuaternion::EulerAngles() const {
  const FPQuaternion q = Normalized();
  const FP m12 = (q.Y * q.Z - q.W * q.X) * 2;
  const FP sx = FPMath::Clamp(-m12, FP::MinusOne, FP::One);
  FP x, y, z;
  if (FPMath::Abs(sx) >= FP::FromRaw(65535)) {
    // Gimbal lock: fold roll into yaw.
    x = sx > FP::Zero ? FP::FromInt(90) : FP::FromInt(-90);
    // At 90 degrees of pitch yaw and roll turn about the same axis and just their difference can
    // be read, so it all goes into yaw.
    const FP m00 = FP::One - (q.Y * q.Y + q.Z * q.Z) * 2;
    const FP m20 = (q.X * q.Z - q.W * q.Y) * 2;
    y = FPMath::Rad2Deg(FPMath::Atan2(-m20, m00));
    z = FP::Zero;
  } else {
    x = FPMath::Rad2Deg(FPMath::Asin(sx));
    const FP m02 = (q.X * q.Z + q.W * q.Y) * 2;
    const FP m22 = FP::One - (q.X * q.X + q.Y * q.Y) * 2;
    y = FPMath::Rad2Deg(FPMath::Atan2(m02, m22));
    const FP m10 = (q.X * q.Y + q.W * q.Z) * 2;
    const FP m11 = FP::One - (q.X * q.X + q.Z * q.Z) * 2;
    z = FPMath::Rad2Deg(FPMath::Atan2(m10, m11));
  }
  return {Wrap360(x), Wrap360(y), Wrap360(z)};
}

FP FPQuaternion::Yaw() const {
  const FPVector3 f = Rotate(FPVector3::Forward);
  // A forward axis pointing straight up or down has no heading, so the yaw comes from the Euler
  // angles.
  if (f.X == FP::Zero && f.Z == FP::Zero) return Wrap360(EulerAngles().Y);
  return Wrap360(FPMath::Rad2Deg(FPMath::Atan2(f.X, f.Z)));
}

}  // namespace Simkit
