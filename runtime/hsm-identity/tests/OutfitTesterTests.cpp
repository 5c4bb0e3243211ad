// The outfit tester on a small skeleton: the authored parts, the weapon in the hand and the
// utility on the back, dressed again after an edit without leaving the old models behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <Engine/Animation.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include "ZibbleRaiders/HSM/Identity/OutfitTester.h"

using namespace ZibbleRaiders::Character;
using Zr::Engine::GameObject;

namespace {

// A file that cannot be opened gives an empty string and no error here, so a wrong content path
// shows up later, when the text is loaded.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A weapon model template: one model that the skin places by its stash slot.
std::string ModelTemplate(const char* name, int stashSlot) {
  // The slot number ends up in the model's StashSlot field. The name is inserted without escaping.
  return std::string(R"({"name": ")") + name + R"(", "children": [{"name": "Model", "components": [
      {"type": "ZibbleRaiders.Character.WeaponModel", "fields": {"StashSlot": )" +
         std::to_string(stashSlot) + "}}]}]}";
}

// The raw pointers refer to objects that World owns, so they are valid for as long as the fixture
// lives.
struct Fixture {
  Zr::Engine::World World;
  GameObject* Model = nullptr;
  Zr::Engine::Transform *Hand = nullptr, *Back = nullptr, *Belt = nullptr;
  PlayerSkin* Skin = nullptr;
  GameObject* Library = nullptr;
  OutfitTester* Tester = nullptr;

  GameObject& Child(GameObject& parent, const std::string& name) {
    GameObject& o = World.CreateGameObject(name);
    o.GetTransform().SetParent(&parent.GetTransform(), false);
    return o;
  }
  // The CompositionSlot component tells which slots of the character the part occupies.
  GameObject& Part(const std::string& name, CharacterSlot slots) {
    GameObject& o = Child(*Library, name);
    o.AddComponent<CompositionSlot>().Slots = slots;
    return o;
  }
  Fixture() {
    OutfitTesterModule();
    const std::string content = ZR_CONTENT_DIR;
    // The loader is kept in global state and can run after this constructor has returned, so it
    // holds its own copy of the path.
    ZibbleRaiders::Settings::SimulationAssets::SetContentLoader([content](Simkit::AssetDB& db) {
      ZibbleRaiders::Simulation::LoadSimulationContent(Read(content + "/simulation/weapons.json"), db);
    });
    World.Assets().AddText("Weapons/Rifle", ModelTemplate("Rifle", 0));
    World.Assets().AddText("Weapons/Wrench", ModelTemplate("Wrench", 2));
    Model = &World.CreateGameObject("Model");
    Model->AddComponent<Zr::Engine::Animator>();
    Hand = &Child(*Model, "Hand.R").GetTransform();
    Back = &Child(*Model, "Back").GetTransform();
    Belt = &Child(*Model, "Belt").GetTransform();
    Library = &World.CreateGameObject("Library");
    // Switched off so that the authored parts beneath it do not count as active objects of the
    // scene.
    Library->SetActive(false);
    Skin = &Model->AddComponent<PlayerSkin>();
    // The hand is the first anchor, the back the third and the belt the fifth; the two others stay
    // unset.
    Skin->SetAnchors(Hand, nullptr, Back, nullptr, Belt);
    Tester = &World.CreateGameObject("Tester").AddComponent<OutfitTester>();
    Tester->characterSkin = Skin;
  }
  // The assets are global and would otherwise carry over into the next test.
  ~Fixture() { ZibbleRaiders::Settings::SimulationAssets::UnloadGlobalAssets(); }
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (GameObject* o : Skin->Outfit().Objects()) names.push_back(o->Name());
    return names;
  }
  std::size_t Models() const { return World.FindObjectsOfType<WeaponModel>().size(); }
};

TEST(OutfitTester, DressesTheSkinAndDressesItAgainAfterAnEdit) {
  Fixture f;
  // The empty entry in the middle must be skipped: two names are expected below, in the listed
  // order.
  f.Tester->outfits = {&f.Part("Overalls", CharacterSlot::Outfit), nullptr,
                       &f.Part("Cap", CharacterSlot::Hat)};
  f.Tester->weaponConfig = Simkit::AssetRef<ZibbleRaiders::Simulation::WeaponConfig>{1300};   // the rifle
  f.Tester->utilityConfig = Simkit::AssetRef<ZibbleRaiders::Simulation::WeaponConfig>{1302};  // the wrench
  f.World.Tick();
  EXPECT_FALSE(f.Tester->Dirty());
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"Overalls", "Cap"}));
  // Fatal on failure, because the next line takes child 0.
  ASSERT_EQ(f.Hand->ChildCount(), 1u);
  EXPECT_NE(f.Hand->GetChild(0).GetGameObject().GetComponent<WeaponModel>(), nullptr);
  // The wrench's template has stash slot 2, which places it at the belt anchor.
  EXPECT_EQ(f.Belt->ChildCount(), 1u);
  EXPECT_TRUE(f.Model->GetComponent<Zr::Engine::Animator>()->KeepAnimatorStateOnDisable());
  // The baseline for the second dressing: an equal count afterwards means that the models were
  // replaced and not added to.
  const std::size_t models = f.Models();

  // Nothing changes until it is marked; then the old parts and models go.
  f.Tester->outfits = {&f.Part("Robe", CharacterSlot::Outfit)};
  f.World.Tick();
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"Overalls", "Cap"}));
  f.Tester->MarkDirty();
  // Two frames, which leaves room for old models whose removal takes effect after the frame that
  // dresses the skin.
  f.World.Tick();
  f.World.Tick();
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"Robe"}));
  EXPECT_EQ(f.Hand->ChildCount(), 1u);
  EXPECT_EQ(f.Models(), models);
}

// With both configurations left at their defaults, no weapon model may appear anywhere.
TEST(OutfitTester, WithoutConfigurationsOnlyTheOutfitChanges) {
  Fixture f;
  f.Tester->outfits = {&f.Part("Overalls", CharacterSlot::Outfit)};
  f.World.Tick();
  EXPECT_EQ(f.Shown(), (std::vector<std::string>{"Overalls"}));
  EXPECT_EQ(f.Hand->ChildCount(), 0u);
  EXPECT_EQ(f.Models(), 0u);
}

}  // namespace
