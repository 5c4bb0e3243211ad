#pragma once
// Baking authored JSON into assets, outside the tick. Decimal numbers keep their text so they
// become the nearest fixed-point raw value ("0.1" is raw 6554), never passing through floating
// point.
//
// Format: either one asset object or {"Assets": [ ... ]}; each asset object has "$type" (a
// registered type name), "Path", "Id" (64-bit, number or decimal text) and its own fields. An
// "EntityPrototype" has "Components": an array of component-prototype objects, each with its
// "$type". A "SystemsConfig" has "Systems": [{"Type": name, "Enabled": bool}].
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "simkit/Assets.h"
#include "simkit/Math.h"
#include "simkit/Settings.h"

namespace Simkit::Json {

// Parses JSON text keeping every non-integer number as its decimal text (a JSON string).
// Malformed text is a FormatError.
nlohmann::json ParseExact(std::string_view text);

// Field readers: a missing member gives the default; a member of the wrong type is a
// FormatError naming the member.
FP ReadFP(const nlohmann::json& value);
FP GetFP(const nlohmann::json& object, const char* name, FP fallback = FP::Zero);
FPVector2 GetFPVector2(const nlohmann::json& object, const char* name, FPVector2 fallback = {});
FPVector3 GetFPVector3(const nlohmann::json& object, const char* name, FPVector3 fallback = {});
FPQuaternion GetFPQuaternion(const nlohmann::json& object, const char* name,
                             FPQuaternion fallback = FPQuaternion::Identity);
int64_t GetInt(const nlohmann::json& object, const char* name, int64_t fallback = 0);
int32_t GetInt32(const nlohmann::json& object, const char* name, int32_t fallback = 0);
uint64_t GetUInt64(const nlohmann::json& object, const char* name, uint64_t fallback = 0);
bool GetBool(const nlohmann::json& object, const char* name, bool fallback = false);
std::string GetString(const nlohmann::json& object, const char* name, const std::string& fallback = {});
template <class T>
AssetRef<T> GetAssetRef(const nlohmann::json& object, const char* name) {
  return AssetRef<T>{GetUInt64(object, name)};
}

// The kit's fields of a "SessionConfig" asset and of a simulation settings asset (the game's
// settings reader calls the second first). Members left out keep their defaults; values out of
// range are FormatErrors.
void ReadSessionConfig(const nlohmann::json& object, SessionConfig& config);
void ReadSimulationConfig(const nlohmann::json& object, SimulationConfig& config);

// Knows "EntityPrototype", "SystemsConfig" and "SessionConfig" from the start.
class AssetLoader {
 public:
  using AssetReader = std::function<std::unique_ptr<AssetObject>(const nlohmann::json&, AssetLoader&)>;
  using PrototypeReader =
      std::function<std::unique_ptr<ComponentPrototype>(const nlohmann::json&, AssetLoader&)>;

  AssetLoader();

  // T derives from AssetObject; read fills its own fields (Path and Id are done by the loader).
  template <class T>
  void RegisterAsset(std::string typeName,
                     std::function<void(const nlohmann::json&, T&, AssetLoader&)> read) {
    m_assets[std::move(typeName)] = [read](const nlohmann::json& j,
                                           AssetLoader& l) -> std::unique_ptr<AssetObject> {
      auto a = std::make_unique<T>();
      read(j, *a, l);
      return a;
    };
  }
  template <class T>
  void RegisterComponentPrototype(std::string typeName,
                                  std::function<void(const nlohmann::json&, T&, AssetLoader&)> read) {
    m_prototypes[std::move(typeName)] = [read](const nlohmann::json& j,
                                               AssetLoader& l) -> std::unique_ptr<ComponentPrototype> {
      auto p = std::make_unique<T>();
      read(j, *p, l);
      return p;
    };
  }

  // Adds every asset of the text to db, then calls Loaded on them. Errors name the asset; a load
  // that fails (its text, an id, a Loaded check) leaves db as it was.
  void Load(std::string_view jsonText, AssetDB& db);
  std::unique_ptr<AssetObject> ReadAsset(const nlohmann::json& object);
  std::unique_ptr<ComponentPrototype> ReadComponentPrototype(const nlohmann::json& object);

  // Where component-prototype readers report authoring mistakes that do not fail the load.
  PrototypeValidator& Validator() { return m_validator; }
  // Path of the asset being read.
  const std::string& CurrentAssetPath() const { return m_currentPath; }

 private:
  PrototypeValidator m_validator;
  std::string m_currentPath;
  std::unordered_map<std::string, AssetReader> m_assets;
  std::unordered_map<std::string, PrototypeReader> m_prototypes;
};

}  // namespace Simkit::Json
