/*
 * Dresses a character in chosen outfit parts with a weapon and a utility item, so that a
 * combination can be looked at. Update does the work only when m_dirty is set, and then Dress
 * builds the whole look again from nothing. AddModel loads and attaches one item and records every
 * object it made in m_models, which is how the next round knows what to destroy.
 */
#include "ZibbleRaiders/HSM/Identity/OutfitTester.h"

#include <Engine/Animation.h>
#include <Engine/Assets.h>
#include <Engine/Module.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Character/Module.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <Zr/Log.h>

namespace ZibbleRaiders::Character {

void OutfitTester::Update() {
  if (!m_dirty) return;
  // Cleared before dressing, so a missing skin or a failed load is not tried again on every
  // Update; it takes a new mark to retry.
  m_dirty = false;
  if (auto* skin = characterSkin.Get()) Dress(*skin);
}

const Simulation::WeaponConfig* OutfitTester::Config(Simkit::AssetRef<Simulation::WeaponConfig> ref) const {
  // Null stands for "nothing to show" and covers both an unset reference and a time when no
  // content loader exists. The loader is checked before Configs() is used.
  if (!ref.IsValid() || !Settings::SimulationAssets::HasContentLoader()) return nullptr;
  return Settings::SimulationAssets::Configs().Find(ref);
}

void OutfitTester::Dress(PlayerSkin& skin) {
  skin.ClearOutfit();
  skin.ClearEquipment();
  // The skin is cleared first, and only then are the models it was given destroyed.
  DropModels();
  for (auto& outfit : outfits)
    if (auto* part = outfit.Get()) skin.AddOutfit(part);
  // Called once after all parts have been added, not once per part.
  skin.ApplyOutfit();
  const Simulation::WeaponConfig* weapon = Config(weaponConfig);
  if (weapon) AddModel(skin, *weapon, true);
  if (const Simulation::WeaponConfig* utility = Config(utilityConfig)) AddModel(skin, *utility, false);
  auto* animator = skin.GetGameObject().GetComponentInChildren<Zr::Engine::Animator>(true);
  if (!animator) return;
  animator->SetKeepAnimatorStateOnDisable(true);
  // Without a weapon or a controller path, the animator keeps the controller it already has.
  if (!weapon || weapon->AnimationController.empty()) return;
  try {
    animator->SetController(
        GetWorld().Assets().Load<Zr::Engine::RuntimeAnimatorController>(weapon->AnimationController));
  } catch (const std::exception& e) {
    // A controller that fails to load is only logged; the outfit and models added above stay in
    // place.
    Zr::LogError("OutfitTester: no animations at '" + weapon->AnimationController + "': " + e.what());
  }
}

void OutfitTester::AddModel(PlayerSkin& skin, const Simulation::WeaponConfig& config, bool equipped) {
  if (config.ModelTemplate.empty()) return;
  try {
    auto model = GetWorld().Assets().Load<Zr::Engine::Template>(config.ModelTemplate);
    Zr::Engine::GameObject& instance = GetWorld().Instantiate(*model, &skin.GetTransform());
    // Recorded straight after creation, so if a later step throws, DropModels can still find the
    // instance and destroy it.
    m_models.emplace_back(instance);
    // Collected before AddEquipment, while the parts still sit below the instance.
    const auto placed = instance.GetComponentsInChildren<WeaponModel>(true);
    // The skin moves the models onto its anchors: each goes on its own when redressing.
    for (WeaponModel* part : placed)
      if (&part->GetGameObject() != &instance) m_models.emplace_back(part->GetGameObject());
    skin.AddEquipment(instance, placed, equipped);
  } catch (const std::exception& e) {
    Zr::LogError("OutfitTester: no model at '" + config.ModelTemplate + "': " + e.what());
  }
}

// Resolves each reference before destroying, since an object may already be gone, and then empties
// the list so that nothing is handed to Destroy again in the next round.
void OutfitTester::DropModels() {
  for (auto& model : m_models)
    if (auto* object = model.Get()) GetWorld().Destroy(*object);
  m_models.clear();
}

void OutfitTester::Reflect(Zr::ClassBuilder<OutfitTester>& c) {
  c.Name("ZibbleRaiders.Character.OutfitTester")
      .Base<Zr::Engine::Behaviour>()
      .Field<&OutfitTester::characterSkin>("characterSkin")
      .Field<&OutfitTester::outfitFolders>("outfitFolders")
      .Field<&OutfitTester::outfits>("outfits")
      .Field<&OutfitTester::weaponConfig>("weaponConfig")
      .Field<&OutfitTester::utilityConfig>("utilityConfig")
      .Field<&OutfitTester::team>("team")
      .Method<&OutfitTester::MarkDirty>("MarkDirty");
}

// Gives OutfitTester a module of its own, depending on the engine and on the Character module.
const Zr::Module& OutfitTesterModule() {
  return Zr::Registry::Instance().DefineModule("ZibbleRaiders.Character.OutfitTester",
                                               {&Zr::Engine::EngineModule(), &Character::Module()},
                                               [](Zr::ModuleBuilder& m) { m.Class<OutfitTester>(); });
}

}  // namespace ZibbleRaiders::Character
