/*
 * Registers a reader and a writer that map std::vector<T> to a JSON array, handing each element to
 * the JSON code for T itself. T must therefore be a type that code can handle.
 */
#pragma once
// JSON arrays of a registered type as serialised fields (std::vector<T>).
#include <Zr/ReflectionJson.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace Zr::Engine::Detail {

template <class T>
void RegisterListCodec() {
  Zr::Json::RegisterCodec(
      Zr::TypeOf<std::vector<T>>(),
      [](Zr::TypeId, void* address, const nlohmann::json& v) {
        if (!v.is_array())
          throw Zr::FormatException(fmt::format("Expected an array of '{0}'", Zr::TypeOf<T>().FullName()));
        // Elements are read into a temporary, so if one of them throws, the field keeps its old
        // contents.
        std::vector<T> out(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) Zr::Json::Read(Zr::TypeOf<T>(), &out[i], v[i]);
        *static_cast<std::vector<T>*>(address) = std::move(out);
      },
      [](Zr::TypeId, const void* address, nlohmann::json& out) {
        out = nlohmann::json::array();
        for (auto& e : *static_cast<const std::vector<T>*>(address)) {
          nlohmann::json item;
          Zr::Json::Write(Zr::TypeOf<T>(), &e, item);
          out.push_back(std::move(item));
        }
      });
}

}  // namespace Zr::Engine::Detail
