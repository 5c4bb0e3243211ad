#pragma once
// Shader property ids and the global shader values every draw can read.
//
// A property is named by text ("_TeamColor") and used by its id (PropertyToID, the same id for
// the same name for the whole run). The value a shader sees for a property comes from the
// renderer's property block, else its material, else the global values set here, else the
// shader's own default.
//
// Global values published for the game's shaders (read by the shader set of the render backend):
//   "_ControlTex", "_WaterTypeTex", "_WaterHeightTex", "_TerrainHeightTex" (textures),
//   "_MapSize" (vector), "_AO3DTexture" (3D texture), "_AOOffset", "_AOMultiplier" (floats),
//   "_AO3DBoundsMin", "_AO3DBoundsInvSize" (vectors), "_FogParamsZ", "_HeightFogMultiplier",
//   "_HeightFogExponent", "_MapEdgeExtensionDistance", "_MapEdgeExtensionPower" (floats);
// per material: "_Color", "_MainTex", "_TeamColor", "_Emission_Generic_Multiplier",
//   "_EmissionColor", "_DissolveAmount", "_Alpha", "_WaterType" and others a shader names.
#include "Engine/AssetRef.h"
#include "Engine/Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zr::Engine {

enum class ShaderValueKind { Float = 0, Vector = 1, Matrix = 2, Texture = 3 };

struct ShaderValue {
  ShaderValueKind Kind = ShaderValueKind::Float;
  glm::vec4 Vector{0.0f};  // a float is Vector.x
  glm::mat4 Matrix{1.0f};
  AssetRef<Zr::Engine::Texture> Texture;  // by address until the backend loads it
};

// A small set of property values (a material's, a property block's or the globals).
class PropertySheet {
 public:
  void Set(int id, ShaderValue value);
  const ShaderValue* Find(int id) const noexcept;
  bool Has(int id) const noexcept { return Find(id) != nullptr; }
  void Remove(int id);
  void Clear() noexcept { m_values.clear(); }
  bool Empty() const noexcept { return m_values.empty(); }
  const std::vector<std::pair<int, ShaderValue>>& Values() const noexcept { return m_values; }

  void SetFloat(int id, float v);
  void SetVector(int id, const glm::vec4& v);
  void SetMatrix(int id, const glm::mat4& m);
  void SetTexture(int id, AssetRef<Zr::Engine::Texture> t);
  // 0, zero, identity or null when the property is missing or of another kind.
  float GetFloat(int id) const noexcept;
  glm::vec4 GetVector(int id) const noexcept;
  std::shared_ptr<Zr::Engine::Texture> GetTexture(int id) const noexcept;

  // Counts changes, so a backend can cache what it derived.
  std::uint64_t Version() const noexcept { return m_version; }

 private:
  std::vector<std::pair<int, ShaderValue>> m_values;
  std::uint64_t m_version = 1;
};

class Shader {
 public:
  // The same id for the same name for the whole run (thread-safe).
  static int PropertyToID(std::string_view name);
  static std::string PropertyName(int id);

  static void SetGlobalFloat(int id, float v) { Globals().SetFloat(id, v); }
  static void SetGlobalFloat(std::string_view name, float v) { SetGlobalFloat(PropertyToID(name), v); }
  static void SetGlobalVector(int id, const glm::vec4& v) { Globals().SetVector(id, v); }
  static void SetGlobalVector(std::string_view name, const glm::vec4& v) {
    SetGlobalVector(PropertyToID(name), v);
  }
  static void SetGlobalColor(int id, const glm::vec4& c) { Globals().SetVector(id, c); }
  static void SetGlobalMatrix(int id, const glm::mat4& m) { Globals().SetMatrix(id, m); }
  static void SetGlobalTexture(int id, std::shared_ptr<Texture> t);
  static void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> t) {
    SetGlobalTexture(PropertyToID(name), std::move(t));
  }
  static float GetGlobalFloat(int id) { return Globals().GetFloat(id); }
  static glm::vec4 GetGlobalVector(int id) { return Globals().GetVector(id); }
  static std::shared_ptr<Texture> GetGlobalTexture(int id) { return Globals().GetTexture(id); }
  // The process-wide values (main thread).
  static PropertySheet& Globals();
};

}  // namespace Zr::Engine
