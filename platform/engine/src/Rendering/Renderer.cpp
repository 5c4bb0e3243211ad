/*
 * Turns components into draw items: a Renderer pairs its material slots with sub-meshes, and its
 * subclasses supply the mesh, the world bounds and the matrices. Enabled renderers register with
 * the world's RenderSystem, which culls them by WorldBounds and then calls CollectDraws; that
 * calls the subclass's CollectDraw per material. Materials and meshes are shared assets until
 * GetMaterials or GetMesh swaps in private copies, which a flag remembers.
 */
#include "Engine/Renderer.h"

#include "Engine/RenderBackend.h"
#include "Engine/RenderSystem.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "FieldAssets.h"

#include <algorithm>

namespace Zr::Engine {

// --- Renderer -----------------------------------------------------------------------------------

void Renderer::Reflect(Zr::ClassBuilder<Renderer>& c) {
  // The flag for private copies and the visibility number are runtime state and stay out of the
  // reflected fields.
  c.Name("Engine.Renderer")
      .Base<Behaviour>()
      .Abstract()
      .NoConstructor()
      .Field<&Renderer::m_materials>("m_materials")
      .Field<&Renderer::m_shadowCasting>("m_shadowCasting")
      .Field<&Renderer::m_receiveShadows>("m_receiveShadows");
}

void Renderer::OnEnable() { GetWorld().Subsystem<RenderSystem>().Add(*this); }
void Renderer::OnDisable() { GetWorld().Subsystem<RenderSystem>().Remove(*this); }

std::shared_ptr<Material> Renderer::MaterialAt(std::size_t i) const {
  if (i >= m_materials.size()) return nullptr;
  return Detail::Load(*this, m_materials[i]);
}

std::shared_ptr<Material> Renderer::SharedMaterial() const { return MaterialAt(0); }

// Empty slots stay in as null, so an index here is still the material slot; the decal code in
// Collect relies on that.
std::vector<std::shared_ptr<Material>> Renderer::SharedMaterials() const {
  std::vector<std::shared_ptr<Material>> out;
  out.reserve(m_materials.size());
  for (std::size_t i = 0; i < m_materials.size(); ++i) out.push_back(MaterialAt(i));
  return out;
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  if (m_materials.empty()) m_materials.emplace_back();
  m_materials[0] = AssetRef<Material>(std::move(material));
  // The next GetMaterials copies the slots again, so pointers it gave out earlier should be
  // fetched anew.
  m_ownMaterials = false;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  m_materials.clear();
  for (auto& m : materials) m_materials.emplace_back(std::move(m));
  m_ownMaterials = false;
}

std::vector<Material*> Renderer::GetMaterials() {
  // Copies once, on first use, so that changes made through the returned pointers do not reach
  // other users of the shared material. The pointers are borrowed from the slots.
  if (!m_ownMaterials) {
    for (std::size_t i = 0; i < m_materials.size(); ++i)
      if (auto m = MaterialAt(i)) m_materials[i] = AssetRef<Material>(std::make_shared<Material>(*m));
    m_ownMaterials = true;
  }
  std::vector<Material*> out;
  for (auto& m : m_materials) out.push_back(m.Loaded().get());
  return out;
}

Material* Renderer::GetMaterial() {
  auto all = GetMaterials();
  return all.empty() ? nullptr : all[0];
}

bool Renderer::IsVisible() const noexcept {
  if (!IsAttached()) return false;
  auto* rs = GetWorld().FindSubsystem<RenderSystem>();
  // True when some camera marked the renderer in the latest frame, or since it, as the number
  // changes only when the next RenderFrame starts.
  return rs && m_visibleSerial == rs->Serial();
}

void Renderer::CollectDraws(RenderCollector& out, const CameraView& view) {
  const int subMeshes = SubMeshCount();
  if (subMeshes <= 0) return;
  for (std::size_t i = 0; i < m_materials.size(); ++i) {
    auto material = MaterialAt(i);
    if (!material) continue;
    // Surplus materials draw the last sub-mesh again: with 2 sub-meshes, slots 0, 1, 2 draw 0, 1,
    // 1. With fewer materials than sub-meshes the rest are not drawn.
    CollectDraw(out, view, std::min(static_cast<int>(i), subMeshes - 1), *material);
  }
}

// --- MeshFilter / MeshRenderer ----------------------------------------------------------------

void MeshFilter::Reflect(Zr::ClassBuilder<MeshFilter>& c) {
  c.Name("Engine.MeshFilter").Base<Component>().Field<&MeshFilter::m_mesh>("m_mesh");
}

std::shared_ptr<Mesh> MeshFilter::SharedMesh() const { return Detail::Load(*this, m_mesh); }

void MeshFilter::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  m_mesh = AssetRef<Mesh>(std::move(mesh));
  m_own = false;
}

Mesh* MeshFilter::GetMesh() {
  // The first call replaces the shared mesh with a private copy, or with a new empty mesh if there
  // was none. SetSharedMesh clears the flag, so a later call copies again.
  if (!m_own) {
    auto shared = SharedMesh();
    m_mesh = AssetRef<Mesh>(shared ? std::make_shared<Mesh>(*shared) : std::make_shared<Mesh>());
    m_own = true;
  }
  return m_mesh.Loaded().get();
}

void MeshRenderer::Reflect(Zr::ClassBuilder<MeshRenderer>& c) {
  c.Name("Engine.MeshRenderer").Base<Renderer>();
}

Mesh* MeshRenderer::CurrentMesh() const {
  auto* filter = GetComponent<MeshFilter>();
  if (!filter) return nullptr;
  return filter->SharedMesh().get();
}

int MeshRenderer::SubMeshCount() const {
  auto* mesh = CurrentMesh();
  return mesh ? mesh->SubMeshCount() : 0;
}

Bounds MeshRenderer::WorldBounds() const {
  auto* mesh = CurrentMesh();
  const glm::mat4 m = GetTransform().LocalToWorldMatrix();
  // Without a mesh the bounds shrink to a point at the object's position, which can still be
  // culled.
  if (!mesh) return Bounds{glm::vec3(m[3]), glm::vec3(0.0f)};
  return mesh->GetBounds().Transformed(m);
}

void MeshRenderer::CollectDraw(RenderCollector& out, const CameraView&, int subMesh,
                               const Material& material) {
  auto* mesh = CurrentMesh();
  // Passes may ask for any sub-mesh through DrawRenderer, so the range is checked here as well.
  if (!mesh || subMesh < 0 || subMesh >= mesh->SubMeshCount()) return;
  out.Add(*mesh, subMesh, material, GetTransform().LocalToWorldMatrix(),
          m_block.IsEmpty() ? nullptr : &m_block.Sheet());
}

// --- SkinnedMeshRenderer -----------------------------------------------------------------------

void SkinnedMeshRenderer::Reflect(Zr::ClassBuilder<SkinnedMeshRenderer>& c) {
  c.Name("Engine.SkinnedMeshRenderer")
      .Base<Renderer>()
      .Field<&SkinnedMeshRenderer::m_mesh>("m_mesh")
      .Field<&SkinnedMeshRenderer::m_bones>("m_bones")
      .Field<&SkinnedMeshRenderer::m_rootBone>("m_rootBone");
}

std::shared_ptr<Mesh> SkinnedMeshRenderer::SharedMesh() const { return Detail::Load(*this, m_mesh); }

void SkinnedMeshRenderer::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  m_mesh = AssetRef<Mesh>(std::move(mesh));
}

int SkinnedMeshRenderer::SubMeshCount() const {
  auto mesh = SharedMesh();
  return mesh ? mesh->SubMeshCount() : 0;
}

// Gives one matrix per bind pose, and none when the mesh is missing or has no bind poses.
// CollectDraw takes the empty result as the sign to draw rigidly.
void SkinnedMeshRenderer::ComputeSkinMatrices(std::vector<glm::mat4>& out) const {
  out.clear();
  auto mesh = SharedMesh();
  if (!mesh) return;
  const auto& bind = mesh->Bindposes();
  const glm::mat4 own = GetTransform().LocalToWorldMatrix();
  out.reserve(bind.size());
  for (std::size_t i = 0; i < bind.size(); ++i) {
    Transform* bone = i < m_bones.size() ? m_bones[i].Get() : nullptr;
    // The bind pose takes a vertex from mesh space to the bone's space, and the bone takes it to
    // the world. A missing bone falls back to the renderer's own matrix, so its vertices keep
    // their unposed shape.
    out.push_back(bone ? bone->LocalToWorldMatrix() * bind[i] : own);
  }
}

// Follows the pose by joining the bounds of the bones, each moved by its skin matrix, because the
// mesh's own box does not move with an animation.
Bounds SkinnedMeshRenderer::WorldBounds() const {
  auto mesh = SharedMesh();
  if (!mesh) return Bounds{GetTransform().Position(), glm::vec3(0.0f)};
  std::vector<glm::mat4> skin;
  ComputeSkinMatrices(skin);
  const auto& boneBounds = mesh->BoneBounds();
  bool any = false;
  Bounds out;
  for (std::size_t i = 0; i < skin.size() && i < boneBounds.size(); ++i) {
    // All-zero bounds would add a stray point where the matrix puts the mesh origin and could
    // enlarge the box.
    if (boneBounds[i].Extents == glm::vec3(0.0f) && boneBounds[i].Center == glm::vec3(0.0f)) continue;
    Bounds b = boneBounds[i].Transformed(skin[i]);
    // The first box is assigned, not merged, so the default value of out does not count.
    if (!any) {
      out = b;
      any = true;
    } else {
      out.Encapsulate(b);
    }
  }
  if (!any) return mesh->GetBounds().Transformed(GetTransform().LocalToWorldMatrix());
  return out;
}

void SkinnedMeshRenderer::CollectDraw(RenderCollector& out, const CameraView&, int subMesh,
                                      const Material& material) {
  auto mesh = SharedMesh();
  if (!mesh || subMesh < 0 || subMesh >= mesh->SubMeshCount()) return;
  // Keeps its capacity between calls on a thread. AddSkinned copies the matrices into the list's
  // palette, so reuse does not disturb earlier items.
  thread_local std::vector<glm::mat4> skin;
  ComputeSkinMatrices(skin);
  if (skin.empty()) {
    out.Add(*mesh, subMesh, material, GetTransform().LocalToWorldMatrix(),
            m_block.IsEmpty() ? nullptr : &m_block.Sheet());
    return;
  }
  out.AddSkinned(*mesh, subMesh, material, skin, m_block.IsEmpty() ? nullptr : &m_block.Sheet());
}

}  // namespace Zr::Engine
