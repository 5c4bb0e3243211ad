#pragma once
// How every screen shows an item: a rendered 3-D preview (a character wearing it, or a static
// rendering of its model), a currency picture, or a text that marks it as not presentable.
#include <memory>
#include <optional>
#include <string>

#include <glm/vec4.hpp>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Engine/Texture.h"
#include "Engine/UI/Graphic.h"
#include "ZibbleRaiders/Items/Client/Engine/IItem.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"

namespace ZibbleRaiders {
class ZrUtility;
}

namespace ZibbleRaiders::UI {

// What a character preview wears and holds; every field empty: the class defaults and no
// cosmetics.
struct CharacterGearConfig {
  WeaponConfigReference Weapon;
  WeaponConfigReference Utility;
  std::string Hat;
  std::string Shoulders;
  std::string Outfit;
};

// A live character preview: the render scene's character, dressed and coloured.
class ICharacterPreview {
 public:
  virtual ~ICharacterPreview() = default;
  virtual void Initialize(ClassConfigReference classConfig, WeaponConfigReference weapon,
                          WeaponConfigReference utility, const std::string& hat,
                          const std::string& shoulderPads, const std::string& outfit,
                          const glm::vec4& teamColor) = 0;
  virtual void SetTeamColor(const glm::vec4& teamColor) = 0;
  virtual void StartRendering() = 0;
  virtual void SetHighPriority() = 0;
  virtual void SetActive(bool active) = 0;
  // The transform the previewed model turns on (none: nothing to turn).
  virtual Zr::Engine::Transform* ModelRoot() const { return nullptr; }
  // The live scene's own object, below which its template's behaviours are found.
  virtual Zr::Engine::GameObject* SceneObject() const { return nullptr; }
};

// The render scenes as the screens see them; the presentation implements it. The pictures are
// textures the render backend made, which the image draws as they are.
class IRenderScenes {
 public:
  virtual ~IRenderScenes() = default;
  // False (with the error logged) for a template that is missing or has no render scene.
  virtual bool HasRenderScene(const std::string& renderSceneTemplate) = 0;
  virtual bool IsStatic(const std::string& renderSceneTemplate) = 0;
  // The cached rendering of the template for the team colour (none: no colour parameter).
  virtual std::shared_ptr<Zr::Engine::Texture> GetStaticTexture(
      const std::string& renderSceneTemplate, const std::optional<glm::vec4>& teamColor) = 0;
  // A live copy of the template in a free slot (its render texture in `texture`); none when
  // every slot is taken.
  virtual std::shared_ptr<ICharacterPreview> CreateDynamicRenderScene(
      const std::string& renderSceneTemplate, std::shared_ptr<Zr::Engine::Texture>& texture) = 0;
  static void Reflect(Zr::ClassBuilder<IRenderScenes>& c) {
    c.Name("ZibbleRaiders.UI.IRenderScenes").Interface();
  }
};

// Renders nothing: for a client without a renderer (every template counts as a static scene).
class NoRenderScenes final : public IRenderScenes {
 public:
  bool HasRenderScene(const std::string&) override { return true; }
  bool IsStatic(const std::string&) override { return true; }
  std::shared_ptr<Zr::Engine::Texture> GetStaticTexture(const std::string&,
                                                        const std::optional<glm::vec4>&) override {
    return nullptr;
  }
  std::shared_ptr<ICharacterPreview> CreateDynamicRenderScene(
      const std::string&, std::shared_ptr<Zr::Engine::Texture>&) override {
    return nullptr;
  }
};

// The picture element that shows a render scene's texture.
class UIRenderSceneImage final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_renderScene;  // the template, authored or set
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_image;

  // False (logged) for an empty template or one without a render scene.
  bool SetRenderScene(const std::string& renderSceneTemplate);
  void SetStaticRenderScene(const std::string& renderSceneTemplate,
                            const std::optional<glm::vec4>& teamColor);
  // The image's own live scene, made on first use and kept; none without render scenes.
  std::shared_ptr<ICharacterPreview> CreateDynamicRenderScene(const std::string& renderSceneTemplate);
  std::shared_ptr<ICharacterPreview> CreateDynamicRenderScene();
  const std::shared_ptr<ICharacterPreview>& DynamicRenderScene() const noexcept {
    return m_dynamicRenderScene;
  }
  // The texture shown now (none: nothing rendered).
  const std::shared_ptr<Zr::Engine::Texture>& Texture() const noexcept { return m_texture; }
  static void Reflect(Zr::ClassBuilder<UIRenderSceneImage>& c);

  std::shared_ptr<IRenderScenes> m_renderScenes;  // injected; none: nothing is rendered

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Show(std::shared_ptr<Zr::Engine::Texture> texture);
  std::shared_ptr<ICharacterPreview> m_dynamicRenderScene;
  std::shared_ptr<Zr::Engine::Texture> m_texture;
};

class ItemUiView final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<UIRenderSceneImage> m_renderSceneImage;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_image;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_unknownItemElement;
  bool m_highPriorityRenderScene = false;

  void UpdateItemView(const Items::Client::Engine::IItemPtr& item,
                      const std::optional<CharacterGearConfig>& characterGear = std::nullopt);
  const Items::Client::Engine::IItemPtr& Item() const noexcept { return m_item; }
  const std::shared_ptr<ICharacterPreview>& RenderScene() const noexcept { return m_renderScene; }
  static void Reflect(Zr::ClassBuilder<ItemUiView>& c);

  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;  // injected
  std::shared_ptr<ZrUtility> m_zrUtility;                      // injected

 protected:
  void OnEnable() override;

 private:
  glm::vec4 TeamColor() const;
  void PreviewModel(const CharacterGearConfig& gear);
  std::shared_ptr<ICharacterPreview> m_renderScene;
  std::string m_modelTemplate;
  Items::Client::Engine::IItemPtr m_item;
  glm::vec4 m_lastTeamColor{0.f};
};

}  // namespace ZibbleRaiders::UI
