/*
 * Turns each frame's pointer and text events into handler calls on UI objects. A frame-start hook
 * of the world runs Process, which takes events in order, finds the topmost graphic under the
 * pointer and passes it to Down, Up or Move. What a press hit is remembered per pointer and
 * button, so that later moves and the release reach the same object. Hover is tracked per pointer,
 * while a single selection receives typing. Handlers run in the middle of this and may change it,
 * so state is mostly stored before they are called.
 */
#include "Engine/UI/EventSystem.h"

#include "Engine/Input.h"
#include "Engine/UI/CanvasGroup.h"
#include "Engine/UI/Graphic.h"
#include "Engine/World.h"

#include <algorithm>
#include <map>

namespace Zr::Engine::UI {

// Kept apart from EventSystem and shared, so that the world's hook can hold it weakly.
struct EventSystem::State {
  World* TheWorld = nullptr;
  Input::InputSystem* Input = nullptr;
  float DragThreshold = 10.0f;
  // Two buttons of one pointer are separate presses, each with its own drag and click.
  std::map<std::pair<int, int>, PointerEventData> Pressed;  // (pointer id, button)
  std::map<int, Ref<GameObject>> Hovered;                   // by pointer id
  Ref<GameObject> Selected;

  std::vector<Graphic*> RaycastAll(glm::vec2 screen) const;
  GameObject* RaycastTop(glm::vec2 screen) const;
  void Process();
  void Select(GameObject* object);
  void Type(const Input::TextEvent& e);
  void FollowSelection();
  void Down(const Input::PointerEvent& e);
  void Up(const Input::PointerEvent& e);
  void Move(const Input::PointerEvent& e);
  void Drag(PointerEventData& data);
  void UpdateHover(int pointerId, GameObject* target, PointerEventData& data);

  // Raises the handler H on every active, enabled component of `target` that implements it.
  template <class H, class F>
  bool Execute(GameObject* target, F&& call, const char* name) {
    // Null is allowed and counts as not handled, so callers pass targets on without checking.
    if (!target) return false;
    bool handled = false;
    const auto components = target->Components();  // a handler may add or remove components
    for (const auto& c : components) {
      auto* handler = dynamic_cast<H*>(c.get());
      // A component removed by an earlier handler is still in the copied list, so it is checked
      // again right before its turn.
      if (!handler || !c->IsAlive()) continue;
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsActiveAndEnabled()) continue;
      // Set before the call, so a handler that throws still counts. Its error is reported and the
      // next component gets its turn.
      handled = true;
      try {
        call(*handler);
      } catch (...) {
        TheWorld->ReportError(std::current_exception(), name, *c);
      }
    }
    return handled;
  }
  // On the nearest object at or above `target` that handles H; that object, or null.
  template <class H, class F>
  GameObject* ExecuteHierarchy(GameObject* target, F&& call, const char* name) {
    GameObject* handler = GetEventHandler<H>(target);
    if (handler) Execute<H>(handler, std::forward<F>(call), name);
    return handler;
  }
};

EventSystem::EventSystem(World& world, Input::InputSystem& input) : m_state(std::make_shared<State>()) {
  m_state->TheWorld = &world;
  m_state->Input = &input;
  // Locking in the hook also keeps the state alive for a whole Process call, even if a handler
  // destroys the event system.
  std::weak_ptr<State> weak = m_state;
  // The world keeps its hooks for its whole life; this one does nothing once the system is gone.
  world.AddFrameStartHook([weak] {
    if (auto state = weak.lock()) state->Process();
  });
}

EventSystem::~EventSystem() = default;

float EventSystem::DragThreshold() const noexcept { return m_state->DragThreshold; }
void EventSystem::SetDragThreshold(float pixels) noexcept { m_state->DragThreshold = pixels; }
std::vector<Graphic*> EventSystem::RaycastAll(glm::vec2 screen) const { return m_state->RaycastAll(screen); }
GameObject* EventSystem::RaycastTop(glm::vec2 screen) const { return m_state->RaycastTop(screen); }
void EventSystem::Process() { m_state->Process(); }
GameObject* EventSystem::SelectedGameObject() const { return m_state->Selected.Get(); }
void EventSystem::SetSelectedGameObject(GameObject* object) {
  m_state->Select(object);
  // Switches text input at once instead of at the end of the next Process.
  m_state->FollowSelection();
}

// Lists the hits from top to bottom: higher canvas order first, and within one order the graphic
// found later first. Hits with (order, index) of (0, 2), (0, 5) and (1, 0) come out as (1, 0), (0,
// 5), (0, 2). No two indices are equal, so the result does not depend on the sort being stable.
std::vector<Graphic*> EventSystem::State::RaycastAll(glm::vec2 screen) const {
  struct Hit {
    Graphic* Target;
    int Order;
    std::size_t Index;
  };
  std::vector<Hit> hits;
  const std::vector<Graphic*> graphics = TheWorld->FindObjectsOfType<Graphic>();
  for (std::size_t i = 0; i < graphics.size(); ++i) {
    Graphic* g = graphics[i];
    if (!g->IsActiveAndEnabled() || !g->RaycastTarget()) continue;
    const Canvas* canvas = g->GetCanvas();
    if (!canvas || !g->ContainsScreenPoint(screen) || !CanvasGroup::BlocksRaycastsAt(g->GetGameObject()))
      continue;
    hits.push_back({g, canvas->SortingOrder(), i});
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return a.Order != b.Order ? a.Order > b.Order : a.Index > b.Index;
  });
  std::vector<Graphic*> out;
  for (const Hit& h : hits) out.push_back(h.Target);
  return out;
}

GameObject* EventSystem::State::RaycastTop(glm::vec2 screen) const {
  const auto hits = RaycastAll(screen);
  return hits.empty() ? nullptr : &hits.front()->GetGameObject();
}

void EventSystem::State::Process() {
  // Both lists are copies, so nothing a handler does to the input can disturb the loops.
  const std::vector<Input::PointerEvent> events = Input->PointerEvents();
  const std::vector<Input::TextEvent> typing = Input->TextEvents();
  auto typed = typing.begin();
  // Merges the two lists by Order. With text at 1 and 4 and a press at 3, text 1 goes to the old
  // selection, then the press may change it, and text 4 goes to the new one.
  for (const Input::PointerEvent& e : events) {
    // Typing before a press goes to the field that had the keyboard then.
    for (; typed != typing.end() && typed->Order < e.Order; ++typed) Type(*typed);
    switch (e.Type) {
      case Input::PointerEvent::Kind::Down:
        Down(e);
        break;
      case Input::PointerEvent::Kind::Up:
        Up(e);
        break;
      case Input::PointerEvent::Kind::Move:
        Move(e);
        break;
    }
  }
  for (; typed != typing.end(); ++typed) Type(*typed);
  FollowSelection();
}

void EventSystem::State::Select(GameObject* object) {
  GameObject* old = Selected.Get();
  if (old == object) return;
  // Stored before the handlers run, so they see the new selection, and selecting the same object
  // again from within one returns at once.
  Selected = object;
  if (old)
    Execute<IDeselectHandler>(
        old, [](IDeselectHandler& h) { h.OnDeselect(); }, "OnDeselect");
  // A deselect handler may have selected something else meanwhile.
  if (object && Selected.Get() == object)
    Execute<ISelectHandler>(
        object, [](ISelectHandler& h) { h.OnSelect(); }, "OnSelect");
}

void EventSystem::State::Type(const Input::TextEvent& e) {
  GameObject* selected = Selected.Get();
  // A selection may be switched off between two events of a frame; typing is then dropped and not
  // kept for later.
  if (!selected || !selected->ActiveInHierarchy()) return;
  if (e.Type == Input::TextEvent::Kind::Text)
    Execute<ITextInputHandler>(
        selected, [&](ITextInputHandler& h) { h.OnTextInput(e.Value); }, "OnTextInput");
  else
    Execute<ITextInputHandler>(
        selected, [&](ITextInputHandler& h) { h.OnEditKey(e.Value); }, "OnEditKey");
}

// Drops a selection that was switched off or destroyed, and keeps the platform's text input on
// exactly while the selection takes typing.
void EventSystem::State::FollowSelection() {
  GameObject* selected = Selected.Get();
  if (selected && !selected->ActiveInHierarchy()) {
    Selected = nullptr;
    selected = nullptr;
  }
  bool wants = false;
  if (selected)
    for (const auto& c : selected->Components()) {
      auto* handler = dynamic_cast<ITextInputHandler*>(c.get());
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (handler && (!b || b->IsActiveAndEnabled()) && handler->WantsTextInput()) wants = true;
    }
  // Called on every Process, also with false, so text input ends when the selection goes away.
  Input->SetTextInputActive(wants);
}

// Compares the chains of ancestors, so only objects really left or entered are told. Going from A
// to its sibling B raises exit on A and enter on B, and nothing on their common parent. A null
// target leaves the whole old chain.
void EventSystem::State::UpdateHover(int pointerId, GameObject* target, PointerEventData& data) {
  GameObject* old = Hovered[pointerId].Get();
  if (old == target) return;
  std::vector<GameObject*> oldChain, newChain;
  for (GameObject* o = old; o; o = o->Parent()) oldChain.push_back(o);
  for (GameObject* o = target; o; o = o->Parent()) newChain.push_back(o);
  auto shared = [](const std::vector<GameObject*>& chain, GameObject* o) {
    return std::find(chain.begin(), chain.end(), o) != chain.end();
  };
  Hovered[pointerId] = target;
  data.PointerEnter = target;
  for (GameObject* o : oldChain) {
    // Above the first shared object all further ancestors are shared too, so the walk can stop
    // there.
    if (shared(newChain, o)) break;
    Execute<IPointerExitHandler>(
        o, [&](IPointerExitHandler& h) { h.OnPointerExit(data); }, "OnPointerExit");
  }
  for (GameObject* o : newChain) {
    if (shared(oldChain, o)) break;
    Execute<IPointerEnterHandler>(
        o, [&](IPointerEnterHandler& h) { h.OnPointerEnter(data); }, "OnPointerEnter");
  }
}

// The order is hover, selection, then press, so a field losing the selection hears of it before
// the new object gets its press.
void EventSystem::State::Down(const Input::PointerEvent& e) {
  PointerEventData data;
  data.PointerId = e.PointerId;
  data.Button = static_cast<PointerButton>(e.Button);
  data.Position = data.PressPosition = e.Position;
  data.EligibleForClick = true;
  GameObject* hit = RaycastTop(e.Position);
  data.PointerCurrentRaycast = hit;
  if (e.PointerId >= 0) UpdateHover(e.PointerId, hit, data);  // a touch enters where it lands
  // If nothing under a primary press can be selected, this passes null and so clears the
  // selection.
  if (data.IsPrimary()) Select(GetEventHandler<ISelectHandler>(hit));
  GameObject* press = ExecuteHierarchy<IPointerDownHandler>(
      hit, [&](IPointerDownHandler& h) { h.OnPointerDown(data); }, "OnPointerDown");
  // An object that handles only clicks still becomes the press target; otherwise Up would have
  // nothing to compare and no click would follow.
  if (!press) press = GetEventHandler<IPointerClickHandler>(hit);
  data.PointerPress = press;
  data.PointerDrag = GetEventHandler<IDragHandler>(hit);
  // Stored after the handlers have run, replacing an earlier press of the same pointer and button
  // that was never released.
  Pressed[{e.PointerId, e.Button}] = std::move(data);
}

void EventSystem::State::Up(const Input::PointerEvent& e) {
  auto it = Pressed.find({e.PointerId, e.Button});
  if (it == Pressed.end()) return;  // released without a press we saw
  // Taken out of the map before any handler runs, so the press is over whatever a handler does or
  // throws.
  PointerEventData data = std::move(it->second);
  Pressed.erase(it);
  data.Delta = e.Position - data.Position;
  data.Position = e.Position;
  GameObject* hit = RaycastTop(e.Position);
  data.PointerCurrentRaycast = hit;
  // Null when a drag has already released the press; the calls for up and click then do nothing.
  GameObject* press = data.PointerPress.Get();
  Execute<IPointerUpHandler>(
      press, [&](IPointerUpHandler& h) { h.OnPointerUp(data); }, "OnPointerUp");
  // A click is a release over the object that took the press, with no drag in between.
  if (press && data.EligibleForClick && GetEventHandler<IPointerClickHandler>(hit) == press)
    Execute<IPointerClickHandler>(
        press, [&](IPointerClickHandler& h) { h.OnPointerClick(data); }, "OnPointerClick");
  if (data.Dragging)
    Execute<IEndDragHandler>(
        data.PointerDrag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(data); }, "OnEndDrag");
  if (e.PointerId >= 0) UpdateHover(e.PointerId, nullptr, data);  // a lifted touch leaves
}

void EventSystem::State::Move(const Input::PointerEvent& e) {
  // One motion updates every button this pointer holds, each with its own delta since its last
  // position.
  for (auto& [key, data] : Pressed) {
    if (key.first != e.PointerId) continue;
    data.Delta = e.Position - data.Position;
    data.Position = e.Position;
    Drag(data);
  }
  // Negative ids hover without a press, so their target is looked up on each move. Other pointers
  // enter in Down and leave in Up, and sliding does not change their hover.
  if (e.PointerId < 0) {
    PointerEventData hover;
    hover.PointerId = e.PointerId;
    hover.Position = e.Position;
    UpdateHover(e.PointerId, RaycastTop(e.Position), hover);
  }
}

void EventSystem::State::Drag(PointerEventData& data) {
  GameObject* drag = data.PointerDrag.Get();
  if (!drag) return;
  // Measured from where the press began, not from the last move. With the default of 10, going
  // from (0, 0) to (6, 8) is exactly 10 and starts the drag. Once started, it goes on even if the
  // pointer comes back.
  if (!data.Dragging && glm::distance(data.Position, data.PressPosition) >= DragThreshold) {
    Execute<IBeginDragHandler>(
        drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); }, "OnBeginDrag");
    data.Dragging = true;
    // Dragging something else than what took the press releases the press without a click.
    if (GameObject* press = data.PointerPress.Get(); press != drag) {
      Execute<IPointerUpHandler>(
          press, [&](IPointerUpHandler& h) { h.OnPointerUp(data); }, "OnPointerUp");
      data.EligibleForClick = false;
      data.PointerPress = nullptr;
    }
  }
  // Not an else branch, so the move that starts a drag also delivers its first OnDrag.
  if (data.Dragging)
    Execute<IDragHandler>(
        drag, [&](IDragHandler& h) { h.OnDrag(data); }, "OnDrag");
}

}  // namespace Zr::Engine::UI
