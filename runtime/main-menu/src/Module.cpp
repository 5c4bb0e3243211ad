/*
 * Defines the main-menu module in the shared registry: its name, the modules it builds on, and a
 * callback that lists the classes it contributes. The callback receives the builder and registers
 * the classes in one chain, covering the menu widgets, the daily tiles, the rating and sentiment
 * flow and the development tools.
 */
#include <Engine/Module.h>
#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/Economy/Module.h>
#include <ZibbleRaiders/UI/Module.h>
#include <ZibbleRaiders/UI/Rewards/Module.h>

#include "ZibbleRaiders/UI/MainMenu/DailyTiles.h"
#include "ZibbleRaiders/UI/MainMenu/DevTools.h"
#include "ZibbleRaiders/UI/MainMenu/MenuWidgets.h"
#include "ZibbleRaiders/UI/MainMenu/RatingPrompt.h"

namespace ZibbleRaiders::UI::MainMenu {

// The dependencies are passed as addresses of what the other modules' own functions return, so
// asking for this module also calls those functions first.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI.MainMenu",
      {&Zr::Engine::EngineModule(), &Kelvora::HSM::Module(), &ZibbleRaiders::UI::Module(),
       &ZibbleRaiders::Economy::Module(), &ZibbleRaiders::UI::Rewards::Module()},
      [](Zr::ModuleBuilder& m) {
        // A new reflected class of this module has to be added to this chain. Writing its Reflect
        // function alone does not register it here.
        m.Class<HSM::MainMenu>()
            .Class<MatchRewards::QuestChainBlock>()
            .Class<MatchRewards::QuestChainBlocks>()
            .Class<DailyLoginBonus::DailyLoginBonusElement>()
            .Class<BatteryLevelDisplay>()
            .Class<DeviceTimeDisplay>()
            .Class<GraphicsPresetDisplay>()
            .Class<GenericNewIndicator>()
            .Class<ExpRequirementOverlay>()
            .Class<GameVersion>()
            .Class<FeedbackButton>()
            .Class<SentimentState>()
            .Class<HSM::StarRatingPrompt::IReviewHandler>()
            .Class<HSM::StarRatingPrompt::StoreReviewPlatform>()
            .Class<HSM::StarRatingPrompt::IStoreReviewContext>()
            .Class<HSM::StarRatingPrompt::StoreReviewContext>()
            .Class<HSM::StarRatingPrompt::StarRatingPromptPopup>()
            .Class<HSM::StarRatingPrompt::CheckStarRatingPrompt>()
            .Class<HSM::StarRatingPrompt::StoreReview>()
            .Class<HSM::CheckSentiment>()
            .Class<HSM::SentimentPopup>()
            .Class<TouchControls::DevControlsOpacity>()
            .Class<Utils::EnableInDevelopmentBuild>()
            .Class<Character::CharacterModelTestCamera>();
      });
}

}  // namespace ZibbleRaiders::UI::MainMenu
