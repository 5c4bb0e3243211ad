#pragma once
// A development tool for inspecting character models: dresses a skin in the authored outfit
// parts, puts the weapon's model in its hand and the utility's on its back and plays the weapon's
// animations. Only development scenes place it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <ZibbleRaiders/Character/PlayerSkin.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <simkit/Assets.h>

namespace ZibbleRaiders::Character {

class OutfitTester final : public Zr::Engine::Behaviour {
 public:
  enum class TeamId : std::int32_t { Neutral = 0, Attacker = 1, Defender = 2 };

  Zr::Engine::Ref<PlayerSkin> characterSkin;
  // Where the parts were picked from while authoring; not read here.
  std::vector<std::string> outfitFolders;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> outfits;
  Simkit::AssetRef<Simulation::WeaponConfig> weaponConfig{};
  Simkit::AssetRef<Simulation::WeaponConfig> utilityConfig{};
  TeamId team = TeamId::Neutral;

  // After an edit of the values above while the client runs: dressed again next frame.
  void MarkDirty() { m_dirty = true; }
  bool Dirty() const noexcept { return m_dirty; }
  static void Reflect(Zr::ClassBuilder<OutfitTester>& c);

 protected:
  void Update() override;
  void OnDestroy() override { DropModels(); }

 private:
  void Dress(PlayerSkin& skin);
  const Simulation::WeaponConfig* Config(Simkit::AssetRef<Simulation::WeaponConfig> ref) const;
  void AddModel(PlayerSkin& skin, const Simulation::WeaponConfig& config, bool equipped);
  void DropModels();

  // The model objects made for the skin's equipment, removed before the next dressing.
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_models;
  bool m_dirty = true;
};

// The module "ZibbleRaiders.Character.OutfitTester".
const Zr::Module& OutfitTesterModule();

}  // namespace ZibbleRaiders::Character
