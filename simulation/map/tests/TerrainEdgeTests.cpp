/*
 * Follows the terrain edge code from single grid cells to bent meshes in the static world. Cells
 * whose corners lie on both sides of an edge type contribute short directed lines, lines with a
 * common end join into chains, and the chains are cut into segments that each bend one piece
 * template. Some tests call TerrainEdges or the vertex and segment helpers directly; the others
 * paint a map with CliffMap, call Build() and inspect the segments or the colliders. Terrain takes
 * collider 0 and the pieces follow it.
 */
#include <gtest/gtest.h>

#include "MapTestUtil.h"

using namespace MapTest;

namespace {

constexpr uint64_t kPieceId = 100, kEnd1Id = 101, kEnd2Id = 102;

// Ground 0 is low (bottom side), ground 1 high (top side).
TerrainEdgeType Cliff() {
  TerrainEdgeType e;
  e.Name = "Cliff";
  e.TopMask = TerrainTypeMask::Type1;
  e.BottomMask = TerrainTypeMask::Type0;
  e.TopHeightType = 1;
  e.BottomHeightType = 0;
  e.Edge = {kPieceId};
  e.PieceLength = I(2);
  e.TopWidth = F("0.5");
  e.BottomWidth = F("0.5");
  e.BottomOffset = F("0.25");
  e.TopOffset = F("-0.25");
  return e;
}

std::unique_ptr<MapBuilder> CliffMap(int32_t w, int32_t h,
                                     const std::function<uint8_t(int32_t, int32_t)>& paint,
                                     TerrainEdgeType edge = Cliff()) {
  auto b =
      std::make_unique<MapBuilder>(w, h, std::vector<TerrainGroundType>{Ground("low"), Ground("high", I(2))});
  // The edge and the three templates are in place before the caller's Build(), which looks the
  // pieces up by id. The end templates are there for tests that set End1 and End2.
  b->Palette->Edges.push_back(edge);
  std::vector<FPVector3> v;
  std::vector<int32_t> t;
  UnitBox(v, t);
  b->AddMeshTemplate(kPieceId, v, t);
  b->AddMeshTemplate(kEnd1Id, v, t);
  b->AddMeshTemplate(kEnd2Id, v, t);
  b->Paint(paint);
  return b;
}

FPVector2 P(const char* x, const char* y) { return {F(x), F(y)}; }

TEST(TerrainEdges, EachCellYieldsTheEdgeOfItsCornerPattern) {
  // Corners a (0, 0), b (1, 0), c (1, 1), d (0, 1) of a one-cell map; 1 = top, 0 = bottom.
  // Side midpoints (world units): S (0.375, 0), E (0.75, 0.375), N (0.375, 0.75), W (0, 0.375).
  const FPVector2 S = P("0.375", "0"), E = P("0.75", "0.375"), N = P("0.375", "0.75"), W = P("0", "0.375");
  struct Case {
    int a, b, c, d;
    bool edge;
    FPVector2 from, to;
  };
  // Opposite corners of the same kind, 1010 and 0101, give no line, as there would be two ways to
  // connect the midpoints. Swapping top and bottom reverses the direction: 1000 runs from W to S
  // and 0111 from S to W.
  const Case cases[] = {
      {0, 0, 0, 0, false, {}, {}}, {1, 1, 1, 1, false, {}, {}}, {1, 0, 1, 0, false, {}, {}},
      {0, 1, 0, 1, false, {}, {}}, {1, 0, 0, 0, true, W, S},    {0, 1, 0, 0, true, S, E},
      {0, 0, 1, 0, true, E, N},    {0, 0, 0, 1, true, N, W},    {0, 1, 1, 1, true, S, W},
      {1, 0, 1, 1, true, E, S},    {1, 1, 0, 1, true, N, E},    {1, 1, 1, 0, true, W, N},
      {1, 1, 0, 0, true, W, E},    {0, 1, 1, 0, true, S, N},    {0, 0, 1, 1, true, E, W},
      {1, 0, 0, 1, true, N, S},
  };
  for (const Case& c : cases) {
    ZRMap map;
    map.Width = map.Height = 1;
    map.InitData();
    map.SetGroundType(0, 0, static_cast<uint8_t>(c.a));
    map.SetGroundType(1, 0, static_cast<uint8_t>(c.b));
    map.SetGroundType(1, 1, static_cast<uint8_t>(c.c));
    map.SetGroundType(0, 1, static_cast<uint8_t>(c.d));
    TerrainEdges edges;
    edges.GenerateEdges(map, Cliff());
    const auto& vertices = edges.VertexCache().Vertices();
    const std::string name =
        std::to_string(c.a) + std::to_string(c.b) + std::to_string(c.c) + std::to_string(c.d);
    if (!c.edge) {
      EXPECT_TRUE(vertices.empty()) << name;
      continue;
    }
    ASSERT_EQ(vertices.size(), 2u) << name;
    EXPECT_EQ(vertices[0].Position, c.from) << name;
    EXPECT_EQ(vertices[1].Position, c.to) << name;
    EXPECT_EQ(vertices[0].Next, &vertices[1]);
    // The edge's normal points from the top side to the bottom side.
    const FPVector2 n = TerrainEdgeVertex::CalculateNormal(c.from, c.to);
    const FPVector2 mid = (c.from + c.to) / 2;
    FPVector2 top{}, bottom{};
    int nt = 0, nb = 0;
    const int corner[4] = {c.a, c.b, c.c, c.d};
    const FPVector2 pos[4] = {P("0", "0"), P("0.75", "0"), P("0.75", "0.75"), P("0", "0.75")};
    // An edge cell has at least one corner of each kind, so neither nt nor nb is zero in the
    // divisions below.
    for (int i = 0; i < 4; ++i) (corner[i] ? (++nt, top = top + pos[i]) : (++nb, bottom = bottom + pos[i]));
    // Along the normal, the mean top corner has to lie behind the mean bottom corner. For 1000 the
    // normal points to +x and +y, away from the top corner at (0, 0).
    EXPECT_LT(FPVector2::Dot(n, top / nt - mid), FPVector2::Dot(n, bottom / nb - mid)) << name;
  }
}

TEST(TerrainEdges, ASingleTopPointIsAClosedDiamond) {
  // About 2.12 units around: cut into middle pieces when at least half a piece long.
  for (const auto& [pieceLength, segments] : {std::pair{"2", 2}, std::pair{"4.2", 1}, std::pair{"4.3", 0}}) {
    TerrainEdgeType cliff = Cliff();
    // The loop is four spans of 0.375 * sqrt(2) = 0.53, about 2.12 in total. Length 2 needs two
    // pieces; 4.2 gets one, since half of it, 2.1, still fits; 4.3 gets none, since 2.15 does not.
    cliff.PieceLength = F(pieceLength);
    cliff.EndPieceLength = I(1);  // a loop has no end pieces
    auto b = CliffMap(
        4, 4, [](int32_t x, int32_t y) { return x == 2 && y == 2 ? 1 : 0; }, cliff);
    const ZRMap& map = b->Build();
    const TerrainEdges& edges = map.Procedural->TerrainEdges.EdgeTypes()[0];
    EXPECT_EQ(edges.VertexCache().Vertices().size(), 4u);
    ASSERT_EQ(edges.StartPoints().size(), 1u);
    EXPECT_TRUE(edges.CheckLoop(edges.StartPoints()[0]));
    ASSERT_EQ(edges.Segments().size(), static_cast<size_t>(segments)) << pieceLength;
    int32_t total = 0;
    for (const TerrainEdgeSegment& s : edges.Segments()) total += s.VertexCount - 1;
    if (segments > 0) {
      EXPECT_EQ(total, 4);
      EXPECT_EQ(edges.Segments().front().Start, edges.Segments().back().End);  // the loop closes on its start
    }
    // Every normal points away from the raised point.
    const FPVector2 centre{F("1.5"), F("1.5")};
    for (const TerrainEdgeVertex& v : edges.VertexCache().Vertices())
      EXPECT_GT(FPVector2::Dot(v.Normal, v.Position - centre), FP::Zero);
    // Each segment's piece is bent into the static world: terrain first, then one collider per piece.
    EXPECT_EQ(map.StaticWorld().ColliderCount(), 1 + segments);
  }
}

TEST(TerrainEdges, OpenLinesGetEndPiecesThenMiddlePieces) {
  // Top for y >= 2 on an 8 x 4 map: one straight open line of 9 vertices, 6 units long.
  struct Case {
    const char* endPiece;
    std::vector<std::pair<int32_t, int32_t>> segments;  // vertex ranges along the line
  };
  // The line runs midway between rows 1 and 2 with vertices 0.75 apart. Without end pieces, three
  // middle pieces share 8 spans, cut at 8 / 3 = 2 and 16 / 3 = 5, rounded down. End pieces come
  // first in the list, before the middle pieces.
  const Case cases[] = {
      {"4", {{0, 4}, {4, 8}}},                  // shorter than two end pieces: they meet at n / 2
      {"1", {{0, 2}, {6, 8}, {2, 4}, {4, 6}}},  // i1 = ceil(8 / 6), i2 = floor(8 * 5 / 6); 4 units left, two
                                                // pieces
      {"0", {{0, 2}, {2, 5}, {5, 8}}},          // no end pieces: ceil(6 / 2) = 3 middle pieces
  };
  for (const Case& c : cases) {
    TerrainEdgeType cliff = Cliff();
    cliff.EndPieceLength = F(c.endPiece);
    cliff.End1 = {kEnd1Id};
    cliff.End2 = {kEnd2Id};
    auto b = CliffMap(
        8, 4, [](int32_t, int32_t y) { return y >= 2 ? 1 : 0; }, cliff);
    const ZRMap& map = b->Build();
    const TerrainEdges& edges = map.Procedural->TerrainEdges.EdgeTypes()[0];
    ASSERT_EQ(edges.StartPoints().size(), 1u);
    // Walk the line to number its vertices.
    std::vector<const TerrainEdgeVertex*> line;
    // An open line ends in a null Next. On a loop this walk would not stop.
    for (const TerrainEdgeVertex* v = edges.StartPoints()[0]; v != nullptr; v = v->Next) line.push_back(v);
    ASSERT_EQ(line.size(), 9u);
    auto number = [&](const TerrainEdgeVertex* v) {
      return static_cast<int32_t>(std::find(line.begin(), line.end(), v) - line.begin());
    };
    ASSERT_EQ(edges.Segments().size(), c.segments.size()) << c.endPiece;
    for (size_t i = 0; i < c.segments.size(); ++i) {
      const TerrainEdgeSegment& s = edges.Segments()[i];
      EXPECT_EQ(std::pair(number(s.Start), number(s.End)), c.segments[i]) << c.endPiece << " segment " << i;
      EXPECT_EQ(s.VertexCount, c.segments[i].second - c.segments[i].first + 1);
    }
    // The open start takes End1, the open end End2, the rest the run piece.
    const TerrainEdgeType& type = b->Palette->Edges[0];
    for (const TerrainEdgeSegment& s : edges.Segments()) {
      // The choice goes by position, not by how the segment was cut: with EndPieceLength 0 the
      // first and last middle pieces still get the end templates.
      const uint64_t expected =
          s.Start == line.front() ? kEnd1Id : (s.End == line.back() ? kEnd2Id : kPieceId);
      EXPECT_EQ(TerrainEdgeContainer::ChoosePrototype(s, type).Id, expected);
    }
  }
}

TEST(TerrainEdges, StraightPiecesSpanTheirEndsAndSkipNormalSmoothing) {
  TerrainEdgeType cliff = Cliff();
  cliff.Straight = true;
  cliff.NormalSmoothing = 3;
  cliff.PositionSmoothing = 2;
  auto b = CliffMap(
      16, 16, [](int32_t x, int32_t y) { return (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 20 ? 1 : 0; },
      cliff);
  const ZRMap& map = b->Build();
  const TerrainEdges& edges = map.Procedural->TerrainEdges.EdgeTypes()[0];
  ASSERT_FALSE(edges.Segments().empty());
  for (const TerrainEdgeSegment& s : edges.Segments()) {
    // A straight piece is not bent, so it spans just two vertices, linked directly in both
    // directions.
    EXPECT_EQ(s.VertexCount, 2);
    EXPECT_EQ(s.Start->Next, s.End);
    EXPECT_EQ(s.End->Previous, s.Start);
    // Not smoothed: the mitre of the two spans, unit length or longer.
    EXPECT_GE(s.Start->Normal.Magnitude(), FP::One - FP::FromRaw(8));
  }
}

TEST(TerrainEdges, NothingWhereEveryGroundTypeIsOnOneSide) {
  TerrainEdgeType cliff = Cliff();
  // Mask 3 puts both ground types on the top side, so no line arises where they meet and the
  // terrain is the sole collider.
  cliff.TopMask = static_cast<TerrainTypeMask>(3);
  auto b = CliffMap(
      16, 16, [](int32_t x, int32_t) { return x > 7 ? 1 : 0; }, cliff);
  const ZRMap& map = b->Build();
  EXPECT_TRUE(map.Procedural->TerrainEdges.EdgeTypes()[0].Segments().empty());
  EXPECT_EQ(map.StaticWorld().ColliderCount(), 1);
}

TEST(TerrainEdges, MitreNormals) {
  // The mitre lies at the full width from both lines: (1, 1) projects to 1 on each of the two
  // normals.
  EXPECT_EQ(TerrainEdgeVertex::CalculateNormalWithWidth({FP::One, FP::Zero}, {FP::Zero, FP::One}, FP::One),
            (FPVector2{FP::One, FP::One}));
  EXPECT_EQ(TerrainEdgeVertex::CalculateNormalWithWidth({FP::Zero, FP::One}, {FP::Zero, FP::One}, I(3)),
            (FPVector2{FP::Zero, I(3)}));
  // A right-angle turn: the mitre is sqrt(2) long.
  TerrainEdgeVertex a, b, c;
  a.Position = P("0", "0");
  b.Position = P("1", "0");
  c.Position = P("1", "1");
  a.Next = &b;
  b.Previous = &a;
  b.Next = &c;
  c.Previous = &b;
  EXPECT_EQ(b.CalculateNormal(), (FPVector2{FP::MinusOne, FP::One}));
  // A vertex at an open end has one neighbour and takes the normal of that one span.
  EXPECT_EQ(a.CalculateNormal(), (FPVector2{FP::Zero, FP::One}));
  EXPECT_EQ(c.CalculateNormal(), (FPVector2{FP::MinusOne, FP::Zero}));
  // Turning back by 150 degrees: limited to 2.
  c.Position = P("-0.732", "0.5");
  // The sharper the turn, the longer an unlimited mitre; the limit keeps a corner from stretching
  // into a long spike.
  EXPECT_LE(FPMath::Abs(b.CalculateNormal().Magnitude() - FP::Two), FP::FromRaw(4));
  TerrainEdgeVertex alone;
  EXPECT_EQ(alone.CalculateNormal(), FPVector2{});
}

TEST(TerrainEdges, PositionOnASegment) {
  struct Case {
    int32_t count;
    const char* f;
    int32_t i0, i1;
    const char* t;
  };
  // The position is f * (count - 1) spans from the start. One that lands on a vertex belongs to
  // the span before it: 0.5 * 4 = 2 gives i0 = 1 with t = 1, while f = 0 stays in the first span
  // with t = 0.
  const Case cases[] = {{5, "0", 0, 1, "0"},
                        {5, "1", 3, 4, "1"},
                        {5, "0.5", 1, 2, "1"},
                        {5, "0.6", 2, 3, "0.4"},
                        {2, "0.25", 0, 1, "0.25"}};
  for (const Case& c : cases) {
    int32_t i0 = -1, i1 = -1;
    FP t{};
    MeshSegment::CalculatePositionOnSegment(c.count, F(c.f), i0, i1, t);
    EXPECT_EQ(i0, c.i0) << c.count << " " << c.f;
    EXPECT_EQ(i1, c.i1);
    // Computed rather than parsed, because 0.6 is not exact in fixed point and multiplying by 4
    // enlarges the error.
    EXPECT_EQ(t, F(c.f) * (c.count - 1) - I(c.i0));
  }
  int32_t i0 = 0, i1 = 0;
  FP t{};
  try {
    MeshSegment::CalculatePositionOnSegment(1, FP::Half, i0, i1, t);
    FAIL() << "expected an error";
  } catch (const Simkit::InvalidOperationError& e) {
    // One vertex has no span: the numbers are i0, i1 and the count, and i1 = 1 lies past the end.
    EXPECT_STREQ(e.what(), "Out of bounds 0 1 1");
  }
}

TEST(TerrainEdges, MalformedLinesNeitherHangNorBranch) {
  TerrainEdges edges;
  EXPECT_THROW(edges.AddEdge(P("1", "1"), P("1", "1")), Simkit::InvalidOperationError);
  // A chain that runs into a loop not through its start: CheckLoop ends.
  edges.AddEdge(P("0", "0"), P("1", "0"));
  edges.AddEdge(P("1", "0"), P("2", "0"));
  edges.AddEdge(P("2", "0"), P("2", "1"));
  // This closes the chain on its second vertex, (1, 0), so following Next goes round without
  // coming back to the first.
  edges.AddEdge(P("2", "1"), P("1", "0"));
  const TerrainEdgeVertex* start = &edges.VertexCache().Vertices()[0];
  EXPECT_FALSE(edges.CheckLoop(start));
  TerrainEdgeType type = Cliff();
  type.PieceLength = FP::One;
  edges.GenerateSegments(type);  // the walk stops at 10,000 entries and yields nothing
  EXPECT_TRUE(edges.Segments().empty());
}

TEST(TerrainEdges, PiecesAreBentAlongTheLine) {
  TerrainEdgeType cliff = Cliff();
  cliff.BottomVerticalOffset = F("-0.5");
  cliff.TopVerticalOffset = F("0.25");
  auto b = CliffMap(
      8, 4, [](int32_t, int32_t y) { return y >= 2 ? 1 : 0; }, cliff);
  const ZRMap& map = b->Build();
  const auto& world = map.StaticWorld();
  ASSERT_EQ(world.ColliderCount(), 4);  // terrain and three pieces
  FP minY = FP::MaxValue, maxY = FP::MinValue, minX = FP::MaxValue, maxX = FP::MinValue;
  for (int32_t c = 1; c < 4; ++c) {
    EXPECT_EQ(world.Collider(c).ShapeType, Simkit::Physics::Shape3DType::Mesh);
    EXPECT_EQ(world.Collider(c).Layer, 8);
    int32_t offset = 0, count = 0;
    world.GetTriangleRange(c, offset, count);
    ASSERT_EQ(count, 4);
    for (int32_t t = offset; t < offset + count; ++t) {
      for (const FPVector3& v : {world.Triangles()[t].V0, world.Triangles()[t].V1, world.Triangles()[t].V2}) {
        minY = FPMath::Min(minY, v.Y);
        maxY = FPMath::Max(maxY, v.Y);
        minX = FPMath::Min(minX, v.X);
        maxX = FPMath::Max(maxX, v.X);
        // Across the line (z = 1.125), the pieces span the bottom and top rows' offsets.
        EXPECT_GE(v.Z, F("1.125") - F("0.5") - FP::FromRaw(8));
        EXPECT_LE(v.Z, F("1.125") + F("0.5") + FP::FromRaw(8));
      }
    }
  }
  // Bottom rows at the low ground's height - 0.5, top rows at the high ground's + 0.25; along
  // the whole line.
  EXPECT_EQ(minY, F("-0.5"));
  EXPECT_EQ(maxY, F("2.25"));
  EXPECT_EQ(minX, FP::Zero);
  EXPECT_EQ(maxX, I(6));
}

TEST(TerrainEdges, SegmentHashTellsPiecesApart) {
  auto b = CliffMap(8, 4, [](int32_t, int32_t y) { return y >= 2 ? 1 : 0; });
  const ZRMap& map = b->Build();
  const auto& segments = map.Procedural->TerrainEdges.EdgeTypes()[0].Segments();
  ASSERT_EQ(segments.size(), 3u);
  // Identical input has to repeat the hash; another segment or another second argument has to
  // change it.
  const int32_t h = TerrainEdgeContainer::CalculateHash(segments[0], 0);
  EXPECT_EQ(TerrainEdgeContainer::CalculateHash(segments[0], 0), h);
  EXPECT_NE(TerrainEdgeContainer::CalculateHash(segments[0], 1), h);
  EXPECT_NE(TerrainEdgeContainer::CalculateHash(segments[1], 0), h);
}

TEST(TerrainEdges, PiecesThatCannotBeBentAreLoadErrors) {
  // Longer than a piece's 64 points, or shorter than the spacing of the line's vertices.
  struct Case {
    const char* pieceLength;
    int32_t width;
    const char* says;
  };
  // At 100, the line of 96 units becomes one piece with 129 vertices, over the limit. At 0.2,
  // about 30 pieces have to share 8 spans, so some are left with a single vertex, the case
  // CalculatePositionOnSegment rejects.
  for (const Case& c : {Case{"100", 128, "PieceLength"}, Case{"0.2", 8, "Out of bounds"}}) {
    TerrainEdgeType cliff = Cliff();
    cliff.PieceLength = F(c.pieceLength);
    auto b = CliffMap(
        c.width, 16, [](int32_t, int32_t y) { return y >= 8 ? 1 : 0; }, cliff);
    try {
      b->Build();
      ADD_FAILURE() << c.pieceLength << ": no error";
    } catch (const Simkit::FormatError& e) {
      // The load error has to name the map, the edge type and the cause, so that a bad palette
      // entry can be found from the message alone.
      for (const char* part : {"Test/Map", "Cliff", c.says})
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
    // The failed map stays reachable through b, since Build() adds it to the database before
    // loading.
    EXPECT_FALSE(b->Map->IsBuilt());
  }
}

}  // namespace
