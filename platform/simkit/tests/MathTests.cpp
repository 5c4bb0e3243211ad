/*
 * Pins down the fixed-point type and the maths built on it, where a value is a 64-bit raw count of
 * 1/65536. Exact rules such as rounding, truncation, wrapping and parsing are checked against
 * tables of raw values, while trigonometry and rotations are compared with long double results or
 * given a small tolerance in raw units. Shortcuts in the arithmetic, such as 64-bit products and
 * yaw-only rotations, are held to the exact bits of the full formulas. The short helpers at the
 * top convert between raw counts, whole numbers and long double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "simkit/Math.h"

using namespace Simkit;

namespace {
FP R(int64_t raw) { return FP::FromRaw(raw); }
FP I(int64_t v) { return FP::FromInt(v); }
long double ToLd(FP v) { return static_cast<long double>(v.RawValue) / 65536.0L; }
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
int64_t NearestRaw(long double v) { return static_cast<int64_t>(std::llround(v * 65536.0L)); }
}  // namespace

TEST(FPArithmetic, ProductsRoundToNearestOnBothHalves) {
  struct Case {
    int64_t a, b, expected;
  };
  // A product is (a * b + 32768) >> 16 with an arithmetic shift. For {-1, 32769} that is -32769 +
  // 32768 = -1, and -1 >> 16 stays -1; for {-1, 32768} the sum is 0, hence 0.
  const Case cases[] = {
      {65536, 65536, 65536},     // 1 * 1
      {98304, 98304, 147456},    // 1.5 * 1.5 = 2.25
      {-98304, 98304, -147456},  // -1.5 * 1.5
      {1, 32768, 1},             // 0.5 raw rounds up (+0x8000 >> 16)
      {-1, 32768, 0},            // -0.5 raw rounds toward +inf
      {1, 32767, 0},
      {-1, 32769, -1},
      {3, 21845, 1},  // 65535/65536 -> 1
      {-3, 21845, -1},
      {6554, 655360, 65540},                                   // 0.1 * 10 (0.1 is slightly above)
      {int64_t{1} << 40, int64_t{1} << 30, int64_t{1} << 54},  // needs the 128-bit intermediate
  };
  for (const Case& c : cases) EXPECT_EQ((R(c.a) * R(c.b)).RawValue, c.expected) << c.a << " * " << c.b;
}

// Products take a 64-bit path when they fit; they must round exactly as the 128-bit rule does,
// on both sides of where the product or its rounding stops fitting.
TEST(FPArithmetic, ProductsRoundAsThroughWideIntegers) {
  // The reference keeps the whole product in 128 bits and cuts to 64 only after the shift, so
  // results too large for an FP wrap here as well.
  auto wide = [](int64_t a, int64_t b) {
    return static_cast<int64_t>((static_cast<Simkit::Detail::Int128>(a) * b + 32768) >> 16);
  };
  const int64_t big = INT64_MAX - 32768;  // the largest product whose rounding still fits
  // The entries straddle the limits: big + 32768 is exactly INT64_MAX and big + 1 passes it,
  // 3037000499 squared fits in 64 bits and 3037000500 squared does not, and 2^32 * 2^31 overflows
  // while its negative is just INT64_MIN.
  const int64_t cases[][2] = {{1, 32768},
                              {-1, 32768},
                              {1, 32767},
                              {-1, 32767},
                              {3, 32768},
                              {-3, 32768},
                              {65536, -65536},
                              {-98304, 98304},
                              {big, 1},
                              {big + 1, 1},
                              {INT64_MAX, 1},
                              {INT64_MIN, 1},
                              {INT64_MIN, -1},
                              {INT64_MAX, -1},
                              {INT64_MAX, 2},
                              {INT64_MIN, 2},
                              {3037000499, 3037000499},
                              {3037000500, 3037000500},
                              {-3037000500, 3037000500},
                              {int64_t{1} << 32, int64_t{1} << 31},
                              {int64_t{1} << 32, -(int64_t{1} << 31)},
                              {INT64_MAX, INT64_MAX},
                              {INT64_MIN, INT64_MIN}};
  for (const auto& c : cases) {
    EXPECT_EQ((FP::FromRaw(c[0]) * FP::FromRaw(c[1])).RawValue, wide(c[0], c[1])) << c[0] << " * " << c[1];
    EXPECT_EQ((FP::FromRaw(c[1]) * FP::FromRaw(c[0])).RawValue, wide(c[1], c[0])) << c[1] << " * " << c[0];
  }
  static_assert((FP::FromRaw(INT64_MAX) * FP::FromRaw(2)).RawValue ==
                int64_t{1} << 48);  // the wide path in constant evaluation
}

TEST(FPArithmetic, QuotientsTruncateTowardZero) {
  struct Case {
    int64_t a, b, expected;
  };
  // The raw quotient is (a << 16) / b with the remainder dropped: 2^32 / 196608 is 21845.33, so
  // 21845, and the negative case gives -21845 where a floor would give -21846.
  const Case cases[] = {
      {65536, 196608, 21845},    // 1 / 3
      {-65536, 196608, -21845},  // -1 / 3 truncates toward zero
      {65536, -196608, -21845},
      {-65536, -196608, 21845},
      {1, 131072, 0},  // 1 raw / 2
      {-1, 131072, 0},
      {int64_t{1} << 50, 65536 * 2, int64_t{1} << 49},  // a << 16 needs 128 bits
      {-(int64_t{1} << 50), 65536 * 2, -(int64_t{1} << 49)},
  };
  for (const Case& c : cases) EXPECT_EQ((R(c.a) / R(c.b)).RawValue, c.expected) << c.a << " / " << c.b;
  EXPECT_EQ((I(7) / int64_t{2}).RawValue, 7 * 65536 / 2);
  EXPECT_EQ((R(-7) / 2).RawValue, -3);                 // FP / int truncates
  EXPECT_EQ((R(-7) * 3).RawValue, -21);                // FP * int exact
  EXPECT_EQ((I(-7) % I(3)).RawValue, -I(1).RawValue);  // sign of the dividend
}

TEST(FPArithmetic, DivisionByZeroRaisesAndOverflowWraps) {
  EXPECT_THROW((void)(FP::One / FP::Zero), DivideByZeroError);
  EXPECT_THROW((void)(FP::One / 0), DivideByZeroError);
  EXPECT_THROW((void)(FP::One % FP::Zero), DivideByZeroError);
  EXPECT_THROW((void)(Int2{1, 1} / 0), DivideByZeroError);
  // Wrapping, never undefined behaviour (the sanitizer build checks it).
  EXPECT_EQ((FP::MaxValue + FP::Epsilon), FP::MinValue);
  EXPECT_EQ((-FP::MinValue), FP::MinValue);
  EXPECT_EQ((FP::MinValue / FP::FromRaw(-1)).RawValue, 0);  // 2^79 wrapped to 64 bits
  // Dividing INT64_MIN by -1 is undefined for a plain C++ int64_t, and so is the remainder below;
  // both need handling of their own to reach the wrapped results expected here.
  EXPECT_EQ((FP::MinValue / int64_t{-1}).RawValue, INT64_MIN);
  EXPECT_EQ((FP::MinValue % FP::FromRaw(-1)).RawValue, 0);
  (void)(FP::MaxValue * FP::MaxValue);
  (void)(FP::MaxValue * int64_t{3});
}

TEST(FPArithmetic, RoundFloorCeilingOfNegatives) {
  struct Case {
    const char* text;
    int32_t round, floor, ceil;
  };
  // Rounding is floor(v + 0.5), so ties go up on both sides of zero: -1.5 gives -1 and 2.5 gives
  // 3, while -1.75 + 0.5 = -1.25 gives -2.
  const Case cases[] = {
      {"-1.5", -1, -2, -1}, {"-1.25", -1, -2, -1}, {"-1.75", -2, -2, -1}, {"-2", -2, -2, -2},
      {"-0.5", 0, -1, 0},   {"1.5", 2, 1, 2},      {"2.5", 3, 2, 3},      {"0.25", 0, 0, 1},
  };
  for (const Case& c : cases) {
    const FP v = FP::FromString(c.text);
    EXPECT_EQ(FPMath::RoundToInt(v), c.round) << c.text;
    EXPECT_EQ(FPMath::FloorToInt(v), c.floor) << c.text;
    EXPECT_EQ(FPMath::CeilToInt(v), c.ceil) << c.text;
  }
}

TEST(FPArithmetic, DecimalTextBecomesNearestRaw) {
  struct Case {
    const char* text;
    int64_t raw;
  };
  // Text is scaled by 65536 and rounded: 0.1 is 6553.6 raw, so 6554, and 0.000007 is 0.46 raw, so
  // 0. Half a raw unit is exactly 0.00000762939453125; the entry before it stops a few digits
  // short and falls below the tie.
  const Case cases[] = {
      {"0.1", 6554},         {"-0.1", -6554},        {"1", 65536},
      {"0.5", 32768},        {"3.14159", 205887},    {"0.00001", 1},
      {"0.000007", 0},       {"0.0000076293945", 0}, {"0.00000762939453125", 1},  // exact tie rounds away
      {"1e-1", 6554},        {"2.5E2", 250 * 65536}, {"+7", 7 * 65536},
      {"100.", 100 * 65536}, {".5", 32768},          {"0.10000000000000000000000000001", 6554},
  };
  for (const Case& c : cases) EXPECT_EQ(FP::FromString(c.text).RawValue, c.raw) << c.text;
  // Parsing must use up the whole text, so a trailing space or a bare exponent is refused. The
  // digit separator belongs to literals only: 1'000.5_fp compiles below, but the string form
  // throws.
  for (const char* bad : {"", "-", "1.2.3", "abc", "1e", "0x10", "1 ", "99999999999999999999", "1'000"})
    EXPECT_THROW(FP::FromString(bad), FormatError) << bad;
  using namespace Simkit::FPLiterals;
  static_assert((0.1_fp).RawValue == 6554);
  static_assert((1.5_fp * 2.0_fp).RawValue == 3 * 65536);
  static_assert((1'000.5_fp).RawValue == 1000 * 65536 + 32768);
  EXPECT_EQ((-0.1_fp).RawValue, -6554);
  EXPECT_EQ(FP::FromRaw(6554).ToString(), "0.1");
  EXPECT_EQ(FP::FromString("-2.25").ToString(), "-2.25");
  // The printed text is short rather than exact: raw 6554 is 0.100006103515625 and prints as 0.1.
  // What has to hold is that parsing returns the same raw value, checked here to a little past 1.0
  // on both sides.
  for (int64_t raw = -70000; raw < 70000; raw += 13)
    EXPECT_EQ(FP::FromString(FP::FromRaw(raw).ToString()).RawValue, raw);
}

TEST(FPMathTests, SqrtOfSquaresAndLimits) {
  for (int64_t v : {0, 1, 2, 3, 10, 255, 1000, 46340, 1 << 20})
    EXPECT_EQ(FPMath::Sqrt(I(v) * I(v)), I(v)) << v;
  EXPECT_EQ(FPMath::Sqrt(FP::Epsilon).RawValue, 256);              // sqrt(2^-16) = 2^-8
  EXPECT_EQ(FPMath::Sqrt(FP::MaxValue).RawValue, 777472127993LL);  // floor(sqrt((2^63-1) * 2^16))
  // The raw root is floor(sqrt(raw * 2^16)): for 2 that is 92681.9, cut to 92681 instead of
  // rounded up.
  EXPECT_EQ(FPMath::Sqrt(I(2)).RawValue, 92681);
  EXPECT_THROW(FPMath::Sqrt(-FP::Epsilon), ArgumentOutOfRangeError);
  // Exact floor over a sweep: r^2 <= x * 2^16 < (r + 1)^2.
  for (int64_t raw = 1; raw < (int64_t{1} << 56); raw = raw * 3 + 7) {
    const auto r = static_cast<Detail::UInt128>(FPMath::Sqrt(R(raw)).RawValue);
    const Detail::UInt128 n = static_cast<Detail::UInt128>(raw) << 16;
    EXPECT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << raw;
  }
}

TEST(FPMathTests, SinCosAtMultiplesOf90DegreesAreExact) {
  const int64_t expectSin[] = {0, 1, 0, -1, 0, 1, 0, -1, 0};
  for (int k = -4; k <= 4; ++k) {
    const FP deg = I(90 * k);
    // Adding 8 keeps the index non-negative for k = -4, and 9 is one quarter turn further, because
    // cos(x) = sin(x + 90). For k = -1 this picks -1 for the sine and 0 for the cosine.
    EXPECT_EQ(FPMath::SinDeg(deg), I(expectSin[(k + 8) % 4])) << k;
    EXPECT_EQ(FPMath::CosDeg(deg), I(expectSin[(k + 9) % 4])) << k;
  }
  EXPECT_EQ(FPMath::Sin(FP::Zero), FP::Zero);
  EXPECT_EQ(FPMath::Sin(FP::PiHalf), FP::One);
  EXPECT_EQ(FPMath::Cos(FP::Pi), FP::MinusOne);
  // FP::Pi lies slightly below pi, so the true sine here is about 0.42 raw, which rounds to zero.
  EXPECT_EQ(FPMath::Sin(FP::Pi), FP::Zero);
}

TEST(FPMathTests, SinCosAccuracyAgainstLongDouble) {
  int64_t worstSin = 0, worstCos = 0, worstDeg = 0;
  // The same raw numbers serve as radians and as degrees: 30 radians is more than four turns each
  // way, 30 degrees only a small arc. The odd step keeps the fraction bits changing.
  for (int64_t raw = -30 * 65536; raw <= 30 * 65536; raw += 97) {
    const long double x = ToLd(R(raw));
    worstSin = std::max(worstSin, Abs64(FPMath::Sin(R(raw)).RawValue - NearestRaw(std::sin(x))));
    worstCos = std::max(worstCos, Abs64(FPMath::Cos(R(raw)).RawValue - NearestRaw(std::cos(x))));
    const long double rad = x * 3.14159265358979323846264338327950288L / 180.0L;
    worstDeg = std::max(worstDeg, Abs64(FPMath::SinDeg(R(raw)).RawValue - NearestRaw(std::sin(rad))));
  }
  // Largest error measured: 1 raw unit (1/65536) against the nearest raw value of the true result.
  EXPECT_LE(worstSin, 1);
  EXPECT_LE(worstCos, 1);
  EXPECT_LE(worstDeg, 1);
}

TEST(FPMathTests, Atan2InAllQuadrantsAndInverseTrig) {
  struct Case {
    int y, x;
    long double expected;
  };
  const long double pi = 3.14159265358979323846264338327950288L;
  // The first column is y. On the negative x axis the answer is +pi, not -pi, and the undefined
  // origin is fixed at 0.
  const Case cases[] = {{1, 1, pi / 4},
                        {1, -1, 3 * pi / 4},
                        {-1, -1, -3 * pi / 4},
                        {-1, 1, -pi / 4},
                        {0, 1, 0},
                        {1, 0, pi / 2},
                        {0, -1, pi},
                        {-1, 0, -pi / 2},
                        {3, 4, std::atan2(3.0L, 4.0L)},
                        {-4, -3, std::atan2(-4.0L, -3.0L)},
                        {0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_LE(Abs64(FPMath::Atan2(I(c.y), I(c.x)).RawValue - NearestRaw(c.expected)), 1) << c.y << "," << c.x;
  int64_t worstAtan = 0, worstAcos = 0;
  // Neither step divides 300000, so the sweep never lands on an axis; the table above covers
  // those.
  for (int64_t y = -300000; y <= 300000; y += 7919)
    for (int64_t x = -300000; x <= 300000; x += 6007) {
      const long double e = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
      worstAtan = std::max(worstAtan, Abs64(FPMath::Atan2(R(y), R(x)).RawValue - NearestRaw(e)));
    }
  for (int64_t raw = -65536; raw <= 65536; raw += 37)
    worstAcos =
        std::max(worstAcos, Abs64(FPMath::Acos(R(raw)).RawValue - NearestRaw(std::acos(ToLd(R(raw))))));
  EXPECT_LE(worstAtan, 1);
  EXPECT_LE(worstAcos, 1);
  EXPECT_EQ(FPMath::Acos(I(2)), FPMath::Acos(FP::One));  // clamped
  EXPECT_EQ(FPMath::Acos(FP::MinusOne), FP::Pi);
  // The shortfall is scaled by 180 / pi = 57.3 and comes to about 23.8 raw, which gives the limit
  // of 24.
  EXPECT_LE(Abs64(FPMath::Rad2Deg(FP::Pi).RawValue - I(180).RawValue), 24);  // FP::Pi is 0.42 raw below pi
}

TEST(FPMathTests, AngleHelpers) {
  struct Case {
    int current, target, expected;
  };
  // Results lie above -180 and go up to 180, so a half turn in either direction is reported as
  // +180. From 720 to 45 is -675, and two full turns bring that to 45.
  for (const Case& c :
       {Case{350, 10, 20}, Case{10, 350, -20}, Case{0, 180, 180}, Case{0, -180, 180}, Case{720, 45, 45}})
    EXPECT_EQ(FPMath::DeltaAngle(I(c.current), I(c.target)), I(c.expected)) << c.current << "->" << c.target;
  EXPECT_EQ(FPMath::MoveTowardsAngle(I(350), I(10), I(5)), I(355));
  EXPECT_EQ(FPMath::MoveTowardsAngle(I(350), I(10), I(30)), I(10));
  EXPECT_EQ(FPMath::MoveTowards(I(1), I(5), I(3)), I(4));
  EXPECT_EQ(FPMath::MoveTowards(I(1), I(-5), I(10)), I(-5));
  EXPECT_EQ(FPMath::Lerp(I(0), I(10), I(2)), I(10));
  EXPECT_EQ(FPMath::LerpUnclamped(I(0), I(10), I(2)), I(20));
  EXPECT_EQ(FPMath::InverseLerp(I(2), I(2), I(5)), FP::Zero);
  EXPECT_EQ(FPMath::InverseLerp(I(0), I(4), I(1)), FP::One / 4);
  EXPECT_EQ(FPMath::Sign(I(-3)), FP::MinusOne);
  EXPECT_EQ(FPMath::Clamp01(I(-3)), FP::Zero);
}

TEST(FPVectors, NormalisationIsZeroSafeAndPrecise) {
  EXPECT_EQ(FPVector3::Zero.Normalized(), FPVector3::Zero);
  EXPECT_EQ(FPVector2::Zero.Normalized(), FPVector2::Zero);
  EXPECT_EQ((FPVector3{I(3), I(0), I(4)}).Magnitude(), I(5));
  // Tiny vector: its squared length underflows FP but the magnitude does not.
  const FPVector3 tiny{R(3), R(0), R(4)};
  EXPECT_EQ(tiny.SqrMagnitude(), FP::Zero);
  EXPECT_EQ(tiny.Magnitude().RawValue, 5);
  // Raw 3, 0, 4 has length 5, from 9 + 16 = 25. Three fifths is 39321.6 raw and four fifths is
  // 52428.8, both truncated.
  EXPECT_EQ(tiny.Normalized(), (FPVector3{R(39321), R(0), R(52428)}));
  EXPECT_EQ(FPVector3::Cross(FPVector3::Right, FPVector3::Up), FPVector3::Forward);
  EXPECT_LE(Abs64(FPVector3::Angle(FPVector3::Right, FPVector3::Forward).RawValue - I(90).RawValue), 24);
  EXPECT_EQ(FPVector2::Angle(FPVector2::Zero, FPVector2::Up), FP::Zero);
}

// Turns about y alone take a shorter path through Rotate and the product; it must give the bits
// of the full formulas, also for large vectors whose products need the wide steps, and for raw quaternions.
TEST(FPQuaternions, YawOnlyRotationsAndProductsGiveTheFullFormulasBits) {
  // Each FP product is rounded on its own, so equal bits require sums formed from the same
  // products. A shortcut may leave out only terms with a zero factor, which contribute exactly 0.
  auto full = [](FPQuaternion r, FPVector3 v) {
    const FPVector3 q{r.X, r.Y, r.Z};
    const FPVector3 t = FPVector3::Cross(q, v) * 2;
    return v + t * r.W + FPVector3::Cross(q, t);
  };
  // Only Y and W are in play in these turns. The last two are raw and not of unit length; the
  // final one, with Y at 2^40, pushes products with the large vectors past 64 bits.
  const FPQuaternion turns[] = {FPQuaternion::Identity,
                                FPQuaternion::FromYaw(I(37)),
                                FPQuaternion::FromYaw(I(-123)),
                                FPQuaternion::FromYaw(I(180)),
                                FPQuaternion{FP::Zero, R(-40000), FP::Zero, R(51000)},
                                FPQuaternion{FP::Zero, R(int64_t{1} << 40), FP::Zero, R(3)}};
  const FPVector3 vectors[] = {FPVector3{I(1), I(2), I(3)}, FPVector3{R(-7), R(5), R(123457)},
                               FPVector3{I(30000), I(-20000), I(25000)},
                               FPVector3{R(int64_t{1} << 50), R(-(int64_t{1} << 45)), R(int64_t{1} << 52)}};
  for (const FPQuaternion& r : turns)
    for (const FPVector3& v : vectors) EXPECT_EQ(r.Rotate(v), full(r, v));
  // And so do products of two such turns.
  auto product = [](FPQuaternion a, FPQuaternion b) {
    return FPQuaternion{
        a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y, a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,
        a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W, a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z};
  };
  for (const FPQuaternion& a : turns)
    for (const FPQuaternion& b : turns) EXPECT_EQ(a * b, product(a, b));
}

TEST(FPQuaternions, RotationsAndExtraction) {
  auto near = [](FPVector3 a, FPVector3 b, int64_t tol) {
    return Abs64(a.X.RawValue - b.X.RawValue) <= tol && Abs64(a.Y.RawValue - b.Y.RawValue) <= tol &&
           Abs64(a.Z.RawValue - b.Z.RawValue) <= tol;
  };
  const FPQuaternion yaw90 = FPQuaternion::AngleAxis(I(90), FPVector3::Up);
  EXPECT_TRUE(near(yaw90 * FPVector3::Forward, FPVector3::Right, 2));
  EXPECT_TRUE(near(yaw90.Inverse() * (yaw90 * FPVector3{I(1), I(2), I(3)}), FPVector3{I(1), I(2), I(3)}, 8));
  EXPECT_LE(Abs64(yaw90.Yaw().RawValue - I(90).RawValue), 64);
  // Yaw is reported within one positive turn, so -90 comes back as 270.
  EXPECT_LE(Abs64(FPQuaternion::FromYaw(I(-90)).Yaw().RawValue - I(270).RawValue), 64);

  struct Euler {
    int x, y, z;
  };
  for (const Euler& e : {Euler{0, 0, 0}, Euler{30, 45, 60}, Euler{10, 200, 350}, Euler{300, 90, 0}}) {
    const FPQuaternion q = FPQuaternion::Euler(I(e.x), I(e.y), I(e.z));
    const FPVector3 back = q.EulerAngles();
    const FPQuaternion q2 = FPQuaternion::Euler(back);
    // Same rotation (angles may take another equivalent form).
    EXPECT_LE(FPQuaternion::Angle(q, q2).RawValue, 65536 / 4) << e.x << "," << e.y << "," << e.z;
    EXPECT_GE(back.X, FP::Zero);
    EXPECT_LT(back.Y, I(360));
  }
  // Euler order: roll (z) first, then pitch (x), then yaw (y).
  const FPQuaternion q = FPQuaternion::Euler(I(90), I(90), I(0));
  EXPECT_LE(FPQuaternion::Angle(q, FPQuaternion::AngleAxis(I(90), FPVector3::Up) *
                                       FPQuaternion::AngleAxis(I(90), FPVector3::Right))
                .RawValue,
            65536 / 8);

  const FPVector3 dir = FPVector3{I(1), I(0), I(1)}.Normalized();
  EXPECT_TRUE(near(FPQuaternion::LookRotation(dir) * FPVector3::Forward, dir, 8));
  EXPECT_EQ(FPQuaternion::LookRotation(FPVector3::Zero), FPQuaternion::Identity);
  EXPECT_TRUE(near(FPQuaternion::LookRotation(FPVector3::Up) * FPVector3::Forward, FPVector3::Up, 8));
  // Opposite vectors leave the turning axis open, since their cross product is zero; only the
  // place where Forward ends up is fixed.
  EXPECT_TRUE(near(FPQuaternion::FromToRotation(FPVector3::Forward, FPVector3::Back) * FPVector3::Forward,
                   FPVector3::Back, 8));
  EXPECT_TRUE(near(FPQuaternion::FromToRotation(FPVector3::Forward, FPVector3::Right) * FPVector3::Forward,
                   FPVector3::Right, 8));

  const FPQuaternion half = FPQuaternion::Slerp(FPQuaternion::Identity, yaw90, FP::Half);
  EXPECT_LE(Abs64(half.Yaw().RawValue - I(45).RawValue), 256);
  const FPQuaternion step = FPQuaternion::RotateTowards(FPQuaternion::Identity, yaw90, I(30));
  EXPECT_LE(Abs64(step.Yaw().RawValue - I(30).RawValue), 256);
  // A step of 100 is more than the 90 to go, so the target itself comes back, compared without
  // tolerance.
  EXPECT_EQ(FPQuaternion::RotateTowards(FPQuaternion::Identity, yaw90, I(100)), yaw90);
  EXPECT_EQ(FPQuaternion{}.Normalized(), FPQuaternion::Identity);

  const Transform3D t{FPVector3{I(1), I(0), I(0)}, yaw90};
  EXPECT_TRUE(near(t.InverseTransformPoint(t.TransformPoint(FPVector3{I(2), I(3), I(4)})),
                   FPVector3{I(2), I(3), I(4)}, 16));
  EXPECT_TRUE(near(FPMatrix3x3::FromQuaternion(yaw90) * FPVector3::Forward, yaw90 * FPVector3::Forward, 4));
}

TEST(Int2Tests, GridCoordinates) {
  // FloorDiv rounds toward minus infinity, so grid cells keep equal width across zero: with size
  // 4, -4 to -1 all fall in cell -1. The / operator truncates, which gives -3 for -7 / 2 where
  // FloorDiv gives -4.
  EXPECT_EQ(Int2::FloorDiv(-7, 2), -4);
  EXPECT_EQ(Int2::FloorDiv(7, -2), -4);
  EXPECT_EQ(Int2::FloorDiv(-8, 2), -4);
  EXPECT_EQ(Int2::FloorDiv(7, 2), 3);
  EXPECT_EQ(Int2::FloorDiv(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(Int2::FloorDiv(Int2{-1, 5}, 4), (Int2{-1, 1}));
  EXPECT_EQ((Int2{-7, 9} / 2), (Int2{-3, 4}));
  for (const Int2 v : {Int2{0, 0}, Int2{-1, 2}, Int2{32767, -32768}, Int2{-32768, 32767}})
    EXPECT_EQ(Int2::FromIndex(v.ToIndex()), v);
  // X fills the low 16 bits and Y the high ones, so {3, 1} becomes 65539. The extremes in the
  // round trip above are the limits of a signed 16-bit coordinate.
  EXPECT_EQ((Int2{3, 1}).ToIndex(), (1 << 16) | 3);
  EXPECT_EQ((Int2{-2, 7}).ToString(), "(-2, 7)");
}
