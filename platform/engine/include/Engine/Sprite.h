#pragma once
// A rectangle of a texture with a nine-slice border, as interface images show it.
//
// Text form: {"texture": "Sprites/Panel.png", "rect": [x, y, w, h], "border": [left, bottom, right, top],
//             "pixelsPerUnit": 100}; without "rect" the whole texture, without "border" no slicing.
#include "Engine/AssetRef.h"
#include "Engine/RectTransform.h"
#include "Engine/Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>

namespace Zr::Engine {

class Sprite final : public Asset {
 public:
  Sprite(AssetRef<Texture2D> texture, Zr::Engine::Rect rect, glm::vec4 border = glm::vec4(0.0f),
         float pixelsPerUnit = 100.0f);
  static std::shared_ptr<Sprite> FromText(const std::string& text, const std::string& address);
  // The whole texture, without a border.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture);

  const AssetRef<Texture2D>& TextureRef() const noexcept { return m_texture; }
  // Pixels of the texture (lower-left origin).
  const Zr::Engine::Rect& Rect() const noexcept { return m_rect; }
  // Left, bottom, right, top, in pixels of the texture.
  const glm::vec4& Border() const noexcept { return m_border; }
  float PixelsPerUnit() const noexcept { return m_pixelsPerUnit; }
  bool HasBorder() const noexcept { return m_border != glm::vec4(0.0f); }

 private:
  AssetRef<Texture2D> m_texture;
  Zr::Engine::Rect m_rect;
  glm::vec4 m_border;
  float m_pixelsPerUnit;
};

}  // namespace Zr::Engine
