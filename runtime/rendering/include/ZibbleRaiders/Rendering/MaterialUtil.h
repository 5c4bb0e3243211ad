#pragma once
// Per-renderer material values: shader property ids computed once, and the material and
// property-block operations every presentation part uses. Main thread only: the operations share
// one property block and two scratch lists, so no call may run inside another.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "Engine/Material.h"
#include "Engine/Renderer.h"
#include "Engine/Transform.h"

namespace ZibbleRaiders::Rendering {

struct ShaderPropertyNameIds {
  static int TeamColor();                  // "_TeamColor"
  static int EmissionGenericMultiplier();  // "_Emission_Generic_Multiplier"
  static int TemporaryRT();                // "_TemporaryRT"
  static int AOOffset();                   // "_AOOffset"
  static int AOMultiplier();               // "_AOMultiplier"
  static int AO3DTexture();                // "_AO3DTexture"
  static int AO3DBoundsMin();              // "_AO3DBoundsMin"
  static int AO3DBoundsInvSize();          // "_AO3DBoundsInvSize"
};

class MaterialUtil {
 public:
  // On every material of the renderer (its own copies).
  static void SetColor(Zr::Engine::Renderer& renderer, int id, const glm::vec4& value);
  static void SetFloat(Zr::Engine::Renderer& renderer, int id, float value);
  // From the renderer's shared material (default values without one).
  static glm::vec4 GetColor(const Zr::Engine::Renderer& renderer, int id);
  static float GetFloat(const Zr::Engine::Renderer& renderer, int id);

  // Through the renderer's property block: its other values stay, the materials are untouched.
  static void AddColorProperty(Zr::Engine::Renderer& renderer, int id, const glm::vec4& value);
  static void AddFloatProperty(Zr::Engine::Renderer& renderer, int id, float value);
  static void AddTextureProperty(Zr::Engine::Renderer& renderer, int id,
                                 std::shared_ptr<Zr::Engine::Texture> value);
  static void AddVectorProperty(Zr::Engine::Renderer& renderer, int id, const glm::vec4& value);
  static glm::vec4 GetColorProperty(const Zr::Engine::Renderer& renderer, int id);
  static float GetFloatPropertyProperty(const Zr::Engine::Renderer& renderer, int id);
  static std::shared_ptr<Zr::Engine::Texture> GetTextureProperty(const Zr::Engine::Renderer& renderer,
                                                                 int id);
  static glm::vec4 GetVectorProperty(const Zr::Engine::Renderer& renderer, int id);

  // Appends the material to the shared materials of every renderer on the object or below it.
  static void AddMaterial(Zr::Engine::GameObject& target,
                          const std::shared_ptr<Zr::Engine::Material>& material);
  static void AddMaterial(const std::shared_ptr<Zr::Engine::Material>& material,
                          const std::vector<Zr::Engine::Renderer*>& renderers);
  // Removes every occurrence of the material.
  static void RemoveMaterial(Zr::Engine::GameObject& target,
                             const std::shared_ptr<Zr::Engine::Material>& material);
  static void RemoveMaterial(const std::shared_ptr<Zr::Engine::Material>& material,
                             const std::vector<Zr::Engine::Renderer*>& renderers);

 private:
  static Zr::Engine::MaterialPropertyBlock m_materialProps;
  static std::vector<std::shared_ptr<Zr::Engine::Material>> m_materials;
  static std::vector<Zr::Engine::Renderer*> m_renderers;
};

}  // namespace ZibbleRaiders::Rendering
