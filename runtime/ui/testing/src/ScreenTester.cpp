/*
 * Builds UI objects from templates in a harness-driven world and plays pointer input into them,
 * frame by frame. Show puts a clone under one shared canvas, paths are resolved from the world's
 * root objects, and Click checks what lies on top before it hands over to ClickAt, which queues
 * input and ticks. Queued input takes effect through that tick, so a test reads results after it.
 */
#include "ZibbleRaiders/UI/Testing/ScreenTester.h"

#include <Engine/Assets.h>
#include <Engine/Canvas.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Zr/Exceptions.h>

#include <sstream>

namespace ZibbleRaiders::UI::Testing {

// The harness has to exist first, because the event system is built from its world and input. The
// order of the member declarations gives this, and destroys the event system before the harness.
// The lambda copies `configure`, so it does not depend on an argument that may be a temporary.
ScreenTester::ScreenTester(const App::Configure& configure)
    : m_harness(std::make_unique<Kelvora::HSM::Testing::HSMHarness>(
          [configure](Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input) {
            return App::BuildServices(world, input, configure);
          })),
      m_events(std::make_unique<Zr::Engine::UI::EventSystem>(m_harness->World(), m_harness->Input())) {}

ScreenTester::~ScreenTester() = default;

Zr::Engine::GameObject& ScreenTester::Show(const std::string& address) {
  auto screen = World().Assets().Load<Zr::Engine::Template>(address);
  auto engine = m_harness->Provider()->Resolve<Kelvora::DependencyInjection::IEngine>();
  // Later calls reuse this canvas, so a second screen becomes a sibling of the first and paths to
  // both start with "Screen/".
  if (!m_canvas) {
    Zr::Engine::GameObject& canvas = World().CreateUIObject("Screen");
    canvas.AddComponent<Zr::Engine::Canvas>();
    m_canvas = &canvas;
  }
  Zr::Engine::GameObject& object = engine->Instantiate(*screen, &m_canvas->GetTransform());
  Tick();
  return object;
}

Zr::Engine::GameObject* ScreenTester::TryFind(const std::string& path) const {
  // "Screen/Reveal/A" splits into the root "Screen" and the rest "Reveal/A". Without a slash, npos
  // makes substr take the whole path as the root's name.
  const auto slash = path.find('/');
  const std::string root = path.substr(0, slash);
  for (const auto& object : m_harness->World().RootObjects()) {
    if (object->Name() != root) continue;
    if (slash == std::string::npos) return object.get();
    // Root names may repeat: a root that lacks the rest of the path does not end the search, the
    // next one of that name is tried.
    if (Zr::Engine::Transform* t = object->GetTransform().Find(path.substr(slash + 1)))
      return &t->GetGameObject();
  }
  return nullptr;
}

Zr::Engine::GameObject& ScreenTester::Find(const std::string& path) const {
  Zr::Engine::GameObject* object = TryFind(path);
  if (!object) {
    // ADD_FAILURE only records the failure and carries on, so the throw is what keeps a null from
    // being dereferenced below.
    ADD_FAILURE() << "No element '" << path << "'";
    throw Zr::KeyNotFoundException("No element '" + path + "'");
  }
  return *object;
}

void ScreenTester::ClickAt(glm::vec2 screen) {
  auto& input = m_harness->Input();
  // The position goes in before the press, so the button goes down at the new point and not at the
  // old one.
  input.QueueMousePosition(screen);
  input.QueueMouseButton("leftButton", true);
  input.QueueMouseButton("leftButton", false);
  Tick();
}

void ScreenTester::Tap() {
  ClickAt({static_cast<float>(World().ScreenWidth()) / 2, static_cast<float>(World().ScreenHeight()) / 2});
}

::testing::AssertionResult ScreenTester::Click(const std::string& path) {
  Zr::Engine::GameObject* object = TryFind(path);
  if (!object) return ::testing::AssertionFailure() << "no element '" << path << "'";
  if (!object->ActiveInHierarchy()) return ::testing::AssertionFailure() << "'" << path << "' is not active";
  const auto* rect = dynamic_cast<const Zr::Engine::RectTransform*>(&object->GetTransform());
  glm::vec2 center;
  if (!rect || !Zr::Engine::UI::ScreenSpace::CenterOnScreen(*rect, center))
    return ::testing::AssertionFailure() << "'" << path << "' is on no canvas";
  Zr::Engine::GameObject* top = m_events->RaycastTop(center);
  bool reaches = false;
  // Walks up from the object that was hit, so a hit on a button's label or icon counts as reaching
  // the button. A hit on its parent or a sibling does not.
  for (const Zr::Engine::GameObject* o = top; o && !reaches; o = o->Parent()) reaches = o == object;
  if (!reaches) {
    std::ostringstream why;
    why << "'" << path << "' is covered at (" << center.x << ", " << center.y << ") by "
        << (top ? "'" + top->Name() + "'" : std::string("nothing that takes pointers"));
    return ::testing::AssertionFailure() << why.str();
  }
  ClickAt(center);
  return ::testing::AssertionSuccess();
}

std::string ScreenTester::ReadText(const std::string& path) const {
  Zr::Engine::GameObject& object = Find(path);
  const Zr::Engine::UI::Text* text = object.GetComponentInChildren<Zr::Engine::UI::Text>(true);
  if (!text) {
    ADD_FAILURE() << "'" << path << "' has no text";
    // A missing text lets the test run on with an empty string, while a missing element has
    // already thrown in Find.
    return {};
  }
  return text->DisplayText();
}

}  // namespace ZibbleRaiders::UI::Testing
