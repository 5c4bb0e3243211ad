#pragma once
// The headless engine: owns the scene objects, runs the frame loop and the routines, clones
// templates and loads scenes.
//
// One frame (Tick):
//   1. time: read the clock, advance scaled and unscaled time, FrameCount + 1
//   2. frame-start hooks (input devices, finished asynchronous loads)
//   3. fixed steps: routines waiting on FixedStep, once per elapsed fixed step
//   4. Start of every behaviour enabled since the last frame, in the order they were enabled
//   5. Update of every active and enabled behaviour, in the order they were created
//   6. routines: next-frame waits, scaled and real seconds, wait-until conditions
//   7. animation hooks (animators), then LateUpdate, same order as Update
//   8. layout pass of rect transforms, then render hooks (particles, cameras, canvases)
//   9. routines waiting on EndOfFrame
//  10. objects and components destroyed during the frame: OnDisable, OnDestroy, removal
// An error thrown by any callback, routine step or condition is reported to Log() with its kind
// and the frame goes on.
#include "Engine/Assets.h"
#include "Engine/GameObject.h"
#include "Engine/Log.h"
#include "Engine/Routine.h"
#include "Engine/Time.h"
#include "Engine/Transform.h"

#include <Zr/Delegate.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace Zr::Engine {

class Template;
class AssetDatabase;
class SceneAsset;

// Runs on a clone while it is still switched off: before any Awake or OnEnable of the clone.
using InstantiateHook = std::function<void(GameObject& clone)>;

// Where a frame hook runs inside Tick.
enum class FramePhase {
  FrameStart,  // step 2: input devices, finished asynchronous loads
  Animation,   // step 7, before LateUpdate: animators
  Render,      // step 8, after the layout pass: particles, cameras, canvases
};

class World {
 public:
  // Without a clock the world reads a steady clock.
  explicit World(IClock* clock = nullptr);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Logger& Log() noexcept { return m_log; }
  const TimeState& Time() const noexcept { return m_time; }
  void SetTimeScale(float scale);
  void SetFixedDeltaTime(float seconds);

  // --- objects -----------------------------------------------------------------------------
  // A new active object with a Transform (or a RectTransform), under `parent` or at the roots.
  GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);
  GameObject& CreateUIObject(std::string name, Transform* parent = nullptr);

  // Deferred to the end of the current frame. The object's children go with it.
  void Destroy(GameObject& object);
  // A Transform cannot be removed on its own: destroy its object instead.
  void Destroy(Component& component);
  // Keeps the object's root (and so the object) through single-mode scene loads.
  void DontDestroyOnLoad(GameObject& object);

  // Root objects in order.
  const std::vector<std::shared_ptr<GameObject>>& RootObjects() const noexcept { return m_roots; }
  // First active object with this name, or with this "/"-separated path from a root.
  GameObject* Find(std::string_view nameOrPath) const;

  // Every component of type T on objects of the scene, in hierarchy order.
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& root : m_roots) root->AppendComponentsInChildren(out, includeInactive);
    return out;
  }

  // --- cloning -----------------------------------------------------------------------------
  // Clones a live object or a template. References inside the original point into the clone;
  // references to anything outside stay as they are. The clone is created switched off, `hook`
  // runs on it, and then it takes the original's active flag (so an inactive original gives an
  // inactive clone and the clone's Awake runs after the hook). When creating the clone fails it
  // is removed; when the hook fails the clone still takes the original's flag; both rethrow.
  GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr,
                          const InstantiateHook& hook = {});
  GameObject& Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                          Transform* parent = nullptr, const InstantiateHook& hook = {});
  GameObject& Instantiate(const Template& original, Transform* parent = nullptr,
                          const InstantiateHook& hook = {});
  GameObject& Instantiate(const Template& original, const glm::vec3& position, const glm::quat& rotation,
                          Transform* parent = nullptr, const InstantiateHook& hook = {});

  // --- scenes and assets -------------------------------------------------------------------
  AssetDatabase& Assets() noexcept { return *m_assets; }
  // Single mode: every root not kept by DontDestroyOnLoad is destroyed (end of frame) and the
  // scene's objects are created. The scene's name becomes ActiveSceneName().
  void LoadScene(const SceneAsset& scene);
  // By address through the asset database.
  void LoadScene(const std::string& address);
  // Reads the scene in the background of the next frame, then switches to it as LoadScene does;
  // callbacks added to the handle run after the switch.
  AssetHandle<SceneAsset> LoadSceneAsync(const std::string& address);
  const std::string& ActiveSceneName() const noexcept { return m_activeScene; }
  Zr::MulticastDelegate<void(const std::string&)> SceneLoaded;

  // --- frame loop ----------------------------------------------------------------------------
  void Tick();
  bool InFrame() const noexcept { return m_inFrame; }
  // Runs at step 2 of every frame (input devices, asset loads).
  void AddFrameStartHook(std::function<void()> hook) { m_frameStartHooks.push_back(std::move(hook)); }
  // Hooks of one phase run in the order they were added; an error is reported and the frame
  // goes on.
  void AddFrameHook(FramePhase phase, std::function<void()> hook);

  // One object of type T per world (animators, renderers, audio sources keep their lists here),
  // made with T(World&) on first use. Subsystems outlive every scene object of the world, so
  // components may unregister from them while the world is torn down.
  template <class T>
  T& Subsystem() {
    for (auto& [type, object] : m_subsystems)
      if (type == typeid(T)) return *static_cast<T*>(object.get());
    auto object = std::make_shared<T>(*this);
    T& ref = *object;
    m_subsystems.emplace_back(std::type_index(typeid(T)), std::move(object));
    return ref;
  }
  template <class T>
  T* FindSubsystem() const noexcept {
    for (auto& [type, object] : m_subsystems)
      if (type == typeid(T)) return static_cast<T*>(object.get());
    return nullptr;
  }

  RoutineScheduler& Routines() noexcept { return m_routines; }
  // Routines without an owner behaviour.
  RoutineHandle StartRoutine(Routine routine) {
    return m_routines.Start(std::move(routine), nullptr, "World");
  }
  void StopRoutine(RoutineHandle handle) { m_routines.Stop(handle); }

  // --- screen --------------------------------------------------------------------------------
  // The screen (window) size in pixels, 1920 x 1080 until the window backend sets it. Cameras
  // and screen-space canvases follow it; canvases at the next layout pass.
  int ScreenWidth() const noexcept { return m_screenWidth; }
  int ScreenHeight() const noexcept { return m_screenHeight; }
  // Throws Zr::ArgumentOutOfRangeException unless both are at least 1.
  void SetScreenSize(int width, int height);
  // The screen's density in dots per inch, set by the window backend; 0 while unknown.
  float ScreenDpi() const noexcept { return m_screenDpi; }
  void SetScreenDpi(float dpi) noexcept { m_screenDpi = dpi; }

  // --- application notifications -------------------------------------------------------------
  void SetApplicationFocus(bool hasFocus);
  void SetApplicationPause(bool paused);
  void NotifyLowMemory();

  // Internal: used by GameObject, Behaviour and the template code.
  void Attach(std::shared_ptr<GameObject> object, GameObject* parent,
              std::size_t index = static_cast<std::size_t>(-1));
  void RefreshActive(GameObject& object);
  void OnComponentAdded(GameObject& object, Component& component);
  void ReportError(const std::exception_ptr& error, const char* callback, const Component& component);
  std::shared_ptr<GameObject> NewObject(std::string name, bool rect);
  void DestroyNow(GameObject& object);
  void SyncBehaviour(Behaviour& b);
  std::shared_ptr<GameObject> Detach(GameObject& object);
  void NotifyParentChanged(GameObject& object);

 private:
  void RunStarts();
  void RunHooks(std::vector<std::function<void()>>& hooks, const char* phase);
  void RunUpdates(bool late);
  void ProcessDestroyQueue();
  void LayoutPass();
  void Unregister(Behaviour& b);
  void CompactBehaviours();
  GameObject& InstantiateImpl(const Template& original, Transform* parent, const InstantiateHook& hook,
                              const glm::vec3* position, const glm::quat* rotation);

  Logger m_log;
  std::unique_ptr<IClock> m_ownClock;
  IClock* m_clock;
  double m_startTime = 0.0;
  double m_fixedAccumulator = 0.0;
  TimeState m_time;
  RoutineScheduler m_routines;
  std::unique_ptr<AssetDatabase> m_assets;
  std::vector<std::shared_ptr<GameObject>> m_roots;
  std::vector<Behaviour*> m_behaviours;
  std::size_t m_behaviourCount = 0;
  bool m_behavioursHoles = false;
  std::vector<std::weak_ptr<Behaviour>> m_startQueue;
  std::vector<std::weak_ptr<Object>> m_destroyQueue;
  std::vector<std::function<void()>> m_frameStartHooks;
  std::vector<std::function<void()>> m_animationHooks;
  std::vector<std::function<void()>> m_renderHooks;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_subsystems;
  std::string m_activeScene;
  bool m_inFrame = false;
  bool m_tearingDown = false;
  int m_screenWidth = 1920;
  int m_screenHeight = 1080;
  float m_screenDpi = 0.0f;
};

}  // namespace Zr::Engine
