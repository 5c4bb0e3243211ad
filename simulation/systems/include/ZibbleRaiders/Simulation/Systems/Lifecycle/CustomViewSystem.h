#pragma once
// The timeline of the views the client makes itself (entities with CustomView): which to create,
// re-bind and destroy, kept right across predictions and rollbacks. Its bookkeeping is this
// peer's own and lives outside the frame; only the view id is written into the frame.

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// One live view, handed to the client.
class CustomViewProxy {
 public:
  std::int32_t ViewId = 0;
  // The entity the view shows now.
  EntityRef Entity{};
  // 0 while alive; else the predicted frame in which its entity was destroyed.
  std::int32_t DestroyedFrame = 0;
  // The client's view object; the simulation never reads it.
  std::shared_ptr<void> EngineView;
};

// The client's receiver; every call runs synchronously inside the simulated frame.
class ICustomViewCallbacks {
 public:
  virtual ~ICustomViewCallbacks() = default;
  virtual void OnViewCreated(Frame& frame, CustomViewProxy& view) = 0;
  virtual void OnViewNotCreated(Frame& frame, CustomViewProxy& view) = 0;
  virtual void OnViewEntityReassigned(Frame& frame, CustomViewProxy& view) = 0;
  virtual void OnViewBeforeDestroy(Frame& frame, CustomViewProxy& view) = 0;
  virtual void OnViewDestroyed(Frame& frame, CustomViewProxy& view) = 0;
  virtual void OnViewNotDestroyed(Frame& frame, CustomViewProxy& view) = 0;
};

// What one simulation of a frame did.
struct ViewFrame {
  std::vector<std::int32_t> ViewsCreated;
  std::vector<std::int32_t> ViewsDestroyed;
};

// Hands out view ids that are the same each time the same entity is simulated again: the k-th
// entity created in a frame with the same prototype, owner and target gets the same id, whatever
// its entity reference.
class EntityHasher {
 public:
  std::int32_t GetHash(Frame& frame, EntityRef entity);
  void Clear() { m_counts.clear(); }

 private:
  std::unordered_map<std::int32_t, std::int32_t> m_counts;
};

// Runs first in every frame (it stands in the kit's systems); CustomViewSystemFrameEnd runs its
// end-of-frame step as the schedule's last system.
//
// The kit predicts ahead of the verified frame and simulates a frame number again only after a
// rollback, or when the verified frame follows its prediction; so the views of a frame are
// compared with what the last simulation of the same frame number did, and a verified frame makes
// its frame final.
class CustomViewSystem : public Simkit::SystemPerFrame,
                         public Simkit::ISignalOnComponentAdded<CustomView>,
                         public Simkit::ISignalOnComponentRemoved<CustomView> {
 public:
  CustomViewSystem() : Simkit::SystemPerFrame("CustomViewSystem") {}

  void OnInit(Frame& frame) override;
  // The start of a frame.
  void Update(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, CustomView* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, CustomView* component) override;
  void OnFrameEnd(Frame& frame);

  void SetCallbackReceiver(ICustomViewCallbacks* receiver) { m_callbacks = receiver; }
  // The frame the client's game starts from: the views of every entity already in it.
  void SetInitialFrame(Frame& frame);
  CustomViewProxy* GetView(std::int32_t viewId);
  // Whether no simulation reached this frame number before.
  bool IsHeadFrame(const Frame& frame) const;
  std::size_t ViewCount() const { return m_views.size(); }

 private:
  using Callback = void (ICustomViewCallbacks::*)(Frame&, CustomViewProxy&);
  void Call(Callback callback, Frame& frame, CustomViewProxy& view);
  [[noreturn]] void Fail(const Frame& frame, const std::string& message) const;
  void CreateView(Frame& frame, std::int32_t viewId, EntityRef entity);
  void HandleViewsCreated(Frame& frame, ViewFrame& current);
  void HandleViewsNotCreated(Frame& frame, const ViewFrame& current, const ViewFrame& previous);
  void HandleViewsDestroyed(Frame& frame, const ViewFrame& current);
  void HandleViewsNotDestroyed(Frame& frame, const ViewFrame& current, const ViewFrame& previous);

  ICustomViewCallbacks* m_callbacks = nullptr;
  EntityHasher m_hasher;
  std::map<std::int32_t, std::unique_ptr<CustomViewProxy>> m_views;
  // The last simulation of each frame number after the last verified one.
  std::map<std::int32_t, ViewFrame> m_simulated;
  // What the frame being simulated does.
  ViewFrame m_frame;
  std::int32_t m_verifiedFrameNumber = 0;
  std::vector<EntityRef> m_entitiesCreated;
  std::int32_t m_entitiesCreatedFrameNumber = -1;
};

}  // namespace ZibbleRaiders::Simulation
