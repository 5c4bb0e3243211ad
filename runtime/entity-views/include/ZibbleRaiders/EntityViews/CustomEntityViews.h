#pragma once
// Views of short-lived, numerous entities (projectiles, carried weapons, beams, explosions) that
// the simulation's custom-view timeline reports: a CustomEntityView root with its parts, made
// from the pools, ticked once per new predicted frame and lerped every rendered frame.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <Engine/GameObject.h>
#include <ZibbleRaiders/GOCS/GameplaySystems.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>
#include <Zr/Delegate.h>
#include <Zr/Reflection.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::EntityViews {

class CustomEntityViewComponent;

// The root of every custom view template.
class CustomEntityView : public Zr::Engine::Behaviour {
 public:
  Simkit::EntityRef Entity{};
  // Seconds left of the fade-out, and its length.
  float DestroyTimer = 0.0f;
  float DestroyLerpTime = 0.0f;

  // Asks for a fade-out (from a before-destroy step).
  void SetDestroyLerp(float time) { DestroyTimer = DestroyLerpTime = time; }
  const std::vector<CustomEntityViewComponent*>& ViewComponents() const { return m_viewComponents; }
  template <class T>
  T* GetViewComponent() const {
    for (CustomEntityViewComponent* c : m_viewComponents)
      if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  void InvokeCreateEvent(Simkit::Frame& frame);
  void InvokeBeforeDestroyEvent(Simkit::Frame& frame);
  void InvokeViewDestroyEvent();

  static void Reflect(Zr::ClassBuilder<CustomEntityView>& c);

 protected:
  void Awake() override;

 private:
  std::vector<CustomEntityViewComponent*> m_viewComponents;
};

class CustomEntityViewComponent : public Zr::Engine::Behaviour {
 public:
  CustomEntityView* View = nullptr;
  Simkit::EntityRef Entity() const { return View != nullptr ? View->Entity : Simkit::EntityRef{}; }

  virtual void InvokeCreateEvent(Simkit::Frame& frame) { OnViewCreated(frame); }
  virtual void InvokeBeforeDestroyEvent(Simkit::Frame& frame) { OnBeforeDestroy(frame); }
  virtual void InvokeDestroyEvent() { OnViewDestroyed(); }
  virtual void OnViewCreated(Simkit::Frame& /*frame*/) {}
  virtual void OnBeforeDestroy(Simkit::Frame& /*frame*/) {}
  virtual void OnViewDestroyed() {}

  static void Reflect(Zr::ClassBuilder<CustomEntityViewComponent>& c) {
    c.Name("ZibbleRaiders.EntityViews.CustomEntityViewComponent")
        .Base<Zr::Engine::Behaviour>()
        .Abstract()
        .NoConstructor();
  }
};

// A part of one concrete type T, whose three events every T shares.
template <class T>
class CustomEntityViewComponentOf : public CustomEntityViewComponent {
 public:
  static inline Zr::MulticastDelegate<void(Simkit::Frame&, T&)> EvtViewCreated;
  static inline Zr::MulticastDelegate<void(Simkit::Frame&, T&)> EvtBeforeDestroy;
  static inline Zr::MulticastDelegate<void(T&)> EvtViewDestroyed;

  void InvokeCreateEvent(Simkit::Frame& frame) override {
    OnViewCreated(frame);
    EvtViewCreated(frame, static_cast<T&>(*this));
  }
  void InvokeBeforeDestroyEvent(Simkit::Frame& frame) override {
    OnBeforeDestroy(frame);
    EvtBeforeDestroy(frame, static_cast<T&>(*this));
  }
  void InvokeDestroyEvent() override {
    OnViewDestroyed();
    EvtViewDestroyed(static_cast<T&>(*this));
  }
};

class CustomEntityViewSystem;

class ViewSystemBase : public GameplaySystemBase {
 public:
  CustomEntityViewSystem* ViewSystem = nullptr;

  void SystemInit() override { ViewSystemInit(); }
  void SystemDestroy() override { ViewSystemDestroy(); }
  virtual void ViewSystemInit() {}
  virtual void ViewSystemDestroy() {}
  virtual void ViewSystemTick(Simkit::Frame& /*frame*/) {}
  virtual void ViewSystemLerp(Simkit::Frame& /*frame*/, float /*lerp*/) {}

  static void Reflect(Zr::ClassBuilder<ViewSystemBase>& c) {
    c.Name("ZibbleRaiders.EntityViews.ViewSystemBase").Base<GameplaySystemBase>().Abstract().NoConstructor();
  }
};

// The view system of one part type T (a pooled component type).
template <class T>
class ViewSystem : public ViewSystemBase {
 public:
  void SystemInit() override {
    CustomEntityViewComponentOf<T>::EvtViewCreated += Created();
    CustomEntityViewComponentOf<T>::EvtBeforeDestroy += BeforeDestroy();
    CustomEntityViewComponentOf<T>::EvtViewDestroyed += Destroyed();
    ViewSystemInit();
  }
  void SystemDestroy() override {
    CustomEntityViewComponentOf<T>::EvtViewCreated -= Created();
    CustomEntityViewComponentOf<T>::EvtBeforeDestroy -= BeforeDestroy();
    CustomEntityViewComponentOf<T>::EvtViewDestroyed -= Destroyed();
    ViewSystemDestroy();
  }
  void ViewSystemTick(Simkit::Frame& frame) override {
    GOCS::GOCSystem* gocs = GOCS();
    if (gocs == nullptr) return;
    for (T* c : gocs->IterateComponents<T>()) {
      if (c->View != nullptr && c->View->DestroyTimer > 0.0f) continue;
      ViewComponentTick(frame, *c);
    }
  }
  void ViewSystemLerp(Simkit::Frame& frame, float lerp) override {
    GOCS::GOCSystem* gocs = GOCS();
    if (gocs == nullptr) return;
    for (T* c : gocs->IterateComponents<T>()) {
      float factor = lerp;
      if (c->View != nullptr && c->View->DestroyTimer > 0.0f) {
        const float t =
            c->View->DestroyLerpTime > 0.0f ? c->View->DestroyTimer / c->View->DestroyLerpTime : 0.0f;
        factor = 1.0f - std::clamp(t, 0.0f, 1.0f);
      }
      ViewComponentLerp(frame, *c, factor);
    }
  }
  virtual void ViewComponentCreated(Simkit::Frame& /*frame*/, T& /*c*/) {}
  virtual void ViewComponentTick(Simkit::Frame& /*frame*/, T& /*c*/) {}
  virtual void ViewComponentLerp(Simkit::Frame& /*frame*/, T& /*c*/, float /*lerp*/) {}
  virtual void ViewBeforeDestroy(Simkit::Frame& /*frame*/, T& /*c*/) {}
  virtual void ViewComponentDestroyed(T& /*c*/) {}

 private:
  void OnCreated(Simkit::Frame& f, T& c) { ViewComponentCreated(f, c); }
  void OnBeforeDestroy(Simkit::Frame& f, T& c) { ViewBeforeDestroy(f, c); }
  void OnDestroyed(T& c) { ViewComponentDestroyed(c); }
  auto Created() {
    return Zr::Delegate<void(Simkit::Frame&, T&)>::template Bind<&ViewSystem::OnCreated>(this);
  }
  auto BeforeDestroy() {
    return Zr::Delegate<void(Simkit::Frame&, T&)>::template Bind<&ViewSystem::OnBeforeDestroy>(this);
  }
  auto Destroyed() { return Zr::Delegate<void(T&)>::template Bind<&ViewSystem::OnDestroyed>(this); }
};

// The client's receiver of the simulation's custom-view timeline.
class CustomEntityViewSystem : public GameplaySystemBase, public Simulation::ICustomViewCallbacks {
 public:
  // The running game while the gameplay manager holds the set-up (a game that started before
  // this system did is bound when it starts).
  std::function<Simkit::SessionRunner*()> GameSource;

  CustomEntityView* FindView(int32_t viewId) const;
  template <class T>
  T* FindViewComponent(int32_t viewId) const {
    CustomEntityView* view = FindView(viewId);
    return view != nullptr ? view->GetViewComponent<T>() : nullptr;
  }
  template <class T>
  T* FindViewComponent(Simkit::Frame& frame, Simkit::EntityRef entity) const {
    Simulation::CustomView* custom = nullptr;
    if (!frame.TryGetPointer(entity, custom)) return nullptr;
    return FindViewComponent<T>(custom->ViewId);
  }
  CustomEntityView* FindDestroyedView(Simkit::EntityRef entity) const;
  template <class T>
  T* FindDestroyedViewComponent(Simkit::EntityRef entity) const {
    CustomEntityView* view = FindDestroyedView(entity);
    return view != nullptr ? view->GetViewComponent<T>() : nullptr;
  }
  const std::vector<ViewSystemBase*>& ViewSystems() const { return m_viewSystems; }
  std::size_t FadingViewCount() const { return m_destroyLerpViews.size(); }

  void SystemInit() override;
  void SystemDestroy() override;
  // The view update of the running game (the kit calls it once per rendered frame).
  void UpdateView(Simkit::SessionRunner& game);
  // The same for given frames: delta time in seconds, lerp the share of the simulation step
  // rendering has advanced past the predicted frame.
  void UpdateView(Simkit::Frame& predicted, float deltaTime, float lerp);
  // Binds to the timeline of a started game and makes the views of its frame.
  void OnGameStarted(Simkit::SessionRunner& game);
  void Bind(Simulation::CustomViewSystem& system, Simkit::Frame& frame);

  void OnViewCreated(Simkit::Frame& frame, Simulation::CustomViewProxy& proxy) override;
  void OnViewNotCreated(Simkit::Frame& frame, Simulation::CustomViewProxy& proxy) override;
  void OnViewEntityReassigned(Simkit::Frame& frame, Simulation::CustomViewProxy& proxy) override;
  void OnViewBeforeDestroy(Simkit::Frame& frame, Simulation::CustomViewProxy& proxy) override;
  void OnViewDestroyed(Simkit::Frame& frame, Simulation::CustomViewProxy& proxy) override;
  void OnViewNotDestroyed(Simkit::Frame& frame, Simulation::CustomViewProxy& proxy) override;

  void SystemUpdate() override {}

  static void Reflect(Zr::ClassBuilder<CustomEntityViewSystem>& c);

 private:
  CustomEntityView* CreateViewSceneObject(Simkit::Frame& frame, Simkit::EntityRef entity, uint64_t prototype);
  void DestroyViewSceneObject(CustomEntityView& view);
  static CustomEntityView* ViewOf(const Simulation::CustomViewProxy& proxy);
  void UpdateDestroyedViews(float deltaTime);

  std::vector<Zr::Engine::Ref<CustomEntityView>> m_destroyLerpViews;
  int32_t m_lastTickFrameNumber = 0;
  float m_sinceTick = 0.0f;
  std::vector<ViewSystemBase*> m_viewSystems;
  Simulation::CustomViewSystem* m_simViewSystem = nullptr;
  std::vector<Simkit::CallbackSubscription> m_subscriptions;
};

// The generic pair that makes a view follow its entity's transform.
class TransformView : public CustomEntityViewComponentOf<TransformView> {
 public:
  glm::vec3 CurrentPosition{0.0f};
  glm::quat CurrentRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 PreviousPosition{0.0f};
  glm::quat PreviousRotation{1.0f, 0.0f, 0.0f, 0.0f};
  static void Reflect(Zr::ClassBuilder<TransformView>& c);
};

class TransformViewSystem : public ViewSystem<TransformView> {
 public:
  void ViewComponentTick(Simkit::Frame& frame, TransformView& c) override;
  void ViewComponentLerp(Simkit::Frame& frame, TransformView& c, float lerp) override;
  static void Reflect(Zr::ClassBuilder<TransformViewSystem>& c);
};

}  // namespace ZibbleRaiders::EntityViews
