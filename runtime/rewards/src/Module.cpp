// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include "Engine/RecordList.h"
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/UI/Rewards/DailyLoginBonus.h"
#include "ZibbleRaiders/UI/Rewards/MatchRewards.h"
#include "ZibbleRaiders/UI/Rewards/RewardScreens.h"
#include "ZibbleRaiders/UI/Rewards/RewardWheelStates.h"
#include "ZibbleRaiders/UI/Rewards/ZibbleDrops.h"

#include "ZibbleRaiders/Economy/Module.h"
#include "ZibbleRaiders/UI/Rewards/Module.h"

namespace ZibbleRaiders::UI::Rewards {

// Returns what the registry gives back for the name "ZibbleRaiders.Rewards". The builder callback
// hands over the types in groups, and the reflected names, bases and fields come from each type's
// own Reflect, so a new state or widget needs both a Reflect and a Class entry here.
const Zr::Module& Module() {
  // The braced list names the modules this one depends on. Its calls are evaluated before
  // DefineModule runs, so the base, state machine and economy modules have been asked for by then.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Rewards", {&Zr::BaseModule(), &Kelvora::HSM::Module(), &Economy::Module()},
      [](Zr::ModuleBuilder& m) {
        m.Class<MatchRewards::QuestChainBlock>()
            .Class<MatchRewards::QuestChainBlocks>()
            .Class<MatchRewards::QuestElement>()
            .Class<MatchRewards::MatchRewardsCharacter>()
            .Class<MatchRewards::MatchRewards>();
        m.Class<DailyLoginBonus::IDailyLoginBonusContext>()
            .Class<DailyLoginBonus::DailyLoginBonusContext>()
            .Class<DailyLoginBonus::CheckDailyLoginBonus>()
            .Class<DailyLoginBonus::DayElement>()
            .Class<DailyLoginBonus::DailyLoginBonus>()
            .Class<HSM::ZibbleDrops::CheckZibbleDropAvailable>()
            .Class<HSM::ZibbleDrops::PreparePracticeZibbleDrop>()
            .Class<HSM::ZibbleDrops::WaitForNextDrop>()
            .Class<HSM::ZibbleDrops::GiftPopup>()
            .Class<ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen>()
            .Class<ZibbleRaiders::UI::ZibbleDrops::InfoPopup>();
        m.Class<HSM::Rewards::CheckRewardCount>()
            .Class<HSM::Rewards::ShowFirstWheelReward>()
            .Class<HSM::Rewards::ShowNextWheelReward>()
            .Class<HSM::Rewards::RewardScreen>()
            .Class<HSM::Rewards::RewardsScreen>()
            .Class<HSM::Rewards::RewardWheelSpinner>()
            .Class<HSM::Rewards::RewardWheelScreen>()
            .Class<HSM::Rewards::RewardWheelIndicator>()
            .Class<HSM::Rewards::RewardWheelElement>();
        m.Class<HSM::Rewards::RewardWheelSpinSetting>().Class<HSM::Rewards::RewardWheelIndicatorSetting>();
        // RewardWheelSpinner reflects a list of these records as "SpinSettings", so the list type
        // is registered beside the record itself.
        Zr::Engine::RegisterRecordList<HSM::Rewards::RewardWheelSpinSetting>();
        // The same holds for the "IndicatorSettings" list of RewardWheelIndicator. A further
        // record type that a widget holds in a list needs its own pair of calls, Class and
        // RegisterRecordList.
        Zr::Engine::RegisterRecordList<HSM::Rewards::RewardWheelIndicatorSetting>();
        m.Class<HSM::Rewards::IRewardWheelContext>()
            .Class<HSM::Rewards::RewardWheelContext>()
            .Class<HSM::Rewards::CheckSpinsCompleted>()
            .Class<HSM::Rewards::WheelPopup>()
            .Class<HSM::Rewards::CheckFreeSpins>()
            .Class<HSM::Rewards::FreeWheelPopup>();
        // Lists of cards are filled from templates before any card handle exists.
        Zr::Engine::Detail::RegisterRefTypes<MatchRewards::MatchRewardsCharacter>();
        // Done for both card types, the character card and the quest chain block.
        Zr::Engine::Detail::RegisterRefTypes<MatchRewards::QuestChainBlock>();
      });
}

}  // namespace ZibbleRaiders::UI::Rewards
