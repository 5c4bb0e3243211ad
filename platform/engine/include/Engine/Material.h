#pragma once
// Materials: a shader of the backend's shader set, a render queue and property values; and
// per-renderer property blocks that override a material's values without copying it.
//
// Text form: {"name": "Crate", "shader": "Lit", "renderQueue": 2000,
//             "properties": {"_Color": [1, 0.5, 0.2, 1], "_Glossiness": 0.3, "_MainTex": "Textures/Crate"}}
// (a number is a float, four numbers a vector or colour, text a texture address).
// Shaders of the set: "Lit", "Unlit", "Particle", "Terrain", "Water", "Overlay", "FullScreen",
// "UI". Without "renderQueue" a material takes its shader's: 3000 (transparent) for "Unlit",
// "Particle", "Water" and "Overlay", 2000 (opaque) otherwise.
#include "Engine/Assets.h"
#include "Engine/Shader.h"

#include <memory>
#include <string>
#include <string_view>

namespace Zr::Engine {

namespace RenderQueue {
constexpr int Geometry = 2000;
constexpr int AlphaTest = 2450;
constexpr int Transparent = 3000;
constexpr int Overlay = 4000;
// Queues at or below this are drawn with the opaque geometry.
constexpr int OpaqueMax = 2500;
}  // namespace RenderQueue

class Material final : public Asset {
 public:
  explicit Material(std::string shader = "Lit");
  // A copy with the same shader, queue and values (a renderer's own material).
  Material(const Material& other);
  Material& operator=(const Material&) = delete;

  static std::shared_ptr<Material> FromText(const std::string& text, const std::string& address);
  static int DefaultRenderQueue(std::string_view shader);

  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  const std::string& ShaderName() const noexcept { return m_shader; }
  void SetShader(std::string shader);
  int RenderQueue() const noexcept { return m_renderQueue; }
  void SetRenderQueue(int queue) noexcept { m_renderQueue = queue; }
  // Always 1: every shader of the set has one pass.
  int PassCount() const noexcept { return 1; }

  void SetFloat(int id, float v) { m_properties.SetFloat(id, v); }
  void SetFloat(std::string_view name, float v) { SetFloat(Shader::PropertyToID(name), v); }
  float GetFloat(int id) const noexcept { return m_properties.GetFloat(id); }
  float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
  void SetColor(int id, const glm::vec4& c) { m_properties.SetVector(id, c); }
  void SetColor(std::string_view name, const glm::vec4& c) { SetColor(Shader::PropertyToID(name), c); }
  glm::vec4 GetColor(int id) const noexcept { return m_properties.GetVector(id); }
  glm::vec4 GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
  void SetVector(int id, const glm::vec4& v) { m_properties.SetVector(id, v); }
  glm::vec4 GetVector(int id) const noexcept { return m_properties.GetVector(id); }
  void SetTexture(int id, std::shared_ptr<Texture> t) {
    m_properties.SetTexture(id, AssetRef<Texture>(std::move(t)));
  }
  void SetTexture(std::string_view name, std::shared_ptr<Texture> t) {
    SetTexture(Shader::PropertyToID(name), std::move(t));
  }
  std::shared_ptr<Texture> GetTexture(int id) const noexcept { return m_properties.GetTexture(id); }
  bool HasProperty(int id) const noexcept { return m_properties.Has(id); }
  bool HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }

  const PropertySheet& Properties() const noexcept { return m_properties; }
  PropertySheet& Properties() noexcept { return m_properties; }

 private:
  std::string m_name;
  std::string m_shader;
  int m_renderQueue;
  PropertySheet m_properties;
};

// Values set on one renderer that override its materials' for its draws only.
class MaterialPropertyBlock {
 public:
  void SetFloat(int id, float v) { m_sheet.SetFloat(id, v); }
  void SetColor(int id, const glm::vec4& c) { m_sheet.SetVector(id, c); }
  void SetVector(int id, const glm::vec4& v) { m_sheet.SetVector(id, v); }
  void SetTexture(int id, std::shared_ptr<Texture> t) {
    m_sheet.SetTexture(id, AssetRef<Texture>(std::move(t)));
  }
  float GetFloat(int id) const noexcept { return m_sheet.GetFloat(id); }
  glm::vec4 GetColor(int id) const noexcept { return m_sheet.GetVector(id); }
  glm::vec4 GetVector(int id) const noexcept { return m_sheet.GetVector(id); }
  std::shared_ptr<Texture> GetTexture(int id) const noexcept { return m_sheet.GetTexture(id); }
  bool HasProperty(int id) const noexcept { return m_sheet.Has(id); }
  bool IsEmpty() const noexcept { return m_sheet.Empty(); }
  void Clear() noexcept { m_sheet.Clear(); }
  const PropertySheet& Sheet() const noexcept { return m_sheet; }
  PropertySheet& Sheet() noexcept { return m_sheet; }

 private:
  PropertySheet m_sheet;
};

}  // namespace Zr::Engine
