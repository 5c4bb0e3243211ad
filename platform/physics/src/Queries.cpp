#include <algorithm>
#include <bit>

#include "World.h"

namespace Simkit::Physics {

using namespace Internal;

namespace {

// The map and its switched-off statics, looked up only by a query that tests statics: most
// entity-only casts (lines of sight, sweeps of projectiles) would pay for them in vain.
// The switched-off bits are read at the first static the query meets: most casts meet none.
struct QueryContext {
  const StaticWorld3D* World = nullptr;
  QueryContext(Frame& frame, QueryOptions options) : m_frame(&frame) {
    if (!HasOption(options, QueryOptions::HitStatics)) return;
    if (PhysicsSystem3D* s = PhysicsSystem3D::Find(frame)) World = s->StaticWorld();
    if (World != nullptr && !World->IsBuilt()) World = nullptr;
  }
  bool StaticEnabled(int32_t index) const {
    if (!m_read) {
      if (World != nullptr) m_statics = StaticFilter(*m_frame);
      m_read = true;
    }
    return m_statics.Enabled(index);
  }

 private:
  Frame* m_frame;
  mutable StaticFilter m_statics;
  mutable bool m_read = false;
};

bool WantStatic(const QueryContext& q, const StaticCollider3D& c, QueryOptions options) {
  return q.StaticEnabled(c.ColliderIndex) && (!c.IsTrigger || HasOption(options, QueryOptions::HitTriggers));
}

// Entity colliders a query may touch, with their kind.
// Bounds test on the transform position alone, before anything else is read.
struct Reach {
  V3 Min, Max;
  bool Touches(const Transform3D& t, const PhysicsCollider3D& c) const {
    const V3 o = c.Shape.PositionOffset;
    const FP r = c.Shape.BoundingRadius + Abs(o.X) + Abs(o.Y) + Abs(o.Z);
    const V3 p = t.Position;
    return p.X + r >= Min.X && p.X - r <= Max.X && p.Y + r >= Min.Y && p.Y - r <= Max.Y && p.Z + r >= Min.Z &&
           p.Z - r <= Max.Z;
  }
};

// Every entity collider of a frame in entity order with its transform and body, so a query
// reads a short list instead of walking every entity block and looking each body up. The
// pointers stay valid while the frame's structure stamp is the same (no entity or component
// came or went, nothing was culled, the state was not replaced); positions, shapes and flags
// are read through them at each query, so moves between queries are always seen.
struct ColliderEntry {
  EntityRef Entity;
  const Transform3D* Transform;
  const PhysicsCollider3D* Collider;
  const PhysicsBody3D* Body;  // nullptr when the entity has none
};

struct ColliderList {
  uint64_t Stamp = 0;
  std::vector<ColliderEntry> Entries;
};

thread_local bool t_checkList = false;
thread_local uint64_t t_checkedQueries = 0;

// The walk the list stands for: every live, unculled entity with a transform and a collider.
template <class F>
void WalkEntityColliders(Frame& frame, F&& fn) {
  frame.Filter<Transform3D, PhysicsCollider3D>().ForEachInBlocks(fn);
}

const std::vector<ColliderEntry>& EntityColliders(Frame& frame) {
  // Two lists, so a session that steps its verified and predicted frames in turn keeps both.
  thread_local ColliderList lists[2];
  thread_local uint32_t newest = 0;
  const uint64_t stamp = frame.StructureStamp();
  if (lists[newest].Stamp == stamp) return lists[newest].Entries;
  if (lists[newest ^ 1u].Stamp == stamp) {
    newest ^= 1u;
    return lists[newest].Entries;
  }
  newest ^= 1u;
  ColliderList& list = lists[newest];
  list.Stamp = stamp;
  list.Entries.clear();
  // The walk above, with each block's bodies read once instead of looked up per entity.
  frame.Filter<Transform3D, PhysicsCollider3D>().ForEachInBlocksWith<PhysicsBody3D>(
      [&](EntityRef e, Transform3D& t, PhysicsCollider3D& c, PhysicsBody3D* body) {
        list.Entries.push_back({e, &t, &c, body});
      });
  return list.Entries;
}

// The entity colliders a query may touch, in entity order, with whether each is dynamic.
template <class F>
void ForEachEntityCollider(Frame& frame, const Reach& reach, LayerMask mask, QueryOptions options, F&& fn) {
  const bool kin = HasOption(options, QueryOptions::HitKinematics),
             dyn = HasOption(options, QueryOptions::HitDynamics);
  if (!kin && !dyn) return;
  // Switched off, or a trigger the query does not want: one test of the flags.
  const uint32_t skipFlags =
      PhysicsCollider3D::Disabled |
      (HasOption(options, QueryOptions::HitTriggers) ? 0u : PhysicsCollider3D::Trigger);
  auto take = [&](const Transform3D& t, const PhysicsCollider3D& c, const PhysicsBody3D* body, int& kind) {
    if ((c.Flags & skipFlags) != 0 || (LayerBit(c.Layer) & mask) == 0 || !reach.Touches(t, c)) return false;
    if (body != nullptr && !body->IsEnabled()) return false;
    const bool isDynamic = body != nullptr && body->IsDynamic();
    kind = isDynamic ? 1 : 0;
    return isDynamic ? dyn : kin;
  };
  const std::vector<ColliderEntry>& list = EntityColliders(frame);
  if (t_checkList) {
    // The full walk and its body look-ups, as queries did before the list: both must name the
    // same colliders, records and kinds in the same order.
    thread_local std::vector<std::pair<ColliderEntry, int>> walked, listed;
    walked.clear();
    listed.clear();
    WalkEntityColliders(frame, [&](EntityRef e, Transform3D& t, PhysicsCollider3D& c) {
      PhysicsBody3D* body = nullptr;
      frame.TryGetPointer(e, body);
      int kind = 0;
      if (take(t, c, body, kind)) walked.push_back({{e, &t, &c, body}, kind});
    });
    for (const ColliderEntry& x : list) {
      int kind = 0;
      if (take(*x.Transform, *x.Collider, x.Body, kind)) listed.push_back({x, kind});
    }
    const bool same = std::equal(
        walked.begin(), walked.end(), listed.begin(), listed.end(), [](const auto& a, const auto& b) {
          return a.first.Entity == b.first.Entity && a.first.Transform == b.first.Transform &&
                 a.first.Collider == b.first.Collider && a.first.Body == b.first.Body && a.second == b.second;
        });
    if (!same) ThrowInvalidOperation("The entity collider list differs from the walk over the frame");
    ++t_checkedQueries;
  }
  for (const ColliderEntry& x : list) {
    int kind = 0;
    if (take(*x.Transform, *x.Collider, x.Body, kind)) fn(x.Entity, *x.Transform, *x.Collider, kind != 0);
  }
}

FP SegmentPointDistanceSq(V3 origin, V3 delta, V3 p) {
  const V3 q = origin + delta * ClosestTOnSegment(origin, origin + delta, p);
  return (p - q).SqrMagnitude();
}

V3 BoundingCenter(const PhysicsCollider3D& c, const Transform3D& t) {
  // A zero offset turns into exactly zero, so the position itself is the same centre.
  if (c.Shape.Type == Shape3DType::Compound || c.Shape.PositionOffset == V3{}) return t.Position;
  return t.TransformPoint(c.Shape.PositionOffset);
}

Hit3D EntityHit(EntityRef e, const PhysicsCollider3D& c, bool isDynamic, int32_t tag) {
  Hit3D h;
  h.Entity = e;
  h.IsDynamic = isDynamic;
  h.IsTrigger = c.IsTrigger();
  h.ShapeUserTag = tag;
  return h;
}

Hit3D StaticHit(const StaticCollider3D& c) {
  Hit3D h;
  h.StaticColliderIndex = c.ColliderIndex;
  h.IsStatic = true;
  h.IsTrigger = c.IsTrigger;
  h.ShapeUserTag = c.UserTag;
  return h;
}

void KeepClosest(std::vector<Hit3D>& hits, const Hit3D& h) {
  if (hits.empty())
    hits.push_back(h);
  else
    hits[0] = h;
}

void SortByDistance(std::vector<Hit3D>& hits) {
  auto nearer = [](const Hit3D& a, const Hit3D& b) {
    return a.CastDistanceNormalized < b.CastDistanceNormalized;
  };
  if (hits.size() > 32) return std::stable_sort(hits.begin(), hits.end(), nearer);
  // Stable, ties in the order found: an insertion sort, as most lists are short and a stable
  // sort would allocate its buffer on every call.
  for (size_t i = 1; i < hits.size(); ++i) {
    if (!nearer(hits[i], hits[i - 1])) continue;
    const Hit3D next = hits[i];
    size_t j = i;
    for (; j > 0 && nearer(next, hits[j - 1]); --j) hits[j] = hits[j - 1];
    hits[j] = next;
  }
}

// One segment (or swept sphere when radius > 0): its hits so far and the nearest one's distance.
struct CastState {
  V3 Origin, Delta;
  FP Radius;
  bool Closest;
  std::vector<Hit3D>& Hits;
  FP Best = FP::MaxValue;
  [[gnu::always_inline]] Reach Bounds() const {
    const V3 rr{Radius, Radius, Radius};
    return Reach{V3::Min(Origin, Origin + Delta) - rr, V3::Max(Origin, Origin + Delta) + rr};
  }
};

// One hit per static primitive cast.
void CastStatics(Frame& frame, LayerMask mask, QueryOptions options, CastState& cast) {
  QueryContext q(frame, options);
  if (q.World == nullptr) return;
  thread_local std::vector<StaticHit3D> staticHits;
  staticHits.clear();
  const V3 origin = cast.Origin, delta = cast.Delta;
  const FP radius = cast.Radius;
  if (radius == FP::Zero) {
    q.World->Segment(
        origin, delta, mask, [&](int32_t index) { return WantStatic(q, q.World->Collider(index), options); },
        cast.Closest, staticHits);
  } else {
    const V3 r{radius, radius, radius};
    const V3 end = origin + delta;
    q.World->QueryBounds(
        V3::Min(origin, end) - r, V3::Max(origin, end) + r, [&](const StaticWorld3D::Item& item) {
          const StaticCollider3D& c = q.World->Collider(item.Collider);
          if ((LayerBit(c.Layer) & mask) == 0 || !WantStatic(q, c, options)) return;
          FP t{};
          V3 n{}, p{};
          if (!SweptSpherePiece(origin, delta, radius, StaticPieceOf(*q.World, item), t, n, p)) return;
          staticHits.push_back({item.Collider, t, p, n});
        });
  }
  for (const StaticHit3D& s : staticHits) {
    if (cast.Closest && s.T >= cast.Best) continue;
    Hit3D h = StaticHit(q.World->Collider(s.ColliderIndex));
    h.Point = s.Point;
    h.Normal = s.Normal;
    h.CastDistanceNormalized = s.T;
    if (cast.Closest) {
      KeepClosest(cast.Hits, h);
      cast.Best = s.T;
    } else {
      cast.Hits.push_back(h);
    }
  }
}

// One hit per entity (its nearest piece).
void CastEntity(Frame& frame, CastState& cast, EntityRef e, const Transform3D& t, const PhysicsCollider3D& c,
                bool isDynamic) {
  const V3 origin = cast.Origin, delta = cast.Delta;
  const FP radius = cast.Radius;
  const FP reach = c.Shape.BoundingRadius + radius;
  const V3 center = BoundingCenter(c, t);
  if (SegmentPointDistanceSq(origin, delta, center) > reach * reach) return;
  thread_local std::vector<WorldPiece> pieces;
  pieces.clear();
  // A simple shape's piece is centred where its bounds are: that centre is not worked out twice.
  if (c.Shape.Type == Shape3DType::Compound)
    AddColliderPieces(frame, c, t, pieces);
  else
    AddPieceAt(c.Shape, t, center, pieces);
  bool any = false;
  Hit3D h = EntityHit(e, c, isDynamic, 0);
  for (const WorldPiece& w : pieces) {
    FP tc{};
    V3 n{}, p{};
    bool hit;
    if (radius == FP::Zero) {
      hit = SegmentPiece(origin, delta, w.Shape, tc, n);
      p = origin + delta * tc;
    } else {
      hit = SweptSpherePiece(origin, delta, radius, w.Shape, tc, n, p);
    }
    if (!hit || (any && tc >= h.CastDistanceNormalized)) continue;
    any = true;
    h.CastDistanceNormalized = tc;
    h.Point = p;
    h.Normal = n;
    h.ShapeUserTag = w.UserTag;
  }
  if (!any) return;
  if (cast.Closest) {
    if (h.CastDistanceNormalized < cast.Best) {
      KeepClosest(cast.Hits, h);
      cast.Best = h.CastDistanceNormalized;
    }
  } else {
    cast.Hits.push_back(h);
  }
}

// Segment (or swept sphere when radius > 0) against everything.
void Cast(Frame& frame, V3 origin, V3 delta, FP radius, LayerMask mask, QueryOptions options, bool closest,
          std::vector<Hit3D>& hits) {
  hits.clear();
  if (delta == V3{} && radius == FP::Zero) return;
  CastState cast{origin, delta, radius, closest, hits};
  if (HasOption(options, QueryOptions::HitStatics)) CastStatics(frame, mask, options, cast);
  ForEachEntityCollider(frame, cast.Bounds(), mask, options,
                        [&](EntityRef e, const Transform3D& t, const PhysicsCollider3D& c, bool isDynamic) {
                          CastEntity(frame, cast, e, t, c, isDynamic);
                        });
  if (!closest) SortByDistance(hits);
}

V3 RayDelta(V3 direction, FP distance) {
  if (distance < FP::Zero) ThrowArgumentOutOfRange("distance", "Distance must not be negative");
  // A direction of length exactly one (the axes of ground checks) normalises to itself.
  if (direction.SqrMagnitudeRaw() == (Simkit::Detail::UInt128{1} << 32)) return direction * distance;
  return direction.Normalized() * distance;
}

}  // namespace

bool Raycast(Frame& frame, V3 origin, V3 direction, FP distance, LayerMask mask, QueryOptions options,
             Hit3D& hit) {
  return Linecast(frame, origin, origin + RayDelta(direction, distance), mask, options, hit);
}

void RaycastAll(Frame& frame, V3 origin, V3 direction, FP distance, LayerMask mask, QueryOptions options,
                std::vector<Hit3D>& hits) {
  LinecastAll(frame, origin, origin + RayDelta(direction, distance), mask, options, hits);
}

bool Linecast(Frame& frame, V3 start, V3 end, LayerMask mask, QueryOptions options, Hit3D& hit) {
  thread_local std::vector<Hit3D> hits;
  Cast(frame, start, end - start, FP::Zero, mask, options, true, hits);
  if (hits.empty()) return false;
  hit = hits[0];
  return true;
}

void LinecastAll(Frame& frame, V3 start, V3 end, LayerMask mask, QueryOptions options,
                 std::vector<Hit3D>& hits) {
  Cast(frame, start, end - start, FP::Zero, mask, options, false, hits);
}

bool SphereCast(Frame& frame, V3 origin, FP radius, V3 translation, LayerMask mask, QueryOptions options,
                Hit3D& hit) {
  if (radius < FP::Zero) ThrowArgumentOutOfRange("radius", "Radius must not be negative");
  thread_local std::vector<Hit3D> hits;
  Cast(frame, origin, translation, radius, mask, options, true, hits);
  if (hits.empty()) return false;
  hit = hits[0];
  return true;
}

void SphereCastAll(Frame& frame, V3 origin, FP radius, V3 translation, LayerMask mask, QueryOptions options,
                   std::vector<Hit3D>& hits) {
  if (radius < FP::Zero) ThrowArgumentOutOfRange("radius", "Radius must not be negative");
  Cast(frame, origin, translation, radius, mask, options, false, hits);
}

void LineAndSphereCastAll(Frame& frame, V3 lineStart, V3 lineEnd, QueryOptions lineOptions, V3 sphereOrigin,
                          FP radius, QueryOptions sphereOptions, LayerMask mask, std::vector<Hit3D>& lineHits,
                          std::vector<Hit3D>& sphereHits) {
  if (radius < FP::Zero) ThrowArgumentOutOfRange("radius", "Radius must not be negative");
  const V3 delta = lineEnd - lineStart;
  const uint32_t entityOptions = static_cast<uint32_t>(QueryOptions::HitKinematics |
                                                       QueryOptions::HitDynamics | QueryOptions::HitTriggers);
  // One walk serves both only when both take the same entity colliders.
  if ((static_cast<uint32_t>(lineOptions) & entityOptions) !=
          (static_cast<uint32_t>(sphereOptions) & entityOptions) ||
      delta == V3{}) {
    LinecastAll(frame, lineStart, lineEnd, mask, lineOptions, lineHits);
    SphereCastAll(frame, sphereOrigin, radius, delta, mask, sphereOptions, sphereHits);
    return;
  }
  lineHits.clear();
  sphereHits.clear();
  CastState line{lineStart, delta, FP::Zero, false, lineHits};
  CastState sphere{sphereOrigin, delta, radius, false, sphereHits};
  if (HasOption(lineOptions, QueryOptions::HitStatics)) CastStatics(frame, mask, lineOptions, line);
  if (HasOption(sphereOptions, QueryOptions::HitStatics)) CastStatics(frame, mask, sphereOptions, sphere);
  const Reach lineReach = line.Bounds(), sphereReach = sphere.Bounds();
  const Reach either{V3::Min(lineReach.Min, sphereReach.Min), V3::Max(lineReach.Max, sphereReach.Max)};
  ForEachEntityCollider(frame, either, mask, lineOptions,
                        [&](EntityRef e, const Transform3D& t, const PhysicsCollider3D& c, bool isDynamic) {
                          if (lineReach.Touches(t, c)) CastEntity(frame, line, e, t, c, isDynamic);
                          if (sphereReach.Touches(t, c)) CastEntity(frame, sphere, e, t, c, isDynamic);
                        });
  SortByDistance(lineHits);
  SortByDistance(sphereHits);
}

void OverlapShape(Frame& frame, V3 position, FPQuaternion rotation, const Shape3D& shape, LayerMask mask,
                  QueryOptions options, std::vector<Hit3D>& hits) {
  hits.clear();
  if (shape.Type != Shape3DType::Sphere && shape.Type != Shape3DType::Box &&
      shape.Type != Shape3DType::Capsule)
    ThrowArgumentOutOfRange("shape", "Overlaps take a sphere, box or capsule");
  thread_local std::vector<WorldPiece> query;
  query.clear();
  AddPiece(shape, Transform3D{position, rotation.Normalized()}, query);
  const WorldPiece& qp = query[0];
  const bool detailed = HasOption(options, QueryOptions::ComputeDetailedInfo);
  QueryContext q(frame, options);
  Manifold m;
  auto fill = [&](Hit3D& h) {
    if (!detailed) {
      h.Point = qp.Shape.Center;
      return;
    }
    int deepest = 0;
    for (int i = 1; i < m.Count; ++i)
      if (m.Points[i].Depth > m.Points[deepest].Depth) deepest = i;
    h.Point = m.Points[deepest].Point;
    h.Normal = m.Normal;
  };
  if (q.World != nullptr && HasOption(options, QueryOptions::HitStatics)) {
    int32_t last = -1;
    q.World->QueryBounds(qp.Min, qp.Max, [&](const StaticWorld3D::Item& item) {
      const StaticCollider3D& c = q.World->Collider(item.Collider);
      if (item.Collider == last || (LayerBit(c.Layer) & mask) == 0 || !WantStatic(q, c, options)) return;
      if (!Collide(qp.Shape, StaticPieceOf(*q.World, item), FP::Zero, m) || m.MaxDepth() < FP::Zero) return;
      for (const Hit3D& h : hits)
        if (h.StaticColliderIndex == item.Collider) return;
      last = item.Collider;
      Hit3D h = StaticHit(c);
      fill(h);
      hits.push_back(h);
    });
  }
  thread_local std::vector<WorldPiece> pieces;
  const FP queryRadius = shape.BoundingRadius;
  ForEachEntityCollider(frame, Reach{qp.Min, qp.Max}, mask, options,
                        [&](EntityRef e, const Transform3D& t, const PhysicsCollider3D& c, bool isDynamic) {
                          const FP reach = c.Shape.BoundingRadius + queryRadius;
                          if ((BoundingCenter(c, t) - qp.Shape.Center).SqrMagnitude() > reach * reach) return;
                          pieces.clear();
                          AddColliderPieces(frame, c, t, pieces);
                          for (const WorldPiece& w : pieces) {
                            if (!Collide(qp.Shape, w.Shape, FP::Zero, m) || m.MaxDepth() < FP::Zero) continue;
                            Hit3D h = EntityHit(e, c, isDynamic, w.UserTag);
                            fill(h);
                            hits.push_back(h);
                            return;
                          }
                        });
}

namespace Testing {

void SetColliderListCheck(bool on) { t_checkList = on; }
uint64_t ColliderListChecks() { return t_checkedQueries; }

}  // namespace Testing

void SetStaticColliderEnabled(Frame& frame, int32_t index, bool enabled) {
  PhysicsSystem3D* system = PhysicsSystem3D::Find(frame);
  const StaticWorld3D* world = system != nullptr ? system->StaticWorld() : nullptr;
  if (world == nullptr || index < 0 || index >= world->ColliderCount())
    ThrowArgumentOutOfRange("staticColliderIndex", "No such static collider");
  PhysicsState3D* state = nullptr;
  if (!frame.TryGetSingleton(state)) {
    frame.SetSingleton(PhysicsState3D{});
    frame.TryGetSingleton(state);
  }
  if (!state->StaticDisabledBits.IsValid()) {
    if (enabled) return;
    const ListHandle<uint32_t> h =
        frame.AllocateList<uint32_t>(static_cast<uint32_t>((world->ColliderCount() + 31) / 32));
    frame.TryGetSingleton(state);
    state->StaticDisabledBits = h;
  }
  FrameList<uint32_t> bits = frame.ResolveList(state->StaticDisabledBits);
  while (bits.Count() <= index / 32) bits.Add(0u);
  uint32_t& word = bits[index / 32];
  const uint32_t bit = 1u << (index & 31);
  const bool wasEnabled = (word & bit) == 0;
  word = enabled ? (word & ~bit) : (word | bit);
  // Whatever slept on it must notice that it is gone.
  if (wasEnabled && !enabled) {
    for (auto [e, b] : frame.Filter<PhysicsBody3D>()) {
      (void)e;
      if (b->IsSleeping()) b->WakeUp();
    }
  }
}

bool IsStaticColliderEnabled(Frame& frame, int32_t index) {
  PhysicsSystem3D* system = PhysicsSystem3D::Find(frame);
  const StaticWorld3D* world = system != nullptr ? system->StaticWorld() : nullptr;
  if (world == nullptr || index < 0 || index >= world->ColliderCount())
    ThrowArgumentOutOfRange("staticColliderIndex", "No such static collider");
  return StaticFilter(frame).Enabled(index);
}

}  // namespace Simkit::Physics
