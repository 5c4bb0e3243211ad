#pragma once
// Serialised fields that hold a list of records: std::vector<T> of a registered class T, read
// from a JSON array of objects of T's fields. In templates T's reference fields
// ({"ref": "Body/Item"}) and event lists work as in components, and cloning points them into
// the clone. Registered once, at module registration, after T.
#include <Zr/Reflection.h>

#include <cstddef>
#include <vector>

namespace Zr::Engine {

namespace Detail {
void RegisterRecordListField(Zr::TypeId listType, Zr::TypeId elementType, void (*resize)(void*, std::size_t),
                             void* (*at)(void*, std::size_t), std::size_t (*size)(const void*));
}

template <class T>
void RegisterRecordList() {
  using List = std::vector<T>;
  Detail::RegisterRecordListField(
      Zr::TypeOf<List>(), Zr::TypeOf<T>(), [](void* v, std::size_t n) { static_cast<List*>(v)->resize(n); },
      [](void* v, std::size_t i) -> void* { return &(*static_cast<List*>(v))[i]; },
      [](const void* v) { return static_cast<const List*>(v)->size(); });
}

}  // namespace Zr::Engine
