#include "Engine/CanvasDraw.h"

#include "Engine/Canvas.h"
#include "Engine/World.h"

#include <algorithm>

namespace Engine {

namespace {

glm::vec2 ToScreen(const glm::mat4& m, float x, float y) {
  return glm::vec2(m * glm::vec4(x, y, 0.0f, 1.0f));
}

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.X, b.X), y0 = std::max(a.Y, b.Y);
  const float x1 = std::min(a.X + a.Width, b.X + b.Width), y1 = std::min(a.Y + a.Height, b.Y + b.Height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

void Stamp(const CanvasDrawList& list, CanvasDrawCommand& c) {
  c.Clipped = list.Clipped;
  c.Clip = list.Clip;
  c.Color.a *= list.Alpha;
}

// The sprite's texture and its rectangle in pixels (the whole texture when none was given).
std::shared_ptr<Texture2D> SpriteTexture(const RectTransform& rect, const Sprite& sprite, Rect& pixels) {
  auto texture =
      rect.IsAttached() ? sprite.TextureRef().Get(rect.GetWorld().Assets()) : sprite.TextureRef().Loaded();
  pixels = sprite.Rect();
  if (texture && (pixels.Width <= 0.0f || pixels.Height <= 0.0f))
    pixels = {0.0f, 0.0f, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  return texture;
}

void Walk(GameObject& o, CanvasDrawList& list) {
  if (!o.ActiveInHierarchy()) return;
  const bool clipped = list.Clipped;
  const Rect clip = list.Clip;
  const float alpha = list.Alpha;
  for (auto& c : o.Components()) {
    if (auto* a = dynamic_cast<ICanvasAlphaSource*>(c.get())) list.Alpha *= a->CanvasAlpha();
    if (auto* k = dynamic_cast<ICanvasClipper*>(c.get())) {
      Rect r;
      if (k->GetClipRect(r)) {
        list.Clip = list.Clipped ? Intersect(list.Clip, r) : r;
        list.Clipped = true;
      }
    }
  }
  if (list.Alpha > 0.0f) {
    for (auto& c : o.Components())
      if (auto* g = dynamic_cast<ICanvasGraphic*>(c.get())) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (b && !b->Enabled()) continue;
        g->PopulateCanvas(list);
      }
    for (auto& child : o.Children()) Walk(*child, list);
  }
  list.Clipped = clipped;
  list.Clip = clip;
  list.Alpha = alpha;
}

}  // namespace

Rect ScreenRectOf(const RectTransform& rect) {
  auto corners = rect.GetWorldCorners();
  glm::vec2 lo(corners[0]), hi(corners[0]);
  for (auto& c : corners) {
    lo = glm::min(lo, glm::vec2(c));
    hi = glm::max(hi, glm::vec2(c));
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void CanvasDrawList::AddQuad(const RectTransform& rect, const Rect& local, std::shared_ptr<Texture> texture,
                             const glm::vec2& uvMin, const glm::vec2& uvMax, const glm::vec4& color) {
  const glm::mat4 m = rect.LocalToWorldMatrix();
  CanvasDrawCommand c;
  c.Type = CanvasDrawCommand::Kind::Quad;
  c.Color = color;
  c.TextureData = std::move(texture);
  c.Corners = {ToScreen(m, local.X, local.Y), ToScreen(m, local.X, local.Y + local.Height),
               ToScreen(m, local.X + local.Width, local.Y + local.Height),
               ToScreen(m, local.X + local.Width, local.Y)};
  c.UVs = {glm::vec2(uvMin.x, uvMin.y), glm::vec2(uvMin.x, uvMax.y), glm::vec2(uvMax.x, uvMax.y),
           glm::vec2(uvMax.x, uvMin.y)};
  Stamp(*this, c);
  Commands.push_back(std::move(c));
}

void CanvasDrawList::AddImage(const RectTransform& rect, const Sprite* sprite, const glm::vec4& color,
                              ImageType type, float borderScale) {
  const Rect r = rect.GetRect();
  if (!sprite) {
    AddQuad(rect, r, nullptr, glm::vec2(0.0f), glm::vec2(1.0f), color);
    return;
  }
  Rect px;
  auto texture = SpriteTexture(rect, *sprite, px);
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
  const glm::vec2 fit(total.x > r.Width && total.x > 0.0f ? r.Width / total.x : 1.0f,
                      total.y > r.Height && total.y > 0.0f ? r.Height / total.y : 1.0f);
  lo *= fit;
  hi *= fit;
  const float xs[4] = {r.X, r.X + lo.x, r.X + r.Width - hi.x, r.X + r.Width};
  const float ys[4] = {r.Y, r.Y + lo.y, r.Y + r.Height - hi.y, r.Y + r.Height};
  const float us[4] = {uv0.x, (px.X + b.x) / size.x, (px.X + px.Width - b.z) / size.x, uv1.x};
  const float vs[4] = {uv0.y, (px.Y + b.y) / size.y, (px.Y + px.Height - b.w) / size.y, uv1.y};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      Rect cell{xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]};
      if (cell.Width <= 0.0f || cell.Height <= 0.0f) continue;
      AddQuad(rect, cell, texture, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, color);
    }
}

void CanvasDrawList::AddText(const RectTransform& rect, std::string_view utf8, std::shared_ptr<FontFace> font,
                             const TextLayoutSettings& settings, const glm::vec4& color) {
  if (!font || utf8.empty()) return;
  CanvasDrawCommand c;
  c.Type = CanvasDrawCommand::Kind::Text;
  c.Color = color;
  c.Glyphs = font->Layout(utf8, rect.GetRect(), settings);
  if (c.Glyphs.empty()) return;
  const glm::mat4 m = rect.LocalToWorldMatrix();
  c.Origin = glm::vec2(m[3]);
  c.AxisX = glm::vec2(m[0]);
  c.AxisY = glm::vec2(m[1]);
  c.FontSize = settings.FontSize;
  c.PixelSize = settings.FontSize * std::max(glm::length(c.AxisY), 1e-3f);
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
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->SortingOrder() < b->SortingOrder(); });
  for (auto* canvas : roots) {
    list.Clipped = false;
    list.Alpha = 1.0f;
    Walk(canvas->GetGameObject(), list);
  }
}

}  // namespace Engine
