/*
 * Dresses a character from separate parts and places its weapon models on hand or stash anchors.
 * Outfit changes are made in two stages: sources are added or cleared first, and Apply then
 * compares them with what is shown, destroying and cloning only the difference. Cloned parts have
 * their skinned meshes bound to the character's bones by name and take over its layer. Equipment
 * is a separate list keyed by the source object, where each entry tracks its models and whether
 * they are equipped. PlayerSkin ties both together and needs its anchors set before equipment is
 * added.
 */
#include "ZibbleRaiders/Character/PlayerSkin.h"

#include <algorithm>

#include <Engine/Animation.h>
#include <Engine/Euler.h>
#include <Engine/World.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <fmt/format.h>

namespace ZibbleRaiders::Character {

namespace Engine = Zr::Engine;

namespace {

// The first transform of that name below `parent`: its children first, then their descendants.
Engine::Transform* FindBelow(const Engine::Transform& parent, const std::string& name) {
  const size_t count = parent.ChildCount();
  for (size_t i = 0; i < count; ++i)
    if (parent.GetChild(i).GetGameObject().Name() == name) return &parent.GetChild(i);
  // This is not a full breadth-first search: the whole subtree of the first child is searched
  // before that of the second, so a deep match under the first beats a shallower one under the
  // second.
  for (size_t i = 0; i < count; ++i)
    if (Engine::Transform* found = FindBelow(parent.GetChild(i), name)) return found;
  return nullptr;
}

// Depth first, the node before its children.
Engine::Transform* FindDepthFirst(Engine::Transform& node, const std::string& name) {
  // The starting node itself is not tested, only what lies below it.
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    Engine::Transform& child = node.GetChild(i);
    if (child.GetGameObject().Name() == name) return &child;
    if (Engine::Transform* found = FindDepthFirst(child, name)) return found;
  }
  return nullptr;
}

// Gives the number and not the name, for use in the exception messages below.
std::string EnumName(WeaponEquipSlot slot) { return std::to_string(static_cast<int32_t>(slot)); }
std::string EnumName(WeaponStashSlot slot) { return std::to_string(static_cast<int32_t>(slot)); }

}  // namespace

// --- composition -----------------------------------------------------------------------------------

SceneObjectComposition::SceneObjectComposition(Engine::GameObject& root)
    : m_rootTransform(root.GetTransform()) {
  // The skeleton's own parts count as shown.
  for (CompositionSlot* slot : root.GetComponentsInChildren<CompositionSlot>()) {
    // Such a slot is both source and instance. Once another source takes its place, or the sources
    // are cleared, Apply destroys the original part itself.
    m_sources.emplace_back(*slot);
    m_appliedSlots.push_back({Engine::Ref<CompositionSlot>(*slot), Engine::Ref<CompositionSlot>(*slot)});
  }
}

// Only the list of sources changes here; the scene stays as it is until Apply. References whose
// slot has died are dropped along the way.
void SceneObjectComposition::AddSource(Engine::GameObject* source) {
  if (source == nullptr) return;
  const std::vector<CompositionSlot*> slots = source->GetComponentsInChildren<CompositionSlot>(true);
  for (CompositionSlot* slot : slots) {
    std::erase_if(m_sources, [slot](const Engine::Ref<CompositionSlot>& held) {
      const CompositionSlot* h = held.Get();
      return h == nullptr || Overlaps(h->Slots, slot->Slots);
    });
  }
  // Added after all removals, so that two slots of the same source which overlap do not push each
  // other out.
  for (CompositionSlot* slot : slots) m_sources.emplace_back(*slot);
}

void SceneObjectComposition::ClearSources() { m_sources.clear(); }

// Removal comes first, then the missing parts are cloned. A part whose source is still wanted is
// left alone, so calling this twice in a row changes nothing the second time.
void SceneObjectComposition::Apply() {
  Engine::Transform* root = m_rootTransform.Get();
  if (root == nullptr) return;
  const auto wanted = [this](const CompositionSlot* slot) {
    return std::any_of(m_sources.begin(), m_sources.end(),
                       [slot](const Engine::Ref<CompositionSlot>& s) { return s.Get() == slot; });
  };
  // Walking backwards means an erase shifts only entries that have already been visited.
  for (size_t i = m_appliedSlots.size(); i-- > 0;) {
    const AppliedSlot& applied = m_appliedSlots[i];
    // The Alive test is needed besides the lookup: a dead source reads as null and would match
    // another dead reference in m_sources.
    if (applied.source.Alive() && wanted(applied.source.Get())) continue;
    if (CompositionSlot* instance = applied.instance.Get())
      root->GetWorld().Destroy(instance->GetGameObject());
    m_appliedSlots.erase(m_appliedSlots.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (const Engine::Ref<CompositionSlot>& source : m_sources) {
    CompositionSlot* slot = source.Get();
    if (slot == nullptr || IsApplied(*slot)) continue;
    Engine::Transform* parent = root;
    if (!slot->RootTransformName.empty()) {
      // A missing attachment point is logged and the part goes under the root instead, so it is
      // still shown.
      parent = FindDepthFirst(*root, slot->RootTransformName);
      if (parent == nullptr) {
        Zr::LogError("Transform not found: " + slot->RootTransformName);
        parent = root;
      }
    }
    Engine::GameObject& clone = root->GetWorld().Instantiate(slot->GetGameObject(), parent);
    // The source's local pose is written out in full, so the part keeps the same offset from its
    // new parent.
    clone.GetTransform().SetLocalPosition(slot->GetTransform().LocalPosition());
    clone.GetTransform().SetLocalRotation(slot->GetTransform().LocalRotation());
    clone.GetTransform().SetLocalScale(slot->GetTransform().LocalScale());
    ApplySceneObject(clone);
    CompositionSlot* instance = clone.GetComponent<CompositionSlot>();
    // The source is what later comparisons look at; the instance is what gets destroyed.
    m_appliedSlots.push_back({source, instance != nullptr ? Engine::Ref<CompositionSlot>(*instance)
                                                          : Engine::Ref<CompositionSlot>()});
  }
}

bool SceneObjectComposition::IsApplied(const CompositionSlot& slot) const {
  return std::any_of(m_appliedSlots.begin(), m_appliedSlots.end(),
                     [&slot](const AppliedSlot& a) { return a.source.Get() == &slot; });
}

// Needs the object to be parented already, since the bones are looked up below that parent. For a
// part with a RootTransformName, the search therefore covers just that branch of the skeleton.
void SceneObjectComposition::ApplySceneObject(Engine::GameObject& object) {
  Engine::Transform* parent = object.GetTransform().Parent();
  if (parent != nullptr)
    for (Engine::SkinnedMeshRenderer* renderer :
         object.GetComponentsInChildren<Engine::SkinnedMeshRenderer>(true))
      RetargetSkinnedMesh::Retarget(renderer, *parent);
  if (Engine::Transform* root = m_rootTransform.Get())
    SetLayerRecursively(object.GetTransform(), root->GetGameObject().Layer());
}

void SceneObjectComposition::SetLayerRecursively(Engine::Transform& transform, int layer) {
  transform.GetGameObject().SetLayer(layer);
  for (size_t i = 0; i < transform.ChildCount(); ++i) SetLayerRecursively(transform.GetChild(i), layer);
}

// Entries whose instance has died, or that never had one, are left out.
std::vector<Engine::GameObject*> SceneObjectComposition::Objects() const {
  std::vector<Engine::GameObject*> out;
  for (const AppliedSlot& applied : m_appliedSlots)
    if (CompositionSlot* instance = applied.instance.Get()) out.push_back(&instance->GetGameObject());
  return out;
}

// All or nothing: the new list is built on the side and set only when each named bone has been
// found, so a mesh is never bound to two skeletons at once.
void RetargetSkinnedMesh::Retarget(Engine::SkinnedMeshRenderer* renderer, Engine::Transform& parent) {
  if (renderer == nullptr) {
    Zr::LogError("No SkinnedMeshRenderer component is attached");
    return;
  }
  const std::vector<Engine::Ref<Engine::Transform>>& old = renderer->Bones();
  std::vector<Engine::Ref<Engine::Transform>> bones(old.size());
  for (size_t i = 0; i < old.size(); ++i) {
    const Engine::Transform* bone = old[i].Get();
    // The entry stays empty but keeps its place, because skin weights refer to bones by index.
    if (bone == nullptr) continue;
    const std::string& name = bone->GetGameObject().Name();
    Engine::Transform* found = FindBelow(parent, name);
    if (found == nullptr) {
      // Keeps following the part's own bones.
      Zr::LogError("Retargeting failed, no bone named " + name + " was found");
      return;
    }
    bones[i] = Engine::Ref<Engine::Transform>(*found);
  }
  renderer->SetBones(std::move(bones));
  if (const Engine::Transform* rootBone = renderer->RootBone())
    renderer->SetRootBone(FindBelow(parent, rootBone->GetGameObject().Name()));
}

void ComposedSceneObject::Awake() {
  m_composition = std::make_unique<SceneObjectComposition>(GetGameObject());
}

void ComposedSceneObject::Apply() {
  // Covers a call that comes before Awake.
  if (!m_composition) m_composition = std::make_unique<SceneObjectComposition>(GetGameObject());
  // Added in order, so where two components cover the same slot the later one wins. Sources from
  // an earlier call stay unless something here overlaps them.
  for (const auto& component : Components) m_composition->AddSource(component.Get());
  m_composition->Apply();
}

// --- weapon models -----------------------------------------------------------------------------------

void TransformData::ApplyToLocalTransform(Engine::Transform& transform) const {
  transform.SetLocalPosition(Position);
  transform.SetLocalRotation(Engine::FromEulerDegrees(Rotation));
  transform.SetLocalScale(Scale);
}

void WeaponModel::Awake() { SetEnabled(false); }

void WeaponModel::SnapToTransform(const TransformData& localPose, Engine::Transform& anchor) {
  // The parent is set first, as the pose written next is relative to the anchor.
  GetTransform().SetParent(&anchor, false);
  localPose.ApplyToLocalTransform(GetTransform());
}

// --- skin --------------------------------------------------------------------------------------------

void PlayerSkin::Awake() { Composition(); }

// Created on first use, so outfit calls work before Awake. The parts found at that moment are the
// ones counted as the skeleton's own.
SceneObjectComposition& PlayerSkin::Composition() {
  if (!m_outfit) m_outfit = std::make_unique<SceneObjectComposition>(GetGameObject());
  return *m_outfit;
}

// A null pointer empties that anchor. Models already placed are not moved; they go to the new
// anchor the next time their equipped state changes.
void PlayerSkin::SetAnchors(Engine::Transform* mainHand, Engine::Transform* offHand,
                            Engine::Transform* mainStash, Engine::Transform* secondaryStash,
                            Engine::Transform* utilityStash) {
  const auto ref = [](Engine::Transform* t) {
    return t != nullptr ? Engine::Ref<Engine::Transform>(*t) : Engine::Ref<Engine::Transform>();
  };
  m_mainHandTransform = ref(mainHand);
  m_offHandTransform = ref(offHand);
  m_mainWeaponStashedTransform = ref(mainStash);
  m_secondaryWeaponStashedTransform = ref(secondaryStash);
  m_utilityStashedTransform = ref(utilityStash);
}

// The usual order is ClearOutfit, AddOutfit, then ApplyOutfit. Clearing and adding the same source
// again keeps its existing clone, because nothing is destroyed before Apply.
void PlayerSkin::ClearOutfit() { Composition().ClearSources(); }
void PlayerSkin::AddOutfit(Engine::GameObject* source) { Composition().AddSource(source); }

void PlayerSkin::ApplyOutfit() {
  Composition().Apply();
  // Has to follow Apply, since it collects renderers from the parts now shown.
  UpdateOverlayRenderers();
  // The new parts animate with the skeleton.
  if (auto* animator = GetComponent<Engine::Animator>()) animator->Rebind();
}

bool PlayerSkin::IsVisible() const {
  // With no renderers the character counts as visible. Otherwise the first one answers for all,
  // and if it has died the answer is false.
  if (m_overlayRenderers.empty()) return true;
  const Engine::Renderer* first = m_overlayRenderers.front().Get();
  return first != nullptr && first->IsVisible();
}

void PlayerSkin::UpdateOverlayRenderers() {
  m_overlayRenderers.clear();
  for (Engine::GameObject* object : Composition().Objects())
    for (Engine::Renderer* renderer : object->GetComponentsInChildren<Engine::Renderer>(true))
      m_overlayRenderers.emplace_back(*renderer);
}

void PlayerSkin::FixLayer(Engine::Transform& transform) {
  SceneObjectComposition::SetLayerRecursively(transform, GetGameObject().Layer());
}

// Root serves as the key for later calls. Given models are placed as they are and Instance stays
// empty; with none given, root is cloned and the clone's own models are used.
void PlayerSkin::AddEquipment(Engine::GameObject& root, const std::vector<WeaponModel*>& models,
                              bool equipped) {
  Equipment entry;
  entry.Source = Engine::Ref<Engine::GameObject>(root);
  std::vector<WeaponModel*> placed = models;
  if (placed.empty()) {
    Engine::GameObject& clone = GetWorld().Instantiate(root);
    entry.Instance = Engine::Ref<Engine::GameObject>(clone);
    placed = clone.GetComponentsInChildren<WeaponModel>(true);
  }
  for (WeaponModel* model : placed) {
    FixLayer(model->GetTransform());
    entry.Models.emplace_back(*model);
  }
  // Placed once whatever `equipped` is.
  entry.Equipped = !equipped;
  m_equipment.Add(std::move(entry));
  SetEquipped(m_equipment.items[static_cast<size_t>(m_equipment.count - 1)], equipped);
}

void PlayerSkin::ClearEquipment() {
  for (int32_t i = m_equipment.count; i-- > 0;) {
    Equipment& entry = m_equipment.items[static_cast<size_t>(i)];
    // Instance is set only for clones made by AddEquipment, so models passed in by the caller are
    // not destroyed here.
    if (Engine::GameObject* instance = entry.Instance.Get()) {
      GetWorld().Destroy(*instance);
      // Placing a model moved it from the clone to an anchor, so destroying the clone alone would
      // leave it behind.
      for (auto& model : entry.Models)
        if (WeaponModel* m = model.Get()) GetWorld().Destroy(m->GetGameObject());
    }
    // Lowering the count does not release what an entry holds, hence the reset.
    entry = Equipment{};
  }
  m_equipment.count = 0;
}

void PlayerSkin::RemoveEquipment(const Engine::GameObject& root) {
  int32_t index = -1;
  // An unknown root is ignored here, whereas SetEquipped and GetEquipment throw for it.
  if (!TryGetEquipmentIndex(root, index)) return;
  Equipment& entry = m_equipment.items[static_cast<size_t>(index)];
  if (Engine::GameObject* instance = entry.Instance.Get()) {
    GetWorld().Destroy(*instance);
    for (auto& model : entry.Models)
      if (WeaponModel* m = model.Get()) GetWorld().Destroy(m->GetGameObject());
  }
  // Later entries move down one place, keeping their order. Removing index 1 of 4 moves 2 and 3 to
  // 1 and 2, clears the last and leaves a count of 3.
  for (int32_t i = index; i + 1 < m_equipment.count; ++i)
    m_equipment.items[static_cast<size_t>(i)] = std::move(m_equipment.items[static_cast<size_t>(i + 1)]);
  m_equipment.items[static_cast<size_t>(m_equipment.count - 1)] = Equipment{};
  --m_equipment.count;
}

void PlayerSkin::SetEquipped(Engine::GameObject& root, bool equipped) {
  SetEquipped(m_equipment.items[static_cast<size_t>(GetEquipmentIndex(root))], equipped);
}

void PlayerSkin::SetEquipped(Equipment& entry, bool equipped) {
  if (entry.Equipped == equipped) return;
  entry.Equipped = equipped;
  for (auto& model : entry.Models)
    if (WeaponModel* m = model.Get()) UpdateWeaponModelTransform(*m, equipped);
}

// The reference points into the equipment list. Do not hold it across a removal, which moves other
// entries into that place.
PlayerSkin::Equipment& PlayerSkin::GetEquipment(Engine::GameObject& root) {
  return m_equipment.items[static_cast<size_t>(GetEquipmentIndex(root))];
}

const std::vector<Engine::Ref<WeaponModel>>& PlayerSkin::GetWeaponModels(Engine::GameObject& root) {
  return GetEquipment(root).Models;
}

// Compares object identity, not names, and the first match wins if the same root was added twice.
// On failure index is set to -1.
bool PlayerSkin::TryGetEquipmentIndex(const Engine::GameObject& root, int32_t& index) const {
  for (int32_t i = 0; i < m_equipment.count; ++i)
    if (m_equipment.items[static_cast<size_t>(i)].Source.Get() == &root) {
      index = i;
      return true;
    }
  index = -1;
  return false;
}

int32_t PlayerSkin::GetEquipmentIndex(const Engine::GameObject& root) const {
  int32_t index = -1;
  if (!TryGetEquipmentIndex(root, index))
    throw Zr::KeyNotFoundException("Equipment not found: " + root.Name());
  return index;
}

// In the hand a model takes the default pose, while a stashed one uses its own StashTransform as
// the offset from the stash anchor.
void PlayerSkin::UpdateWeaponModelTransform(WeaponModel& model, bool equipped) {
  if (equipped)
    model.SnapToTransform(TransformData::Default(), GetEquipTransform(model.EquipSlot));
  else
    model.SnapToTransform(model.StashTransform, GetStashTransform(model.StashSlot));
}

Engine::Transform& PlayerSkin::GetEquipTransform(WeaponEquipSlot slot) const {
  Engine::Transform* anchor = nullptr;
  switch (slot) {
    case WeaponEquipSlot::MainHand:
      anchor = m_mainHandTransform.Get();
      break;
    case WeaponEquipSlot::OffHand:
      anchor = m_offHandTransform.Get();
      break;
    // An unknown slot value and a known slot without an anchor raise different exceptions, which
    // tells bad model data from missing setup. GetStashTransform does the same.
    default:
      throw Zr::ArgumentOutOfRangeException("Unknown WeaponEquipSlot " + EnumName(slot));
  }
  if (anchor == nullptr)
    throw Zr::InvalidOperationException("No equip anchor for WeaponEquipSlot " + EnumName(slot));
  return *anchor;
}

Engine::Transform& PlayerSkin::GetStashTransform(WeaponStashSlot slot) const {
  Engine::Transform* anchor = nullptr;
  switch (slot) {
    case WeaponStashSlot::Main:
      anchor = m_mainWeaponStashedTransform.Get();
      break;
    case WeaponStashSlot::Secondary:
      anchor = m_secondaryWeaponStashedTransform.Get();
      break;
    case WeaponStashSlot::Utility:
      anchor = m_utilityStashedTransform.Get();
      break;
    default:
      throw Zr::ArgumentOutOfRangeException("Unknown WeaponStashSlot " + EnumName(slot));
  }
  if (anchor == nullptr)
    throw Zr::InvalidOperationException("No stash anchor for WeaponStashSlot " + EnumName(slot));
  return *anchor;
}

// --- registration --------------------------------------------------------------------------------------

void CompositionSlot::Reflect(Zr::ClassBuilder<CompositionSlot>& c) {
  c.Name("ZibbleRaiders.Character.CompositionSlot")
      .Base<Engine::Behaviour>()
      .Constructor<>()
      .Field<&CompositionSlot::Slots>("Slots")
      .Field<&CompositionSlot::RootTransformName>("RootTransformName");
}

void ComposedSceneObject::Reflect(Zr::ClassBuilder<ComposedSceneObject>& c) {
  c.Name("ZibbleRaiders.Character.ComposedSceneObject")
      .Base<Engine::Behaviour>()
      .Constructor<>()
      .Field<&ComposedSceneObject::Components>("Components");
}

void TransformData::Reflect(Zr::ClassBuilder<TransformData>& c) {
  c.Name("ZibbleRaiders.Character.TransformData")
      .Field<&TransformData::Position>("Position")
      .Field<&TransformData::Rotation>("Rotation")
      .Field<&TransformData::Scale>("Scale");
}

void WeaponModel::Reflect(Zr::ClassBuilder<WeaponModel>& c) {
  c.Name("ZibbleRaiders.Character.WeaponModel")
      .Base<Engine::Behaviour>()
      .Constructor<>()
      .Field<&WeaponModel::Muzzle>("Muzzle")
      .Field<&WeaponModel::ShellEject>("ShellEject")
      .Field<&WeaponModel::EquipSlot>("EquipSlot")
      .Field<&WeaponModel::StashSlot>("StashSlot")
      .Field<&WeaponModel::StashTransform>("StashTransform");
}

void PlayerSkin::Reflect(Zr::ClassBuilder<PlayerSkin>& c) {
  // Only the anchors are registered. Outfit, overlay renderers and equipment are built up at run
  // time through the calls above.
  c.Name("ZibbleRaiders.Character.PlayerSkin")
      .Base<Engine::Behaviour>()
      .Constructor<>()
      .Field<&PlayerSkin::m_mainHandTransform>("m_mainHandTransform")
      .Field<&PlayerSkin::m_offHandTransform>("m_offHandTransform")
      .Field<&PlayerSkin::m_mainWeaponStashedTransform>("m_mainWeaponStashedTransform")
      .Field<&PlayerSkin::m_secondaryWeaponStashedTransform>("m_secondaryWeaponStashedTransform")
      .Field<&PlayerSkin::m_utilityStashedTransform>("m_utilityStashedTransform");
}

}  // namespace ZibbleRaiders::Character
