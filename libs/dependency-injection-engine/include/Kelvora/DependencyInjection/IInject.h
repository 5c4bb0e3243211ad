#pragma once
// Injection into objects the container does not build (scene behaviours, authored assets).
//
// A class opts in by deriving from IInject and declaring the members to fill in its Reflect:
//   c.Name("Game.Hud").Base<Engine::Behaviour>().Base<Kelvora::DependencyInjection::IInject>()
//    .Inject<&Hud::m_clock>("m_clock");            // std::shared_ptr<IClock>, filled by Resolve
// The engine-side provider sets every such member, own and inherited, to Resolve(member type).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <Zr/Reflection.h>

#include "Engine/GameObject.h"

namespace Zr::Engine {
class Template;
class Transform;
}  // namespace Zr::Engine

namespace Kelvora::DependencyInjection {

// Marker of injectable objects; the marked members are the class's `Inject` members.
class IInject {
 public:
  virtual ~IInject() = default;
  static void Reflect(Zr::ClassBuilder<IInject>& c) {
    c.Name("Kelvora.DependencyInjection.IInject").Interface();
  }
};

// Clones templates and live objects so that their injectable components are filled before any of
// them runs Awake, and injects objects made elsewhere.
class IEngine {
 public:
  virtual ~IEngine() = default;

  virtual Zr::Engine::GameObject& Instantiate(const Zr::Engine::Template& original,
                                              Zr::Engine::Transform* parent = nullptr) = 0;
  virtual Zr::Engine::GameObject& Instantiate(const Zr::Engine::GameObject& original,
                                              Zr::Engine::Transform* parent = nullptr) = 0;
  virtual Zr::Engine::GameObject& Instantiate(const Zr::Engine::Template& original, const glm::vec3& position,
                                              const glm::quat& rotation) = 0;
  virtual Zr::Engine::GameObject& Instantiate(const Zr::Engine::GameObject& original,
                                              const glm::vec3& position, const glm::quat& rotation) = 0;
  // A component's object is cloned; the result is the clone's matching component.
  template <class T>
  T& Instantiate(const T& component, Zr::Engine::Transform* parent =
                                         nullptr) requires std::is_base_of_v<Zr::Engine::Component, T> {
    const Zr::Engine::GameObject& source = component.GetGameObject();
    std::size_t index = 0;
    while (index < source.Components().size() && source.Components()[index].get() != &component) ++index;
    Zr::Engine::GameObject& clone = Instantiate(source, parent);
    return dynamic_cast<T&>(*clone.Components().at(index));
  }

  // Injects a scene object's hierarchy or an IInject object; false for anything else.
  virtual bool TryInject(const Zr::ObjectPtr& object) = 0;
  virtual bool TryInject(Zr::Engine::GameObject& object) = 0;

  static void Reflect(Zr::ClassBuilder<IEngine>& c) {
    c.Name("Kelvora.DependencyInjection.IEngine").Interface();
  }
};

}  // namespace Kelvora::DependencyInjection
