/*
 * Turns the canvases of a world into a flat list of quads and text runs in screen coordinates.
 * BuildCanvasDrawList sorts the active root canvases, makes each in turn the list's Space and
 * walks its objects depth first. DrawElement decides by component type what to add and sets the
 * list's clip and alpha, which Stamp then copies onto each command. AddQuad, AddImage and AddText
 * therefore depend on the Space, clip and alpha that were set before the call.
 */
#include "Engine/CanvasDraw.h"

#include "Engine/Canvas.h"
#include "Engine/UI/CanvasGroup.h"
#include "Engine/UI/Graphic.h"
#include "Engine/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace Zr::Engine {

namespace {

// Takes a point in the element's own plane to the screen. A world-space canvas projects it;
// otherwise, and when the list has no Space, the world x and y are used as screen coordinates
// directly.
glm::vec2 ToScreen(const CanvasDrawList& list, const glm::mat4& m, float x, float y) {
  const glm::vec4 world = m * glm::vec4(x, y, 0.0f, 1.0f);
  if (list.Space && list.Space->IsWorldSpace()) return list.Space->WorldToScreenPoint(glm::vec3(world));
  return glm::vec2(world);
}

// Must run after the command's colour is set, since it multiplies the list's alpha into it; a
// colour assigned later would lose the fade.
void Stamp(const CanvasDrawList& list, CanvasDrawCommand& c) {
  c.Clipped = list.Clipped;
  c.Clip = list.Clip;
  c.Color.a *= list.Alpha;
}

// Missing content that has a fallback is reported once per address as a warning, never as an
// error: the image is still drawn (as a plain rectangle).
void WarnOnce(World& world, const std::string& address, const std::exception_ptr& error) {
  // Static, so all worlds share the set, and an address stays in it for the rest of the run.
  static std::mutex lock;
  static std::set<std::string> failed;
  std::lock_guard l(lock);
  if (failed.insert(address).second)
    world.Log().Warning(fmt::format("{0}: drawn as a plain rectangle", ExceptionMessage(error)));
}

// The sprite's texture and its rectangle in pixels (the whole texture when none was given).
std::shared_ptr<Texture2D> SpriteTexture(const RectTransform& rect, const Sprite& sprite, Rect& pixels) {
  std::shared_ptr<Texture2D> texture;
  // A detached rect has no world to load through, so only a texture that is loaded already can be
  // used.
  if (!rect.IsAttached()) {
    texture = sprite.TextureRef().Loaded();
  } else {
    try {
      texture = sprite.TextureRef().Get(rect.GetWorld().Assets());
    } catch (...) {
      WarnOnce(rect.GetWorld(), sprite.TextureRef().Address(), std::current_exception());
    }
  }
  pixels = sprite.Rect();
  if (texture && (pixels.Width <= 0.0f || pixels.Height <= 0.0f))
    pixels = {0.0f, 0.0f, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  return texture;
}

// An image's sprite by address; null (a plain rectangle) when it does not load.
std::shared_ptr<Sprite> LoadSprite(World& world, const std::string& address) {
  if (address.empty()) return nullptr;
  try {
    return world.Assets().Load<Sprite>(address);
  } catch (...) {
    WarnOnce(world, address, std::current_exception());
    return nullptr;
  }
}

void SetClip(CanvasDrawList& list, const std::optional<Rect>& clip) {
  list.Clipped = clip.has_value();
  list.Clip = clip.value_or(Rect{});
}

// The first type that matches wins. Text and images supply their own clip and a colour with the
// fade in it. For a custom graphic both are worked out here, before it fills the list itself.
void DrawElement(World& world, Component& c, CanvasDrawList& list) {
  if (auto* text = dynamic_cast<UI::Text*>(&c)) {
    SetClip(list, text->ScreenClipRect());
    list.Alpha = 1.0f;  // in the draw colour already
    list.AddText(*text);
  } else if (auto* image = dynamic_cast<UI::Image*>(&c)) {
    auto* rect = image->GetRectTransform();
    if (!rect) return;
    const glm::vec4 color = image->DrawColor();
    if (color.a <= 0.0f) return;
    SetClip(list, image->ScreenClipRect());
    list.Alpha = 1.0f;
    if (const auto& texture = image->RuntimeTexture()) {
      list.AddQuad(*rect, rect->GetRect(), texture, glm::vec2(0.0f), glm::vec2(1.0f), color);
      return;
    }
    auto sprite = LoadSprite(world, image->Sprite());
    list.AddImage(*rect, sprite.get(), color,
                  sprite && sprite->HasBorder() ? ImageType::Sliced : ImageType::Simple);
  } else if (auto* custom = dynamic_cast<ICanvasGraphic*>(&c)) {
    const GameObject& o = c.GetGameObject();
    std::optional<Rect> clip;
    for (const GameObject* p = o.Parent(); p; p = p->Parent())
      if (auto* mask = p->GetComponent<UI::RectMask2D>(); mask && mask->IsActiveAndEnabled())
        if (auto r = mask->ScreenRect()) {
          if (!clip) {
            clip = r;
          } else {
            // Nested masks are intersected. Where they do not overlap, hi is raised to lo, which
            // gives an empty clip and not a negative size: 0 to 100 with 150 to 200 gives lo = hi
            // = 150.
            const glm::vec2 lo = glm::max(clip->Min(), r->Min()),
                            hi = glm::max(lo, glm::min(clip->Max(), r->Max()));
            clip = Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
          }
        }
    SetClip(list, clip);
    list.Alpha = UI::CanvasGroup::CombinedAlpha(o);
    if (list.Alpha > 0.0f) custom->PopulateCanvas(list);
  }
}

// An inactive object hides its whole subtree, a disabled component only itself. An object's own
// commands come before those of its children.
void Walk(World& world, GameObject& o, CanvasDrawList& list) {
  if (!o.ActiveInHierarchy()) return;
  for (auto& c : o.Components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (!b || !b->Enabled()) continue;
    DrawElement(world, *c, list);
  }
  for (auto& child : o.Children()) Walk(world, *child, list);
}

}  // namespace

// Corners and UVs run in the same order, from (X, Y) along the Y side first, so the two lists must
// be changed together.
void CanvasDrawList::AddQuad(const RectTransform& rect, const Rect& local, std::shared_ptr<Texture> texture,
                             const glm::vec2& uvMin, const glm::vec2& uvMax, const glm::vec4& color) {
  const glm::mat4 m = rect.LocalToWorldMatrix();
  CanvasDrawCommand c;
  c.Type = CanvasDrawCommand::Kind::Quad;
  c.Color = color;
  c.TextureData = std::move(texture);
  c.Corners = {ToScreen(*this, m, local.X, local.Y), ToScreen(*this, m, local.X, local.Y + local.Height),
               ToScreen(*this, m, local.X + local.Width, local.Y + local.Height),
               ToScreen(*this, m, local.X + local.Width, local.Y)};
  for (auto& corner : c.Corners)
    if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) return;  // not in view of its camera
  c.UVs = {glm::vec2(uvMin.x, uvMin.y), glm::vec2(uvMin.x, uvMax.y), glm::vec2(uvMax.x, uvMax.y),
           glm::vec2(uvMax.x, uvMin.y)};
  Stamp(*this, c);
  Commands.push_back(std::move(c));
}

void CanvasDrawList::AddImage(const RectTransform& rect, const Sprite* sprite, const glm::vec4& color,
                              ImageType type, float borderScale) {
  const Rect r = rect.GetRect();
  Rect px;
  auto texture = sprite ? SpriteTexture(rect, *sprite, px) : nullptr;
  if (!texture) {
    AddQuad(rect, r, nullptr, glm::vec2(0.0f), glm::vec2(1.0f), color);
    return;
  }
  const glm::vec2 size(static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
  const glm::vec2 uv0 = glm::vec2(px.X, px.Y) / size,
                  uv1 = glm::vec2(px.X + px.Width, px.Y + px.Height) / size;
  if (type == ImageType::Simple || !sprite->HasBorder()) {
    AddQuad(rect, r, texture, uv0, uv1, color);
    return;
  }
  // Nine slices: the border keeps its size (scaled), the middle stretches; a rect smaller than
  // both borders shrinks them in proportion.
  const glm::vec4 b = sprite->Border();
  glm::vec2 lo(b.x, b.y), hi(b.z, b.w);
  lo *= borderScale;
  hi *= borderScale;
  const glm::vec2 total = lo + hi;
  // Borders of 20 and 20 in a rect 30 wide get a factor of 0.75: each becomes 15, and the middle
  // column has no width and is skipped below.
  const glm::vec2 fit(total.x > r.Width && total.x > 0.0f ? r.Width / total.x : 1.0f,
                      total.y > r.Height && total.y > 0.0f ? r.Height / total.y : 1.0f);
  lo *= fit;
  hi *= fit;
  const float xs[4] = {r.X, r.X + lo.x, r.X + r.Width - hi.x, r.X + r.Width};
  const float ys[4] = {r.Y, r.Y + lo.y, r.Y + r.Height - hi.y, r.Y + r.Height};
  // Texture coordinates use the border before scaling, so a border drawn smaller still shows its
  // full strip of the texture.
  const float us[4] = {uv0.x, (px.X + b.x) / size.x, (px.X + px.Width - b.z) / size.x, uv1.x};
  const float vs[4] = {uv0.y, (px.Y + b.y) / size.y, (px.Y + px.Height - b.w) / size.y, uv1.y};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      Rect cell{xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]};
      if (cell.Width <= 0.0f || cell.Height <= 0.0f) continue;
      AddQuad(rect, cell, texture, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, color);
    }
}

void CanvasDrawList::AddText(const UI::Text& text) {
  const RectTransform* rect = text.GetRectTransform();
  const glm::vec4 color = text.DrawColor();
  if (!rect || color.a <= 0.0f) return;
  auto font = UI::Font::Find(text.FontName());
  if (!font) return;  // the element reports a missing font itself
  const auto& layout = text.Layout();
  const auto& chars = text.Characters();
  CanvasDrawCommand c;
  c.Type = CanvasDrawCommand::Kind::Text;
  c.Color = color;
  // The last CharacterX entry of a line starts no glyph, so the loop stops one short. Spaces and
  // line breaks draw nothing and are left out.
  for (auto& line : layout.Lines)
    for (std::size_t k = 0; k + 1 < line.CharacterX.size(); ++k) {
      const std::size_t i = line.FirstCharacter + k;
      if (i >= chars.size()) break;
      if (chars[i] == U' ' || chars[i] == U'\n') continue;
      c.Glyphs.push_back({chars[i], {line.CharacterX[k], line.Origin.y}});  // both in the rect's space
    }
  if (c.Glyphs.empty()) return;
  const glm::mat4 m = rect->LocalToWorldMatrix();
  // Linear about the text's origin (a world-space text is small next to its distance).
  c.Origin = ToScreen(*this, m, 0.0f, 0.0f);
  // The axes are the screen movement for one local unit, so a glyph at (x, y) lands at Origin + x
  // * AxisX + y * AxisY.
  c.AxisX = ToScreen(*this, m, 1.0f, 0.0f) - c.Origin;
  c.AxisY = ToScreen(*this, m, 0.0f, 1.0f) - c.Origin;
  // One infinite or NaN part makes the whole sum non-finite, so a single test covers all six
  // values.
  if (!std::isfinite(c.Origin.x + c.Origin.y + c.AxisX.x + c.AxisX.y + c.AxisY.x + c.AxisY.y)) return;
  c.FontSize = text.FontSize();
  // The text height on screen: a font size of 20 on an axis of length 2 gives 40. The lower bound
  // keeps the size above zero when the axis collapses.
  c.PixelSize = text.FontSize() * std::max(glm::length(c.AxisY), 1e-3f);
  c.Font = std::move(font);
  Stamp(*this, c);
  Commands.push_back(std::move(c));
}

void BuildCanvasDrawList(World& world, CanvasDrawList& list) {
  list.Clear();
  std::vector<Canvas*> roots;
  for (auto& root : world.RootObjects()) {
    if (!root->ActiveInHierarchy()) continue;
    for (auto* canvas : root->GetComponentsInChildren<Canvas>())
      if (canvas->IsActiveAndEnabled() && canvas->IsRootCanvas()) roots.push_back(canvas);
  }
  // Canvases with the same sorting order keep the order in which they were found.
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->SortingOrder() < b->SortingOrder(); });
  for (auto* canvas : roots) {
    list.Space = canvas;
    Walk(world, canvas->GetGameObject(), list);
  }
  // Space is a plain pointer to a canvas the list does not own, so it is not kept beyond the
  // build.
  list.Space = nullptr;
}

}  // namespace Zr::Engine
