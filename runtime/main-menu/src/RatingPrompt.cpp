/*
 * Decides when to ask players how they like the game and when to follow up with a store review.
 * CheckSentiment opens the way to the question once enough time has passed since the last answer,
 * and SentimentPopup stores the answer, its date and a flag that permits the rating prompt.
 * CheckStarRatingPrompt later reads all three and asks the platform's review handler,
 * StarRatingPromptPopup uses up the flag, and StoreReview shows the review. The steps share no
 * objects for this: what passes between them lies in the preferences, so it also carries over
 * between sessions.
 */
#include "ZibbleRaiders/UI/MainMenu/RatingPrompt.h"

#include <Engine/DeviceInfo.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>
#include <ZibbleRaiders/Utils/DateTimeSerialization.h>
#include <ZibbleRaiders/Utils/JsonHelper.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>

namespace ZibbleRaiders {

namespace {
std::chrono::system_clock::time_point DeviceNow(const std::shared_ptr<Zr::Engine::IDeviceInfo>& device) {
  return device ? device->Now() : std::chrono::system_clock::now();
}
// Seconds from the last answer to now; negative when the clock was set back.
std::int64_t SecondsSinceShown(std::chrono::system_clock::time_point now) {
  // The current time is cut down to whole seconds to match the stored date, so the count has no
  // fraction. The state is loaded anew on each call, so an answer given a moment ago already
  // counts.
  const auto since = std::chrono::floor<std::chrono::seconds>(now) - SentimentState::Load().LastShownDate();
  return since.count();
}
}  // namespace

std::chrono::sys_seconds SentimentState::LastShownDate() const {
  return DateTimeSerialization::StringToDate(lastShownDateStr);
}

bool SentimentState::ShouldShow(Clock::time_point now) {
  // A gap exactly as long as the interval is enough. After the clock was set back the gap is
  // negative and fails a positive interval, so the question waits until the clock catches up.
  return SecondsSinceShown(now) >= ShowIntervalSeconds;
}

SentimentState SentimentState::Load() {
  const std::string text = Utils::PreferencesHelper::GetString(SentimentDataPrefName, "");
  // Nothing stored, text that yields no state and text that throws all end in a blank state, so
  // callers need no error path. Only the exception is logged.
  if (text.empty()) return {};
  try {
    if (auto state = Utils::JsonHelper::Deserialize<SentimentState>(text)) return *state;
  } catch (const std::exception& e) {
    Zr::LogError(std::string("Failed to deserialize sentiment data: ") + e.what());
  }
  return {};
}

void SentimentState::MarkShownDate(Clock::time_point now) {
  // Builds a fresh state instead of loading the old one, so a stored value that cannot be read is
  // simply replaced.
  Save(SentimentState{DateTimeSerialization::DateToString(now)});
}

void SentimentState::Save(const SentimentState& state) {
  Utils::PreferencesHelper::SetString(SentimentDataPrefName, Utils::JsonHelper::Serialize(state));
  // Saves at once instead of leaving the new date pending, so that the wait still holds if the app
  // is closed right after the answer.
  Zr::GetPreferences().Save();
}

void SentimentState::Reflect(Zr::ClassBuilder<SentimentState>& c) {
  c.Name("ZibbleRaiders.SentimentState")
      .Constructor<>()
      .Field<&SentimentState::lastShownDateStr>("lastShownDateStr");
}

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::HSM::StarRatingPrompt {

std::shared_ptr<IReviewHandler> StoreReviewContext::ReviewHandler() {
  // A missing platform and a platform without a handler are treated alike: a warning and a null
  // result. Callers must check for null, and both routines below leave their state when they get
  // it.
  auto handler = m_platform ? m_platform->Handler : nullptr;
  if (!handler)
    Zr::LogWarning(
        "ReviewHandler of StoreReviewContext is null! Has it been implemented for the current platform?");
  return handler;
}

::Kelvora::HSM::ProvidedContextList StoreReviewContext::ProvidedContext() {
  // Published under the interface type and not the concrete class, since the states that need it
  // ask their provider for IStoreReviewContext.
  return {{Zr::TypeOf<IStoreReviewContext>(), ::Kelvora::HSM::ContextOf<IStoreReviewContext>(this)}};
}

void StoreReviewContext::Reflect(Zr::ClassBuilder<StoreReviewContext>& c) {
  c.Name("ZibbleRaiders.HSM.StarRatingPrompt.StoreReviewContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<IStoreReviewContext>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Base<::Kelvora::HSM::IHSMContextBinding>()
      .Inject<&StoreReviewContext::m_platform>("m_platform");
}

// The flag is cleared on entering and not on an answer, so closing the app with the popup open
// still counts as having been asked.
void StarRatingPromptPopup::OnStateEntered(::Kelvora::HSM::IEntryPoint*) {
  // Once per positive answer.
  Utils::PreferencesHelper::SetBool(CanShowKey, false);
  Zr::GetPreferences().Save();
}

void StarRatingPromptPopup::Reflect(Zr::ClassBuilder<StarRatingPromptPopup>& c) {
  c.Name("ZibbleRaiders.HSM.StarRatingPrompt.StarRatingPromptPopup")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Constructor<>();
}

void CheckStarRatingPrompt::OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                               const std::string&) {
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(m_context);
  // Check uses m_context without testing it, so a missing provider or context has to be reported
  // here.
  Zr::Assert(m_context != nullptr, "Unable to retrieve IStoreReviewContext");
}

void CheckStarRatingPrompt::OnStateEntered(::Kelvora::HSM::IEntryPoint*) { StartRoutine(Check()); }

Zr::Engine::Routine CheckStarRatingPrompt::Check() {
  // All three must hold: the flag is unspent, the last answer was "Positive", and the delay since
  // that answer has passed. The date comes last, so the stored state is parsed only when the two
  // simple reads have succeeded.
  const bool allowed =
      Utils::PreferencesHelper::GetBool(StarRatingPromptPopup::CanShowKey, false) &&
      Utils::PreferencesHelper::GetString("Sentiment", "") == "Positive" &&
      SecondsSinceShown(DeviceNow(m_device)) >= StarRatingPromptPopup::ShowAfterSentimentDelaySeconds;
  // The handler is asked for only when the prompt is allowed. Otherwise its warning would be
  // logged on platforms without one even when no prompt was due.
  auto handler = allowed ? m_context->ReviewHandler() : nullptr;
  if (!handler) {
    OnExitState("False");
    co_return;
  }
  // The handler decides which callback leaves the state, so nothing follows the await. The local
  // shared pointer sits in the coroutine frame and keeps the handler alive while it is suspended.
  // The callbacks capture this, so the state must outlive the check.
  co_await handler->CheckStoreReview([this] { OnExitState("True"); }, [this] { OnExitState("False"); });
}

void CheckStarRatingPrompt::Reflect(Zr::ClassBuilder<CheckStarRatingPrompt>& c) {
  c.Name("ZibbleRaiders.HSM.StarRatingPrompt.CheckStarRatingPrompt")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Inject<&CheckStarRatingPrompt::m_device>("m_device");
}

void StoreReview::OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                     const std::string&) {
  if (auto* provider = binding.ContextProvider()) provider->TryGetContext(m_context);
  Zr::Assert(m_context != nullptr, "Unable to retrieve IStoreReviewContext");
}

void StoreReview::OnStateEntered(::Kelvora::HSM::IEntryPoint*) { StartRoutine(Show()); }

Zr::Engine::Routine StoreReview::Show() {
  auto handler = m_context->ReviewHandler();
  // Having no handler leaves through "Exit", just as a completed review does; "Error" is kept for
  // a failure the handler reports.
  if (!handler) {
    OnExitState("Exit");
    co_return;
  }
  co_await handler->ShowStoreReview([this] { OnExitState("Exit"); }, [this] { OnExitState("Error"); });
}

void StoreReview::Reflect(Zr::ClassBuilder<StoreReview>& c) {
  c.Name("ZibbleRaiders.HSM.StarRatingPrompt.StoreReview")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Constructor<>();
}

}  // namespace ZibbleRaiders::HSM::StarRatingPrompt

namespace ZibbleRaiders::HSM {

void CheckSentiment::OnStateEnter(::Kelvora::HSM::IEntryPoint*) {
  // Decides and leaves in the same call, with no routine and no waiting: m_true leads on when the
  // question is due, m_false when it is not.
  Exit(SentimentState::ShouldShow(DeviceNow(m_device)) ? m_true : m_false);
}

void CheckSentiment::Reflect(Zr::ClassBuilder<CheckSentiment>& c) {
  namespace Points = ::Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.CheckSentiment")
      .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Inject<&CheckSentiment::m_device>("m_device")
      .Point<&CheckSentiment::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckSentiment::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckSentiment::m_false>("m_false", Points::StateOutPoint, {"False"});
}

void SentimentPopup::Awake() {
  using D = Zr::Delegate<void()>;
  if (m_positiveButton.Alive()) m_positiveButton->OnClick() += D::Bind<&SentimentPopup::OnPositive>(this);
  if (m_negativeButton.Alive()) m_negativeButton->OnClick() += D::Bind<&SentimentPopup::OnNegative>(this);
  if (m_closeButton.Alive()) m_closeButton->OnClick() += D::Bind<&SentimentPopup::OnClose>(this);
}

void SentimentPopup::Result(Sentiment sentiment) {
  if (m_analyticsManager) m_analyticsManager->PlayerSentiment(sentiment);
  // The answer is stored as text, and CheckStarRatingPrompt compares that text with "Positive".
  Utils::PreferencesHelper::SetString("Sentiment",
                                      Kelvora::Engine::AnalyticsEvents::Abstractions::ToString(sentiment));
  // Set for every sentiment, not just a good one. The stored text is what holds the rating prompt
  // back after other answers.
  Utils::PreferencesHelper::SetBool(StarRatingPrompt::StarRatingPromptPopup::CanShowKey, true);
  // Comes last because it ends in a save of the preferences, which then follows the two writes
  // above as well. The date restarts both waits: the one before the next question and the
  // shorter-lived one before the rating prompt.
  SentimentState::MarkShownDate(DeviceNow(m_device));
}

void SentimentPopup::Reflect(Zr::ClassBuilder<SentimentPopup>& c) {
  c.Name("ZibbleRaiders.HSM.SentimentPopup")
      .Base<::Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<::Kelvora::DependencyInjection::IInject>()
      .Field<&SentimentPopup::m_positiveButton>("m_positiveButton")
      .Field<&SentimentPopup::m_negativeButton>("m_negativeButton")
      .Field<&SentimentPopup::m_closeButton>("m_closeButton")
      .Inject<&SentimentPopup::m_analyticsManager>("m_analyticsManager")
      .Inject<&SentimentPopup::m_device>("m_device");
}

}  // namespace ZibbleRaiders::HSM
