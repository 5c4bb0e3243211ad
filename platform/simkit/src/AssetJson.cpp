// Baking authored JSON into assets. Runs at load, never inside a tick.
#include "simkit/AssetJson.h"
#include "simkit/Views.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Simkit::Json {

using nlohmann::json;

namespace {

// Builds the document while keeping non-integer numbers as their source text, so decimal
// values convert exactly.
class ExactSax {
 public:
  explicit ExactSax(json& root) : m_root(root) {}

  bool null() { return Put(json(nullptr)); }
  bool boolean(bool v) { return Put(json(v)); }
  bool number_integer(json::number_integer_t v) { return Put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return Put(json(v)); }
  // The parsed double is dropped and the source text is stored as a JSON string, so 0.1 reaches
  // FP::FromString as "0.1". From here on a decimal looks like text to the readers below: ReadFP
  // accepts it, GetInt refuses it, even when written as 1.0.
  bool number_float(json::number_float_t, const json::string_t& text) { return Put(json(text)); }
  bool string(json::string_t& v) { return Put(json(v)); }
  bool binary(json::binary_t& v) { return Put(json::binary(v)); }
  bool start_object(std::size_t) {
    json* j = Place(json::object());
    m_stack.push_back(j);
    return true;
  }
  bool key(json::string_t& k) {
    // One key is enough for any depth: the value that follows uses it in Place before a nested
    // object can overwrite it.
    m_key = k;
    return true;
  }
  bool end_object() {
    m_stack.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    json* j = Place(json::array());
    m_stack.push_back(j);
    return true;
  }
  bool end_array() {
    m_stack.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    m_error = "Malformed JSON at byte " + std::to_string(position) + ": " + ex.what();
    // Returning false stops the parser; ParseExact then throws with the message kept here.
    return false;
  }
  const std::string& Error() const { return m_error; }

 private:
  // Puts a value where the parser currently stands (the root, the end of the open array, or the
  // member m_key of the open object) and returns its final address, which the start handlers push
  // on the stack.
  json* Place(json&& v) {
    if (m_stack.empty()) {
      m_root = std::move(v);
      return &m_root;
    }
    json& parent = *m_stack.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // A repeated key overwrites the earlier value: {"A":1,"A":2} ends with A as 2.
    json& slot = parent[m_key];
    slot = std::move(v);
    return &slot;
  }
  bool Put(json&& v) {
    Place(std::move(v));
    return true;
  }

  json& m_root;
  // Open containers, outermost first. The pointers stay valid because only the innermost container
  // grows; its parent, whose push_back could move elements, gets nothing new until the child is
  // closed.
  std::vector<json*> m_stack;
  std::string m_key;
  std::string m_error;
};

[[noreturn]] void Bad(const char* name, const char* what) {
  throw FormatError(std::string("Member \"") + name + "\": " + what);
}

// Gives null both for an absent member and for an explicit JSON null, so either one selects the
// caller's fallback. The pointer refers into the given object and lives no longer than it.
const json* Member(const json& object, const char* name) {
  if (!object.is_object()) throw FormatError(std::string("Expected an object holding \"") + name + "\"");
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

// Accepts exactly one JSON value; anything but whitespace after it is a parse error too.
json ParseExact(std::string_view text) {
  json root;
  ExactSax sax(root);
  const bool ok = json::sax_parse(text.begin(), text.end(), &sax);
  if (!ok) throw FormatError(sax.Error().empty() ? std::string("Malformed JSON") : sax.Error());
  return root;
}

FP ReadFP(const json& value) {
  if (value.is_number_integer()) {
    // The parser reports non-negative integers as unsigned. They are tested as such because a
    // value above INT64_MAX would turn negative as int64_t: 18446744073709551615 would become -1
    // and pass the range test below.
    if (value.is_number_unsigned()) {
      const auto u = value.get<uint64_t>();
      if (u > (uint64_t{1} << 47) - 1) throw FormatError("Fixed-point value out of range");
      return FP::FromInt(static_cast<int64_t>(u));
    }
    const auto i = value.get<int64_t>();
    // The whole part has 48 signed bits, so the range is lopsided: 140737488355327 is the largest
    // value accepted and -140737488355328 the smallest.
    if (i > (int64_t{1} << 47) - 1 || i < -(int64_t{1} << 47))
      throw FormatError("Fixed-point value out of range");
    return FP::FromInt(i);
  }
  // Takes decimals kept as text by the parser, and equally numbers the author put in quotes.
  if (value.is_string()) return FP::FromString(value.get_ref<const std::string&>());
  throw FormatError("Expected a number");
}

FP GetFP(const json& object, const char* name, FP fallback) {
  const json* m = Member(object, name);
  if (m == nullptr) return fallback;
  // ReadFP does not know which member it reads, so its error is caught and thrown again with the
  // name in front.
  try {
    return ReadFP(*m);
  } catch (const FormatError& e) {
    Bad(name, e.what());
  }
}

FPVector2 GetFPVector2(const json& object, const char* name, FPVector2 fallback) {
  const json* m = Member(object, name);
  if (m == nullptr) return fallback;
  if (!m->is_object()) Bad(name, "expected {\"X\", \"Y\"}");
  // A present object replaces the fallback as a whole. With a fallback of (5, 7), {"X": 2} does
  // not keep the 7: the missing Y takes GetFP's default. The three- and four-part readers below do
  // the same.
  return {GetFP(*m, "X"), GetFP(*m, "Y")};
}

FPVector3 GetFPVector3(const json& object, const char* name, FPVector3 fallback) {
  const json* m = Member(object, name);
  if (m == nullptr) return fallback;
  if (!m->is_object()) Bad(name, "expected {\"X\", \"Y\", \"Z\"}");
  return {GetFP(*m, "X"), GetFP(*m, "Y"), GetFP(*m, "Z")};
}

FPQuaternion GetFPQuaternion(const json& object, const char* name, FPQuaternion fallback) {
  const json* m = Member(object, name);
  if (m == nullptr) return fallback;
  if (!m->is_object()) Bad(name, "expected {\"X\", \"Y\", \"Z\", \"W\"}");
  // W alone defaults to one here, so leaving it out does not give the default of the other three.
  return {GetFP(*m, "X"), GetFP(*m, "Y"), GetFP(*m, "Z"), GetFP(*m, "W", FP::One)};
}

int64_t GetInt(const json& object, const char* name, int64_t fallback) {
  const json* m = Member(object, name);
  if (m == nullptr) return fallback;
  // Must come before the conversion, since an unsigned value above INT64_MAX would wrap to a
  // negative number in get<int64_t>.
  if (m->is_number_unsigned() && m->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    Bad(name, "integer out of range");
  if (!m->is_number_integer()) Bad(name, "expected an integer");
  return m->get<int64_t>();
}

int32_t GetInt32(const json& object, const char* name, int32_t fallback) {
  // Read at 64 bits first, so that 2147483648 is reported as out of range instead of being cut to
  // a negative int32_t.
  const int64_t v = GetInt(object, name, fallback);
  if (v < INT32_MIN || v > INT32_MAX) Bad(name, "integer out of range");
  return static_cast<int32_t>(v);
}

uint64_t GetUInt64(const json& object, const char* name, uint64_t fallback) {
  const json* m = Member(object, name);
  if (m == nullptr) return fallback;
  if (m->is_number_unsigned()) return m->get<uint64_t>();
  if (m->is_number_integer()) return static_cast<uint64_t>(m->get<int64_t>());
  if (m->is_string()) {
    // Ids may be written as decimal text so tools that use doubles keep every digit.
    const std::string& s = m->get_ref<const std::string&>();
    // UINT64_MAX, 18446744073709551615, has 20 digits, so longer text is refused, even if it only
    // has leading zeros.
    if (s.empty() || s.size() > 20) Bad(name, "expected an unsigned integer");
    uint64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') Bad(name, "expected an unsigned integer");
      const uint64_t d = static_cast<uint64_t>(c - '0');
      // Tests for overflow before multiplying. With v at 1844674407370955161, a digit of 5 gives a
      // limit of 1844674407370955161 and passes, ending at UINT64_MAX; a digit of 6 gives a limit
      // one lower and is refused.
      if (v > (UINT64_MAX - d) / 10) Bad(name, "integer out of range");
      v = v * 10 + d;
    }
    return v;
  }
  Bad(name, "expected an unsigned integer");
}

bool GetBool(const json& object, const char* name, bool fallback) {
  const json* m = Member(object, name);
  if (m == nullptr) return fallback;
  if (!m->is_boolean()) Bad(name, "expected true or false");
  return m->get<bool>();
}

std::string GetString(const json& object, const char* name, const std::string& fallback) {
  const json* m = Member(object, name);
  if (m == nullptr) return fallback;
  if (!m->is_string()) Bad(name, "expected text");
  return m->get<std::string>();
}

// Each member falls back to the value c already holds, so a document needs to list only what it
// changes. Members are written one by one, so after a throw c may hold some of the new values.
void ReadSessionConfig(const json& j, SessionConfig& c) {
  auto i32 = [&](const char* name, int32_t fallback) { return GetInt32(j, name, fallback); };
  c.UpdateFPS = i32("UpdateFPS", c.UpdateFPS);
  c.RollbackWindow = i32("RollbackWindow", c.RollbackWindow);
  c.InputDelayMin = i32("InputDelayMin", c.InputDelayMin);
  c.InputDelayMax = i32("InputDelayMax", c.InputDelayMax);
  c.InputDelayPingStart = i32("InputDelayPingStart", c.InputDelayPingStart);
  c.InputRedundancy = i32("InputRedundancy", c.InputRedundancy);
  c.InputDeadlineMs = i32("InputDeadlineMs", c.InputDeadlineMs);
  c.ChecksumInterval = i32("ChecksumInterval", c.ChecksumInterval);
  c.PlayerTimeToLiveSeconds = i32("PlayerTimeToLiveSeconds", c.PlayerTimeToLiveSeconds);
  c.EmptyRoomTimeToLiveSeconds = i32("EmptyRoomTimeToLiveSeconds", c.EmptyRoomTimeToLiveSeconds);
  c.DebugCommandsEnabled = GetBool(j, "DebugCommandsEnabled", c.DebugCommandsEnabled);
  c.SnapshotTimeoutSeconds = i32("SnapshotTimeoutSeconds", c.SnapshotTimeoutSeconds);
  try {
    // Runs after all members are read, so it judges the final mix of old and new values. Its error
    // is turned into a FormatError because that is the type ReadAsset catches to add the asset's
    // path.
    c.Validate();
  } catch (const ArgumentOutOfRangeError& e) {
    throw FormatError(e.what());
  }
}

// Works like ReadSessionConfig: absent members keep their current value, and a throw can leave c
// partly updated.
void ReadSimulationConfig(const json& j, SimulationConfig& c) {
  auto i32 = [&](const char* name, int32_t fallback) { return GetInt32(j, name, fallback); };
  c.EntityCapacity = i32("EntityCapacity", c.EntityCapacity);
  c.Gravity = GetFPVector3(j, "Gravity", c.Gravity);
  c.PhysicsSolverIterations = i32("PhysicsSolverIterations", c.PhysicsSolverIterations);
  if (const json* names = Member(j, "PhysicsLayerNames")) {
    if (!names->is_array() || names->size() > 32)
      Bad("PhysicsLayerNames", "expected an array of at most 32 names");
    // A given list replaces the old names instead of adding to them, and an empty array leaves
    // none. Without the member the old names stay.
    c.PhysicsLayerNames.clear();
    for (const json& name : *names) {
      if (!name.is_string()) Bad("PhysicsLayerNames", "expected names");
      c.PhysicsLayerNames.push_back(name.get<std::string>());
    }
  }
  c.AutoLoadSceneFromMap = GetBool(j, "AutoLoadSceneFromMap", c.AutoLoadSceneFromMap);
  c.SimulationThreads = i32("SimulationThreads", c.SimulationThreads);
  c.ChecksumsEnabled = GetBool(j, "ChecksumsEnabled", c.ChecksumsEnabled);
  c.HeapReserveMegabytes = i32("HeapReserveMegabytes", c.HeapReserveMegabytes);
  try {
    c.Validate();
  } catch (const ArgumentOutOfRangeError& e) {
    throw FormatError(e.what());
  }
}

// Fills the two tables that map a "$type" text to its reader. A reader sets only the members of
// its own type; Path and Id are common to assets and are set by ReadAsset once the reader returns.
AssetLoader::AssetLoader() {
  m_assets["SessionConfig"] = [](const json& j, AssetLoader&) -> std::unique_ptr<AssetObject> {
    auto c = std::make_unique<SessionConfig>();
    ReadSessionConfig(j, *c);
    return c;
  };
  m_assets["EntityPrototype"] = [](const json& j, AssetLoader& l) -> std::unique_ptr<AssetObject> {
    auto p = std::make_unique<EntityPrototype>();
    if (const json* comps = Member(j, "Components")) {
      if (!comps->is_array()) Bad("Components", "expected an array");
      // The loader hands itself to the reader so that nested components go through its prototype
      // table. Their order in the array is kept.
      for (const json& c : *comps) p->Components.push_back(l.ReadComponentPrototype(c));
    }
    return p;
  };
  m_assets["EntityViewAsset"] = [](const json& j, AssetLoader&) -> std::unique_ptr<AssetObject> {
    auto v = std::make_unique<EntityViewAsset>();
    v->Template = GetString(j, "Template");
    // Refusing it at load means an EntityViewAsset made by this reader has a non-empty template
    // address.
    if (v->Template.empty()) Bad("Template", "missing");
    return v;
  };
  m_prototypes["ViewPrototype"] = [](const json& j, AssetLoader&) -> std::unique_ptr<ComponentPrototype> {
    auto p = std::make_unique<ViewPrototype>();
    p->Current = GetAssetRef<EntityViewAsset>(j, "Current");
    return p;
  };
  m_assets["SystemsConfig"] = [](const json& j, AssetLoader&) -> std::unique_ptr<AssetObject> {
    auto c = std::make_unique<SystemsConfig>();
    if (const json* systems = Member(j, "Systems")) {
      if (!systems->is_array()) Bad("Systems", "expected an array");
      for (const json& s : *systems)
        c->Systems.push_back({GetString(s, "Type"), GetBool(s, "Enabled", true)});
    }
    return c;
  };
}

// Finds the reader by "$type", which must match a registered name exactly. When called while an
// asset is being read, its error passes through ReadAsset and gains that asset's path.
std::unique_ptr<ComponentPrototype> AssetLoader::ReadComponentPrototype(const json& object) {
  const std::string type = GetString(object, "$type");
  auto it = m_prototypes.find(type);
  if (it == m_prototypes.end()) throw FormatError("Unknown component prototype type \"" + type + "\"");
  return it->second(object, *this);
}

// Reads one asset of a registered type. The unknown-type error is thrown outside the try block and
// so names the path itself; later format errors get the path from the handler.
std::unique_ptr<AssetObject> AssetLoader::ReadAsset(const json& object) {
  const std::string type = GetString(object, "$type");
  const std::string path = GetString(object, "Path");
  auto it = m_assets.find(type);
  if (it == m_assets.end()) throw FormatError("Unknown asset type \"" + type + "\" (\"" + path + "\")");
  m_currentPath = path;
  try {
    auto asset = it->second(object, *this);
    asset->Path = path;
    asset->Id = GetUInt64(object, "Id");
    // Zero is not a usable id: AssetDB refuses it too, and its lookup table marks free slots with
    // it.
    if (asset->Id == 0) throw FormatError("missing \"Id\"");
    return asset;
  } catch (const FormatError& e) {
    // Builds the message from the outside in, for example: Asset "a": Member "UpdateFPS": expected
    // an integer.
    throw FormatError("Asset \"" + path + "\": " + e.what());
  }
}

// Takes either an object with an "Assets" array or a single asset as the root. The whole text is
// turned into objects before the database is touched, so a format error in the last asset leaves
// db unchanged.
void AssetLoader::Load(std::string_view jsonText, AssetDB& db) {
  const json root = ParseExact(jsonText);
  std::vector<std::unique_ptr<AssetObject>> loaded;
  if (root.is_object() && root.contains("Assets")) {
    const json& list = root["Assets"];
    if (!list.is_array()) throw FormatError("\"Assets\" must be an array");
    for (const json& a : list) loaded.push_back(ReadAsset(a));
  } else {
    // A root that is not an object also comes here and is refused by Member when the type is read.
    loaded.push_back(ReadAsset(root));
  }
  // Nothing of the text stays when any asset of it is bad, clashes or fails its checks.
  db.AddAll(std::move(loaded));
}

}  // namespace Simkit::Json
