#pragma once
// What a purchase granted: the states that route by the number of rewards and step through the
// wheel spins, the single reward screen and the list of rewards.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/Animation.h"
#include "Engine/AnimationCurve.h"
#include "Engine/Ref.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Events/RewardWheelEvents.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"
#include "ZibbleRaiders/UI/Loadout/LoadoutCard.h"
#include "ZibbleRaiders/UI/UIAudio.h"
#include "ZibbleRaiders/Utils/HSM/StateMixin.h"

namespace Zr::Engine {
class Localization;
}
namespace Kelvora::DependencyInjection {
class IEngine;
}

namespace ZibbleRaiders::HSM::Rewards {

using RewardState = StateMixin<Kelvora::HSM::StateHandlers::HSMClassState>;

class CheckRewardCount final : public RewardState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckRewardCount>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_one, m_multiple;
  std::shared_ptr<IRewardContext> m_rewardContext;
};

// The reward shown is the one at the spin index: the first wheel reward starts it at -1 and the
// next one moves it on.
class ShowFirstWheelReward final : public RewardState {
 public:
  static void Reflect(Zr::ClassBuilder<ShowFirstWheelReward>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_exit;
  std::shared_ptr<IRewardContext> m_rewardContext;
};

class ShowNextWheelReward final : public RewardState {
 public:
  static void Reflect(Zr::ClassBuilder<ShowNextWheelReward>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_exit;
  std::shared_ptr<IRewardContext> m_rewardContext;
};

// One reward revealed: its name in the rarity's colours, the class it is for, and its tokens
// when it was a duplicate.
class RewardScreen final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                           public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_itemName;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_buttonClaim;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_buttonConvert;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_convertQuantity;
  Zr::Engine::Ref<::ZibbleRaiders::UI::ItemUiView> m_itemUiView;

  void Init(const Reward& reward);
  // The reward's name: "<key> Amount" with the quantity for more than one, the key's own text
  // for one, the key itself when the table has no text for it.
  static std::string NameOf(Zr::Engine::Localization* localization, const std::string& key,
                            std::int32_t quantity);
  static void Reflect(Zr::ClassBuilder<RewardScreen>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IRewardContext> m_rewardContext;
};

// Every reward of a purchase as a row of item cards under its deal's name, on the colour of the
// deal's rarity.
class RewardsScreen final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                            public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<::ZibbleRaiders::UI::Loadout::LoadoutCard> ItemCardTemplate;
  Zr::Engine::Ref<Zr::Engine::Transform> RewardsContainer;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_backgroundImage;
  std::shared_ptr<Items::Settings::IRaritySettings> m_raritySettings;  // injected
  std::shared_ptr<::ZibbleRaiders::UI::IUIAudio> m_uiAudio;            // injected

  // A card per reward, in order; the last cards go. `rewardsDeal` may be null (no header).
  void Init(const std::vector<Reward>& rewards,
            const std::shared_ptr<Items::Client::Engine::IShopDeal>& rewardsDeal);
  // The jingle of the highest rarity among the rewards (Common when none has one).
  void PlayRarityAudio();
  const std::vector<Reward>& Rewards() const noexcept { return m_rewards; }
  const std::vector<Zr::Engine::Ref<::ZibbleRaiders::UI::Loadout::LoadoutCard>>& Cards() const noexcept {
    return m_cards;
  }
  static void Reflect(Zr::ClassBuilder<RewardsScreen>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<IRewardContext> m_rewardContext;
  std::vector<Reward> m_rewards;
  std::vector<Zr::Engine::Ref<::ZibbleRaiders::UI::Loadout::LoadoutCard>> m_cards;
};

}  // namespace ZibbleRaiders::HSM::Rewards

namespace ZibbleRaiders::HSM::Rewards {

// One way the wheel may turn: the spin curve (fraction of the spin angle over normalised time),
// whether it overshoots the prize and turns back, and where inside the prize slot it stops
// (0: its leftmost position, 0.5: its middle).
struct RewardWheelSpinSetting {
  bool Overshoot = false;
  Zr::Engine::AnimationCurve SpinCurve = Zr::Engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  float m_minAngleOffset01 = 0.1f;
  float m_maxAngleOffset01 = 0.4f;
  // (low, high), each clamped to 0..0.5 and in order.
  std::pair<float, float> GetAngleOffsets01() const;
  static void Reflect(Zr::ClassBuilder<RewardWheelSpinSetting>& c);
};

// One slot of the wheel: the item's picture (its static 3D preview in the team colour, or its
// currency picture) on its rarity's colours, with its quantity or the class it is for.
class RewardWheelElement final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_background;
  Zr::Engine::Ref<::ZibbleRaiders::UI::UIRenderSceneImage> m_renderScene;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_icon;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_classIcon;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_glow;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_texturePreview;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_quantityText;
  // Its triggers "GainReward" (the prize, once the wheel stands) and "Idle".
  Zr::Engine::Ref<Zr::Engine::Animator> m_rewardAnimator;
  std::shared_ptr<Items::Settings::IRaritySettings> m_raritySettings;  // injected

  void Init(const Items::Client::Engine::IItemPtr& item, const glm::vec4& color);
  void PlayGainRewardAnimation();
  ItemRarity Rarity() const noexcept { return m_rarity; }
  const Items::Client::Engine::IItemPtr& Item() const noexcept { return m_item; }
  static void Reflect(Zr::ClassBuilder<RewardWheelElement>& c);

 private:
  ItemRarity m_rarity = ItemRarity::Common;
  Items::Client::Engine::IItemPtr m_item;
};

// The wheel: its slots run round a circle; a spin follows the chosen setting's curve onto the
// prize slot, overshooting and turning back when the setting says so, then waits a moment and
// completes.
class RewardWheelSpinner final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<RewardWheelElement> m_slotTemplate;
  float m_radius = 300.f;
  std::int32_t m_slotCount = 32;
  float m_minSpinLengthInAngles = 720.f;
  float m_spinDurationInSeconds = 9.f;
  float m_correctionDurationInSeconds = 1.f;
  std::vector<RewardWheelSpinSetting> m_spinSettings;
  float m_overshoot01 = 0.33f;
  std::int32_t m_intervalOfValuableItems = 4;
  float m_chanceForCheapSlotToBeValuable = 0.15f;
  // The team whose main colour tints the slots' previews.
  std::int32_t m_teamId = 1;
  // The sound event looped while the wheel turns.
  std::string m_backgroundAudio;
  // The cyclic positions in the cheap and the valuable pools; never reset, so they run on across
  // spins.
  std::size_t m_cheapItemIndex = 0;
  std::size_t m_valuableItemIndex = 0;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;       // injected
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;  // injected: slots are made with it
  // The prize's rarity jingle sounds as the wheel comes to rest.
  std::shared_ptr<Items::Settings::IRaritySettings> m_raritySettings;  // injected
  std::shared_ptr<::ZibbleRaiders::UI::IUIAudio> m_uiAudio;            // injected

  // Raised when a spin starts and when it has ended (the menu music listens).
  static Zr::MulticastDelegate<void()>& OnStart() {
    return ::ZibbleRaiders::Events::RewardWheelSpinEvents::OnStart();
  }
  static Zr::MulticastDelegate<void()>& OnComplete() {
    return ::ZibbleRaiders::Events::RewardWheelSpinEvents::OnComplete();
  }
  // Raised once per overshooting spin, half-way through turning back.
  Zr::MulticastDelegate<void()> StartCorrection;

  // Fills the slots and turns onto slot `rewardIndex`; `completed` runs after OnComplete.
  void Spin(const std::vector<Items::Client::Engine::IItemPtr>& slotItems, std::int32_t rewardIndex,
            std::function<void()> completed = {});
  const std::vector<Zr::Engine::Ref<RewardWheelElement>>& Slots() const noexcept { return m_slots; }
  // The rest of the spin 21 times as fast, and a shorter wait at its end.
  void SpeedUpSpin();
  bool IsSpinning() const noexcept { return m_phase != Phase::Idle; }
  // The spin's time over its whole length (the main phase and the correction).
  float SpinProgress01() const noexcept;
  float GetAngleStepBetweenRewards() const noexcept;
  // How far the wheel has turned, in degrees; slot i is at the pointer at step x i.
  float Rotation() const noexcept { return m_rotation; }
  // The scaled time the last spin took before its end wait.
  float SpinSeconds() const noexcept { return m_spinSeconds; }
  static void Reflect(Zr::ClassBuilder<RewardWheelSpinner>& c);

 protected:
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  enum class Phase { Idle, Main, Correction, EndWait };
  void StartBackgroundAudio();
  void StopBackgroundAudio();
  void Place(float angle);
  void TurnTowards(float target, float dt);
  void Finish();
  void BeginEndWait();
  std::vector<Zr::Engine::Ref<RewardWheelElement>> m_slots;
  std::int32_t m_rewardIndex = 0;
  RewardWheelSpinSetting m_setting;
  std::function<void()> m_completed;
  Phase m_phase = Phase::Idle;
  float m_rotation = 0.f;
  float m_spinAngle = 0.f;
  float m_overshoot = 0.f;
  float m_duration = 0.f;
  float m_spinSeconds = 0.f;
  float m_correction = 0.f;
  float m_endWait = 0.f;
  float m_speedMultiplier = 1.f;
  bool m_spedUp = false;
  bool m_correctionRaised = false;
  // The background loop playing, 0 when none.
  std::uint64_t m_backgroundLoop = 0;
  std::mt19937 m_random;
};

// One stretch of the pointer's way across a slot: from `NormalizedAngleStart` (0: the pointer at
// the border between two slots, the slot's width being 1) the pointer turns from `StartAngle`
// towards the next stretch's; `PlayMelody` sounds a note when the stretch begins.
struct RewardWheelIndicatorSetting {
  float NormalizedAngleStart = 0.f;
  float StartAngle = 0.f;
  bool PlayMelody = false;
  static void Reflect(Zr::ClassBuilder<RewardWheelIndicatorSetting>& c);
};

// The wheel's pointer: knocked aside by each slot border that passes it, with a note of the
// melody per border; early in a spin, when borders pass too fast to hear, the notes come at a
// steady pace instead.
class RewardWheelIndicator final : public Zr::Engine::Behaviour,
                                   public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<RewardWheelSpinner> Spinner;
  std::vector<RewardWheelIndicatorSetting> IndicatorSettings;
  float Offset01 = 0.5f;
  float FakeMelodyProgress01 = 0.f;
  float FakeMelodyInterval = 1.f / 6.f;
  // Sound events, one note each, played in turn.
  std::vector<std::string> m_melodies;
  std::shared_ptr<::ZibbleRaiders::UI::IUIAudio> m_uiAudio;  // injected

  // Where the pointer stands within a slot, 0 to 1, for a wheel turned by `wheelRotation`
  // degrees about the screen axis.
  static float NormalizedAngle(float wheelRotation, float step, float offset01);
  // The setting in force at `normalizedAngle`: the last whose start is not above it.
  static std::size_t CurrentSetting(const std::vector<RewardWheelIndicatorSetting>& sorted,
                                    float normalizedAngle);
  // The pointer's turn in degrees about the screen axis.
  static float PointerAngle(const std::vector<RewardWheelIndicatorSetting>& sorted, float normalizedAngle);

  float Normalized() const noexcept { return m_normalizedAngle; }
  float Angle() const noexcept { return m_angle; }
  // Notes played so far.
  std::int32_t MelodyIndex() const noexcept { return m_melodyIndex; }
  static void Reflect(Zr::ClassBuilder<RewardWheelIndicator>& c);

 protected:
  // After the wheel has moved this frame.
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Begin();
  void PlayNextMelody();
  bool m_begun = false;
  float m_normalizedAngle = 0.f;
  float m_angle = 0.f;
  std::int32_t m_melodyIndex = 0;
  std::optional<std::size_t> m_previousSetting;
  float m_angleStep = 0.f;
  float m_fakeMelodyTimer = 0.f;
  double m_previousFakeMelodyTime = -1.0;
  Zr::Engine::Ref<RewardWheelSpinner> m_subscribedTo;
};

// The wheel screen: the purchased spin's prize among the deal's other prizes; leaves through
// "Exit" once the wheel stands.
class IRewardWheelContext;

class RewardWheelScreen final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                                public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<RewardWheelSpinner> m_spinner;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_spinsText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_titleText;
  static void Reflect(Zr::ClassBuilder<RewardWheelScreen>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IRewardContext> m_rewardContext;
  std::shared_ptr<IRewardWheelContext> m_wheelContext;
  // Counts entries: a spin that completes after the screen was left leaves nothing.
  std::uint64_t m_entry = 0;
};

}  // namespace ZibbleRaiders::HSM::Rewards
