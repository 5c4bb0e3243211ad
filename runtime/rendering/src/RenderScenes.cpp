/*
 * Draws small 3D scenes into textures for the UI. A UIRenderScene swaps the global lighting for
 * its own during one camera render, and both managers draw through it. UIRenderSceneManager
 * renders a template once and caches the texture by address and team colour.
 * UIDynamicRenderSceneUpdater keeps live scenes in a fixed set of slots and redraws them in turn
 * at a limited rate, with a separate timer for one high-priority scene. UIRenderScene_Character
 * builds the dressed character that such a scene can show.
 */
#include "ZibbleRaiders/Rendering/RenderScenes.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Engine/Animation.h"
#include "Engine/Assets.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Renderer.h"
#include "Engine/Shader.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Rendering/MaterialUtil.h"
#include "ZibbleRaiders/Simulation/Configs/CharacterConfigs.h"
#include "ZibbleRaiders/Simulation/Configs/CombatConfigs.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::UI {

namespace {

// Lets a caller supply its own draw function; an empty one is replaced by the engine's
// single-camera render.
RenderCamera OrEngine(RenderCamera render) {
  if (render) return render;
  return [](Zr::Engine::Camera& camera, Zr::Engine::RenderTexture& target) {
    Zr::Engine::Graphics::RenderSingleCamera(camera, &target);
  };
}

// Cuts off the fraction and keeps at least one pixel, as a texture can't have a zero or negative
// side: 127.9 gives 127, 0.4 gives 1 and -5 gives 1.
int Pixels(float size) { return std::max(1, static_cast<int>(size)); }

// Depth-first search that tests the root itself before its children, so with duplicate names the
// first one met in child order wins. Gives null if no name matches.
Zr::Engine::Transform* FindBone(Zr::Engine::Transform& root, std::string_view name) {
  if (root.GetGameObject().Name() == name) return &root;
  for (std::size_t i = 0; i < root.ChildCount(); ++i)
    if (auto* found = FindBone(root.GetChild(i), name)) return found;
  return nullptr;
}

// Steps the dynamic scenes once a frame, before the cameras draw.
class UIRenderSceneLoop final : public Zr::Engine::Behaviour {
 public:
  // Weak, so the loop object, which outlives level loads, doesn't keep the updater alive. Once the
  // updater is gone, LateUpdate does nothing.
  std::weak_ptr<UIDynamicRenderSceneUpdater> Updater;

 protected:
  void LateUpdate() override {
    if (auto updater = Updater.lock()) updater->Step(GetWorld().Time().DeltaTime);
  }
};

}  // namespace

void SetTeamColors(Zr::Engine::GameObject& root, const glm::vec4& teamColor) {
  const int id = Rendering::ShaderPropertyNameIds::TeamColor();
  for (auto* renderer : root.GetComponentsInChildren<Zr::Engine::Renderer>(true))
    Rendering::MaterialUtil::SetColor(*renderer, id, teamColor);
}

// --- UIRenderScene ------------------------------------------------------------------------------

void UIRenderScene::Awake() {
  // Camera and light stay off between pictures. RenderWithOwnLighting passes the camera to the
  // render function directly and turns the light on just for that call.
  if (auto* camera = m_camera.Get()) camera->SetEnabled(false);
  if (auto* light = m_mainLight.Get()) light->SetEnabled(false);
}

// Saves the global lighting, replaces it, renders and puts it back, so that the main view isn't
// lit by the preview's settings. Without a camera it returns at once and leaves the target
// untouched.
void UIRenderScene::RenderWithOwnLighting(
    Zr::Engine::RenderTexture& target,
    const std::function<void(Zr::Engine::Camera&, Zr::Engine::RenderTexture&)>& render) {
  auto* camera = Camera();
  if (!camera) return;
  auto& settings = Zr::Engine::RenderSettings::Active();
  const Zr::Engine::AmbientMode mode = settings.AmbientMode;
  const glm::vec4 ambient = settings.AmbientLight;
  Zr::Engine::Light* sun = settings.Sun.Get();
  Zr::Engine::Light* own = m_mainLight.Get();
  // Remembered before the sun is switched off, so that a sun that was already off stays off after
  // the restore.
  const bool sunOn = sun && sun->Enabled();
  const int ao = Rendering::ShaderPropertyNameIds::AOMultiplier();
  const float aoMultiplier = Zr::Engine::Shader::GetGlobalFloat(ao);
  settings.AmbientMode = Zr::Engine::AmbientMode::Flat;
  settings.AmbientLight = m_ambientLight;
  // A scene without its own light keeps the current sun and changes just the ambient light and the
  // AO multiplier.
  if (own) {
    if (sun && sun != own) sun->SetEnabled(false);
    own->SetEnabled(true);
    settings.Sun = own;
  }
  // A global value that other materials read as well, hence the saved copy that goes back in
  // restore.
  Zr::Engine::Shader::SetGlobalFloat(ao, 0.f);
  // Runs on both ways out. If render throws, the globals are put back before the exception travels
  // on; otherwise the rest of the game would keep the preview's lighting.
  auto restore = [&] {
    settings.AmbientMode = mode;
    settings.AmbientLight = ambient;
    if (own) {
      own->SetEnabled(false);
      if (sun && sun != own) sun->SetEnabled(sunOn);
      settings.Sun = sun;
    }
    Zr::Engine::Shader::SetGlobalFloat(ao, aoMultiplier);
  };
  try {
    render(*camera, target);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void UIRenderScene::Reflect(Zr::ClassBuilder<UIRenderScene>& c) {
  c.Name("ZibbleRaiders.UI.UIRenderScene")
      .Base<Zr::Engine::Behaviour>()
      .Field<&UIRenderScene::m_camera>("m_camera")
      .Field<&UIRenderScene::m_mainLight>("m_mainLight")
      .Field<&UIRenderScene::m_static>("m_static")
      .Field<&UIRenderScene::m_textureSize>("m_textureSize")
      .Field<&UIRenderScene::m_mipmaps>("m_mipmaps")
      .Field<&UIRenderScene::m_ambientLight>("m_ambientLight");
}

// --- character previews ------------------------------------------------------------------------

Zr::Engine::GameObject* UIRenderScene_Character::Make(const std::string& address,
                                                      Zr::Engine::Transform& parent) {
  // An empty address means nothing to wear and passes silently, while an address without an asset
  // is logged. Both give null, which leaves that slot empty.
  if (address.empty()) return nullptr;
  auto& world = GetWorld();
  if (!world.Assets().Exists(address)) {
    world.Log().Error(GetGameObject().Name() + " has no template " + address + " to wear");
    return nullptr;
  }
  auto& clone = world.Instantiate(*world.Assets().Load<Zr::Engine::Template>(address), &parent);
  // Clears the local offset and rotation so that the piece sits exactly on the bone it is parented
  // to.
  clone.GetTransform().SetLocalPosition(glm::vec3(0.f));
  clone.GetTransform().SetLocalRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
  return &clone;
}

// Rebuilds the character from nothing: the old pieces go, the body is made, then weapon, utility,
// pads and hat are hung on its bones. The body has to come first because the bones are looked up
// inside it.
void UIRenderScene_Character::Initialize(const Simulation::ClassConfig* classConfig,
                                         const Simulation::WeaponConfig* weapon,
                                         const Simulation::WeaponConfig* utility, const std::string& hat,
                                         const std::string& shoulderPads, const std::string& outfit,
                                         const glm::vec4& teamColor) {
  auto& world = GetWorld();
  for (auto* ref : {&m_model, &m_weapon, &m_utility, &m_hat, &m_shoulderPads}) {
    if (auto* old = ref->Get()) {
      // Gone from the picture now; the object itself goes at the end of the frame.
      old->SetActive(false);
      world.Destroy(*old);
    }
    *ref = nullptr;
  }
  Zr::Engine::Transform& root = *ModelRoot();
  // An outfit whose asset is missing falls back to the class's default outfit without an error.
  // With neither an outfit nor a class config, the address is empty, no model is made and the
  // pieces hang on the root.
  const bool ownOutfit = !outfit.empty() && world.Assets().Exists(outfit);
  m_model = Make(ownOutfit ? outfit : classConfig ? classConfig->DefaultOutfit : std::string(), root);
  Zr::Engine::Transform& body = m_model.Get() ? m_model.Get()->GetTransform() : root;
  // A body without the named bone still carries the piece, at the body's own origin.
  auto bone = [&](std::string_view name) -> Zr::Engine::Transform& {
    auto* found = FindBone(body, name);
    return found ? *found : body;
  };
  if (weapon) m_weapon = Make(weapon->ModelTemplate, bone("Hand.R"));
  if (utility) {
    // Stashed on the back.
    m_utility = Make(utility->ModelTemplate, bone("Chest"));
    if (auto* u = m_utility.Get()) {
      // Make has just zeroed the local pose, so these values are the full offset from the chest
      // bone. The Euler angles are turned into radians: a quarter turn about z.
      u->GetTransform().SetLocalPosition({0.f, 0.15f, -0.2f});
      u->GetTransform().SetLocalRotation(glm::quat(glm::radians(glm::vec3(0.f, 0.f, 90.f))));
    }
  }
  m_shoulderPads = Make(shoulderPads, bone("Chest"));
  m_hat = Make(hat, bone("Head"));
  // Comes after the last piece is attached, since the colour is given to the renderers found under
  // the root at this moment.
  SetTeamColor(teamColor);
  // A zero-length update applies the pose now without moving time forward, so a picture taken in
  // this same frame shows it.
  if (auto* model = m_model.Get())
    if (auto* animator = model->GetComponentInChildren<Zr::Engine::Animator>()) animator->Update(0.f);
}

void UIRenderScene_Character::SetTeamColor(const glm::vec4& teamColor) {
  if (auto* root = ModelRoot()) SetTeamColors(root->GetGameObject(), teamColor);
}

void UIRenderScene_Character::PlaySelectedAnimation(bool selected) {
  if (auto* model = m_model.Get())
    if (auto* animator = model->GetComponentInChildren<Zr::Engine::Animator>())
      animator->SetBool("Selected", selected);
}

void UIRenderScene_Character::Reflect(Zr::ClassBuilder<UIRenderScene_Character>& c) {
  c.Name("ZibbleRaiders.UI.UIRenderScene_Character")
      .Base<Zr::Engine::Behaviour>()
      .Field<&UIRenderScene_Character::m_modelRoot>("m_modelRoot");
}

// Compares squared distance, so colours closer than 0.00001 count as equal and float noise doesn't
// cause a second render. One channel off by 1/255 gives about 0.000015, far above the limit, and
// counts as different.
bool RenderSceneParams_TeamColor::Equals(const RenderSceneParams_TeamColor& other) const {
  const glm::vec4 d = TeamColor - other.TeamColor;
  return glm::dot(d, d) < 1e-10f;
}

// --- static scenes ------------------------------------------------------------------------------

UIRenderSceneManager::UIRenderSceneManager(Zr::Engine::World& world, RenderCamera render)
    : m_world(world), m_render(OrEngine(std::move(render))) {}

// Linear search through the pictures made so far. The key is the address with the parameters; the
// template isn't compared, so one address must stand for one template.
std::shared_ptr<Zr::Engine::Texture2D> UIRenderSceneManager::GetStaticTexture(
    const std::string& address, const Zr::Engine::Template& renderSceneTemplate,
    const std::optional<RenderSceneParams_TeamColor>& parameters) {
  for (const auto& instance : m_instances) {
    if (instance.TemplateId != address) continue;
    // A request without a colour must not get a tinted picture, nor the other way round. Past this
    // test both sides have parameters or neither does, which makes the dereference below valid.
    if (instance.Parameters.has_value() != parameters.has_value()) continue;
    if (!parameters || instance.Parameters->Equals(*parameters)) return instance.GeneratedTexture;
  }
  // Stored only after Generate returns. If it throws, no entry is left behind and the next request
  // tries again.
  auto texture = Generate(address, renderSceneTemplate, parameters);
  m_instances.push_back({address, parameters, texture});
  return texture;
}

std::shared_ptr<Zr::Engine::Texture2D> UIRenderSceneManager::Generate(
    const std::string& address, const Zr::Engine::Template& tmpl,
    const std::optional<RenderSceneParams_TeamColor>& parameters) {
  // Stands at y = -1000, far from the dynamic scenes at y = +1000, so the two kinds don't get into
  // each other's pictures.
  auto& clone = m_world.Instantiate(tmpl, glm::vec3(0.f, -1000.f, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
  auto* scene = clone.GetComponent<UIRenderScene>();
  // The clone is already in the world, so it has to be destroyed before the throw.
  if (!scene || !scene->Camera()) {
    m_world.Destroy(clone);
    throw Zr::InvalidOperationException(address + " has no UIRenderScene component");
  }
  if (parameters) SetTeamColors(clone, parameters->TeamColor);
  const int width = Pixels(scene->TextureSize().x), height = Pixels(scene->TextureSize().y);
  Zr::Engine::RenderTexture target(width, height, 24, 4);
  scene->RenderWithOwnLighting(target, m_render);
  auto texture = std::make_shared<Zr::Engine::Texture2D>(width, height, Zr::Engine::TextureFormat::RGBA32,
                                                         scene->m_mipmaps);
  // The picture has to be copied out before the render target is released.
  Zr::Engine::Graphics::CopyTexture(target, *texture);
  texture->SetName(address + "_StaticTexture");
  texture->SetWrapMode(Zr::Engine::TextureWrapMode::Clamp);
  target.Release();
  texture->Apply(scene->m_mipmaps, true);
  // Out of every picture now; the object itself goes at the end of the frame.
  clone.SetActive(false);
  m_world.Destroy(clone);
  return texture;
}

// --- dynamic scenes -----------------------------------------------------------------------------

void UIDynamicRenderScene::Reflect(Zr::ClassBuilder<UIDynamicRenderScene>& c) {
  c.Name("ZibbleRaiders.UI.UIDynamicRenderScene").Base<Zr::Engine::Behaviour>();
}

UIDynamicRenderSceneUpdater::UIDynamicRenderSceneUpdater(Zr::Engine::World& world, RenderCamera render)
    : m_world(world), m_render(OrEngine(std::move(render))) {}

// A slot counts as free when its reference gives null, so destroying a scene frees its slot
// without a separate call. Gives -1 when they are all taken.
int UIDynamicRenderSceneUpdater::GetFreeSlot() const {
  for (int i = 0; i < SlotCount; ++i)
    if (!m_slots[static_cast<std::size_t>(i)].Get()) return i;
  return -1;
}

// Places a new scene in a free slot and gives it a render texture. It isn't drawn until
// StartRendering or SetHighPriority hands it to Step. With no slot left it throws before anything
// is created.
UIDynamicRenderScene& UIDynamicRenderSceneUpdater::CreateDynamicRenderScene(
    const Zr::Engine::Template& renderSceneTemplate) {
  const int slot = GetFreeSlot();
  if (slot < 0) throw Zr::InvalidOperationException("Too many renderscenes");
  // The slot sets the place, which keeps neighbours 10 units apart: slot 3 stands at x = 30, y =
  // 1000.
  auto& clone =
      m_world.Instantiate(renderSceneTemplate, glm::vec3(10.f * static_cast<float>(slot), 1000.f, 0.f),
                          glm::quat(1.f, 0.f, 0.f, 0.f));
  auto& dynamic = clone.AddComponent<UIDynamicRenderScene>();
  dynamic.m_slot = slot;
  dynamic.m_renderScene = clone.GetComponent<UIRenderScene>();
  // A template without a UIRenderScene still gets a 256 by 256 texture, though RenderDynamic has
  // nothing to draw into it.
  const glm::vec2 size =
      dynamic.m_renderScene.Get() ? dynamic.m_renderScene.Get()->TextureSize() : glm::vec2(256.f);
  dynamic.m_renderTexture =
      std::make_shared<Zr::Engine::RenderTexture>(Pixels(size.x), Pixels(size.y), 24, 1);
  dynamic.m_renderTexture->SetName(clone.Name() + "_RenderTexture");
  dynamic.m_renderTexture->SetWrapMode(Zr::Engine::TextureWrapMode::Clamp);
  m_slots[static_cast<std::size_t>(slot)] = &dynamic;
  return dynamic;
}

void UIDynamicRenderSceneUpdater::StartRendering(UIDynamicRenderScene& scene) {
  scene.m_renderingStarted = true;
  // A scene listed twice would get two turns in the rotation, so a repeated start doesn't add it
  // again.
  const bool present = std::any_of(m_dynamicInstances.begin(), m_dynamicInstances.end(),
                                   [&](const auto& ref) { return ref.Get() == &scene; });
  if (!present) m_dynamicInstances.emplace_back(&scene);
}

// Also clears out references to scenes that have been destroyed meanwhile.
void UIDynamicRenderSceneUpdater::StopRendering(UIDynamicRenderScene& scene) {
  std::erase_if(m_dynamicInstances, [&](const auto& ref) { return ref.Get() == &scene || !ref.Get(); });
}

// Step draws this scene on its own timer, whether or not it is in the rotation. Setting another
// scene replaces it.
void UIDynamicRenderSceneUpdater::SetHighPriority(UIDynamicRenderScene& scene) {
  m_highPriorityScene = &scene;
}

void UIDynamicRenderSceneUpdater::RenderDynamic(UIDynamicRenderScene& scene) {
  if (auto* renderScene = scene.m_renderScene.Get();
      renderScene && renderScene->Camera() && scene.m_renderTexture)
    renderScene->RenderWithOwnLighting(*scene.m_renderTexture, m_render);
  // Set even if there was no camera or texture to draw with; otherwise the first-frame loop in
  // Step would try such a scene again every frame.
  scene.m_isRendered = true;
  ++scene.m_renderCount;
}

void UIDynamicRenderSceneUpdater::RunEveryFrame(const std::shared_ptr<UIDynamicRenderSceneUpdater>& updater) {
  auto& object = updater->m_world.CreateGameObject("UIRenderScenes");
  updater->m_world.DontDestroyOnLoad(object);
  object.AddComponent<UIRenderSceneLoop>().Updater = updater;
}

// Draws at most one high-priority and one rotating scene per call, plus those not drawn yet. The
// rotation shares one timer, so with four scenes each gets a turn every fourth interval.
void UIDynamicRenderSceneUpdater::Step(float deltaTime) {
  // Dead references go first, because the rotation below uses its entry without a null check.
  std::erase_if(m_dynamicInstances, [](const auto& ref) { return !ref.Get(); });
  // Keeps the remainder so that the average rate holds, but drops a backlog after a long frame. At
  // 1.3 intervals it draws and keeps 0.3; at 2.5 the remaining 1.5 is over one interval and
  // becomes 0.
  auto due = [](float& accumulator, float dt) {
    accumulator += dt;
    if (accumulator <= RenderInterval) return false;
    accumulator -= RenderInterval;
    if (accumulator > RenderInterval) accumulator = 0;
    return true;
  };
  UIDynamicRenderScene* high = m_highPriorityScene.Get();
  if (high && due(m_highPriorityTimeAccumulator, deltaTime)) RenderDynamic(*high);
  // The timer is asked first, so it also runs while the list is empty.
  if (due(m_lowPriorityTimeAccumulator, deltaTime) && !m_dynamicInstances.empty()) {
    // The list may have shrunk since the last turn, so the index is checked before use.
    if (m_renderIterator >= m_dynamicInstances.size()) m_renderIterator = 0;
    UIDynamicRenderScene* scene = m_dynamicInstances[m_renderIterator].Get();
    // The high-priority scene has its own timer. Its turn here passes without a draw.
    if (scene != high) RenderDynamic(*scene);
    ++m_renderIterator;
  }
  // A new preview shows from its first frame.
  for (auto& ref : m_dynamicInstances)
    if (auto* scene = ref.Get(); scene && !scene->m_isRendered) RenderDynamic(*scene);
}

}  // namespace ZibbleRaiders::UI
