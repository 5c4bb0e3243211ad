/*
 * Connects the tutorial's events to a state graph and its screens. The listener state turns each
 * event into a signal of the graph, after writing any text and callback into a shared context, and
 * the text view reads that context when it is entered. Two small states start and end the tutorial
 * through the manager. The objective list rebuilds its rows from the manager's current objectives
 * each time it is entered, and each row follows its own objective until it is destroyed.
 */
#include "ZibbleRaiders/Tutorial/TutorialScreens.h"

#include <Engine/Localization.h>
#include <Engine/World.h>
#include <Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::Tutorial {

namespace Points = ::Kelvora::HSM::Attributes;
using Managers::EventManager;

void TutorialMessageContext::Reflect(Zr::ClassBuilder<TutorialMessageContext>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.TutorialMessageContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<ITutorialMessageContext>()
      .Base<::Kelvora::HSM::IHSMContextBinding>()
      .Constructor<>();
}

// --- listener ------------------------------------------------------------------------------------

void TutorialEventListener::Register(bool add) {
// One list serves both directions, so an event cannot be registered without also being
// unregistered. Handlers are bound the same way in both branches, which the removal needs to find
// them.
#define ZR_TUTORIAL_HANDLER(E, M)                                 \
  if (add)                                                        \
    EventManager::RegisterHandler<E>(Handler<E>::Bind<&M>(this)); \
  else                                                            \
    EventManager::UnregisterHandler<E>(Handler<E>::Bind<&M>(this));
  ZR_TUTORIAL_HANDLER(EventShowTutorialOverlay, TutorialEventListener::OnShowOverlay)
  ZR_TUTORIAL_HANDLER(EventShowTutorialPrompt, TutorialEventListener::OnShowPrompt)
  ZR_TUTORIAL_HANDLER(EventHideTutorialPrompt, TutorialEventListener::OnHidePrompt)
  ZR_TUTORIAL_HANDLER(EventShowTutorialVictoryScreen, TutorialEventListener::OnShowVictory)
  ZR_TUTORIAL_HANDLER(EventShowTutorialSwipeGraphic, TutorialEventListener::OnShowSwipe)
  ZR_TUTORIAL_HANDLER(EventHideTutorialSwipeGraphic, TutorialEventListener::OnHideSwipe)
  ZR_TUTORIAL_HANDLER(EventShowTutorialShootGraphic, TutorialEventListener::OnShowShoot)
  ZR_TUTORIAL_HANDLER(EventHideTutorialShootGraphic, TutorialEventListener::OnHideShoot)
  ZR_TUTORIAL_HANDLER(EventTutorialObjectiveCompleted, TutorialEventListener::OnObjectiveCompleted)
  ZR_TUTORIAL_HANDLER(EventTutorialObjectiveUpdated, TutorialEventListener::OnObjectiveUpdated)
  ZR_TUTORIAL_HANDLER(EventTutorialCompleted, TutorialEventListener::OnCompleted)
#undef ZR_TUTORIAL_HANDLER
  m_registered = add;
}

// Covers a listener that is destroyed without its state having been exited; its handlers would
// otherwise point at a dead object.
TutorialEventListener::~TutorialEventListener() {
  if (m_registered) Register(false);
}

void TutorialEventListener::OnStateEnter(::Kelvora::HSM::IEntryPoint*) {
  // The flag keeps a second entry without an exit from registering the handlers twice, which would
  // raise each signal twice.
  if (!m_registered) Register(true);
  m_context = FindContext<ITutorialMessageContext>();
  if (!m_context) throw Zr::Exception("Failed to get ITutorialMessageContext");
}

void TutorialEventListener::OnStateExit(::Kelvora::HSM::IExitPoint*) {
  if (m_registered) Register(false);
}

// Without a state binding the signal is dropped and the event has no effect on the graph.
void TutorialEventListener::Raise(const std::shared_ptr<::Kelvora::HSM::ISignalPoint>& signal) {
  if (auto* binding = StateBinding()) binding->InvokeSignal(signal.get());
}

void TutorialEventListener::OnShowPrompt(EventShowTutorialPrompt& e) {
  // Written before the signal, so the screen it opens reads the new text.
  if (m_context) {
    m_context->SetMessage(e.Message);
    // Clears what an earlier overlay may have left, so the OK button of a prompt cannot run an old
    // callback.
    m_context->SetCallback(nullptr);
  }
  Raise(m_showTextPrompt);
}

// Fills the context before raising the signal, as for a prompt, but keeps the event's callback,
// which TutorialTextView::OnOk runs on a click.
void TutorialEventListener::OnShowOverlay(EventShowTutorialOverlay& e) {
  if (m_context) {
    m_context->SetMessage(e.Message);
    m_context->SetCallback(e.Callback);
  }
  Raise(m_textOverlay);
}

// Each of the eleven events in Register has a signal point of its own here. A new event needs a
// line there, a handler and a point, or the graph has nothing to connect to.
void TutorialEventListener::Reflect(Zr::ClassBuilder<TutorialEventListener>& c) {
  using L = TutorialEventListener;
  c.Name("ZibbleRaiders.HSM.Tutorial.TutorialEventListener")
      .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Point<&L::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&L::m_textOverlay>("m_textOverlay", Points::StateSignalPoint, {"Text Overlay"})
      .Point<&L::m_showTextPrompt>("m_showTextPrompt", Points::StateSignalPoint, {"Show Text Prompt"})
      .Point<&L::m_hideTextPrompt>("m_hideTextPrompt", Points::StateSignalPoint, {"Hide Text Prompt"})
      .Point<&L::m_showVictoryScreen>("m_showVictoryScreen", Points::StateSignalPoint,
                                      {"Show Victory Screen"})
      .Point<&L::m_showSwipeGraphic>("m_showSwipeGraphic", Points::StateSignalPoint, {"Show Swipe Graphic"})
      .Point<&L::m_hideSwipeGraphic>("m_hideSwipeGraphic", Points::StateSignalPoint, {"Hide Swipe Graphic"})
      .Point<&L::m_showShootGraphic>("m_showShootGraphic", Points::StateSignalPoint, {"Show Shoot Graphic"})
      .Point<&L::m_hideShootGraphic>("m_hideShootGraphic", Points::StateSignalPoint, {"Hide Shoot Graphic"})
      .Point<&L::m_objectiveCompleted>("m_objectiveCompleted", Points::StateSignalPoint,
                                       {"Objective Completed"})
      .Point<&L::m_objectiveUpdated>("m_objectiveUpdated", Points::StateSignalPoint, {"Objective Updated"})
      .Point<&L::m_tutorialCompleted>("m_tutorialCompleted", Points::StateSignalPoint,
                                      {"Tutorial Completed"});
}

// --- start and end -------------------------------------------------------------------------------

void StartTutorial::OnStateEnter(::Kelvora::HSM::IEntryPoint*) {
  // The injected manager is tested on entry here, while EndTutorial tests it once at
  // initialization.
  if (!m_tutorialManager) throw Zr::Exception("Unable to resolve tutorial manager");
  m_tutorialManager->StartTutorial();
  // The state is left in the same call. If the tutorial is already running, the manager logs a
  // warning and returns, and the graph still moves on.
  Exit(m_exit);
}

void StartTutorial::Reflect(Zr::ClassBuilder<StartTutorial>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.StartTutorial")
      .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Point<&StartTutorial::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&StartTutorial::m_exit>("m_exit", Points::StateOutPoint, {"Exit"})
      .Inject<&StartTutorial::m_tutorialManager>("m_tutorialManager");
}

void EndTutorial::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  // Failing at initialization means OnStateEnter can use the manager without a test of its own.
  if (!m_tutorialManager) throw Zr::Exception("Unable to resolve tutorial manager");
}

void EndTutorial::OnStateEnter(::Kelvora::HSM::IEntryPoint*) {
  // Passing true marks the end as a skip: the manager reports "Skipped" unless completion is
  // already stored, and saves completion either way.
  m_tutorialManager->EndTutorial(true);
  Exit(m_exit);
}

void EndTutorial::Reflect(Zr::ClassBuilder<EndTutorial>& c) {
  c.Name("ZibbleRaiders.HSM.EndTutorial")
      .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Point<&EndTutorial::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&EndTutorial::m_exit>("m_exit", Points::StateOutPoint, {"Exit"})
      .Inject<&EndTutorial::m_tutorialManager>("m_tutorialManager");
}

// --- text views ----------------------------------------------------------------------------------

namespace {
// The byte length of the first `count` code points of UTF-8 text.
size_t PrefixBytes(const std::string& text, size_t count) {
  // Each round takes a lead byte and then its continuation bytes, which have the bit pattern
  // 10xxxxxx, so a character is never cut in half. In "né!" the é takes two bytes, so a count of 2
  // gives 3 bytes. A count beyond the end gives the whole length.
  size_t i = 0;
  for (size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}
// Counts the bytes that are not continuation bytes: "né!" has 4 bytes and gives 3.
size_t CodePoints(const std::string& text) {
  size_t n = 0;
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

// The text is taken by value because the routine goes on after the caller has returned and its
// string is gone. The element is held by reference and must outlive the routine.
Zr::Engine::Routine TutorialTextView::Reveal(Zr::Engine::UI::Text& element, std::string text,
                                             std::function<void()> done) {
  // The engine's text has no visible-character limit: the shown part is the text's first i
  // characters.
  const size_t length = CodePoints(text);
  // Both ends are included, so the element is blank first and complete last: 3 characters make 4
  // writes and 4 waits. Empty text still gets one write, which clears what was shown before.
  for (size_t i = 0; i <= length; ++i) {
    element.SetText(text.substr(0, PrefixBytes(text, i)));
    co_await Zr::Engine::WaitForSeconds{RevealStep};
  }
  // Runs after the wait that follows the full text; an empty function is allowed, and
  // OnStateEntered passes one.
  if (done) done();
}

void TutorialTextView::OnStateEntered(::Kelvora::HSM::IEntryPoint*) {
  // The flag keeps the handler from being added again when the view is entered twice without an
  // exit; one click would then run the callback twice.
  if (auto* ok = m_okButton.Get(); ok != nullptr && !m_okAttached) {
    ok->OnClick() += Zr::Delegate<void()>::Bind<&TutorialTextView::OnOk>(this);
    m_okAttached = true;
  }
  std::shared_ptr<ITutorialMessageContext> context;
  // The listener fills this context before it raises the signal, so the message read below belongs
  // to the event that opened the view.
  if (auto* provider = ContextProvider()) provider->TryGetContext(context);
  if (!context) throw Zr::Exception("Failed to get 'ITutorialMessageContext'");
  m_context = context;
  // The message is a key in the "Tutorial" table; without a localization service it is shown as it
  // stands.
  const std::string text = m_localization
                               ? m_localization->GetLocalizedString("Tutorial", m_context->Message())
                               : m_context->Message();
  // The sound plays for the whole reveal; our interface sounds end on their own.
  if (m_uiAudio && !m_revealSound.empty()) m_uiAudio->PlayUIAudioEvent(m_revealSound);
  if (auto* element = m_text.Get()) StartRoutine(Reveal(*element, text, nullptr));
}

// Takes back the click handler added on entry. The flag is cleared even when the button is already
// gone, so the next entry attaches again.
void TutorialTextView::OnStateExit(::Kelvora::HSM::IExitPoint*) {
  if (auto* ok = m_okButton.Get(); ok != nullptr && m_okAttached)
    ok->OnClick() -= Zr::Delegate<void()>::Bind<&TutorialTextView::OnOk>(this);
  m_okAttached = false;
}

// The callback is read from the shared context at the time of the click, so the latest event
// decides what runs. For a prompt it is empty and the click does nothing.
void TutorialTextView::OnOk() {
  if (m_context && m_context->Callback()) m_context->Callback()();
}

void TutorialTextView::Reflect(Zr::ClassBuilder<TutorialTextView>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.TutorialTextView")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&TutorialTextView::m_okButton>("m_okButton")
      .Field<&TutorialTextView::m_text>("m_text")
      .Field<&TutorialTextView::m_revealSound>("m_revealSound")
      .Inject<&TutorialTextView::m_localization>("m_localization")
      .Inject<&TutorialTextView::m_uiAudio>("m_uiAudio");
}

// Fields and injected services are bound in the registration of TutorialTextView, so this type
// adds just its name and constructor; the overlay below does the same.
void TutorialTextPrompt::Reflect(Zr::ClassBuilder<TutorialTextPrompt>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.TutorialTextPrompt").Base<TutorialTextView>().Constructor<>();
}

void TutorialTextOverlay::Reflect(Zr::ClassBuilder<TutorialTextOverlay>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.TutorialTextOverlay").Base<TutorialTextView>().Constructor<>();
}

void TutorialDragGraphic::Reflect(Zr::ClassBuilder<TutorialDragGraphic>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.TutorialDragGraphic")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Constructor<>();
}

// --- objective list ------------------------------------------------------------------------------

void TutorialObjectiveListItem::SetTutorialObjective(std::shared_ptr<ITutorialObjective> objective) {
  // The old objective is let go before the new one is taken, so a reused row does not react to
  // both. Passing null only detaches, which is how OnDestroy uses it.
  if (m_objective)
    m_objective->RemoveOnStateChanged(
        ITutorialObjective::StateChanged::Bind<&TutorialObjectiveListItem::OnStateChanged>(this));
  m_objective = std::move(objective);
  if (!m_objective) return;
  if (auto* text = m_text.Get()) text->SetText(m_objective->ObjectiveText());
  // The current state is applied directly, because the handler added next reports later changes
  // only.
  SetCompleted(m_objective->IsCompleted());
  m_objective->AddOnStateChanged(
      ITutorialObjective::StateChanged::Bind<&TutorialObjectiveListItem::OnStateChanged>(this));
  if (auto* style = m_styleElement.Get()) {
    style->EnableInClassList("objective:slideleft", false);
    style->EnableInClassList("objective:slideright", true);
  }
}

// The two looks are switched in opposite directions, so one shows while the other is hidden.
void TutorialObjectiveListItem::SetCompleted(bool completed) {
  if (auto* open = m_openLook.Get()) open->SetActive(!completed);
  if (auto* done = m_doneLook.Get()) done->SetActive(completed);
}

void TutorialObjectiveListItem::OnStateChanged(const std::string&, bool completed) {
  SetCompleted(completed);
}

// Swaps the style classes and leaves the object in place; TutorialObjectiveList::Swap destroys it
// after a pause for the slide.
void TutorialObjectiveListItem::Hide() {
  if (auto* style = m_styleElement.Get()) {
    style->EnableInClassList("objective:slideright", false);
    style->EnableInClassList("objective:slideleft", true);
  }
}

// The objective is shared and can outlive the row, so the row has to detach or a later change
// would call a destroyed object.
void TutorialObjectiveListItem::OnDestroy() { SetTutorialObjective(nullptr); }

void TutorialObjectiveListItem::Reflect(Zr::ClassBuilder<TutorialObjectiveListItem>& c) {
  c.Name("ZibbleRaiders.Tutorial.TutorialObjectiveListItem")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&TutorialObjectiveListItem::m_openLook>("m_openLook")
      .Field<&TutorialObjectiveListItem::m_doneLook>("m_doneLook")
      .Field<&TutorialObjectiveListItem::m_text>("m_text")
      .Field<&TutorialObjectiveListItem::m_styleElement>("m_styleElement");
}

void TutorialObjectiveList::Awake() {
  // The authored placeholders go.
  if (auto* root = m_root.Get()) {
    // The children are collected before any is destroyed, so removals cannot shift the indices of
    // the loop.
    std::vector<Zr::Engine::GameObject*> children;
    for (size_t i = 0; i < root->GetTransform().ChildCount(); ++i)
      children.push_back(&root->GetTransform().GetChild(i).GetGameObject());
    for (auto* child : children) GetWorld().Destroy(*child);
  }
}

void TutorialObjectiveList::OnStateEntered(::Kelvora::HSM::IEntryPoint*) {
  // A swap still in progress is stopped first; two at once would both change m_items and mix their
  // rows.
  if (m_swap.IsValid()) StopRoutine(m_swap);
  m_swap = StartRoutine(Swap());
}

// Slides the old rows out, removes them, then adds the new ones one at a time. With three old rows
// the removal comes after 3 × 0.03 + 0.5 = 0.59 seconds of waiting; an empty list skips straight
// to the new rows.
Zr::Engine::Routine TutorialObjectiveList::Swap() {
  if (!m_items.empty()) {
    for (const auto& ref : m_items) {
      if (auto* item = ref.Get()) item->Hide();
      co_await Zr::Engine::WaitForSeconds{0.03f};
    }
    co_await Zr::Engine::WaitForSeconds{0.5f};
    for (const auto& ref : m_items)
      if (auto* item = ref.Get()) GetWorld().Destroy(item->GetGameObject());
    // The list is cleared only once the rows are destroyed. If the swap is stopped while they
    // slide out, the next swap still finds them here and removes them.
    m_items.clear();
  }
  if (!m_tutorialManager) co_return;
  // Read after the old rows are gone, so a change made during the slide is picked up. The local
  // copy keeps the loop below valid if the manager replaces its list during one of the waits.
  const Objectives objectives = m_tutorialManager->GetObjectives();
  TutorialObjectiveListItem* itemTemplate = m_itemTemplate.Get();
  Zr::Engine::GameObject* root = m_root.Get();
  if (itemTemplate == nullptr || root == nullptr) co_return;
  for (const auto& objective : objectives) {
    // The injected engine makes the copy when there is one; otherwise the world does. Both place
    // it under the root.
    Zr::Engine::GameObject& clone =
        m_engine ? m_engine->Instantiate(itemTemplate->GetGameObject(), &root->GetTransform())
                 : GetWorld().Instantiate(itemTemplate->GetGameObject(), &root->GetTransform());
    clone.SetActive(true);
    auto* item = clone.GetComponent<TutorialObjectiveListItem>();
    item->SetTutorialObjective(objective);
    // Stored before the wait, so a swap stopped at that point leaves each row it created in
    // m_items for the next one to clear.
    m_items.emplace_back(*item);
    co_await Zr::Engine::WaitForSeconds{0.03f};
  }
}

void TutorialObjectiveList::Reflect(Zr::ClassBuilder<TutorialObjectiveList>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.TutorialObjectiveList")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&TutorialObjectiveList::m_root>("m_root")
      .Field<&TutorialObjectiveList::m_itemTemplate>("m_itemTemplate")
      .Inject<&TutorialObjectiveList::m_tutorialManager>("m_tutorialManager")
      .Inject<&TutorialObjectiveList::m_engine>("m_engine");
}

}  // namespace ZibbleRaiders::Tutorial
