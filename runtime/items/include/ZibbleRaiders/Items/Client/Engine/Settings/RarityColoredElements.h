#pragma once
// Paints a group of interface images in the colours of a rarity (loadout cards, road previews).
#include <vector>

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Engine/UI/Graphic.h"
#include "Kelvora/DependencyInjection/IInject.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"

namespace ZibbleRaiders::Items::Settings {

class RarityColoredElements final : public Zr::Engine::Behaviour,
                                    public Kelvora::DependencyInjection::IInject {
 public:
  // Background images take the rarity's background colour, VFX images its VFX colour; each
  // image keeps its own alpha.
  void SetColors(ItemRarity rarity);
  static void Reflect(Zr::ClassBuilder<RarityColoredElements>& c);

  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Image>> m_backgroundColorImages;
  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Image>> m_vfxColorImages;
  std::shared_ptr<IRaritySettings> m_rarityColors;  // injected
};

}  // namespace ZibbleRaiders::Items::Settings
