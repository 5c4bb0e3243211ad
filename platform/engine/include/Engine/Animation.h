#pragma once
// The animation system: clips of transform keyframes, controllers (named bool, float and
// trigger parameters; layers with weights and masks; states with clips or 1D blend trees,
// speeds and behaviours; transitions with conditions, exit times and cross-fades), override
// controllers that replace clips of a base controller, and the Animator that runs them on a
// hierarchy of transforms (bones).
//
// Each frame (the world's animation phase, after Update and the routines, before LateUpdate)
// every enabled animator advances its layers by the frame time and writes the pose: transforms
// animated by any clip of its controller start from their bind values, then each layer's pose
// is blended over them by the layer's weight (layer 0 always counts fully). Transforms no clip
// animates are left alone.
//
// Clip text form: {"name": "Run", "length": 0.6, "loop": true, "tracks": [{"path": "Hips/Spine",
//   "position": {"times": [0, 0.3], "values": [[0, 1, 0], [0, 1.1, 0]]},
//   "rotation": {"times": [...], "values": [[x, y, z, w], ...]},   (or "euler": degrees z, x, y order)
//   "scale": {...}}]}
// Controller text form: see content/README.md (section "Animation controllers").
#include "Engine/ActiveList.h"
#include "Engine/AssetRef.h"
#include "Engine/Assets.h"
#include "Engine/GameObject.h"
#include "Engine/Ref.h"

#include <Zr/Reflection.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zr::Engine {

class Animator;
class Transform;
class World;

// --- clips ---------------------------------------------------------------------------------------

struct Vec3Curve {
  std::vector<float> Times;  // increasing
  std::vector<glm::vec3> Values;
  bool Empty() const noexcept { return Times.empty(); }
  glm::vec3 Sample(float t) const;
};

struct QuatCurve {
  std::vector<float> Times;
  std::vector<glm::quat> Values;
  bool Empty() const noexcept { return Times.empty(); }
  glm::quat Sample(float t) const;
};

// One transform's keys, found by its path of names below the animator's object ("" = itself).
struct TransformTrack {
  std::string Path;
  Vec3Curve Position;
  QuatCurve Rotation;
  Vec3Curve Scale;
};

class AnimationClip final : public Asset {
 public:
  static std::shared_ptr<AnimationClip> FromText(const std::string& text, const std::string& address);
  std::string ToText() const;

  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string n) { m_name = std::move(n); }
  float Length() const noexcept { return m_length; }
  void SetLength(float seconds);
  bool Loop() const noexcept { return m_loop; }
  void SetLoop(bool loop) noexcept { m_loop = loop; }
  const std::vector<TransformTrack>& Tracks() const noexcept { return m_tracks; }
  std::vector<TransformTrack>& Tracks() noexcept { return m_tracks; }

 private:
  std::string m_name;
  float m_length = 1.0f;
  bool m_loop = true;
  std::vector<TransformTrack> m_tracks;
};

// --- controllers -------------------------------------------------------------------------------

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };
enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };
// Layers override the pose below them by their weight; "Additive" is refused when a controller loads.
enum class AnimatorLayerBlendingMode { Override = 0, Additive = 1 };

struct AnimatorControllerParameter {
  std::string Name;
  int NameHash = 0;
  AnimatorControllerParameterType Type = AnimatorControllerParameterType::Float;
  float DefaultFloat = 0.0f;
  bool DefaultBool = false;
};

struct AnimatorCondition {
  AnimatorConditionMode Mode = AnimatorConditionMode::If;
  std::string Parameter;
  float Threshold = 0.0f;
};

struct AnimatorTransition {
  int From = -1;  // state index, -1 = any state
  int To = 0;
  std::vector<AnimatorCondition> Conditions;
  bool HasExitTime = false;
  float ExitTime = 1.0f;  // normalised time of the source state
  float Duration = 0.1f;  // seconds of cross-fade
  bool CanTransitionToSelf = false;
};

struct BlendChild {
  std::shared_ptr<AnimationClip> Clip;
  float Threshold = 0.0f;
  float TimeScale = 1.0f;
};

class StateMachineBehaviour;

struct StateBehaviourDef {
  Zr::TypeId Type;
  std::string Fields;  // JSON object text of the behaviour's serialised fields
};

struct AnimatorState {
  std::string Name;
  int NameHash = 0;
  std::shared_ptr<AnimationClip> Clip;    // or a blend tree:
  std::string BlendParameter;             // 1D blend tree parameter (empty: no tree)
  std::vector<BlendChild> BlendChildren;  // by increasing threshold
  float Speed = 1.0f;
  std::string SpeedParameter;  // multiplies Speed when set
  std::vector<StateBehaviourDef> Behaviours;
};

struct AnimatorControllerLayer {
  std::string Name;
  float DefaultWeight = 1.0f;
  AnimatorLayerBlendingMode Blending = AnimatorLayerBlendingMode::Override;
  std::vector<std::string>
      Mask;  // transform paths the layer moves (a path covers what lies below it); empty: all
  int DefaultState = 0;
  std::vector<AnimatorState> States;
  std::vector<AnimatorTransition> Transitions;
};

// An AnimatorController or an AnimatorOverrideController.
class RuntimeAnimatorController : public Asset {
 public:
  // The controller that holds the states.
  virtual const class AnimatorController& Base() const = 0;
  // The clip played for a clip of the base controller.
  virtual std::shared_ptr<AnimationClip> Resolve(const std::shared_ptr<AnimationClip>& clip) const = 0;
  // Every clip the controller plays (after overrides), each once.
  std::vector<std::shared_ptr<AnimationClip>> AnimationClips() const;
  // An override controller when the text names a "controller", else a controller.
  static std::shared_ptr<RuntimeAnimatorController> FromText(const std::string& text,
                                                             const std::string& address);
};

class AnimatorController final : public RuntimeAnimatorController {
 public:
  // Clips named by address load through `assets` (FromText: the database loading the controller).
  static std::shared_ptr<AnimatorController> Parse(const std::string& text, const std::string& address,
                                                   AssetDatabase* assets);
  static std::shared_ptr<AnimatorController> FromText(const std::string& text, const std::string& address) {
    return Parse(text, address, AssetDatabase::Current());
  }

  const AnimatorController& Base() const override { return *this; }
  std::shared_ptr<AnimationClip> Resolve(const std::shared_ptr<AnimationClip>& clip) const override {
    return clip;
  }

  std::vector<AnimatorControllerParameter>& Parameters() noexcept { return m_parameters; }
  const std::vector<AnimatorControllerParameter>& Parameters() const noexcept { return m_parameters; }
  std::vector<AnimatorControllerLayer>& Layers() noexcept { return m_layers; }
  const std::vector<AnimatorControllerLayer>& Layers() const noexcept { return m_layers; }
  // The distinct clips of the states, in state order (blend-tree children in order).
  std::vector<std::shared_ptr<AnimationClip>> OriginalClips() const;

 private:
  std::vector<AnimatorControllerParameter> m_parameters;
  std::vector<AnimatorControllerLayer> m_layers;
};

using ClipOverride = std::pair<std::shared_ptr<AnimationClip>, std::shared_ptr<AnimationClip>>;

class AnimatorOverrideController final : public RuntimeAnimatorController {
 public:
  explicit AnimatorOverrideController(std::shared_ptr<const RuntimeAnimatorController> controller);
  // Text form: {"controller": "<address>", "overrides": [{"original": "<clip address>", "override": "<clip
  // address>"}]}, addresses loaded through `assets` (FromText: the database loading it).
  static std::shared_ptr<AnimatorOverrideController> Parse(const std::string& text,
                                                           const std::string& address, AssetDatabase* assets);
  static std::shared_ptr<AnimatorOverrideController> FromText(const std::string& text,
                                                              const std::string& address) {
    return Parse(text, address, AssetDatabase::Current());
  }

  const AnimatorController& Base() const override { return m_controller->Base(); }
  std::shared_ptr<AnimationClip> Resolve(const std::shared_ptr<AnimationClip>& clip) const override;
  const std::shared_ptr<const RuntimeAnimatorController>& Controller() const noexcept { return m_controller; }

  // One entry per clip of the base controller, in its order: (original, replacement or null).
  int OverridesCount() const;
  void GetOverrides(std::vector<ClipOverride>& out) const;
  // Pairs whose original is no clip of the base controller are ignored.
  void ApplyOverrides(const std::vector<ClipOverride>& overrides);

 private:
  std::shared_ptr<const RuntimeAnimatorController> m_controller;
  std::vector<ClipOverride> m_overrides;
};

// --- runtime ---------------------------------------------------------------------------------------

struct AnimatorStateInfo {
  int NameHash = 0;
  float NormalizedTime = 0.0f;  // grows past 1 for looping states
  float Length = 0.0f;          // seconds of the state's motion
  float Speed = 1.0f;
  float SpeedMultiplier = 1.0f;
  bool Loop = false;
  bool IsName(std::string_view name) const;
};

// Scripts on controller states: made once per animator and state, called as the state is
// entered, updated (once per animator update while the state plays) and left.
class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& state, int layer);
  virtual void OnStateUpdate(Animator& animator, const AnimatorStateInfo& state, int layer);
  virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& state, int layer);
  static void Reflect(Zr::ClassBuilder<StateMachineBehaviour>& c) {
    c.Name("Engine.StateMachineBehaviour").Abstract().NoConstructor();
  }
};

enum class AnimatorUpdateMode { Normal = 0, UnscaledTime = 2 };

class Animator final : public Behaviour {
 public:
  struct Runtime;

  // The same hash for the same name (32-bit FNV-1a).
  static int StringToHash(std::string_view name) noexcept;

  const std::shared_ptr<RuntimeAnimatorController>& Controller() const;
  // Keeps parameter values by name, and the states when both controllers share their base.
  void SetController(std::shared_ptr<RuntimeAnimatorController> controller);

  // Parameters; unknown names or hashes are ignored (read as 0 / false).
  void SetFloat(int hash, float value);
  void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
  float GetFloat(int hash) const;
  float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
  void SetInteger(int hash, int value) { SetFloat(hash, static_cast<float>(value)); }
  int GetInteger(int hash) const { return static_cast<int>(GetFloat(hash)); }
  void SetBool(int hash, bool value);
  void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
  bool GetBool(int hash) const;
  bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
  // Stays set until a transition uses it or it is reset.
  void SetTrigger(int hash);
  void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
  void ResetTrigger(int hash);
  void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
  bool HasParameter(int hash) const;

  int LayerCount() const;
  // -1 for a name no layer has.
  int GetLayerIndex(std::string_view name) const;
  // Throws Zr::ArgumentOutOfRangeException for a layer that does not exist.
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);

  // Jumps to a state at once (no cross-fade). layer -1: the first layer that has the state.
  // A normalised time below 0 keeps the time when the state is already playing, else starts it
  // at 0. Throws Zr::ArgumentException when no layer has the state.
  void Play(int stateHash, int layer = -1, float normalizedTime = -1.0f);
  void Play(std::string_view state, int layer = -1, float normalizedTime = -1.0f) {
    Play(StringToHash(state), layer, normalizedTime);
  }
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;

  // Advances by `seconds` and writes the pose now (0 just evaluates).
  void Update(float seconds);
  // Finds the animated transforms again, puts them back in their bind pose (the values they had
  // when first found) and the layers in their default states. Parameters keep their values.
  void Rebind();

  float Speed() const noexcept { return m_speed; }
  void SetSpeed(float s) noexcept { m_speed = s; }
  AnimatorUpdateMode UpdateMode() const noexcept { return m_updateMode; }
  void SetUpdateMode(AnimatorUpdateMode m) noexcept { m_updateMode = m; }
  // When false (the default), switching the animator off puts its layers back in their default
  // states the next time it is on. The pose stays as it is either way.
  bool KeepAnimatorStateOnDisable() const noexcept { return m_keepStateOnDisable; }
  void SetKeepAnimatorStateOnDisable(bool keep) noexcept { m_keepStateOnDisable = keep; }

  // The behaviours made for this animator's states.
  template <class T>
  T* GetBehaviour() const {
    for (auto& b : AllBehaviours())
      if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetBehaviours() const {
    std::vector<T*> out;
    for (auto& b : AllBehaviours())
      if (auto* t = dynamic_cast<T*>(b.get())) out.push_back(t);
    return out;
  }

  Animator();
  ~Animator() override;
  static void Reflect(Zr::ClassBuilder<Animator>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  const std::vector<std::shared_ptr<StateMachineBehaviour>>& AllBehaviours() const;
  Runtime& R() const;

  AssetRef<RuntimeAnimatorController> m_controller;
  float m_speed = 1.0f;
  AnimatorUpdateMode m_updateMode = AnimatorUpdateMode::Normal;
  bool m_keepStateOnDisable = false;
  mutable std::unique_ptr<Runtime> m_runtime;
};

// The world's enabled animators, updated in the animation phase in the order they were switched on.
class AnimationSystem {
 public:
  explicit AnimationSystem(World& world);
  void Add(Animator& a);
  void Remove(Animator& a);
  void Step();

 private:
  World& m_world;
  ActiveList<Animator> m_animators;
};

}  // namespace Zr::Engine
