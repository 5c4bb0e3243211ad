/*
 * Draws an item as a rendered model or, for currencies, as a flat sprite. ItemUiView picks the
 * form and hands models to a UIRenderSceneImage, which shows either a static texture or a live
 * scene it creates once. Class items get the live scene, dressed in the given gear; other models
 * get the static texture. The view remembers the team colour it last drew, so that being enabled
 * again redraws only when that colour has changed.
 */
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"

#include <glm/geometric.hpp>

#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "ZibbleRaiders/Simulation/Configs/CharacterConfigs.h"
#include "ZibbleRaiders/Simulation/Configs/CombatConfigs.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::UI {

namespace {
// Accepts null, so an optional element left unset in the scene needs no check at the call.
void SetShown(Zr::Engine::GameObject* object, bool shown) {
  if (object) object->SetActive(shown);
}
}  // namespace

// --- UIRenderSceneImage ------------------------------------------------------------------------

bool UIRenderSceneImage::SetRenderScene(const std::string& renderSceneTemplate) {
  // A refused name leaves the previous m_renderScene in place, and the false result lets callers
  // stop before drawing.
  if (renderSceneTemplate.empty()) {
    Zr::LogError(GetGameObject().Name() + ".SetRenderScene renderSceneTemplate null");
    return false;
  }
  // Without a render scene service the name is accepted unchecked, so it can still be stored where
  // nothing is rendered.
  if (m_renderScenes && !m_renderScenes->HasRenderScene(renderSceneTemplate)) {
    Zr::LogError(GetGameObject().Name() + ".SetRenderScene " + renderSceneTemplate +
                 " has no UIRenderScene component");
    return false;
  }
  m_renderScene = renderSceneTemplate;
  return true;
}

void UIRenderSceneImage::SetStaticRenderScene(const std::string& renderSceneTemplate,
                                              const std::optional<glm::vec4>& teamColor) {
  if (!SetRenderScene(renderSceneTemplate) || !m_renderScenes) return;
  // Only a static template has a ready texture to fetch. For another kind the picture already
  // shown stays as it is.
  if (!m_renderScenes->IsStatic(m_renderScene)) {
    Zr::LogError(GetGameObject().Name() + ".SetStaticRenderScene " + m_renderScene + " is not static");
    return;
  }
  Show(m_renderScenes->GetStaticTexture(m_renderScene, teamColor));
}

std::shared_ptr<ICharacterPreview> UIRenderSceneImage::CreateDynamicRenderScene(
    const std::string& renderSceneTemplate) {
  if (!SetRenderScene(renderSceneTemplate)) return nullptr;
  return CreateDynamicRenderScene();
}

std::shared_ptr<ICharacterPreview> UIRenderSceneImage::CreateDynamicRenderScene() {
  // An image has at most one live scene: a repeated call returns the existing one. The result is
  // null when none exists and the service or the name is missing, so callers must test it.
  if (m_dynamicRenderScene || !m_renderScenes || m_renderScene.empty()) return m_dynamicRenderScene;
  std::shared_ptr<Zr::Engine::Texture> texture;
  // `texture` is filled by this call and is the surface the new scene draws to.
  m_dynamicRenderScene = m_renderScenes->CreateDynamicRenderScene(m_renderScene, texture);
  if (m_dynamicRenderScene) Show(texture);
  return m_dynamicRenderScene;
}

void UIRenderSceneImage::Show(std::shared_ptr<Zr::Engine::Texture> texture) {
  m_texture = std::move(texture);
  if (auto* image = m_image.Get()) {
    image->SetTexture(m_texture);
    // Nothing rendered (no renderer): no blank picture either.
    image->SetEnabled(m_texture != nullptr);
  }
}

void UIRenderSceneImage::Awake() {
  // Show may have run before Awake, so the image is hidden only while there is no texture yet.
  if (auto* image = m_image.Get(); image && !m_texture) image->SetEnabled(false);
}

void UIRenderSceneImage::OnEnable() {
  // The live scene is switched on and off together with its image.
  if (m_dynamicRenderScene) m_dynamicRenderScene->SetActive(true);
}
void UIRenderSceneImage::OnDisable() {
  if (m_dynamicRenderScene) m_dynamicRenderScene->SetActive(false);
}
// Gives up only this image's share; the scene ends once other holders of the pointer have let go
// too.
void UIRenderSceneImage::OnDestroy() { m_dynamicRenderScene.reset(); }

void UIRenderSceneImage::Reflect(Zr::ClassBuilder<UIRenderSceneImage>& c) {
  c.Name("ZibbleRaiders.UI.UIRenderSceneImage")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&UIRenderSceneImage::m_renderScene>("m_renderScene")
      .Field<&UIRenderSceneImage::m_image>("m_image")
      .Inject<&UIRenderSceneImage::m_renderScenes>("m_renderScenes");
}

// --- ItemUiView ---------------------------------------------------------------------------------

glm::vec4 ItemUiView::TeamColor() const {
  // White stands in when no team colours were injected, and index 1 when the utility is absent.
  if (!m_teamColors) return glm::vec4(1.f);
  return m_teamColors->GetMainColor(m_zrUtility ? m_zrUtility->GetLoadoutTeamIndex() : 1);
}

void ItemUiView::UpdateItemView(const Items::Client::Engine::IItemPtr& item,
                                const std::optional<CharacterGearConfig>& characterGear) {
  const glm::vec4 teamColor = TeamColor();
  m_item = item;
  auto* renderImage = m_renderSceneImage.Get();
  auto* image = m_image.Get();
  // Start from the unknown-item look. Each branch that succeeds replaces it, so a null item or one
  // with no usable preview ends up showing the unknown element.
  if (renderImage) renderImage->SetEnabled(false);
  if (image) image->SetEnabled(false);
  SetShown(m_unknownItemElement.Get(), true);
  if (!item) return;

  std::shared_ptr<IModelPreviewComponent> preview;
  std::shared_ptr<ICurrencyPreviewComponent> currency;
  // An experience reward is kept out of the model branch even if it has a model preview; it is
  // drawn as a currency if it has that component.
  if (item->TryGetComponent(preview) && !item->IsExpReward()) {
    m_modelTemplate = preview->ModelPreview();
    PreviewModel(characterGear.value_or(CharacterGearConfig{}));
    m_lastTeamColor = teamColor;
  } else if (item->TryGetComponent(currency)) {
    if (image) {
      image->SetSprite(
          ICurrencyPreviewComponentExtensions::GetTexture(*currency, item->Quantity()).value_or(""));
      image->SetEnabled(true);
      // PreviewModel deactivates this object, so a view that showed a model before must activate
      // it again for the sprite to appear.
      image->GetGameObject().SetActive(true);
    }
    SetShown(m_unknownItemElement.Get(), false);
  } else {
    Zr::LogWarning("Could not present item " + item->ItemId() + " in ItemUiView");
  }
}

void ItemUiView::PreviewModel(const CharacterGearConfig& gear) {
  auto* renderImage = m_renderSceneImage.Get();
  if (renderImage) {
    renderImage->GetGameObject().SetActive(true);
    renderImage->SetEnabled(true);
  }
  std::shared_ptr<IClassConfigComponent> classConfig;
  if (m_item->TryGetComponent(classConfig)) {
    // A class item: a live character in its gear, or the class defaults.
    WeaponConfigReference weapon = gear.Weapon;
    // Weapon and utility are copied because missing ones are filled in below, while the caller's
    // gear stays unchanged.
    WeaponConfigReference utility = gear.Utility;
    const auto& assets = Settings::SimulationAssets::Configs();
    if (const auto* config = assets.Find<Simulation::ClassConfig>(classConfig->ClassConfig().Id)) {
      // Each slot falls back on its own: gear with a weapon but no utility keeps that weapon and
      // takes only the default utility. If the class config is not found, both stay as given.
      if (!weapon.IsValid())
        if (const auto* w = Utils::Extensions::ExtensionMethods::GetDefaultWeaponConfig(*config, assets))
          weapon.Id = w->Id;
      if (!utility.IsValid())
        if (const auto* u = Utils::Extensions::ExtensionMethods::GetDefaultUtilityConfig(*config, assets))
          utility.Id = u->Id;
    }
    // A class item cannot be shown without its scene, so this throws, unlike the other models,
    // which are just not drawn.
    if (!renderImage || !renderImage->SetRenderScene(m_modelTemplate))
      throw Zr::InvalidOperationException("The class preview " + m_modelTemplate + " has no render scene");
    m_renderScene = renderImage->CreateDynamicRenderScene();
    if (m_renderScene) {
      // The character must have its class, gear and colour before rendering starts. The scene is
      // null when there is no render scene service, and the view then goes on without one.
      m_renderScene->Initialize(classConfig->ClassConfig(), weapon, utility, gear.Hat, gear.Shoulders,
                                gear.Outfit, TeamColor());
      m_renderScene->StartRendering();
      if (m_highPriorityRenderScene) m_renderScene->SetHighPriority();
    }
  } else if (renderImage && renderImage->SetRenderScene(m_modelTemplate)) {
    renderImage->SetStaticRenderScene(m_modelTemplate, TeamColor());
  }
  // The flat image may still be active from an earlier currency item, so its object is switched
  // off.
  if (auto* image = m_image.Get()) image->GetGameObject().SetActive(false);
  SetShown(m_unknownItemElement.Get(), false);
}

void ItemUiView::OnEnable() {
  if (!m_item) return;
  const glm::vec4 color = TeamColor();
  const glm::vec4 d = color - m_lastTeamColor;
  // Compares squared length, so differences below about 0.00001 count as equal. One channel
  // changing by 0.1 gives 0.01 and passes on to the redraw.
  if (glm::dot(d, d) < 1e-10f) return;
  // A live scene is recoloured in place, whereas a static texture has the colour rendered in and
  // must be fetched again. The Enabled check skips a render image that UpdateItemView turned off
  // for a currency.
  if (m_renderScene) {
    m_renderScene->SetTeamColor(color);
  } else if (auto* renderImage = m_renderSceneImage.Get(); renderImage && renderImage->Enabled()) {
    renderImage->SetStaticRenderScene(m_modelTemplate, color);
  }
  m_lastTeamColor = color;
}

void ItemUiView::Reflect(Zr::ClassBuilder<ItemUiView>& c) {
  c.Name("ZibbleRaiders.UI.ItemUiView")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&ItemUiView::m_renderSceneImage>("m_renderSceneImage")
      .Field<&ItemUiView::m_image>("m_image")
      .Field<&ItemUiView::m_unknownItemElement>("m_unknownItemElement")
      .Field<&ItemUiView::m_highPriorityRenderScene>("m_highPriorityRenderScene")
      .Inject<&ItemUiView::m_teamColors>("m_teamColors")
      .Inject<&ItemUiView::m_zrUtility>("m_zrUtility");
}

}  // namespace ZibbleRaiders::UI
