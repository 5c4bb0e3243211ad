/*
 * Samples keyframed clips, runs layered state machines over them and writes the blended pose to
 * transforms. Clips and controllers are parsed from JSON into shared assets, while what belongs to
 * one animator sits in Animator::Runtime, which R() creates on demand. AnimationSystem::Step calls
 * Animator::Update, which binds track paths to transforms when needed, advances the layers and
 * picks transitions, and only then builds the pose. That pose starts from the stored bind pose,
 * with the layers mixed over it in order. Override controllers swap clips through Resolve, so
 * states keep naming the original clips.
 */
#include "Engine/Animation.h"

#include "Engine/Euler.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

#include <Zr/Exceptions.h>
#include <Zr/ReflectionJson.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Zr::Engine {

using json = nlohmann::json;

// --- curves and clips -------------------------------------------------------------------------------

namespace {

// Index of the key at or before t (0 when t is before the first).
std::size_t KeyBefore(const std::vector<float>& times, float t) {
  // upper_bound finds the first key after t, so among equal times the last one wins: for {0, 1, 1,
  // 2} and t = 1 it stops at index 3 and the result is 2.
  auto it = std::upper_bound(times.begin(), times.end(), t);
  return it == times.begin() ? 0 : static_cast<std::size_t>(it - times.begin()) - 1;
}

[[noreturn]] void BadClip(const std::string& address, const std::string& what) {
  throw Zr::FormatException(fmt::format("Animation clip '{0}': {1}", address, what));
}

template <int N>
glm::vec<N, float> Numbers(const json& v, const std::string& address) {
  if (!v.is_array() || v.size() != N) BadClip(address, fmt::format("a key value has {0} numbers", N));
  glm::vec<N, float> out;
  for (int i = 0; i < N; ++i) {
    if (!v[static_cast<std::size_t>(i)].is_number()) BadClip(address, "key values are numbers");
    out[i] = v[static_cast<std::size_t>(i)].get<float>();
  }
  return out;
}

// Returns the times in file order after checking the curve's shape. KeyBefore searches by halving
// and needs sorted times, hence the error on a decrease; equal neighbours are allowed and make a
// sudden step. An empty curve is refused.
std::vector<float> Times(const json& curve, std::size_t& count, const std::string& address) {
  if (!curve.is_object() || !curve.contains("times") || !curve.contains("values") ||
      !curve["times"].is_array() || !curve["values"].is_array() ||
      curve["times"].size() != curve["values"].size() || curve["times"].empty())
    BadClip(address, "a curve has \"times\" and as many \"values\"");
  std::vector<float> t;
  for (auto& v : curve["times"]) {
    if (!v.is_number()) BadClip(address, "times are numbers");
    float f = v.get<float>();
    if (!t.empty() && f < t.back()) BadClip(address, "times must not decrease");
    t.push_back(f);
  }
  count = t.size();
  return t;
}

}  // namespace

// Holds the first and last value outside the key range and interpolates linearly inside it. Keys
// at 1 and 3 sampled at 1.5 give f = 0.25.
glm::vec3 Vec3Curve::Sample(float t) const {
  if (Times.empty()) return glm::vec3(0.0f);
  if (t <= Times.front()) return Values.front();
  if (t >= Times.back()) return Values.back();
  // With front < t < back there is a key after t, so i + 1 stays in range.
  const std::size_t i = KeyBefore(Times, t);
  const float span = Times[i + 1] - Times[i];
  const float f = span > 0.0f ? (t - Times[i]) / span : 0.0f;
  return glm::mix(Values[i], Values[i + 1], f);
}

// Works like the vector curve, but with slerp, which turns at an even rate between two unit
// quaternions. An empty curve gives the identity rotation; glm's constructor takes w first.
glm::quat QuatCurve::Sample(float t) const {
  if (Times.empty()) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  if (t <= Times.front()) return Values.front();
  if (t >= Times.back()) return Values.back();
  const std::size_t i = KeyBefore(Times, t);
  const float span = Times[i + 1] - Times[i];
  const float f = span > 0.0f ? (t - Times[i]) / span : 0.0f;
  return glm::slerp(Values[i], Values[i + 1], f);
}

void AnimationClip::SetLength(float seconds) {
  // Written as a negated comparison so that NaN is refused too; "seconds < 0" would let it
  // through.
  if (!(seconds >= 0.0f)) throw Zr::ArgumentOutOfRangeException("A clip's length must not be negative");
  m_length = seconds;
}

std::shared_ptr<AnimationClip> AnimationClip::FromText(const std::string& text, const std::string& address) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) BadClip(address, "malformed JSON");
  auto clip = std::make_shared<AnimationClip>();
  clip->m_name = j.value("name", address);
  clip->m_length = j.value("length", 1.0f);
  if (!(clip->m_length >= 0.0f)) BadClip(address, "\"length\" must not be negative");
  clip->m_loop = j.value("loop", true);
  auto tracks = j.find("tracks");
  if (tracks == j.end() || !tracks->is_array()) BadClip(address, "needs a \"tracks\" array");
  for (auto& t : *tracks) {
    if (!t.is_object() || !t.contains("path") || !t["path"].is_string())
      BadClip(address, "a track needs a \"path\"");
    TransformTrack track;
    track.Path = t["path"].get<std::string>();
    std::size_t n = 0;
    if (auto p = t.find("position"); p != t.end()) {
      track.Position.Times = Times(*p, n, address);
      for (auto& v : (*p)["values"]) track.Position.Values.push_back(Numbers<3>(v, address));
    }
    // "rotation" wins over "euler" when a track has both. Euler keys are converted here, so
    // sampling deals with quaternions alone.
    if (auto r = t.find("rotation"); r != t.end()) {
      track.Rotation.Times = Times(*r, n, address);
      for (auto& v : (*r)["values"]) {
        glm::vec4 q = Numbers<4>(v, address);
        // The file order is x, y, z, w, while glm's constructor takes w first. Normalising gives
        // slerp the unit quaternions it expects.
        track.Rotation.Values.push_back(glm::normalize(glm::quat(q.w, q.x, q.y, q.z)));
      }
    } else if (auto e = t.find("euler"); e != t.end()) {
      track.Rotation.Times = Times(*e, n, address);
      for (auto& v : (*e)["values"])
        track.Rotation.Values.push_back(FromEulerDegrees(Numbers<3>(v, address)));
    }
    if (auto s = t.find("scale"); s != t.end()) {
      track.Scale.Times = Times(*s, n, address);
      for (auto& v : (*s)["values"]) track.Scale.Values.push_back(Numbers<3>(v, address));
    }
    clip->m_tracks.push_back(std::move(track));
  }
  return clip;
}

// Writes the form that FromText reads. Rotations go out as quaternions even if they came from
// Euler angles, and channels without keys are left out, because Times refuses an empty curve.
std::string AnimationClip::ToText() const {
  json j;
  j["name"] = m_name;
  j["length"] = m_length;
  j["loop"] = m_loop;
  json tracks = json::array();
  for (auto& t : m_tracks) {
    json jt;
    jt["path"] = t.Path;
    if (!t.Position.Empty()) {
      json v = json::array();
      for (auto& p : t.Position.Values) v.push_back({p.x, p.y, p.z});
      jt["position"] = {{"times", t.Position.Times}, {"values", v}};
    }
    if (!t.Rotation.Empty()) {
      json v = json::array();
      for (auto& q : t.Rotation.Values) v.push_back({q.x, q.y, q.z, q.w});
      jt["rotation"] = {{"times", t.Rotation.Times}, {"values", v}};
    }
    if (!t.Scale.Empty()) {
      json v = json::array();
      for (auto& s : t.Scale.Values) v.push_back({s.x, s.y, s.z});
      jt["scale"] = {{"times", t.Scale.Times}, {"values", v}};
    }
    tracks.push_back(std::move(jt));
  }
  j["tracks"] = std::move(tracks);
  return j.dump();
}

// --- controllers --------------------------------------------------------------------------------

int Animator::StringToHash(std::string_view name) noexcept {
  // This is 32-bit FNV-1a over the bytes, relying on unsigned wraparound. The int result can be
  // negative: an empty name keeps the start value 2166136261, which becomes -2128831035.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

bool AnimatorStateInfo::IsName(std::string_view name) const {
  return NameHash == Animator::StringToHash(name);
}

void StateMachineBehaviour::OnStateEnter(Animator&, const AnimatorStateInfo&, int) {}
void StateMachineBehaviour::OnStateUpdate(Animator&, const AnimatorStateInfo&, int) {}
void StateMachineBehaviour::OnStateExit(Animator&, const AnimatorStateInfo&, int) {}

// Lists the clips named by states and blend children, without nulls or repeats, in order of first
// use. AnimatorOverrideController makes its override entries from this list.
std::vector<std::shared_ptr<AnimationClip>> AnimatorController::OriginalClips() const {
  std::vector<std::shared_ptr<AnimationClip>> out;
  auto add = [&](const std::shared_ptr<AnimationClip>& c) {
    if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  for (auto& l : m_layers)
    for (auto& s : l.States) {
      add(s.Clip);
      for (auto& c : s.BlendChildren) add(c.Clip);
    }
  return out;
}

// Repeats are removed again after Resolve, since two originals may share one replacement. Bind
// builds its bindings from this list.
std::vector<std::shared_ptr<AnimationClip>> RuntimeAnimatorController::AnimationClips() const {
  std::vector<std::shared_ptr<AnimationClip>> out;
  for (auto& c : Base().OriginalClips()) {
    auto r = Resolve(c);
    if (r && std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  }
  return out;
}

namespace {

[[noreturn]] void BadController(const std::string& address, const std::string& what) {
  throw Zr::FormatException(fmt::format("Animator controller '{0}': {1}", address, what));
}

// Fails when no asset database is given, because clips are stored by address. A load error is
// thrown again as a format error that names the controller.
std::shared_ptr<AnimationClip> LoadClip(const json& v, const std::string& address, AssetDatabase* assets) {
  if (!v.is_string()) BadController(address, "a clip is named by its address");
  if (!assets) BadController(address, "clips named by address need the asset database");
  try {
    return assets->Load<AnimationClip>(v.get<std::string>());
  } catch (const Zr::Exception& e) {
    BadController(address, e.Message());
  }
}

// A missing key gives the fallback, but a value that is present and not in names is an error, so a
// misspelt mode does not quietly become the default.
template <class E>
E EnumOf(const json& j, const char* key, E fallback, std::initializer_list<std::pair<const char*, E>> names,
         const std::string& address) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (it->is_string())
    for (auto& [n, v] : names)
      if (it->get<std::string>() == n) return v;
  BadController(address, fmt::format("\"{0}\" has an unknown value {1}", key, it->dump()));
}

}  // namespace

// Reads the parameters first, then for each layer the states and after them the transitions. The
// order matters: conditions are checked against the parameters, and transitions turn state names
// into indices.
std::shared_ptr<AnimatorController> AnimatorController::Parse(const std::string& text,
                                                              const std::string& address,
                                                              AssetDatabase* assets) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) BadController(address, "malformed JSON");
  auto c = std::make_shared<AnimatorController>();
  if (auto ps = j.find("parameters"); ps != j.end()) {
    if (!ps->is_array()) BadController(address, "\"parameters\" must be an array");
    for (auto& p : *ps) {
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
        BadController(address, "a parameter needs a \"name\"");
      AnimatorControllerParameter par;
      par.Name = p["name"].get<std::string>();
      par.NameHash = Animator::StringToHash(par.Name);
      par.Type = EnumOf(p, "type", AnimatorControllerParameterType::Float,
                        {{"Float", AnimatorControllerParameterType::Float},
                         {"Int", AnimatorControllerParameterType::Int},
                         {"Bool", AnimatorControllerParameterType::Bool},
                         {"Trigger", AnimatorControllerParameterType::Trigger}},
                        address);
      if (auto d = p.find("default"); d != p.end()) {
        if (d->is_boolean())
          par.DefaultBool = d->get<bool>();
        else if (d->is_number())
          par.DefaultFloat = d->get<float>();
        else
          BadController(address, fmt::format("parameter '{0}' has a default of another kind", par.Name));
      }
      for (auto& other : c->m_parameters)
        if (other.Name == par.Name)
          BadController(address, fmt::format("two parameters named '{0}'", par.Name));
      c->m_parameters.push_back(std::move(par));
    }
  }
  auto layers = j.find("layers");
  if (layers == j.end() || !layers->is_array() || layers->empty())
    BadController(address, "needs at least one layer");
  for (auto& l : *layers) {
    if (!l.is_object()) BadController(address, "a layer is an object");
    AnimatorControllerLayer layer;
    layer.Name = l.value("name", std::string("Base Layer"));
    layer.DefaultWeight = l.value("weight", 1.0f);
    layer.Blending = EnumOf(l, "blending", AnimatorLayerBlendingMode::Override,
                            {{"Override", AnimatorLayerBlendingMode::Override},
                             {"Additive", AnimatorLayerBlendingMode::Additive}},
                            address);
    // Layers blend over the layers below them; nothing authored adds poses on top.
    if (layer.Blending == AnimatorLayerBlendingMode::Additive)
      BadController(address, fmt::format("layer '{0}': additive layers are not supported", layer.Name));
    if (auto m = l.find("mask"); m != l.end()) {
      if (!m->is_array()) BadController(address, "\"mask\" is an array of transform paths");
      for (auto& p : *m) {
        if (!p.is_string()) BadController(address, "\"mask\" is an array of transform paths");
        layer.Mask.push_back(p.get<std::string>());
      }
    }
    auto states = l.find("states");
    if (states == l.end() || !states->is_array() || states->empty())
      BadController(address, fmt::format("layer '{0}' needs states", layer.Name));
    for (auto& s : *states) {
      if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
        BadController(address, "a state needs a \"name\"");
      AnimatorState state;
      state.Name = s["name"].get<std::string>();
      state.NameHash = Animator::StringToHash(state.Name);
      state.Speed = s.value("speed", 1.0f);
      state.SpeedParameter = s.value("speedParameter", std::string());
      // A state may have no clip. Without a blend tree its length is then 0, so its time stands
      // still and SampleState writes nothing for it.
      if (auto clip = s.find("clip"); clip != s.end() && !clip->is_null())
        state.Clip = LoadClip(*clip, address, assets);
      // When a state has both a clip and a blend tree with a named parameter, the tree is used,
      // because MotionLength and SampleState look at BlendParameter first.
      if (auto tree = s.find("blendTree"); tree != s.end()) {
        if (!tree->is_object() || !tree->contains("parameter") || !(*tree)["parameter"].is_string() ||
            !tree->contains("children") || !(*tree)["children"].is_array() || (*tree)["children"].empty())
          BadController(address, fmt::format("the blend tree of '{0}' needs a \"parameter\" and \"children\"",
                                             state.Name));
        state.BlendParameter = (*tree)["parameter"].get<std::string>();
        for (auto& ch : (*tree)["children"]) {
          if (!ch.is_object() || !ch.contains("clip"))
            BadController(address, "a blend child needs a \"clip\"");
          BlendChild child;
          child.Clip = LoadClip(ch["clip"], address, assets);
          child.Threshold = ch.value("threshold", 0.0f);
          child.TimeScale = ch.value("timeScale", 1.0f);
          state.BlendChildren.push_back(std::move(child));
        }
        // SampleState scans for the first threshold that is not below the parameter, which needs
        // ascending order. The stable sort keeps the file order of equal thresholds.
        std::stable_sort(state.BlendChildren.begin(), state.BlendChildren.end(),
                         [](const BlendChild& a, const BlendChild& b) { return a.Threshold < b.Threshold; });
      }
      if (auto bs = s.find("behaviours"); bs != s.end()) {
        if (!bs->is_array()) BadController(address, "\"behaviours\" must be an array");
        for (auto& b : *bs) {
          if (!b.is_object() || !b.contains("type") || !b["type"].is_string())
            BadController(address, "a state behaviour needs a \"type\"");
          const auto name = b["type"].get<std::string>();
          Zr::TypeId type = Zr::Registry::Instance().FindType(name);
          // SetController makes the object with CreateDefault, so the type must be a concrete
          // StateMachineBehaviour whose constructor takes no arguments. Checking here reports a
          // bad name when the controller loads, not when it is first used.
          if (!type || !type->IsClass() || !Zr::TypeOf<StateMachineBehaviour>()->IsAssignableFrom(type) ||
              type->IsAbstract() || !type->Constructor() || !type->Constructor()->Parameters.empty())
            BadController(address, fmt::format("'{0}' is not a state behaviour that can be created", name));
          // The fields stay JSON text because each animator makes its own instances from them, so
          // animators sharing a controller do not share behaviour objects.
          state.Behaviours.push_back({type, b.value("fields", json::object()).dump()});
        }
      }
      for (auto& other : layer.States)
        if (other.Name == state.Name)
          BadController(address, fmt::format("two states named '{0}'", state.Name));
      layer.States.push_back(std::move(state));
    }
    // Used only once the layer's states have been read, so a transition may name a state listed
    // anywhere in the layer.
    auto stateIndex = [&](const std::string& name) {
      for (std::size_t i = 0; i < layer.States.size(); ++i)
        if (layer.States[i].Name == name) return static_cast<int>(i);
      BadController(address, fmt::format("layer '{0}' has no state '{1}'", layer.Name, name));
    };
    // Without "defaultState" the first state listed is where the layer starts.
    layer.DefaultState = l.contains("defaultState") ? stateIndex(l.value("defaultState", std::string())) : 0;
    if (auto ts = l.find("transitions"); ts != l.end()) {
      if (!ts->is_array()) BadController(address, "\"transitions\" must be an array");
      for (auto& t : *ts) {
        if (!t.is_object() || !t.contains("to") || !t["to"].is_string())
          BadController(address, "a transition needs \"to\"");
        AnimatorTransition tr;
        const std::string from = t.value("from", std::string("Any"));
        // -1 means the transition can start from any state. The word "Any" is taken for this, so
        // it cannot name one particular source state.
        tr.From = from == "Any" ? -1 : stateIndex(from);
        tr.To = stateIndex(t["to"].get<std::string>());
        tr.HasExitTime = t.value("hasExitTime", false);
        tr.ExitTime = t.value("exitTime", 1.0f);
        tr.Duration = std::max(0.0f, t.value("duration", 0.1f));
        tr.CanTransitionToSelf = t.value("canTransitionToSelf", false);
        if (auto cs = t.find("conditions"); cs != t.end()) {
          if (!cs->is_array()) BadController(address, "\"conditions\" must be an array");
          for (auto& cond : *cs) {
            if (!cond.is_object() || !cond.contains("parameter") || !cond["parameter"].is_string())
              BadController(address, "a condition needs a \"parameter\"");
            AnimatorCondition k;
            k.Parameter = cond["parameter"].get<std::string>();
            bool known = false;
            // An unknown name would read as 0 at run time through Value, so it is refused here
            // instead.
            for (auto& p : c->m_parameters) known = known || p.Name == k.Parameter;
            if (!known)
              BadController(address,
                            fmt::format("a condition names the unknown parameter '{0}'", k.Parameter));
            k.Mode = EnumOf(cond, "mode", AnimatorConditionMode::If,
                            {{"If", AnimatorConditionMode::If},
                             {"IfNot", AnimatorConditionMode::IfNot},
                             {"Greater", AnimatorConditionMode::Greater},
                             {"Less", AnimatorConditionMode::Less},
                             {"Equals", AnimatorConditionMode::Equals},
                             {"NotEqual", AnimatorConditionMode::NotEqual}},
                            address);
            k.Threshold = cond.value("threshold", 0.0f);
            tr.Conditions.push_back(std::move(k));
          }
        }
        layer.Transitions.push_back(std::move(tr));
      }
    }
    c->m_layers.push_back(std::move(layer));
  }
  return c;
}

// The key "controller" marks an override controller. Parsing does not throw at this point:
// malformed text is no object and goes on to AnimatorController::FromText.
std::shared_ptr<RuntimeAnimatorController> RuntimeAnimatorController::FromText(const std::string& text,
                                                                               const std::string& address) {
  json j = json::parse(text, nullptr, false);
  if (j.is_object() && j.contains("controller")) return AnimatorOverrideController::FromText(text, address);
  return AnimatorController::FromText(text, address);
}

// Gives each original clip of the base controller an entry without a replacement. ApplyOverrides
// fills these entries and adds no new ones.
AnimatorOverrideController::AnimatorOverrideController(
    std::shared_ptr<const RuntimeAnimatorController> controller)
    : m_controller(std::move(controller)) {
  if (!m_controller) throw Zr::ArgumentNullException("controller");
  for (auto& c : m_controller->Base().OriginalClips()) m_overrides.emplace_back(c, nullptr);
}

// Loads the wrapped controller first, because the constructor takes its clip list from it, and
// applies the replacements afterwards. A missing or null "override" leaves the original clip in
// use.
std::shared_ptr<AnimatorOverrideController> AnimatorOverrideController::Parse(const std::string& text,
                                                                              const std::string& address,
                                                                              AssetDatabase* assets) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("controller") || !j["controller"].is_string())
    BadController(address, "an override controller names its \"controller\"");
  if (!assets) BadController(address, "the base controller needs the asset database");
  std::shared_ptr<RuntimeAnimatorController> base;
  try {
    base = assets->Load<RuntimeAnimatorController>(j["controller"].get<std::string>());
  } catch (const Zr::Exception& e) {
    BadController(address, e.Message());
  }
  auto o = std::make_shared<AnimatorOverrideController>(base);
  std::vector<ClipOverride> list;
  if (auto os = j.find("overrides"); os != j.end()) {
    if (!os->is_array()) BadController(address, "\"overrides\" must be an array");
    for (auto& e : *os) {
      if (!e.is_object() || !e.contains("original"))
        BadController(address, "an override names its \"original\" clip");
      auto original = LoadClip(e["original"], address, assets);
      std::shared_ptr<AnimationClip> replacement;
      if (auto r = e.find("override"); r != e.end() && !r->is_null())
        replacement = LoadClip(*r, address, assets);
      list.emplace_back(original, replacement);
    }
  }
  o->ApplyOverrides(list);
  return o;
}

// Uses its own replacement if there is one and otherwise asks the wrapped controller, so override
// controllers can be stacked: if the inner one maps A to B and the outer one has nothing for A,
// the result is B.
std::shared_ptr<AnimationClip> AnimatorOverrideController::Resolve(
    const std::shared_ptr<AnimationClip>& clip) const {
  for (auto& [original, replacement] : m_overrides)
    if (original == clip) return replacement ? replacement : m_controller->Resolve(clip);
  return m_controller->Resolve(clip);
}

int AnimatorOverrideController::OverridesCount() const { return static_cast<int>(m_overrides.size()); }

void AnimatorOverrideController::GetOverrides(std::vector<ClipOverride>& out) const { out = m_overrides; }

// Originals are matched by pointer, and clips without an entry are ignored. A null replacement
// clears an entry, and when an original is repeated the last one wins.
void AnimatorOverrideController::ApplyOverrides(const std::vector<ClipOverride>& overrides) {
  for (auto& [original, replacement] : overrides)
    for (auto& entry : m_overrides)
      if (entry.first == original) entry.second = replacement;
}

// --- the animator ------------------------------------------------------------------------------------

namespace {
// A transform's local pose from before animation touched it; the initial values are the identity
// pose.
struct BindPose {
  glm::vec3 Position{0.0f};
  glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 Scale{1.0f};
};
}  // namespace

// What one animator needs beyond the shared controller asset. Layers and their state numbers are
// indices into Base, so Base and Layers must change together, as SetController does.
struct Animator::Runtime {
  std::shared_ptr<RuntimeAnimatorController> Controller;
  const AnimatorController* Base = nullptr;

  // The parameter types share one float. Bools and triggers start as 0 or 1 and are tested against
  // 0.
  struct Parameter {
    int Hash;
    AnimatorControllerParameterType Type;
    float Value;
  };
  std::vector<Parameter> Parameters;

  // State -1 means not started, which makes Update enter the default state, and Next -1 means that
  // no transition is running. Time and NextTime are normalised, so 1.5 is halfway through the
  // second pass, while Elapsed and Duration are in seconds.
  struct Layer {
    int State = -1;
    float Time = 0.0f;
    int Next = -1;
    float NextTime = 0.0f;
    float Elapsed = 0.0f, Duration = 0.0f;
    float Weight = 1.0f;
    std::vector<std::vector<std::shared_ptr<StateMachineBehaviour>>> Behaviours;  // per state
    std::vector<bool> Affects;                                                    // per binding
  };
  std::vector<Layer> Layers;

  // One transform path, shared by the clips that animate it. The flags tell which channels have
  // keys in some clip; Update writes no others.
  struct Binding {
    std::string Path;
    Ref<Transform> Target;
    bool Position = false, Rotation = false, Scale = false;
  };
  std::vector<Binding> Bindings;
  std::unordered_map<std::string, BindPose> Defaults;  // by path, kept across controller changes
  // Gives, for a resolved clip, the binding index of each track in track order. The key is the
  // clip's address, so Bind clears the map and fills it afresh.
  std::unordered_map<const AnimationClip*, std::vector<int>> ClipTracks;
  std::vector<std::shared_ptr<StateMachineBehaviour>> AllBehaviours;
  bool Bound = false;
  bool ResetOnEnable = false;

  // Pose scratch, per binding.
  std::vector<glm::vec3> P, S, LP, LS, TP, TS;
  std::vector<glm::quat> R, LR, TR;
  // Marks the bindings that a clip has written. P, R and S hold the final pose, the L set holds
  // one layer's pose, and the T set holds the upper clip of a blend tree.
  std::vector<std::uint8_t> Has, LHas, THas;

  Parameter* Find(int hash) {
    for (auto& p : Parameters)
      if (p.Hash == hash) return &p;
    return nullptr;
  }
  const AnimatorState& StateOf(std::size_t layer, int state) const {
    return Base->Layers()[layer].States[static_cast<std::size_t>(state)];
  }
  // A name without a parameter reads as 0.
  float Value(const std::string& name) {
    auto* p = Find(Animator::StringToHash(name));
    return p ? p->Value : 0.0f;
  }
  // A blend tree is as long as its longest clip: children of 1 s and 2 s give 2 s. They are
  // sampled at the same normalised time, so clips of different lengths stay in step.
  float MotionLength(const AnimatorState& s) const {
    if (!s.BlendParameter.empty()) {
      float longest = 0.0f;
      for (auto& c : s.BlendChildren) longest = std::max(longest, Controller->Resolve(c.Clip)->Length());
      return longest;
    }
    auto clip = s.Clip ? Controller->Resolve(s.Clip) : nullptr;
    return clip ? clip->Length() : 0.0f;
  }
  // For a blend tree the child with the lowest threshold decides, as the children are sorted.
  bool MotionLoops(const AnimatorState& s) const {
    if (!s.BlendParameter.empty())
      return s.BlendChildren.empty() ? false : Controller->Resolve(s.BlendChildren[0].Clip)->Loop();
    auto clip = s.Clip ? Controller->Resolve(s.Clip) : nullptr;
    return clip && clip->Loop();
  }
  float Multiplier(const AnimatorState& s) {
    return s.SpeedParameter.empty() ? 1.0f : Value(s.SpeedParameter);
  }
  // A negative state, meaning not started, gives a default-constructed info.
  AnimatorStateInfo Info(std::size_t layer, int state, float time) {
    AnimatorStateInfo info;
    if (state < 0) return info;
    auto& s = StateOf(layer, state);
    info.NameHash = s.NameHash;
    info.NormalizedTime = time;
    info.Length = MotionLength(s);
    info.Speed = s.Speed;
    info.SpeedMultiplier = Multiplier(s);
    info.Loop = MotionLoops(s);
    return info;
  }
};

Animator::Animator() = default;
Animator::~Animator() = default;

// Reflects the settings only. The state in Runtime is not among the fields; R() creates it when
// first asked.
void Animator::Reflect(Zr::ClassBuilder<Animator>& c) {
  c.Name("Engine.Animator")
      .Base<Behaviour>()
      .Field<&Animator::m_controller>("m_controller")
      .Field<&Animator::m_speed>("m_speed")
      .Field<&Animator::m_updateMode>("m_updateMode")
      .Field<&Animator::m_keepStateOnDisable>("m_keepStateOnDisable");
}

// Creates the runtime on first use and, once the animator is attached to a world, loads the
// controller set in m_controller. SetController works on m_runtime directly and does not call R(),
// which would start the same load again while Controller is still empty.
Animator::Runtime& Animator::R() const {
  if (!m_runtime) m_runtime = std::make_unique<Runtime>();
  auto& r = *m_runtime;
  if (!r.Controller && m_controller.IsSet() && IsAttached()) {
    try {
      const_cast<Animator*>(this)->SetController(m_controller.Get(GetWorld().Assets()));
    } catch (...) {
      GetWorld().Log().Exception(std::current_exception(),
                                 fmt::format("loading the controller of '{0}'", Name()));
      // Forgetting the reference keeps a broken controller from being loaded and logged again on
      // each call.
      const_cast<Animator*>(this)->m_controller.Reset();
    }
  }
  return *m_runtime;
}

const std::shared_ptr<RuntimeAnimatorController>& Animator::Controller() const { return R().Controller; }

const std::vector<std::shared_ptr<StateMachineBehaviour>>& Animator::AllBehaviours() const {
  return R().AllBehaviours;
}

namespace {

void EnterState(Animator& a, Animator::Runtime& r, std::size_t layer, int state, float time);

}  // namespace

// Rebuilds the runtime for another controller but carries over what still fits: parameter values
// with the same name hash and type, and, when the base controller is the same, the whole layers.
// Swapping one override controller for another on the same base therefore does not restart the
// states.
void Animator::SetController(std::shared_ptr<RuntimeAnimatorController> controller) {
  if (!m_runtime) m_runtime = std::make_unique<Runtime>();
  auto& r = *m_runtime;
  const AnimatorController* oldBase = r.Base;
  auto oldParameters = r.Parameters;
  auto oldLayers = std::move(r.Layers);
  m_controller = AssetRef<RuntimeAnimatorController>(controller);
  r.Controller = std::move(controller);
  r.Base = r.Controller ? &r.Controller->Base() : nullptr;
  r.Parameters.clear();
  r.Layers.clear();
  r.AllBehaviours.clear();
  // The new controller may animate other paths, so the next Update binds again. Defaults is kept,
  // or an animated pose would be taken for the bind pose.
  r.Bound = false;
  if (!r.Base) return;
  for (auto& p : r.Base->Parameters()) {
    float v =
        p.Type == AnimatorControllerParameterType::Bool || p.Type == AnimatorControllerParameterType::Trigger
            ? (p.DefaultBool ? 1.0f : 0.0f)
            : p.DefaultFloat;
    // A value set earlier wins over the default of the new controller.
    for (auto& o : oldParameters)
      if (o.Hash == p.NameHash && o.Type == p.Type) v = o.Value;
    r.Parameters.push_back({p.NameHash, p.Type, v});
  }
  const bool sameBase = oldBase == r.Base;
  for (std::size_t li = 0; li < r.Base->Layers().size(); ++li) {
    auto& def = r.Base->Layers()[li];
    Runtime::Layer layer;
    layer.Weight = li == 0 ? 1.0f : def.DefaultWeight;
    // The moved layer brings its states, times, weight and behaviour objects along, so behaviours
    // are not created a second time.
    if (sameBase && li < oldLayers.size()) {
      layer = std::move(oldLayers[li]);
    } else {
      for (auto& s : def.States) {
        std::vector<std::shared_ptr<StateMachineBehaviour>> list;
        for (auto& b : s.Behaviours) {
          try {
            Zr::ObjectPtr created(b.Type->CreateDefault(), b.Type);
            Zr::Json::OverwriteFromText(b.Type, created.Get(), b.Fields);
            if (auto beh = created.As<StateMachineBehaviour>()) list.push_back(std::move(beh));
          } catch (...) {
            if (IsAttached())
              GetWorld().Log().Exception(std::current_exception(),
                                         fmt::format("making a state behaviour of '{0}'", Name()));
          }
        }
        // Pushed even when empty or when a behaviour failed, because Behaviours is indexed by
        // state number.
        layer.Behaviours.push_back(std::move(list));
      }
    }
    for (auto& list : layer.Behaviours)
      r.AllBehaviours.insert(r.AllBehaviours.end(), list.begin(), list.end());
    r.Layers.push_back(std::move(layer));
  }
}

namespace {

void EnterState(Animator& a, Animator::Runtime& r, std::size_t layer, int state, float time) {
  auto info = r.Info(layer, state, time);
  for (auto& b : r.Layers[layer].Behaviours[static_cast<std::size_t>(state)])
    b->OnStateEnter(a, info, static_cast<int>(layer));
}

void ExitState(Animator& a, Animator::Runtime& r, std::size_t layer, int state, float time) {
  auto info = r.Info(layer, state, time);
  for (auto& b : r.Layers[layer].Behaviours[static_cast<std::size_t>(state)])
    b->OnStateExit(a, info, static_cast<int>(layer));
}

// Tells whether path is the mask itself or lies below it. The check for a slash keeps "Body/Arm"
// from covering "Body/Armor", while "Body/Arm/Hand" is covered; an empty mask path covers
// everything.
bool PathUnder(const std::string& path, const std::string& mask) {
  if (mask.empty()) return true;
  return path == mask ||
         (path.size() > mask.size() && path.compare(0, mask.size(), mask) == 0 && path[mask.size()] == '/');
}

}  // namespace

// Puts the animated channels back to the bind pose and marks the layers as not started, so the
// next Update looks up the transforms again and enters the default states. Parameters keep their
// values.
void Animator::Rebind() {
  auto& r = R();
  for (auto& b : r.Bindings)
    if (Transform* t = b.Target.Get()) {
      auto& d = r.Defaults[b.Path];
      if (b.Position) t->SetLocalPosition(d.Position);
      if (b.Rotation) t->SetLocalRotation(d.Rotation);
      if (b.Scale) t->SetLocalScale(d.Scale);
    }
  r.Bound = false;
  for (std::size_t li = 0; li < r.Layers.size(); ++li) {
    r.Layers[li].State = -1;
    r.Layers[li].Next = -1;
  }
}

namespace {

// Collects the tracks of the controller's clips into one binding per path, looks up the
// transforms, stores their bind pose and sizes the scratch buffers. It must run before SampleClip,
// which depends on ClipTracks and on the buffers having one slot per binding.
void Bind(Animator& a, Animator::Runtime& r) {
  r.Bindings.clear();
  r.ClipTracks.clear();
  std::unordered_map<std::string, int> byPath;
  for (auto& clip : r.Controller->AnimationClips()) {
    std::vector<int> tracks;
    for (auto& t : clip->Tracks()) {
      // emplace adds nothing for a path already seen and returns its existing index, so two clips
      // that animate "Arm" share one binding.
      auto [it, added] = byPath.emplace(t.Path, static_cast<int>(r.Bindings.size()));
      if (added) {
        Animator::Runtime::Binding b;
        b.Path = t.Path;
        b.Target = a.GetTransform().Find(t.Path);
        r.Bindings.push_back(std::move(b));
      }
      auto& b = r.Bindings[static_cast<std::size_t>(it->second)];
      b.Position = b.Position || !t.Position.Empty();
      b.Rotation = b.Rotation || !t.Rotation.Empty();
      b.Scale = b.Scale || !t.Scale.Empty();
      tracks.push_back(it->second);
    }
    r.ClipTracks[clip.get()] = std::move(tracks);
  }
  // A path already in Defaults is skipped: on a later bind its transform may hold an animated
  // pose, which must not replace the original one.
  for (auto& b : r.Bindings)
    if (Transform* t = b.Target.Get(); t && !r.Defaults.contains(b.Path))
      r.Defaults[b.Path] = {t->LocalPosition(), t->LocalRotation(), t->LocalScale()};
  for (std::size_t li = 0; li < r.Layers.size(); ++li) {
    auto& mask = r.Base->Layers()[li].Mask;
    auto& affects = r.Layers[li].Affects;
    // A layer without a mask affects all bindings. With a mask, only those at or below a listed
    // path are switched on.
    affects.assign(r.Bindings.size(), mask.empty());
    for (std::size_t b = 0; b < r.Bindings.size() && !mask.empty(); ++b)
      for (auto& m : mask)
        if (PathUnder(r.Bindings[b].Path, m)) affects[b] = true;
  }
  const std::size_t n = r.Bindings.size();
  // Gives the buffers one slot per binding, so the sampling code can index them without growing
  // them.
  for (auto* v : {&r.P, &r.S, &r.LP, &r.LS, &r.TP, &r.TS}) v->assign(n, glm::vec3(0.0f));
  for (auto* v : {&r.R, &r.LR, &r.TR}) v->assign(n, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  for (auto* v : {&r.Has, &r.LHas, &r.THas}) v->assign(n, 0);
  r.Bound = true;
}

// Writes the clip's keyed channels at normalizedTime and marks the bindings it touched. Channels
// without keys keep what the caller put there, which is why callers start from the bind pose.
void SampleClip(Animator::Runtime& r, const AnimationClip& clip, float normalizedTime,
                std::vector<glm::vec3>& P, std::vector<glm::quat>& R, std::vector<glm::vec3>& S,
                std::vector<std::uint8_t>& has) {
  auto it = r.ClipTracks.find(&clip);
  // A clip that was not among the controller's clips when Bind ran has no track indices and leaves
  // the pose as it is.
  if (it == r.ClipTracks.end()) return;
  float t = normalizedTime;
  // Looping drops the whole passes, so 1.25 becomes 0.25 and -0.25 becomes 0.75. Other clips stop
  // at their first or last moment.
  if (clip.Loop())
    t = t - std::floor(t);
  else
    t = std::clamp(t, 0.0f, 1.0f);
  // Curve times are in seconds: 0.25 of a 2 s clip samples at 0.5.
  const float seconds = t * clip.Length();
  auto& tracks = clip.Tracks();
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const auto b = static_cast<std::size_t>(it->second[i]);
    if (!tracks[i].Position.Empty()) P[b] = tracks[i].Position.Sample(seconds);
    if (!tracks[i].Rotation.Empty()) R[b] = tracks[i].Rotation.Sample(seconds);
    if (!tracks[i].Scale.Empty()) S[b] = tracks[i].Scale.Sample(seconds);
    has[b] = 1;
  }
}

// Moves the first pose towards the second by w wherever either was written. A side that was not
// written still takes part with its starting values, so a bone animated in only one state of a
// transition eases to or from its bind pose.
void Blend(std::vector<glm::vec3>& P, std::vector<glm::quat>& R, std::vector<glm::vec3>& S,
           std::vector<std::uint8_t>& has, const std::vector<glm::vec3>& P2, const std::vector<glm::quat>& R2,
           const std::vector<glm::vec3>& S2, const std::vector<std::uint8_t>& has2, float w) {
  for (std::size_t b = 0; b < P.size(); ++b) {
    if (!has2[b] && !has[b]) continue;
    P[b] = glm::mix(P[b], P2[b], w);
    R[b] = glm::slerp(R[b], R2[b], w);
    S[b] = glm::mix(S[b], S2[b], w);
    has[b] = 1;
  }
}

// Sets each binding to its bind pose and clears its mark. Paths whose transform was not found have
// no stored pose and get the identity.
void ResetToDefaults(Animator::Runtime& r, std::vector<glm::vec3>& P, std::vector<glm::quat>& R,
                     std::vector<glm::vec3>& S, std::vector<std::uint8_t>& has) {
  for (std::size_t b = 0; b < r.Bindings.size(); ++b) {
    auto it = r.Defaults.find(r.Bindings[b].Path);
    BindPose d = it == r.Defaults.end() ? BindPose{} : it->second;
    P[b] = d.Position;
    R[b] = d.Rotation;
    S[b] = d.Scale;
    has[b] = 0;
  }
}

// The pose of one state into (P, R, S, has), which start at the bind pose.
void SampleState(Animator::Runtime& r, const AnimatorState& s, float time, std::vector<glm::vec3>& P,
                 std::vector<glm::quat>& R, std::vector<glm::vec3>& S, std::vector<std::uint8_t>& has) {
  if (s.BlendParameter.empty()) {
    if (auto clip = s.Clip ? r.Controller->Resolve(s.Clip) : nullptr)
      SampleClip(r, *clip, time, P, R, S, has);
    return;
  }
  if (s.BlendChildren.empty()) return;
  const float v = r.Value(s.BlendParameter);
  auto& ch = s.BlendChildren;
  // Counts up to the first child whose threshold is not below v. With thresholds 0, 2, 4 and v = 3
  // this gives hi = 2, so lo = 1 and w = (3 - 2) / (4 - 2) = 0.5.
  std::size_t hi = 0;
  while (hi < ch.size() && ch[hi].Threshold < v) ++hi;
  auto clipOf = [&](std::size_t i) { return r.Controller->Resolve(ch[i].Clip); };
  // At or below the lowest threshold, or above the highest, one clip plays alone.
  if (hi == 0 || hi == ch.size()) {
    auto c = clipOf(hi == 0 ? 0 : ch.size() - 1);
    if (c) SampleClip(r, *c, time, P, R, S, has);
    return;
  }
  const std::size_t lo = hi - 1;
  const float span = ch[hi].Threshold - ch[lo].Threshold;
  const float w = span > 0.0f ? (v - ch[lo].Threshold) / span : 0.0f;
  if (auto c = clipOf(lo)) SampleClip(r, *c, time, P, R, S, has);
  // The second pose starts as a copy of the first. A binding that only the lower clip animates is
  // then blended with itself and keeps its value.
  r.TP = P;
  r.TR = R;
  r.TS = S;
  std::fill(r.THas.begin(), r.THas.end(), 0);
  if (auto c = clipOf(hi)) SampleClip(r, *c, time, r.TP, r.TR, r.TS, r.THas);
  Blend(P, R, S, has, r.TP, r.TR, r.TS, r.THas, w);
}

// The conditions must hold together, and a transition without conditions passes. Equals and
// NotEqual compare floats exactly, which suits whole numbers held as floats.
bool ConditionsHold(Animator::Runtime& r, const AnimatorTransition& t) {
  for (auto& c : t.Conditions) {
    const float v = r.Value(c.Parameter);
    bool ok = false;
    switch (c.Mode) {
      case AnimatorConditionMode::If:
        ok = v != 0.0f;
        break;
      case AnimatorConditionMode::IfNot:
        ok = v == 0.0f;
        break;
      case AnimatorConditionMode::Greater:
        ok = v > c.Threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = v < c.Threshold;
        break;
      case AnimatorConditionMode::Equals:
        ok = v == c.Threshold;
        break;
      case AnimatorConditionMode::NotEqual:
        ok = v != c.Threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Runs in two parts: first every layer's state machine advances and calls its behaviours, then the
// pose is built from the resulting states and written out. A behaviour that sets a parameter in
// its callback can therefore affect the layers after it in the same update.
void Animator::Update(float seconds) {
  auto& r = R();
  if (!r.Controller) return;
  if (!r.Bound) Bind(*this, r);
  const float dt = seconds * m_speed;
  const auto& layers = r.Base->Layers();
  for (std::size_t li = 0; li < layers.size(); ++li) {
    auto& L = r.Layers[li];
    auto& def = layers[li];
    // The default state is entered here and not in SetController, so OnStateEnter runs as part of
    // the first update.
    if (L.State < 0) {
      L.State = def.DefaultState;
      L.Time = 0.0f;
      L.Next = -1;
      EnterState(*this, r, li, L.State, 0.0f);
    }
    // Turns seconds into normalised time: 0.5 s in a 2 s state at speed 1 adds 0.25. A state of
    // length 0 stays where it is, which also avoids a division by zero.
    auto advance = [&](int state, float& time) {
      auto& s = r.StateOf(li, state);
      const float length = r.MotionLength(s);
      if (length > 0.0f) time += dt * s.Speed * r.Multiplier(s) / length;
    };
    // Kept so that exitReached can tell whether the exit time was passed during this update.
    const float before = L.Time;
    advance(L.State, L.Time);
    // While a transition runs both states advance and no other transition is looked for. At its
    // end the next state takes over with the time it has already played; its OnStateEnter ran when
    // the transition began, so only the old state's exit is called.
    if (L.Next >= 0) {
      advance(L.Next, L.NextTime);
      L.Elapsed += dt;
      if (L.Elapsed >= L.Duration) {
        ExitState(*this, r, li, L.State, L.Time);
        L.State = L.Next;
        L.Time = L.NextTime;
        L.Next = -1;
      }
    } else {
      const bool loops = r.MotionLoops(r.StateOf(li, L.State));
      // For a looping state with an exit time below 1, the floors tell whether a pass was made.
      // With exit time 0.75, going from 1.70 to 1.80 gives floor(0.95) = 0 and floor(1.05) = 1, so
      // it is reached. The extra test for before == 0 lets an exit time of 0 count in the state's
      // first update.
      auto exitReached = [&](const AnimatorTransition& t) {
        if (!t.HasExitTime) return true;
        // From 1 upwards the exit time counts total passes, so 2.5 means two and a half loops, and
        // once reached it stays reached.
        if (!loops || t.ExitTime >= 1.0f) return L.Time >= t.ExitTime;
        // A looping state passes its exit time once per loop.
        return std::floor(before - t.ExitTime) < std::floor(L.Time - t.ExitTime) ||
               (before == 0.0f && L.Time >= t.ExitTime);
      };
      const AnimatorTransition* chosen = nullptr;
      // The first pass looks at transitions from any state, the second at those of the current
      // state, so the former win. Within a pass the first match in file order is taken.
      for (int pass = 0; pass < 2 && !chosen; ++pass)
        for (auto& t : def.Transitions) {
          if ((pass == 0) != (t.From == -1)) continue;
          if (pass == 1 && t.From != L.State) continue;
          // Otherwise a transition from any state whose conditions stay true would restart its own
          // target again and again.
          if (t.From == -1 && t.To == L.State && !t.CanTransitionToSelf) continue;
          if (!exitReached(t) || !ConditionsHold(r, t)) continue;
          chosen = &t;
          break;
        }
      if (chosen) {
        // Triggers are used up only by the transition that is taken. Those of a transition that
        // was held back, say by its exit time, stay set for a later update.
        for (auto& c : chosen->Conditions)
          if (auto* p = r.Find(StringToHash(c.Parameter));
              p && p->Type == AnimatorControllerParameterType::Trigger)
            p->Value = 0.0f;
        // Without a duration the switch happens at once, exit before enter. With one, the next
        // state is entered now and the old one left when the blend is over, so in between both get
        // OnStateUpdate.
        if (chosen->Duration <= 0.0f) {
          ExitState(*this, r, li, L.State, L.Time);
          L.State = chosen->To;
          L.Time = 0.0f;
          EnterState(*this, r, li, L.State, 0.0f);
        } else {
          L.Next = chosen->To;
          L.NextTime = 0.0f;
          L.Elapsed = 0.0f;
          L.Duration = chosen->Duration;
          EnterState(*this, r, li, L.Next, 0.0f);
        }
      }
    }
    // Read after the transition step, so the info describes the state that is current now, which
    // may have been entered just above.
    auto info = r.Info(li, L.State, L.Time);
    for (auto& b : L.Behaviours[static_cast<std::size_t>(L.State)])
      b->OnStateUpdate(*this, info, static_cast<int>(li));
    if (L.Next >= 0) {
      auto next = r.Info(li, L.Next, L.NextTime);
      for (auto& b : L.Behaviours[static_cast<std::size_t>(L.Next)])
        b->OnStateUpdate(*this, next, static_cast<int>(li));
    }
  }

  // The pose.
  ResetToDefaults(r, r.P, r.R, r.S, r.Has);
  // Layers are laid over each other from first to last, so a later one covers those before it by
  // its weight.
  for (std::size_t li = 0; li < layers.size(); ++li) {
    auto& L = r.Layers[li];
    // The first layer counts fully whatever its stored weight, since there is nothing below it but
    // the bind pose.
    const float w = li == 0 ? 1.0f : std::clamp(L.Weight, 0.0f, 1.0f);
    if (w <= 0.0f || L.State < 0) continue;
    ResetToDefaults(r, r.LP, r.LR, r.LS, r.LHas);
    SampleState(r, r.StateOf(li, L.State), L.Time, r.LP, r.LR, r.LS, r.LHas);
    if (L.Next >= 0) {
      // The next state needs buffers of its own, because SampleState uses the T set for blend
      // trees. The copies provide the right size, and ResetToDefaults then overwrites their
      // contents.
      auto P2 = r.LP;
      auto R2 = r.LR;
      auto S2 = r.LS;
      auto H2 = r.LHas;
      ResetToDefaults(r, P2, R2, S2, H2);
      SampleState(r, r.StateOf(li, L.Next), L.NextTime, P2, R2, S2, H2);
      // After 0.05 s of a 0.2 s transition t is 0.25, so the pose is still three quarters the old
      // state's.
      const float t = L.Duration > 0.0f ? std::clamp(L.Elapsed / L.Duration, 0.0f, 1.0f) : 1.0f;
      Blend(r.LP, r.LR, r.LS, r.LHas, P2, R2, S2, H2, t);
    }
    for (std::size_t b = 0; b < r.Bindings.size(); ++b) {
      // Bindings that this layer's clips did not write, or that its mask leaves out, keep the
      // result of the layers below. Otherwise a partial layer would pull the rest of the body to
      // the bind pose.
      if (!r.LHas[b] || !L.Affects[b]) continue;
      r.P[b] = glm::mix(r.P[b], r.LP[b], w);
      r.R[b] = glm::slerp(r.R[b], r.LR[b], w);
      r.S[b] = glm::mix(r.S[b], r.LS[b], w);
    }
  }
  // Only channels with keys in some clip are written, so other code may move the rest. A channel
  // that no playing clip animates goes back to its bind value. Targets that are gone or were not
  // found are skipped.
  for (std::size_t b = 0; b < r.Bindings.size(); ++b) {
    Transform* t = r.Bindings[b].Target.Get();
    if (!t) continue;
    if (r.Bindings[b].Position) t->SetLocalPosition(r.P[b]);
    if (r.Bindings[b].Rotation) t->SetLocalRotation(r.R[b]);
    if (r.Bindings[b].Scale) t->SetLocalScale(r.S[b]);
  }
}

// Unknown hashes are ignored, and triggers are left to SetTrigger, ResetTrigger and SetBool.
void Animator::SetFloat(int hash, float value) {
  if (auto* p = R().Find(hash); p && p->Type != AnimatorControllerParameterType::Trigger) p->Value = value;
}
float Animator::GetFloat(int hash) const {
  auto* p = R().Find(hash);
  return p ? p->Value : 0.0f;
}
// Stored as 1 or 0, the form that the If and IfNot conditions test.
void Animator::SetBool(int hash, bool value) {
  if (auto* p = R().Find(hash)) p->Value = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(int hash) const {
  auto* p = R().Find(hash);
  return p && p->Value != 0.0f;
}
// The value stays set until a transition with this trigger among its conditions is taken or
// ResetTrigger clears it.
void Animator::SetTrigger(int hash) {
  if (auto* p = R().Find(hash)) p->Value = 1.0f;
}
void Animator::ResetTrigger(int hash) {
  if (auto* p = R().Find(hash)) p->Value = 0.0f;
}
bool Animator::HasParameter(int hash) const { return R().Find(hash) != nullptr; }

int Animator::LayerCount() const { return static_cast<int>(R().Layers.size()); }

// Returns -1 when there is no controller or no layer of that name.
int Animator::GetLayerIndex(std::string_view name) const {
  auto& r = R();
  if (!r.Base) return -1;
  for (std::size_t i = 0; i < r.Base->Layers().size(); ++i)
    if (r.Base->Layers()[i].Name == name) return static_cast<int>(i);
  return -1;
}

float Animator::GetLayerWeight(int layer) const {
  auto& r = R();
  if (layer < 0 || layer >= static_cast<int>(r.Layers.size()))
    throw Zr::ArgumentOutOfRangeException(fmt::format("Animator '{0}' has no layer {1}", Name(), layer));
  return r.Layers[static_cast<std::size_t>(layer)].Weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  auto& r = R();
  if (layer < 0 || layer >= static_cast<int>(r.Layers.size()))
    throw Zr::ArgumentOutOfRangeException(fmt::format("Animator '{0}' has no layer {1}", Name(), layer));
  // Stored as given; Update clamps it to 0 to 1 when it builds the pose.
  r.Layers[static_cast<std::size_t>(layer)].Weight = weight;
}

// Switches to a state at once, without a blend. A negative layer searches all layers and takes the
// first match, and a negative normalizedTime means no particular time: a new state starts at 0 and
// the current one plays on. It throws when no searched layer has the state.
void Animator::Play(int stateHash, int layer, float normalizedTime) {
  auto& r = R();
  if (!r.Base) throw Zr::InvalidOperationException(fmt::format("Animator '{0}' has no controller", Name()));
  for (std::size_t li = 0; li < r.Base->Layers().size(); ++li) {
    if (layer >= 0 && static_cast<int>(li) != layer) continue;
    auto& states = r.Base->Layers()[li].States;
    for (std::size_t s = 0; s < states.size(); ++s) {
      if (states[s].NameHash != stateHash) continue;
      auto& L = r.Layers[li];
      const int target = static_cast<int>(s);
      // A running transition is finished first, so the old state gets its exit call and the target
      // is compared with the state that was being entered.
      if (L.Next >= 0) {
        ExitState(*this, r, li, L.State, L.Time);
        L.State = L.Next;
        L.Time = L.NextTime;
        L.Next = -1;
      }
      // Playing the current state again does not leave and enter it; at most its time changes.
      if (L.State == target) {
        if (normalizedTime >= 0.0f) L.Time = normalizedTime;
        return;
      }
      // State is still -1 when Play comes before the first Update. There is then nothing to leave,
      // and the default state is not entered at all.
      if (L.State >= 0) ExitState(*this, r, li, L.State, L.Time);
      L.State = target;
      L.Time = normalizedTime >= 0.0f ? normalizedTime : 0.0f;
      EnterState(*this, r, li, L.State, L.Time);
      return;
    }
  }
  throw Zr::ArgumentException(fmt::format("Animator '{0}' has no state with hash {1}", Name(), stateHash));
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  auto& r = R();
  if (layer < 0 || layer >= static_cast<int>(r.Layers.size())) return {};
  auto& L = r.Layers[static_cast<std::size_t>(layer)];
  // Before the first Update the layer reports its default state at time 0, the state it is about
  // to enter. An index out of range gives an empty info.
  const int state = L.State < 0 ? r.Base->Layers()[static_cast<std::size_t>(layer)].DefaultState : L.State;
  return r.Info(static_cast<std::size_t>(layer), state, L.State < 0 ? 0.0f : L.Time);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  auto& r = R();
  if (layer < 0 || layer >= static_cast<int>(r.Layers.size())) return {};
  auto& L = r.Layers[static_cast<std::size_t>(layer)];
  return L.Next < 0 ? AnimatorStateInfo{} : r.Info(static_cast<std::size_t>(layer), L.Next, L.NextTime);
}

bool Animator::IsInTransition(int layer) const {
  auto& r = R();
  return layer >= 0 && layer < static_cast<int>(r.Layers.size()) &&
         r.Layers[static_cast<std::size_t>(layer)].Next >= 0;
}

void Animator::OnEnable() {
  auto& r = R();
  // Carries out the reset that OnDisable asked for: with State at -1, the next Update enters the
  // default states again. Parameters and layer weights are not touched.
  if (r.ResetOnEnable) {
    for (auto& L : r.Layers) {
      L.State = -1;
      L.Next = -1;
    }
    r.ResetOnEnable = false;
  }
  GetWorld().Subsystem<AnimationSystem>().Add(*this);
}

void Animator::OnDisable() {
  // Only a note is made here, so the states can still be read while the animator is disabled.
  // Without a runtime there is nothing to reset, and none is created for it.
  if (!m_keepStateOnDisable && m_runtime) m_runtime->ResetOnEnable = true;
  GetWorld().Subsystem<AnimationSystem>().Remove(*this);
}

// --- the world's animators -------------------------------------------------------------------

AnimationSystem::AnimationSystem(World& world) : m_world(world) {
  // The hook captures this, so the system must exist for as long as the world runs its frame
  // hooks.
  world.AddFrameHook(FramePhase::Animation, [this] { Step(); });
}

void AnimationSystem::Add(Animator& a) { m_animators.Add(a); }
void AnimationSystem::Remove(Animator& a) { m_animators.Remove(a); }

void AnimationSystem::Step() {
  const auto& time = m_world.Time();
  m_animators.ForEach(m_world, "animating", [&](Animator& a) {
    // The choice is made per animator, so one on UnscaledTime follows the unscaled delta while its
    // neighbours follow DeltaTime.
    a.Update(a.UpdateMode() == AnimatorUpdateMode::UnscaledTime ? time.UnscaledDeltaTime : time.DeltaTime);
  });
}

}  // namespace Zr::Engine
