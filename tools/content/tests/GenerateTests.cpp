/*
 * Runs the content generator over the real descriptions and checks its output through the engine's
 * own loaders. Each test reads the library from kRoot, asks Generate for the files of one address
 * or of each in turn, and inspects the bytes in memory, so nothing here writes to disk. Tests that
 * parse outfit templates call the Effects module first, while the character test needs only the
 * engine module. The later tests cover error messages for bad descriptions and repeatable output.
 */
#include "Content/Generate.h"

#include "Engine/Animation.h"
#include "Engine/Assets.h"
#include "Engine/Mesh.h"
#include "Engine/Module.h"
#include "Engine/Texture.h"
#include "Engine/World.h"

#include <ZibbleRaiders/Character/CharacterRagdoll.h>
#include <ZibbleRaiders/Character/Module.h>
#include <ZibbleRaiders/Character/PlayerSkin.h>
#include <ZibbleRaiders/Effects/Module.h>
#include <ZibbleRaiders/Effects/StatusEffectViews.h>
#include <Zr/Exceptions.h>
#include <gtest/gtest.h>

namespace {

// ZR_CONTENT_DIR must be defined when compiling; "generate" is the same subfolder that the
// command-line tool appends to its content folder.
const std::filesystem::path kRoot = std::filesystem::path(ZR_CONTENT_DIR) / "generate";

// Each kind of generated file reads back in the engine.
void ExpectLoads(const Content::GeneratedFile& f) {
  // The helper is called in a loop over many files, so the trace adds the address to a failure
  // that would otherwise show only this shared line.
  SCOPED_TRACE(f.Address);
  const auto& p = f.RelativePath;
  // The suffix picks the depth of the check. Templates, meshes, clips and PNGs go through an
  // engine loader, while sounds, sprites and materials only have their first bytes compared. A
  // suffix outside this list fails, so a new kind of output needs a branch here.
  if (p.ends_with(".template.json"))
    EXPECT_NO_THROW(Zr::Engine::Template::FromText(f.Bytes, f.Address));
  else if (p.ends_with(".mesh.json"))
    EXPECT_NO_THROW(Zr::Engine::Mesh::FromText(f.Bytes, f.Address));
  else if (p.ends_with(".clip.json"))
    EXPECT_NO_THROW(Zr::Engine::AnimationClip::FromText(f.Bytes, f.Address));
  else if (p.ends_with(".png"))
    EXPECT_NO_THROW(Zr::Engine::Texture2D::FromText(f.Bytes, f.Address));
  else if (p.ends_with(".wav"))
    EXPECT_EQ(f.Bytes.substr(0, 4), "RIFF");
  else if (p.ends_with(".sprite.json") || p.ends_with(".material.json"))
    EXPECT_EQ(f.Bytes.front(), '{');
  else
    ADD_FAILURE() << "unexpected file " << p;
}

TEST(ContentGenerator, EveryDescriptionOfTheGameGeneratesAssetsTheEngineReads) {
  Zr::Engine::EngineModule();
  // The outfit models carry the character's ragdoll, skin and team colour.
  ZibbleRaiders::Effects::Module();
  auto lib = Content::ReadLibrary(kRoot);
  ASSERT_FALSE(lib.empty());
  std::size_t files = 0;
  for (auto& [address, text] : lib) {
    // Generate gets the whole library as well as the address because a description can refer to
    // others by address, as a clip does to its skeleton.
    for (auto& f : Content::Generate(address, lib)) {
      ExpectLoads(f);
      ++files;
    }
  }
  // Descriptions and files do not match one to one: characters/medic gives two files and
  // ragdolls/humanoid gives none. The total must still come out above the number of descriptions.
  EXPECT_GT(files, lib.size());
}

TEST(ContentGenerator, AnOutfitThatNamesARagdollGetsItsChainsOverItsBones) {
  ZibbleRaiders::Effects::Module();
  auto lib = Content::ReadLibrary(kRoot);
  auto files = Content::Generate("Characters/Outfits/Scout", lib);
  ASSERT_FALSE(files.empty());
  auto templ = Zr::Engine::Template::FromText(files[0].Bytes, files[0].Address);
  Zr::Engine::World world;
  auto& model = world.Instantiate(*templ);
  auto* ragdoll = model.GetComponentInChildren<ZibbleRaiders::Character::CharacterRagdoll>(true);
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_FALSE(ragdoll->Enabled());
  // Five chains over the humanoid: 17 joints, 18 bones.
  EXPECT_EQ(ragdoll->JointCount(), 17);
  // Joints that link bones into a single tree number one fewer than the bones: 18 - 1 = 17.
  EXPECT_EQ(ragdoll->BoneCount(), 18);
  EXPECT_EQ(ragdoll->GetBoneState(0).Bone, model.GetTransform().Find("Root"));
  EXPECT_TRUE(Content::Generate("ragdolls/humanoid", lib).empty()) << "a ragdoll description makes no asset";
}

// An outfit holds a weapon in the right hand and stashes it on the back below the chest, and its
// body takes the team colour.
TEST(ContentGenerator, AnOutfitsSkinHoldsWeaponsOnItsHandAndStashAnchors) {
  ZibbleRaiders::Effects::Module();
  auto lib = Content::ReadLibrary(kRoot);
  auto files = Content::Generate("Characters/Outfits/Assault", lib);
  auto templ = Zr::Engine::Template::FromText(files[0].Bytes, files[0].Address);
  Zr::Engine::World world;
  auto& model = world.Instantiate(*templ);
  auto* skin = model.GetComponent<ZibbleRaiders::Character::PlayerSkin>();
  ASSERT_NE(skin, nullptr);
  auto& weapon = world.CreateGameObject("Rifle");
  auto& weaponModel = weapon.AddComponent<ZibbleRaiders::Character::WeaponModel>();
  // Passing true puts the weapon in the hand at once; SetEquipped with false further down moves it
  // to the stash.
  skin->AddEquipment(weapon, {&weaponModel}, true);
  const Zr::Engine::Transform* hand =
      model.GetTransform().Find("Root/Hips/Spine/Chest/UpperArm.R/LowerArm.R/Hand.R");
  ASSERT_NE(hand, nullptr);
  // Stops the test before the next line dereferences the parent.
  ASSERT_NE(weapon.GetTransform().Parent(), nullptr);
  // The weapon hangs from an anchor that is itself a child of the bone, so the bone is two levels
  // up.
  EXPECT_EQ(weapon.GetTransform().Parent()->Parent(), hand);
  // The hand of the bind pose is at 0.97 above the feet, the grip a little below it.
  EXPECT_NEAR(weapon.GetTransform().Position().y, 0.92f, 1e-4f);
  skin->SetEquipped(weapon, false);
  EXPECT_EQ(weapon.GetTransform().Parent()->Parent(), model.GetTransform().Find("Root/Hips/Spine/Chest"));
  // The body takes its team's colour.
  EXPECT_NE(model.GetTransform()
                .Find("Body")
                ->GetGameObject()
                .GetComponent<ZibbleRaiders::Effects::TeamColoredRenderer>(),
            nullptr);
}

TEST(ContentGenerator, ACharacterIsASkinnedMeshOverItsSkeletonWithTheBaseBodysParts) {
  Zr::Engine::EngineModule();
  auto lib = Content::ReadLibrary(kRoot);
  auto files = Content::Generate("characters/medic", lib);
  // The order matters below: files[0] is parsed as the template and files[1] as the mesh.
  ASSERT_EQ(files.size(), 2u);
  auto mesh = Zr::Engine::Mesh::FromText(files[1].Bytes, files[1].Address);
  EXPECT_EQ(mesh->Bindposes().size(), 18u);
  EXPECT_EQ(mesh->BoneNames().front(), "Root");
  auto body = Content::Generate("characters/body", lib);
  auto bodyMesh = Zr::Engine::Mesh::FromText(body[1].Bytes, body[1].Address);
  // The medic has its own parts on top of the base body's, so its mesh must have more vertices
  // than the body alone.
  EXPECT_GT(mesh->VertexCount(), bodyMesh->VertexCount());
  // The bind pose of a bone undoes its position: the head bone sits at 0.95 + 0.12 + 0.22 + 0.28 + 0.08.
  auto headBind = mesh->Bindposes()[5];
  // Element 3 is the translation column. The heights add up to 1.65, and the inverse pose moves
  // the head back down by that amount, hence -1.65.
  EXPECT_NEAR(headBind[3].y, -1.65f, 1e-5f);
  // Every vertex follows exactly one bone.
  for (auto& w : mesh->BoneWeights()) EXPECT_EQ(w.Weight[0], 1.0f);
  auto t = Zr::Engine::Template::FromText(files[0].Bytes, files[0].Address);
  EXPECT_EQ(t->ObjectCount(), 20u);  // root, 18 bones, body
}

TEST(ContentGenerator, RejectsDescriptionsItCannotUseNamingThem) {
  struct Case {
    const char* Text;
    const char* Message;
  } cases[] = {
      {R"({"kind": "statue"})", "unknown \"kind\""},
      {R"({"kind": "model", "parts": [{"size": [1, -1, 1]}]})", "size must be positive"},
      {R"({"kind": "model", "parts": [{"shape": "cone"}]})", "unknown shape"},
      {R"({"kind": "model", "parts": [{"color": "blurple"}]})", "unknown colour"},
      {R"({"kind": "clip", "skeleton": "skeletons/humanoid", "bones": {"Tail": {}}})",
       "no bone named 'Tail'"},
      {R"({"kind": "character", "skeleton": "skeletons/humanoid", "parts": [{"bone": "Wing"}]})",
       "no bone named 'Wing'"},
      {R"({"kind": "sound", "length": 90, "layers": []})", "\"length\""},
      {R"({"kind": "icon", "shapes": [{"type": "blob"}]})", "unknown shape"},
      {R"({"kind": "skeleton", "bones": [{"name": "A"}, {"name": "B", "parent": "C"}]})", "parent 'C'"},
      {R"(not json)", "malformed JSON"},
  };
  auto lib = Content::ReadLibrary(kRoot);
  for (auto& c : cases) {
    // Each case overwrites the same key, so the library holds one bad entry at a time. The real
    // entries stay, which lets skeletons/humanoid resolve and leaves the wrong bone name as the
    // cause of the error.
    lib["test/bad"] = c.Text;
    try {
      Content::Generate("test/bad", lib);
      // Reached only when Generate did not throw; the failure is recorded and the loop goes on to
      // the next case.
      ADD_FAILURE() << "accepted " << c.Text;
    } catch (const Zr::FormatException& e) {
      // The message has to name the description as well as the cause, so that an author can find
      // the faulty entry among many.
      EXPECT_NE(e.Message().find("test/bad"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
}

TEST(ContentGenerator, TheSameDescriptionsGiveTheSameBytes) {
  auto lib = Content::ReadLibrary(kRoot);
  // Each address is generated twice from the same unchanged library, and only the first file of
  // each result is compared.
  for (const char* a : {"sounds/explosion", "ui/coin", "clips/run"})
    EXPECT_EQ(Content::Generate(a, lib)[0].Bytes, Content::Generate(a, lib)[0].Bytes) << a;
}

}  // namespace
