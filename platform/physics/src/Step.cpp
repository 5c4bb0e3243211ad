#include <algorithm>
#include <typeinfo>
#include <utility>

#include "World.h"

namespace Simkit::Physics {

using namespace Internal;

namespace {

struct Actor {
  EntityRef Entity;
  Transform3D* T = nullptr;
  PhysicsBody3D* Body = nullptr;
  PhysicsCollider3D* Collider = nullptr;
  bool Dynamic = false;  // dynamic and awake
  bool Trigger = false;
  int32_t Layer = 0;
  int32_t PieceBegin = 0, PieceEnd = 0;
  V3 Min{}, Max{};
  V3 Pad{};  // reach of speculative contacts
  int32_t Solver = -1;
  int32_t Kept = -1;       // its entry in Scratch::Kept, for a simple (not compound) collider
  bool SamePiece = false;  // that entry's piece was reused: pose and shape as at the last step
};

struct PairBuild {
  int32_t A = -1, B = -1;  // actors; B is -1 for a static collider
  int32_t Static = -1;
  int32_t ManifoldBegin = 0, ManifoldEnd = 0;
  bool Ignored = false;
};

struct TaggedManifold {
  Manifold M;
  int32_t TagA = 0, TagB = 0;
  PhysicsMaterial MatB;
  int32_t Static = -1;  // static collider index for the grouping of static contacts
};

struct SolverBody {
  V3 V{}, W{};
  FP InvMass{};
  FPMatrix3x3 InvI{};
  V3 Com{};
  V3 Travel{};  // this step's motion, V * dt, once solved
  V3 Correction{};
  // Has inertia or spin; without either the angular terms are zero and stay zero, so the
  // rows skip them.
  bool Angular = false;
  // Neither mass nor inertia: impulses never change it, so it does not join islands.
  bool Fixed = false;
  // Turns about y alone (a character): inertia and spin have nothing off y, which every impulse
  // keeps so, and the angular terms of the other axes are exact zeros that the rows skip.
  bool Yaw = false;
  int32_t Island = -1;
};

// One direction of a contact, with its angular terms worked out once.
struct Row {
  V3 Dir{}, AngA{}, AngB{}, ImpA{}, ImpB{};
  FP Mass{}, Acc{};
};

struct Constraint {
  int32_t A = -1, B = -1;
  uint8_t TermsA = 0, TermsB = 0;  // Terms of each body
  Row R[3];                        // normal, then the two tangents
  FP Friction{}, Target{}, Depth{};
};

FP MassOf(FP inverse) { return inverse > FP::Zero ? FP::One / inverse : FP::Zero; }

// A body's angular share of a row's inverse mass, with its terms: ang = r x dir and the spin
// an impulse along the row gives, imp = I^-1 ang.
[[gnu::always_inline]] inline FP AngularTerms(const SolverBody& body, V3 r, V3 dir, V3& ang, V3& imp) {
  if (body.Yaw) {
    // The rows of a body turning about y read the y terms alone.
    ang = {FP::Zero, r.Z * dir.X - r.X * dir.Z, FP::Zero};
    imp = {FP::Zero, body.InvI.M11 * ang.Y, FP::Zero};
    return ang.Y * imp.Y;
  }
  ang = Cross(r, dir);
  imp = body.InvI * ang;
  return Dot(ang, imp);
}

// linearMass: MassOf the bodies' inverse masses, which is the whole of a row without angular
// terms, so the rows of such a contact share one division.
[[gnu::always_inline]] inline void SetupRow(Row& r, V3 dir, const SolverBody* a, const SolverBody* b, V3 ra,
                                            V3 rb, FP linearMass) {
  r.Dir = dir;
  if ((a == nullptr || !a->Angular) && (b == nullptr || !b->Angular)) {
    r.Mass = linearMass;
    return;
  }
  FP k{};
  if (a != nullptr) {
    k += a->InvMass;
    if (a->Angular) k += AngularTerms(*a, ra, dir, r.AngA, r.ImpA);
  }
  if (b != nullptr) {
    k += b->InvMass;
    if (b->Angular) k += AngularTerms(*b, rb, dir, r.AngB, r.ImpB);
  }
  r.Mass = MassOf(k);
}

// How a row involves one of its bodies: not at all, through the linear terms only (no inertia
// and no spin), fully, or linear and about y alone. Fixed for the whole solve, so it is worked
// out once per constraint.
enum Terms : uint8_t { kNoBody, kLinear, kFull, kYaw };
constexpr int kTermKinds = 4;
// An island whose constraints do not all share one pair of terms reads them per constraint.
constexpr int kMixed = -1;

Terms TermsOf(const SolverBody* b) {
  if (b == nullptr) return kNoBody;
  if (!b->Angular) return kLinear;
  return b->Yaw ? kYaw : kFull;
}

SolverBody* BodyAt(SolverBody* bodies, int32_t index) { return index >= 0 ? &bodies[index] : nullptr; }

// One row: the impulse that brings the relative velocity along it to target, clamped. Returns
// whether anything changed. TA and TB are the terms of bodies a and b, or kMixed to read them
// from the constraint.
template <int TA, int TB>
[[gnu::always_inline]] inline bool SolveRow(const Constraint& c, SolverBody* a, SolverBody* b, Row& r,
                                            FP target, FP lo, FP hi) {
  const int ta = TA == kMixed ? c.TermsA : TA, tb = TB == kMixed ? c.TermsB : TB;
  FP v{};
  if (ta != kNoBody) {
    v += Dot(a->V, r.Dir);
    if (ta == kFull) v += Dot(a->W, r.AngA);
    if (ta == kYaw) v += a->W.Y * r.AngA.Y;
  }
  if (tb != kNoBody) {
    v -= Dot(b->V, r.Dir);
    if (tb == kFull) v -= Dot(b->W, r.AngB);
    if (tb == kYaw) v -= b->W.Y * r.AngB.Y;
  }
  const FP acc = FPMath::Clamp(r.Acc + (target - v) * r.Mass, lo, hi);
  const FP impulse = acc - r.Acc;
  r.Acc = acc;
  if (impulse == FP::Zero) return false;
  if (ta != kNoBody) {
    a->V += r.Dir * (impulse * a->InvMass);
    if (ta == kFull) a->W += r.ImpA * impulse;
    if (ta == kYaw) a->W.Y += r.ImpA.Y * impulse;
  }
  if (tb != kNoBody) {
    b->V -= r.Dir * (impulse * b->InvMass);
    if (tb == kFull) b->W -= r.ImpB * impulse;
    if (tb == kYaw) b->W.Y -= r.ImpB.Y * impulse;
  }
  return true;
}

// Sequential impulses over one island, in the order of its constraints: normals first, then
// friction under the updated normal impulses; the sweep direction alternates so that no corner
// of a face contact is always served first. A sweep that changed nothing has settled the island,
// and further sweeps would change nothing.
template <int TA, int TB>
void SolveIsland(Constraint* cs, const int32_t* order, int32_t n, SolverBody* bodies, int32_t iterations) {
  // Against statics only, every row of the island moves the same body: it is worked on in a
  // local copy, which the compiler keeps in registers instead of storing and reloading it from
  // row to row.
  constexpr bool kOneBody = TA != kMixed && TB == kNoBody;
  SolverBody one;
  if constexpr (kOneBody) one = bodies[cs[order[0]].A];
  for (int32_t it = 0; it < iterations; ++it) {
    const bool forward = (it & 1) == 0;
    bool changed = false;
    for (int32_t k = 0; k < n; ++k) {
      Constraint& c = cs[order[forward ? k : n - 1 - k]];
      SolverBody* a = kOneBody ? &one : BodyAt(bodies, c.A);
      SolverBody* b = kOneBody ? nullptr : BodyAt(bodies, c.B);
      changed |= SolveRow<TA, TB>(c, a, b, c.R[0], c.Target, FP::Zero, FP::MaxValue);
    }
    for (int32_t k = 0; k < n; ++k) {
      Constraint& c = cs[order[forward ? k : n - 1 - k]];
      SolverBody* a = kOneBody ? &one : BodyAt(bodies, c.A);
      SolverBody* b = kOneBody ? nullptr : BodyAt(bodies, c.B);
      const FP limit = c.Friction * c.R[0].Acc;
      changed |= SolveRow<TA, TB>(c, a, b, c.R[1], FP::Zero, -limit, limit);
      changed |= SolveRow<TA, TB>(c, a, b, c.R[2], FP::Zero, -limit, limit);
    }
    if (!changed) break;
  }
  if constexpr (kOneBody) {
    SolverBody& body = bodies[cs[order[0]].A];
    body.V = one.V;
    body.W = one.W;
  }
}

// Most islands are one shape throughout (a character on the ground, a box on a box): those get
// a sweep with the body terms fixed at compile time.
void SolveIslandAny(Constraint* cs, const int32_t* order, int32_t n, SolverBody* bodies, int32_t iterations) {
  const Constraint& first = cs[order[0]];
  const int ta = first.TermsA, tb = first.TermsB;
  bool uniform = true, uniformA = true;
  for (int32_t k = 1; k < n && uniformA; ++k) {
    uniformA = cs[order[k]].TermsA == ta;
    uniform = uniform && uniformA && cs[order[k]].TermsB == tb;
  }
  if (!uniform) {
    // Characters that touch each other on the ground (every first body turns about y, the
    // second is another character or the map), or a vehicle on the ground with characters
    // against it (every first body turns freely).
    if (uniformA && ta == kYaw) return SolveIsland<kYaw, kMixed>(cs, order, n, bodies, iterations);
    if (uniformA && ta == kFull) return SolveIsland<kFull, kMixed>(cs, order, n, bodies, iterations);
    return SolveIsland<kMixed, kMixed>(cs, order, n, bodies, iterations);
  }
  switch (ta * kTermKinds + tb) {
    case kLinear* kTermKinds + kNoBody:
      return SolveIsland<kLinear, kNoBody>(cs, order, n, bodies, iterations);
    case kFull* kTermKinds + kNoBody:
      return SolveIsland<kFull, kNoBody>(cs, order, n, bodies, iterations);
    case kYaw* kTermKinds + kNoBody:
      return SolveIsland<kYaw, kNoBody>(cs, order, n, bodies, iterations);
    case kLinear* kTermKinds + kLinear:
      return SolveIsland<kLinear, kLinear>(cs, order, n, bodies, iterations);
    case kFull* kTermKinds + kFull:
      return SolveIsland<kFull, kFull>(cs, order, n, bodies, iterations);
    case kYaw* kTermKinds + kYaw:
      return SolveIsland<kYaw, kYaw>(cs, order, n, bodies, iterations);
    default:
      return SolveIsland<kMixed, kMixed>(cs, order, n, bodies, iterations);
  }
}

int32_t IslandRoot(std::vector<int32_t>& parent, int32_t i) {
  while (parent[static_cast<size_t>(i)] != i) {
    parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    i = parent[static_cast<size_t>(i)];
  }
  return i;
}

bool Overlaps(V3 amin, V3 amax, V3 bmin, V3 bmax) {
  return !(amin.X > bmax.X || amax.X < bmin.X || amin.Y > bmax.Y || amax.Y < bmin.Y || amin.Z > bmax.Z ||
           amax.Z < bmin.Z);
}

bool SamePair(const ContactPair3D& a, const ContactPair3D& b) {
  return a.Entity == b.Entity && a.Other == b.Other && a.StaticColliderIndex == b.StaticColliderIndex &&
         (a.Flags & ContactPair3D::Static) == (b.Flags & ContactPair3D::Static);
}

int32_t FindPair(const std::vector<ContactPair3D>& list, const ContactPair3D& p) {
  for (size_t i = 0; i < list.size(); ++i)
    if (SamePair(list[i], p)) return static_cast<int32_t>(i);
  return -1;
}

FPQuaternion Integrate(FPQuaternion q, V3 w, FP dt) {
  const FP h = dt / 2;
  const FPQuaternion spin{w.X * h, w.Y * h, w.Z * h, FP::Zero};
  const FPQuaternion d = spin * q;
  return FPQuaternion{q.X + d.X, q.Y + d.Y, q.Z + d.Z, q.W + d.W}.Normalized();
}

// WorldCenterOfMass; most bodies keep theirs at the origin, where the rotation adds nothing.
[[gnu::always_inline]] inline V3 WorldComOf(const PhysicsBody3D& b, const Transform3D& t) {
  return b.CenterOfMass == V3{} ? t.Position : b.WorldCenterOfMass(t);
}

V3 FreezeAxes(V3 w, uint32_t flags) {
  if (flags & PhysicsBody3D::FreezeRotationX) w.X = FP::Zero;
  if (flags & PhysicsBody3D::FreezeRotationY) w.Y = FP::Zero;
  if (flags & PhysicsBody3D::FreezeRotationZ) w.Z = FP::Zero;
  return w;
}

template <class T>
void StoreList(Frame& frame, ListHandle<T>& handle, const std::vector<T>& items) {
  if (!handle.IsValid()) {
    if (items.empty()) return;
    const ListHandle<T> h = frame.AllocateList<T>(static_cast<uint32_t>(items.size()));
    handle = h;
  }
  FrameList<T> list = frame.ResolveList(handle);
  list.Clear();
  for (const T& t : items) list.Add(t);
}

template <class T>
void LoadList(Frame& frame, ListHandle<T> handle, std::vector<T>& out) {
  out.clear();
  FrameList<T> list;
  if (!frame.TryResolveList(handle, list)) return;
  for (const T& t : list) out.push_back(t);
}

struct Pick {
  int32_t Manifold;
  int32_t Point;
};
constexpr FP kPickSpacingSq = FP::FromRaw(655);  // 0.1 squared

}  // namespace

// What the piece of a collider met of the map at its last step: one of the map's items, and
// whether the contact test found contacts (and which, in the piece's list of manifolds: most
// items are misses, which then copy no manifold).
struct KeptContact {
  StaticWorld3D::Item Item;
  bool Hit = false;
  int32_t M = -1;
};

// The world piece a simple (not compound) collider had at its last step, by entity index: most
// colliders (the map's, parked vehicles, whoever stands still) keep their pose from step to step,
// and a piece is a function of the pose and shape alone. So is its contact test against one of
// the map's items, which the piece keeps while it stays the same (in the same world, with the
// same margin).
struct KeptPiece {
  Transform3D T;
  Shape3D Shape;
  WorldPiece Piece;
  bool Valid = false;
  uint64_t WorldGeneration = 0;
  FP Margin{};
  std::vector<KeptContact> Contacts;
  std::vector<Manifold> Manifolds;
};

// The kept contact with an item: where the last step's list stands first, since the items come in
// the same order for an unmoved piece.
const KeptContact* FindKeptContact(const std::vector<KeptContact>& list, const StaticWorld3D::Item& item,
                                   size_t& cursor) {
  auto same = [&](const KeptContact& entry) {
    return entry.Item.Collider == item.Collider && entry.Item.Triangle == item.Triangle;
  };
  if (cursor < list.size() && same(list[cursor])) return &list[cursor++];
  for (const KeptContact& entry : list)
    if (same(entry)) return &entry;
  return nullptr;
}

struct PhysicsSystem3D::Scratch {
  std::vector<KeptPiece> Kept;
  std::vector<KeptContact> NewContacts;
  std::vector<Manifold> NewManifolds;
  std::vector<Pick> Picks;
  std::vector<int32_t> Order;
  std::vector<std::pair<int64_t, int32_t>> SweepKeys;
  std::vector<std::pair<int32_t, int32_t>> Candidates;
  std::vector<Actor> Actors;
  std::vector<WorldPiece> Pieces;
  std::vector<TaggedManifold> Manifolds;
  std::vector<PairBuild> Pairs;
  std::vector<SolverBody> Bodies;
  std::vector<Constraint> Constraints;
  std::vector<int32_t> IslandParent, IslandOf, IslandStart, IslandFill, IslandOrder;
  std::vector<ContactPair3D> OldCollisions, NewCollisions, OldTriggers, NewTriggers;
  std::vector<TriggerInfo3D> TriggerInfos;
  // The frame's structure when the actors were gathered.
  uint64_t GatheredStamp = 0;
};

PhysicsSystem3D::PhysicsSystem3D(const StaticWorld3D* world, PhysicsSettings3D settings)
    : SystemPerFrame("PhysicsSystem3D"),
      m_world(world),
      m_settings(std::move(settings)),
      m_scratch(new Scratch) {}

PhysicsSystem3D::~PhysicsSystem3D() { delete m_scratch; }

PhysicsSystem3D* PhysicsSystem3D::Find(Frame& frame) {
  SystemSchedule* s = frame.Context().Schedule;
  if (s == nullptr) return nullptr;
  // Every query asks; the step is normally the first system, which spares the casts.
  if (s->Count() > 0) {
    SystemBase& first = s->At(0);
    if (typeid(first) == typeid(PhysicsSystem3D)) return static_cast<PhysicsSystem3D*>(&first);
  }
  return s->FindSystem<PhysicsSystem3D>();
}

void PhysicsSystem3D::OnInit(Frame& frame) {
  PhysicsState3D* state = nullptr;
  if (!frame.TryGetSingleton(state)) frame.SetSingleton(PhysicsState3D{});
}

void PhysicsSystem3D::OnRemoved(Frame& frame, EntityRef, PhysicsCollider3D* collider) {
  if (collider->Children.IsValid()) {
    ListHandle<Shape3D> h = collider->Children;
    FrameList<Shape3D> list;
    if (frame.TryResolveList(h, list)) frame.FreeList(h);
    collider->Children = {};
  }
}

using Scratch = PhysicsSystem3D::Scratch;

namespace {

// 1. Velocities from forces and gravity. This, the gathering and the moving stay out of line:
// with their loops in lambdas the compiler would inline them, and the update costs more so.
[[gnu::noinline]] void IntegrateVelocities(Frame& frame, const PhysicsSettings3D& cfg, FP dt) {
  // A block of 64 at a time: nothing here adds or removes an entity or component.
  frame.Filter<Transform3D, PhysicsBody3D>().ForEachInBlocks(
      [&](EntityRef, Transform3D& t, PhysicsBody3D& body) {
        PhysicsBody3D* b = &body;
        if (!b->IsEnabled() || b->IsKinematic()) return;
        if (b->IsSleeping()) {
          if (b->Velocity == V3{} && b->AngularVelocity == V3{} && b->Force == V3{} && b->Torque == V3{})
            return;
          b->WakeUp();
        }
        b->Velocity += (b->Force * b->InverseMass + cfg.Gravity * b->GravityScale) * dt;
        if (b->Torque != V3{}) b->AngularVelocity += b->WorldInverseInertia(t.Rotation) * b->Torque * dt;
        if (b->Drag > FP::Zero) b->Velocity *= FPMath::Clamp01(FP::One - b->Drag * dt);
        if (b->AngularDrag > FP::Zero) b->AngularVelocity *= FPMath::Clamp01(FP::One - b->AngularDrag * dt);
        b->AngularVelocity = FreezeAxes(b->AngularVelocity, b->Flags);
      });
}

// 2. Actors: every enabled collider, in entity order, with its world pieces and bounds.
[[gnu::noinline]] void GatherActors(Frame& frame, Scratch& s, FP dt, FP margin) {
  s.Actors.clear();
  s.Pieces.clear();
  s.GatheredStamp = frame.StructureStamp();
  // A block of 64 at a time: nothing here adds or removes an entity or component.
  frame.Filter<Transform3D, PhysicsCollider3D>().ForEachInBlocksWith<PhysicsBody3D>(
      [&](EntityRef e, Transform3D& transform, PhysicsCollider3D& collider, PhysicsBody3D* body) {
        Transform3D* t = &transform;
        PhysicsCollider3D* c = &collider;
        if (!c->IsEnabled() || (body != nullptr && !body->IsEnabled())) return;
        // Built in place: an actor is large, and most colliders become one.
        Actor& a = s.Actors.emplace_back();
        a.Entity = e;
        a.T = t;
        a.Collider = c;
        a.Body = body;
        a.Dynamic = a.Body != nullptr && a.Body->IsDynamic() && !a.Body->IsSleeping();
        a.Trigger = c->IsTrigger();
        a.Layer = c->Layer;
        a.PieceBegin = static_cast<int32_t>(s.Pieces.size());
        if (c->Shape.Type == Shape3DType::Compound) {
          AddColliderPieces(frame, *c, *t, s.Pieces);
        } else {
          const size_t index = static_cast<size_t>(e.Index);
          if (index >= s.Kept.size()) s.Kept.resize(index + 1);
          KeptPiece& kept = s.Kept[index];
          a.Kept = static_cast<int32_t>(index);
          a.SamePiece = kept.Valid && kept.T == *t && kept.Shape == c->Shape;
          if (a.SamePiece) {
            s.Pieces.push_back(kept.Piece);
          } else {
            AddPiece(c->Shape, *t, s.Pieces);
            kept.Valid = s.Pieces.size() > static_cast<size_t>(a.PieceBegin);
            kept.Contacts.clear();
            kept.Manifolds.clear();
            if (kept.Valid) {
              kept.T = *t;
              kept.Shape = c->Shape;
              kept.Piece = s.Pieces.back();
            }
          }
        }
        a.PieceEnd = static_cast<int32_t>(s.Pieces.size());
        if (a.PieceBegin == a.PieceEnd) {
          s.Actors.pop_back();
          return;
        }
        a.Min = s.Pieces[static_cast<size_t>(a.PieceBegin)].Min;
        a.Max = s.Pieces[static_cast<size_t>(a.PieceBegin)].Max;
        for (int32_t i = a.PieceBegin + 1; i < a.PieceEnd; ++i) {
          a.Min = V3::Min(a.Min, s.Pieces[static_cast<size_t>(i)].Min);
          a.Max = V3::Max(a.Max, s.Pieces[static_cast<size_t>(i)].Max);
        }
        // Reach for speculative contacts: the margin plus this step's travel.
        if (a.Dynamic) {
          const V3 v = a.Body->Velocity * dt;
          a.Pad = V3{margin + Abs(v.X), margin + Abs(v.Y), margin + Abs(v.Z)};
          a.Min -= a.Pad;
          a.Max += a.Pad;
        }
      });
}

// Candidate pairs of actors by a sweep along x, then listed in entity order.
void FindCandidatePairs(Scratch& s) {
  const int32_t actorCount = static_cast<int32_t>(s.Actors.size());
  // Sorted by the start along x and then the index, a total order: keys and indices side by
  // side spare the sort a look-up in the actors at every comparison.
  s.SweepKeys.clear();
  for (int32_t i = 0; i < actorCount; ++i)
    s.SweepKeys.push_back({s.Actors[static_cast<size_t>(i)].Min.X.RawValue, i});
  std::sort(s.SweepKeys.begin(), s.SweepKeys.end());
  s.Order.clear();
  for (const std::pair<int64_t, int32_t>& k : s.SweepKeys) s.Order.push_back(k.second);
  s.Candidates.clear();
  for (size_t u = 0; u < s.Order.size(); ++u) {
    const Actor& a = s.Actors[static_cast<size_t>(s.Order[u])];
    for (size_t v = u + 1; v < s.Order.size(); ++v) {
      const Actor& b = s.Actors[static_cast<size_t>(s.Order[v])];
      if (b.Min.X > a.Max.X) break;
      if (!Overlaps(a.Min, a.Max, b.Min, b.Max)) continue;
      const int32_t x = s.Order[u], y = s.Order[v];
      s.Candidates.push_back(x < y ? std::pair{x, y} : std::pair{y, x});
    }
  }
  std::sort(s.Candidates.begin(), s.Candidates.end());
}

// The contacts of actor i against the map, one pair per static collider.
void ContactsWithMap(Scratch& s, const PhysicsSettings3D& cfg, const StaticWorld3D* world,
                     const StaticFilter& statics, FP margin, int32_t i, Manifold& m, Piece& sp) {
  const Actor& a = s.Actors[static_cast<size_t>(i)];
  const size_t firstStatic = s.Manifolds.size();
  // A mesh is one collider over many items: whether it takes part is worked out once.
  int32_t lastCollider = -1;
  bool lastTakesPart = false;
  // A simple piece that did not move since the last step meets the same items with the same
  // results.
  KeptPiece* kept = a.Kept >= 0 ? &s.Kept[static_cast<size_t>(a.Kept)] : nullptr;
  const bool reuse = kept != nullptr && a.SamePiece && kept->WorldGeneration == world->Generation() &&
                     kept->Margin == margin;
  size_t keptCursor = 0;
  s.NewContacts.clear();
  s.NewManifolds.clear();
  world->QueryBounds(a.Min, a.Max, [&](const StaticWorld3D::Item& item) {
    const StaticCollider3D& sc = world->Collider(item.Collider);
    if (item.Collider != lastCollider) {
      lastCollider = item.Collider;
      lastTakesPart = statics.Enabled(item.Collider) && cfg.LayersCollide(a.Layer, sc.Layer) &&
                      (sc.IsTrigger || a.Dynamic);
    }
    if (!lastTakesPart) return;
    // The query has matched the item's bounds against the actor's, which are those of its
    // only piece when it has one; a compound's pieces each check a triangle again.
    const StaticTriangle3D* tri =
        item.Triangle >= 0 && a.PieceEnd - a.PieceBegin > 1 ? &world->Triangles()[item.Triangle] : nullptr;
    bool built = false;
    auto staticPiece = [&]() -> const Piece& {
      if (!built) {
        StaticPieceInto(*world, item, sp);
        built = true;
      }
      return sp;
    };
    for (int32_t k = a.PieceBegin; k < a.PieceEnd; ++k) {
      const WorldPiece& wp = s.Pieces[static_cast<size_t>(k)];
      if (tri != nullptr && !Overlaps(wp.Min - a.Pad, wp.Max + a.Pad, tri->Min, tri->Max)) continue;
      if (sc.IsTrigger) {
        if (!Collide(wp.Shape, staticPiece(), FP::Zero, m) || m.MaxDepth() < FP::Zero) continue;
        ContactPair3D p{a.Entity, EntityRef::None, item.Collider, ContactPair3D::Static};
        if (FindPair(s.NewTriggers, p) < 0) s.NewTriggers.push_back(p);
        continue;
      }
      const KeptContact* known = reuse ? FindKeptContact(kept->Contacts, item, keptCursor) : nullptr;
      bool hit = false;
      if (known != nullptr) {
        hit = known->Hit;
        if (hit) m = kept->Manifolds[static_cast<size_t>(known->M)];
      } else {
        hit = Collide(wp.Shape, staticPiece(), margin, m);
      }
      if (kept != nullptr) {
        s.NewContacts.push_back({item, hit, hit ? static_cast<int32_t>(s.NewManifolds.size()) : -1});
        if (hit) s.NewManifolds.push_back(m);
      }
      if (!hit) continue;
      s.Manifolds.push_back({m, wp.UserTag, sc.UserTag, sc.Material, item.Collider});
    }
  });
  if (kept != nullptr) {
    kept->Contacts.swap(s.NewContacts);
    kept->Manifolds.swap(s.NewManifolds);
    kept->WorldGeneration = world->Generation();
    kept->Margin = margin;
  }
  // One pair per static collider, in collider order.
  auto byCollider = [](const TaggedManifold& x, const TaggedManifold& y) { return x.Static < y.Static; };
  const auto mine = s.Manifolds.begin() + static_cast<std::ptrdiff_t>(firstStatic);
  if (!std::is_sorted(mine, s.Manifolds.end(), byCollider))
    std::stable_sort(mine, s.Manifolds.end(), byCollider);
  for (size_t k = firstStatic; k < s.Manifolds.size();) {
    PairBuild p;
    p.A = i;
    p.Static = s.Manifolds[k].Static;
    p.ManifoldBegin = static_cast<int32_t>(k);
    while (k < s.Manifolds.size() && s.Manifolds[k].Static == p.Static) ++k;
    p.ManifoldEnd = static_cast<int32_t>(k);
    s.Pairs.push_back(p);
  }
}

// The contacts and trigger overlaps of actor i with the later actors it may touch.
void ContactsWithActors(Scratch& s, const PhysicsSettings3D& cfg, FP margin, int32_t i, size_t& candidate,
                        Manifold& m) {
  const Actor& a = s.Actors[static_cast<size_t>(i)];
  for (; candidate < s.Candidates.size() && s.Candidates[candidate].first == i; ++candidate) {
    const int32_t j = s.Candidates[candidate].second;
    const Actor& b = s.Actors[static_cast<size_t>(j)];
    if (!cfg.LayersCollide(a.Layer, b.Layer)) continue;
    if (a.Trigger || b.Trigger) {
      if (a.Trigger == b.Trigger || (a.Body == nullptr && b.Body == nullptr)) continue;
      const Actor& inside = a.Trigger ? b : a;
      const Actor& zone = a.Trigger ? a : b;
      bool hit = false;
      for (int32_t x = inside.PieceBegin; x < inside.PieceEnd && !hit; ++x)
        for (int32_t y = zone.PieceBegin; y < zone.PieceEnd && !hit; ++y)
          hit = Collide(s.Pieces[static_cast<size_t>(x)].Shape, s.Pieces[static_cast<size_t>(y)].Shape,
                        FP::Zero, m) &&
                m.MaxDepth() >= FP::Zero;
      if (hit) s.NewTriggers.push_back({inside.Entity, zone.Entity, -1, 0});
      continue;
    }
    if (!a.Dynamic && !b.Dynamic) {
      // A moving body may still wake a sleeping one.
      auto moving = [](const Actor& x) { return x.Body != nullptr && x.Body->Velocity != V3{}; };
      auto asleep = [](const Actor& x) {
        return x.Body != nullptr && x.Body->IsDynamic() && x.Body->IsSleeping();
      };
      if (!((moving(a) && asleep(b)) || (moving(b) && asleep(a)))) continue;
    }
    PairBuild p;
    p.A = i;
    p.B = j;
    p.ManifoldBegin = static_cast<int32_t>(s.Manifolds.size());
    for (int32_t x = a.PieceBegin; x < a.PieceEnd; ++x) {
      for (int32_t y = b.PieceBegin; y < b.PieceEnd; ++y) {
        const WorldPiece& pa = s.Pieces[static_cast<size_t>(x)];
        const WorldPiece& pb = s.Pieces[static_cast<size_t>(y)];
        if (Collide(pa.Shape, pb.Shape, margin, m))
          s.Manifolds.push_back({m, pa.UserTag, pb.UserTag, b.Collider->Material, -1});
      }
    }
    p.ManifoldEnd = static_cast<int32_t>(s.Manifolds.size());
    if (p.ManifoldEnd > p.ManifoldBegin) s.Pairs.push_back(p);
  }
}

// 3. Contacts and trigger overlaps, actor by actor: the map first, then the other actors.
void FindContacts(Scratch& s, const PhysicsSettings3D& cfg, const StaticWorld3D* world,
                  const StaticFilter& statics, FP margin) {
  s.Manifolds.clear();
  s.Pairs.clear();
  s.NewTriggers.clear();
  Manifold m;
  const int32_t actorCount = static_cast<int32_t>(s.Actors.size());
  FindCandidatePairs(s);
  size_t candidate = 0;
  Piece sp;
  for (int32_t i = 0; i < actorCount; ++i) {
    const Actor& a = s.Actors[static_cast<size_t>(i)];
    if (world != nullptr && !a.Trigger && (a.Dynamic || world->HasTriggers()))
      ContactsWithMap(s, cfg, world, statics, margin, i, m, sp);
    ContactsWithActors(s, cfg, margin, i, candidate, m);
  }
}

// 4. Collision-enter signals for pairs that start touching; handlers may ignore a pair, which
// then stays ignored until the pair separates.
void RaiseCollisionEnters(Frame& frame, Scratch& s, const PhysicsSettings3D& cfg) {
  PhysicsState3D* state = nullptr;
  if (!frame.TryGetSingleton(state)) {
    frame.SetSingleton(PhysicsState3D{});
    frame.TryGetSingleton(state);
  }
  LoadList(frame, state->Collisions, s.OldCollisions);
  LoadList(frame, state->Triggers, s.OldTriggers);
  s.NewCollisions.clear();
  const FP touching = -cfg.PenetrationSlop;
  for (PairBuild& p : s.Pairs) {
    FP deepest = FP::MinValue;
    int32_t deepestIndex = p.ManifoldBegin;
    for (int32_t k = p.ManifoldBegin; k < p.ManifoldEnd; ++k) {
      const FP d = s.Manifolds[static_cast<size_t>(k)].M.MaxDepth();
      if (d > deepest) {
        deepest = d;
        deepestIndex = k;
      }
    }
    if (deepest < touching) continue;  // only near: solved, but not a collision yet
    const Actor& a = s.Actors[static_cast<size_t>(p.A)];
    ContactPair3D rec{a.Entity, p.B >= 0 ? s.Actors[static_cast<size_t>(p.B)].Entity : EntityRef::None,
                      p.B >= 0 ? -1 : p.Static, p.B >= 0 ? 0u : static_cast<uint32_t>(ContactPair3D::Static)};
    const int32_t old = FindPair(s.OldCollisions, rec);
    if (old >= 0) {
      rec.Flags |= s.OldCollisions[static_cast<size_t>(old)].Flags & ContactPair3D::Ignored;
    } else {
      CollisionInfo3D info;
      info.Entity = rec.Entity;
      info.Other = rec.Other;
      info.StaticColliderIndex = rec.StaticColliderIndex;
      info.IsStatic = p.B < 0;
      const TaggedManifold& dm = s.Manifolds[static_cast<size_t>(deepestIndex)];
      info.ShapeUserTag = dm.TagA;
      info.OtherShapeUserTag = dm.TagB;
      info.ContactNormal = dm.M.Normal;
      info.Penetration = deepest;
      for (int32_t k = p.ManifoldBegin; k < p.ManifoldEnd; ++k) {
        const Manifold& mk = s.Manifolds[static_cast<size_t>(k)].M;
        for (int32_t q = 0; q < mk.Count && info.ContactCount < MaxCollisionContacts; ++q)
          if (mk.Points[q].Depth >= touching) info.ContactPoints[info.ContactCount++] = mk.Points[q].Point;
      }
      frame.Signal(&ISignalOnCollisionEnter3D::OnCollisionEnter3D, info);
      bool ignore = info.IgnoreCollision;
      if (p.B >= 0 && !ignore) {
        CollisionInfo3D other = info;
        other.Entity = info.Other;
        other.Other = info.Entity;
        other.ShapeUserTag = info.OtherShapeUserTag;
        other.OtherShapeUserTag = info.ShapeUserTag;
        other.ContactNormal = -info.ContactNormal;
        other.IgnoreCollision = false;
        frame.Signal(&ISignalOnCollisionEnter3D::OnCollisionEnter3D, other);
        ignore = other.IgnoreCollision;
      }
      if (ignore) rec.Flags |= ContactPair3D::Ignored;
      frame.TryGetSingleton(state);
    }
    p.Ignored = (rec.Flags & ContactPair3D::Ignored) != 0;
    s.NewCollisions.push_back(rec);
  }
}

// 5. Trigger exits (also for entities destroyed or switched off since), then enters; the pairs
// are written back to the frame.
void RaiseTriggerEvents(Frame& frame, Scratch& s, const StaticWorld3D* world) {
  auto triggerInfo = [&](const ContactPair3D& p) {
    TriggerInfo3D info{p.Entity, p.Other, p.StaticColliderIndex, (p.Flags & ContactPair3D::Static) != 0, 0};
    if (info.IsStatic) {
      if (world != nullptr && p.StaticColliderIndex < world->ColliderCount())
        info.ShapeUserTag = world->Collider(p.StaticColliderIndex).UserTag;
    } else {
      PhysicsCollider3D* zone = nullptr;
      if (frame.TryGetPointer(p.Other, zone)) info.ShapeUserTag = zone->Shape.UserTag;
    }
    return info;
  };
  for (const ContactPair3D& old : s.OldTriggers) {
    if (FindPair(s.NewTriggers, old) >= 0) continue;
    frame.Signal(&ISignalOnTriggerExit3D::OnTriggerExit3D, triggerInfo(old));
  }
  for (const ContactPair3D& now : s.NewTriggers) {
    if (FindPair(s.OldTriggers, now) >= 0) continue;
    frame.Signal(&ISignalOnTriggerEnter3D::OnTriggerEnter3D, triggerInfo(now));
  }
  PhysicsState3D* state = nullptr;
  frame.TryGetSingleton(state);
  StoreList(frame, state->Collisions, s.NewCollisions);
  frame.TryGetSingleton(state);
  StoreList(frame, state->Triggers, s.NewTriggers);
}

// Handlers may have removed or switched off what we hold: read every actor again.
void ReadActorsAgain(Frame& frame, Scratch& s) {
  // No entity or component came or went since: every actor still has the transform and body it
  // was gathered with, and only a body switched off or made kinematic matters.
  if (frame.StructureStamp() == s.GatheredStamp) {
    for (Actor& a : s.Actors) {
      if (a.Body != nullptr && !a.Body->IsEnabled()) a.Body = nullptr;
      a.Dynamic = a.Dynamic && a.Body != nullptr && a.Body->IsDynamic();
    }
    return;
  }
  for (Actor& a : s.Actors) {
    a.T = nullptr;
    if (!frame.Exists(a.Entity)) continue;
    frame.TryGetPointer(a.Entity, a.T);
    frame.TryGetPointer(a.Entity, a.Body);
    if (a.Body != nullptr && !a.Body->IsEnabled()) a.Body = nullptr;
    a.Dynamic = a.Dynamic && a.Body != nullptr && a.Body->IsDynamic();
  }
}

// The solver body of an actor, made on first use: awake dynamic bodies move; kinematic ones
// push with their velocity; -1 for none (asleep, static or gone).
int32_t SolverBodyOf(Scratch& s, Actor& a) {
  if (a.T == nullptr || a.Body == nullptr) return -1;
  if (a.Solver >= 0) return a.Solver;
  SolverBody sb;
  sb.Com = WorldComOf(*a.Body, *a.T);
  if (a.Dynamic) {
    sb.V = a.Body->Velocity;
    sb.W = a.Body->AngularVelocity;
    sb.InvMass = a.Body->InverseMass;
    sb.InvI = a.Body->WorldInverseInertia(a.T->Rotation);
  } else if (a.Body->IsKinematic()) {
    sb.V = a.Body->Velocity;
    sb.W = a.Body->AngularVelocity;
    sb.InvI = FPMatrix3x3{};
  } else {
    return -1;  // asleep: holds like a static until woken
  }
  const bool noInertia = sb.InvI == FPMatrix3x3{};
  sb.Angular = !noInertia || sb.W != V3{};
  const FPMatrix3x3& i = sb.InvI;
  sb.Yaw = sb.Angular && sb.W.X == FP::Zero && sb.W.Z == FP::Zero && i.M00 == FP::Zero && i.M01 == FP::Zero &&
           i.M02 == FP::Zero && i.M10 == FP::Zero && i.M12 == FP::Zero && i.M20 == FP::Zero &&
           i.M21 == FP::Zero && i.M22 == FP::Zero;
  sb.Fixed = noInertia && sb.InvMass == FP::Zero;
  a.Solver = static_cast<int32_t>(s.Bodies.size());
  s.Bodies.push_back(sb);
  return a.Solver;
}

// Something moving into a sleeping body wakes it.
void WakeTouchedSleepers(Scratch& s, const PhysicsSettings3D& cfg) {
  const FP wakeSpeedSq = cfg.SleepLinearSpeed * cfg.SleepLinearSpeed * 4;
  for (const PairBuild& p : s.Pairs) {
    if (p.Ignored || p.B < 0) continue;
    Actor& a = s.Actors[static_cast<size_t>(p.A)];
    Actor& b = s.Actors[static_cast<size_t>(p.B)];
    if (a.T == nullptr || b.T == nullptr || a.Body == nullptr || b.Body == nullptr) continue;
    Actor* sleeper =
        (!a.Dynamic && a.Body->IsDynamic()) ? &a : ((!b.Dynamic && b.Body->IsDynamic()) ? &b : nullptr);
    Actor* mover = sleeper == &a ? &b : &a;
    if (sleeper == nullptr || mover->Body == nullptr) continue;
    if (mover->Body->Velocity.SqrMagnitude() > wakeSpeedSq) {
      sleeper->Body->WakeUp();
      sleeper->Dynamic = true;
    }
  }
}

// 6. Contact constraints, at most four points per pair.
void BuildConstraints(Scratch& s, const PhysicsSettings3D& cfg, FP dt) {
  s.Constraints.clear();
  for (const PairBuild& p : s.Pairs) {
    if (p.Ignored) continue;
    Actor& a = s.Actors[static_cast<size_t>(p.A)];
    if (a.T == nullptr) continue;
    const int32_t ia = SolverBodyOf(s, a);
    int32_t ib = -1;
    PhysicsMaterial matA = a.Collider->Material;
    if (p.B >= 0) {
      Actor& b = s.Actors[static_cast<size_t>(p.B)];
      if (b.T == nullptr) continue;
      ib = SolverBodyOf(s, b);
    }
    const SolverBody* ba = ia >= 0 ? &s.Bodies[static_cast<size_t>(ia)] : nullptr;
    const SolverBody* bb = ib >= 0 ? &s.Bodies[static_cast<size_t>(ib)] : nullptr;
    if ((ba == nullptr || ba->InvMass == FP::Zero) && (bb == nullptr || bb->InvMass == FP::Zero)) continue;
    // A body on a mesh touches many triangles: keep the deepest points that lie apart, at most
    // four per pair, which is all a resting body needs.
    s.Picks.clear();
    for (int32_t k = p.ManifoldBegin; k < p.ManifoldEnd; ++k) {
      const Manifold& mk = s.Manifolds[static_cast<size_t>(k)].M;
      for (int32_t q = 0; q < mk.Count; ++q) s.Picks.push_back({k, q});
    }
    if (s.Picks.size() > static_cast<size_t>(MaxManifoldPoints)) {
      auto depthOf = [&](const Pick& x) {
        return s.Manifolds[static_cast<size_t>(x.Manifold)].M.Points[x.Point].Depth;
      };
      auto pointOf = [&](const Pick& x) {
        return s.Manifolds[static_cast<size_t>(x.Manifold)].M.Points[x.Point].Point;
      };
      // Deepest first, ties in manifold order: an insertion sort, as the list is short and a
      // stable sort would allocate its buffer on every call.
      for (size_t i = 1; i < s.Picks.size(); ++i) {
        const Pick next = s.Picks[i];
        size_t j = i;
        for (; j > 0 && depthOf(s.Picks[j - 1]) < depthOf(next); --j) s.Picks[j] = s.Picks[j - 1];
        s.Picks[j] = next;
      }
      size_t kept = 1;
      for (size_t i = 1; i < s.Picks.size() && kept < static_cast<size_t>(MaxManifoldPoints); ++i) {
        bool apart = true;
        for (size_t j = 0; j < kept && apart; ++j)
          apart = (pointOf(s.Picks[i]) - pointOf(s.Picks[j])).SqrMagnitude() > kPickSpacingSq;
        if (apart) s.Picks[kept++] = s.Picks[i];
      }
      s.Picks.resize(kept);
    }
    int32_t tangentOf = -1;
    V3 t1{};
    const FP linearMass =
        MassOf((ba != nullptr ? ba->InvMass : FP::Zero) + (bb != nullptr ? bb->InvMass : FP::Zero));
    for (const Pick& pick : s.Picks) {
      const TaggedManifold& tm = s.Manifolds[static_cast<size_t>(pick.Manifold)];
      // Points of one manifold share its normal, and so its tangents.
      if (pick.Manifold != tangentOf) {
        t1 = AnyPerpendicular(tm.M.Normal);
        tangentOf = pick.Manifold;
      }
      const FP friction = (matA.Friction + tm.MatB.Friction) / 2;
      const FP restitution = Max(matA.Restitution, tm.MatB.Restitution);
      {
        const int32_t q = pick.Point;
        Constraint& c = s.Constraints.emplace_back();
        c.A = ia;
        c.B = ib;
        c.TermsA = TermsOf(ba);
        c.TermsB = TermsOf(bb);
        const V3 n = tm.M.Normal;
        const V3 point = tm.M.Points[q].Point;
        const V3 ra = ba != nullptr ? point - ba->Com : V3{};
        const V3 rb = bb != nullptr ? point - bb->Com : V3{};
        SetupRow(c.R[0], n, ba, bb, ra, rb, linearMass);
        SetupRow(c.R[1], t1, ba, bb, ra, rb, linearMass);
        SetupRow(c.R[2], Cross(n, t1), ba, bb, ra, rb, linearMass);
        c.Friction = friction;
        c.Depth = tm.M.Points[q].Depth;
        // Without Angular a body's spin is zero, and so is its part here.
        V3 rel = ba != nullptr ? (ba->Angular ? ba->V + Cross(ba->W, ra) : ba->V) : V3{};
        if (bb != nullptr) rel -= bb->Angular ? bb->V + Cross(bb->W, rb) : bb->V;
        const FP vn = Dot(rel, n);
        FP target = vn < -cfg.BounceThreshold ? -vn * restitution : FP::Zero;
        // A gap may still close this step, but no further.
        if (c.Depth < FP::Zero && dt > FP::Zero)
          target = target > FP::Zero ? Max(target, c.Depth / dt) : c.Depth / dt;
        c.Target = target;
      }
    }
  }
}

// 7. Sequential impulses, in a fixed order. Constraints that share no moving body do not
// affect each other, so each island is solved on its own.
void SolveIslands(Scratch& s, const PhysicsSettings3D& cfg) {
  const int32_t constraintCount = static_cast<int32_t>(s.Constraints.size());
  const int32_t bodyCount = static_cast<int32_t>(s.Bodies.size());
  s.IslandParent.resize(static_cast<size_t>(bodyCount));
  for (int32_t i = 0; i < bodyCount; ++i) {
    s.IslandParent[static_cast<size_t>(i)] = i;
    s.Bodies[static_cast<size_t>(i)].Island = -1;
  }
  auto moving = [&](int32_t index) { return index >= 0 && !s.Bodies[static_cast<size_t>(index)].Fixed; };
  for (const Constraint& c : s.Constraints) {
    if (!moving(c.A) || !moving(c.B)) continue;
    const int32_t ra = IslandRoot(s.IslandParent, c.A), rb = IslandRoot(s.IslandParent, c.B);
    if (ra != rb) s.IslandParent[static_cast<size_t>(ra > rb ? ra : rb)] = ra < rb ? ra : rb;
  }
  // Islands numbered by their first constraint; constraints listed island by island.
  int32_t islands = 0;
  s.IslandOf.resize(static_cast<size_t>(constraintCount));
  for (int32_t k = 0; k < constraintCount; ++k) {
    const Constraint& c = s.Constraints[static_cast<size_t>(k)];
    SolverBody& root = s.Bodies[static_cast<size_t>(IslandRoot(s.IslandParent, moving(c.A) ? c.A : c.B))];
    if (root.Island < 0) root.Island = islands++;
    s.IslandOf[static_cast<size_t>(k)] = root.Island;
  }
  s.IslandStart.assign(static_cast<size_t>(islands) + 1, 0);
  for (int32_t k = 0; k < constraintCount; ++k)
    ++s.IslandStart[static_cast<size_t>(s.IslandOf[static_cast<size_t>(k)]) + 1];
  for (int32_t i = 0; i < islands; ++i)
    s.IslandStart[static_cast<size_t>(i) + 1] += s.IslandStart[static_cast<size_t>(i)];
  s.IslandFill.assign(s.IslandStart.begin(), s.IslandStart.end() - 1);
  s.IslandOrder.resize(static_cast<size_t>(constraintCount));
  for (int32_t k = 0; k < constraintCount; ++k)
    s.IslandOrder[static_cast<size_t>(
        s.IslandFill[static_cast<size_t>(s.IslandOf[static_cast<size_t>(k)])]++)] = k;
  for (int32_t island = 0; island < islands; ++island) {
    const int32_t* order = s.IslandOrder.data() + s.IslandStart[static_cast<size_t>(island)];
    const int32_t n =
        s.IslandStart[static_cast<size_t>(island) + 1] - s.IslandStart[static_cast<size_t>(island)];
    SolveIslandAny(s.Constraints.data(), order, n, s.Bodies.data(), cfg.SolverIterations);
  }
}

// 8. Velocities written back to the bodies.
void WriteBackVelocities(Scratch& s) {
  for (Actor& a : s.Actors) {
    if (a.Solver < 0 || !a.Dynamic) continue;
    const SolverBody& sb = s.Bodies[static_cast<size_t>(a.Solver)];
    a.Body->Velocity = sb.V;
    a.Body->AngularVelocity = FreezeAxes(sb.W, a.Body->Flags);
  }
}

// Push overlapping pairs apart: a share of the overlap left after this step's motion.
void CorrectPositions(Scratch& s, const PhysicsSettings3D& cfg, FP dt) {
  for (SolverBody& sb : s.Bodies) sb.Travel = sb.V * dt;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Constraint& c : s.Constraints) {
      SolverBody* ba = c.A >= 0 ? &s.Bodies[static_cast<size_t>(c.A)] : nullptr;
      SolverBody* bb = c.B >= 0 ? &s.Bodies[static_cast<size_t>(c.B)] : nullptr;
      V3 moved{};
      FP w{};
      if (ba != nullptr) {
        moved += ba->Travel + ba->Correction;
        w += ba->InvMass;
      }
      if (bb != nullptr) {
        moved -= bb->Travel + bb->Correction;
        w += bb->InvMass;
      }
      const FP depth = c.Depth - Dot(moved, c.R[0].Dir);
      if (depth <= cfg.PenetrationSlop || w == FP::Zero) continue;
      const FP push = (depth - cfg.PenetrationSlop) * cfg.PositionCorrection / w;
      if (ba != nullptr) ba->Correction += c.R[0].Dir * (push * ba->InvMass);
      if (bb != nullptr) bb->Correction -= c.R[0].Dir * (push * bb->InvMass);
    }
  }
}

// Every body moved and turned, its forces cleared, and put to sleep once it has rested long enough.
[[gnu::noinline]] void MoveBodies(Frame& frame, Scratch& s, const PhysicsSettings3D& cfg, FP dt) {
  size_t cursor = 0;
  // A block of 64 at a time: nothing here adds or removes an entity or component.
  frame.Filter<Transform3D, PhysicsBody3D>().ForEachInBlocks(
      [&](EntityRef e, Transform3D& transform, PhysicsBody3D& body) {
        Transform3D* t = &transform;
        PhysicsBody3D* b = &body;
        if (!b->IsEnabled() || (b->IsSleeping() && b->IsDynamic())) {
          b->ClearForce();
          b->ClearTorque();
          return;
        }
        V3 correction{};
        while (cursor < s.Actors.size() && s.Actors[cursor].Entity.Index < e.Index) ++cursor;
        if (cursor < s.Actors.size() && s.Actors[cursor].Entity == e && s.Actors[cursor].Solver >= 0 &&
            b->IsDynamic())
          correction = s.Bodies[static_cast<size_t>(s.Actors[cursor].Solver)].Correction;
        const V3 com = WorldComOf(*b, *t) + b->Velocity * dt + correction;
        const V3 w = b->IsDynamic() ? FreezeAxes(b->AngularVelocity, b->Flags) : b->AngularVelocity;
        if (w != V3{}) t->Rotation = Integrate(t->Rotation, w, dt);
        t->Position = b->CenterOfMass == V3{} ? com : com - t->Rotation * b->CenterOfMass;
        b->ClearForce();
        b->ClearTorque();
        if (b->IsKinematic() || !b->IsAllowedToSleep()) return;
        const FP lin = cfg.SleepLinearSpeed, ang = cfg.SleepAngularSpeed;
        if (b->Velocity.SqrMagnitude() < lin * lin && b->AngularVelocity.SqrMagnitude() < ang * ang) {
          if (++b->SleepFrames >= cfg.SleepFrames) {
            b->Flags |= PhysicsBody3D::Sleeping;
            b->Velocity = {};
            b->AngularVelocity = {};
          }
        } else {
          b->SleepFrames = 0;
        }
      });
}

}  // namespace

void PhysicsSystem3D::Update(Frame& frame) {
  Scratch& s = *m_scratch;
  const PhysicsSettings3D& cfg = m_settings;
  const FP dt = frame.DeltaTime();
  const StaticWorld3D* world = (m_world != nullptr && m_world->IsBuilt()) ? m_world : nullptr;
  const StaticFilter statics(frame);
  const FP margin = cfg.ContactMargin;

  IntegrateVelocities(frame, cfg, dt);
  GatherActors(frame, s, dt, margin);
  FindContacts(s, cfg, world, statics, margin);
  RaiseCollisionEnters(frame, s, cfg);
  RaiseTriggerEvents(frame, s, world);
  ReadActorsAgain(frame, s);
  s.Bodies.clear();
  for (Actor& a : s.Actors) a.Solver = -1;
  WakeTouchedSleepers(s, cfg);
  BuildConstraints(s, cfg, dt);
  SolveIslands(s, cfg);
  WriteBackVelocities(s);
  CorrectPositions(s, cfg, dt);
  MoveBodies(frame, s, cfg, dt);
}

}  // namespace Simkit::Physics
