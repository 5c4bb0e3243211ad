#pragma once
// The generic machinery of item components: the component interfaces the catalogue can name,
// the settings assets that provide them, and the implementer type a caller reads an item with.
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include <Kelvora/Engine/ECS/EntityView.hpp>

#include "Zr/Reflection.h"

namespace ZibbleRaiders::Items::Client::Engine {

namespace ECS = Kelvora::Engine::ECS;

// Marker of the components an item instance carries; every component interface extends it.
class IItemComponent : public virtual ECS::IEntityComponent {};

using ItemComponentMap = ECS::ComponentMap<IItemComponent>;

// A component interface the catalogue may name, by its registered name.
struct ItemComponentType {
  std::string Name;
  std::type_index Type;
  // Whether an implementer object implements the interface.
  bool (*ImplementedBy)(const ECS::IEntityImplementer& implementer) = nullptr;
};

class ItemComponentTypes {
 public:
  // Makes interface I nameable (once, by the module function, main thread).
  template <class I>
  static void Register(std::string name) {
    static_assert(std::is_base_of_v<IItemComponent, I>,
                  "an item component interface derives from IItemComponent");
    Add(ItemComponentType{std::move(name), typeid(I), [](const ECS::IEntityImplementer& implementer) {
                            return dynamic_cast<const I*>(&implementer) != nullptr;
                          }});
  }
  // Null when no interface of that name (or type) was registered.
  static const ItemComponentType* Find(std::string_view name);
  static const ItemComponentType* Find(std::type_index type);

 private:
  static void Add(ItemComponentType type);
};

// A loaded component settings asset: it fills one component interface of an implementer.
class IItemPrototypeComponent : public ECS::IEntityComponentFactory<IItemComponent>,
                                public virtual ECS::IEntityComponent {
 public:
  // The interface this asset builds into an instance.
  virtual std::type_index ImplementsComponent() const = 0;

  static void Reflect(Zr::ClassBuilder<IItemPrototypeComponent>& c) {
    c.Name("ZibbleRaiders.Items.Client.Engine.IItemPrototypeComponent").Interface();
  }
};

// The implementer type an item is requested with: it decides which components are loaded and
// built. One descriptor per type, made on first use.
class ImplementerType {
 public:
  template <class T>
  static const ImplementerType& Of() {
    static_assert(std::is_base_of_v<ECS::IEntityImplementer, T> && std::is_default_constructible_v<T>,
                  "an implementer is a default-constructible IEntityImplementer");
    static const ImplementerType type(
        typeid(T), []() -> std::shared_ptr<ECS::IEntityImplementer> { return std::make_shared<T>(); });
    return type;
  }

  std::type_index Type() const noexcept { return m_type; }
  std::shared_ptr<ECS::IEntityImplementer> Create() const { return m_create(); }
  // True when objects of this type implement the interface.
  bool Implements(const ItemComponentType& component) const { return component.ImplementedBy(*m_probe); }

 private:
  using Factory = std::shared_ptr<ECS::IEntityImplementer> (*)();
  ImplementerType(std::type_index type, Factory create) : m_type(type), m_create(create), m_probe(create()) {}
  std::type_index m_type;
  Factory m_create;
  std::shared_ptr<ECS::IEntityImplementer> m_probe;
};

}  // namespace ZibbleRaiders::Items::Client::Engine
