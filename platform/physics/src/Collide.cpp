#include "Collide.h"

#include <vector>

namespace Simkit::Physics::Internal {

namespace {

constexpr FP kZero = FP::Zero;
constexpr FP kOne = FP::One;
// Points of one manifold closer than this are merged.
constexpr FP kMergeDistanceSq = Raw(7);  // about 0.01 squared
// Inside tests on triangle edges forgive this much, so rays through a shared edge do not slip
// between the two triangles.
constexpr FP kEdgeTolerance = Raw(16);
constexpr FP kFaceAxisBias = Raw(66);

V3 Rot(FPQuaternion q, V3 v) { return q.Rotate(v); }
V3 InvRot(FPQuaternion q, V3 v) { return q.Conjugate().Rotate(v); }

FP SignOr1(FP v) { return v < kZero ? FP::MinusOne : kOne; }

}  // namespace

V3 AnyPerpendicular(V3 n) {
  // n crossed with the axis it is least along; products with 0 and 1 are exact, so the cross
  // product is a swap of components, and one of them is zero. NormalizedOr would divide that zero
  // by the length and keep it: the division is left out.
  const int zero = Abs(n.X) <= Abs(n.Y) && Abs(n.X) <= Abs(n.Z) ? 0 : (Abs(n.Y) <= Abs(n.Z) ? 1 : 2);
  const V3 c = zero == 0 ? V3{kZero, n.Z, -n.Y} : zero == 1 ? V3{-n.Z, kZero, n.X} : V3{n.Y, -n.X, kZero};
  const int64_t m = static_cast<int64_t>(FPMath::ISqrt(c.SqrMagnitudeRaw()));
  if (m == 0) return V3::Right;
  if (m == FP::RawOne) return c;  // divides by exactly one
  const FP l = FP::FromRaw(m);
  return {zero == 0 ? kZero : c.X / l, zero == 1 ? kZero : c.Y / l, zero == 2 ? kZero : c.Z / l};
}

Piece SpherePiece(V3 center, FP radius) {
  Piece p;
  p.Kind = PieceKind::Sphere;
  p.Center = center;
  p.Radius = radius;
  return p;
}

Piece CapsulePiece(V3 center, FPQuaternion rotation, FP radius, FP extent) {
  Piece p;
  p.Kind = PieceKind::Capsule;
  p.Center = center;
  p.Rotation = rotation;
  p.Radius = radius;
  // Upright capsules (characters) skip the rotation, which would give Up exactly.
  const bool upright = rotation.X == kZero && rotation.Y == kZero && rotation.Z == kZero;
  const V3 axis = (upright ? V3::Up : Rot(rotation, V3::Up)) * extent;
  p.A = center - axis;
  p.B = center + axis;
  return p;
}

Piece BoxPiece(V3 center, FPQuaternion rotation, V3 extents) {
  Piece p;
  p.Kind = PieceKind::Box;
  p.Center = center;
  p.Rotation = rotation;
  p.Extents = extents;
  return p;
}

Piece TrianglePiece(V3 a, V3 b, V3 c, V3 unitNormal) {
  Piece p;
  p.Kind = PieceKind::Triangle;
  p.A = a;
  p.B = b;
  p.C = c;
  p.Normal = unitNormal;
  p.Center = a;
  return p;
}

FP Manifold::MaxDepth() const {
  FP d = FP::MinValue;
  for (int i = 0; i < Count; ++i) d = Max(d, Points[i].Depth);
  return d;
}

void Manifold::Add(V3 point, FP depth) {
  for (int i = 0; i < Count; ++i) {
    if ((Points[i].Point - point).SqrMagnitude() <= kMergeDistanceSq) {
      if (depth > Points[i].Depth) Points[i] = {point, depth};
      return;
    }
  }
  if (Count < MaxManifoldPoints) Points[Count++] = {point, depth};
}

void Manifold::Flip() { Normal = -Normal; }

// ---------------------------------------------------------------------------------------------
// Closest points

FP ClosestTOnSegment(V3 a, V3 b, V3 p) {
  const V3 ab = b - a;
  const FP dd = Dot(ab, ab);
  if (dd == kZero) return kZero;
  return Clamp01(Dot(p - a, ab) / dd);
}

void ClosestSegmentSegment(V3 p1, V3 q1, V3 p2, V3 q2, V3& c1, V3& c2) {
  const V3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const FP a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  FP s = kZero, t = kZero;
  if (a == kZero && e == kZero) {
  } else if (a == kZero) {
    t = Clamp01(f / e);
  } else {
    const FP c = Dot(d1, r);
    if (e == kZero) {
      s = Clamp01(-c / a);
    } else {
      const FP b = Dot(d1, d2);
      const FP denom = a * e - b * b;
      s = denom > kZero ? Clamp01((b * f - c * e) / denom) : kZero;
      t = (b * s + f) / e;
      if (t < kZero) {
        t = kZero;
        s = Clamp01(-c / a);
      } else if (t > kOne) {
        t = kOne;
        s = Clamp01((b - c) / a);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
}

V3 ClosestOnTriangle(V3 p, V3 a, V3 b, V3 c) {
  const V3 ab = b - a, ac = c - a, ap = p - a;
  const FP d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= kZero && d2 <= kZero) return a;
  const V3 bp = p - b;
  const FP d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= kZero && d4 <= d3) return b;
  const FP vc = d1 * d4 - d3 * d2;
  if (vc <= kZero && d1 >= kZero && d3 <= kZero) {
    const FP den = d1 - d3;
    return den == kZero ? a : a + ab * (d1 / den);
  }
  const V3 cp = p - c;
  const FP d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= kZero && d5 <= d6) return c;
  const FP vb = d5 * d2 - d1 * d6;
  if (vb <= kZero && d2 >= kZero && d6 <= kZero) {
    const FP den = d2 - d6;
    return den == kZero ? a : a + ac * (d2 / den);
  }
  const FP va = d3 * d6 - d5 * d4;
  if (va <= kZero && (d4 - d3) >= kZero && (d5 - d6) >= kZero) {
    const FP den = (d4 - d3) + (d5 - d6);
    return den == kZero ? b : b + (c - b) * ((d4 - d3) / den);
  }
  const FP sum = va + vb + vc;
  if (sum == kZero) return a;  // degenerate triangle
  const FP v = vb / sum, w = vc / sum;
  return a + ab * v + ac * w;
}

namespace {

// Whether p, already in the triangle's plane, lies inside it (edges forgiven by kEdgeTolerance).
// inwardNormals, when given, are the unit edge normals this would work out (a static triangle's
// EdgeNormals are made the same way), which spares three normalisations.
bool InsideTriangle(V3 p, V3 a, V3 b, V3 c, V3 n, const V3* inwardNormals = nullptr) {
  const V3 corners[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    const V3 v0 = corners[i], v1 = corners[(i + 1) % 3];
    const V3 inward = inwardNormals != nullptr ? inwardNormals[i] : NormalizedOr(Cross(n, v1 - v0), V3{});
    if (inward == V3{}) return false;
    if (Dot(inward, p - v0) < -kEdgeTolerance) return false;
  }
  return true;
}

// SegmentTriangle with the triangle's unit normal (and optionally its inward edge normals)
// already worked out as SegmentTriangle would.
bool SegmentTriangleWith(V3 origin, V3 delta, V3 a, V3 b, V3 c, V3 n, const V3* inwardNormals, FP& t) {
  if (n == V3{}) return false;  // degenerate triangle
  const FP denom = Dot(n, delta);
  if (denom == kZero) return false;  // edge-on
  const FP num = Dot(n, a - origin);
  if (denom > kZero ? (num < kZero || num > denom) : (num > kZero || num < denom)) return false;
  t = num / denom;
  const V3 p = origin + delta * t;
  return InsideTriangle(p, a, b, c, n, inwardNormals);
}

// Whether the segment whose ends lie s0, s1 above a triangle's plane and o0, o1 outside one of
// its edge planes (raw units) stays further than reach from the triangle. Every point of the
// segment is at least sqrt(s^2 + o^2) away while it is outside that edge, and both are linear
// along it; the minimum of that quadratic is compared in exact integers.
[[gnu::always_inline]] inline bool BeyondEdge(int64_t s0, int64_t s1, int64_t o0, int64_t o1, int64_t reach) {
  if (o0 <= 0 || o1 <= 0) return false;
  constexpr int64_t kLimit = int64_t{1} << 30;
  if (s0 < -kLimit || s0 > kLimit || s1 < -kLimit || s1 > kLimit || o0 > kLimit || o1 > kLimit ||
      reach > kLimit)
    return false;
  __extension__ typedef __int128 I128;
  const I128 ds = s1 - s0, dq = o1 - o0;
  const I128 a = ds * ds + dq * dq, b = static_cast<I128>(s0) * ds + static_cast<I128>(o0) * dq;
  const I128 c = static_cast<I128>(s0) * s0 + static_cast<I128>(o0) * o0,
             r2 = static_cast<I128>(reach) * reach;
  if (b >= 0) return c > r2;
  if (-b >= a) return static_cast<I128>(s1) * s1 + static_cast<I128>(o1) * o1 > r2;
  return (c - r2) * a > b * b;
}

// Early rejections keep this far (raw units) clear of the few units the exact tests round by,
// so they only drop what the exact tests would drop too.
constexpr int64_t kRejectTolerance = 256;

[[gnu::always_inline]] inline bool InsidePiece(V3 p, const Piece& tri) {
  if (tri.EdgeNormals == nullptr) return InsideTriangle(p, tri.A, tri.B, tri.C, tri.Normal);
  for (int i = 0; i < 3; ++i)
    if (Dot(tri.EdgeNormals[i], p) < tri.EdgeOffsets[i] - kEdgeTolerance) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sphere against everything

bool SphereSphere(V3 ca, FP ra, V3 cb, FP rb, FP margin, Manifold& m) {
  const V3 d = ca - cb;
  const FP sum = ra + rb;
  const FP reach = sum + margin;
  if (Abs(d.X) > reach || Abs(d.Y) > reach || Abs(d.Z) > reach) return false;
  const FP dist = Length(d);
  if (dist > reach) return false;
  m.Normal = dist > kZero ? NormalizedOr(d, V3::Up) : V3::Up;
  m.Count = 0;
  const FP depth = sum - dist;
  m.Add(cb + m.Normal * (rb - depth / 2), depth);
  return true;
}

bool SphereBox(V3 c, FP r, const Piece& box, FP margin, Manifold& m) {
  const V3 local = InvRot(box.Rotation, c - box.Center);
  const V3 e = box.Extents;
  const V3 q{FPMath::Clamp(local.X, -e.X, e.X), FPMath::Clamp(local.Y, -e.Y, e.Y),
             FPMath::Clamp(local.Z, -e.Z, e.Z)};
  m.Count = 0;
  if (q != local) {
    const V3 diff = local - q;
    const FP dist = Length(diff);
    if (dist > r + margin) return false;
    m.Normal = Rot(box.Rotation, NormalizedOr(diff, V3::Up));
    const FP depth = r - dist;
    m.Add(box.Center + Rot(box.Rotation, q) + m.Normal * (-depth / 2), depth);
    return true;
  }
  // Centre inside: leave through the nearest face.
  const FP gx = e.X - Abs(local.X), gy = e.Y - Abs(local.Y), gz = e.Z - Abs(local.Z);
  V3 nl{};
  V3 surface = local;
  FP gap{};
  if (gx <= gy && gx <= gz) {
    nl = V3{SignOr1(local.X), kZero, kZero};
    surface.X = e.X * SignOr1(local.X);
    gap = gx;
  } else if (gy <= gz) {
    nl = V3{kZero, SignOr1(local.Y), kZero};
    surface.Y = e.Y * SignOr1(local.Y);
    gap = gy;
  } else {
    nl = V3{kZero, kZero, SignOr1(local.Z)};
    surface.Z = e.Z * SignOr1(local.Z);
    gap = gz;
  }
  m.Normal = Rot(box.Rotation, nl);
  const FP depth = r + gap;
  m.Add(box.Center + Rot(box.Rotation, surface) - m.Normal * (depth / 2), depth);
  return true;
}

bool SphereTriangle(V3 c, FP r, const Piece& tri, FP margin, Manifold& m) {
  const V3 n = tri.Normal;
  const FP s = Dot(c - tri.A, n);
  if (s > r + margin || s < -r) return false;
  const V3 onPlane = c - n * s;
  m.Count = 0;
  if (InsidePiece(onPlane, tri)) {
    m.Normal = n;
    const FP depth = r - s;
    m.Add(onPlane - n * (depth / 2), depth);
    return true;
  }
  if (s < kZero) return false;  // behind an edge: the neighbour owns it
  if (tri.EdgeNormals != nullptr) {
    const int64_t reach = (r + margin).RawValue + kRejectTolerance;
    for (int i = 0; i < 3; ++i) {
      const FP out = tri.EdgeOffsets[i] - Dot(tri.EdgeNormals[i], c);
      if (out > r + margin || BeyondEdge(s.RawValue, s.RawValue, out.RawValue, out.RawValue, reach))
        return false;
    }
  }
  const V3 q = ClosestOnTriangle(c, tri.A, tri.B, tri.C);
  const V3 diff = c - q;
  const FP dist = Length(diff);
  if (dist > r + margin) return false;
  m.Normal = NormalizedOr(diff, n);
  const FP depth = r - dist;
  m.Add(q - m.Normal * (depth / 2), depth);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Capsules

// Adds the contact of a capsule core point against a point of the other core along m.Normal.
void AddAlongNormal(Manifold& m, V3 corePoint, V3 otherPoint, FP radiusSum, FP otherRadius, FP margin) {
  const FP depth = radiusSum - Dot(corePoint - otherPoint, m.Normal);
  if (depth < -margin) return;
  m.Add(otherPoint + m.Normal * (otherRadius - depth / 2), depth);
}

bool CapsuleCapsule(const Piece& a, const Piece& b, FP margin, Manifold& m) {
  V3 ca{}, cb{};
  ClosestSegmentSegment(a.A, a.B, b.A, b.B, ca, cb);
  if (!SphereSphere(ca, a.Radius, cb, b.Radius, margin, m)) return false;
  if (m.Normal == V3::Up && ca == cb) m.Normal = AnyPerpendicular(a.B - a.A);
  // Lying side by side: both ends of a rest on b.
  const FP sum = a.Radius + b.Radius;
  AddAlongNormal(m, a.A, b.A + (b.B - b.A) * ClosestTOnSegment(b.A, b.B, a.A), sum, b.Radius, margin);
  AddAlongNormal(m, a.B, b.A + (b.B - b.A) * ClosestTOnSegment(b.A, b.B, a.B), sum, b.Radius, margin);
  return true;
}

[[gnu::always_inline]] inline V3 ClampToBox(V3 p, V3 e) {
  return {FPMath::Clamp(p.X, -e.X, e.X), FPMath::Clamp(p.Y, -e.Y, e.Y), FPMath::Clamp(p.Z, -e.Z, e.Z)};
}

bool BoxBox(const Piece& a, const Piece& b, FP margin, Manifold& m);

// Ends and extents below 2^35 raw units (half a million metres) keep every squared distance of
// the search below 2^60, so three of them add up without wrapping.
bool ModestBoxSearch(V3 la, V3 lb, V3 e) {
  constexpr int64_t limit = int64_t{1} << 35;
  auto modest = [](V3 v) {
    return v.X.RawValue > -limit && v.X.RawValue < limit && v.Y.RawValue > -limit && v.Y.RawValue < limit &&
           v.Z.RawValue > -limit && v.Z.RawValue < limit;
  };
  return modest(la) && modest(lb) && modest(e);
}

bool CapsuleBox(const Piece& cap, const Piece& box, FP margin, Manifold& m) {
  const V3 la = InvRot(box.Rotation, cap.A - box.Center), lb = InvRot(box.Rotation, cap.B - box.Center);
  const V3 e = box.Extents;
  // A core that stays further than the reach outside one of the box's faces cannot touch it:
  // the search below would find a distance beyond the reach too.
  const int64_t reach = (cap.Radius + margin).RawValue + kRejectTolerance;
  auto outside = [reach](FP a, FP b, FP extent) {
    const int64_t lo = a < b ? a.RawValue : b.RawValue, hi = a < b ? b.RawValue : a.RawValue;
    return lo - extent.RawValue > reach || -extent.RawValue - hi > reach;
  };
  if (outside(la.X, lb.X, e.X) || outside(la.Y, lb.Y, e.Y) || outside(la.Z, lb.Z, e.Z)) return false;
  // Distance to a box is convex along a segment, so a ternary search finds the closest point.
  FP lo = kZero, hi = kOne;
  const V3 d = lb - la;
  if (ModestBoxSearch(la, lb, e)) {
    // Along an axis the core does not move (an upright core in a box turned about y moves along
    // y alone), both points have the same term, and the terms are too small for their sum to
    // wrap: comparing the other terms picks the same side.
    const bool mx = d.X != kZero, my = d.Y != kZero, mz = d.Z != kZero;
    auto term = [](FP v, FP extent) {
      const FP out = v - FPMath::Clamp(v, -extent, extent);
      return out * out;
    };
    for (int i = 0; i < 24; ++i) {
      const FP m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
      FP f1{}, f2{};
      if (mx) {
        f1 += term(la.X + d.X * m1, e.X);
        f2 += term(la.X + d.X * m2, e.X);
      }
      if (my) {
        f1 += term(la.Y + d.Y * m1, e.Y);
        f2 += term(la.Y + d.Y * m2, e.Y);
      }
      if (mz) {
        f1 += term(la.Z + d.Z * m1, e.Z);
        f2 += term(la.Z + d.Z * m2, e.Z);
      }
      if (f1 <= f2)
        hi = m2;
      else
        lo = m1;
    }
  } else {
    for (int i = 0; i < 24; ++i) {
      const FP m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
      const V3 p1 = la + d * m1, p2 = la + d * m2;
      const FP f1 = (p1 - ClampToBox(p1, e)).SqrMagnitude(), f2 = (p2 - ClampToBox(p2, e)).SqrMagnitude();
      if (f1 <= f2)
        hi = m2;
      else
        lo = m1;
    }
  }
  const V3 p = la + d * ((lo + hi) / 2);
  const V3 q = ClampToBox(p, e);
  const V3 diff = p - q;
  if (diff == V3{}) {
    // The core enters the box: treat the capsule as its bounding box.
    const Piece asBox = BoxPiece(cap.Center, cap.Rotation,
                                 V3{cap.Radius, Length(cap.B - cap.A) / 2 + cap.Radius, cap.Radius});
    return BoxBox(asBox, box, margin, m);
  }
  const FP dist = Length(diff);
  if (dist > cap.Radius + margin) return false;
  const V3 nl = NormalizedOr(diff, V3::Up);
  m.Normal = Rot(box.Rotation, nl);
  m.Count = 0;
  const FP depth = cap.Radius - dist;
  m.Add(box.Center + Rot(box.Rotation, q) - m.Normal * (depth / 2), depth);
  const V3 ends[2] = {la, lb};
  for (const V3& end : ends) {
    const V3 qe = ClampToBox(end, e);
    if (qe == end) continue;
    const FP de = cap.Radius - Dot(end - qe, nl);
    if (de < -margin) continue;
    m.Add(box.Center + Rot(box.Rotation, qe) - m.Normal * (de / 2), de);
  }
  return true;
}

// Dot(n, a) and Dot(n, b). The ends of an upright capsule (every character) differ in y only,
// so their x and z products are the same and are worked out once.
[[gnu::always_inline]] inline void DotPair(V3 n, V3 a, V3 b, FP& da, FP& db) {
  const FP xz = n.X * a.X + n.Z * a.Z;
  da = xz + n.Y * a.Y;
  db = a.X == b.X && a.Z == b.Z ? xz + n.Y * b.Y : Dot(n, b);
}

bool CapsuleTriangle(const Piece& cap, const Piece& tri, FP margin, Manifold& m) {
  const V3 n = tri.Normal;
  const FP r = cap.Radius;
  FP s0{}, s1{};
  DotPair(n, cap.A - tri.A, cap.B - tri.A, s0, s1);
  if ((s0 < -r && s1 < -r) || (s0 > r + margin && s1 > r + margin)) return false;
  m.Count = 0;
  m.Normal = n;
  // Ends over the face push straight out of it.
  const V3 ends[2] = {cap.A, cap.B};
  const FP sides[2] = {s0, s1};
  for (int i = 0; i < 2; ++i) {
    if (sides[i] > r + margin || sides[i] < -r) continue;
    const V3 onPlane = ends[i] - n * sides[i];
    if (!InsidePiece(onPlane, tri)) continue;
    const FP depth = r - sides[i];
    m.Add(onPlane - n * (depth / 2), depth);
  }
  if (m.Count > 0) return true;
  // The triangle lies inside each of its edge planes, so a core that stays further than the
  // reach outside one of them cannot touch it.
  if (tri.EdgeNormals != nullptr) {
    const int64_t reach = (r + margin).RawValue + kRejectTolerance;
    for (int i = 0; i < 3; ++i) {
      FP inA{}, inB{};
      DotPair(tri.EdgeNormals[i], cap.A, cap.B, inA, inB);
      const FP outA = tri.EdgeOffsets[i] - inA, outB = tri.EdgeOffsets[i] - inB;
      if (Min(outA, outB) > r + margin) return false;
      // Near a corner or along an edge: the plane and edge distances together may already
      // keep the core out of reach, which spares the closest-point work below.
      if (BeyondEdge(s0.RawValue, s1.RawValue, outA.RawValue, outB.RawValue, reach)) return false;
    }
  }
  // Otherwise the closest pair of the core and the triangle's rim.
  // An end further from the plane than the reach cannot be the contact.
  const FP reach = r + margin;
  V3 bestA{}, bestB{};
  FP best = FP::MaxValue;
  for (int i = 0; i < 2; ++i) {
    if (sides[i] > reach) continue;
    const V3 q = ClosestOnTriangle(ends[i], tri.A, tri.B, tri.C);
    const FP dsq = (ends[i] - q).SqrMagnitude();
    if (dsq < best) {
      best = dsq;
      bestA = ends[i];
      bestB = q;
    }
  }
  const V3 corners[3] = {tri.A, tri.B, tri.C};
  // An edge lying wholly behind an end that was measured, seen along the core, is nearest to
  // that end: it cannot beat the end's distance to the whole triangle (an upright character's
  // foot over the ground is the usual case).
  // Only the ends that were measured need these; along an upright core only y counts (products
  // with a zero component are zero).
  const V3 core = cap.B - cap.A;
  const bool upright = core.X == kZero && core.Z == kZero;
  auto along = [&](V3 d) { return upright ? core.Y * d.Y : Dot(core, d); };
  FP behindA[3]{}, behindB[3]{};
  for (int i = 0; i < 3; ++i) {
    if (sides[0] <= reach) behindA[i] = along(corners[i] - cap.A);
    if (sides[1] <= reach) behindB[i] = along(corners[i] - cap.B);
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if (sides[0] <= reach && behindA[i] <= kZero && behindA[j] <= kZero) continue;
    if (sides[1] <= reach && behindB[i] >= kZero && behindB[j] >= kZero) continue;
    V3 c1{}, c2{};
    ClosestSegmentSegment(cap.A, cap.B, corners[i], corners[j], c1, c2);
    const FP dsq = (c1 - c2).SqrMagnitude();
    if (dsq < best) {
      best = dsq;
      bestA = c1;
      bestB = c2;
    }
  }
  const FP sBest = Dot(bestA - tri.A, n);
  if (sBest < kZero) {
    // The core passes through the triangle or sits behind its rim.
    if (s0 >= kZero || s1 >= kZero) {
      FP t{};
      const bool crosses =
          tri.EdgeNormals != nullptr
              ? SegmentTriangleWith(cap.A, cap.B - cap.A, tri.A, tri.B, tri.C, n, tri.EdgeNormals, t)
              : SegmentTriangle(cap.A, cap.B - cap.A, tri.A, tri.B, tri.C, t);
      if (crosses) {
        const FP depth = r - Min(s0, s1);
        const V3 hit = cap.A + (cap.B - cap.A) * t;
        m.Add(hit - n * (depth / 2), depth);
        return true;
      }
    }
    return false;
  }
  const FP dist =
      FP::FromRaw(static_cast<int64_t>(FPMath::ISqrt(static_cast<uint64_t>(best.RawValue) << 16)));
  if (dist > r + margin) return false;
  m.Normal = NormalizedOr(bestA - bestB, n);
  const FP depth = r - dist;
  m.Add(bestB - m.Normal * (depth / 2), depth);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Boxes and triangles: separating axes, then the incident face clipped to the reference face.

struct Hull {
  int VertCount = 0;
  V3 Verts[8]{};
  bool SmallVerts = false;
  int FaceCount = 0;
  V3 FaceNormals[6]{};
  int FaceSize[6] = {};
  uint8_t Faces[6][4] = {};
  int EdgeCount = 0;
  V3 EdgeDirs[3]{};
  // Boxes: centre, axes and extents, for support edges.
  bool IsBox = false;
  V3 Center{};
  V3 Axes[3]{};
  FP Ext[3]{};
  // Boxes: their own span along each axis, the same against whatever they are tested with.
  FP AxisLo[3]{}, AxisHi[3]{};
};

// Dot with every product known to fit in 64 bits (both sides below 2^31 raw): the same
// rounding as FP multiplication without the 128-bit steps.
inline int64_t SmallDot(V3 a, V3 b) {
  return ((a.X.RawValue * b.X.RawValue + 32768) >> 16) + ((a.Y.RawValue * b.Y.RawValue + 32768) >> 16) +
         ((a.Z.RawValue * b.Z.RawValue + 32768) >> 16);
}
inline bool Small(FP v) { return v.RawValue > -(int64_t{1} << 31) && v.RawValue < (int64_t{1} << 31); }
inline bool Small(V3 v) { return Small(v.X) && Small(v.Y) && Small(v.Z); }

inline bool AllSmall(const V3* v, int n) {
  bool small = true;
  for (int i = 0; i < n; ++i) small = small && Small(v[i]);
  return small;
}

// smallVerts: every corner passes Small.
template <int N>
void ProjectN(const V3* verts, bool smallVerts, V3 axis, FP& outLo, FP& outHi) {
  if (smallVerts && Small(axis)) {
    int64_t lo = SmallDot(verts[0], axis), hi = lo;
    for (int i = 1; i < N; ++i) {
      const int64_t d = SmallDot(verts[i], axis);
      lo = d < lo ? d : lo;
      hi = d > hi ? d : hi;
    }
    outLo = FP::FromRaw(lo);
    outHi = FP::FromRaw(hi);
    return;
  }
  FP lo = Dot(verts[0], axis), hi = lo;
  for (int i = 1; i < N; ++i) {
    const FP d = Dot(verts[i], axis);
    lo = Min(lo, d);
    hi = Max(hi, d);
  }
  outLo = lo;
  outHi = hi;
}

constexpr uint8_t kBoxFaces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                     {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};

Hull MakeBoxHull(const Piece& b) {
  Hull h;
  h.IsBox = true;
  h.Center = b.Center;
  h.Axes[0] = Rot(b.Rotation, V3::Right);
  h.Axes[1] = Rot(b.Rotation, V3::Up);
  h.Axes[2] = Rot(b.Rotation, V3::Forward);
  h.Ext[0] = b.Extents.X;
  h.Ext[1] = b.Extents.Y;
  h.Ext[2] = b.Extents.Z;
  const V3 ex = h.Axes[0] * h.Ext[0], ey = h.Axes[1] * h.Ext[1], ez = h.Axes[2] * h.Ext[2];
  h.VertCount = 8;
  for (int i = 0; i < 8; ++i) {
    h.Verts[i] = b.Center + ((i & 1) ? ex : -ex) + ((i & 2) ? ey : -ey) + ((i & 4) ? ez : -ez);
  }
  h.FaceCount = 6;
  for (int f = 0; f < 6; ++f) {
    h.FaceNormals[f] = (f % 2 == 0) ? h.Axes[f / 2] : -h.Axes[f / 2];
    h.FaceSize[f] = 4;
    for (int k = 0; k < 4; ++k) h.Faces[f][k] = kBoxFaces[f][k];
  }
  h.EdgeCount = 3;
  for (int i = 0; i < 3; ++i) h.EdgeDirs[i] = h.Axes[i];
  h.SmallVerts = AllSmall(h.Verts, 8);
  for (int i = 0; i < 3; ++i) ProjectN<8>(h.Verts, h.SmallVerts, h.Axes[i], h.AxisLo[i], h.AxisHi[i]);
  return h;
}

Hull MakeTriangleHull(const Piece& t) {
  Hull h;
  h.VertCount = 3;
  h.Verts[0] = t.A;
  h.Verts[1] = t.B;
  h.Verts[2] = t.C;
  h.SmallVerts = AllSmall(h.Verts, 3);
  h.FaceCount = 1;
  h.FaceNormals[0] = t.Normal;
  h.FaceSize[0] = 3;
  h.Faces[0][0] = 0;
  h.Faces[0][1] = 1;
  h.Faces[0][2] = 2;
  h.EdgeCount = 3;
  for (int i = 0; i < 3; ++i)
    h.EdgeDirs[i] =
        t.EdgeDirs != nullptr ? t.EdgeDirs[i] : NormalizedOr(h.Verts[(i + 1) % 3] - h.Verts[i], V3::Right);
  return h;
}

// Hulls are boxes or triangles; a fixed count lets the loop unroll.
void Project(const Hull& h, V3 axis, FP& lo, FP& hi) {
  if (h.VertCount == 8)
    ProjectN<8>(h.Verts, h.SmallVerts, axis, lo, hi);
  else
    ProjectN<3>(h.Verts, h.SmallVerts, axis, lo, hi);
}

// The edge of h along edge direction k that reaches furthest along dir.
void SupportEdge(const Hull& h, int k, V3 dir, V3& p, V3& q) {
  if (h.IsBox) {
    V3 c = h.Center;
    for (int j = 0; j < 3; ++j) {
      if (j == k) continue;
      c += h.Axes[j] * (Dot(dir, h.Axes[j]) < kZero ? -h.Ext[j] : h.Ext[j]);
    }
    p = c - h.Axes[k] * h.Ext[k];
    q = c + h.Axes[k] * h.Ext[k];
    return;
  }
  p = h.Verts[k];
  q = h.Verts[(k + 1) % 3];
}

// Face of h whose outward normal best matches dir; a triangle's single face counts both ways.
int BestFace(const Hull& h, V3 dir, V3& normal) {
  int best = 0;
  FP bestDot = FP::MinValue;
  for (int f = 0; f < h.FaceCount; ++f) {
    FP d = Dot(h.FaceNormals[f], dir);
    if (h.FaceCount == 1) d = Abs(d);
    if (d > bestDot) {
      bestDot = d;
      best = f;
    }
  }
  normal = h.FaceNormals[best];
  if (h.FaceCount == 1 && Dot(normal, dir) < kZero) normal = -normal;
  return best;
}

constexpr int kMaxClip = 12;

int ClipPolygon(const V3* in, int count, V3 planeNormal, FP planeOffset, V3* out) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const V3 a = in[i], b = in[(i + 1) % count];
    const FP da = Dot(a, planeNormal) - planeOffset, db = Dot(b, planeNormal) - planeOffset;
    if (da <= kZero && n < kMaxClip) out[n++] = a;
    if ((da < kZero && db > kZero) || (da > kZero && db < kZero)) {
      if (n < kMaxClip) out[n++] = a + (b - a) * (da / (da - db));
    }
  }
  return n;
}

// Contacts of the incident face of `inc` against the reference face `refFace` of `ref`, whose
// outward normal is refNormal. The manifold normal points from `ref` out of its face.
void ClipFaces(const Hull& ref, int refFace, V3 refNormal, const Hull& inc, FP margin, Manifold& m) {
  V3 incNormal{};
  const int incFace = BestFace(inc, -refNormal, incNormal);
  V3 poly[kMaxClip], tmp[kMaxClip];
  int count = inc.FaceSize[incFace];
  for (int k = 0; k < count; ++k) poly[k] = inc.Verts[inc.Faces[incFace][k]];
  // Reference face corners in counter-clockwise order about refNormal.
  const int refSize = ref.FaceSize[refFace];
  V3 corners[4]{};
  for (int k = 0; k < refSize; ++k) corners[k] = ref.Verts[ref.Faces[refFace][k]];
  if (ref.FaceCount == 1 && Dot(ref.FaceNormals[0], refNormal) < kZero) {
    const V3 t = corners[1];
    corners[1] = corners[2];
    corners[2] = t;
  }
  for (int k = 0; k < refSize && count > 0; ++k) {
    const V3 a = corners[k], b = corners[(k + 1) % refSize];
    const V3 side = NormalizedOr(Cross(b - a, refNormal), V3{});
    if (side == V3{}) continue;
    count = ClipPolygon(poly, count, side, Dot(side, a), tmp);
    for (int j = 0; j < count; ++j) poly[j] = tmp[j];
  }
  const FP refOffset = Dot(refNormal, corners[0]);
  m.Normal = refNormal;
  m.Count = 0;
  V3 kept[kMaxClip];
  FP depths[kMaxClip];
  int keptCount = 0;
  for (int j = 0; j < count; ++j) {
    const FP depth = refOffset - Dot(refNormal, poly[j]);
    if (depth < -margin) continue;
    kept[keptCount] = poly[j] + refNormal * (depth / 2);
    depths[keptCount++] = depth;
  }
  if (keptCount <= MaxManifoldPoints) {
    for (int j = 0; j < keptCount; ++j) m.Add(kept[j], depths[j]);
    return;
  }
  // Keep the four extreme points across the face.
  const V3 t1 = AnyPerpendicular(refNormal), t2 = Cross(refNormal, t1);
  int pick[4] = {0, 0, 0, 0};
  for (int j = 1; j < keptCount; ++j) {
    if (Dot(kept[j], t1) > Dot(kept[pick[0]], t1)) pick[0] = j;
    if (Dot(kept[j], t1) < Dot(kept[pick[1]], t1)) pick[1] = j;
    if (Dot(kept[j], t2) > Dot(kept[pick[2]], t2)) pick[2] = j;
    if (Dot(kept[j], t2) < Dot(kept[pick[3]], t2)) pick[3] = j;
  }
  for (int k = 0; k < 4; ++k) m.Add(kept[pick[k]], depths[pick[k]]);
}

// Separating-axis contacts between two hulls; the normal points from b towards a.
bool HullHull(const Hull& a, const Hull& b, FP margin, Manifold& m) {
  const V3 centerDelta = (a.IsBox ? a.Center : (a.Verts[0] + a.Verts[1] + a.Verts[2]) / 3) -
                         (b.IsBox ? b.Center : (b.Verts[0] + b.Verts[1] + b.Verts[2]) / 3);
  FP bestOverlap = FP::MaxValue;
  V3 bestAxis{};                            // from b to a
  int bestKind = -1, bestI = 0, bestJ = 0;  // 0 face of a, 1 face of b, 2 edges
  auto test = [&](V3 axis, int kind, int i, int j) -> bool {
    FP loA{}, hiA{}, loB{}, hiB{};
    if (kind == 0 && a.IsBox) {
      loA = a.AxisLo[i / 2];
      hiA = a.AxisHi[i / 2];
    } else {
      Project(a, axis, loA, hiA);
    }
    if (kind == 1 && b.IsBox) {
      loB = b.AxisLo[i / 2];
      hiB = b.AxisHi[i / 2];
    } else {
      Project(b, axis, loB, hiB);
    }
    const FP upOverlap = hiB - loA;    // a above b along axis
    const FP downOverlap = hiA - loB;  // a below b
    FP overlap{};
    V3 dir{};
    if (upOverlap < downOverlap || (upOverlap == downOverlap && Dot(centerDelta, axis) >= kZero)) {
      overlap = upOverlap;
      dir = axis;
    } else {
      overlap = downOverlap;
      dir = -axis;
    }
    if (overlap < -margin) return false;
    // Edge axes must clearly win over face axes, which keeps resting boxes on face contacts.
    const FP score = kind == 2 ? overlap + Abs(overlap) / 20 + kFaceAxisBias : overlap;
    if (score < bestOverlap) {
      bestOverlap = score;
      bestAxis = dir;
      bestKind = kind;
      bestI = i;
      bestJ = j;
    }
    return true;
  };
  for (int f = 0; f < (a.IsBox ? 6 : 1); f += (a.IsBox ? 2 : 1)) {
    if (!test(a.FaceNormals[f], 0, f, 0)) return false;
  }
  for (int f = 0; f < (b.IsBox ? 6 : 1); f += (b.IsBox ? 2 : 1)) {
    if (!test(b.FaceNormals[f], 1, f, 0)) return false;
  }
  for (int i = 0; i < a.EdgeCount; ++i) {
    for (int j = 0; j < b.EdgeCount; ++j) {
      const V3 c = Cross(a.EdgeDirs[i], b.EdgeDirs[j]);
      if (c.SqrMagnitude() < Raw(66)) continue;  // parallel edges: covered by the face axes
      if (!test(NormalizedOr(c, V3{}), 2, i, j)) return false;
    }
  }
  if (bestKind == 0) {
    // Reference face on a, facing b.
    V3 refNormal{};
    const int face = BestFace(a, -bestAxis, refNormal);
    ClipFaces(a, face, refNormal, b, margin, m);
    m.Flip();
  } else if (bestKind == 1) {
    V3 refNormal{};
    const int face = BestFace(b, bestAxis, refNormal);
    ClipFaces(b, face, refNormal, a, margin, m);
  } else {
    V3 pa{}, qa{}, pb{}, qb{}, ca{}, cb{};
    SupportEdge(a, bestI, -bestAxis, pa, qa);
    SupportEdge(b, bestJ, bestAxis, pb, qb);
    ClosestSegmentSegment(pa, qa, pb, qb, ca, cb);
    m.Normal = bestAxis;
    m.Count = 0;
    const FP depth = Dot(cb - ca, bestAxis);
    if (depth < -margin) return false;
    m.Add((ca + cb) / 2, depth);
  }
  return m.Count > 0;
}

bool BoxBox(const Piece& a, const Piece& b, FP margin, Manifold& m) {
  return HullHull(MakeBoxHull(a), MakeBoxHull(b), margin, m);
}

// The separating-axis result of a box placement against one triangle, keyed on everything it
// reads: the triangle's corners, normal and stored edge directions, and the margin.
struct TriangleResult {
  const V3* EdgeDirs = nullptr;
  V3 A{}, B{}, C{}, Normal{};
  FP Margin{};
  bool Hit = false;
  Manifold M;
  bool Matches(const Piece& tri, FP margin) const {
    return A == tri.A && B == tri.B && C == tri.C && Normal == tri.Normal && EdgeDirs == tri.EdgeDirs &&
           Margin == margin;
  }
};
constexpr size_t kMaxKeptTriangleResults = 64;

bool BoxTriangle(const Piece& box, const Piece& tri, FP margin, Manifold& m) {
  // A box meets many triangles in a row: its hull is kept while its placement stays the same
  // (keyed on every input, so it never changes a result). A box at rest on the ground keeps its
  // placement from step to step, so the full test of each triangle it touches is kept with it.
  thread_local struct {
    bool Valid = false;
    V3 Center{}, Extents{};
    FPQuaternion Rotation{};
    Hull H;
    V3 Ax[3]{};
    std::vector<TriangleResult> Results;
  } last;
  if (!last.Valid || last.Center != box.Center || last.Extents != box.Extents ||
      last.Rotation != box.Rotation) {
    last.H = MakeBoxHull(box);
    for (int i = 0; i < 3; ++i) last.Ax[i] = last.H.Axes[i] * last.H.Ext[i];
    last.Center = box.Center;
    last.Extents = box.Extents;
    last.Rotation = box.Rotation;
    last.Valid = true;
    last.Results.clear();
  }
  // Cheap rejections first: the box's extent along the triangle's normal and edge planes.
  const V3* ax = last.Ax;
  auto reach = [&](V3 axis) { return Abs(Dot(ax[0], axis)) + Abs(Dot(ax[1], axis)) + Abs(Dot(ax[2], axis)); };
  const FP plane = Dot(tri.A, tri.Normal);
  const FP c = Dot(box.Center, tri.Normal), r = reach(tri.Normal);
  // Entirely behind the front side: nothing to push against.
  if (c + r < plane || c - r > plane + margin) return false;
  if (tri.EdgeNormals != nullptr) {
    for (int i = 0; i < 3; ++i) {
      const V3 en = tri.EdgeNormals[i];
      if (tri.EdgeOffsets[i] - (Dot(box.Center, en) + reach(en)) > margin) return false;
    }
  }
  for (const TriangleResult& kept : last.Results) {
    if (!kept.Matches(tri, margin)) continue;
    if (kept.Hit) m = kept.M;  // a miss leaves no contacts to read
    return kept.Hit;
  }
  // Would pull the box through the surface when the normal points behind the triangle.
  const bool hit = HullHull(last.H, MakeTriangleHull(tri), margin, m) && Dot(m.Normal, tri.Normal) >= kZero;
  if (last.Results.size() < kMaxKeptTriangleResults)
    last.Results.push_back({tri.EdgeDirs, tri.A, tri.B, tri.C, tri.Normal, margin, hit, m});
  return hit;
}

}  // namespace

bool Collide(const Piece& a, const Piece& b, FP margin, Manifold& out) {
  out.Count = 0;
  bool hit = false;
  switch (a.Kind) {
    case PieceKind::Sphere:
      switch (b.Kind) {
        case PieceKind::Sphere:
          hit = SphereSphere(a.Center, a.Radius, b.Center, b.Radius, margin, out);
          break;
        case PieceKind::Capsule: {
          const V3 q = b.A + (b.B - b.A) * ClosestTOnSegment(b.A, b.B, a.Center);
          hit = SphereSphere(a.Center, a.Radius, q, b.Radius, margin, out);
          break;
        }
        case PieceKind::Box:
          hit = SphereBox(a.Center, a.Radius, b, margin, out);
          break;
        case PieceKind::Triangle:
          hit = SphereTriangle(a.Center, a.Radius, b, margin, out);
          break;
      }
      break;
    case PieceKind::Capsule:
      switch (b.Kind) {
        case PieceKind::Sphere: {
          const V3 q = a.A + (a.B - a.A) * ClosestTOnSegment(a.A, a.B, b.Center);
          hit = SphereSphere(b.Center, b.Radius, q, a.Radius, margin, out);
          if (hit) out.Flip();
          break;
        }
        case PieceKind::Capsule:
          hit = CapsuleCapsule(a, b, margin, out);
          break;
        case PieceKind::Box:
          hit = CapsuleBox(a, b, margin, out);
          break;
        case PieceKind::Triangle:
          hit = CapsuleTriangle(a, b, margin, out);
          break;
      }
      break;
    case PieceKind::Box:
      switch (b.Kind) {
        case PieceKind::Sphere:
          hit = SphereBox(b.Center, b.Radius, a, margin, out);
          if (hit) out.Flip();
          break;
        case PieceKind::Capsule:
          hit = CapsuleBox(b, a, margin, out);
          if (hit) out.Flip();
          break;
        case PieceKind::Box:
          hit = BoxBox(a, b, margin, out);
          break;
        case PieceKind::Triangle:
          hit = BoxTriangle(a, b, margin, out);
          break;
      }
      break;
    case PieceKind::Triangle:
      break;
  }
  return hit && out.Count > 0;
}

// ---------------------------------------------------------------------------------------------
// Segment tests

bool SegmentTriangle(V3 origin, V3 delta, V3 a, V3 b, V3 c, FP& t) {
  return SegmentTriangleWith(origin, delta, a, b, c, NormalizedOr(Cross(b - a, c - a), V3{}), nullptr, t);
}

namespace {

bool SegmentSphere(V3 o, V3 d, V3 center, FP r, FP& t, V3& normal) {
  const V3 m = o - center;
  const FP c = Dot(m, m) - r * r;
  if (c <= kZero) {
    t = kZero;
    normal = NormalizedOr(m, NormalizedOr(-d, V3::Up));
    return true;
  }
  const FP a = Dot(d, d);
  if (a == kZero) return false;
  const FP b = Dot(m, d);
  if (b > kZero) return false;
  const FP disc = b * b - a * c;
  if (disc < kZero) return false;
  const FP tt = (-b - Root(disc)) / a;
  if (tt > kOne) return false;
  t = Max(tt, kZero);
  normal = NormalizedOr(o + d * t - center, NormalizedOr(-d, V3::Up));
  return true;
}

bool SegmentCapsule(V3 o, V3 d, V3 p, V3 q, FP r, FP& t, V3& normal) {
  {
    const V3 c = p + (q - p) * ClosestTOnSegment(p, q, o);
    if ((o - c).SqrMagnitude() <= r * r) {
      t = kZero;
      normal = NormalizedOr(o - c, NormalizedOr(-d, V3::Up));
      return true;
    }
  }
  bool hit = false;
  FP best = kOne;
  V3 bestNormal{};
  const V3 axis = q - p;
  const FP dd = Dot(axis, axis);
  if (dd > kZero) {
    const V3 m = o - p;
    const FP md = Dot(m, axis), nd = Dot(d, axis), nn = Dot(d, d), mn = Dot(m, d);
    const FP a = dd * nn - nd * nd;
    if (a > Raw(16)) {
      const FP k = Dot(m, m) - r * r;
      const FP c = dd * k - md * md;
      const FP b = dd * mn - nd * md;
      const FP disc = b * b - a * c;
      if (disc >= kZero) {
        const FP tt = (-b - Root(disc)) / a;
        const FP along = md + nd * tt;
        if (tt >= kZero && tt <= best && along >= kZero && along <= dd) {
          hit = true;
          best = tt;
          const V3 pt = o + d * tt;
          bestNormal = NormalizedOr(pt - (p + axis * (along / dd)), NormalizedOr(-d, V3::Up));
        }
      }
    }
  }
  const V3 caps[2] = {p, q};
  for (const V3& cap : caps) {
    FP tc{};
    V3 nc{};
    if (SegmentSphere(o, d, cap, r, tc, nc) && (!hit || tc < best)) {
      hit = true;
      best = tc;
      bestNormal = nc;
    }
  }
  if (hit) {
    t = best;
    normal = bestNormal;
  }
  return hit;
}

bool SegmentBox(V3 o, V3 d, V3 center, FPQuaternion rot, V3 e, FP& t, V3& normal) {
  const V3 lo = InvRot(rot, o - center), ld = InvRot(rot, d);
  const FP oc[3] = {lo.X, lo.Y, lo.Z}, dc[3] = {ld.X, ld.Y, ld.Z}, ec[3] = {e.X, e.Y, e.Z};
  FP tmin = FP::MinValue, tmax = FP::MaxValue;
  int axis = -1;
  FP sign = kOne;
  for (int i = 0; i < 3; ++i) {
    if (dc[i] == kZero) {
      if (oc[i] < -ec[i] || oc[i] > ec[i]) return false;
      continue;
    }
    FP t1 = (-ec[i] - oc[i]) / dc[i], t2 = (ec[i] - oc[i]) / dc[i];
    FP s = FP::MinusOne;
    if (t1 > t2) {
      const FP tmp = t1;
      t1 = t2;
      t2 = tmp;
      s = kOne;
    }
    if (t1 > tmin) {
      tmin = t1;
      axis = i;
      sign = s;
    }
    if (t2 < tmax) tmax = t2;
    if (tmin > tmax) return false;
  }
  if (tmax < kZero || tmin > kOne) return false;
  if (axis < 0 || tmin <= kZero) {
    // Starts inside.
    t = kZero;
    normal = NormalizedOr(-d, V3::Up);
    return true;
  }
  t = tmin;
  V3 nl{};
  if (axis == 0) nl = V3{sign, kZero, kZero};
  if (axis == 1) nl = V3{kZero, sign, kZero};
  if (axis == 2) nl = V3{kZero, kZero, sign};
  normal = Rot(rot, nl);
  return true;
}

bool SegmentTrianglePiece(V3 o, V3 d, V3 a, V3 b, V3 c, V3 n, FP& t, V3& normal) {
  if (!SegmentTriangle(o, d, a, b, c, t)) return false;
  normal = Dot(n, d) > kZero ? -n : n;
  return true;
}

}  // namespace

bool SegmentPiece(V3 origin, V3 delta, const Piece& p, FP& t, V3& normal) {
  switch (p.Kind) {
    case PieceKind::Sphere:
      return SegmentSphere(origin, delta, p.Center, p.Radius, t, normal);
    case PieceKind::Capsule:
      return SegmentCapsule(origin, delta, p.A, p.B, p.Radius, t, normal);
    case PieceKind::Box:
      return SegmentBox(origin, delta, p.Center, p.Rotation, p.Extents, t, normal);
    case PieceKind::Triangle:
      return SegmentTrianglePiece(origin, delta, p.A, p.B, p.C, p.Normal, t, normal);
  }
  return false;
}

bool SweptSpherePiece(V3 origin, V3 delta, FP radius, const Piece& p, FP& t, V3& normal, V3& point) {
  bool hit = false;
  FP best = kOne;
  V3 bestNormal{};
  auto consider = [&](bool h, FP tc, V3 nc) {
    if (h && (!hit || tc < best)) {
      hit = true;
      best = tc;
      bestNormal = nc;
    }
  };
  FP tc{};
  V3 nc{};
  switch (p.Kind) {
    case PieceKind::Sphere:
      consider(SegmentSphere(origin, delta, p.Center, p.Radius + radius, tc, nc), tc, nc);
      break;
    case PieceKind::Capsule:
      consider(SegmentCapsule(origin, delta, p.A, p.B, p.Radius + radius, tc, nc), tc, nc);
      break;
    case PieceKind::Box: {
      // The box grown by the radius is three slabs and twelve edge capsules.
      const V3 e = p.Extents;
      consider(SegmentBox(origin, delta, p.Center, p.Rotation, V3{e.X + radius, e.Y, e.Z}, tc, nc), tc, nc);
      consider(SegmentBox(origin, delta, p.Center, p.Rotation, V3{e.X, e.Y + radius, e.Z}, tc, nc), tc, nc);
      consider(SegmentBox(origin, delta, p.Center, p.Rotation, V3{e.X, e.Y, e.Z + radius}, tc, nc), tc, nc);
      const V3 ax[3] = {Rot(p.Rotation, V3::Right) * e.X, Rot(p.Rotation, V3::Up) * e.Y,
                        Rot(p.Rotation, V3::Forward) * e.Z};
      for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        for (int s = 0; s < 4; ++s) {
          const V3 c = p.Center + ((s & 1) ? ax[i] : -ax[i]) + ((s & 2) ? ax[j] : -ax[j]);
          consider(SegmentCapsule(origin, delta, c - ax[k], c + ax[k], radius, tc, nc), tc, nc);
        }
      }
      break;
    }
    case PieceKind::Triangle: {
      const V3 q = ClosestOnTriangle(origin, p.A, p.B, p.C);
      if ((origin - q).SqrMagnitude() <= radius * radius) {
        consider(true, kZero, NormalizedOr(origin - q, p.Normal));
        break;
      }
      const V3 up = p.Normal * radius;
      consider(SegmentTrianglePiece(origin, delta, p.A + up, p.B + up, p.C + up, p.Normal, tc, nc), tc, nc);
      consider(SegmentTrianglePiece(origin, delta, p.A - up, p.B - up, p.C - up, p.Normal, tc, nc), tc, nc);
      const V3 corners[3] = {p.A, p.B, p.C};
      for (int i = 0; i < 3; ++i) {
        consider(SegmentCapsule(origin, delta, corners[i], corners[(i + 1) % 3], radius, tc, nc), tc, nc);
      }
      break;
    }
  }
  if (!hit) return false;
  t = best;
  normal = bestNormal;
  point = origin + delta * best - bestNormal * radius;
  return true;
}

}  // namespace Simkit::Physics::Internal
