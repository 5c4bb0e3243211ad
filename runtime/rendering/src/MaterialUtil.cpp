/*
 * Looks up shader property ids and reads or changes the materials of renderers. Values go two
 * ways: SetColor and SetFloat write to the materials themselves, while the Add...Property and
 * Get...Property functions go through a renderer's property block. AddMaterial and RemoveMaterial
 * edit the list of shared materials on a set of renderers or on an object's whole subtree. The
 * static scratch members are shared by these functions, so calls must not overlap across threads.
 */
#include "ZibbleRaiders/Rendering/MaterialUtil.h"

#include <algorithm>

#include "Engine/Shader.h"

namespace ZibbleRaiders::Rendering {

using Zr::Engine::Shader;

int ShaderPropertyNameIds::TeamColor() {
  // The function-local static asks the shader system for the id on the first call and keeps it for
  // later ones. This also puts the lookup off until something needs it, instead of running it
  // during static initialization.
  static const int id = Shader::PropertyToID("_TeamColor");
  return id;
}
int ShaderPropertyNameIds::EmissionGenericMultiplier() {
  static const int id = Shader::PropertyToID("_Emission_Generic_Multiplier");
  return id;
}
int ShaderPropertyNameIds::TemporaryRT() {
  static const int id = Shader::PropertyToID("_TemporaryRT");
  return id;
}
int ShaderPropertyNameIds::AOOffset() {
  static const int id = Shader::PropertyToID("_AOOffset");
  return id;
}
int ShaderPropertyNameIds::AOMultiplier() {
  static const int id = Shader::PropertyToID("_AOMultiplier");
  return id;
}
int ShaderPropertyNameIds::AO3DTexture() {
  static const int id = Shader::PropertyToID("_AO3DTexture");
  return id;
}
int ShaderPropertyNameIds::AO3DBoundsMin() {
  static const int id = Shader::PropertyToID("_AO3DBoundsMin");
  return id;
}
int ShaderPropertyNameIds::AO3DBoundsInvSize() {
  static const int id = Shader::PropertyToID("_AO3DBoundsInvSize");
  return id;
}

// Scratch block: its contents are those of the last renderer handled, so a function has to refill
// it before reading or editing.
Zr::Engine::MaterialPropertyBlock MaterialUtil::m_materialProps;
std::vector<std::shared_ptr<Zr::Engine::Material>> MaterialUtil::m_materials;
std::vector<Zr::Engine::Renderer*> MaterialUtil::m_renderers;

void MaterialUtil::SetColor(Zr::Engine::Renderer& renderer, int id, const glm::vec4& value) {
  for (Zr::Engine::Material* m : renderer.GetMaterials()) m->SetColor(id, value);
}

void MaterialUtil::SetFloat(Zr::Engine::Renderer& renderer, int id, float value) {
  for (Zr::Engine::Material* m : renderer.GetMaterials()) m->SetFloat(id, value);
}

// Reads the shared material, whereas SetColor writes through GetMaterials. A renderer without a
// shared material gives a zero vector, which a caller can't tell from a stored zero.
glm::vec4 MaterialUtil::GetColor(const Zr::Engine::Renderer& renderer, int id) {
  auto m = renderer.SharedMaterial();
  return m ? m->GetColor(id) : glm::vec4(0.0f);
}

float MaterialUtil::GetFloat(const Zr::Engine::Renderer& renderer, int id) {
  auto m = renderer.SharedMaterial();
  return m ? m->GetFloat(id) : 0.0f;
}

// Read, change, write back: loading the renderer's current block first keeps the overrides it
// already has and replaces what the scratch block held from another renderer.
void MaterialUtil::AddColorProperty(Zr::Engine::Renderer& renderer, int id, const glm::vec4& value) {
  renderer.GetPropertyBlock(m_materialProps);
  m_materialProps.SetColor(id, value);
  renderer.SetPropertyBlock(m_materialProps);
}

void MaterialUtil::AddFloatProperty(Zr::Engine::Renderer& renderer, int id, float value) {
  renderer.GetPropertyBlock(m_materialProps);
  m_materialProps.SetFloat(id, value);
  renderer.SetPropertyBlock(m_materialProps);
}

void MaterialUtil::AddTextureProperty(Zr::Engine::Renderer& renderer, int id,
                                      std::shared_ptr<Zr::Engine::Texture> value) {
  renderer.GetPropertyBlock(m_materialProps);
  m_materialProps.SetTexture(id, std::move(value));
  renderer.SetPropertyBlock(m_materialProps);
}

void MaterialUtil::AddVectorProperty(Zr::Engine::Renderer& renderer, int id, const glm::vec4& value) {
  renderer.GetPropertyBlock(m_materialProps);
  m_materialProps.SetVector(id, value);
  renderer.SetPropertyBlock(m_materialProps);
}

glm::vec4 MaterialUtil::GetColorProperty(const Zr::Engine::Renderer& renderer, int id) {
  renderer.GetPropertyBlock(m_materialProps);
  return m_materialProps.GetColor(id);
}

float MaterialUtil::GetFloatPropertyProperty(const Zr::Engine::Renderer& renderer, int id) {
  renderer.GetPropertyBlock(m_materialProps);
  return m_materialProps.GetFloat(id);
}

std::shared_ptr<Zr::Engine::Texture> MaterialUtil::GetTextureProperty(const Zr::Engine::Renderer& renderer,
                                                                      int id) {
  renderer.GetPropertyBlock(m_materialProps);
  return m_materialProps.GetTexture(id);
}

glm::vec4 MaterialUtil::GetVectorProperty(const Zr::Engine::Renderer& renderer, int id) {
  renderer.GetPropertyBlock(m_materialProps);
  return m_materialProps.GetVector(id);
}

// The lookup appends to the list, so the scratch list is emptied first. It is emptied again
// afterwards so that no raw renderer pointers outlive the call.
void MaterialUtil::AddMaterial(Zr::Engine::GameObject& target,
                               const std::shared_ptr<Zr::Engine::Material>& material) {
  m_renderers.clear();
  target.AppendComponentsInChildren(m_renderers, true);
  AddMaterial(material, m_renderers);
  m_renderers.clear();
}

// Puts the material at the end of each renderer's list without looking for it first, so adding it
// twice gives two entries. The renderer pointers must not be null.
void MaterialUtil::AddMaterial(const std::shared_ptr<Zr::Engine::Material>& material,
                               const std::vector<Zr::Engine::Renderer*>& renderers) {
  for (Zr::Engine::Renderer* r : renderers) {
    m_materials = r->SharedMaterials();
    m_materials.push_back(material);
    r->SetSharedMaterials(m_materials);
  }
  // Lets go of the shared references, which would otherwise keep the last renderer's materials
  // alive.
  m_materials.clear();
}

void MaterialUtil::RemoveMaterial(Zr::Engine::GameObject& target,
                                  const std::shared_ptr<Zr::Engine::Material>& material) {
  m_renderers.clear();
  target.AppendComponentsInChildren(m_renderers, true);
  RemoveMaterial(material, m_renderers);
  m_renderers.clear();
}

// Compares pointers, not contents, and drops each matching entry: a list of A, B, A without A
// becomes B. A renderer that lacks the material gets its list back unchanged.
void MaterialUtil::RemoveMaterial(const std::shared_ptr<Zr::Engine::Material>& material,
                                  const std::vector<Zr::Engine::Renderer*>& renderers) {
  for (Zr::Engine::Renderer* r : renderers) {
    m_materials = r->SharedMaterials();
    std::erase(m_materials, material);
    r->SetSharedMaterials(m_materials);
  }
  m_materials.clear();
}

}  // namespace ZibbleRaiders::Rendering
