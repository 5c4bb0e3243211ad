#pragma once
// The rating prompt: at most once a week the menu asks how the player likes the game; only a
// positive answer, and only ten hours after it, may lead to the store's in-app review, offered
// once per positive answer. Times are the device clock's, in UTC.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

// The state machine's headers name the engine as Engine:: from inside Kelvora: first.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Engine/Ref.h>
#include <Engine/Routine.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/Engine/AnalyticsEvents/Abstractions/Sentiment.h>
#include <Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <ZibbleRaiders/Utils/HSM/StateMixin.h>

namespace Zr::Engine {
class IDeviceInfo;
}
namespace ZibbleRaiders::Managers {
class AnalyticsManager;
}

namespace ZibbleRaiders {

using Sentiment = Kelvora::Engine::AnalyticsEvents::Abstractions::Sentiment;

struct SentimentState {
  static constexpr const char* SentimentDataPrefName = "SentimentData";
  static constexpr std::int64_t ShowIntervalSeconds = 604800;
  using Clock = std::chrono::system_clock;

  std::string lastShownDateStr;

  // The stored date; the earliest date when unreadable or missing.
  std::chrono::sys_seconds LastShownDate() const;
  // A week or more since the last answer. A clock set back gives a negative time: no.
  static bool ShouldShow(Clock::time_point now);
  static SentimentState Load();
  static void MarkShownDate(Clock::time_point now);
  static void Save(const SentimentState& state);
  static void Reflect(Zr::ClassBuilder<SentimentState>& c);
};

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::HSM::StarRatingPrompt {

// The store's in-app review: whether one may be asked for now, then showing it.
class IReviewHandler {
 public:
  virtual ~IReviewHandler() = default;
  virtual Zr::Engine::Routine CheckStoreReview(std::function<void()> onSuccess,
                                               std::function<void()> onFailure) = 0;
  virtual Zr::Engine::Routine ShowStoreReview(std::function<void()> onSuccess,
                                              std::function<void()> onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IReviewHandler>& c) {
    c.Name("ZibbleRaiders.HSM.StarRatingPrompt.IReviewHandler").Interface();
  }
};

// The platform's review handler, none where the store has no review service.
class StoreReviewPlatform {
 public:
  std::shared_ptr<IReviewHandler> Handler;
  static void Reflect(Zr::ClassBuilder<StoreReviewPlatform>& c) {
    c.Name("ZibbleRaiders.HSM.StarRatingPrompt.StoreReviewPlatform").Constructor<>();
  }
};

class IStoreReviewContext : public ::Kelvora::HSM::IHSMContext {
 public:
  virtual std::shared_ptr<IReviewHandler> ReviewHandler() = 0;
  static void Reflect(Zr::ClassBuilder<IStoreReviewContext>& c) {
    c.Name("ZibbleRaiders.HSM.StarRatingPrompt.IStoreReviewContext")
        .Interface()
        .Base<::Kelvora::HSM::IHSMContext>();
  }
};

// The platform's review handler (StoreReviewPlatform from the container); this client has none
// (no store review service), so the check answers "False".
class StoreReviewContext final : public Zr::Engine::Behaviour,
                                 public IStoreReviewContext,
                                 public ::Kelvora::DependencyInjection::IInject,
                                 public ::Kelvora::HSM::IHSMContextBinding {
 public:
  std::shared_ptr<IReviewHandler> ReviewHandler() override;
  ::Kelvora::HSM::ProvidedContextList ProvidedContext() override;
  static void Reflect(Zr::ClassBuilder<StoreReviewContext>& c);

 private:
  std::shared_ptr<StoreReviewPlatform> m_platform;
};

class StarRatingPromptPopup final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding {
 public:
  static constexpr const char* CanShowKey = "CanShowStarRatingPrompt";
  static constexpr std::int64_t ShowAfterSentimentDelaySeconds = 36000;
  static void Reflect(Zr::ClassBuilder<StarRatingPromptPopup>& c);

 protected:
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;
};

// "True" when a positive answer allows a prompt, ten hours have passed and the store agrees.
class CheckStarRatingPrompt final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                                    public ::Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<CheckStarRatingPrompt>& c);

 protected:
  void OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  Zr::Engine::Routine Check();
  std::shared_ptr<IStoreReviewContext> m_context;
  std::shared_ptr<Zr::Engine::IDeviceInfo> m_device;
};

class StoreReview final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding {
 public:
  static void Reflect(Zr::ClassBuilder<StoreReview>& c);

 protected:
  void OnStateInitialized(::Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  Zr::Engine::Routine Show();
  std::shared_ptr<IStoreReviewContext> m_context;
};

}  // namespace ZibbleRaiders::HSM::StarRatingPrompt

namespace ZibbleRaiders::HSM {

// "True" when the sentiment popup may be shown (a week after the last answer).
class CheckSentiment final : public StateMixin<::Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static void Reflect(Zr::ClassBuilder<CheckSentiment>& c);

 protected:
  void OnStateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<::Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<::Kelvora::HSM::IExitPoint> m_true, m_false;
  std::shared_ptr<Zr::Engine::IDeviceInfo> m_device;
};

class SentimentPopup final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                             public ::Kelvora::DependencyInjection::IInject {
 public:
  void Result(Sentiment sentiment);
  static void Reflect(Zr::ClassBuilder<SentimentPopup>& c);

 protected:
  void Awake() override;

 private:
  void OnPositive() { Result(Sentiment::Positive); }
  void OnNegative() { Result(Sentiment::Negative); }
  void OnClose() { Result(Sentiment::Ignored); }
  Zr::Engine::Ref<UI::UIStyleButton> m_positiveButton;
  Zr::Engine::Ref<UI::UIStyleButton> m_negativeButton;
  Zr::Engine::Ref<UI::UIStyleButton> m_closeButton;
  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  std::shared_ptr<Zr::Engine::IDeviceInfo> m_device;
};

}  // namespace ZibbleRaiders::HSM
