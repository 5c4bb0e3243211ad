/*
 * Turns JSON text or a live object tree into a tree of template nodes, and builds live clones from
 * such a tree. Structure, names and transforms are checked when text is parsed, but component
 * fields stay as JSON and are read anew for each clone. Cloning a live object takes the same road:
 * it is first written to a temporary template, with references turned into ids or into weak
 * entries of an externals list. A clone is built in passes: objects and components first, then
 * fields, then attachment to the world, the hook and activation. Scene and object assets at the
 * end reuse the node parser and the field reader.
 */
#include "Engine/Assets.h"
#include "Engine/Layers.h"
#include "Engine/RectTransform.h"
#include "Engine/World.h"

#include "Serialization.h"

#include <fmt/format.h>

#include <unordered_map>

namespace Zr::Engine {

using json = nlohmann::json;

namespace Detail {

// One component as the template keeps it. Fields is not interpreted until a clone is made, so a
// wrong field value surfaces at Instantiate and not when the template is loaded.
struct ComponentData {
  Zr::TypeId Type;
  bool Enabled = true;
  json Fields = json::object();
};

// The defaults describe a 100 by 100 rectangle centred on the middle of its parent; members
// missing from a "rectTransform" entry keep them.
struct RectData {
  glm::vec2 AnchorMin{0.5f}, AnchorMax{0.5f}, Pivot{0.5f}, AnchoredPosition{0.0f}, SizeDelta{100.0f};
};

// One object of a template with its subtree. Cloning only reads the nodes, so one tree can serve
// many clones. Externals is set on the root node alone, and cloning looks for it only there.
struct TemplateNode {
  std::string Name;
  // Target of "#id" references. An empty id is never registered, so such an object can be reached
  // only by its path.
  std::string Id;
  bool Active = true;
  bool IsRect = false;
  int Layer = 0;
  glm::vec3 Position{0.0f};
  glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 Scale{1.0f};
  RectData Rect;
  std::vector<ComponentData> Components;
  std::vector<std::shared_ptr<TemplateNode>> Children;
  // Objects outside a cloned live object that its fields referred to.
  std::shared_ptr<std::vector<std::weak_ptr<Object>>> Externals;
};

}  // namespace Detail

namespace {

using Detail::TemplateNode;

// Being noreturn lets callers use it as a guard: the code after a failed check may rely on the
// check having passed.
[[noreturn]] void Bad(const std::string& address, const std::string& what) {
  throw Zr::FormatException(fmt::format("Template '{0}': {1}", address, what));
}

// A missing key gives the fallback, while a present but unreadable value is an error. The reader's
// exception is raised again through Bad, so that the message names the template as well as the
// key.
template <int N>
glm::vec<N, float> ReadVec(const json& j, const char* key, glm::vec<N, float> fallback,
                           const std::string& address) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  glm::vec<N, float> v;
  try {
    // No reference context is passed, since a vector holds no reference fields.
    Detail::ReadValue(Zr::TypeOf<glm::vec<N, float>>(), &v, *it, nullptr, key);
  } catch (const Zr::Exception& e) {
    Bad(address, e.Message());
  }
  return v;
}

// Optional members of a fixed JSON type: another type is a load error, not a library exception.
std::string TextMember(const json& j, const char* key, std::string fallback, const std::string& address) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_string()) Bad(address, fmt::format("\"{0}\" must be a string", key));
  return it->get<std::string>();
}
bool BoolMember(const json& j, const char* key, bool fallback, const std::string& address) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_boolean()) Bad(address, fmt::format("\"{0}\" must be true or false", key));
  return it->get<bool>();
}
float NumberMember(const json& j, const char* key, float fallback, const std::string& address) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_number()) Bad(address, fmt::format("\"{0}\" must be a number", key));
  return it->get<float>();
}

// Accepts signed numbers too, because the JSON library keeps an index written from an int, as
// SourceRefs::Write does, as a signed integer even when it is not negative. Thus 2 passes in
// either form, while -1 and 2.0 are refused.
bool IsIndex(const json& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// Builds the node for one JSON object and calls itself for the children. The root counts as depth
// 1, so a tree of exactly MaxDepth levels is accepted and one more level fails, which also bounds
// the recursion here. Any error throws, and the partly built nodes go with their shared pointers.
std::shared_ptr<TemplateNode> ParseNode(const json& j, const std::string& address, int depth = 1) {
  if (!j.is_object()) Bad(address, "an object must be a JSON object");
  if (depth > Template::MaxDepth)
    Bad(address, fmt::format("objects are nested deeper than {0} levels", Template::MaxDepth));
  auto node = std::make_shared<TemplateNode>();
  node->Name = TextMember(j, "name", "GameObject", address);
  node->Id = TextMember(j, "id", std::string(), address);
  node->Active = BoolMember(j, "active", true, address);
  // The mere presence of the key makes the object a rect, so an empty "rectTransform" object gives
  // one with the default values.
  node->IsRect = j.contains("rectTransform");
  if (auto l = j.find("layer"); l != j.end()) {
    // A layer is given by name or by number. A value of any other JSON type becomes -1, so the
    // range check below rejects it together with numbers outside 0 to 31.
    int layer = l->is_string()           ? LayerMask::NameToLayer(l->get<std::string>())
                : l->is_number_integer() ? l->get<int>()
                                         : -1;
    if (layer < 0 || layer > 31) Bad(address, fmt::format("unknown layer {0}", l->dump()));
    node->Layer = layer;
  }
  if (auto t = j.find("transform"); t != j.end()) {
    node->Position = ReadVec<3>(*t, "position", node->Position, address);
    // The JSON order is x, y, z, w, but the glm constructor takes w first, hence the reordering.
    // The fallback 0, 0, 0, 1 is the identity rotation. Normalising lets a file hold rounded
    // values.
    glm::vec4 q = ReadVec<4>(*t, "rotation", glm::vec4(0, 0, 0, 1), address);
    node->Rotation = glm::normalize(glm::quat(q.w, q.x, q.y, q.z));
    node->Scale = ReadVec<3>(*t, "scale", node->Scale, address);
  }
  if (auto r = j.find("rectTransform"); r != j.end()) {
    auto& d = node->Rect;
    d.AnchorMin = ReadVec<2>(*r, "anchorMin", d.AnchorMin, address);
    d.AnchorMax = ReadVec<2>(*r, "anchorMax", d.AnchorMax, address);
    d.Pivot = ReadVec<2>(*r, "pivot", d.Pivot, address);
    d.AnchoredPosition = ReadVec<2>(*r, "anchoredPosition", d.AnchoredPosition, address);
    d.SizeDelta = ReadVec<2>(*r, "sizeDelta", d.SizeDelta, address);
    // For a rect the depth is taken from here, with 0 when the member is missing, and replaces a z
    // read from "transform" above. The x and y follow from the anchors at layout.
    node->Position.z = NumberMember(*r, "z", 0.0f, address);
  }
  if (auto cs = j.find("components"); cs != j.end()) {
    if (!cs->is_array()) Bad(address, "\"components\" must be an array");
    for (auto& c : *cs) {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        Bad(address, "a component needs a \"type\"");
      auto name = c["type"].get<std::string>();
      // The type is checked at load in this order: known class, derived from Component, then
      // creatable without arguments. InstantiateImpl calls CreateDefault on it with nothing to
      // pass, so a type that needs arguments must be stopped here.
      Zr::TypeId type = Zr::Registry::Instance().FindType(name);
      if (!type || !type->IsClass()) Bad(address, fmt::format("unknown component type '{0}'", name));
      if (!Zr::TypeOf<Component>()->IsAssignableFrom(type))
        Bad(address, fmt::format("'{0}' is not a component", name));
      if (type->IsAbstract() || !type->Constructor() || !type->Constructor()->Parameters.empty())
        Bad(address, fmt::format("'{0}' cannot be created", name));
      Detail::ComponentData data;
      data.Type = type;
      // Read for every component, but a clone applies it only to those that are a Behaviour.
      data.Enabled = BoolMember(c, "enabled", true, address);
      if (auto f = c.find("fields"); f != c.end()) {
        if (!f->is_object()) Bad(address, "\"fields\" must be an object");
        data.Fields = *f;
      }
      node->Components.push_back(std::move(data));
    }
  }
  if (auto ch = j.find("children"); ch != j.end()) {
    if (!ch->is_array()) Bad(address, "\"children\" must be an array");
    for (auto& c : *ch) node->Children.push_back(ParseNode(c, address, depth + 1));
  }
  return node;
}

// Counts the node itself too, so a template without children gives 1.
std::size_t CountNodes(const TemplateNode& n) {
  std::size_t count = 1;
  for (auto& c : n.Children) count += CountNodes(*c);
  return count;
}

// Resolves template-local references of one clone.
class CloneRefs final : public Detail::RefContext {
 public:
  CloneRefs(GameObject& root, const std::unordered_map<std::string, GameObject*>& ids,
            const std::vector<std::weak_ptr<Object>>* externals)
      : m_root(root), m_ids(ids), m_externals(externals) {}

  // Reads one reference of a clone. Null clears it, "external" is an index into the root's
  // externals list, and "ref" names an object of the clone by "#id" or by a path from its root. An
  // empty path means the root itself, because Find then returns the transform it started from.
  void Resolve(const json& v, RefBase& ref, const std::string& field) override {
    if (v.is_null()) {
      ref.Reset();
      return;
    }
    if (!v.is_object()) Bad(field, "a reference must be null or an object");
    if (auto e = v.find("external"); e != v.end()) {
      if (!IsIndex(*e)) Bad(field, "\"external\" must be an index");
      std::size_t i = e->get<std::size_t>();
      // An external object may have died since the template was taken. A missing, dead or
      // unfitting target leaves the reference empty instead of failing the clone, unlike a bad
      // "ref", which throws.
      Object* target = m_externals && i < m_externals->size() ? (*m_externals)[i].lock().get() : nullptr;
      if (target && !target->IsAlive()) target = nullptr;
      if (!ref.AssignObject(target)) ref.Reset();
      return;
    }
    auto r = v.find("ref");
    if (r == v.end() || !r->is_string()) Bad(field, "a reference needs \"ref\"");
    const std::string path = r->get<std::string>();
    GameObject* target = nullptr;
    if (!path.empty() && path[0] == '#') {
      auto it = m_ids.find(path.substr(1));
      if (it != m_ids.end()) target = it->second;
    } else if (Transform* t = m_root.GetTransform().Find(path)) {
      target = &t->GetGameObject();
    }
    if (!target) Bad(field, fmt::format("reference '{0}' names no object of the template", path));
    // An index picks one exact component, which matters when an object has several of the same
    // type. Index 0 is the Transform and the template's own components follow from 1. Without an
    // index the reference itself picks from the target object.
    if (auto idx = v.find("index"); idx != v.end()) {
      if (!IsIndex(*idx)) Bad(field, "\"index\" must be a component index");
      std::size_t i = idx->get<std::size_t>();
      auto& cs = target->Components();
      if (i >= cs.size() || !ref.AssignObject(cs[i].get()))
        Bad(field, fmt::format("component {0} of '{1}' does not fit the reference", i, path));
      return;
    }
    if (!ref.AssignFrom(target))
      Bad(field, fmt::format("'{0}' has no component that fits the reference", path));
  }
  // This context only reads; nothing is written through it during a clone.
  json Write(const RefBase&) override { return nullptr; }

 private:
  GameObject& m_root;
  const std::unordered_map<std::string, GameObject*>& m_ids;
  const std::vector<std::weak_ptr<Object>>* m_externals;
};

// Writes references of a live object as template-local ids or externals.
class SourceRefs final : public Detail::RefContext {
 public:
  // Must be filled for the whole tree before the first Write, since an object not found here is
  // taken for an external one.
  std::unordered_map<const Object*, std::pair<std::string, int>>
      Local;  // object -> (id, component index or -1)
  std::shared_ptr<std::vector<std::weak_ptr<Object>>> Externals =
      std::make_shared<std::vector<std::weak_ptr<Object>>>();

  // The counterpart of CloneRefs: this context only writes.
  void Resolve(const json&, RefBase&, const std::string&) override {}
  json Write(const RefBase& ref) override {
    // A target inside the tree becomes, for example, {"ref": "#3", "index": 2}, or just {"ref":
    // "#3"} when the object itself is meant. A target outside goes to Externals, held weakly so
    // that a template does not keep it alive. Two references to the same outside object make two
    // entries.
    Object* target = ref.Target();
    if (!target) return nullptr;
    auto it = Local.find(target);
    if (it == Local.end()) {
      Externals->push_back(target->weak_from_this());
      return json{{"external", Externals->size() - 1}};
    }
    json j{{"ref", "#" + it->second.first}};
    if (it->second.second >= 0) j["index"] = it->second.second;
    return j;
  }
};

}  // namespace

// --- Template -----------------------------------------------------------------------------------

Template::Template(std::shared_ptr<Detail::TemplateNode> root) : m_root(std::move(root)) {}
Template::~Template() = default;
bool Template::ActiveSelf() const noexcept { return m_root->Active; }
// Affects clones made from now on; those already made keep their state.
void Template::SetActive(bool active) noexcept { m_root->Active = active; }
const std::string& Template::Name() const noexcept { return m_root->Name; }
std::size_t Template::ObjectCount() const noexcept { return CountNodes(*m_root); }

// The parser's own exception is turned into a FormatException, so callers meet one kind of error
// for malformed text and for a wrong structure.
std::shared_ptr<Template> Template::FromText(std::string text, const std::string& address) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    Bad(address, std::string("malformed JSON: ") + e.what());
  }
  return std::make_shared<Template>(ParseNode(j, address));
}

// Takes a snapshot of a live object in two walks. The first numbers every object and component,
// the second writes the nodes. They can't be merged: a field of the first child may refer to the
// last one, whose id has to be known by then.
std::shared_ptr<Template> Template::FromObject(const GameObject& object) {
  SourceRefs refs;
  int next = 0;
  // Ids are handed out parent first. A root with children A and B, where A has a child C, gives
  // root 0, A 1, C 2 and B 3.
  auto number = [&](auto& self, const GameObject& o) -> void {
    std::string id = std::to_string(next++);
    refs.Local[&o] = {id, -1};
    for (std::size_t i = 0; i < o.Components().size(); ++i)
      refs.Local[o.Components()[i].get()] = {id, static_cast<int>(i)};
    for (auto& c : o.Children()) self(self, *c);
  };
  number(number, object);
  auto build = [&](auto& self, const GameObject& o) -> std::shared_ptr<TemplateNode> {
    auto node = std::make_shared<TemplateNode>();
    node->Name = o.Name();
    node->Id = refs.Local[&o].first;
    node->Active = o.ActiveSelf();
    node->Layer = o.Layer();
    const Transform& t = o.GetTransform();
    node->Position = t.LocalPosition();
    node->Rotation = t.LocalRotation();
    node->Scale = t.LocalScale();
    if (auto* r = dynamic_cast<const RectTransform*>(&t)) {
      node->IsRect = true;
      node->Rect = {r->AnchorMin(), r->AnchorMax(), r->Pivot(), r->AnchoredPosition(), r->SizeDelta()};
    }
    for (auto& c : o.Components()) {
      // The transform's values are already in the node. Storing it as a component too would make
      // the clone create a second one.
      if (c.get() == &t) continue;
      const Component& component = *c;
      // Applying typeid to a reference gives the class of the actual object, so the lookup finds
      // the derived type and not Component.
      Zr::TypeId type = Zr::Registry::Instance().FindType(typeid(component));
      if (!type)
        throw Zr::NotSupportedException(
            fmt::format("A component of '{0}' is of an unregistered class and cannot be cloned", o.Name()));
      Detail::ComponentData data;
      data.Type = type;
      if (auto* b = dynamic_cast<const Behaviour*>(c.get())) data.Enabled = b->Enabled();
      // Field access works on an address of exactly the registered type. Casting to void* yields
      // the start of the complete object, which can differ from the Component pointer under
      // multiple inheritance.
      void* most = dynamic_cast<void*>(c.get());
      data.Fields = Detail::WriteFields(most, type, &refs);
      node->Components.push_back(std::move(data));
    }
    for (auto& child : o.Children()) node->Children.push_back(self(self, *child));
    return node;
  };
  auto root = build(build, object);
  // Set after the build, when all references have been written. The indices stored in the fields
  // refer to this list, so its order must not change.
  root->Externals = refs.Externals;
  return std::make_shared<Template>(std::move(root));
}

// --- Instantiate --------------------------------------------------------------------------------

GameObject& World::Instantiate(const GameObject& original, Transform* parent, const InstantiateHook& hook) {
  // The temporary template lives until the call returns, so the nodes stay valid throughout, and
  // the original is no longer read once cloning starts.
  return InstantiateImpl(*Template::FromObject(original), parent, hook, nullptr, nullptr);
}
GameObject& World::Instantiate(const GameObject& original, const glm::vec3& position,
                               const glm::quat& rotation, Transform* parent, const InstantiateHook& hook) {
  return InstantiateImpl(*Template::FromObject(original), parent, hook, &position, &rotation);
}
GameObject& World::Instantiate(const Template& original, Transform* parent, const InstantiateHook& hook) {
  return InstantiateImpl(original, parent, hook, nullptr, nullptr);
}
GameObject& World::Instantiate(const Template& original, const glm::vec3& position, const glm::quat& rotation,
                               Transform* parent, const InstantiateHook& hook) {
  return InstantiateImpl(original, parent, hook, &position, &rotation);
}

// Shared end of all Instantiate overloads. Position and rotation are in world space, and a null
// pointer keeps the template's local value.
GameObject& World::InstantiateImpl(const Template& original, Transform* parent, const InstantiateHook& hook,
                                   const glm::vec3* position, const glm::quat* rotation) {
  const TemplateNode& rootNode = original.Root();
  const bool originalActive = rootNode.Active;
  std::unordered_map<std::string, GameObject*> ids;
  // Pairs each node with its object, so that the later passes can visit them without walking both
  // trees side by side. The raw pointers hold because the tree under root owns the objects.
  std::vector<std::pair<const TemplateNode*, GameObject*>> made;

  // Build the whole tree unattached: a failure here leaves nothing behind.
  auto build = [&](auto& self, const TemplateNode& n) -> std::shared_ptr<GameObject> {
    auto go = NewObject(n.Name, n.IsRect);
    go->m_activeSelf = n.Active;
    go->m_layer = n.Layer;
    Transform& t = go->GetTransform();
    t.SetLocalPosition(n.Position);
    t.SetLocalRotation(n.Rotation);
    t.SetLocalScale(n.Scale);
    if (auto* r = dynamic_cast<RectTransform*>(&t)) {
      r->m_anchorMin = n.Rect.AnchorMin;
      r->m_anchorMax = n.Rect.AnchorMax;
      r->m_pivot = n.Rect.Pivot;
      r->m_anchoredPosition = n.Rect.AnchoredPosition;
      r->m_sizeDelta = n.Rect.SizeDelta;
    }
    for (auto& c : n.Components) {
      Zr::ObjectPtr created(c.Type->CreateDefault(), c.Type);
      auto component = created.As<Component>();
      if (!component)
        throw Zr::InvalidCastException(fmt::format("'{0}' is not a component", c.Type.FullName()));
      component->m_gameObject = go.get();
      if (auto* b = dynamic_cast<Behaviour*>(component.get())) b->m_enabled = c.Enabled;
      go->m_components.push_back(std::move(component));
    }
    // With duplicate ids the first object in parent-first order wins, because emplace leaves an
    // existing entry alone.
    if (!n.Id.empty()) ids.emplace(n.Id, go.get());
    made.emplace_back(&n, go.get());
    for (auto& child : n.Children) {
      auto c = self(self, *child);
      c->m_parent = go.get();
      go->m_children.push_back(std::move(c));
    }
    return go;
  };
  auto root = build(build, rootNode);
  // The root stays off until the end, so the hook can still set up the clone before it becomes
  // active. The template's own state is put back by SetActive.
  root->m_activeSelf = false;
  {
    CloneRefs refs(*root, ids, rootNode.Externals.get());
    // Fields are read only when every object and component exists, since a reference may point
    // forward in the tree.
    for (auto& [node, go] : made) {
      // Walks the object's components in step with the node's list, which leaves out the
      // Transform. Node component 0 is therefore object component 1, and the order of creation
      // above must stay the same.
      std::size_t ci = 1;  // after the Transform
      for (auto& c : node->Components) {
        Component* component = go->m_components[ci++].get();
        if (c.Fields.empty()) continue;
        void* most = dynamic_cast<void*>(component);
        try {
          Detail::ReadFields(c.Fields, most, c.Type, &refs, &m_log);
        } catch (const Zr::Exception& e) {
          throw Zr::FormatException(fmt::format("Cloning '{0}': {1} of '{2}': {3}", rootNode.Name,
                                                c.Type.FullName(), go->Name(), e.Message()));
        }
      }
    }
  }

  // Taken before root is moved away; Attach receives the only owning pointer held here.
  GameObject& clone = *root;
  Attach(std::move(root), parent ? &parent->GetGameObject() : nullptr);
  for (auto& [node, go] : made)
    for (auto& c : go->m_components) OnComponentAdded(*go, *c);
  RefreshActive(clone);  // switched off: computes the children's flags only
  // These need the parent in place, because the setters convert world values to local ones through
  // it.
  if (position) clone.GetTransform().SetPosition(*position);
  if (rotation) clone.GetTransform().SetRotation(*rotation);
  if (auto* r = dynamic_cast<RectTransform*>(&clone.GetTransform())) r->UpdateLayout(false);
  if (hook) {
    try {
      hook(clone);
    } catch (...) {
      // A throwing hook does not undo the clone: it stays attached and gets the template's active
      // state, and the caller receives the exception.
      clone.SetActive(originalActive);
      throw;
    }
  }
  clone.SetActive(originalActive);
  return clone;
}

// --- other assets -------------------------------------------------------------------------------

std::shared_ptr<TextAsset> TextAsset::FromText(std::string text, const std::string&) {
  return std::make_shared<TextAsset>(std::move(text));
}

// Each entry of "objects" becomes a template of its own, with depth counted afresh. A scene
// without the member is valid and has no roots, and one without a name is called by its address.
std::shared_ptr<SceneAsset> SceneAsset::FromText(std::string text, const std::string& address) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    throw Zr::FormatException(fmt::format("Scene '{0}': malformed JSON: {1}", address, e.what()));
  }
  if (!j.is_object()) throw Zr::FormatException(fmt::format("Scene '{0}': expected an object", address));
  std::vector<std::shared_ptr<Template>> roots;
  if (auto o = j.find("objects"); o != j.end()) {
    if (!o->is_array())
      throw Zr::FormatException(fmt::format("Scene '{0}': \"objects\" must be an array", address));
    for (auto& r : *o) roots.push_back(std::make_shared<Template>(ParseNode(r, address)));
  }
  auto name = j.find("name");
  if (name != j.end() && !name->is_string())
    throw Zr::FormatException(fmt::format("Scene '{0}': \"name\" must be a string", address));
  return std::make_shared<SceneAsset>(name == j.end() ? address : name->get<std::string>(), std::move(roots));
}

// Creates one object of a registered class and fills it from "fields". In contrast to components,
// any concrete class will do.
std::shared_ptr<ObjectAsset> ObjectAsset::FromText(std::string text, const std::string& address) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    throw Zr::FormatException(fmt::format("Asset '{0}': malformed JSON: {1}", address, e.what()));
  }
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
    throw Zr::FormatException(fmt::format("Asset '{0}': needs a \"type\"", address));
  auto name = j["type"].get<std::string>();
  Zr::TypeId type = Zr::Registry::Instance().FindType(name);
  if (!type || !type->IsClass() || type->IsAbstract())
    throw Zr::FormatException(fmt::format("Asset '{0}': unknown type '{1}'", address, name));
  Zr::ObjectPtr value(type->CreateDefault(), type);
  if (auto f = j.find("fields"); f != j.end()) {
    try {
      // There is no object tree to refer into, so no reference context is given, and without a log
      // unknown field names are skipped silently.
      Detail::ReadFields(*f, value.Get(), type, nullptr, nullptr);
    } catch (const Zr::Exception& e) {
      throw Zr::FormatException(fmt::format("Asset '{0}': {1}", address, e.Message()));
    }
  }
  return std::make_shared<ObjectAsset>(std::move(value));
}

}  // namespace Zr::Engine
