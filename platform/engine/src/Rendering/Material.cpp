/*
 * Gives shader properties numeric ids, stores values under those ids in property sheets, and
 * builds materials from a shader name and such a sheet. Names become ids through one locked,
 * process-wide table; the sheets then compare integers. FromText joins the parts: it reads JSON,
 * picks the shader and its queue, and files each property by its JSON type.
 */
#include "Engine/Material.h"

#include "Engine/Texture.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <unordered_map>

namespace Zr::Engine {

// --- property ids and sheets -------------------------------------------------------------------

namespace {
// An id is the index of its name in Names, and Ids is the reverse lookup. Both change together
// under Lock, and entries are not removed, so an id stays valid for the life of the process.
struct PropertyNames {
  std::mutex Lock;
  std::unordered_map<std::string, int> Ids;
  std::vector<std::string> Names;
};
PropertyNames& Names() {
  static PropertyNames n;
  return n;
}
}  // namespace

// Returns the known id or assigns the next one. Ids follow the order of first use, so they can
// differ between runs and should not be saved.
int Shader::PropertyToID(std::string_view name) {
  auto& n = Names();
  std::lock_guard l(n.Lock);
  auto it = n.Ids.find(std::string(name));
  if (it != n.Ids.end()) return it->second;
  int id = static_cast<int>(n.Names.size());
  n.Names.emplace_back(name);
  n.Ids.emplace(std::string(name), id);
  return id;
}

// Returns a copy, because another thread may grow the table once the lock is released. An unknown
// id gives an empty string.
std::string Shader::PropertyName(int id) {
  auto& n = Names();
  std::lock_guard l(n.Lock);
  if (id < 0 || static_cast<std::size_t>(id) >= n.Names.size()) return {};
  return n.Names[static_cast<std::size_t>(id)];
}

PropertySheet& Shader::Globals() {
  static PropertySheet globals;
  return globals;
}

void Shader::SetGlobalTexture(int id, std::shared_ptr<Texture> t) {
  Globals().SetTexture(id, AssetRef<Texture>(std::move(t)));
}

// Replaces the value of an existing id or appends a new entry, so an id occurs once. The version
// rises even when the value is the same.
void PropertySheet::Set(int id, ShaderValue value) {
  ++m_version;
  for (auto& [k, v] : m_values)
    if (k == id) {
      v = std::move(value);
      return;
    }
  m_values.emplace_back(id, std::move(value));
}

// A linear search; the pointer is good only until the sheet next changes.
const ShaderValue* PropertySheet::Find(int id) const noexcept {
  for (auto& [k, v] : m_values)
    if (k == id) return &v;
  return nullptr;
}

void PropertySheet::Remove(int id) {
  ++m_version;
  std::erase_if(m_values, [id](auto& p) { return p.first == id; });
}

void PropertySheet::SetFloat(int id, float v) {
  ShaderValue s;
  s.Kind = ShaderValueKind::Float;
  // A float sits in the x of a vector, which lets GetFloat and GetVector read either kind: a float
  // 2 reads as the vector (2, 0, 0, 0).
  s.Vector = glm::vec4(v, 0.0f, 0.0f, 0.0f);
  Set(id, std::move(s));
}
void PropertySheet::SetVector(int id, const glm::vec4& v) {
  ShaderValue s;
  s.Kind = ShaderValueKind::Vector;
  s.Vector = v;
  Set(id, std::move(s));
}
void PropertySheet::SetMatrix(int id, const glm::mat4& m) {
  ShaderValue s;
  s.Kind = ShaderValueKind::Matrix;
  s.Matrix = m;
  Set(id, std::move(s));
}
void PropertySheet::SetTexture(int id, AssetRef<Zr::Engine::Texture> t) {
  ShaderValue s;
  s.Kind = ShaderValueKind::Texture;
  s.Texture = std::move(t);
  Set(id, std::move(s));
}

float PropertySheet::GetFloat(int id) const noexcept {
  auto* v = Find(id);
  return v && (v->Kind == ShaderValueKind::Float || v->Kind == ShaderValueKind::Vector) ? v->Vector.x : 0.0f;
}
glm::vec4 PropertySheet::GetVector(int id) const noexcept {
  auto* v = Find(id);
  return v && (v->Kind == ShaderValueKind::Float || v->Kind == ShaderValueKind::Vector) ? v->Vector
                                                                                        : glm::vec4(0.0f);
}
// Yields a texture only if its reference already holds a loaded one; nothing is loaded from here.
std::shared_ptr<Texture> PropertySheet::GetTexture(int id) const noexcept {
  auto* v = Find(id);
  return v && v->Kind == ShaderValueKind::Texture ? v->Texture.Loaded() : nullptr;
}

// --- materials ----------------------------------------------------------------------------------

int Material::DefaultRenderQueue(std::string_view shader) {
  if (shader == "Unlit" || shader == "Particle" || shader == "Water" || shader == "Overlay")
    return RenderQueue::Transparent;
  if (shader == "UI") return RenderQueue::Overlay;
  return RenderQueue::Geometry;
}

// The queue is computed from m_shader, so m_shader must be declared before m_renderQueue: members
// initialise in declaration order.
Material::Material(std::string shader)
    : m_shader(std::move(shader)), m_renderQueue(DefaultRenderQueue(m_shader)) {}

// The base starts afresh instead of being copied; the name, shader, queue and properties are taken
// over.
Material::Material(const Material& other)
    : Asset(),
      m_name(other.m_name),
      m_shader(other.m_shader),
      m_renderQueue(other.m_renderQueue),
      m_properties(other.m_properties) {}

// Resets the queue to the new shader's default, so a custom queue has to be set afterwards.
void Material::SetShader(std::string shader) {
  m_shader = std::move(shader);
  m_renderQueue = DefaultRenderQueue(m_shader);
}

std::shared_ptr<Material> Material::FromText(const std::string& text, const std::string& address) {
  using json = nlohmann::json;
  auto bad = [&](const std::string& what) -> void {
    throw Zr::FormatException(fmt::format("Material '{0}': {1}", address, what));
  };
  // Parsing with exceptions turned off returns a discarded value on bad input, so the error can
  // name the material.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) bad("malformed JSON");
  // Checked first because json's value() would throw its own type error on a non-string.
  if (j.contains("shader") && !j["shader"].is_string()) bad("\"shader\" must be a shader name");
  auto m = std::make_shared<Material>(j.value("shader", std::string("Lit")));
  m->m_name = j.value("name", address);
  // Overrides the default that the constructor chose from the shader.
  if (auto q = j.find("renderQueue"); q != j.end()) {
    if (!q->is_number_integer()) bad("\"renderQueue\" must be a whole number");
    m->m_renderQueue = q->get<int>();
  }
  if (auto p = j.find("properties"); p != j.end()) {
    if (!p->is_object()) bad("\"properties\" must be an object");
    for (auto it = p->begin(); it != p->end(); ++it) {
      int id = Shader::PropertyToID(it.key());
      auto& v = it.value();
      if (v.is_number()) {
        m->SetFloat(id, v.get<float>());
      } else if (v.is_string()) {
        m->m_properties.SetTexture(id, AssetRef<Texture>(v.get<std::string>()));
      } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Three numbers leave w at 1, so [1, 0.5, 0] becomes (1, 0.5, 0, 1).
        glm::vec4 c(0.0f, 0.0f, 0.0f, 1.0f);
        for (std::size_t i = 0; i < v.size(); ++i) {
          if (!v[i].is_number()) bad(fmt::format("property '{0}' must hold numbers", it.key()));
          c[static_cast<int>(i)] = v[i].get<float>();
        }
        m->SetVector(id, c);
      } else {
        bad(fmt::format("property '{0}' is neither a number, a vector nor a texture address", it.key()));
      }
    }
  }
  return m;
}

}  // namespace Zr::Engine
