/*
 * Gives each entity with a CustomView a reproducible view id and keeps the client's views in step
 * while predicted frames are simulated again. Update starts an empty record, OnAdded and OnRemoved
 * collect changes during the frame, and OnFrameEnd compares the result with the record left by the
 * previous run of the same frame number. Differences become callbacks that undo or revive views.
 * Predicted frames leave their record in m_simulated; a verified frame drops the records up to its
 * own number.
 */
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>

#include <algorithm>
#include <iterator>
#include <string>

#include <simkit/Hash.h>

namespace ZibbleRaiders::Simulation {

namespace {

bool Holds(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// The id depends only on simulation state, so running the same frame again with the same entities
// gives the same ids and finds the existing views. Changing the order or the set of mixed values
// changes every id.
std::int32_t EntityHasher::GetHash(Frame& frame, EntityRef entity) {
  const CustomView view = frame.Get<CustomView>(entity);
  Owner owner{};
  frame.TryGet<Owner>(entity, owner);
  TargetReference target{};
  frame.TryGet<TargetReference>(entity, target);
  // Wrapping 32-bit arithmetic, as every peer computes it.
  std::uint32_t base = static_cast<std::uint32_t>(frame.Number());
  base = base * 31u + static_cast<std::uint32_t>(
                          Simkit::Detail::HashSmall(&view.EntityPrototype, sizeof(view.EntityPrototype)));
  base = base * 31u + static_cast<std::uint32_t>(Simkit::Detail::HashSmall(&owner, sizeof(owner)));
  base = base * 31u + static_cast<std::uint32_t>(Simkit::Detail::HashSmall(&target, sizeof(target)));
  const auto key = static_cast<std::int32_t>(base);
  // Entities with equal key are told apart by creation order: the first gets base * 31 + 0, the
  // second base * 31 + 1. The order of m_entitiesCreated is therefore part of the id.
  const std::int32_t n = m_counts[key]++;
  return static_cast<std::int32_t>(base * 31u + static_cast<std::uint32_t>(n));
}

void CustomViewSystem::Call(Callback callback, Frame& frame, CustomViewProxy& view) {
  if (m_callbacks != nullptr) (m_callbacks->*callback)(frame, view);
}

void CustomViewSystem::Fail(const Frame& frame, const std::string& message) const {
  throw AssertionError(std::to_string(frame.Number()) + (frame.IsVerified() ? "(Verified)" : "(Predicted)") +
                       " " + message);
}

void CustomViewSystem::OnInit(Frame& frame) {
  m_views.clear();
  m_simulated.clear();
  m_frame = {};
  m_hasher.Clear();
  m_verifiedFrameNumber = frame.Number();
  m_entitiesCreated.clear();
  m_entitiesCreatedFrameNumber = -1;
}

// A frame number without a record has not been predicted since the records were last cleared.
bool CustomViewSystem::IsHeadFrame(const Frame& frame) const {
  return m_simulated.count(frame.Number()) == 0;
}

CustomViewProxy* CustomViewSystem::GetView(std::int32_t viewId) {
  const auto it = m_views.find(viewId);
  return it == m_views.end() ? nullptr : it->second.get();
}

void CustomViewSystem::Update(Frame& frame) {
  // The client's views need an unbroken sequence from the frame it started from; without a
  // receiver (a frame restored from a snapshot in a headless run) the timeline starts anew.
  if (frame.IsVerified() && frame.Number() != m_verifiedFrameNumber + 1) {
    // After verified frame 100 only verified frame 101 is accepted while a receiver is bound.
    if (m_callbacks != nullptr)
      Fail(frame, "Unexpected Base frame number " + std::to_string(frame.Number()) + ", expected " +
                      std::to_string(m_verifiedFrameNumber + 1));
    // The old timeline's views went with it: kept, a view made again on a re-simulated frame
    // would clash with its own earlier self.
    m_simulated.clear();
    m_views.clear();
  }
  m_frame = {};
  m_hasher.Clear();
}

void CustomViewSystem::OnAdded(Frame& frame, EntityRef entity, CustomView* /*component*/) {
  // -1 means that the list belongs to no frame. Another frame's number here means that OnFrameEnd
  // did not empty the list for that frame.
  if (m_entitiesCreatedFrameNumber == -1)
    m_entitiesCreatedFrameNumber = frame.Number();
  else if (m_entitiesCreatedFrameNumber != frame.Number())
    Fail(frame, "EntitiesCreated list was not properly handled");
  m_entitiesCreated.push_back(entity);
}

void CustomViewSystem::OnRemoved(Frame& frame, EntityRef entity, CustomView* component) {
  const auto created = std::find(m_entitiesCreated.begin(), m_entitiesCreated.end(), entity);
  // Added and removed within one frame: the entity never got a view id, so neither creation nor
  // destruction is reported.
  if (created != m_entitiesCreated.end()) {
    m_entitiesCreated.erase(created);
    // An emptied list must give up its frame number, or the next frame's first OnAdded would fail.
    if (m_entitiesCreated.empty()) m_entitiesCreatedFrameNumber = -1;
    return;
  }
  if (component->ViewId == 0) Fail(frame, "OnRemoved CustomView ViewId 0");
  if (CustomViewProxy* view = GetView(component->ViewId)) {
    // A verified frame may remove an entity whose view follows the prediction's reference; the
    // view goes all the same.
    if (view->Entity == entity && view->DestroyedFrame == 0)
      Call(&ICustomViewCallbacks::OnViewBeforeDestroy, frame, *view);
  }
  // Only noted here. OnViewDestroyed follows in OnFrameEnd, once all removals of the frame are
  // known.
  m_frame.ViewsDestroyed.push_back(component->ViewId);
}

void CustomViewSystem::CreateView(Frame& frame, std::int32_t viewId, EntityRef entity) {
  auto proxy = std::make_unique<CustomViewProxy>();
  proxy->ViewId = viewId;
  proxy->Entity = entity;
  CustomViewProxy& view = *proxy;
  // The proxy is in the map before the callback runs. The reference taken above stays valid
  // because the move changes the owner, not the heap object.
  m_views[viewId] = std::move(proxy);
  Call(&ICustomViewCallbacks::OnViewCreated, frame, view);
}

void CustomViewSystem::HandleViewsCreated(Frame& frame, ViewFrame& current) {
  // Read once, before this frame's own record is stored.
  const bool head = IsHeadFrame(frame);
  for (const EntityRef entity : m_entitiesCreated) {
    CustomView* component = frame.Find<CustomView>(entity);
    if (component == nullptr) continue;
    const std::int32_t id = m_hasher.GetHash(frame, entity);
    component->ViewId = id;
    current.ViewsCreated.push_back(id);
    CustomViewProxy* view = GetView(id);
    if (view == nullptr) {
      CreateView(frame, id, entity);
    } else if (head) {
      // On a head frame no earlier run can have made this id, so a view that already has it is an
      // error.
      Fail(frame, "View already exists on head frame " + std::to_string(id));
    } else if (view->Entity != entity) {
      // A new run may give the same view to a different entity reference. The view is kept and
      // pointed at the new one, so the client need not rebuild it.
      view->Entity = entity;
      Call(&ICustomViewCallbacks::OnViewEntityReassigned, frame, *view);
    }
  }
  m_entitiesCreated.clear();
  m_entitiesCreatedFrameNumber = -1;
}

void CustomViewSystem::HandleViewsNotCreated(Frame& frame, const ViewFrame& current,
                                             const ViewFrame& previous) {
  // Views that the previous run of this frame created and this run did not are taken back.
  for (const std::int32_t id : previous.ViewsCreated) {
    if (Holds(current.ViewsCreated, id)) continue;
    const auto it = m_views.find(id);
    // Gone already when a verified frame took the view away from a diverging prediction.
    if (it == m_views.end()) continue;
    // Ownership leaves the map first, so the view can no longer be found by id during the
    // callback, yet lives until the end of this pass.
    const std::unique_ptr<CustomViewProxy> view = std::move(it->second);
    m_views.erase(it);
    Call(&ICustomViewCallbacks::OnViewNotCreated, frame, *view);
  }
}

void CustomViewSystem::HandleViewsDestroyed(Frame& frame, const ViewFrame& current) {
  for (const std::int32_t id : current.ViewsDestroyed) {
    const auto it = m_views.find(id);
    if (it == m_views.end()) continue;
    CustomViewProxy& view = *it->second;
    // A non-zero DestroyedFrame means the client was already told, by an earlier prediction, and
    // is not told again.
    if (view.DestroyedFrame == 0) Call(&ICustomViewCallbacks::OnViewDestroyed, frame, view);
    // A predicted destroy only marks the view so that HandleViewsNotDestroyed can revive it. A
    // verified one is final and erases it.
    if (frame.IsVerified())
      m_views.erase(it);
    else
      view.DestroyedFrame = frame.Number();
  }
}

void CustomViewSystem::HandleViewsNotDestroyed(Frame& frame, const ViewFrame& current,
                                               const ViewFrame& previous) {
  for (const std::int32_t id : previous.ViewsDestroyed) {
    if (Holds(current.ViewsDestroyed, id)) continue;
    CustomViewProxy* view = GetView(id);
    // Only a view marked by this very frame is revived. If frame 105 destroyed it and a new run
    // destroys it in 104 instead, the mark becomes 104, and 105 leaves it alone because 104 is
    // less than 105.
    if (view == nullptr || view->DestroyedFrame < frame.Number()) continue;
    if (view->DestroyedFrame > frame.Number())
      Fail(frame, "Not destroyed view " + std::to_string(id) + " had unexpected DestroyedFrame " +
                      std::to_string(view->DestroyedFrame));
    view->DestroyedFrame = 0;
    Call(&ICustomViewCallbacks::OnViewNotDestroyed, frame, *view);
  }
}

void CustomViewSystem::OnFrameEnd(Frame& frame) {
  const std::int32_t number = frame.Number();
  ViewFrame current = std::move(m_frame);
  m_frame = {};
  const auto found = m_simulated.find(number);
  // Moving the record out leaves its key in the map, so IsHeadFrame still reports this number as
  // simulated.
  const ViewFrame previous = found != m_simulated.end() ? std::move(found->second) : ViewFrame{};
  // Creation comes first because it fills current.ViewsCreated, which the next step compares with
  // the previous run.
  HandleViewsCreated(frame, current);
  HandleViewsNotCreated(frame, current, previous);
  HandleViewsDestroyed(frame, current);
  HandleViewsNotDestroyed(frame, current, previous);
  if (frame.IsVerified()) {
    // Final: this frame number is never simulated again.
    m_verifiedFrameNumber = number;
    // Removes records up to and including this number. With 101, 102 and 103 stored, verifying 101
    // leaves 102 and 103 for comparison when they run again.
    m_simulated.erase(m_simulated.begin(), m_simulated.upper_bound(number));
  } else {
    m_simulated[number] = std::move(current);
  }
}

void CustomViewSystem::SetInitialFrame(Frame& frame) {
  m_verifiedFrameNumber = frame.Number();
  m_simulated.clear();
  // Records no receiver saw (frames simulated before the client bound itself, predictions past
  // this frame among them) start anew from this frame: kept, a prediction's record would clash
  // with the same view made again on the head frame, and the entities already here get no view.
  for (auto it = m_views.begin(); it != m_views.end();)
    it = it->second->EngineView ? std::next(it) : m_views.erase(it);
  // Entities added in this frame have no id yet, so they go through the normal creation path. Its
  // record is local and discarded.
  if (m_entitiesCreatedFrameNumber == frame.Number()) {
    ViewFrame current;
    HandleViewsCreated(frame, current);
    return;
  }
  m_entitiesCreated.clear();
  m_entitiesCreatedFrameNumber = -1;
  // Entities here were given their ids by an earlier frame end, so views are made from the stored
  // ids, and views that were kept are not made twice.
  for (auto [entity, view] : frame.Filter<CustomView>()) {
    if (view->ViewId == 0) Fail(frame, "SetInitialFrame: ViewId 0");
    if (GetView(view->ViewId) == nullptr) CreateView(frame, view->ViewId, entity);
  }
}

}  // namespace ZibbleRaiders::Simulation
