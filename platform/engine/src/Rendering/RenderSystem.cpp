/*
 * Gathers what a camera has to draw into one CameraRenderList and hands it to the render backend.
 * RenderFrame runs as a frame hook of the world: it prepares the renderers, renders the cameras by
 * depth, then the canvases, and empties the queue of direct draws. RenderCamera wraps one camera
 * in its callbacks, and Collect in between does lighting, shadow fit, culling, decals, pipeline
 * passes and sorting. Pipeline asset, backend and callbacks are process-wide, while the lists of
 * active objects belong to a RenderSystem. Draw items point at meshes, materials and property
 * sheets owned elsewhere, which must stay alive and in place until the backend returns.
 */
#include "Engine/RenderSystem.h"

#include "Engine/ActiveList.h"
#include "Engine/Camera.h"
#include "Engine/CanvasDraw.h"
#include "Engine/DecalProjector.h"
#include "Engine/Layers.h"
#include "Engine/Light.h"
#include "Engine/Renderer.h"
#include "Engine/Texture.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

#include <Zr/Exceptions.h>
#include <Zr/ReflectionJson.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace Zr::Engine {

namespace {

// Set while a system renders and put back afterwards, so a nested render of another world sees its
// own system and the outer one gets its own back.
RenderSystem* g_current = nullptr;
// The system that last started a RenderFrame. Current() falls back to it between frames; a camera
// rendered on its own does not change it.
RenderSystem* g_last = nullptr;

// Six planes whose normals point inwards, in the space the matrix maps from: world space when
// built from projection * view.
struct Frustum {
  std::array<glm::vec4, 6> Planes;
  explicit Frustum(const glm::mat4& m) {
    // Rows of the view-projection matrix (Gribb and Hartmann).
    auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
              row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    // Unit normals turn the plane equation into a distance in world units. The lower limit avoids
    // dividing by zero when the matrix yields a plane without a normal.
    for (auto& p : Planes) p /= std::max(glm::length(glm::vec3(p)), 1e-20f);
  }
  // Rejects a box only when it lies wholly behind one plane, so a box near a corner of the volume
  // may pass although it is outside. With normal (1, 0, 0) and extents (1, 2, 3) the box reaches 1
  // along the normal, and is dropped once its centre is more than 1 behind the plane.
  bool Intersects(const Bounds& b) const {
    for (auto& p : Planes) {
      const glm::vec3 n(p);
      const float r = glm::dot(glm::abs(n), b.Extents);
      if (glm::dot(n, b.Center) + p.w < -r) return false;
    }
    return true;
  }
};

glm::mat4 ProjectionFor(const Camera& cam, int width, int height, bool ownPixels) {
  // The camera's own matrix fits its own target. For another target the aspect is worked out from
  // that size instead, so the picture is not stretched.
  if (ownPixels) return cam.ProjectionMatrix();
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float n = cam.NearClipPlane(), f = cam.FarClipPlane();
  if (cam.Orthographic()) {
    // The orthographic size is half the height: size 5 on a 1024 x 512 target spans -10 to 10
    // across and -5 to 5 up.
    const float h = cam.OrthographicSize();
    return glm::ortho(-h * aspect, h * aspect, -h, h, n, f);
  }
  return glm::perspective(glm::radians(cam.FieldOfView()), aspect, n, f);
}

// Light-space box around the camera's view out to the shadow distance: a sphere around that
// slice of the frustum (so the box does not swim as the camera turns), its centre snapped to
// whole shadow-map texels (so edges do not crawl as it moves), reaching back towards the light
// far enough to take casters that stand outside the view.
constexpr float kShadowMapSize = static_cast<float>(ShadowState::MapSize);
// World units added to the box on the light's side. Casters further out than this are cut off and
// throw no shadow into the view.
constexpr float kCasterReach = 60.0f;

// Expects lightDir to be normalised, since it is scaled by a length below; Collect does that
// before the call.
void FitShadow(const glm::mat4& view, const glm::mat4& projection, float distance, const glm::vec3& lightDir,
               ShadowState& out) {
  // The view's corners from the near plane out to the shadow distance.
  const glm::vec4 farClip = projection * glm::vec4(0.0f, 0.0f, -distance, 1.0f);
  // The depth of a point straight ahead at the shadow distance. The clamp keeps a distance beyond
  // the far plane from reaching past the view.
  const float farNdc = std::clamp(farClip.z / farClip.w, -1.0f, 1.0f);
  const glm::mat4 inv = glm::inverse(projection * view);
  glm::vec3 corners[8];
  int k = 0;
  for (float z : {-1.0f, farNdc})
    for (float y : {-1.0f, 1.0f})
      for (float x : {-1.0f, 1.0f}) {
        const glm::vec4 p = inv * glm::vec4(x, y, z, 1.0f);
        // Undoing a perspective projection leaves w different from 1, so the division is what
        // gives the world position.
        corners[k++] = glm::vec3(p) / p.w;
      }
  glm::vec3 center(0.0f);
  for (auto& c : corners) center += c;
  center /= 8.0f;
  float radius = 0.0f;
  for (auto& c : corners) radius = std::max(radius, glm::length(c - center));
  // Rounded up to sixteenths, so that small float differences from frame to frame do not change
  // the texel size: 10.03 becomes 10.0625. The minimum of 0.5 keeps the box from collapsing to
  // nothing.
  radius = std::max(std::ceil(radius * 16.0f) / 16.0f, 0.5f);
  // lookAt needs an up vector that is not parallel to the view direction, so a light shining
  // almost straight up or down takes Z instead of Y.
  const glm::vec3 up =
      std::abs(lightDir.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  // Placed at the origin, this view only rotates. The texel grid is therefore fixed in the world
  // and does not travel with the camera, which the snapping depends on.
  glm::mat4 lightView = glm::lookAtRH(glm::vec3(0.0f), lightDir, up);
  glm::vec3 ls = glm::vec3(lightView * glm::vec4(center, 1.0f));
  const float texel = 2.0f * radius / kShadowMapSize;
  // Floor rather than truncation keeps the steps even across zero: with texels of 0.25, 3.1 goes
  // to 3.0 and -0.1 to -0.25.
  ls.x = std::floor(ls.x / texel) * texel;
  ls.y = std::floor(ls.y / texel) * texel;
  center = glm::vec3(glm::inverse(lightView) * glm::vec4(ls, 1.0f));
  const glm::vec3 from = center - lightDir * (radius + kCasterReach);
  out.LightView = glm::lookAtRH(from, center, up);
  // Depth starts at the eye and ends one radius behind the centre. For a radius of 10 the eye
  // stands 70 before the centre and the far plane is at 80, which is 10 past it.
  out.LightProjection = glm::orthoRH_NO(-radius, radius, -radius, radius, 0.0f, 2.0f * radius + kCasterReach);
}

// Boxes that merely touch count as overlapping.
bool Intersect(const Bounds& a, const Bounds& b) {
  const glm::vec3 d = glm::abs(a.Center - b.Center);
  const glm::vec3 r = a.Extents + b.Extents;
  return d.x <= r.x && d.y <= r.y && d.z <= r.z;
}

float DistanceTo(const glm::mat4& model, const glm::vec3& camera) {
  return glm::length(glm::vec3(model[3]) - camera);
}

}  // namespace

// --- collecting ------------------------------------------------------------------------------------

void RenderCollector::Add(const Mesh& mesh, int subMesh, const Material& material, const glm::mat4& model,
                          const PropertySheet* block, bool twoSided) {
  DrawItem item;
  item.MeshData = &mesh;
  item.SubMesh = subMesh;
  item.MaterialData = &material;
  item.Model = model;
  item.Block = block;
  item.TwoSided = twoSided;
  // An index past the last sub-mesh gets default bounds here but is still added, so callers check
  // the range first if they want such draws dropped.
  Bounds b = mesh.SubMeshCount() > subMesh ? mesh.GetSubMeshBounds(subMesh).Transformed(model) : Bounds{};
  // Measured to the centre of the sub-mesh's world bounds rather than to the object's pivot;
  // Collect sorts by this value.
  item.Distance = glm::length(b.Center - m_list.Position);
  m_items.push_back(item);
}

void RenderCollector::AddSkinned(const Mesh& mesh, int subMesh, const Material& material,
                                 const std::vector<glm::mat4>& skin, const PropertySheet* block) {
  DrawItem item;
  item.MeshData = &mesh;
  item.SubMesh = subMesh;
  item.MaterialData = &material;
  item.Block = block;
  // Taken before the insert. Collectors working on the same list share one palette that grows at
  // its end, so offsets handed out earlier stay right: with 20 matrices present, 5 new ones get
  // offset 20 and count 5.
  item.SkinOffset = static_cast<std::uint32_t>(m_list.SkinPalette.size());
  item.SkinCount = static_cast<std::uint32_t>(skin.size());
  m_list.SkinPalette.insert(m_list.SkinPalette.end(), skin.begin(), skin.end());
  // Bone 0 stands in for the whole mesh: the distance is to where its skin matrix puts the mesh
  // origin.
  item.Distance = skin.empty() ? 0.0f : DistanceTo(skin[0], m_list.Position);
  m_items.push_back(item);
}

// Sets no mesh and no matrix, so code reading the items must not assume that a mesh is there.
void RenderCollector::AddFullScreen(const Material& material) {
  DrawItem item;
  item.MaterialData = &material;
  item.TwoSided = true;
  m_items.push_back(item);
}

// Goes through the renderer's own CollectDraw, so skinning and the property block still apply
// while the pass's material replaces the renderer's.
void RenderContext::DrawRenderer(Renderer& renderer, const Material& material, int subMesh) {
  renderer.CollectDraw(m_collector, m_view, subMesh, material);
}

// The block's sheet is passed on by pointer, so the block has to stay alive until the camera's
// list has been drawn.
void RenderContext::DrawMesh(const Mesh& mesh, const glm::mat4& matrix, const Material& material, int subMesh,
                             const MaterialPropertyBlock* block) {
  m_collector.Add(mesh, subMesh, material, matrix, block ? &block->Sheet() : nullptr);
}

void RenderContext::DrawFullScreen(const Material& material) { m_collector.AddFullScreen(material); }

// --- pipeline asset and manager ---------------------------------------------------------------

namespace {
// Shared by all worlds in the process. The pipeline is kept alive here, whereas the backend is a
// plain pointer that its setter must keep valid.
struct PipelineState {
  std::shared_ptr<RenderPipelineAsset> Pipeline;
  NullRenderBackend Null;
  IRenderBackend* Backend = nullptr;
  Zr::MulticastDelegate<void()> BeginFrame, EndFrame;
  Zr::MulticastDelegate<void(Camera&)> BeginCamera, EndCamera;
};
// A local static is built on first use, so callers in other static initialisers find it ready.
PipelineState& State() {
  static PipelineState s;
  return s;
}
}  // namespace

Zr::MulticastDelegate<void()>& RenderPipelineManager::BeginFrameRendering() { return State().BeginFrame; }
Zr::MulticastDelegate<void()>& RenderPipelineManager::EndFrameRendering() { return State().EndFrame; }
Zr::MulticastDelegate<void(Camera&)>& RenderPipelineManager::BeginCameraRendering() {
  return State().BeginCamera;
}
Zr::MulticastDelegate<void(Camera&)>& RenderPipelineManager::EndCameraRendering() {
  return State().EndCamera;
}

void RenderPipelineManager::SetPipeline(std::shared_ptr<RenderPipelineAsset> pipeline) {
  auto& s = State();
  // Setting the same asset again must not dispose and recreate its features.
  if (s.Pipeline == pipeline) return;
  // The old features are disposed while their asset is still the current one, and the new ones are
  // created after the switch, so Pipeline() agrees with the feature being called in both cases.
  if (s.Pipeline)
    for (auto& r : s.Pipeline->Renderers())
      for (auto& f : r.Features) f->Dispose();
  s.Pipeline = std::move(pipeline);
  if (s.Pipeline)
    for (auto& r : s.Pipeline->Renderers())
      for (auto& f : r.Features) f->Create();
}

// Borrowed: the asset may go away with the next SetPipeline unless the caller holds its own
// reference.
RenderPipelineAsset* RenderPipelineManager::Pipeline() noexcept { return State().Pipeline.get(); }

void RenderPipelineManager::SetBackend(IRenderBackend* backend) noexcept { State().Backend = backend; }

// Falls back to the null backend when none is set, so callers need no check. Passing nullptr to
// SetBackend returns to it.
IRenderBackend& RenderPipelineManager::Backend() noexcept {
  auto& s = State();
  return s.Backend ? *s.Backend : static_cast<IRenderBackend&>(s.Null);
}

void RenderPipelineAsset::SetShadowDistance(float distance) {
  // Zero is allowed and turns shadows off in Collect. NaN has to be refused explicitly, because it
  // would pass the comparison with zero.
  if (!std::isfinite(distance) || distance < 0.0f)
    throw Zr::ArgumentOutOfRangeException(fmt::format("Shadow distance {0} is not a distance", distance));
  m_shadowDistance = distance;
}

void RenderPipelineAsset::SetRenderScale(float scale) {
  if (!std::isfinite(scale)) throw Zr::ArgumentOutOfRangeException("The render scale is not a number");
  // Finite values out of range are pulled in rather than refused: 3 becomes 2, and 0 becomes 0.1.
  m_renderScale = std::clamp(scale, 0.1f, 2.0f);
}

// With duplicate names the first one wins; -1 means there is none.
int RenderPipelineAsset::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < m_renderers.size(); ++i)
    if (m_renderers[i].Name == name) return static_cast<int>(i);
  return -1;
}

// Builds the asset without creating its features; SetPipeline calls Create on them once the asset
// is in use. Content rejected by the checks below raises a FormatException that names the address.
std::shared_ptr<RenderPipelineAsset> RenderPipelineAsset::FromText(const std::string& text,
                                                                   const std::string& address) {
  using json = nlohmann::json;
  // Does not return. The code after each call relies on that and goes on as if the check had
  // passed.
  auto bad = [&](const std::string& what) -> void {
    throw Zr::FormatException(fmt::format("Render pipeline '{0}': {1}", address, what));
  };
  // With exceptions turned off, broken text gives a discarded value, which the next check reports
  // together with a wrong structure.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("renderers") || !j["renderers"].is_array())
    bad("needs a \"renderers\" array");
  auto asset = std::make_shared<RenderPipelineAsset>();
  // A missing key keeps the asset's default, but a key with the wrong type is an error.
  auto number = [&](const char* key, float fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number()) bad(fmt::format("\"{0}\" must be a number", key));
    return it->get<float>();
  };
  try {
    // The setters hold the range rules; their exception is turned into a format error so that the
    // message names the asset.
    asset->SetShadowDistance(number("shadowDistance", asset->ShadowDistance()));
    asset->SetRenderScale(number("renderScale", asset->RenderScale()));
  } catch (const Zr::ArgumentOutOfRangeException& e) {
    bad(e.Message());
  }
  if (auto it = j.find("supportsCameraDepthTexture"); it != j.end()) {
    if (!it->is_boolean()) bad("\"supportsCameraDepthTexture\" must be true or false");
    asset->SetSupportsCameraDepthTexture(it->get<bool>());
  }
  for (auto& r : j["renderers"]) {
    if (!r.is_object()) bad("a renderer is an object");
    RendererData data;
    data.Name = r.value("name", std::string());
    if (auto fs = r.find("features"); fs != r.end()) {
      if (!fs->is_array()) bad("\"features\" must be an array");
      for (auto& f : *fs) {
        if (!f.is_object() || !f.contains("type") || !f["type"].is_string())
          bad("a feature needs a \"type\"");
        const auto name = f["type"].get<std::string>();
        Zr::TypeId type = Zr::Registry::Instance().FindType(name);
        // The type name comes from data, so it must be a concrete class derived from
        // ScriptableRendererFeature with a constructor that takes no arguments. Otherwise the
        // creation and the cast below would not hold.
        if (!type || !type->IsClass() || !Zr::TypeOf<ScriptableRendererFeature>()->IsAssignableFrom(type) ||
            type->IsAbstract() || !type->Constructor() || !type->Constructor()->Parameters.empty())
          bad(fmt::format("'{0}' is not a renderer feature that can be created", name));
        Zr::ObjectPtr created(type->CreateDefault(), type);
        if (auto fields = f.find("fields"); fields != f.end()) {
          try {
            Zr::Json::Overwrite(type, created.Get(), *fields);
          } catch (const Zr::Exception& e) {
            bad(fmt::format("feature '{0}': {1}", name, e.Message()));
          }
        }
        auto feature = created.As<ScriptableRendererFeature>();
        // Set after the reflected fields, so the entry's own "name" and "active" have the last
        // word. Without them the feature takes its type name and is active.
        feature->SetFeatureName(f.value("name", name));
        feature->SetActive(f.value("active", true));
        data.Features.push_back(std::move(feature));
      }
    }
    asset->m_renderers.push_back(std::move(data));
  }
  return asset;
}

// --- direct draws --------------------------------------------------------------------------

RenderSystem* RenderSystem::Current() noexcept { return g_current ? g_current : g_last; }

void Graphics::RenderMesh(const RenderParams& params, std::shared_ptr<Mesh> mesh, int subMesh,
                          const glm::mat4& matrix) {
  if (!mesh) throw Zr::ArgumentNullException("mesh");
  if (!params.MaterialData) throw Zr::ArgumentNullException("material");
  // A camera that belongs to a world decides the system. Otherwise the draw goes to the one
  // rendering now, or the last one that rendered a frame.
  RenderSystem* rs = params.TargetCamera && params.TargetCamera->IsAttached()
                         ? &params.TargetCamera->GetWorld().Subsystem<RenderSystem>()
                         : RenderSystem::Current();
  if (!rs) throw Zr::InvalidOperationException("RenderMesh without a camera before anything rendered");
  RenderSystem::DirectDraw d;
  d.Params = params;
  // The draw waits in the queue after this call returns, so it keeps the block's values and not
  // the caller's pointer, whose block may be changed or gone by then.
  d.Params.Block = nullptr;
  if (params.Block) d.Block = *params.Block;
  d.MeshData = std::move(mesh);
  // Not checked here; Collect skips a sub-mesh index that is out of range.
  d.SubMesh = subMesh;
  d.Matrix = matrix;
  rs->QueueDirect(std::move(d));
}

// Renders at once instead of waiting for the frame. Direct draws already queued are included and
// stay queued. Without a target the camera's own texture is used, and if that is null too, the
// screen size applies.
void Graphics::RenderSingleCamera(Camera& camera, RenderTexture* target) {
  if (!camera.IsAttached()) throw Zr::InvalidOperationException("The camera belongs to no object");
  camera.GetWorld().Subsystem<RenderSystem>().RenderCamera(camera,
                                                           target ? target : camera.TargetTexture().get());
}

// Copies pixel for pixel without scaling, hence the equal sizes.
void Graphics::CopyTexture(RenderTexture& source, Texture2D& destination) {
  if (source.Width() != destination.Width() || source.Height() != destination.Height())
    throw Zr::ArgumentException(fmt::format("Copying a {0} x {1} texture into a {2} x {3} one",
                                            source.Width(), source.Height(), destination.Width(),
                                            destination.Height()));
  if (destination.Format() != TextureFormat::RGBA32)
    throw Zr::ArgumentException("The copy needs an RGBA texture");
  RenderPipelineManager::Backend().CopyTexture(source, destination);
}

// --- the render system ------------------------------------------------------------------------

struct RenderSystem::Lists {
  // What the Add and Remove calls below maintain. Collect, ActiveLight and RenderFrame see an
  // object only while it is registered here.
  ActiveList<Renderer> Renderers;
  ActiveList<Camera> Cameras;
  ActiveList<Light> Lights;
  ActiveList<DecalProjector> Decals;
};

RenderSystem::RenderSystem(World& world) : m_world(world), m_lists(std::make_unique<Lists>()) {
  // The hook captures this, so the world must not run its render phase after the system is
  // destroyed.
  world.AddFrameHook(FramePhase::Render, [this] { RenderFrame(); });
}

RenderSystem::~RenderSystem() {
  // Current() hands out these pointers, so neither may still name a destroyed system.
  if (g_last == this) g_last = nullptr;
  if (g_current == this) g_current = nullptr;
}

void RenderSystem::Add(Renderer& r) { m_lists->Renderers.Add(r); }
void RenderSystem::Remove(Renderer& r) { m_lists->Renderers.Remove(r); }
void RenderSystem::Add(Camera& c) { m_lists->Cameras.Add(c); }
void RenderSystem::Remove(Camera& c) { m_lists->Cameras.Remove(c); }
void RenderSystem::Add(Light& l) { m_lists->Lights.Add(l); }
void RenderSystem::Remove(Light& l) { m_lists->Lights.Remove(l); }
void RenderSystem::Add(DecalProjector& d) { m_lists->Decals.Add(d); }
void RenderSystem::Remove(DecalProjector& d) { m_lists->Decals.Remove(d); }
const std::vector<Renderer*>& RenderSystem::Renderers() const noexcept { return m_lists->Renderers.Items(); }
const std::vector<Camera*>& RenderSystem::Cameras() const noexcept { return m_lists->Cameras.Items(); }

void RenderSystem::QueueDirect(DirectDraw draw) { m_direct.push_back(std::move(draw)); }

Light* RenderSystem::ActiveLight() const {
  auto& sun = RenderSettings::Active().Sun;
  // A sun that is set but switched off means no light at all; it does not fall through to the
  // brightest one.
  if (sun.Get()) return sun->IsActiveAndEnabled() ? sun.Get() : nullptr;
  Light* best = nullptr;
  // The strict comparison lets the first of equally bright lights win: intensities 1, 2, 2 pick
  // the second.
  for (auto* l : m_lists->Lights.Items())
    if (!best || l->Intensity() > best->Intensity()) best = l;
  return best;
}

void RenderSystem::RenderFrame() {
  // Starts a new round of visibility. Renderers marked with the old number no longer count as
  // visible until a camera marks them again.
  ++m_serial;
  RenderSystem* previous = g_current;
  g_current = g_last = this;
  auto& backend = RenderPipelineManager::Backend();
  const int w = m_world.ScreenWidth(), h = m_world.ScreenHeight();
  // A failing callback is logged and the frame goes on, so the backend's BeginFrame and EndFrame
  // stay paired.
  try {
    RenderPipelineManager::BeginFrameRendering().Invoke();
  } catch (...) {
    m_world.Log().Exception(std::current_exception(), "BeginFrameRendering");
  }
  backend.BeginFrame(w, h);
  // Once per frame and before the first camera, so all cameras see the same prepared state.
  m_lists->Renderers.ForEach(m_world, "preparing", [](Renderer& r) { r.PrepareFrame(); });
  // A copy, because it is sorted here and callbacks may change the real list during the loop.
  // Cameras of equal depth keep their list order.
  auto cameras = m_lists->Cameras.Items();
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](Camera* a, Camera* b) { return a->Depth() < b->Depth(); });
  for (auto* cam : cameras) {
    if (!m_lists->Cameras.Contains(cam)) continue;  // switched off meanwhile
    RenderCamera(*cam, cam->TargetTexture().get());
  }
  if (backend.Draws()) {
    CanvasDrawList canvases;
    try {
      BuildCanvasDrawList(m_world, canvases);
    } catch (...) {
      m_world.Log().Exception(std::current_exception(), "drawing canvases");
    }
    // Outside the try, so canvases gathered before a failure are still drawn.
    backend.RenderCanvases(canvases, w, h);
  }
  try {
    RenderPipelineManager::EndFrameRendering().Invoke();
  } catch (...) {
    m_world.Log().Exception(std::current_exception(), "EndFrameRendering");
  }
  backend.EndFrame();
  // Direct draws last for one frame. They are dropped only now because each camera walks the whole
  // queue.
  m_direct.clear();
  g_current = previous;
}

void RenderSystem::RenderCamera(Camera& camera, RenderTexture* target) {
  // A camera render started from inside another one's callbacks may nest, but not without end.
  if (m_depth >= 4) throw Zr::InvalidOperationException("Camera renders nested too deep");
  // Raised only after the check, so a refused call leaves the counter as it was. Four renders may
  // be open at once, and the fifth throws to its caller.
  ++m_depth;
  RenderSystem* previous = g_current;
  g_current = this;
  auto& backend = RenderPipelineManager::Backend();
  // A failure ends this camera alone: it is logged, its end callback is skipped, and the code
  // below still restores the system and the depth.
  try {
    RenderPipelineManager::BeginCameraRendering().Invoke(camera);
    CameraRenderList list;
    Collect(camera, target, list, backend.Draws());
    if (backend.Draws()) backend.RenderCamera(list);
    ++m_camerasRendered;
    RenderPipelineManager::EndCameraRendering().Invoke(camera);
  } catch (...) {
    m_world.Log().Exception(std::current_exception(),
                            fmt::format("rendering camera '{0}'", camera.Name()).c_str());
  }
  g_current = previous;
  --m_depth;
}

// Fills the list for one camera. When draws is false it still culls, marks renderers visible and
// runs the passes, but leaves no items behind.
void RenderSystem::Collect(Camera& camera, RenderTexture* target, CameraRenderList& list, bool draws) {
  const Transform& t = camera.GetTransform();
  CameraView view;
  view.Source = &camera;
  view.Position = t.Position();
  const glm::quat rot = t.Rotation();
  view.Forward = rot * glm::vec3(0.0f, 0.0f, 1.0f);
  view.Up = rot * glm::vec3(0.0f, 1.0f, 0.0f);
  view.Right = rot * glm::vec3(1.0f, 0.0f, 0.0f);
  view.View = camera.WorldToCameraMatrix();

  list.Source = &camera;
  list.Target = target;
  list.Width = target ? target->Width() : m_world.ScreenWidth();
  list.Height = target ? target->Height() : m_world.ScreenHeight();
  list.View = view.View;
  // A null target matches a camera without a texture, so drawing to the screen also uses the
  // camera's own matrix.
  list.Projection = ProjectionFor(camera, list.Width, list.Height, target == camera.TargetTexture().get());
  list.Position = view.Position;
  list.Clear = camera.ClearFlags();
  list.Background = camera.BackgroundColor();

  auto& rs = RenderSettings::Active();
  auto& L = list.Lighting;
  if (Light* light = ActiveLight()) {
    L.HasLight = true;
    L.LightDirection = glm::normalize(light->Direction());
    L.LightColor = glm::vec3(light->Color()) * light->Intensity();
  }
  L.Mode = rs.AmbientMode;
  L.AmbientFlat = glm::vec3(rs.AmbientLight) * rs.AmbientIntensity;
  L.AmbientSky = glm::vec3(rs.AmbientSkyColor) * rs.AmbientIntensity;
  L.AmbientEquator = glm::vec3(rs.AmbientEquatorColor) * rs.AmbientIntensity;
  L.AmbientGround = glm::vec3(rs.AmbientGroundColor) * rs.AmbientIntensity;
  L.Fog = rs.Fog;
  L.FogColor = glm::vec3(rs.FogColor);
  L.FogStart = rs.FogStartDistance;
  L.FogEnd = rs.FogEndDistance;

  const Frustum frustum(list.Projection * list.View);
  const std::uint32_t mask = camera.CullingMask();
  const auto& cull = camera.LayerCullDistances();
  RenderCollector geometry(list);

  // Shadows: the pipeline's distance (0 = off), a camera that renders them, a light that casts.
  RenderPipelineAsset* pipeline = RenderPipelineManager::Pipeline();
  // Nothing past the far plane is seen, so a longer shadow distance would only spread the shadow
  // map thinner.
  const float shadowDistance = pipeline ? std::min(pipeline->ShadowDistance(), camera.FarClipPlane()) : 0.0f;
  Light* sun = ActiveLight();
  auto& shadow = list.Shadows;
  shadow.Enabled =
      draws && shadowDistance > 0.0f && camera.RenderShadows() && sun && sun->Shadows() != LightShadows::None;
  if (shadow.Enabled) {
    shadow.Soft = sun->Shadows() == LightShadows::Soft;
    shadow.Distance = shadowDistance;
    FitShadow(list.View, list.Projection, shadowDistance, L.LightDirection, shadow);
  }
  // Has meaning only while shadow.Enabled is set; both tests against it check that first.
  const Frustum lightVolume(shadow.LightProjection * shadow.LightView);
  RenderCollector casters(list);
  // Filters the casters added since index from; those of earlier renderers keep their places.
  auto castShadow = [&](std::size_t from) {
    auto& items = casters.Items();
    // Transparent surfaces let the light through.
    items.erase(std::remove_if(
                    items.begin() + static_cast<std::ptrdiff_t>(from), items.end(),
                    [](const DrawItem& i) { return i.MaterialData->RenderQueue() > RenderQueue::OpaqueMax; }),
                items.end());
  };

  // Decals in view; the mesh renderers they may land on are gathered in the walk below.
  struct VisibleDecal {
    DecalProjector* Projector;
    std::shared_ptr<Material> MaterialData;
    Bounds Box;
  };
  std::vector<VisibleDecal> decals;
  if (draws)
    for (DecalProjector* d : m_lists->Decals.Items()) {
      if (!LayerMask::Contains(mask, d->GetGameObject().Layer())) continue;
      // Such decals would leave no mark, so they are dropped before their material is fetched.
      if (d->FadeFactor() <= 0.0f || d->Size().x <= 0.0f || d->Size().y <= 0.0f || d->Depth() <= 0.0f)
        continue;
      const Bounds box = d->WorldBounds();
      if (!frustum.Intersects(box)) continue;
      try {
        if (auto material = d->GetMaterial()) decals.push_back({d, std::move(material), box});
      } catch (...) {
        m_world.Log().Exception(std::current_exception(), fmt::format("decal '{0}'", d->Name()).c_str());
      }
    }
  // What decals may land on: mesh renderers and direct draws (the terrain's chunks) in view.
  struct Receiver {
    // Exactly one of Mesh and Direct is set. Direct points into m_direct, so nothing may be queued
    // until the decals below are done.
    MeshRenderer* Mesh;
    const DirectDraw* Direct;
    Bounds Box;
  };
  std::vector<Receiver> receivers;

  auto renderers = m_lists->Renderers.Items();
  for (Renderer* r : renderers) {
    const int layer = r->GetGameObject().Layer();
    if (!LayerMask::Contains(mask, layer)) continue;
    const Bounds b = r->WorldBounds();
    const ShadowCastingMode casting = r->ShadowCasting();
    // Tested before the camera's own culling, since an object outside the view or past its layer's
    // distance can still throw a shadow into it.
    if (shadow.Enabled && casting != ShadowCastingMode::Off && lightVolume.Intersects(b)) {
      const std::size_t before = casters.Items().size();
      r->CollectDraws(casters, view);
      castShadow(before);
      // Runs after the filter and up to the present size, so it touches just the casters of this
      // renderer that remain.
      if (casting == ShadowCastingMode::TwoSided)
        for (std::size_t i = before; i < casters.Items().size(); ++i) casters.Items()[i].TwoSided = true;
    }
    const float cullDistance = cull[static_cast<std::size_t>(layer)];
    // Measured to the near side of a sphere around the box, and 0 means no limit. With the centre
    // at 105 and extents (3, 4, 0) the distance is 100, so a limit of 100 keeps it.
    if (cullDistance > 0.0f && glm::length(b.Center - view.Position) - glm::length(b.Extents) > cullDistance)
      continue;
    if (!frustum.Intersects(b)) continue;
    // Marked before the test for draws, so IsVisible also works with a backend that draws nothing.
    // Shadow-only renderers in view count as visible too.
    r->MarkVisible(m_serial);
    if (!draws || casting == ShadowCastingMode::ShadowsOnly) continue;
    const std::size_t before = geometry.Items().size();
    r->CollectDraws(geometry, view);
    if (!r->ReceiveShadows())
      for (std::size_t i = before; i < geometry.Items().size(); ++i)
        geometry.Items()[i].ReceiveShadows = false;
    // Other kinds of renderer, such as skinned ones, are left out and take no decals.
    if (!decals.empty())
      if (auto* mesh = dynamic_cast<MeshRenderer*>(r)) receivers.push_back({mesh, nullptr, b});
  }
  for (auto& d : m_direct) {
    if (d.Params.TargetCamera && d.Params.TargetCamera != &camera) continue;
    if (!LayerMask::Contains(mask, d.Params.Layer)) continue;
    if (!draws || d.SubMesh < 0 || d.SubMesh >= d.MeshData->SubMeshCount()) continue;
    const ShadowCastingMode casting = d.Params.ShadowCasting;
    // Points into m_direct, like the receivers, so the queue must not change while the list is in
    // use.
    const PropertySheet* block = d.Block.IsEmpty() ? nullptr : &d.Block.Sheet();
    // Without world bounds there is nothing to test, so the draw is taken as inside both volumes.
    if (shadow.Enabled && casting != ShadowCastingMode::Off &&
        (!d.Params.HasWorldBounds || lightVolume.Intersects(d.Params.WorldBounds))) {
      const std::size_t before = casters.Items().size();
      casters.Add(*d.MeshData, d.SubMesh, *d.Params.MaterialData, d.Matrix, block,
                  casting == ShadowCastingMode::TwoSided);
      castShadow(before);
    }
    if (casting == ShadowCastingMode::ShadowsOnly) continue;
    if (d.Params.HasWorldBounds && !frustum.Intersects(d.Params.WorldBounds)) continue;
    geometry.Add(*d.MeshData, d.SubMesh, *d.Params.MaterialData, d.Matrix, block,
                 casting == ShadowCastingMode::TwoSided);
    // Add appends one item, so back() is the one for this draw.
    geometry.Items().back().ReceiveShadows = d.Params.ReceiveShadows;
    if (!decals.empty() && d.Params.MaterialData->RenderQueue() <= RenderQueue::OpaqueMax)
      receivers.push_back({nullptr, &d,
                           d.Params.HasWorldBounds
                               ? d.Params.WorldBounds
                               : d.MeshData->GetSubMeshBounds(d.SubMesh).Transformed(d.Matrix)});
  }
  // Each decal draws again, with its own material, the opaque sub-meshes of the receivers its
  // box touches.
  std::vector<DrawItem> decalItems;
  for (auto& d : decals) {
    const PropertySheet* values = nullptr;
    for (auto& receiver : receivers) {
      if (!Intersect(d.Box, receiver.Box)) continue;
      if (receiver.Mesh && !d.Projector->MayReceive(receiver.Mesh->GetGameObject())) continue;
      // Prepared at the first receiver touched and then reused, so a decal that meets nothing
      // costs no preparation.
      if (!values) values = &d.Projector->Prepare();
      // A collector of its own allows the items to be patched below before they join the others.
      RenderCollector onto(list);
      bool receivesShadows = true;
      if (const DirectDraw* direct = receiver.Direct) {
        onto.Add(*direct->MeshData, direct->SubMesh, *d.MaterialData, direct->Matrix, nullptr,
                 direct->Params.ShadowCasting == ShadowCastingMode::TwoSided);
        receivesShadows = direct->Params.ReceiveShadows;
      } else {
        try {
          const auto materials = receiver.Mesh->SharedMaterials();
          const int subMeshes = receiver.Mesh->SubMeshCount();
          // Covers each sub-mesh once. Materials beyond the sub-mesh count, which CollectDraws
          // lays over the last sub-mesh, do not repeat the decal.
          for (int sub = 0; sub < subMeshes && sub < static_cast<int>(materials.size()); ++sub) {
            const auto& own = materials[static_cast<std::size_t>(sub)];
            if (!own || own->RenderQueue() > RenderQueue::OpaqueMax) continue;
            receiver.Mesh->CollectDraw(onto, view, sub, *d.MaterialData);
          }
        } catch (...) {
          m_world.Log().Exception(
              std::current_exception(),
              fmt::format("decal '{0}' on '{1}'", d.Projector->Name(), receiver.Mesh->Name()).c_str());
          // Skips this receiver together with anything already gathered for it; the decal still
          // goes onto the others.
          continue;
        }
        receivesShadows = receiver.Mesh->ReceiveShadows();
      }
      for (auto& item : onto.Items()) {
        // The decal's values take the place of the receiver's own property block.
        item.Block = values;
        item.Decal = true;
        item.ReceiveShadows = receivesShadows;
        decalItems.push_back(item);
      }
    }
  }
  shadow.Casters = std::move(casters.Items());
  // Without casters the backend need not treat the shadow map as in use.
  if (shadow.Casters.empty()) shadow.Enabled = false;
  // Scaling applies to the screen only; a texture target keeps its exact size.
  list.RenderScale = target == nullptr && pipeline ? pipeline->RenderScale() : 1.0f;

  // Passes of the camera's renderer.
  std::vector<std::pair<int, std::vector<DrawItem>>> passes;
  pipeline = RenderPipelineManager::Pipeline();
  if (pipeline && !pipeline->Renderers().empty()) {
    // A negative index selects the first renderer. One past the end runs no passes, and the camera
    // still draws its geometry.
    int index = camera.RendererIndex() < 0 ? 0 : camera.RendererIndex();
    if (index < static_cast<int>(pipeline->Renderers().size())) {
      auto& data = pipeline->Renderers()[static_cast<std::size_t>(index)];
      ScriptableRenderer renderer(data.Name);
      CameraData cd{&camera, true, target, index};
      for (auto& f : data.Features)
        if (f->IsActive()) f->AddRenderPasses(renderer, cd);
      auto queued = renderer.Passes();
      // Passes with the same event run in the order in which the features added them.
      std::stable_sort(queued.begin(), queued.end(), [](auto* a, auto* b) {
        return static_cast<int>(a->Event()) < static_cast<int>(b->Event());
      });
      for (auto* pass : queued) {
        // One collector per pass keeps its items together with its event, so they can be slotted
        // in between the sorted geometry below.
        RenderCollector collector(list);
        RenderContext context(collector, cd, view);
        pass->Execute(context);
        passes.emplace_back(static_cast<int>(pass->Event()), std::move(collector.Items()));
      }
    }
  }
  if (!draws) {
    // Passes may have appended skin matrices, which no item in the list refers to now.
    list.SkinPalette.clear();
    return;
  }

  std::vector<DrawItem> opaque, transparent;
  for (auto& item : geometry.Items())
    (item.MaterialData->RenderQueue() <= RenderQueue::OpaqueMax ? opaque : transparent).push_back(item);
  // Near before far within a queue, so the depth test can discard hidden pixels early.
  std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    int qa = a.MaterialData->RenderQueue(), qb = b.MaterialData->RenderQueue();
    return qa != qb ? qa < qb : a.Distance < b.Distance;
  });
  // Far before near within a queue, because blending needs what lies behind to be drawn already.
  // Distances 2 and 9 come out as 9, 2.
  std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
    int qa = a.MaterialData->RenderQueue(), qb = b.MaterialData->RenderQueue();
    return qa != qb ? qa < qb : a.Distance > b.Distance;
  });
  // The range includes from and excludes to, so a pass on a boundary is added once, in the later
  // group.
  auto addPasses = [&](int from, int to) {
    for (auto& [event, items] : passes)
      if (event >= from && event < to) list.Items.insert(list.Items.end(), items.begin(), items.end());
  };
  addPasses(0, static_cast<int>(RenderPassEvent::AfterRenderingOpaques));
  list.Items.insert(list.Items.end(), opaque.begin(), opaque.end());
  // Decals follow the opaque surfaces they lie on and come before anything transparent.
  list.Items.insert(list.Items.end(), decalItems.begin(), decalItems.end());
  addPasses(static_cast<int>(RenderPassEvent::AfterRenderingOpaques),
            static_cast<int>(RenderPassEvent::AfterRenderingTransparents));
  list.Items.insert(list.Items.end(), transparent.begin(), transparent.end());
  addPasses(static_cast<int>(RenderPassEvent::AfterRenderingTransparents), 1 << 30);
}

namespace Detail {
void ReportActiveListError(World& world, const std::exception_ptr& error, const char* what,
                           const std::string& name) {
  // With what as "preparing" and the name "Body" the log label reads: preparing 'Body'.
  world.Log().Exception(error, fmt::format("{0} '{1}'", what, name));
}
}  // namespace Detail

}  // namespace Zr::Engine
