/*
 * Checks how a player skin composes outfit parts and carries weapon models, using a small skeleton
 * built in code instead of loaded assets. A fixture makes the model, its bones and an inactive
 * library of part sources; a test then adds the skin component and drives it through its public
 * calls. Outfit changes are queued and take effect on apply, while equipment calls act at once.
 * Results are read from the skin's own lists and from paths in the world, with a tick before
 * checking that something is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <Engine/Renderer.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Zr/Exceptions.h>

#include "ZibbleRaiders/Character/Module.h"
#include "ZibbleRaiders/Character/PlayerSkin.h"

using namespace ZibbleRaiders::Character;
using Zr::Engine::GameObject;
using Zr::Engine::Transform;

namespace {

// The world owns all the objects behind these raw pointers. Skin stays null until the test adds
// the component, so Shown() must not be called before that.
struct SkinFixture {
  Zr::Engine::World World;
  GameObject* Model = nullptr;  // the skeleton root with the skin
  Transform* Head = nullptr;    // a bone
  Transform* HandR = nullptr;
  Transform* Back = nullptr;
  PlayerSkin* Skin = nullptr;
  GameObject* Library = nullptr;  // inactive holder of part sources

  GameObject& Child(GameObject& parent, const std::string& name, glm::vec3 position = glm::vec3(0.0f)) {
    GameObject& o = World.CreateGameObject(name);
    o.GetTransform().SetParent(&parent.GetTransform(), false);
    o.GetTransform().SetLocalPosition(position);
    return o;
  }
  // `under` names the bone the clone is placed beneath: the helmet given "Head" ends up at
  // Model/Hips/Head/Helmet, while the coat given no name ends up at Model/Coat.
  GameObject& Part(GameObject& parent, const std::string& name, CharacterSlot slots,
                   const std::string& under = "") {
    GameObject& o = Child(parent, name);
    auto& slot = o.AddComponent<CompositionSlot>();
    slot.Slots = slots;
    slot.RootTransformName = under;
    return o;
  }

  SkinFixture() {
    Module();
    Model = &World.CreateGameObject("Model");
    // Library parts are given no layer of their own, so a 9 read on a clone shows that it was
    // taken from the model.
    Model->SetLayer(9);
    GameObject& hips = Child(*Model, "Hips", {0, 1, 0});
    Head = &Child(hips, "Head", {0, 0.6f, 0}).GetTransform();
    HandR = &Child(hips, "Hand.R", {0.4f, 0, 0}).GetTransform();
    Back = &Child(hips, "Back", {0, 0.3f, -0.2f}).GetTransform();
    // Built-in parts of the skeleton.
    Part(*Model, "BaseHead", CharacterSlot::Head);
    Part(*Model, "BaseOutfit", CharacterSlot::Outfit);
    Library = &World.CreateGameObject("Library");
    Library->SetActive(false);
  }
  // Keeps the order of the skin's list, so the comparisons also fix that order: surviving parts
  // keep their places and new ones go last.
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (GameObject* o : Skin->Outfit().Objects()) names.push_back(o->Name());
    return names;
  }
};

}  // namespace

TEST(SceneObjectComposition, AHatThatCoversTheHeadDisplacesTheHeadAndTheOldHat) {
  SkinFixture f;
  GameObject& cap = f.Part(*f.Library, "Cap", CharacterSlot::Hat);
  // Slots are combined as flags. Occupying Hat and Head, the helmet pushes out both Cap and
  // BaseHead, while BaseOutfit shares no slot with it and stays: three parts become two.
  GameObject& helmet = f.Part(*f.Library, "Helmet", CharacterSlot::Hat | CharacterSlot::Head, "Head");
  f.Skin = &f.Model->AddComponent<PlayerSkin>();
  // The parts already on the model count as worn as soon as the component is added, without an
  // apply.
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"BaseHead", "BaseOutfit"}));

  f.Skin->AddOutfit(&cap);
  f.Skin->ApplyOutfit();
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"BaseHead", "BaseOutfit", "Cap"}));

  f.Skin->AddOutfit(&helmet);
  f.Skin->ApplyOutfit();
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"BaseOutfit", "Helmet"}));
  GameObject* clone = f.Skin->Outfit().Objects().back();
  EXPECT_NE(clone, &helmet) << "a clone is shown, the source stays in the library";
  EXPECT_EQ(clone->GetTransform().Parent(), f.Head) << "placed under its named bone";
  EXPECT_EQ(clone->Layer(), 9);

  // Applying again changes nothing.
  f.Skin->ApplyOutfit();
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"BaseOutfit", "Helmet"}));

  f.World.Tick();
  EXPECT_EQ(f.World.Find("Model/BaseHead"), nullptr) << "the built-in head is destroyed once displaced";
  EXPECT_NE(f.World.Find("Model/BaseOutfit"), nullptr);
  EXPECT_NE(f.World.Find("Model/Hips/Head/Helmet"), nullptr);

  // Clearing destroys every applied part, built-in ones included.
  f.Skin->ClearOutfit();
  f.Skin->ApplyOutfit();
  EXPECT_TRUE(f.Shown().empty());
  f.World.Tick();
  EXPECT_EQ(f.World.Find("Model/BaseOutfit"), nullptr);
  EXPECT_EQ(f.World.Find("Model/Hips/Head/Helmet"), nullptr);
}

TEST(SceneObjectComposition, SkinnedPartsFollowTheSkeletonsBonesByName) {
  SkinFixture f;
  GameObject& coat = f.Part(*f.Library, "Coat", CharacterSlot::Outfit);
  // The part's own copy of the bones it was made over.
  GameObject& ownHips = f.Child(coat, "Hips");
  // These names match bones of the model, which is what lets the coat's mesh be moved onto the
  // model's skeleton.
  GameObject& ownHead = f.Child(ownHips, "Head");
  auto& renderer = f.Child(coat, "Mesh").AddComponent<Zr::Engine::SkinnedMeshRenderer>();
  // Mesh weights refer to bones by index, so the replacements must keep this order: hips at 0,
  // head at 1.
  renderer.SetBones({Zr::Engine::Ref<Transform>(ownHips.GetTransform()),
                     Zr::Engine::Ref<Transform>(ownHead.GetTransform())});
  renderer.SetRootBone(&ownHips.GetTransform());
  // Beard is a slot nothing else here uses, so this part and the coat can be worn together.
  GameObject& odd = f.Part(*f.Library, "Odd", CharacterSlot::Beard);
  GameObject& tail = f.Child(odd, "Tail");
  auto& oddRenderer = f.Child(odd, "Mesh").AddComponent<Zr::Engine::SkinnedMeshRenderer>();
  oddRenderer.SetBones({Zr::Engine::Ref<Transform>(tail.GetTransform())});

  f.Skin = &f.Model->AddComponent<PlayerSkin>();
  f.Skin->AddOutfit(&coat);
  f.Skin->AddOutfit(&odd);
  f.Skin->ApplyOutfit();
  GameObject* shownCoat = f.World.Find("Model/Coat");
  ASSERT_NE(shownCoat, nullptr);
  auto* shown = shownCoat->GetComponentInChildren<Zr::Engine::SkinnedMeshRenderer>(true);
  ASSERT_EQ(shown->Bones().size(), 2u);
  EXPECT_EQ(shown->Bones()[0].Get(),
            f.World.Find("Model/Hips") ? &f.World.Find("Model/Hips")->GetTransform() : nullptr);
  EXPECT_EQ(shown->Bones()[1].Get(), f.Head);
  EXPECT_EQ(shown->RootBone(), &f.World.Find("Model/Hips")->GetTransform());
  // A bone the skeleton lacks: the part keeps its own bones.
  auto* shownOdd = f.World.Find("Model/Odd")->GetComponentInChildren<Zr::Engine::SkinnedMeshRenderer>(true);
  // The bone kept is the clone's own Tail, not the one in the library source.
  EXPECT_EQ(shownOdd->Bones()[0].Get(), &f.World.Find("Model/Odd/Tail")->GetTransform());
  // Both meshes take overlays.
  EXPECT_EQ(f.Skin->GetRenderers().size(), 2u);
}

TEST(PlayerSkin, AWeaponMovesBetweenHandAndStashAnchors) {
  SkinFixture f;
  f.Skin = &f.Model->AddComponent<PlayerSkin>();
  // Only the first and third anchors are set: the hand for an equipped weapon and the back for the
  // Main stash slot.
  f.Skin->SetAnchors(f.HandR, nullptr, f.Back, nullptr, nullptr);

  GameObject& rifle = f.World.CreateGameObject("Rifle");
  GameObject& model = f.Child(rifle, "RifleModel");
  auto& weapon = model.AddComponent<WeaponModel>();
  weapon.StashSlot = WeaponStashSlot::Main;
  weapon.StashTransform.Position = {0.1f, 0.2f, 0.3f};
  // A quarter turn makes the later reset visible: left in place, it would give a rotation w of
  // about 0.71 instead of the 1 expected in the hand.
  weapon.StashTransform.Rotation = {0, 0, 90};

  // Stashed from the start: the skin's own clone sits on the back anchor at its stash pose.
  f.Skin->AddEquipment(rifle, {}, false);
  const auto& models = f.Skin->GetWeaponModels(rifle);
  ASSERT_EQ(models.size(), 1u);
  WeaponModel* held = models[0].Get();
  ASSERT_NE(held, &weapon);
  EXPECT_FALSE(held->Enabled());
  EXPECT_EQ(held->GetTransform().Parent(), f.Back);
  EXPECT_EQ(held->GetTransform().LocalPosition(), glm::vec3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(held->GetGameObject().Layer(), 9);

  // Equipping moves the existing clone between anchors, so `held` stays valid until the equipment
  // is cleared.
  f.Skin->SetEquipped(rifle, true);
  EXPECT_EQ(held->GetTransform().Parent(), f.HandR);
  EXPECT_EQ(held->GetTransform().LocalPosition(), glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(held->GetTransform().LocalRotation().w, 1.0f);
  f.Skin->SetEquipped(rifle, false);
  EXPECT_EQ(held->GetTransform().Parent(), f.Back);

  // An off-hand model without an anchor, or an unknown root, fails and changes nothing.
  GameObject& stranger = f.World.CreateGameObject("Stranger");
  EXPECT_THROW(f.Skin->SetEquipped(stranger, true), Zr::KeyNotFoundException);
  EXPECT_THROW(f.Skin->GetEquipTransform(static_cast<WeaponEquipSlot>(7)), Zr::ArgumentOutOfRangeException);

  // Only the skin's own clone goes.
  f.Skin->ClearEquipment();
  f.World.Tick();
  // The rifle was stashed last, so a surviving clone would be found on this path; had it been left
  // in the hand, the lookup would be null either way.
  EXPECT_EQ(f.World.Find("Model/Hips/Back/RifleModel"), nullptr);
  EXPECT_NE(f.World.Find("Rifle/RifleModel"), nullptr);
  // Starts at 0 so that the -1 below proves a failed lookup writes the index.
  int32_t index = 0;
  EXPECT_FALSE(f.Skin->TryGetEquipmentIndex(rifle, index));
  EXPECT_EQ(index, -1);
}

TEST(PlayerSkin, WithoutOverlayRenderersItCountsAsVisible) {
  SkinFixture f;
  f.Skin = &f.Model->AddComponent<PlayerSkin>();
  f.Skin->ApplyOutfit();
  // The built-in parts carry no meshes, so the list is empty; visibility must not come out false
  // merely because there is no renderer to ask.
  EXPECT_TRUE(f.Skin->GetRenderers().empty());
  EXPECT_TRUE(f.Skin->IsVisible());
}
