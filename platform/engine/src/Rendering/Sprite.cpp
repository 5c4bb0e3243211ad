/*
 * Builds sprites, each a texture reference with a rectangle, a border and a pixels-per-unit scale,
 * either from a texture at hand or from JSON text. Create takes the rectangle from the texture's
 * size, while FromText stores only the texture's address and checks the other values before it
 * makes the sprite.
 */
#include "Engine/Sprite.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Zr::Engine {

Sprite::Sprite(AssetRef<Texture2D> texture, Zr::Engine::Rect rect, glm::vec4 border, float pixelsPerUnit)
    : m_texture(std::move(texture)), m_rect(rect), m_border(border), m_pixelsPerUnit(pixelsPerUnit) {}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture) {
  if (!texture) throw Zr::ArgumentNullException("texture");
  // The size must be read before the next statement moves the pointer away.
  Zr::Engine::Rect r{0.0f, 0.0f, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  return std::make_shared<Sprite>(AssetRef<Texture2D>(std::move(texture)), r);
}

std::shared_ptr<Sprite> Sprite::FromText(const std::string& text, const std::string& address) {
  using json = nlohmann::json;
  // Throws on every call, so the code after a failed check does not run.
  auto bad = [&](const std::string& what) -> void {
    throw Zr::FormatException(fmt::format("Sprite '{0}': {1}", address, what));
  };
  // With exceptions off, broken JSON comes back as a discarded value, which the next check reports
  // together with the sprite's address.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("texture") || !j["texture"].is_string())
    bad("needs a \"texture\" address");
  auto numbers = [&](const char* key, glm::vec4 fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_array() || it->size() != 4) bad(fmt::format("\"{0}\" must hold 4 numbers", key));
    glm::vec4 v;
    for (int i = 0; i < 4; ++i) {
      if (!(*it)[static_cast<std::size_t>(i)].is_number())
        bad(fmt::format("\"{0}\" must hold 4 numbers", key));
      v[i] = (*it)[static_cast<std::size_t>(i)].get<float>();
    }
    return v;
  };
  glm::vec4 rect = numbers("rect", glm::vec4(-1.0f));
  glm::vec4 border = numbers("border", glm::vec4(0.0f));
  if (glm::any(glm::lessThan(border, glm::vec4(0.0f)))) bad("the border must not be negative");
  float ppu = j.value("pixelsPerUnit", 100.0f);
  // Zero fails as well as negative values.
  if (!(ppu > 0.0f)) bad("\"pixelsPerUnit\" must be positive");
  // Without a rect the whole texture: the size is known once the texture loads.
  return std::make_shared<Sprite>(AssetRef<Texture2D>(j["texture"].get<std::string>()),
                                  Zr::Engine::Rect{rect.x, rect.y, rect.z, rect.w}, border, ppu);
}

}  // namespace Zr::Engine
