/*
 * Computes how UI elements are coloured, clipped and hit on screen, with ancestors having a say in
 * each answer. ScreenSpace converts between screen and element space through the canvas found
 * above an element, and fails when there is none. Graphic builds on it for hit tests and
 * multiplies its own colour, a fading tint and the CanvasGroup alpha into the draw colour.
 * RectMask2D and CanvasGroup act on what lies below them, and the answers are worked out by
 * walking up the parents at each query, so nothing has to be refreshed after a change.
 */
#include "Engine/UI/Graphic.h"
#include <cmath>

#include "Engine/UI/CanvasGroup.h"
#include "Engine/UI/Text.h"
#include "Engine/World.h"

#include <algorithm>

namespace Zr::Engine::UI {

// --- ScreenSpace --------------------------------------------------------------------------------

Canvas* ScreenSpace::CanvasOf(const GameObject& object) { return object.GetComponentInParent<Canvas>(true); }

bool ScreenSpace::ScreenToLocal(const RectTransform& rect, glm::vec2 screen, glm::vec2& local) {
  const Canvas* canvas = CanvasOf(rect.GetGameObject());
  if (!canvas) return false;
  // The output is written before the finite check, so a caller must not use it after a false
  // return.
  local = glm::vec2(rect.InverseTransformPoint(canvas->ScreenToWorldPoint(screen)));
  return std::isfinite(local.x) && std::isfinite(local.y);  // a world-space canvas out of view
}

bool ScreenSpace::CenterOnScreen(const RectTransform& rect, glm::vec2& screen) {
  const Canvas* canvas = CanvasOf(rect.GetGameObject());
  if (!canvas) return false;
  screen = canvas->WorldToScreenPoint(rect.TransformPoint(glm::vec3(rect.GetRect().Center(), 0.0f)));
  return true;
}

std::optional<Zr::Engine::Rect> ScreenSpace::ScreenBounds(const RectTransform& rect) {
  const Canvas* canvas = CanvasOf(rect.GetGameObject());
  if (!canvas) return std::nullopt;
  glm::vec2 lo(0.0f), hi(0.0f);
  bool first = true;
  for (const glm::vec3& corner : rect.GetWorldCorners()) {
    const glm::vec2 p = canvas->WorldToScreenPoint(corner);
    // The first corner seeds both bounds, otherwise the zero start values would stretch the box to
    // the screen origin.
    lo = first ? p : glm::min(lo, p);
    hi = first ? p : glm::max(hi, p);
    first = false;
  }
  // One sum tests all four values, since an infinite or NaN term leaves the total non-finite.
  if (!std::isfinite(lo.x + lo.y + hi.x + hi.y)) return std::nullopt;
  return Zr::Engine::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// --- Graphic ------------------------------------------------------------------------------------

void Graphic::Reflect(Zr::ClassBuilder<Graphic>& c) {
  // The tint and fade fields are not listed, so reflection sees the base colour but not a running
  // fade.
  c.Name("Engine.UI.Graphic")
      .Base<Behaviour>()
      .Abstract()
      .NoConstructor()
      .Field<&Graphic::m_color>("m_color")
      .Field<&Graphic::m_raycastTarget>("m_raycastTarget");
}

void Graphic::CrossFadeColor(const glm::vec4& target, float duration, bool ignoreTimeScale) {
  if (duration <= 0.0f) {
    // With both ends at the target and elapsed equal to duration, Update has nothing left to do
    // and an earlier fade is dropped.
    m_tint = m_tintFrom = m_tintTo = target;
    m_fadeDuration = m_fadeElapsed = 0.0f;
    return;
  }
  // Starting from the current tint lets a new fade take over from an unfinished one without a
  // jump.
  m_tintFrom = m_tint;
  m_tintTo = target;
  m_fadeDuration = duration;
  m_fadeElapsed = 0.0f;
  m_fadeRealTime = ignoreTimeScale;
}

void Graphic::Update() {
  if (m_fadeElapsed >= m_fadeDuration) return;
  const TimeState& time = GetWorld().Time();
  m_fadeElapsed += m_fadeRealTime ? time.UnscaledDeltaTime : time.DeltaTime;
  // The clamp stops the last frame from overshooting: a 0.2 s fade at 0.15 s plus a 0.1 s frame
  // gives 1.25, which becomes 1.
  const float t = std::clamp(m_fadeElapsed / m_fadeDuration, 0.0f, 1.0f);
  m_tint = m_tintFrom + (m_tintTo - m_tintFrom) * t;
}

glm::vec4 Graphic::DrawColor() const {
  glm::vec4 c = m_color * m_tint;
  c.a *= CanvasGroup::CombinedAlpha(GetGameObject());
  return c;
}

RectTransform* Graphic::GetRectTransform() const noexcept {
  return dynamic_cast<RectTransform*>(&GetTransform());
}

Canvas* Graphic::GetCanvas() const { return ScreenSpace::CanvasOf(GetGameObject()); }

std::optional<Zr::Engine::Rect> Graphic::ScreenClipRect() const {
  std::optional<Zr::Engine::Rect> clip;
  // The walk starts at the parent, so a mask does not clip a graphic on its own object. An empty
  // result means no clipping.
  for (const GameObject* o = GetGameObject().Parent(); o; o = o->Parent()) {
    const RectMask2D* mask = o->GetComponent<RectMask2D>();
    if (!mask || !mask->IsActiveAndEnabled()) continue;
    const std::optional<Zr::Engine::Rect> r = mask->ScreenRect();
    if (!r) continue;
    if (!clip) {
      clip = r;
      continue;
    }
    // Raising hi to at least lo keeps disjoint masks from giving a negative size: x ranges 0..10
    // and 20..30 give lo 20, hi 20 and width 0.
    const glm::vec2 lo = glm::max(clip->Min(), r->Min()), hi = glm::max(lo, glm::min(clip->Max(), r->Max()));
    clip = Zr::Engine::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  }
  return clip;
}

bool Graphic::ContainsScreenPoint(glm::vec2 screen) const {
  const RectTransform* rect = GetRectTransform();
  glm::vec2 local;
  if (!rect || !ScreenSpace::ScreenToLocal(*rect, screen, local)) return false;
  const Zr::Engine::Rect& r = rect->GetRect();
  // Points on the edge count as inside, here and in the clip test below.
  if (local.x < r.X || local.y < r.Y || local.x > r.X + r.Width || local.y > r.Y + r.Height) return false;
  if (const std::optional<Zr::Engine::Rect> clip = ScreenClipRect()) {
    if (screen.x < clip->X || screen.y < clip->Y || screen.x > clip->X + clip->Width ||
        screen.y > clip->Y + clip->Height)
      return false;
  }
  return true;
}

// --- Image, RectMask2D --------------------------------------------------------------------------

void Image::Reflect(Zr::ClassBuilder<Image>& c) {
  c.Name("Engine.UI.Image").Base<Graphic>().Field<&Image::m_sprite>("m_sprite");
}

std::optional<Zr::Engine::Rect> RectMask2D::ScreenRect() const {
  const auto* rect = dynamic_cast<const RectTransform*>(&GetTransform());
  return rect ? ScreenSpace::ScreenBounds(*rect) : std::nullopt;
}

void RectMask2D::Reflect(Zr::ClassBuilder<RectMask2D>& c) {
  c.Name("Engine.UI.RectMask2D").Base<Behaviour>();
}

// --- CanvasGroup --------------------------------------------------------------------------------

void CanvasGroup::Reflect(Zr::ClassBuilder<CanvasGroup>& c) {
  c.Name("Engine.UI.CanvasGroup")
      .Base<Behaviour>()
      .Field<&CanvasGroup::m_alpha>("m_alpha")
      .Field<&CanvasGroup::m_interactable>("m_interactable")
      .Field<&CanvasGroup::m_blocksRaycasts>("m_blocksRaycasts")
      .Field<&CanvasGroup::m_ignoreParentGroups>("m_ignoreParentGroups");
}

// Listeners hear of real changes only, and the field is stored first so that a listener asking
// AllowsInteraction gets the new state.
void CanvasGroup::SetInteractable(bool interactable) {
  if (m_interactable == interactable) return;
  m_interactable = interactable;
  NotifyChanged();
}

void CanvasGroup::SetBlocksRaycasts(bool blocks) {
  if (m_blocksRaycasts == blocks) return;
  m_blocksRaycasts = blocks;
  NotifyChanged();
}

void CanvasGroup::SetIgnoreParentGroups(bool ignore) {
  if (m_ignoreParentGroups == ignore) return;
  m_ignoreParentGroups = ignore;
  NotifyChanged();
}

void CanvasGroup::NotifyChanged() {
  if (!IsAttached()) return;
  // Inactive elements hear it too: they check again when they are enabled anyway.
  for (ICanvasGroupListener* listener : GetGameObject().GetComponentsInChildren<ICanvasGroupListener>(true))
    listener->OnCanvasGroupChanged();
}

namespace {
// Walks the enabled groups from `object` up; `visit` returns true to stop.
template <class Visit>
void WalkGroups(const GameObject& object, Visit&& visit) {
  for (const GameObject* o = &object; o; o = o->Parent())
    for (CanvasGroup* group : o->GetComponents<CanvasGroup>()) {
      // A disabled group is skipped whole, so its IgnoreParentGroups does not end the walk either.
      if (!group->Enabled()) continue;
      // The visit comes first, so a group that ignores its parents still counts itself.
      if (visit(*group) || group->IgnoreParentGroups()) return;
    }
}
}  // namespace

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
  bool allowed = true;
  // The lambda stores the flag and stops at the first group that forbids interaction; with no
  // group the answer stays true.
  WalkGroups(object, [&](const CanvasGroup& g) { return !(allowed = g.Interactable()); });
  return allowed;
}

bool CanvasGroup::BlocksRaycastsAt(const GameObject& object) {
  bool blocks = true;
  WalkGroups(object, [&](const CanvasGroup& g) { return !(blocks = g.BlocksRaycasts()); });
  return blocks;
}

float CanvasGroup::CombinedAlpha(const GameObject& object) {
  float alpha = 1.0f;
  // Returning false keeps the walk going, so nested alphas multiply: 0.5 inside 0.5 gives 0.25.
  WalkGroups(object, [&](const CanvasGroup& g) {
    alpha *= g.Alpha();
    return false;
  });
  return alpha;
}

}  // namespace Zr::Engine::UI

namespace Zr::Engine::UI::Detail {
void RegisterGraphics(Zr::ModuleBuilder& m) {
  m.Enum<HorizontalWrapMode>("Engine.UI.HorizontalWrapMode", {{"Wrap", HorizontalWrapMode::Wrap},
                                                              {"Overflow", HorizontalWrapMode::Overflow}});
  m.Class<Graphic>().Class<Image>().Class<Text>().Class<RectMask2D>().Class<CanvasGroup>();
}
}  // namespace Zr::Engine::UI::Detail
