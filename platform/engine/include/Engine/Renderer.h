#pragma once
// Things the cameras draw: mesh renderers (with a mesh filter), skinned mesh renderers, and the
// base they share (materials, property block, visibility, bounds).
//
// A renderer draws sub-mesh i with material i; materials past the last sub-mesh draw the last
// sub-mesh again (an overlay material appended to a renderer's materials covers its last part).
#include "Engine/AssetRef.h"
#include "Engine/Bounds.h"
#include "Engine/GameObject.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/Ref.h"

#include <glm/glm.hpp>

#include <memory>
#include <vector>

namespace Zr::Engine {

class Camera;
class Transform;
class RenderCollector;

enum class ShadowCastingMode { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 };

// What a renderer needs of the camera it is collected for.
struct CameraView {
  const Camera* Source = nullptr;
  glm::vec3 Position{0.0f};
  glm::vec3 Forward{0.0f, 0.0f, 1.0f};
  glm::vec3 Up{0.0f, 1.0f, 0.0f};
  glm::vec3 Right{1.0f, 0.0f, 0.0f};
  glm::mat4 View{1.0f};
};

class Renderer : public Behaviour {
 public:
  // The materials as authored or set (shared with every renderer using them).
  std::shared_ptr<Material> SharedMaterial() const;
  std::vector<std::shared_ptr<Material>> SharedMaterials() const;
  void SetSharedMaterial(std::shared_ptr<Material> material);
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
  // The renderer's own copies: the first call replaces every shared material by a copy that only
  // this renderer uses; later calls return the same copies.
  Material* GetMaterial();
  std::vector<Material*> GetMaterials();

  void GetPropertyBlock(MaterialPropertyBlock& block) const { block = m_block; }
  void SetPropertyBlock(const MaterialPropertyBlock& block) { m_block = block; }
  bool HasPropertyBlock() const noexcept { return !m_block.IsEmpty(); }
  const MaterialPropertyBlock& PropertyBlock() const noexcept { return m_block; }

  ShadowCastingMode ShadowCasting() const noexcept { return m_shadowCasting; }
  void SetShadowCasting(ShadowCastingMode m) noexcept { m_shadowCasting = m; }
  bool ReceiveShadows() const noexcept { return m_receiveShadows; }
  void SetReceiveShadows(bool r) noexcept { m_receiveShadows = r; }

  // Seen by some camera in the last frame that was rendered (or in a single-camera render since).
  bool IsVisible() const noexcept;
  // Once per rendered frame before the cameras cull (trails sample their position here).
  virtual void PrepareFrame() {}
  // World-space bounds used for culling and sorting.
  virtual Zr::Engine::Bounds WorldBounds() const = 0;
  // Adds this renderer's draws for one camera.
  virtual void CollectDraws(RenderCollector& out, const CameraView& view);
  // One draw of one sub-mesh with a given material (render passes, overlays).
  virtual void CollectDraw(RenderCollector& out, const CameraView& view, int subMesh,
                           const Material& material) = 0;
  // Materials past the last sub-mesh draw this one.
  virtual int SubMeshCount() const = 0;

  // Internal: the render system marks what it culled in.
  void MarkVisible(std::uint64_t serial) noexcept { m_visibleSerial = serial; }

  static void Reflect(Zr::ClassBuilder<Renderer>& c);

 protected:
  Renderer() = default;
  void OnEnable() override;
  void OnDisable() override;
  std::shared_ptr<Material> MaterialAt(std::size_t i) const;

  std::vector<AssetRef<Material>> m_materials;
  ShadowCastingMode m_shadowCasting = ShadowCastingMode::On;
  bool m_receiveShadows = true;
  MaterialPropertyBlock m_block;
  bool m_ownMaterials = false;
  std::uint64_t m_visibleSerial = 0;
};

// The mesh a MeshRenderer on the same object draws.
class MeshFilter final : public Component {
 public:
  std::shared_ptr<Mesh> SharedMesh() const;
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);
  // The filter's own copy (made on first call from the shared mesh; edits stay on this object).
  Mesh* GetMesh();
  static void Reflect(Zr::ClassBuilder<MeshFilter>& c);

 private:
  AssetRef<Mesh> m_mesh;
  bool m_own = false;
};

class MeshRenderer final : public Renderer {
 public:
  Zr::Engine::Bounds WorldBounds() const override;
  void CollectDraw(RenderCollector& out, const CameraView& view, int subMesh,
                   const Material& material) override;
  int SubMeshCount() const override;
  static void Reflect(Zr::ClassBuilder<MeshRenderer>& c);

 private:
  Mesh* CurrentMesh() const;
};

// A mesh deformed by bones: vertex v follows bones Index[k] of Bones() with Weight[k]; a bone's
// bind pose maps the mesh's own space into that bone's space as the mesh was modelled.
class SkinnedMeshRenderer final : public Renderer {
 public:
  std::shared_ptr<Mesh> SharedMesh() const;
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);
  const std::vector<Ref<Transform>>& Bones() const noexcept { return m_bones; }
  void SetBones(std::vector<Ref<Transform>> bones) { m_bones = std::move(bones); }
  Transform* RootBone() const noexcept { return m_rootBone.Get(); }
  void SetRootBone(Transform* bone) { m_rootBone = bone; }

  // World matrix of each bone times its bind pose (a missing bone keeps the renderer's own
  // transform, so its vertices stay where the mesh put them).
  void ComputeSkinMatrices(std::vector<glm::mat4>& out) const;

  Zr::Engine::Bounds WorldBounds() const override;
  void CollectDraw(RenderCollector& out, const CameraView& view, int subMesh,
                   const Material& material) override;
  int SubMeshCount() const override;
  static void Reflect(Zr::ClassBuilder<SkinnedMeshRenderer>& c);

  // The most bones the backend's skinning takes.
  static constexpr int MaxBones = 48;

 private:
  AssetRef<Mesh> m_mesh;
  std::vector<Ref<Transform>> m_bones;
  Ref<Transform> m_rootBone;
};

}  // namespace Zr::Engine
