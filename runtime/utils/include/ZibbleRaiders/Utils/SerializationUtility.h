#pragma once
// Overwrites an object's serialised fields from JSON text: the instance data of configurable
// code states.
#include <string_view>
#include <type_traits>

#include <Zr/Reflection.h>

namespace ZibbleRaiders::Utils {

class SerializationUtility {
 public:
  // The members of the JSON object `data` overwrite the serialised fields of `obj` (of exactly
  // `type`) with the same names; fields not named keep their values. Empty data changes
  // nothing; a null `obj` is an ArgumentNullException naming "obj". Text that does not parse,
  // or a value that does not fit its field, is logged as "Failed to deserialize: {0} {1}" and
  // leaves every field as it was.
  static void Deserialize(std::string_view data, Zr::TypeId type, void* obj);

  // The same for a registered object, by its dynamic type when it is polymorphic.
  template <class T>
  static void Deserialize(std::string_view data, T* obj) {
    if constexpr (std::is_polymorphic_v<T>) {
      if (obj) {
        Zr::TypeId dynamicType = Zr::Registry::Instance().FindType(typeid(*obj));
        if (dynamicType) {
          Deserialize(data, dynamicType, dynamic_cast<void*>(obj));
          return;
        }
      }
    }
    Deserialize(data, Zr::TypeOf<std::remove_cv_t<T>>(), static_cast<void*>(obj));
  }
};

}  // namespace ZibbleRaiders::Utils
