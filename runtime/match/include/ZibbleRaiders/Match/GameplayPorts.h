#pragma once
// What the match session needs of the match presentation and of the input contexts: the match
// set-up with its entity view cache and camera, and whether the gameplay controls are active.
// The presentation implements these; the session only calls them.
#include <simkit/EntityRef.h>

namespace Simkit {
class Frame;
class SessionRunner;
class EntityView;
}  // namespace Simkit

namespace ZibbleRaiders {
class GameplayActionContext;
}  // namespace ZibbleRaiders
namespace ZibbleRaiders::GOCS {
class GOCSystem;
}  // namespace ZibbleRaiders::GOCS

namespace ZibbleRaiders::Managers {

class IEntityViewCache {
 public:
  virtual ~IEntityViewCache() = default;
  // Per rendered frame: creates, binds and destroys the views of the verified and predicted frames.
  virtual void UpdateViews(Simkit::SessionRunner& game) = 0;
  // Per simulated frame.
  virtual void OnSimulateFinished(Simkit::SessionRunner& game, Simkit::Frame& frame) = 0;
  virtual Simkit::EntityView* GetView(Simkit::EntityRef entity) = 0;
  virtual void Deinit() = 0;
};

struct WorldPoint {
  double X = 0, Y = 0, Z = 0;
};

class IGameplayCamera {
 public:
  virtual ~IGameplayCamera() = default;
  // Prepares the camera for the loaded match scene (the match state's start).
  virtual void InitScene() {}
  virtual void UpdateCamera() = 0;
  // The camera's local point (0, 0, distance) in world space.
  virtual WorldPoint PointAhead(double distance) const = 0;
};

// The match set-up (object pools, view cache, camera, view-side systems).
class IGameplaySystemSetup {
 public:
  virtual ~IGameplaySystemSetup() = default;
  virtual IEntityViewCache* EntityViewCache() = 0;
  virtual IGameplayCamera* Camera() = 0;
  virtual ::ZibbleRaiders::GOCS::GOCSystem* GOCS() = 0;
  // The per-frame update of every view-side gameplay system, in order.
  virtual void InvokeUpdate() = 0;
  // Loads what the match's content names for its views, before the session starts; a view
  // template, mesh, material or sound that is missing or malformed throws, naming the asset.
  virtual void LoadMatchViews() {}
};

class IInputContextState {
 public:
  virtual ~IInputContextState() = default;
  // The input manager's action context is Gameplay (not Menu).
  virtual bool IsGameplayContextActive() const = 0;
};

}  // namespace ZibbleRaiders::Managers
