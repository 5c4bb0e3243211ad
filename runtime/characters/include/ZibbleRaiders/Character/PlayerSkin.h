#pragma once
// Character models: one skeleton with interchangeable parts. A part's root carries a
// CompositionSlot naming the body slots it occupies; a SceneObjectComposition keeps the slot
// sources of one skeleton, replaces the parts a new source displaces, clones new parts under the
// skeleton and rebinds their skinned meshes to the skeleton's bones by name. PlayerSkin owns a
// character view's composition, the renderers that take material overlays, and the weapon and
// utility models it moves between hand and stash anchors. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/Renderer.h>
#include <Engine/Transform.h>
#include <ZibbleRaiders/Utils/GrowArray.h>
#include <Zr/Reflection.h>
#include <glm/glm.hpp>

namespace ZibbleRaiders::Character {

enum class CharacterSlot : int32_t {
  None = 0,
  Outfit = 1,
  Hat = 2,
  Head = 4,
  Eyebrow = 8,
  Beard = 16,
  Shoulders = 32
};
constexpr CharacterSlot operator|(CharacterSlot a, CharacterSlot b) {
  return static_cast<CharacterSlot>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool Overlaps(CharacterSlot a, CharacterSlot b) {
  return (static_cast<int32_t>(a) & static_cast<int32_t>(b)) != 0;
}

class CompositionSlot final : public Zr::Engine::Behaviour {
 public:
  CharacterSlot Slots = CharacterSlot::None;
  // The skeleton transform the part goes under; empty: the skeleton root.
  std::string RootTransformName;
  static void Reflect(Zr::ClassBuilder<CompositionSlot>& c);
};

class SceneObjectComposition {
 public:
  struct AppliedSlot {
    Zr::Engine::Ref<CompositionSlot> source;
    Zr::Engine::Ref<CompositionSlot> instance;
  };

  explicit SceneObjectComposition(Zr::Engine::GameObject& root);

  void AddSource(Zr::Engine::GameObject* source);
  void ClearSources();
  void Apply();
  bool IsApplied(const CompositionSlot& slot) const;
  void ApplySceneObject(Zr::Engine::GameObject& object);
  static void SetLayerRecursively(Zr::Engine::Transform& transform, int layer);
  // The objects of the applied parts, in order.
  std::vector<Zr::Engine::GameObject*> Objects() const;

 private:
  std::vector<Zr::Engine::Ref<CompositionSlot>> m_sources;
  std::vector<AppliedSlot> m_appliedSlots;
  Zr::Engine::Ref<Zr::Engine::Transform> m_rootTransform;
};

struct RetargetSkinnedMesh {
  static void Retarget(Zr::Engine::SkinnedMeshRenderer* renderer, Zr::Engine::Transform& parent);
};

class ComposedSceneObject final : public Zr::Engine::Behaviour {
 public:
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> Components;
  void Apply();
  static void Reflect(Zr::ClassBuilder<ComposedSceneObject>& c);

 protected:
  void Awake() override;

 private:
  std::unique_ptr<SceneObjectComposition> m_composition;
};

struct TransformData {
  glm::vec3 Position{0.0f};
  glm::vec3 Rotation{0.0f};  // Euler degrees
  glm::vec3 Scale{1.0f};
  static TransformData Default() { return {}; }
  void ApplyToLocalTransform(Zr::Engine::Transform& transform) const;
  static void Reflect(Zr::ClassBuilder<TransformData>& c);
};

enum class WeaponEquipSlot : int32_t { MainHand = 0, OffHand = 1 };
enum class WeaponStashSlot : int32_t { Main = 0, Secondary = 1, Utility = 2 };

class WeaponModel final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::Transform> Muzzle;
  Zr::Engine::Ref<Zr::Engine::Transform> ShellEject;
  WeaponEquipSlot EquipSlot = WeaponEquipSlot::MainHand;
  WeaponStashSlot StashSlot = WeaponStashSlot::Main;
  TransformData StashTransform;

  // The anchor becomes the model's parent and the pose its local pose.
  void SnapToTransform(const TransformData& localPose, Zr::Engine::Transform& anchor);
  static void Reflect(Zr::ClassBuilder<WeaponModel>& c);

 protected:
  void Awake() override;
};

class PlayerSkin final : public Zr::Engine::Behaviour {
 public:
  struct Equipment {
    Zr::Engine::Ref<Zr::Engine::GameObject> Source;
    Zr::Engine::Ref<Zr::Engine::GameObject> Instance;
    std::vector<Zr::Engine::Ref<WeaponModel>> Models;
    bool Equipped = false;
  };

  void ClearOutfit();
  void AddOutfit(Zr::Engine::GameObject* source);
  void ApplyOutfit();
  // Whether the first overlay renderer is seen by a camera (true without any).
  bool IsVisible() const;
  const std::vector<Zr::Engine::Ref<Zr::Engine::Renderer>>& GetRenderers() const {
    return m_overlayRenderers;
  }

  // `models` empty: the skin clones `root` and takes the clone's weapon models.
  void AddEquipment(Zr::Engine::GameObject& root, const std::vector<WeaponModel*>& models, bool equipped);
  void ClearEquipment();
  // Forgets the equipment of `root` (destroying the clone the skin made of it), so that a pooled
  // weapon handed out again starts as a new entry.
  void RemoveEquipment(const Zr::Engine::GameObject& root);
  void SetEquipped(Zr::Engine::GameObject& root, bool equipped);
  Equipment& GetEquipment(Zr::Engine::GameObject& root);
  const std::vector<Zr::Engine::Ref<WeaponModel>>& GetWeaponModels(Zr::Engine::GameObject& root);
  bool TryGetEquipmentIndex(const Zr::Engine::GameObject& root, int32_t& index) const;
  int32_t GetEquipmentIndex(const Zr::Engine::GameObject& root) const;

  void UpdateOverlayRenderers();
  void FixLayer(Zr::Engine::Transform& transform);
  void UpdateWeaponModelTransform(WeaponModel& model, bool equipped);
  Zr::Engine::Transform& GetEquipTransform(WeaponEquipSlot slot) const;
  Zr::Engine::Transform& GetStashTransform(WeaponStashSlot slot) const;
  SceneObjectComposition& Outfit() { return Composition(); }
  // The anchors of a skin made in code (templates author them).
  void SetAnchors(Zr::Engine::Transform* mainHand, Zr::Engine::Transform* offHand,
                  Zr::Engine::Transform* mainStash, Zr::Engine::Transform* secondaryStash,
                  Zr::Engine::Transform* utilityStash);

  static void Reflect(Zr::ClassBuilder<PlayerSkin>& c);

 protected:
  void Awake() override;

 private:
  void SetEquipped(Equipment& entry, bool equipped);
  SceneObjectComposition& Composition();

  Zr::Engine::Ref<Zr::Engine::Transform> m_mainHandTransform;
  Zr::Engine::Ref<Zr::Engine::Transform> m_offHandTransform;
  Zr::Engine::Ref<Zr::Engine::Transform> m_mainWeaponStashedTransform;
  Zr::Engine::Ref<Zr::Engine::Transform> m_secondaryWeaponStashedTransform;
  Zr::Engine::Ref<Zr::Engine::Transform> m_utilityStashedTransform;
  std::unique_ptr<SceneObjectComposition> m_outfit;
  Utils::GrowArray<Equipment> m_equipment{2};
  std::vector<Zr::Engine::Ref<Zr::Engine::Renderer>> m_overlayRenderers;
};

}  // namespace ZibbleRaiders::Character
