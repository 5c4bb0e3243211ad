/*
 * Tints two groups of UI images with the background and effect colors of a rarity. The colors come
 * from injected rarity settings, so injection has to happen before SetColors is called. Each image
 * keeps its own alpha.
 */
#include "ZibbleRaiders/Items/Client/Engine/Settings/RarityColoredElements.h"

#include "Zr/Exceptions.h"

namespace ZibbleRaiders::Items::Settings {

namespace {
void Paint(const std::vector<Zr::Engine::Ref<Zr::Engine::UI::Image>>& images, Color color) {
  for (const auto& image : images) {
    Zr::Engine::UI::Image* target = image.Get();
    // An empty reference is skipped, and the remaining images are still painted.
    if (!target) continue;
    // The color is a by-value copy whose alpha is replaced for each image, so nothing carries over
    // to the next. Opaque red on an image with alpha 0.3 becomes red at 0.3.
    color.a = target->Color().a;
    target->SetColor(color);
  }
}
}  // namespace

void RarityColoredElements::SetColors(ItemRarity rarity) {
  if (!m_rarityColors)
    throw Zr::InvalidOperationException("RarityColoredElements has no rarity settings; it was not injected");
  Paint(m_backgroundColorImages, m_rarityColors->GetBackgroundColor(rarity));
  Paint(m_vfxColorImages, m_rarityColors->GetVfxColor(rarity));
}

void RarityColoredElements::Reflect(Zr::ClassBuilder<RarityColoredElements>& c) {
  c.Name("RarityColoredElements")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&RarityColoredElements::m_backgroundColorImages>("m_backgroundColorImages")
      .Field<&RarityColoredElements::m_vfxColorImages>("m_vfxColorImages")
      .Inject<&RarityColoredElements::m_rarityColors>("m_rarityColors")
      .Method<&RarityColoredElements::SetColors>("SetColors");
}

}  // namespace ZibbleRaiders::Items::Settings
