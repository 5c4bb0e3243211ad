/*
 * Pins the noise tables, the layered scalar field and the terrain fields built from both to exact
 * raw values. The arithmetic truncates when it divides, so a change in the order of operations can
 * show up as a different number. The first tests call the noise and field code directly; the last
 * one loads a small map and compares its level-0 fields with the ground types, the same noise
 * formula and the palette's height query.
 */
#include <gtest/gtest.h>

#include <set>

#include "MapTestUtil.h"
#include "ZibbleRaiders/Simulation/Map/Noise.h"
#include "ZibbleRaiders/Simulation/Map/ScalarFields.h"

using namespace MapTest;

namespace {

TEST(FPPerlinNoise, TablesAreTheReferencePermutationAndTheFadeCurve) {
  std::set<int32_t> seen;
  for (int i = 0; i < 256; ++i) {
    seen.insert(FPPerlinNoise::p[i]);
    // The second half repeats the first, so an index up to 511 can be looked up without wrapping.
    EXPECT_EQ(FPPerlinNoise::p[i], FPPerlinNoise::p[i + 256]);
  }
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ((std::vector<int32_t>(FPPerlinNoise::p, FPPerlinNoise::p + 8)),
            (std::vector<int32_t>{151, 160, 137, 91, 90, 15, 131, 13}));
  EXPECT_EQ(FPPerlinNoise::f[0], 0);
  EXPECT_EQ(FPPerlinNoise::f[8], 1);
  // Entries are scaled by 4096: the middle of the curve gives 2048, and the last entry stays just
  // below one.
  EXPECT_EQ(FPPerlinNoise::f[128], 2048);
  EXPECT_EQ(FPPerlinNoise::f[255], 4095);
}

TEST(FPPerlinNoise, ValuesAtChosenPoints) {
  // Expected values from a separate implementation of the same integer algorithm.
  struct Case {
    int32_t x, y, z, noise;
  };
  // Inputs and results are raw values with 65536 for one. On whole coordinates the noise is 0, and
  // the last row takes the largest 32-bit input.
  const Case cases[] = {
      {0, 0, 0, 0},
      {65536 * 7, 65536 * -3, 65536 * 11, 0},  // whole-number coordinates
      {32768, 0, 0, 0},
      {32768, 32768, 0, -16384},
      {98304, 163840, 0, 8192},
      {19662, 45878, 0, -7458},
      {-32768, 12345, 0, -26095},
      {1234567, -7654321, 196708, -15230},
      {367680, 132072, 30000, -21538},
      {2147483647, 65535, 0, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FPPerlinNoise::Noise3D(c.x, c.y, c.z), c.noise) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(FPPerlinNoise::Noise3D(FP::FromRaw(c.x), FP::FromRaw(c.y), FP::FromRaw(c.z)).RawValue, c.noise);
  }
  // Only the low 32 bits of a raw value count.
  EXPECT_EQ(
      FPPerlinNoise::Noise3D(FP::FromRaw(19662 + (int64_t{1} << 32)), FP::FromRaw(45878), FP::Zero).RawValue,
      -7458);
}

TEST(BlueNoise, TilesRepeatAndScaleTruncates) {
  EXPECT_EQ(BlueNoise::GetR(3, 5), BlueNoise::R[3 + 32 * 5]);
  // The tile is 32 x 32 and repeats: 35 and 69 fall on 3 and 5.
  EXPECT_EQ(BlueNoise::GetG(35, 69), BlueNoise::GetG(3, 5));
  EXPECT_EQ(BlueNoise::Get(BlueNoise::A, 31, 31), BlueNoise::A[1023]);
  // Each tile holds every value about equally often (ranks spread over 0..255).
  int histogram[4] = {};
  for (int i = 0; i < 1024; ++i) ++histogram[BlueNoise::B[i] / 64];
  for (int h : histogram) EXPECT_EQ(h, 256);
  EXPECT_EQ(BlueNoise::Scale(0, I(2), I(5)), I(2));
  // Dividing by 255, not 256, lets the largest noise value reach the upper limit exactly.
  EXPECT_EQ(BlueNoise::Scale(255, FP::Zero, I(360)), I(360));
  // (1 * 128) / 255 in raw units, truncated: 32896.
  EXPECT_EQ(BlueNoise::Scale(128, FP::Zero, FP::One).RawValue, 65536 * 128 / 255);
  EXPECT_EQ(BlueNoise::GetRange(BlueNoise::R, 3, 5, FP::Zero, I(255)), I(BlueNoise::GetR(3, 5)));
}

TEST(FPScalarField, ReadsClampToTheBorderAndTheTopLevel) {
  FPScalarField f(4, 3, 2);
  f.SetValues({0, 0}, {3, 2}, [](int32_t x, int32_t y) { return I(x + 10 * y); });
  EXPECT_EQ(f.GetIndex(-5, 1), 4);
  // Coordinates clamp before the index is formed: (9, 9) becomes (3, 2), and 2 * 4 + 3 = 11.
  EXPECT_EQ(f.GetIndex(9, 9), 11);
  EXPECT_EQ(f.GetValue(0, 9, -1), I(3));
  f.Smooth({0, 0}, {3, 2});
  EXPECT_EQ(f.GetValue(7, 1, 1), f.GetValue(1, 1, 1));
  EXPECT_EQ(f.GetValue(-1, 1, 1), I(11));
  Int2 mn{1, 1}, mx{2, 1};
  f.Expand(mn, mx, 2);
  EXPECT_EQ(mn, (Int2{0, 0}));
  EXPECT_EQ(mx, (Int2{3, 2}));
  EXPECT_THROW(FPScalarField(0, 3), Simkit::ArgumentOutOfRangeError);
}

// Each level averages the one below over 3 x 3 points in two passes, rows and columns, and each
// pass divides by 3 and truncates. Points past the border repeat the border value.
TEST(FPScalarField, BlurIsASeparableBoxWithTwoTruncations) {
  // A constant field stays constant, borders included.
  FPScalarField flat(7, 5, 10);
  flat.SetValues({0, 0}, {6, 4}, [](int32_t, int32_t) { return F("1.3"); });
  flat.Smooth({0, 0}, {6, 4});
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(flat.GetValue(9, x, y), F("1.3"));

  // 9 at one point: level 1 is a 3 x 3 block of 1, level 2 keeps 1 at the centre.
  FPScalarField spike(9, 9, 3);
  spike.SetValues({0, 0}, {8, 8}, [](int32_t x, int32_t y) { return x == 4 && y == 4 ? I(9) : FP::Zero; });
  spike.Smooth({0, 0}, {8, 8});
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x)
      EXPECT_EQ(spike.GetValue(1, x, y), (x >= 3 && x <= 5 && y >= 3 && y <= 5) ? FP::One : FP::Zero);
  EXPECT_EQ(spike.GetValue(2, 4, 4), FP::One);
  // Beside it, two of three ones in every row: 2/3 in raw units, truncated.
  EXPECT_EQ(spike.GetValue(2, 5, 4).RawValue, (65536 * 2) / 3);
  // One corner of the block of ones falls inside this window: 65536 / 3 = 21845 after one pass,
  // 21845 / 3 = 7281 after the other.
  EXPECT_EQ(spike.GetValue(2, 6, 6).RawValue, (65536 / 3 + 0 + 0) / 3);

  // Negative values truncate toward zero.
  FPScalarField neg(3, 1, 2);
  neg.SetValues({0, 0}, {2, 0}, [](int32_t x, int32_t) { return x == 1 ? FP::FromRaw(-4) : FP::Zero; });
  neg.Smooth({0, 0}, {2, 0});
  // -4 / 3 is -1, where rounding down would give -2. With one row, the column pass reads the same
  // value three times.
  EXPECT_EQ(neg.GetValue(1, 0, 0).RawValue, (-4 / 3 + -4 / 3 + -4 / 3) / 3);
  EXPECT_EQ(neg.GetValue(1, 1, 0).RawValue, (-4 / 3) * 3 / 3);
}

TEST(TerrainScalarFields, LevelZeroFollowsTheGroundTypes) {
  MapBuilder b(16, 16,
               {Ground("low", F("0.5"), 0, F("0.13"), F("0.8")), Ground("high", I(2), 9, F("0.21"), I(1))});
  b.Palette->GroundTypes[1].FogHeight = F("1.5");
  b.Paint([](int32_t x, int32_t y) { return x >= 8 && y >= 4 ? 1 : 0; });
  const ZRMap& map = b.Build();
  const TerrainScalarFields& f = map.Procedural->ScalarFields;
  for (const Int2 p : {Int2{3, 3}, Int2{9, 5}, Int2{16, 16}, Int2{8, 4}}) {
    const TerrainGroundType& g = b.Palette->GroundTypes[map.GetGroundTypeIndex(p.x, p.y)];
    EXPECT_EQ(f.Smoothness.GetValue(0, p.x, p.y), I(g.Smoothness));
    EXPECT_EQ(f.Heightmap.GetValue(0, p.x, p.y), g.Height);
    EXPECT_EQ(f.FogHeight.GetValue(0, p.x, p.y), g.FogHeight);
    const FP noise = FPPerlinNoise::Noise3D(g.NoiseScale * p.x, g.NoiseScale * p.y, FP::Zero) * g.NoiseHeight;
    EXPECT_EQ(f.Noisemap.GetValue(0, p.x, p.y), noise);
    // The palette's height query on a grid point agrees with the level-0 fields.
    const FPVector3 world{ZRMap::HorizontalScale * p.x, FP::Zero, ZRMap::HorizontalScale * p.y};
    EXPECT_EQ(b.Palette->GetHeightWithNoise(world, map.GetGroundTypeIndex(p.x, p.y)),
              f.Heightmap.GetValue(0, p.x, p.y) + noise);
  }
  // Smoothness changes gradually: blurred twice, it lies between the two types' values.
  EXPECT_GT(f.Smoothness.GetValue(2, 8, 10), FP::Zero);
  EXPECT_LT(f.Smoothness.GetValue(2, 8, 10), I(9));
}

}  // namespace
