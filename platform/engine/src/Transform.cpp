/*
 * Computes world placement from local values and lays out rectangles. Only local position,
 * rotation and scale are stored; world values are worked out on each call by walking up the
 * parents, so moving a parent needs no update below it. Changes of parent or order go through the
 * world's Detach and Attach. A RectTransform instead keeps a computed rectangle, which
 * UpdateLayout refreshes from the parent downwards.
 */
#include "Engine/Transform.h"

#include "Engine/RectTransform.h"
#include "Engine/World.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace Zr::Engine {

namespace {
// Scaling the columns of the rotation matrix equals translation * rotation * scale, so a point is
// scaled first, then rotated, then moved.
glm::mat4 LocalMatrix(const glm::vec3& p, const glm::quat& r, const glm::vec3& s) {
  glm::mat4 m = glm::mat4_cast(r);
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = glm::vec4(p, 1.0f);
  return m;
}
// Dividing by a zero parent scale gives 0 instead of infinity or NaN, which would spread to
// everything below.
float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
}  // namespace

void Transform::Reflect(Zr::ClassBuilder<Transform>& c) {
  c.Name("Engine.Transform").Base<Component>().NoConstructor();
}

Transform* Transform::Parent() const noexcept {
  GameObject* p = GetGameObject().Parent();
  return p ? &p->GetTransform() : nullptr;
}

// The parent's matrix stands on the left, so local values apply first. The cost grows with the
// depth of the object.
glm::mat4 Transform::LocalToWorldMatrix() const {
  glm::mat4 local = LocalMatrix(m_localPosition, m_localRotation, m_localScale);
  const Transform* p = Parent();
  return p ? p->LocalToWorldMatrix() * local : local;
}

glm::mat4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

glm::vec3 Transform::Position() const { return glm::vec3(LocalToWorldMatrix()[3]); }

glm::quat Transform::Rotation() const {
  const Transform* p = Parent();
  return p ? glm::normalize(p->Rotation() * m_localRotation) : m_localRotation;
}

// Multiplies the scales by component and ignores rotation, so it is only approximate below a
// rotated parent with uneven scale.
glm::vec3 Transform::LossyScale() const {
  const Transform* p = Parent();
  return p ? p->LossyScale() * m_localScale : m_localScale;
}

void Transform::SetPosition(const glm::vec3& p) {
  const Transform* parent = Parent();
  m_localPosition = parent ? glm::vec3(parent->WorldToLocalMatrix() * glm::vec4(p, 1.0f)) : p;
}

// Takes the parent's rotation off on the left, the reverse of the product in Rotation.
void Transform::SetRotation(const glm::quat& r) {
  const Transform* parent = Parent();
  m_localRotation = glm::normalize(parent ? glm::inverse(parent->Rotation()) * r : r);
}

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& r) {
  SetPosition(p);
  SetRotation(r);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(LocalToWorldMatrix() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(WorldToLocalMatrix() * glm::vec4(p, 1.0f));
}
// Uses the rotation alone, so position and scale have no effect and the length is kept.
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return Rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const {
  return glm::inverse(Rotation()) * d;
}

// Every check on the new parent comes before Detach, so a refused call leaves the tree as it was.
// The descendant check prevents a loop of parents, in which the upward walks would never end.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  GameObject& go = GetGameObject();
  if (parent == Parent()) return;
  if (parent && (parent == this || parent->IsChildOf(*this)))
    throw Zr::InvalidOperationException("'" + go.Name() +
                                        "' cannot be parented to itself or to one of its descendants");
  if (parent && !parent->GetGameObject().IsAlive())
    throw Zr::InvalidOperationException("The new parent has been destroyed");
  // World values are read first, because after Attach the same calls would go through the new
  // parent.
  const glm::vec3 pos = Position();
  const glm::quat rot = Rotation();
  const glm::vec3 scale = LossyScale();
  World& world = go.GetWorld();
  // Holds the object while no list of the scene owns it. An empty result means it was in none.
  auto keep = world.Detach(go);
  if (!keep) throw Zr::InvalidOperationException("'" + go.Name() + "' is not in the scene");
  world.Attach(std::move(keep), parent ? &parent->GetGameObject() : nullptr);
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
    // Keeps the world scale: 6 under a parent of scale 2 becomes a local 3. Without a parent the
    // divisor is 1.
    glm::vec3 ps = parent ? parent->LossyScale() : glm::vec3(1.0f);
    m_localScale = {SafeDiv(scale.x, ps.x), SafeDiv(scale.y, ps.y), SafeDiv(scale.z, ps.z)};
  }
  world.RefreshActive(go);
  world.NotifyParentChanged(go);
}

std::size_t Transform::ChildCount() const noexcept { return GetGameObject().Children().size(); }

Transform& Transform::GetChild(std::size_t index) const {
  auto& children = GetGameObject().Children();
  if (index >= children.size()) throw Zr::IndexOutOfRangeException("Transform child out of bounds");
  return children[index]->GetTransform();
}

namespace {
const std::vector<std::shared_ptr<GameObject>>& Siblings(const GameObject& go) {
  return go.Parent() ? go.Parent()->Children() : go.GetWorld().RootObjects();
}
}  // namespace

std::size_t Transform::GetSiblingIndex() const {
  auto& list = Siblings(GetGameObject());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == &GetGameObject()) return i;
  return 0;
}

// Takes the object out and puts it back under the same parent, so the index counts among the
// siblings without it.
void Transform::SetSiblingIndex(std::size_t index) {
  GameObject& go = GetGameObject();
  World& world = go.GetWorld();
  GameObject* parent = go.Parent();
  auto keep = world.Detach(go);
  if (!keep) return;
  world.Attach(std::move(keep), parent, index);
}

// The largest size_t stands for the end of the list and relies on Attach accepting an index beyond
// it.
void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<std::size_t>(-1)); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// Follows names separated by slashes, one level of children each. Empty parts are skipped, so
// "/A//B" equals "A/B", and an empty path gives this transform. The first child of a name is taken
// without going back: if only a second "A" holds "B", the result is null.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (name.empty()) continue;
    const Transform* next = nullptr;
    for (auto& c : t->GetGameObject().Children())
      if (c->Name() == name) {
        next = &c->GetTransform();
        break;
      }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

Transform& Transform::Root() const noexcept { return GetGameObject().Root().GetTransform(); }

// Starts at the object itself, so a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const noexcept {
  for (const GameObject* o = &GetGameObject(); o; o = o->Parent())
    if (o == &other.GetGameObject()) return true;
  return false;
}

// --- RectTransform ------------------------------------------------------------------------------

void RectTransform::Reflect(Zr::ClassBuilder<RectTransform>& c) {
  c.Name("Engine.RectTransform").Base<Transform>().NoConstructor();
}

// Moves the minimum edge and leaves the maximum edge in place. With pivot 0.5 and a shift of 10
// the size drops by 10 and the position moves by 5, so the far edge moves 5 - 5 = 0.
void RectTransform::SetOffsetMin(const glm::vec2& v) {
  glm::vec2 d = v - OffsetMin();
  m_sizeDelta -= d;
  m_anchoredPosition += d * (glm::vec2(1.0f) - m_pivot);
  UpdateLayout(false);
}

void RectTransform::SetOffsetMax(const glm::vec2& v) {
  glm::vec2 d = v - OffsetMax();
  m_sizeDelta += d;
  m_anchoredPosition += d * m_pivot;
  UpdateLayout(false);
}

// Removes the part of the size that the anchors supply. With a parent 200 wide, anchors 0 and 1
// and a wanted size of 150, the delta is -50. A parent that is no rect counts as size 0.
void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float size) {
  const int axis = horizontal ? 0 : 1;
  const Transform* p = Parent();
  const auto* pr = dynamic_cast<const RectTransform*>(p);
  float parentSize = pr ? pr->GetRect().Size()[axis] : 0.0f;
  m_sizeDelta[axis] = size - parentSize * (m_anchorMax[axis] - m_anchorMin[axis]);
  UpdateLayout(false);
}

// Places the anchors in the parent's rectangle and derives size and position. For a parent from
// -100 to 100, anchors 0 and 1, delta -20 and pivot 0.5, the size is 180, the rectangle starts at
// -90 and the position is 0. The pivot is the local origin, hence the negative start.
void RectTransform::LayoutSelf() {
  const auto* parent = dynamic_cast<const RectTransform*>(Parent());
  Zr::Engine::Rect pr = parent ? parent->GetRect() : Zr::Engine::Rect{};
  glm::vec2 amin = pr.Min() + m_anchorMin * pr.Size();
  glm::vec2 amax = pr.Min() + m_anchorMax * pr.Size();
  glm::vec2 size = (amax - amin) + m_sizeDelta;
  m_rect = {-m_pivot.x * size.x, -m_pivot.y * size.y, size.x, size.y};
  glm::vec2 reference = amin + (amax - amin) * m_pivot;
  glm::vec3 lp = LocalPosition();
  SetLocalPosition({reference + m_anchoredPosition, lp.z});
}

// The order matters: own rectangle, then controllers that size this object, then those that
// arrange its content, then the children, whose layout reads this rectangle. The walk goes on only
// through children that are rects themselves.
void RectTransform::UpdateLayout(bool withControllers) {
  LayoutSelf();
  if (withControllers) {
    for (auto& c : GetGameObject().Components())
      if (auto* self = dynamic_cast<ILayoutSelfController*>(c.get())) self->SetLayout(*this);
    for (auto& c : GetGameObject().Components())
      if (auto* lc = dynamic_cast<ILayoutController*>(c.get());
          lc && !dynamic_cast<ILayoutSelfController*>(lc))
        lc->SetLayout(*this);
  }
  for (auto& child : GetGameObject().Children())
    if (auto* r = dynamic_cast<RectTransform*>(&child->GetTransform())) r->UpdateLayout(withControllers);
}

// Corners start at the minimum and go up along y first, then along x. They come from the last
// computed rectangle.
std::array<glm::vec3, 4> RectTransform::GetWorldCorners() const {
  glm::mat4 m = LocalToWorldMatrix();
  const Zr::Engine::Rect& r = m_rect;
  auto at = [&](float x, float y) { return glm::vec3(m * glm::vec4(x, y, 0.0f, 1.0f)); };
  return {at(r.X, r.Y), at(r.X, r.Y + r.Height), at(r.X + r.Width, r.Y + r.Height), at(r.X + r.Width, r.Y)};
}

}  // namespace Zr::Engine
