#pragma once
// An item as the game sees it: an id, named integer properties and the components its
// implementer type gave it.
#include <memory>
#include <string>
#include <typeindex>

#include "ZibbleRaiders/Items/Client/Engine/ItemComponent.h"
#include "ZibbleRaiders/Items/Shared/Models.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::Items::Client::Engine {

class IItem {
 public:
  virtual ~IItem() = default;
  virtual const std::string& ItemId() const = 0;
  // The "quantity" property; 1 when there is none.
  virtual std::int32_t Quantity() const = 0;
  // The item's own properties (not a copy).
  virtual const Shared::Models::PropertyMap& Properties() const = 0;
  // Exactly one property, "exp".
  virtual bool IsExpReward() const = 0;
  // The component registered under `type`; null when the item has none.
  virtual std::shared_ptr<IItemComponent> FindComponent(std::type_index type) const = 0;

  // The component T; KeyNotFoundException when the item does not carry it.
  template <class T>
  std::shared_ptr<T> GetComponent() const {
    auto component = FindComponent(typeid(T));
    if (!component) ECS::detail::ThrowMissingComponent(typeid(T));
    return Cast<T>(component);
  }
  template <class T>
  bool TryGetComponent(std::shared_ptr<T>& component) const {
    auto found = FindComponent(typeid(T));
    component = found ? Cast<T>(found) : nullptr;
    return found != nullptr;
  }

 private:
  template <class T>
  static std::shared_ptr<T> Cast(const std::shared_ptr<IItemComponent>& component) {
    auto typed = std::dynamic_pointer_cast<T>(component);
    if (!typed) throw Zr::InvalidCastException("The component is not of the requested type");
    return typed;
  }
};

using IItemPtr = std::shared_ptr<IItem>;

}  // namespace ZibbleRaiders::Items::Client::Engine
