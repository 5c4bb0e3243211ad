/*
 * Shows a sample character wearing a hat that a wheel deal can award. SetWheelDeal collects the
 * wearable headwear from the deal's chance items, picks one at random, then picks a class that can
 * wear it and renders that class with its default weapon and utility. If the deal offers no usable
 * headwear, the preview hides itself and logs an error.
 */
#include "ZibbleRaiders/UI/Store/WheelRewardPreview.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "ZibbleRaiders/Simulation/Configs/CharacterConfigs.h"
#include "ZibbleRaiders/Simulation/Configs/CombatConfigs.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::UI::Store {

namespace {

using Items::Client::Engine::IChanceItem;
using Items::Client::Engine::IItemPtr;

// The list must not be empty: size() - 1 would wrap around to a huge index. Callers make sure of
// this, and the returned reference is valid only as long as the vector is.
template <class T>
T& Pick(std::vector<T>& from, std::mt19937& random) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

}  // namespace

void WheelRewardPreview::Hide() { GetGameObject().SetActive(false); }

void WheelRewardPreview::SetWheelDeal(const std::shared_ptr<Items::Client::Engine::IShopDeal>& wheelDeal) {
  if (!wheelDeal || !m_itemService) return;
  std::vector<std::shared_ptr<IChanceItem>> chanceItems;
  if (!wheelDeal->TryGetChanceItems<Items::ItemImplementers::HatWheelPreviewImplementer>(chanceItems) ||
      chanceItems.empty()) {
    Zr::LogError("Could not get chance items from deal: \"" + wheelDeal->Name() + "!\"");
    Hide();
    return;
  }
  // Headwear that some class can wear; a wheel without any shows no preview.
  static constexpr std::array<std::pair<int, const char*>, 4> kClasses{
      {{1, "assault"}, {2, "medic"}, {4, "engineer"}, {8, "scout"}}};
  std::vector<IItemPtr> hats;
  for (const auto& chance : chanceItems) {
    // A null entry yields a null item, which the test below skips.
    const IItemPtr& item = chance ? chance->Item() : IItemPtr{};
    std::shared_ptr<ISupportedClassesComponent> supported;
    if (!item || item->ItemId().find("item.headwear") == std::string::npos ||
        !item->TryGetComponent(supported))
      continue;
    // One bit per class, so a value of 5 means assault (1) and engineer (4).
    const int flags = static_cast<int>(supported->SupportedClasses());
    for (const auto& [flag, name] : kClasses)
      if (flags & flag) {
        // The break adds a hat once, however many classes can wear it. Chances are not weighed
        // here, but an item listed twice is twice as likely to be picked.
        hats.push_back(item);
        break;
      }
  }
  if (hats.empty()) {
    Zr::LogError("No headwear to preview in deal: \"" + wheelDeal->Name() + "!\"");
    Hide();
    return;
  }
  const IItemPtr hat = Pick(hats, m_random);
  std::shared_ptr<ISupportedClassesComponent> supported;
  // The result needs no check, since only items with this component got into the list. They also
  // match at least one class, so classes cannot end up empty.
  hat->TryGetComponent(supported);
  std::vector<const char*> classes;
  for (const auto& [flag, name] : kClasses)
    if (static_cast<int>(supported->SupportedClasses()) & flag) classes.push_back(name);
  const ClassConfigReference classConfig =
      Extensions::GetClassConfigAsset(*m_itemService, Pick(classes, m_random));

  // Both references keep their default value when the class or its default gear cannot be found,
  // and the character is still set up.
  WeaponConfigReference weapon, utility;
  const auto& assets = Settings::SimulationAssets::Configs();
  if (const auto* config = assets.Find<Simulation::ClassConfig>(classConfig.Id)) {
    if (const auto* w = Utils::Extensions::ExtensionMethods::GetDefaultWeaponConfig(*config, assets))
      weapon.Id = w->Id;
    if (const auto* u = Utils::Extensions::ExtensionMethods::GetDefaultUtilityConfig(*config, assets))
      utility.Id = u->Id;
  }
  std::shared_ptr<IModelTemplateComponent> model;
  // A hat without a model component passes an empty template name on.
  const std::string hatTemplate = hat->TryGetComponent(model) ? model->Template() : std::string();
  // Both bounds are included, so the team is 1 or 2. Without team colors the character is tinted
  // white.
  const int team = std::uniform_int_distribution<int>(1, 2)(m_random);
  const glm::vec4 color = m_teamColors ? m_teamColors->GetMainColor(team) : glm::vec4(1.f);

  auto* image = GetGameObject().GetComponent<UIRenderSceneImage>();
  if (!image) {
    Zr::LogError(GetGameObject().Name() + " has no UIRenderSceneImage");
    return;
  }
  if (auto character = image->CreateDynamicRenderScene()) {
    // The character is fully set up before rendering starts.
    character->Initialize(classConfig, weapon, utility, hatTemplate, "", "", color);
    character->StartRendering();
  }
}

void WheelRewardPreview::Reflect(Zr::ClassBuilder<WheelRewardPreview>& c) {
  c.Name("ZibbleRaiders.UI.Store.WheelRewardPreview")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&WheelRewardPreview::m_itemService>("m_itemService")
      .Inject<&WheelRewardPreview::m_teamColors>("m_teamColors");
}

}  // namespace ZibbleRaiders::UI::Store
