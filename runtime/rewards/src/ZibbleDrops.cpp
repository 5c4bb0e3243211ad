/*
 * Runs the box drops: states that check for a key, prepare the practice box, wait for the next
 * daily drop and offer a gift, then the screen that opens the box and a popup with the time left.
 * The states pass a deal or a reward on through a shared context before they exit. The screen is a
 * chain of routines: the box moves in and arms the tap, OpenDrop starts the opening, the opening's
 * callbacks raise the glow and move the box out, and the end of that move fires the button binder.
 * Hiding and showing the full-screen button is what keeps these steps in order.
 */
#include "ZibbleRaiders/UI/Rewards/ZibbleDrops.h"

#include <algorithm>

#include <fmt/format.h>

#include "Engine/Input.h"
#include "Engine/Localization.h"
#include "Engine/Material.h"
#include "Engine/Renderer.h"
#include "Engine/World.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ItemIdUtility.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::HSM::ZibbleDrops {

void CheckZibbleDropAvailable::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_context = FindContext<Store::IPurchasingContext>();
  if (!m_context) throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
}

void CheckZibbleDropAvailable::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  // A missing item service is treated like having no keys. It must be tested first, as the key
  // count dereferences it.
  if (!m_itemService || Extensions::GetZibbleDropKeys(*m_itemService) <= 0) {
    Exit(m_false);
    return;
  }
  // A key without the box deal on offer opens nothing: the flow goes on as without a key.
  std::shared_ptr<Items::Client::Engine::IShopDeal> deal;
  if (!m_itemService->TryGetDeal(BoxDealId, deal) || !deal) {
    Zr::LogError(std::string("Could not get deal: \"") + BoxDealId + "\"!");
    Exit(m_false);
    return;
  }
  // Set before the exit, so that the state behind the true exit finds one box at the "default"
  // price in the context.
  m_context->SetPurchasingData(deal, "default", false, 1, {});
  Exit(m_true);
}

void CheckZibbleDropAvailable::Reflect(Zr::ClassBuilder<CheckZibbleDropAvailable>& c) {
  namespace Points = Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.ZibbleDrops.CheckZibbleDropAvailable")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&CheckZibbleDropAvailable::m_itemService>("m_itemService")
      .Point<&CheckZibbleDropAvailable::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckZibbleDropAvailable::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckZibbleDropAvailable::m_false>("m_false", Points::StateOutPoint, {"False"});
}

// --- the practice match's box ------------------------------------------------------------------------

void PreparePracticeZibbleDrop::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_context = FindContext<Rewards::IRewardContext>();
  if (!m_context) throw Zr::AssertionFailedException("Unable to retrieve IRewardContext");
}

void PreparePracticeZibbleDrop::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  // Cleared first, so that rewards left from an earlier screen are not shown beside the medals.
  // Without an item service the context stays empty, and the state still exits as done.
  m_context->Clear();
  if (m_itemService) {
    using Items::ItemImplementers::RewardWheelImplementer;
    // The owned instance carries the balance as its quantity, which the reward screen names.
    Items::Client::Engine::IItemPtr medals;
    // If the player owns no instance, the item from GetItem takes its place, so an entry is added
    // either way.
    if (!m_itemService->TryGetInventoryItem<RewardWheelImplementer>(ItemIdUtility::MayhemMedalId, medals) ||
        !medals)
      medals = m_itemService->GetItem<RewardWheelImplementer>(ItemIdUtility::MayhemMedalId);
    // The amount is the whole quantity held, not a gain: a player with 40 medals gets an entry of
    // 40.
    m_context->AddReward({medals,
                          Extensions::GetItemQuantityOrZero(*m_itemService, ItemIdUtility::MayhemMedalId),
                          std::nullopt});
  }
  Exit(m_done);
}

void PreparePracticeZibbleDrop::Reflect(Zr::ClassBuilder<PreparePracticeZibbleDrop>& c) {
  namespace Points = Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.ZibbleDrops.PreparePracticeZibbleDrop")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&PreparePracticeZibbleDrop::m_itemService>("m_itemService")
      .Point<&PreparePracticeZibbleDrop::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&PreparePracticeZibbleDrop::m_done>("m_done", Points::StateOutPoint, {"Done"});
}

// --- the wait for the next daily drop ------------------------------------------------------------------

WaitForNextDrop::~WaitForNextDrop() {
  // Turned off first, so that an inventory update arriving during the teardown is ignored. The
  // routine must be stopped too, because Wait uses this object's members.
  m_active = false;
  Subscribe(false);
  StopWaiting();
}

void WaitForNextDrop::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_routineRunner = FindContext<Kelvora::HSM::Context::IHSMRoutineRunner>();
  if (!m_routineRunner)
    throw Zr::AssertionFailedException("Missing IHSMRoutineRunner context in HSM hierarchy");
}

// Subscribes before reading the time, so that an update after the read is not missed. ReadDropTime
// undoes this itself when it fails.
void WaitForNextDrop::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  m_active = true;
  Subscribe(true);
  // On false the state has already left through m_stop, so no routine may be started.
  if (!ReadDropTime()) return;
  // Ends a wait left from an earlier entry, as two running routines could both take the drop exit.
  StopWaiting();
  m_routine = m_routineRunner->StartRoutine(Wait());
}

void WaitForNextDrop::OnStateExit(Kelvora::HSM::IExitPoint*) {
  m_active = false;
  Subscribe(false);
  StopWaiting();
}

// Stores the drop time in m_nextDropTime, and also handles its absence: if no time is known it
// shuts the state down and leaves through m_stop. Callers must do nothing more after false.
bool WaitForNextDrop::ReadDropTime() {
  bool known = false;
  try {
    known = m_itemService && m_itemService->TryGetNextDropTime(DropName, m_nextDropTime);
  } catch (const Zr::InvalidOperationException&) {
    // The inventory has not arrived: no drop time is known yet.
  }
  if (known) return true;
  Zr::LogError(std::string("Failed to get next drop time for ") + DropName);
  // The state is shut down before Exit, so nothing of it still runs when the next state begins.
  // The same calls in OnStateExit then have no effect.
  m_active = false;
  Subscribe(false);
  StopWaiting();
  Exit(m_stop);
  return false;
}

// Only the member is refreshed. The running Wait compares against it on its next pass, so a moved
// drop time needs no restart.
void WaitForNextDrop::OnInventoryUpdated() {
  if (m_active) ReadDropTime();
}

// Looks at the clock once a second instead of sleeping for the whole span, so it follows a drop
// time that changes meanwhile: if the time moves ten minutes later, the loop simply goes on.
// Without a time service the loop ends at once.
Zr::Engine::Routine WaitForNextDrop::Wait() {
  // Server time: the device clock may be set to anything.
  while (m_time &&
         m_nextDropTime > std::chrono::time_point_cast<std::chrono::microseconds>(m_time->TimeNow()))
    co_await Zr::Engine::WaitForSeconds{1.f};
  CrashCloud::CrashCloudCrashReporter::Log("WaitForNextDrop: Drop time reached");
  co_await Zr::Engine::WaitForSeconds{1.f};
  // Cleared before Exit because this routine is still running. Otherwise StopWaiting, called from
  // OnStateExit, would try to stop the very routine it was called from.
  m_routine = {};
  // The state may have ended during the last pause, and a second exit must not follow.
  if (!m_active) co_return;
  m_active = false;
  Subscribe(false);
  Exit(m_drop);
}

void WaitForNextDrop::Subscribe(bool subscribe) {
  // m_subscribed makes repeated calls harmless, which the destructor, the exit and ReadDropTime
  // rely on. Without an item service the flag stays as it was.
  if (!m_itemService || subscribe == m_subscribed) return;
  m_subscribed = subscribe;
  const auto handler =
      Items::Client::Engine::InventoryChangedHandler::Bind<&WaitForNextDrop::OnInventoryUpdated>(this);
  if (subscribe)
    m_itemService->SubscribeInventoryUpdated(handler);
  else
    m_itemService->UnsubscribeInventoryUpdated(handler);
}

void WaitForNextDrop::StopWaiting() {
  if (!m_routine.IsValid() || !m_routineRunner) return;
  // The runner may be gone before this state when its block is torn down.
  auto* object = dynamic_cast<Zr::Engine::Object*>(m_routineRunner.get());
  // A runner that is not an engine object has no alive state to ask for, so it is told to stop the
  // routine directly. The handle is dropped in each case.
  if (!object || object->IsAlive()) m_routineRunner->StopRoutine(m_routine);
  m_routine = {};
}

void WaitForNextDrop::Reflect(Zr::ClassBuilder<WaitForNextDrop>& c) {
  namespace Points = Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.ZibbleDrops.WaitForNextDrop")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&WaitForNextDrop::m_itemService>("m_itemService")
      .Inject<&WaitForNextDrop::m_time>("m_time")
      .Point<&WaitForNextDrop::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&WaitForNextDrop::m_drop>("m_drop", Points::StateOutPoint, {"Drop"})
      .Point<&WaitForNextDrop::m_stop>("m_stop", Points::StateOutPoint, {"Stop"});
}

// --- the gift popup -----------------------------------------------------------------------------------

void GiftPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                   const std::string&) {
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_purchasingContext) || !m_purchasingContext)
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
}

// The deal must pass every test to stay in m_deal: an id is set, the service has the deal, it is
// available now and the player meets its requirements. Otherwise m_deal is null and the popup
// leaves through "Exit".
void GiftPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  m_deal.reset();
  if (m_dealId.empty()) {
    OnExitState("Exit");
    return;
  }
  if (!m_itemService || !m_itemService->TryGetDeal(m_dealId, m_deal) || !m_deal) {
    // A gift the server does not offer is nothing to give, not a reason to end the session.
    Zr::LogError("Could not get deal for deal \"" + m_dealId + "\"!");
    m_deal.reset();
    OnExitState("Exit");
    return;
  }
  // Without a time service availability cannot be judged, and the gift counts as not available.
  const bool available =
      m_time && Utils::Extensions::ExtensionMethods::IsAvailable(
                    *m_deal, std::chrono::time_point_cast<std::chrono::microseconds>(m_time->TimeNow()));
  if (!available || !Utils::Extensions::ExtensionMethods::MeetsRequirements(*m_deal, *m_itemService)) {
    // Dropped before the exit, so that a click that still arrives finds no deal in
    // OnButtonClicked.
    m_deal.reset();
    OnExitState("Exit");
    return;
  }
  if (auto* text = m_nameText.Get())
    text->SetText(m_localization ? m_localization->GetLocalizedString("General", m_deal->Name())
                                 : m_deal->Name());
}

// Only records the gift as the pending purchase, one piece at the "default" price. It neither buys
// it nor leaves the state.
void GiftPopup::OnButtonClicked() {
  if (m_deal) m_purchasingContext->SetPurchasingData(m_deal, "default", false, 1, {});
}

void GiftPopup::OnStateExit(Kelvora::HSM::IExitPoint*) { m_deal.reset(); }

void GiftPopup::Reflect(Zr::ClassBuilder<GiftPopup>& c) {
  c.Name("ZibbleRaiders.HSM.GiftPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&GiftPopup::m_dealId>("m_dealId")
      .Field<&GiftPopup::m_nameText>("m_nameText")
      .Inject<&GiftPopup::m_itemService>("m_itemService")
      .Inject<&GiftPopup::m_time>("m_time")
      .Inject<&GiftPopup::m_localization>("m_localization")
      .Method<&GiftPopup::OnButtonClicked>("OnButtonClicked");
}

}  // namespace ZibbleRaiders::HSM::ZibbleDrops

namespace ZibbleRaiders::UI::ZibbleDrops {

void ZibbleDropScreen::SetShown(const Zr::Engine::Ref<Zr::Engine::GameObject>& object, bool shown) {
  if (auto* o = object.Get()) o->SetActive(shown);
}

// The rest position is taken once, before the box is first moved. Read again after an opening, it
// would include MoveOffset, and the box would drift further with each showing.
void ZibbleDropScreen::OnEnable() {
  if (auto* box = m_box.Get(); box && !m_restKnown) {
    m_restPosition = box->AnchoredPosition();
    m_restKnown = true;
  }
  ReActivate();
}

// Sets up the rendered box and finds its glow material. Each early return leaves m_case and
// m_glowMaterial unset, and the screen then falls back to the timed opening and the glow image.
void ZibbleDropScreen::Start() {
  auto* image = m_renderSceneImage.Get();
  if (!image) return;
  m_caseScene = image->CreateDynamicRenderScene();
  if (!m_caseScene) return;
  m_caseScene->SetHighPriority();
  m_caseScene->StartRendering();
  auto* scene = m_caseScene->SceneObject();
  if (!scene) return;
  m_case = scene->GetComponentInChildren<UI::UIRenderScene_Case>(true);
  for (auto* renderer : scene->GetComponentsInChildren<Zr::Engine::Renderer>(true)) {
    for (auto& material : renderer->SharedMaterials())
      if (material && material->Name().find(GlowMaterialName) != std::string::npos) {
        m_glowMaterial = material;
        break;
      }
    // The inner break leaves only the material loop, so this one ends the search at the first
    // match.
    if (m_glowMaterial) break;
  }
  // Brings the material just found to zero, since SetGlow calls made before this point could not
  // reach it.
  SetGlow(0.f);
}

// Puts the screen back to a closed box and moves it in. The button and its text stay hidden until
// that move ends, so the box cannot be opened on its way.
void ZibbleDropScreen::ReActivate() {
  const std::int32_t drops = m_itemService ? Extensions::GetAvailableZibbleDrops(*m_itemService) : 0;
  // Shows at least one: 0 and 1 both give "x1", 3 gives "x3".
  if (auto* text = m_dropCountText.Get()) text->SetText(fmt::format("x{0}", drops < 2 ? 1 : drops));
  SetShown(m_rays, true);
  SetShown(m_lid, true);
  SetShown(m_tapToOpenText, false);
  SetShown(m_fullScreenButton, false);
  // A fade still running would overwrite the zero set below on its next frame.
  if (m_glowRoutine.IsValid()) StopRoutine(m_glowRoutine);
  m_glowRoutine = {};
  SetGlow(0.f);
  StartRoutine(PlayMoveAnimation(false));
}

void ZibbleDropScreen::OpenDrop() {
  // A second tap while the box opens opens nothing more.
  if (!Ready()) return;
  SetShown(m_tapToOpenText, false);
  // This makes Ready false, and so blocks further taps until PlayMoveAnimation shows the button
  // again.
  SetShown(m_fullScreenButton, false);
  // The finished callback is passed before the started one. Swapped, the box would move out as it
  // begins to open.
  if (auto* box = m_case.Get())
    StartRoutine(box->PlayOpenAnimation([this] { OnOpeningFinished(); }, [this] { OnOpeningStarted(); }));
  else
    StartRoutine(PlayOpenAnimation());
}

// The button's active state doubles as the screen's ready flag. Without a button the screen is
// never ready and OpenDrop does nothing.
bool ZibbleDropScreen::Ready() const {
  const auto* button = m_fullScreenButton.Get();
  return button && button->ActiveSelf();
}

// Stands in for the box's own animation when there is no m_case, and keeps its order: started, a
// fixed wait, lid off, finished.
Zr::Engine::Routine ZibbleDropScreen::PlayOpenAnimation() {
  OnOpeningStarted();
  co_await Zr::Engine::WaitForSeconds{OpenSeconds};
  SetShown(m_lid, false);
  OnOpeningFinished();
}

void ZibbleDropScreen::OnOpeningStarted() { FadeInGlow(1.f); }
void ZibbleDropScreen::OnOpeningFinished() { StartRoutine(PlayMoveAnimation(true)); }

// Forward moves the box from rest out by MoveOffset, otherwise it comes from there back to rest.
// Only after the way in can the box be tapped.
Zr::Engine::Routine ZibbleDropScreen::PlayMoveAnimation(bool forward) {
  const glm::vec2 from = forward ? m_restPosition : m_restPosition + MoveOffset;
  const glm::vec2 to = forward ? m_restPosition + MoveOffset : m_restPosition;
  float t = 0.f;
  // Placed at the start before the first wait, so the box is not seen for a frame where the last
  // move left it.
  if (auto* box = m_box.Get()) box->SetAnchoredPosition(from);
  while (t < MoveSeconds) {
    co_await Zr::Engine::NextFrame{};
    // Capped at MoveSeconds, so the last step has k = 1 and lands exactly on the target however
    // long the frame was.
    t = std::min(MoveSeconds, t + GetWorld().Time().DeltaTime);
    const float k = t / MoveSeconds;
    // Eased, so the box settles rather than stops.
    const float eased = forward ? k * k : 1.f - (1.f - k) * (1.f - k);
    if (auto* box = m_box.Get()) box->SetAnchoredPosition(from + (to - from) * eased);
  }
  if (!forward) {
    SetShown(m_fullScreenButton, true);
    SetShown(m_tapToOpenText, true);
    co_return;
  }
  SetShown(m_rays, false);
  // Reports the opened box only once it has moved out. What follows closes it again, ready for the
  // next ReActivate.
  if (auto* binder = m_buttonBinder.Get()) binder->OnButtonClickedEvent();
  SetShown(m_lid, true);
  if (auto* box = m_case.Get()) box->PlayCloseAnimation();
  FadeOutGlow(1.f);
}

void ZibbleDropScreen::FadeInGlow(float duration) {
  // Only one fade may run, as two would write different values to the glow each frame.
  if (m_glowRoutine.IsValid()) StopRoutine(m_glowRoutine);
  m_glowRoutine = StartRoutine(FadeGlow(0.f, 1.f, duration));
}

void ZibbleDropScreen::FadeOutGlow(float duration) {
  if (m_glowRoutine.IsValid()) StopRoutine(m_glowRoutine);
  m_glowRoutine = StartRoutine(FadeGlow(1.f, 0.f, duration));
}

Zr::Engine::Routine ZibbleDropScreen::FadeGlow(float start, float end, float duration) {
  co_await Zr::Engine::WaitForSeconds{0.2f};
  float elapsed = 0.f;
  while (elapsed < duration) {
    SetGlow(start + (end - start) * std::clamp(duration > 0.f ? elapsed / duration : 1.f, 0.f, 1.f));
    co_await Zr::Engine::NextFrame{};
    elapsed += GetWorld().Time().DeltaTime;
  }
  // The loop stops before it writes the full value, so the end is set here exactly.
  SetGlow(end);
}

// Writes the same value to the material and to the image's alpha, so either can be missing and
// GlowMultiplier can read whichever exists.
void ZibbleDropScreen::SetGlow(float value) {
  if (m_glowMaterial) m_glowMaterial->SetFloat(GlowProperty, value);
  if (auto* glow = m_glow.Get()) {
    auto colour = glow->Color();
    colour.a = value;
    glow->SetColor(colour);
  }
}

float ZibbleDropScreen::GlowMultiplier() const {
  if (m_glowMaterial) return m_glowMaterial->GetFloat(GlowProperty);
  const auto* glow = m_glow.Get();
  return glow ? glow->Color().a : 0.f;
}

void ZibbleDropScreen::Reflect(Zr::ClassBuilder<ZibbleDropScreen>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleDrops.ZibbleDropScreen")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ZibbleDropScreen::m_buttonBinder>("m_buttonBinder")
      .Field<&ZibbleDropScreen::m_tapToOpenText>("m_tapToOpenText")
      .Field<&ZibbleDropScreen::m_dropCountText>("m_dropCountText")
      .Field<&ZibbleDropScreen::m_rays>("m_rays")
      .Field<&ZibbleDropScreen::m_fullScreenButton>("m_fullScreenButton")
      .Field<&ZibbleDropScreen::m_box>("m_box")
      .Field<&ZibbleDropScreen::m_lid>("m_lid")
      .Field<&ZibbleDropScreen::m_glow>("m_glow")
      .Field<&ZibbleDropScreen::m_renderSceneImage>("m_renderSceneImage")
      .Inject<&ZibbleDropScreen::m_itemService>("m_itemService")
      .Method<&ZibbleDropScreen::OpenDrop>("OpenDrop")
      .Method<&ZibbleDropScreen::ReActivate>("ReActivate")
      .Method<&ZibbleDropScreen::FadeInGlow>("FadeInGlow")
      .Method<&ZibbleDropScreen::FadeOutGlow>("FadeOutGlow");
}

// --- the next daily drop ----------------------------------------------------------------------------

void InfoPopup::Show() { GetGameObject().SetActive(true); }
void InfoPopup::Hide() { GetGameObject().SetActive(false); }

// Starts each showing afresh, as counts left from the last one would let the opening press hide
// the popup. The time text is also worked out here.
void InfoPopup::OnEnable() {
  m_framesShown = 0;
  m_hideNextFrame = false;
  Refresh();
}

void InfoPopup::OnDisable() {
  // Removed on hiding, so that Update can add the class again at the next showing.
  if (auto* container = m_container.Get()) container->EnableInClassList(AppearClass, false);
}

void InfoPopup::Refresh() {
  // No daily drop time gives an empty time, not a failure.
  const std::string left = m_utility ? m_utility->GetNextDropTimeText("daily") : std::string();
  if (auto* text = m_text.Get())
    text->SetText(m_localization ? m_localization->GetLocalizedString("General", m_textEntry, {left}) : left);
}

// The first frame only counts. From the second on the appear class is set and a press is noticed,
// but the popup hides one frame later: a press in frame 5 hides it in frame 6.
void InfoPopup::Update() {
  if (m_hideNextFrame) {
    Hide();
    return;
  }
  // Equal to 2, not at least 2, so the class is added once per showing, when the popup has already
  // been up for a frame.
  if (++m_framesShown == 2)
    if (auto* container = m_container.Get()) container->EnableInClassList(AppearClass, true);
  // The press that showed the popup is not one that hides it.
  if (m_framesShown < 2 || !m_input) return;
  for (const auto& e : m_input->PointerEvents())
    if (e.Type == Zr::Engine::Input::PointerEvent::Kind::Down) m_hideNextFrame = true;
}

// A press on the popup itself hides it at once, without the one-frame delay that Update uses.
void InfoPopup::OnPointerDown(Zr::Engine::UI::PointerEventData&) { Hide(); }

void InfoPopup::Reflect(Zr::ClassBuilder<InfoPopup>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleDrops.InfoPopup")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&InfoPopup::m_container>("m_container")
      .Field<&InfoPopup::m_text>("m_text")
      .Field<&InfoPopup::m_textEntry>("m_textEntry")
      .Inject<&InfoPopup::m_utility>("m_utility")
      .Inject<&InfoPopup::m_localization>("m_localization")
      .Inject<&InfoPopup::m_input>("m_input")
      .Method<&InfoPopup::Show>("Show")
      .Method<&InfoPopup::Hide>("Hide");
}

}  // namespace ZibbleRaiders::UI::ZibbleDrops
