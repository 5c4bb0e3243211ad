/*
 * Keeps the tree of game objects and drives the callbacks of their behaviours frame by frame. The
 * root and child lists own the objects, while m_behaviours is a flat list of raw pointers in which
 * a registered behaviour knows its slot. Changes of activity go through RefreshActive into
 * SyncBehaviour, which decides on Awake, OnEnable and OnDisable and queues Start. Tick then runs
 * starts, updates, routines, hooks and layout in a fixed order and ends with the destroy queue,
 * since Destroy only marks and queues. Exceptions from behaviour callbacks are logged, so one
 * failing behaviour does not end the frame.
 */
#include "Engine/World.h"

#include "Engine/Assets.h"
#include "Engine/RectTransform.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace Zr::Engine {

namespace {
// Relaxed order is enough: the counter only has to hand out distinct numbers and publishes no
// other data.
std::atomic<std::uint64_t> g_nextInstanceId{1};

// Visits an object before its children. The child list is read after f has run, so children that f
// adds to this object are visited as well.
template <class F>
void ForEachInSubtree(GameObject& o, F&& f) {
  f(o);
  // Copy: callbacks may change the children.
  auto children = o.Children();
  for (auto& c : children) ForEachInSubtree(*c, f);
}
}  // namespace

Object::Object() : m_instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed)) {}

// --- Component, Behaviour, GameObject ---------------------------------------------------------

Transform& Component::GetTransform() const noexcept { return m_gameObject->GetTransform(); }
World& Component::GetWorld() const noexcept { return m_gameObject->GetWorld(); }
const std::string& Component::Name() const noexcept { return m_gameObject->Name(); }

void Behaviour::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  // Before the component is attached only the flag is stored; OnComponentAdded takes it into
  // account later.
  if (IsAlive() && IsAttached()) GetWorld().SyncBehaviour(*this);
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  // Awake may start routines too: the object is active then, the behaviour not yet "on".
  if (!IsAttached() || !GetGameObject().ActiveInHierarchy() || !m_enabled || m_destroyPending)
    throw Zr::InvalidOperationException(fmt::format(
        "Routine couldn't be started because the behaviour on '{0}' is not active and enabled", Name()));
  // The behaviour goes along as the owner, the key that StopAll is given when it is switched off
  // or destroyed.
  return GetWorld().Routines().Start(std::move(routine), this, Name());
}

void Behaviour::StopRoutine(RoutineHandle handle) { GetWorld().Routines().Stop(handle); }
void Behaviour::StopAllRoutines() { GetWorld().Routines().StopAll(this); }

GameObject::GameObject(World& world, std::string name) : m_world(&world), m_name(std::move(name)) {}
GameObject::~GameObject() = default;

// Sets only the object's own wish. Under an inactive parent RefreshActive finds the effective
// state unchanged and no callback runs.
void GameObject::SetActive(bool active) {
  if (m_activeSelf == active) return;
  m_activeSelf = active;
  m_world->RefreshActive(*this);
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31)
    throw Zr::ArgumentOutOfRangeException(fmt::format("Layer {0} is not between 0 and 31", layer));
  m_layer = layer;
}

Component& GameObject::AddComponent(std::shared_ptr<Component> component) {
  if (!component) throw Zr::ArgumentNullException("component");
  if (component->m_gameObject)
    throw Zr::InvalidOperationException("The component already belongs to an object");
  if (!IsAlive()) throw Zr::InvalidOperationException(fmt::format("'{0}' has been destroyed", m_name));
  if (dynamic_cast<Transform*>(component.get()))
    throw Zr::InvalidOperationException(fmt::format("'{0}' already has a Transform", m_name));
  // The back pointer must be set before OnComponentAdded, which may run Awake and OnEnable at
  // once, before this method returns. All checks come earlier, so a refused component stays
  // unattached.
  component->m_gameObject = this;
  Component& ref = *component;
  m_components.push_back(std::move(component));
  m_world->OnComponentAdded(*this, ref);
  return ref;
}

GameObject& GameObject::Root() noexcept {
  GameObject* o = this;
  while (o->m_parent) o = o->m_parent;
  return *o;
}

// --- World --------------------------------------------------------------------------------------

World::World(IClock* clock) : m_routines(m_log, m_time) {
  // A clock passed in is not owned and must outlive the world; for null the world makes and owns a
  // SteadyClock.
  if (!clock) {
    m_ownClock = std::make_unique<SteadyClock>();
    clock = m_ownClock.get();
  }
  m_clock = clock;
  m_startTime = m_clock->Now();
  m_assets = std::make_unique<AssetDatabase>(*this);
}

World::~World() {
  m_tearingDown = true;
  m_routines.StopEverything();
  // Iterates a copy because DestroyNow takes each root out of m_roots.
  auto roots = m_roots;
  for (auto& r : roots) {
    try {
      DestroyNow(*r);
    } catch (...) {
      m_log.Exception(std::current_exception(), "teardown");
    }
  }
  m_roots.clear();
  // Callbacks run during the teardown may have started new routines, so they are stopped a second
  // time.
  m_routines.StopEverything();
  // Last made, first gone: a subsystem may use one made before it.
  while (!m_subsystems.empty()) m_subsystems.pop_back();
}

void World::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  switch (phase) {
    case FramePhase::FrameStart:
      m_frameStartHooks.push_back(std::move(hook));
      break;
    case FramePhase::Animation:
      m_animationHooks.push_back(std::move(hook));
      break;
    case FramePhase::Render:
      m_renderHooks.push_back(std::move(hook));
      break;
  }
}

void World::SetTimeScale(float scale) {
  // Written as a negated comparison so that NaN is refused too. Zero is allowed: DeltaTime then
  // stays 0 while the unscaled time runs on.
  if (!(scale >= 0.0f)) throw Zr::ArgumentOutOfRangeException("Time scale must not be negative");
  m_time.TimeScale = scale;
}

void World::SetFixedDeltaTime(float seconds) {
  // With a step of zero the catch-up loop in Tick would never end.
  if (!(seconds > 0.0f)) throw Zr::ArgumentOutOfRangeException("Fixed delta time must be positive");
  m_time.FixedDeltaTime = seconds;
}

// Wires the transform by hand, since AddComponent refuses transforms. The component list owns it
// and m_transform is a plain pointer to it; the object itself belongs to no list until Attach.
std::shared_ptr<GameObject> World::NewObject(std::string name, bool rect) {
  auto go = std::make_shared<GameObject>(*this, std::move(name));
  std::shared_ptr<Transform> t = rect ? std::make_shared<RectTransform>() : std::make_shared<Transform>();
  t->m_gameObject = go.get();
  go->m_transform = t.get();
  go->m_components.push_back(std::move(t));
  return go;
}

GameObject& World::CreateGameObject(std::string name, Transform* parent) {
  auto go = NewObject(std::move(name), false);
  GameObject& ref = *go;
  // Attach has to come before RefreshActive, because the effective state depends on the parent.
  // The reference was taken earlier, as the pointer is moved away here.
  Attach(std::move(go), parent ? &parent->GetGameObject() : nullptr);
  RefreshActive(ref);
  return ref;
}

GameObject& World::CreateUIObject(std::string name, Transform* parent) {
  auto go = NewObject(std::move(name), true);
  GameObject& ref = *go;
  Attach(std::move(go), parent ? &parent->GetGameObject() : nullptr);
  RefreshActive(ref);
  return ref;
}

// Only links the object; callers refresh the active state themselves. An index at or past the end
// appends, and index 1 in a list of three puts the object before the second entry.
void World::Attach(std::shared_ptr<GameObject> object, GameObject* parent, std::size_t index) {
  if (parent && &parent->GetWorld() != this)
    throw Zr::InvalidOperationException("The parent belongs to another world");
  auto& list = parent ? parent->m_children : m_roots;
  object->m_parent = parent;
  if (index >= list.size())
    list.push_back(std::move(object));
  else
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
}

// Hands the list's ownership to the caller, so dropping the result may free the object. Returns
// null if the object is not in its list.
std::shared_ptr<GameObject> World::Detach(GameObject& object) {
  auto& list = object.m_parent ? object.m_parent->m_children : m_roots;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &object; });
  if (it == list.end()) return nullptr;
  auto keep = std::move(*it);
  list.erase(it);
  object.m_parent = nullptr;
  return keep;
}

// Works in two phases: first the flags of the whole subtree, then the callbacks. A callback
// therefore sees a subtree whose flags already agree, and may change it without disturbing the
// walk.
void World::RefreshActive(GameObject& object) {
  std::vector<std::shared_ptr<Behaviour>> touched;
  auto update = [&](auto& self, GameObject& o) -> void {
    bool now = o.m_activeSelf && (!o.m_parent || o.m_parent->m_activeInHierarchy) && o.IsAlive();
    // An unchanged object cannot change its children, so the walk stops here; a child that is
    // itself switched off keeps its subtree untouched when the parent comes on.
    if (now == o.m_activeInHierarchy) return;
    o.m_activeInHierarchy = now;
    for (auto& c : o.m_components)
      if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) touched.push_back(std::move(b));
    for (auto& child : o.m_children) self(self, *child);
  };
  update(update, object);
  // The shared pointers keep the behaviours alive, but an earlier callback may have destroyed one,
  // hence the fresh check.
  for (auto& b : touched)
    if (b->IsAlive() && !b->m_destroyPending) SyncBehaviour(*b);
}

void World::ReportError(const std::exception_ptr& error, const char* callback, const Component& component) {
  m_log.Exception(error, fmt::format("{0} of '{1}'", callback, component.Name()));
}

// Usable only in World members, because it calls ReportError. The loop wrapper makes it one
// statement, so it can stand in an if without braces, as in RunUpdates. The first argument is
// evaluated more than once and should have no side effects.
#define ZR_ENGINE_CALL(b, name, call)                   \
  do {                                                  \
    try {                                               \
      (b).call;                                         \
    } catch (...) {                                     \
      ReportError(std::current_exception(), name, (b)); \
    }                                                   \
  } while (false)

// Brings m_on in line with the current state, so calling it again without a change does nothing.
// Awake runs once, at the first moment the object is active, even if the behaviour is disabled.
void World::SyncBehaviour(Behaviour& b) {
  GameObject& go = b.GetGameObject();
  if (go.m_activeInHierarchy && !b.m_awoken) {
    b.m_awoken = true;
    ZR_ENGINE_CALL(b, "Awake", Awake());
  }
  // Computed after Awake, which may have disabled the behaviour, deactivated the object or
  // destroyed either.
  bool want = go.m_activeInHierarchy && b.m_enabled && b.IsAlive() && !b.m_destroyPending;
  if (want && !b.m_on) {
    // Flipped before the callback: an OnEnable that disables its own behaviour then re-enters
    // through the other branch instead of being called again.
    b.m_on = true;
    // m_startQueued prevents a second entry when a behaviour goes off and on again before its
    // Start has run.
    if (!b.m_started && !b.m_startQueued) {
      b.m_startQueued = true;
      m_startQueue.push_back(std::static_pointer_cast<Behaviour>(b.shared_from_this()));
    }
    ZR_ENGINE_CALL(b, "OnEnable", OnEnable());
  } else if (!want && b.m_on) {
    b.m_on = false;
    ZR_ENGINE_CALL(b, "OnDisable", OnDisable());
    m_routines.StopAll(&b);
  }
}

void World::OnComponentAdded(GameObject& object, Component& component) {
  auto* b = dynamic_cast<Behaviour*>(&component);
  if (!b) return;
  // The slot lets Unregister find the entry without a search. Components that are not behaviours
  // are not listed.
  b->m_slot = m_behaviours.size();
  m_behaviours.push_back(b);
  ++m_behaviourCount;
  if (object.m_activeInHierarchy) SyncBehaviour(*b);
}

void World::Unregister(Behaviour& b) {
  if (b.m_slot < m_behaviours.size() && m_behaviours[b.m_slot] == &b) {
    // Leaves a hole instead of erasing, because the frame loops walk this list by index and would
    // skip an entry if it shifted. The slot is then set to the largest value, so a second call
    // fails the range check and counts nothing twice.
    m_behaviours[b.m_slot] = nullptr;
    m_behavioursHoles = true;
    --m_behaviourCount;
  }
  b.m_slot = static_cast<std::size_t>(-1);
}

void World::CompactBehaviours() {
  if (!m_behavioursHoles) return;
  std::erase(m_behaviours, nullptr);
  // Closing holes moves entries, so slots are renumbered: in A, null, C the slot of C goes from 2
  // to 1. Tick calls this after its loops over the list are done.
  for (std::size_t i = 0; i < m_behaviours.size(); ++i) m_behaviours[i]->m_slot = i;
  m_behavioursHoles = false;
}

// Marks the whole subtree at once, which makes RunUpdates skip it, but the objects stay alive
// until the queue is processed. Only the top object is queued, since DestroyNow covers its
// descendants.
void World::Destroy(GameObject& object) {
  if (!object.IsAlive() || object.m_destroyPending) return;
  ForEachInSubtree(object, [](GameObject& o) {
    o.m_destroyPending = true;
    for (auto& c : o.m_components) c->m_destroyPending = true;
  });
  m_destroyQueue.push_back(object.weak_from_this());
}

void World::Destroy(Component& component) {
  if (dynamic_cast<Transform*>(&component))
    throw Zr::InvalidOperationException(
        fmt::format("The Transform of '{0}' cannot be destroyed on its own; destroy the object instead",
                    component.Name()));
  if (!component.IsAlive() || component.m_destroyPending) return;
  component.m_destroyPending = true;
  m_destroyQueue.push_back(component.weak_from_this());
}

void World::DestroyNow(GameObject& object) {
  if (!object.IsAlive()) return;
  // Holds the object until the end of the function, as Detach gives up the reference of the owning
  // list.
  auto keep = std::static_pointer_cast<GameObject>(object.shared_from_this());
  std::vector<std::shared_ptr<GameObject>> objects;
  ForEachInSubtree(object, [&](GameObject& o) {
    o.m_destroyPending = true;
    objects.push_back(std::static_pointer_cast<GameObject>(o.shared_from_this()));
  });
  for (auto& o : objects) {
    // A copy, because a callback may add components to the object.
    auto components = o->m_components;
    for (auto& c : components) {
      c->m_destroyPending = true;
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (!b) continue;
      if (b->m_on) {
        b->m_on = false;
        ZR_ENGINE_CALL(*b, "OnDisable", OnDisable());
      }
      m_routines.StopAll(b);
      // OnDestroy pairs with Awake: a behaviour that was never active gets neither.
      if (b->m_awoken) ZR_ENGINE_CALL(*b, "OnDestroy", OnDestroy());
    }
  }
  // Marked dead in a separate pass, so during the callbacks above the objects of the subtree still
  // count as alive to each other. This reads the live component list and so covers components
  // added by those callbacks.
  for (auto& o : objects) {
    o->m_activeInHierarchy = false;
    o->m_destroyed = true;
    for (auto& c : o->m_components) {
      c->m_destroyed = true;
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        m_routines.StopAll(b);
        Unregister(*b);
      }
    }
  }
  // Only the top object is unlinked; descendants stay under their parents and go when the last
  // reference does.
  Detach(object);
}

void World::ProcessDestroyQueue() {
  // OnDestroy may destroy more; those go in the same pass.
  for (std::size_t i = 0; i < m_destroyQueue.size(); ++i) {
    auto target = m_destroyQueue[i].lock();
    // The target may have been freed, or destroyed along with a parent that stood earlier in the
    // queue.
    if (!target || !target->IsAlive()) continue;
    if (auto* go = dynamic_cast<GameObject*>(target.get())) {
      DestroyNow(*go);
      continue;
    }
    // Only the two Destroy overloads fill the queue, so what is not a GameObject is a Component.
    auto* c = static_cast<Component*>(target.get());
    GameObject& owner = c->GetGameObject();
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
      if (b->m_on) {
        b->m_on = false;
        ZR_ENGINE_CALL(*b, "OnDisable", OnDisable());
      }
      m_routines.StopAll(b);
      if (b->m_awoken) ZR_ENGINE_CALL(*b, "OnDestroy", OnDestroy());
      m_routines.StopAll(b);
      Unregister(*b);
    }
    c->m_destroyed = true;
    std::erase_if(owner.m_components, [&](auto& p) { return p.get() == c; });
  }
  m_destroyQueue.clear();
}

// The mark goes on the root because LoadScene looks at roots only; the whole tree survives with
// it.
void World::DontDestroyOnLoad(GameObject& object) { object.Root().m_survivesSceneLoad = true; }

// For "A/B/C" every active root named A is tried and "B/C" is left to Transform::Find. A name
// without a slash is searched depth first, and an inactive object hides everything below it.
GameObject* World::Find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') != std::string_view::npos) {
    auto slash = nameOrPath.find('/');
    auto first = nameOrPath.substr(0, slash);
    for (auto& r : m_roots) {
      if (r->Name() != first || !r->ActiveInHierarchy()) continue;
      if (Transform* t = r->GetTransform().Find(nameOrPath.substr(slash + 1)))
        if (t->GetGameObject().ActiveInHierarchy()) return &t->GetGameObject();
    }
    return nullptr;
  }
  auto search = [&](auto& self, GameObject& o) -> GameObject* {
    if (!o.ActiveInHierarchy()) return nullptr;
    if (o.Name() == nameOrPath) return &o;
    for (auto& c : o.Children())
      if (auto* f = self(self, *c)) return f;
    return nullptr;
  };
  for (auto& r : m_roots)
    if (auto* f = search(search, *r)) return f;
  return nullptr;
}

void World::NotifyParentChanged(GameObject& object) {
  std::vector<std::shared_ptr<Behaviour>> list;
  ForEachInSubtree(object, [&](GameObject& o) {
    for (auto& c : o.m_components)
      if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) list.push_back(std::move(b));
  });
  for (auto& b : list)
    if (b->m_on) ZR_ENGINE_CALL(*b, "OnTransformParentChanged", OnTransformParentChanged());
}

// --- frame loop ---------------------------------------------------------------------------------

void World::RunStarts() {
  // Walked by index with the size read anew, so behaviours switched on by a Start get theirs in
  // the same pass.
  for (std::size_t i = 0; i < m_startQueue.size(); ++i) {
    auto b = m_startQueue[i].lock();
    if (!b) continue;
    // Cleared before the checks: a behaviour that is off by now is skipped, and can be queued
    // again when it comes on.
    b->m_startQueued = false;
    if (!b->IsAlive() || b->m_started || !b->m_on) continue;
    b->m_started = true;
    ZR_ENGINE_CALL(*b, "Start", Start());
  }
  m_startQueue.clear();
}

void World::RunUpdates(bool late) {
  // The count is fixed up front, so behaviours added by an update wait for a later pass. Indexing
  // stays valid if the vector grows meanwhile.
  const std::size_t n = m_behaviours.size();
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = m_behaviours[i];
    if (!b || !b->m_on || !b->m_started || b->m_destroyPending) continue;
    if (late)
      ZR_ENGINE_CALL(*b, "LateUpdate", LateUpdate());
    else
      ZR_ENGINE_CALL(*b, "Update", Update());
  }
}

void World::SetScreenSize(int width, int height) {
  if (width < 1 || height < 1)
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("Screen size {0} x {1} is not positive", width, height));
  m_screenWidth = width;
  m_screenHeight = height;
}

void World::LayoutPass() {
  for (std::size_t i = 0; i < m_roots.size(); ++i) {
    // The copied pointer keeps the root alive if its layout changes the root list.
    auto root = m_roots[i];
    if (!root->ActiveInHierarchy()) continue;
    if (auto* rect = dynamic_cast<RectTransform*>(&root->GetTransform())) {
      try {
        rect->UpdateLayout(true);
      } catch (...) {
        m_log.Exception(std::current_exception(), "layout of '" + root->Name() + "'");
      }
    }
  }
}

void World::RunHooks(std::vector<std::function<void()>>& hooks, const char* phase) {
  // By index: a hook may add hooks.
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    try {
      hooks[i]();
    } catch (...) {
      m_log.Exception(std::current_exception(), phase);
    }
  }
}

void World::Tick() {
  if (m_inFrame) throw Zr::InvalidOperationException("Tick called from inside a frame");
  m_inFrame = true;
  const double now = m_clock->Now() - m_startTime;
  // A clock that steps back gives a delta of 0, not a negative one.
  const double raw = std::max(0.0, now - m_time.UnscaledTime);
  ++m_time.FrameCount;
  m_time.UnscaledTime = now;
  m_time.UnscaledDeltaTime = static_cast<float>(raw);
  m_time.DeltaTime = static_cast<float>(raw * m_time.TimeScale);
  m_time.Time += m_time.DeltaTime;

  RunHooks(m_frameStartHooks, "frame start");

  // Whole fixed steps are taken from the accumulator and the rest carries over: with a step of
  // 0.02 and a frame of 0.05 two steps run and about 0.01 remains. The cap limits the catch-up
  // after a long stall; DeltaTime itself stays uncapped.
  m_fixedAccumulator +=
      std::min(static_cast<double>(m_time.DeltaTime), static_cast<double>(m_time.MaximumDeltaTime));
  while (m_fixedAccumulator >= m_time.FixedDeltaTime) {
    m_fixedAccumulator -= m_time.FixedDeltaTime;
    m_routines.Resume(WaitKind::FixedStep);
  }

  // Starts come before updates, so a behaviour switched on before this point gets Start and its
  // first Update in the same frame.
  RunStarts();
  RunUpdates(false);
  m_routines.Resume(WaitKind::NextFrame);
  RunHooks(m_animationHooks, "animation");
  RunUpdates(true);
  // After LateUpdate, so the layout takes in this frame's changes and the render hooks find it
  // done.
  LayoutPass();
  RunHooks(m_renderHooks, "rendering");
  m_routines.Resume(WaitKind::EndOfFrame);
  // Last, so that objects destroyed during the frame still exist for the render hooks and
  // end-of-frame routines.
  ProcessDestroyQueue();
  CompactBehaviours();
  m_inFrame = false;
}

void World::SetApplicationFocus(bool hasFocus) {
  // Unlike RunUpdates this reads the size anew and does not ask for Start to have run, so
  // behaviours added by a callback are told too.
  for (std::size_t i = 0; i < m_behaviours.size(); ++i)
    if (Behaviour* b = m_behaviours[i]; b && b->m_on)
      ZR_ENGINE_CALL(*b, "OnApplicationFocus", OnApplicationFocus(hasFocus));
}

void World::SetApplicationPause(bool paused) {
  for (std::size_t i = 0; i < m_behaviours.size(); ++i)
    if (Behaviour* b = m_behaviours[i]; b && b->m_on)
      ZR_ENGINE_CALL(*b, "OnApplicationPause", OnApplicationPause(paused));
}

void World::NotifyLowMemory() {
  for (std::size_t i = 0; i < m_behaviours.size(); ++i)
    if (Behaviour* b = m_behaviours[i]; b && b->m_on) ZR_ENGINE_CALL(*b, "OnLowMemory", OnLowMemory());
}

// --- scenes -------------------------------------------------------------------------------------

void World::LoadScene(const SceneAsset& scene) {
  auto roots = m_roots;
  // Destroy only queues here, so the old roots exist beside the new ones until a Tick processes
  // the queue.
  for (auto& r : roots)
    if (!r->m_survivesSceneLoad) Destroy(*r);
  m_activeScene = scene.Name();
  for (auto& t : scene.Roots()) Instantiate(*t);
  SceneLoaded.Invoke(m_activeScene);
}

void World::LoadScene(const std::string& address) { LoadScene(*m_assets->Load<SceneAsset>(address)); }

AssetHandle<SceneAsset> World::LoadSceneAsync(const std::string& address) {
  auto handle = m_assets->LoadAsync<SceneAsset>(address);
  // The switch happens when loading completes, which may be after this method has returned; a
  // failed load leaves the current scene in place.
  handle.OnCompleted([this](const AssetHandle<SceneAsset>& done) {
    if (done.Succeeded()) LoadScene(*done.Result());
  });
  return handle;
}

}  // namespace Zr::Engine
