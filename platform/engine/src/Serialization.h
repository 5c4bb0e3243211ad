#pragma once
// JSON <-> serialised fields through the class registry.
#include "Engine/Log.h"
#include "Engine/Ref.h"

#include <Zr/Reflection.h>
#include <nlohmann/json.hpp>

#include <string>

namespace Zr::Engine::Detail {

// How reference fields are read and written: template-local ids, externals.
struct RefContext {
  virtual ~RefContext() = default;
  virtual void Resolve(const nlohmann::json& value, RefBase& ref, const std::string& field) = 0;
  virtual nlohmann::json Write(const RefBase& ref) = 0;
};

void ReadValue(Zr::TypeId type, void* address, const nlohmann::json& value, RefContext* refs,
               const std::string& field);
nlohmann::json WriteValue(Zr::TypeId type, const void* address, RefContext* refs, const std::string& field);

// Fields named in `object` overwrite those of `target` (of exactly `type`); unknown names are
// reported to `log` (when given) and skipped.
void ReadFields(const nlohmann::json& object, void* target, Zr::TypeId type, RefContext* refs, Logger* log);
nlohmann::json WriteFields(const void* target, Zr::TypeId type, RefContext* refs);

}  // namespace Zr::Engine::Detail
