/*
 * Turns JSON descriptions into engine asset files, built in memory first and then written below an
 * output folder together with an index. GenerateAll loads the descriptions into one map of address
 * to text and hands each address to Generate, which parses it and picks a maker by its "kind". The
 * makers read their values through a Reader, which supplies defaults and throws with the
 * description's address when a value has the wrong form. Characters and clips look up further
 * descriptions in the same map, and both resolve bones through Skeleton, so bone order and paths
 * agree between meshes, object references and animation tracks. Assets refer to one another by
 * address text only, and no changing state is kept between calls.
 */
#include "Content/Generate.h"

#include "Engine/Animation.h"
#include "Engine/Euler.h"
#include "Engine/MeshBuilder.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace Content {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// --- reading descriptions ---------------------------------------------------------------------------

struct Reader {
  // Held by reference, so the address string must outlive the Reader.
  const std::string& Address;
  // Being noreturn lets BoneIndex, Color and Generate end in a call to Fail without a return
  // value, and lets callers use a value right after the check that guards it.
  [[noreturn]] void Fail(const std::string& what) const {
    throw Zr::FormatException(fmt::format("Description '{0}': {1}", Address, what));
  }
  // A missing key gives the fallback, but a key of the wrong type fails, so a mistyped value never
  // turns silently into the default. A misspelt key is not noticed: it reads as missing.
  float Number(const json& j, const char* key, float fallback) const {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number()) Fail(fmt::format("\"{0}\" must be a number", key));
    return it->get<float>();
  }
  // The fallback is used only when the key is absent; a value that is present must pass the checks
  // of VecOf.
  template <int N>
  glm::vec<N, float> Vec(const json& j, const char* key, glm::vec<N, float> fallback) const {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    return VecOf<N>(*it, key);
  }
  // The length must match exactly: [1, 2] fails for N = 3 rather than being padded. The text in
  // "what" serves the error message only.
  template <int N>
  glm::vec<N, float> VecOf(const json& v, const char* what) const {
    if (!v.is_array() || v.size() != N) Fail(fmt::format("\"{0}\" must hold {1} numbers", what, N));
    glm::vec<N, float> out;
    for (int i = 0; i < N; ++i) {
      if (!v[static_cast<std::size_t>(i)].is_number())
        Fail(fmt::format("\"{0}\" must hold {1} numbers", what, N));
      out[i] = v[static_cast<std::size_t>(i)].get<float>();
    }
    return out;
  }
  // With the default fallback a missing key and an empty text look the same. Callers use that for
  // required names: they read the text and fail when it is empty.
  std::string Text(const json& j, const char* key, const std::string& fallback = {}) const {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_string()) Fail(fmt::format("\"{0}\" must be text", key));
    return it->get<std::string>();
  }
  // Returns a reference into j, so the parsed document has to stay alive while the array is used.
  // Unlike the other readers it has no fallback: a missing key fails.
  const json& Array(const json& j, const char* key) const {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) Fail(fmt::format("needs a \"{0}\" array", key));
    return *it;
  }
  // [r, g, b], [r, g, b, a], "#rrggbb" or a name of the description's palette.
  glm::vec4 Color(const json& v, const json* palette) const {
    if (v.is_string()) {
      auto s = v.get<std::string>();
      if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9)) {
        // Reads two hex digits at position i and scales them to 0..1. For "#ff8000", byte(1) is
        // 255 / 255 = 1, byte(3) is 128 / 255, about 0.5, and byte(5) is 0.
        auto byte = [&](std::size_t i) {
          return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f;
        };
        // The nine-character form "#rrggbbaa" carries its own alpha; the seven-character form is
        // opaque.
        return {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
      }
      // The looked-up value is read without a palette, so a palette entry must be a real colour
      // and cannot name another entry. That also keeps two entries that name each other from
      // recursing forever.
      if (palette && palette->contains(s)) return Color((*palette)[s], nullptr);
      Fail(fmt::format("unknown colour '{0}'", s));
    }
    if (v.is_array() && v.size() == 3) return glm::vec4(VecOf<3>(v, "color"), 1.0f);
    if (v.is_array() && v.size() == 4) return VecOf<4>(v, "color");
    Fail("a colour is [r, g, b], [r, g, b, a], \"#rrggbb\" or a palette name");
  }
};

// Parses afresh at every call, so a skeleton shared by many clips is parsed once for each.
// Exceptions of the JSON parser are turned off and its discarded result is tested instead, so
// malformed text ends in the same exception type as other bad descriptions. The result is returned
// by value: the caller must keep it while holding references or palette pointers into it.
json Parse(const std::string& address, const Library& library) {
  auto it = library.find(address);
  if (it == library.end()) throw Zr::FormatException(fmt::format("No description '{0}'", address));
  json j = json::parse(it->second, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw Zr::FormatException(fmt::format("Description '{0}': malformed JSON", address));
  return j;
}

// Gives the default display name: "vehicles/tank" becomes "Tank", and the mesh address
// "vehicles/tank.mesh" becomes "Tank.mesh". The cast to unsigned char is needed because toupper is
// undefined for negative values, which plain char can hold for non-ASCII bytes.
std::string Leaf(const std::string& address) {
  auto slash = address.rfind('/');
  std::string leaf = slash == std::string::npos ? address : address.substr(slash + 1);
  if (!leaf.empty()) leaf[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(leaf[0])));
  return leaf;
}

// --- primitives ---------------------------------------------------------------------------------

// One part: {"shape": "box", "size": [x, y, z], "offset": [x, y, z], "rotation": [euler degrees],
// "color": ..., "team": false, "sides": 8, "top": [sx, sz]}; team-coloured parts carry vertex alpha 0.
void AddPart(Zr::Engine::MeshBuilder& b, const json& part, const Reader& r, const json* palette,
             glm::vec3 origin = glm::vec3(0.0f)) {
  if (!part.is_object()) r.Fail("a part is an object");
  Zr::Engine::PrimitivePose pose;
  // The origin is the bind position of the part's bone for characters and zero for models. It is
  // added without rotation, which suffices because bones have no rotation in the bind pose.
  pose.Position = origin + r.Vec<3>(part, "offset", glm::vec3(0.0f));
  pose.Rotation = Zr::Engine::FromEulerDegrees(r.Vec<3>(part, "rotation", glm::vec3(0.0f)));
  pose.Size = r.Vec<3>(part, "size", glm::vec3(1.0f));
  // One zero or negative axis is enough to fail, so flat parts need a small positive thickness.
  if (glm::any(glm::lessThanEqual(pose.Size, glm::vec3(0.0f)))) r.Fail("a part's size must be positive");
  glm::vec4 color =
      part.contains("color") ? r.Color(part["color"], palette) : glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);
  // Alpha is a marker here, not transparency, so it replaces whatever alpha the colour had. It has
  // to come after the colour is read and before the shape is added.
  if (part.value("team", false)) color.a = 0.0f;
  const std::string shape = r.Text(part, "shape", "box");
  if (shape == "box")
    b.AddBox(pose, color);
  else if (shape == "tapered")
    b.AddTaperedBox(pose, color, r.Vec<2>(part, "top", glm::vec2(0.7f)));
  else if (shape == "cylinder")
    b.AddCylinder(pose, color, static_cast<int>(r.Number(part, "sides", 8)));
  else if (shape == "sphere")
    b.AddSphere(pose, color, static_cast<int>(r.Number(part, "bands", 5)));
  else if (shape == "wedge")
    b.AddWedge(pose, color);
  else
    r.Fail(fmt::format("unknown shape '{0}'", shape));
}

// The file is named after the mesh address, so "vehicles/tank.mesh" is stored as
// "vehicles/tank.mesh.json".
GeneratedFile MeshFile(const std::string& address, const std::shared_ptr<Zr::Engine::Mesh>& mesh) {
  return {address, address + ".json", mesh->ToText()};
}

// Builds an object with a mesh filter and a renderer, the form shared by a model's root and its
// children. Layer 0 is left out of the text. The material sits in ojson::array so that it stays a
// list even with a single entry.
ojson RendererTemplate(const std::string& name, const std::string& meshAddress, const std::string& material,
                       int layer) {
  ojson t;
  t["name"] = name;
  if (layer != 0) t["layer"] = layer;
  t["components"] = ojson::array({
      ojson{{"type", "Engine.MeshFilter"}, {"fields", {{"m_mesh", meshAddress}}}},
      ojson{{"type", "Engine.MeshRenderer"}, {"fields", {{"m_materials", ojson::array({material})}}}},
  });
  return t;
}

// --- models: weapons, vehicles, props ---------------------------------------------------------

std::vector<GeneratedFile> Model(const std::string& address, const json& d, const Reader& r) {
  // Points into d, so d must outlive the calls that use the palette. A null pointer means that
  // colour names cannot be resolved.
  const json* palette = d.contains("palette") ? &d["palette"] : nullptr;
  const std::string material = r.Text(d, "material", "Materials/Lit");
  std::vector<GeneratedFile> files;
  // Builds one mesh from a list of parts and appends its file to files, so the order of the calls
  // is the order of the meshes in the result. An empty list of parts fails here, for the root as
  // well as for each child.
  auto build = [&](const json& parts, const std::string& meshAddress) {
    Zr::Engine::MeshBuilder b;
    for (auto& p : parts) AddPart(b, p, r, palette);
    if (b.VertexCount() == 0) r.Fail("a model needs parts");
    auto mesh = b.Build(Leaf(meshAddress));
    files.push_back(MeshFile(meshAddress, mesh));
  };
  build(r.Array(d, "parts"), address + ".mesh");
  ojson root = RendererTemplate(r.Text(d, "name", Leaf(address)), address + ".mesh", material,
                                static_cast<int>(r.Number(d, "layer", 0)));
  // Moving pieces (turrets, wheels, barrels) are children with meshes of their own.
  if (auto children = d.find("children"); children != d.end()) {
    if (!children->is_array()) r.Fail("\"children\" must be an array");
    ojson list = ojson::array();
    for (auto& c : *children) {
      const std::string name = r.Text(c, "name");
      if (name.empty()) r.Fail("a child needs a \"name\"");
      // The child's name becomes part of the mesh address: "turret" below "vehicles/tank" gives
      // "vehicles/tank.turret.mesh". Its parts are placed relative to the child's own origin, and
      // "position" then moves the whole child.
      build(r.Array(c, "parts"), address + "." + name + ".mesh");
      ojson child = RendererTemplate(name, address + "." + name + ".mesh", material, 0);
      glm::vec3 p = r.Vec<3>(c, "position", glm::vec3(0.0f));
      child["transform"] = {{"position", {p.x, p.y, p.z}}};
      list.push_back(std::move(child));
    }
    root["children"] = std::move(list);
  }
  // The template can only be written out once the children are known, yet the main asset must come
  // first in the result, so it is inserted ahead of the meshes already collected.
  files.insert(files.begin(), GeneratedFile{address, address + ".template.json", root.dump(2)});
  return files;
}

// --- skeletons and characters -------------------------------------------------------------------

struct Bone {
  std::string Name;
  // Index into the same list, always lower than the bone's own index; -1 marks the root.
  int Parent = -1;
  // Offset from the parent, while World is the sum of the offsets from the root down. A root at
  // (0, 1, 0) with a child at (0, 0.2, 0) puts the child's World at (0, 1.2, 0).
  glm::vec3 Local{0.0f};
  glm::vec3 World{0.0f};
  std::string Path;  // below the character's root object
};

// Reads the bones in file order and lets each refer only to bones already read. Parents therefore
// come before their children, World and Path can be worked out in one pass, and a cycle cannot
// occur. The position in the returned list is the bone index used by meshes, bind poses and
// anchors.
std::vector<Bone> Skeleton(const std::string& address, const Library& library) {
  const json d = Parse(address, library);
  Reader r{address};
  if (r.Text(d, "kind") != "skeleton") r.Fail("is not a skeleton");
  std::vector<Bone> bones;
  for (auto& b : r.Array(d, "bones")) {
    Bone bone;
    bone.Name = r.Text(b, "name");
    if (bone.Name.empty()) r.Fail("a bone needs a \"name\"");
    // Names must be unique because parts, clips, anchors and ragdolls look bones up by name.
    for (auto& o : bones)
      if (o.Name == bone.Name) r.Fail(fmt::format("two bones named '{0}'", bone.Name));
    bone.Local = r.Vec<3>(b, "position", glm::vec3(0.0f));
    const std::string parent = r.Text(b, "parent");
    if (!parent.empty()) {
      for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].Name == parent) bone.Parent = static_cast<int>(i);
      if (bone.Parent < 0)
        r.Fail(
            fmt::format("bone '{0}' names a parent '{1}' listed after it or not at all", bone.Name, parent));
    } else if (!bones.empty()) {
      // Exactly one root is allowed. Character relies on it: it builds the object tree from bone 0
      // alone, so a second root would be missing from the tree.
      r.Fail(fmt::format("bone '{0}' has no parent; only the first bone is the root", bone.Name));
    }
    // Points into the vector, which may move its elements when it grows, so the pointer must not
    // be used after the push_back below.
    const Bone* p = bone.Parent >= 0 ? &bones[static_cast<std::size_t>(bone.Parent)] : nullptr;
    bone.World = (p ? p->World : glm::vec3(0.0f)) + bone.Local;
    bone.Path = (p ? p->Path + "/" : std::string()) + bone.Name;
    bones.push_back(std::move(bone));
  }
  if (bones.empty()) r.Fail("a skeleton needs bones");
  return bones;
}

// Never returns -1: an unknown name, including the empty text of a missing "bone" key, fails with
// the address of the description that r stands for. Callers can index the list with the result
// directly.
int BoneIndex(const std::vector<Bone>& bones, const std::string& name, const Reader& r) {
  for (std::size_t i = 0; i < bones.size(); ++i)
    if (bones[i].Name == name) return static_cast<int>(i);
  r.Fail(fmt::format("no bone named '{0}'", name));
}

// An equip or stash anchor of the skin: an object below a bone, at an offset from it.
struct Anchor {
  std::string Field;  // the PlayerSkin field that refers to it
  std::string Name;
  int Bone = -1;
  glm::vec3 Position{0.0f};
  // The glm constructor takes w first, so this is the identity rotation. BoneNode writes the parts
  // to JSON as x, y, z, w.
  glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// Builds the object for bone i and, by recursion, everything below it. Anchors hang below their
// bone beside its child bones. The recursion ends because a bone's parent always has a lower
// index. The node names must match Bone::Path and Anchor::Name, since the "ref" paths elsewhere
// are put together from the same names.
ojson BoneNode(const std::vector<Bone>& bones, std::size_t i, const std::vector<Anchor>& anchors = {}) {
  ojson n;
  n["name"] = bones[i].Name;
  n["transform"] = {{"position", {bones[i].Local.x, bones[i].Local.y, bones[i].Local.z}}};
  ojson children = ojson::array();
  for (auto& a : anchors)
    if (a.Bone == static_cast<int>(i)) {
      ojson node;
      node["name"] = a.Name;
      node["transform"] = {{"position", {a.Position.x, a.Position.y, a.Position.z}},
                           {"rotation", {a.Rotation.x, a.Rotation.y, a.Rotation.z, a.Rotation.w}}};
      children.push_back(std::move(node));
    }
  for (std::size_t k = 0; k < bones.size(); ++k)
    if (bones[k].Parent == static_cast<int>(i)) children.push_back(BoneNode(bones, k, anchors));
  if (!children.empty()) n["children"] = std::move(children);
  return n;
}

// "anchors" names an anchors description: {"kind": "anchors", "mainHand" | "offHand" |
// "mainStash" | "secondaryStash" | "utilityStash": {"bone", "position", "rotation"}}: where the
// skin holds weapons in hand and on the body.
std::vector<Anchor> Anchors(const json& d, const std::vector<Bone>& bones, const Reader& r,
                            const Library& library) {
  // Maps the key in the description to the field it fills; a key outside this table, other than
  // "kind", fails.
  static const std::pair<const char*, const char*> kinds[] = {
      {"mainHand", "m_mainHandTransform"},
      {"offHand", "m_offHandTransform"},
      {"mainStash", "m_mainWeaponStashedTransform"},
      {"secondaryStash", "m_secondaryWeaponStashedTransform"},
      {"utilityStash", "m_utilityStashedTransform"}};
  // The key must exist, since indexing a const JSON object by a missing key is undefined;
  // Character checks this before the call.
  if (!d["anchors"].is_string()) r.Fail("\"anchors\" names an anchors description");
  const json list = Parse(d["anchors"].get<std::string>(), library);
  if (r.Text(list, "kind") != "anchors") r.Fail("\"anchors\" does not name an anchors description");
  std::vector<Anchor> anchors;
  // The JSON object keeps its keys sorted, so the anchors come out in alphabetical order whatever
  // their order in the text.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it.key() == "kind") continue;
    const char* field = nullptr;
    for (auto& [key, f] : kinds)
      if (it.key() == key) field = f;
    if (field == nullptr) r.Fail(fmt::format("unknown anchor '{0}'", it.key()));
    Anchor a;
    a.Field = field;
    // Turns the key into the object's name: "mainHand" becomes "MainHandAnchor".
    a.Name = it.key();
    a.Name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(a.Name[0])));
    a.Name += "Anchor";
    a.Bone = BoneIndex(bones, r.Text(it.value(), "bone"), r);
    a.Position = r.Vec<3>(it.value(), "position", glm::vec3(0.0f));
    a.Rotation = Zr::Engine::FromEulerDegrees(r.Vec<3>(it.value(), "rotation", glm::vec3(0.0f)));
    anchors.push_back(std::move(a));
  }
  return anchors;
}

// "ragdoll" names a ragdoll description: {"kind": "ragdoll", "center": [x, y, z] (the ragdoll
// object's place, whose height less 0.5 bounds the floor), "floor", "gravity", "force", "damping",
// "angleLimit", "chains": [[bone, bone, ...], ...] (each from its kinematic root outward)}. Makes a
// "Ragdoll" child with the character's ragdoll behaviour over those bones.
ojson RagdollNode(const json& d, const std::vector<Bone>& bones, const Reader& r, const Library& library) {
  if (!d["ragdoll"].is_string()) r.Fail("\"ragdoll\" names a ragdoll description");
  const json g = Parse(d["ragdoll"].get<std::string>(), library);
  if (r.Text(g, "kind") != "ragdoll") r.Fail("\"ragdoll\" does not name a ragdoll description");
  const float force = r.Number(g, "force", 1.0f), damping = r.Number(g, "damping", 1.0f);
  const float limit = r.Number(g, "angleLimit", 60.0f);
  ojson chains = ojson::array();
  for (auto& c : r.Array(g, "chains")) {
    if (!c.is_array() || c.size() < 2) r.Fail("a ragdoll chain lists two bones or more");
    ojson joints = ojson::array();
    for (auto& name : c) {
      if (!name.is_string()) r.Fail("a ragdoll chain lists bone names");
      // The joint refers to its bone by path, so the bone must belong to the skeleton this
      // character was built with.
      const Bone& bone = bones[static_cast<std::size_t>(BoneIndex(bones, name.get<std::string>(), r))];
      joints.push_back(
          {{"Bone", {{"ref", bone.Path}}}, {"Force", force}, {"Damping", damping}, {"AngleLimit", limit}});
    }
    chains.push_back({{"Joints", std::move(joints)}});
  }
  const glm::vec3 center = r.Vec<3>(g, "center", glm::vec3(0.0f));
  const glm::vec3 gravity = r.Vec<3>(g, "gravity", glm::vec3(0.0f, -9.81f, 0.0f));
  ojson node;
  node["name"] = "Ragdoll";
  node["transform"] = {{"position", ojson::array({center.x, center.y, center.z})}};
  node["components"] = ojson::array({ojson{{"type", "ZibbleRaiders.Character.CharacterRagdoll"},
                                           {"fields",
                                            {{"Chains", std::move(chains)},
                                             {"Gravity", ojson::array({gravity.x, gravity.y, gravity.z})},
                                             {"FloorHeight", r.Number(g, "floor", 0.0f)},
                                             {"StartEnabled", false}}}}});
  return node;
}

std::vector<GeneratedFile> Character(const std::string& address, const json& d, const Reader& r,
                                     const Library& library) {
  // Only parts and palettes are inherited from base descriptions. The skeleton, material, name,
  // controller, anchors and ragdoll are read from d alone, so the parts of a base must name bones
  // that exist in the skeleton chosen here.
  const auto bones = Skeleton(r.Text(d, "skeleton", "skeletons/humanoid"), library);
  // Parts may come from shared bodies ("base": another character description) first; colours
  // of the palettes merge, the nearer description winning.
  std::vector<json> chain{d};
  // The chain runs from the outfit to its furthest base. At most four bases can follow the outfit:
  // a fifth entry that still names a base fails. This also stops a description that names itself,
  // directly or through others.
  while (chain.back().contains("base")) {
    if (chain.size() > 4) r.Fail("\"base\" descriptions nest too deep");
    if (!chain.back()["base"].is_string()) r.Fail("\"base\" names another character description");
    chain.push_back(Parse(chain.back()["base"].get<std::string>(), library));
  }
  // Walks from the furthest base to the outfit, and update overwrites equal keys. If the base has
  // "cloth" as grey and the outfit has it as red, red wins, also for parts that come from the
  // base.
  json merged = json::object();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (auto p = it->find("palette"); p != it->end() && p->is_object()) merged.update(*p);
  const json* palette = &merged;
  Zr::Engine::MeshBuilder b;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!it->contains("parts")) continue;
    for (auto& p : r.Array(*it, "parts")) {
      // The bone index is set on the builder before the part is added, so that the part's vertices
      // belong to that bone. Errors in inherited parts are reported under the outfit's address,
      // because r belongs to the outfit.
      const int bone = BoneIndex(bones, r.Text(p, "bone"), r);
      b.SetBone(bone);
      AddPart(b, p, r, palette, bones[static_cast<std::size_t>(bone)].World);
    }
  }
  if (b.VertexCount() == 0) r.Fail("a character needs parts");
  // Bind poses, names and the "m_bones" list below are filled in the same bone order, which is
  // also the order of the indexes given to SetBone. Changing the order of one alone would attach
  // vertices to the wrong bones.
  std::vector<glm::mat4> bindposes;
  std::vector<std::string> names;
  for (auto& bone : bones) {
    // Takes a vertex from model space into the bone's space. Moving back by World is the full
    // inverse because the bind pose has offsets but no rotation or scale.
    bindposes.push_back(glm::translate(glm::mat4(1.0f), -bone.World));
    names.push_back(bone.Name);
  }
  auto mesh = b.Build(Leaf(address), bindposes, names);

  ojson body;
  body["name"] = "Body";
  ojson boneRefs = ojson::array();
  for (auto& bone : bones) boneRefs.push_back({{"ref", bone.Path}});
  body["components"] =
      ojson::array({ojson{{"type", "Engine.SkinnedMeshRenderer"},
                          {"fields",
                           {{"m_mesh", address + ".mesh"},
                            {"m_materials", ojson::array({r.Text(d, "material", "Materials/Character")})},
                            {"m_bones", boneRefs},
                            {"m_rootBone", {{"ref", bones[0].Path}}}}}}});
  // Outfits worn in a match show their team on the "team" parts.
  if (auto team = d.find("teamColored"); team != d.end()) {
    if (!team->is_boolean()) r.Fail("\"teamColored\" must be true or false");
    if (team->get<bool>()) body["components"].push_back({{"type", "ZibbleRaiders.TeamColoredRenderer"}});
  }
  ojson root;
  root["name"] = r.Text(d, "name", Leaf(address));
  ojson components = ojson::array();
  if (auto controller = r.Text(d, "controller"); !controller.empty())
    components.push_back({{"type", "Engine.Animator"}, {"fields", {{"m_controller", controller}}}});
  // The skin that holds the weapons, on the outfits that name their anchors.
  std::vector<Anchor> anchors;
  // Has to be done before the object tree is built: the anchors feed both the skin's field
  // references here and the nodes that BoneNode creates at those same paths.
  if (d.contains("anchors")) anchors = Anchors(d, bones, r, library);
  if (!anchors.empty()) {
    ojson fields = ojson::object();
    for (auto& a : anchors)
      fields[a.Field] = {{"ref", bones[static_cast<std::size_t>(a.Bone)].Path + "/" + a.Name}};
    components.push_back({{"type", "ZibbleRaiders.Character.PlayerSkin"}, {"fields", std::move(fields)}});
  }
  root["components"] = std::move(components);
  // The bone tree is a direct child of the root, which is what the bone paths assume: they start
  // with the first bone's name and leave out the root's own.
  root["children"] = ojson::array({BoneNode(bones, 0, anchors), body});
  if (d.contains("ragdoll")) root["children"].push_back(RagdollNode(d, bones, r, library));
  return {GeneratedFile{address, address + ".template.json", root.dump(2)},
          MeshFile(address + ".mesh", mesh)};
}

// --- clips -------------------------------------------------------------------------------------------

// Per bone: {"rotation": {"keys": [[t, x, y, z], ...]}} with Euler degrees, or
// {"rotation": {"swing": [x, y, z] (degrees of amplitude per axis), "base": [x, y, z], "phase": 0}},
// and the same for "position" (offsets in units added to the bind position).
std::vector<GeneratedFile> Clip(const std::string& address, const json& d, const Reader& r,
                                const Library& library) {
  const auto bones = Skeleton(r.Text(d, "skeleton", "skeletons/humanoid"), library);
  Zr::Engine::AnimationClip clip;
  clip.SetName(r.Text(d, "name", Leaf(address)));
  const float length = r.Number(d, "length", 1.0f);
  if (!(length > 0.0f)) r.Fail("\"length\" must be positive");
  clip.SetLength(length);
  clip.SetLoop(d.value("loop", true));
  // Only sampled motions use this. It counts intervals, so 16 samples make 17 keys; for a clip of
  // 1 second they lie 0.0625 seconds apart.
  const int samples = std::clamp(static_cast<int>(r.Number(d, "samples", 16)), 2, 240);
  auto it = d.find("bones");
  if (it == d.end() || !it->is_object()) r.Fail("needs a \"bones\" object");
  for (auto b = it->begin(); b != it->end(); ++b) {
    const Bone& bone = bones[static_cast<std::size_t>(BoneIndex(bones, b.key(), r))];
    Zr::Engine::TransformTrack track;
    track.Path = bones.front().Path == bone.Path ? bone.Path : bone.Path;
    const json& pose = b.value();
    // Samples include both ends of the clip. With a whole number of "cycles" the last key equals
    // the first, so a loop closes without a jump. The phase is multiplied by the cycles too: phase
    // 0.25 with 2 cycles shifts the wave by half a period.
    auto sampled = [&](const json& s, auto&& value) {
      // A periodic motion: base + swing x sin(2 pi (t / length + phase)).
      for (int i = 0; i <= samples; ++i) {
        const float t = length * static_cast<float>(i) / static_cast<float>(samples);
        const float wave = std::sin(glm::two_pi<float>() * (t / length + r.Number(s, "phase", 0.0f)) *
                                    r.Number(s, "cycles", 1.0f));
        value(t, r.Vec<3>(s, "base", glm::vec3(0.0f)) + r.Vec<3>(s, "swing", glm::vec3(0.0f)) * wave);
      }
    };
    if (auto rot = pose.find("rotation"); rot != pose.end()) {
      if (rot->contains("keys")) {
        for (auto& k : r.Array(*rot, "keys")) {
          // The first number is the time and the other three are the Euler angles, so v.w holds
          // the z angle.
          glm::vec4 v = r.VecOf<4>(k, "keys");
          track.Rotation.Times.push_back(v.x);
          track.Rotation.Values.push_back(Zr::Engine::FromEulerDegrees(glm::vec3(v.y, v.z, v.w)));
        }
      } else {
        sampled(*rot, [&](float t, glm::vec3 e) {
          track.Rotation.Times.push_back(t);
          track.Rotation.Values.push_back(Zr::Engine::FromEulerDegrees(e));
        });
      }
    }
    if (auto pos = pose.find("position"); pos != pose.end()) {
      if (pos->contains("keys")) {
        for (auto& k : r.Array(*pos, "keys")) {
          glm::vec4 v = r.VecOf<4>(k, "keys");
          track.Position.Times.push_back(v.x);
          // Keys hold offsets, while the track stores the full local position, so the bind offset
          // is added. Without it a key of zero would pull the bone onto its parent.
          track.Position.Values.push_back(bone.Local + glm::vec3(v.y, v.z, v.w));
        }
      } else {
        sampled(*pos, [&](float t, glm::vec3 o) {
          track.Position.Times.push_back(t);
          track.Position.Values.push_back(bone.Local + o);
        });
      }
    }
    for (std::size_t i = 1; i < track.Rotation.Times.size(); ++i)
      if (track.Rotation.Times[i] < track.Rotation.Times[i - 1])
        r.Fail(fmt::format("keys of '{0}' go back in time", b.key()));
    clip.Tracks().push_back(std::move(track));
  }
  return {GeneratedFile{address, address + ".clip.json", clip.ToText()}};
}

// --- pictures ---------------------------------------------------------------------------------------

struct Canvas {
  int W, H;
  std::vector<glm::vec4> Pixels;  // rows from the top, straight alpha
  // Blends c over the pixel with straight alpha, ignoring places outside the picture. Dividing by
  // the resulting alpha keeps the colour of soft edges: white at coverage 0.5 over an empty pixel
  // stays pure white with alpha 0.5 instead of turning grey. The early return for an alpha of zero
  // prevents a division by zero.
  void Over(int x, int y, const glm::vec4& c, float coverage) {
    if (coverage <= 0.0f || x < 0 || y < 0 || x >= W || y >= H) return;
    auto& d = Pixels[static_cast<std::size_t>(y) * W + x];
    const float a = c.a * coverage;
    const float out = a + d.a * (1.0f - a);
    if (out <= 0.0f) return;
    d = glm::vec4((glm::vec3(c) * a + glm::vec3(d) * d.a * (1.0f - a)) / out, out);
  }
  // Fills where inside(u, v) holds, u and v from 0 to 1 (v from the top), 4 x 4 samples a pixel.
  template <class F>
  void Fill(const glm::vec4& c, F&& inside) {
    // Coverage is the share of the 16 sample points inside the shape, so 8 hits give 0.5. The test
    // runs 16 times for each pixel of the picture, 65536 times for a 64 x 64 icon, however small
    // the shape is.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside(
                    (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f) / static_cast<float>(W),
                    (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f) / static_cast<float>(H)))
              ++hits;
        Over(x, y, c, static_cast<float>(hits) / 16.0f);
      }
  }
  // Needs W x H entries in Pixels, because the writer is told the size separately and reads W * 4
  // bytes for each row.
  std::string Png() const {
    std::vector<std::uint8_t> bytes(Pixels.size() * 4);
    for (std::size_t i = 0; i < Pixels.size(); ++i)
      for (int k = 0; k < 4; ++k)
        bytes[i * 4 + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(std::lround(std::clamp(Pixels[i][k], 0.0f, 1.0f) * 255.0f));
    std::string out;
    // The library takes a plain function pointer, so the lambda cannot capture and gets the output
    // string through ctx. Appending keeps the result whole however many pieces the data comes in.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
          static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                                 static_cast<std::size_t>(size));
        },
        &out, W, H, 4, bytes.data(), W * 4);
    return out;
  }
};

// Signed distance to a box with rounded corners, negative inside. The box is shrunk by the radius
// and the radius is subtracted again at the end. With min 0.1, max 0.9 and radius 0.1, the point
// (0.95, 0.5) gives q = (0.15, -0.3) and 0.15 - 0.1 = 0.05, its true distance from the right side.
float RoundedBoxDistance(glm::vec2 p, glm::vec2 min, glm::vec2 max, float radius) {
  const glm::vec2 c = (min + max) * 0.5f, h = (max - min) * 0.5f - glm::vec2(radius);
  const glm::vec2 q = glm::abs(p - c) - h;
  return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// Counts the edges crossed by a ray going right from p; an odd count means inside. The first test
// passes only for edges whose ends lie on different sides of p.y, so the division never has a zero
// divisor and horizontal edges are skipped. Where a polygon overlaps itself, the doubly covered
// area counts as outside.
bool InPolygon(glm::vec2 p, const std::vector<glm::vec2>& poly) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  return in;
}

// Lengths are fractions of the picture, not pixels, so on a picture that is not square a circle is
// stretched into an ellipse. Shapes are blended in list order, later ones on top.
void DrawShape(Canvas& c, const json& s, const Reader& r, const json* palette) {
  const std::string type = r.Text(s, "type");
  const glm::vec4 color = s.contains("color") ? r.Color(s["color"], palette) : glm::vec4(1.0f);
  const float outline = r.Number(s, "outline", 0.0f);
  const glm::vec4 outlineColor =
      s.contains("outlineColor") ? r.Color(s["outlineColor"], palette) : glm::vec4(0, 0, 0, 1);
  std::function<float(glm::vec2)> distance;  // negative inside
  if (type == "circle") {
    const glm::vec2 center = r.Vec<2>(s, "center", glm::vec2(0.5f));
    const float radius = r.Number(s, "radius", 0.4f);
    distance = [=](glm::vec2 p) { return glm::length(p - center) - radius; };
  } else if (type == "rect") {
    const glm::vec2 min = r.Vec<2>(s, "min", glm::vec2(0.1f)), max = r.Vec<2>(s, "max", glm::vec2(0.9f));
    const float radius = r.Number(s, "radius", 0.0f);
    distance = [=](glm::vec2 p) { return RoundedBoxDistance(p, min, max, radius); };
  } else if (type == "polygon" || type == "star") {
    std::vector<glm::vec2> poly;
    if (type == "polygon") {
      for (auto& p : r.Array(s, "points")) poly.push_back(r.VecOf<2>(p, "points"));
    } else {
      const glm::vec2 center = r.Vec<2>(s, "center", glm::vec2(0.5f));
      const float outer = r.Number(s, "outer", 0.45f), inner = r.Number(s, "inner", 0.2f);
      const int points = std::clamp(static_cast<int>(r.Number(s, "points", 5)), 3, 32);
      // Corners alternate between the outer and inner radius, so 5 points make 10 corners, 36
      // degrees apart. The first lies at -90 degrees, which is straight up because v grows
      // downwards.
      for (int i = 0; i < points * 2; ++i) {
        const float a =
            glm::pi<float>() * static_cast<float>(i) / static_cast<float>(points) - glm::half_pi<float>();
        const float rad = i % 2 == 0 ? outer : inner;
        poly.emplace_back(center.x + rad * std::cos(a), center.y + rad * std::sin(a));
      }
    }
    if (poly.size() < 3) r.Fail("a polygon needs 3 points");
    // The outline depends on a distance function, and polygons only have an inside test.
    if (outline > 0.0f) r.Fail("polygons take no outline");
    c.Fill(color, [poly](float u, float v) { return InPolygon({u, v}, poly); });
    return;
  } else {
    r.Fail(fmt::format("unknown shape '{0}'", type));
  }
  // The outline colour fills the whole shape and the main colour is drawn over it, shrunk by the
  // outline width. A circle of radius 0.4 with outline 0.05 gets its colour up to 0.35 and a ring
  // from there to 0.4. With a translucent main colour the outline colour shows through it.
  if (outline > 0.0f) c.Fill(outlineColor, [&](float u, float v) { return distance({u, v}) <= 0.0f; });
  c.Fill(color, [&](float u, float v) { return distance({u, v}) <= -outline; });
}

std::vector<GeneratedFile> Icon(const std::string& address, const json& d, const Reader& r) {
  const glm::vec2 size = r.Vec<2>(d, "size", glm::vec2(64.0f));
  if (size.x < 1 || size.y < 1 || size.x > 1024 || size.y > 1024) r.Fail("\"size\" must be 1 to 1024 pixels");
  Canvas c{static_cast<int>(size.x), static_cast<int>(size.y), {}};
  // Starts fully transparent; Canvas does not size its pixels itself.
  c.Pixels.assign(static_cast<std::size_t>(c.W) * c.H, glm::vec4(0.0f));
  const json* palette = d.contains("palette") ? &d["palette"] : nullptr;
  for (auto& s : r.Array(d, "shapes")) DrawShape(c, s, r, palette);
  ojson sprite{{"texture", address + ".png"}};
  if (auto slice = d.find("slice"); slice != d.end()) {
    // A single number sets the same border on all four sides.
    glm::vec4 b = slice->is_number() ? glm::vec4(slice->get<float>()) : r.VecOf<4>(*slice, "slice");
    sprite["border"] = {b.x, b.y, b.z, b.w};
  }
  return {GeneratedFile{address, address + ".sprite.json", sprite.dump()},
          GeneratedFile{address + ".png", address + ".png", c.Png()}};
}

// --- decals ------------------------------------------------------------------------------------------

// Value noise from an integer hash, the same on every machine: 0 to 1, smooth between whole cells.
float HashNoise(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                    static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0xFFFFFFu);
}

// Blends the hash values of the four surrounding whole cells. The weight f * f * (3 - 2f) is flat
// at both ends, so no crease shows at cell borders: 0.25 becomes about 0.16 and 0.5 stays 0.5.
// Taking floor rather than a cast keeps f between 0 and 1 for negative positions.
float ValueNoise(glm::vec2 p, std::uint32_t seed) {
  const glm::vec2 cell = glm::floor(p);
  const glm::vec2 f = p - cell;
  const glm::vec2 t = f * f * (3.0f - 2.0f * f);
  const int x = static_cast<int>(cell.x), y = static_cast<int>(cell.y);
  const float a = HashNoise(x, y, seed), b = HashNoise(x + 1, y, seed);
  const float c = HashNoise(x, y + 1, seed), d = HashNoise(x + 1, y + 1, seed);
  return glm::mix(glm::mix(a, b, t.x), glm::mix(c, d, t.x), t.y);
}

// {"style": "hole" | "scorch", "size": 64, "color": ..., "opacity": 1, "seed": 1}: a mark that
// fades to nothing before the picture's edge, and its material for the "Decal" shader.
std::vector<GeneratedFile> Decal(const std::string& address, const json& d, const Reader& r) {
  const int size = static_cast<int>(r.Number(d, "size", 64));
  if (size < 8 || size > 512) r.Fail("\"size\" must be 8 to 512 pixels");
  const std::string style = r.Text(d, "style", "hole");
  if (style != "hole" && style != "scorch") r.Fail(fmt::format("unknown \"style\" '{0}'", style));
  const json* palette = d.contains("palette") ? &d["palette"] : nullptr;
  const glm::vec4 color =
      d.contains("color") ? r.Color(d["color"], palette) : glm::vec4(0.1f, 0.08f, 0.06f, 1.0f);
  const float opacity = r.Number(d, "opacity", 1.0f);
  if (!(opacity > 0.0f && opacity <= 1.0f)) r.Fail("\"opacity\" must be above 0 and at most 1");
  const auto seed = static_cast<std::uint32_t>(r.Number(d, "seed", 1));
  // A few cracks out of a hole, at angles of the seed.
  std::vector<float> cracks;
  // Each crack stays in the first 80% of its own 72 degree sector: the first between 0 and 57.6
  // degrees, the second between 72 and 129.6. Neighbours are therefore at least 14.4 degrees apart
  // for every seed.
  for (int i = 0; i < 5; ++i)
    cracks.push_back(glm::two_pi<float>() * (static_cast<float>(i) + 0.8f * HashNoise(i, 7, seed)) / 5.0f);
  Canvas c{size, size, {}};
  c.Pixels.assign(static_cast<std::size_t>(size) * size, glm::vec4(0.0f));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Uses the pixel's centre, which makes the mark symmetric about the middle of the picture.
      const glm::vec2 p =
          (glm::vec2(static_cast<float>(x), static_cast<float>(y)) + 0.5f) / static_cast<float>(size);
      const glm::vec2 q = (p - 0.5f) * 2.0f;  // -1 to 1
      const float radius = glm::length(q);
      const float angle = std::atan2(q.y, q.x);
      glm::vec4 out(glm::vec3(color), 0.0f);
      if (style == "hole") {
        // The rim of the hole wanders between 0.3 and 0.36 of the half width as the angle changes.
        const float edge = 0.3f + 0.06f * ValueNoise(glm::vec2(angle * 2.0f + 10.0f, 0.5f), seed);
        float crack = 0.0f;
        for (float a : cracks) {
          // The remainder brings the difference into -pi to pi, so a crack at 6.1 also covers the
          // angle -0.1, which is only about 0.08 away. Multiplying by the radius turns the angle
          // into a length along the arc, so the crack keeps its width instead of fanning out.
          const float off = std::abs(std::remainder(angle - a, glm::two_pi<float>())) * radius;
          // Depends only on the crack and the seed, so all pixels agree on its length, between
          // 0.55 and 0.85. The crack starts to fade at 60% of that.
          const float reach = 0.55f + 0.3f * HashNoise(static_cast<int>(a * 100.0f), 3, seed);
          crack = std::max(crack, (1.0f - glm::smoothstep(0.0f, 0.035f, off)) *
                                      (1.0f - glm::smoothstep(reach * 0.6f, reach, radius)));
        }
        const float core = 1.0f - glm::smoothstep(edge - 0.04f, edge, radius);
        const float rim = (1.0f - glm::smoothstep(edge, edge + 0.25f, radius)) * 0.6f;
        // Takes the strongest of the three rather than their sum, so places where cracks cross the
        // rim do not show as darker blots.
        const float a = std::max({core, rim, crack * 0.8f});
        const float shade = core > 0.5f ? 0.35f : 0.8f;
        out = glm::vec4(glm::vec3(color) * shade, a);
      } else {
        // Coarse and fine noise with weights that add up to 1, so n stays between 0 and 1. The
        // second seed differs so that the two patterns are unrelated.
        const float n = ValueNoise(p * 6.0f, seed) * 0.6f + ValueNoise(p * 14.0f, seed + 1) * 0.4f;
        // The noise moves the fading edge in or out by up to 0.175, which gives the scorch a
        // ragged outline. Where reach is 1, the next lines darken the colour to 0.45 of itself.
        const float reach = 1.0f - glm::smoothstep(0.45f, 0.95f, radius + 0.35f * (n - 0.5f));
        const float soot = reach * (0.65f + 0.35f * n);
        out = glm::vec4(glm::vec3(color) * glm::mix(1.0f, 0.45f, reach), soot);
      }
      // Nothing reaches the picture's edge, so the box's sides never show.
      out.a *= 1.0f - glm::smoothstep(0.9f, 1.0f, std::max(std::abs(q.x), std::abs(q.y)));
      c.Pixels[static_cast<std::size_t>(y) * size + x] = out;
    }
  // The opacity goes into the material's colour only, so changing it leaves the picture's bytes
  // the same. The alpha of the description's "color" is not used.
  const ojson material{
      {"name", Leaf(address)},
      {"shader", "Decal"},
      {"properties", {{"_MainTex", address + ".png"}, {"_Color", {1.0f, 1.0f, 1.0f, opacity}}}}};
  return {GeneratedFile{address, address + ".material.json", material.dump(2)},
          GeneratedFile{address + ".png", address + ".png", c.Png()}};
}

// --- sounds ------------------------------------------------------------------------------------------

std::string Wav(const std::vector<float>& samples, int rate) {
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out += "RIFF";
  u32(36 + bytes);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(bytes);
  for (float s : samples) {
    // Layers are summed without scaling, so a loud mix can go beyond 1. Clamping cuts it off
    // there; without it the conversion to 16 bits could wrap into a loud crackle.
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    u16(static_cast<std::uint16_t>(v));
  }
  return out;
}

// {"rate": 22050, "length": 0.3, "seed": 1, "layers": [{"wave": "sine", "frequency": [880, 220],
//  "volume": 0.6, "attack": 0.005, "decay": 0.25, "sustain": 0, "release": 0.05, "start": 0}]}
std::vector<GeneratedFile> Sound(const std::string& address, const json& d, const Reader& r) {
  const int rate = static_cast<int>(r.Number(d, "rate", 22050));
  if (rate < 8000 || rate > 48000) r.Fail("\"rate\" must be 8000 to 48000");
  const float length = r.Number(d, "length", 0.5f);
  if (!(length > 0.0f) || length > 30.0f) r.Fail("\"length\" must be above 0 and at most 30 seconds");
  std::vector<float> out(static_cast<std::size_t>(length * static_cast<float>(rate)), 0.0f);
  // One generator serves all layers in turn, so adding or moving a noise layer changes the noise
  // of the layers after it. The fixed seed makes repeated runs give the same sound.
  std::mt19937 rng(static_cast<std::uint32_t>(r.Number(d, "seed", 1)));
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (auto& l : r.Array(d, "layers")) {
    const std::string wave = r.Text(l, "wave", "sine");
    // One number is a constant pitch; a pair slides evenly from the first to the second over the
    // layer's span.
    const glm::vec2 freq = l.contains("frequency") && l["frequency"].is_number()
                               ? glm::vec2(l["frequency"].get<float>())
                               : r.Vec<2>(l, "frequency", glm::vec2(440.0f));
    const float volume = r.Number(l, "volume", 0.5f), attack = r.Number(l, "attack", 0.005f),
                decay = r.Number(l, "decay", 0.2f), sustain = r.Number(l, "sustain", 0.0f),
                release = r.Number(l, "release", 0.05f), start = r.Number(l, "start", 0.0f);
    const float end = r.Number(l, "end", length);
    float phase = 0.0f, held = 0.0f, lowpass = 0.0f;
    const float smoothing = r.Number(l, "smooth", 0.0f);  // 0..1, a one-pole low-pass for noise
    for (std::size_t i = 0; i < out.size(); ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(rate);
      if (t < start || t > end) continue;
      // Times inside the layer count from its start. The lower bound on the span keeps the pitch
      // slide from dividing by zero when start and end coincide.
      const float local = t - start, span = std::max(end - start, 1e-4f);
      const float f = freq.x + (freq.y - freq.x) * (local / span);
      // The phase is summed step by step instead of taken from f * t, because during a slide the
      // product would give the wrong pitch. It counts periods and is kept between 0 and 1: 441 Hz
      // at a rate of 22050 adds 0.02 a sample, so a period lasts 50 samples.
      phase += f / static_cast<float>(rate);
      phase -= std::floor(phase);
      float s = 0.0f;
      if (wave == "sine")
        s = std::sin(glm::two_pi<float>() * phase);
      else if (wave == "square")
        s = phase < 0.5f ? 1.0f : -1.0f;
      else if (wave == "saw")
        s = 2.0f * phase - 1.0f;
      else if (wave == "triangle")
        s = 4.0f * std::abs(phase - 0.5f) - 1.0f;
      else if (wave == "noise") {
        // Noise at the layer's frequency: a new value each period.
        if (phase < f / static_cast<float>(rate) || held == 0.0f) held = noise(rng);
        // Between draws the value is held. At 2205 Hz and a rate of 22050 the phase grows by 0.1 a
        // sample, so one value lasts about 10 samples. The test for zero makes the layer's first
        // sample draw a value.
        s = held;
      } else {
        r.Fail(fmt::format("unknown wave '{0}'", wave));
      }
      // Each sample moves only part of the way to the new value: with 0.9 it goes 10% of the
      // distance. The clamp at 0.99 keeps the filter from standing still. It applies to every
      // wave, not just noise.
      if (smoothing > 0.0f)
        s = lowpass = lowpass + (s - lowpass) * (1.0f - std::clamp(smoothing, 0.0f, 0.99f));
      // Rises to 1 during the attack, falls to the sustain level during the decay, then holds.
      // With attack 0.005, decay 0.2 and sustain 0, the level 0.105 seconds in is 0.5. An attack
      // of 0 skips the first branch, so the sound starts at full level.
      float env;
      if (local < attack)
        env = local / std::max(attack, 1e-5f);
      else if (local < attack + decay)
        env = 1.0f + (sustain - 1.0f) * ((local - attack) / std::max(decay, 1e-5f));
      else
        env = sustain;
      // The release lies inside the layer's span, not after it: it scales the envelope down to
      // zero over the last "release" seconds before the end, so the layer does not stop with a
      // click.
      const float tail = span - local;
      if (tail < release) env *= std::max(0.0f, tail / std::max(release, 1e-5f));
      out[i] += s * env * volume;
    }
  }
  return {GeneratedFile{address, address + ".wav", Wav(out, rate)}};
}

// --- terrain materials ------------------------------------------------------------------------------

// {"ground": [c0, c1, c2, c3], "water": [{"color": [...], "deep": [...], "alpha": 0.7, "address": ...}]}
std::vector<GeneratedFile> Terrain(const std::string& address, const json& d, const Reader& r) {
  const json* palette = d.contains("palette") ? &d["palette"] : nullptr;
  ojson props = ojson::object();
  auto& ground = r.Array(d, "ground");
  if (ground.empty() || ground.size() > 4) r.Fail("\"ground\" has 1 to 4 colours");
  for (std::size_t i = 0; i < ground.size(); ++i) {
    glm::vec4 c = r.Color(ground[i], palette);
    // Writes one property for each colour given: two colours make _GroundColor0 and _GroundColor1,
    // and the others are left out of the material.
    props[fmt::format("_GroundColor{0}", i)] = {c.r, c.g, c.b, c.a};
  }
  std::vector<GeneratedFile> files;
  files.push_back({address, address + ".material.json",
                   ojson{{"name", Leaf(address)}, {"shader", "Terrain"}, {"properties", props}}.dump(2)});
  if (auto water = d.find("water"); water != d.end()) {
    if (!water->is_array()) r.Fail("\"water\" must be an array");
    for (std::size_t i = 0; i < water->size(); ++i) {
      auto& w = (*water)[i];
      glm::vec4 c = w.contains("color") ? r.Color(w["color"], palette) : glm::vec4(0.2f, 0.5f, 0.8f, 0.6f);
      // A separate "alpha" overrides the alpha of the colour, which otherwise stays as it was.
      c.a = r.Number(w, "alpha", c.a);
      glm::vec4 deep =
          w.contains("deep") ? r.Color(w["deep"], palette) : glm::vec4(0.05f, 0.15f, 0.35f, 1.0f);
      // A water material may take the address content names it by.
      const std::string a = w.contains("address") ? r.Text(w, "address", std::string())
                                                  : fmt::format("{0}.water{1}", address, i);
      // Only an explicit empty address can get here. Default addresses number the entries by
      // position, such as "terrain/main.water0", so inserting an entry shifts the default
      // addresses of those behind it.
      if (a.empty()) r.Fail("\"address\" of a water type is empty");
      files.push_back(
          {a, a + ".material.json",
           ojson{{"name", Leaf(a)},
                 {"shader", "Water"},
                 {"properties",
                  {{"_Color", {c.r, c.g, c.b, c.a}}, {"_DeepColor", {deep.r, deep.g, deep.b, 1.0f}}}}}
               .dump(2)});
    }
  }
  return files;
}

}  // namespace

// Only collects the text; malformed JSON shows up later, when Generate or another description
// parses it. The error_code overload reports a missing folder as false instead of throwing, so the
// caller gets the exception below.
Library ReadLibrary(const std::filesystem::path& root) {
  Library lib;
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec))
    throw Zr::Exception(fmt::format("No folder '{0}'", root.string()));
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    std::ifstream in(e.path(), std::ios::binary);
    if (!in) throw Zr::Exception(fmt::format("Cannot read '{0}'", e.path().string()));
    std::stringstream ss;
    ss << in.rdbuf();
    // Makes "vehicles/tank" from "vehicles/tank.json" below the root. The generic form uses "/" on
    // every platform, which Leaf and the references between descriptions depend on. Only the last
    // extension is dropped.
    auto rel = std::filesystem::relative(e.path(), root).replace_extension().generic_string();
    lib[rel] = ss.str();
  }
  return lib;
}

std::vector<GeneratedFile> Generate(const std::string& address, const Library& library) {
  const json d = Parse(address, library);
  Reader r{address};
  const std::string kind = r.Text(d, "kind");
  if (kind == "skeleton") {
    // Makes no files, but building the bones checks the description, so a broken skeleton fails
    // even if nothing uses it.
    Skeleton(address, library);
    return {};
  }
  // Read by the characters that name it.
  if (kind == "ragdoll" || kind == "anchors") return {};
  if (kind == "model") return Model(address, d, r);
  if (kind == "character") return Character(address, d, r, library);
  if (kind == "clip") return Clip(address, d, r, library);
  if (kind == "icon") return Icon(address, d, r);
  if (kind == "sound") return Sound(address, d, r);
  if (kind == "terrain") return Terrain(address, d, r);
  if (kind == "decal") return Decal(address, d, r);
  // A missing "kind" reads as empty text and ends here too.
  r.Fail(fmt::format("unknown \"kind\" '{0}'", kind));
}

// The first failing description ends the run by its exception. Files already written stay, but
// index.json is replaced only at the very end, so it never lists a run that did not finish. Files
// left from descriptions that no longer exist are not deleted; they just drop out of the index.
std::size_t GenerateAll(const std::filesystem::path& root, const std::filesystem::path& output) {
  const Library lib = ReadLibrary(root);
  ojson index = ojson::array();
  std::filesystem::create_directories(output);
  // The map is sorted by address, so the index has the same order on every machine, however the
  // file system lists its folders.
  for (auto& [address, text] : lib) {
    (void)text;
    if (address == "README" || address.ends_with("/README")) continue;
    for (auto& f : Generate(address, lib)) {
      const auto file = output / f.RelativePath;
      // Addresses contain folders, and a water material may name an address outside its
      // description's own folder, so the parent is created for each file.
      std::filesystem::create_directories(file.parent_path());
      // Written beside and renamed, so a failed run never leaves half a file.
      const auto temp = std::filesystem::path(file.string() + ".tmp");
      {
        // The block closes the stream before the rename, so buffered bytes are written out first
        // and platforms that refuse to rename an open file accept it.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(f.Bytes.data(), static_cast<std::streamsize>(f.Bytes.size()));
        if (!out) throw Zr::Exception(fmt::format("Cannot write '{0}'", temp.string()));
      }
      std::filesystem::rename(temp, file);
      index.push_back({{"address", f.Address}, {"path", f.RelativePath}});
    }
  }
  const auto indexFile = output / "index.json";
  const auto temp = std::filesystem::path(indexFile.string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << ojson{{"assets", index}}.dump(1);
    if (!out) throw Zr::Exception(fmt::format("Cannot write '{0}'", temp.string()));
  }
  std::filesystem::rename(temp, indexFile);
  // Counts the files listed, not the descriptions: an icon adds two, its sprite and its picture,
  // and a skeleton none.
  return index.size();
}

}  // namespace Content
