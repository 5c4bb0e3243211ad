// The state-machine headers name the engine as "Engine::" from inside namespace Kelvora, so they
// come before anything that opens Kelvora::Engine.
#include <Kelvora/HSM/Runtime/HSM.h>

#include "ZibbleRaiders/UI/HUD/Module.h"

#include <Engine/Module.h>
#include <Engine/RecordList.h>
#include <ZibbleRaiders/Economy/Module.h>
#include <ZibbleRaiders/Match/Module.h>
#include <ZibbleRaiders/UI/Module.h>

#include "ZibbleRaiders/UI/HUD/Aiming.h"
#include "ZibbleRaiders/UI/HUD/ClassSelection.h"
#include "ZibbleRaiders/UI/HUD/HUD.h"
#include "ZibbleRaiders/UI/HUD/MatchState.h"
#include "ZibbleRaiders/UI/HUD/Messages.h"
#include "ZibbleRaiders/UI/HUD/OverheadIndicators.h"
#include "ZibbleRaiders/UI/HUD/Scoreboard.h"

namespace ZibbleRaiders::UI::HUD {

// Defines the HUD's reflection module under its name, with the modules it depends on and a
// callback that registers its types. Callers get a reference to the module held by the registry,
// and other modules can list this function as a dependency in the same way.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI.HUD",
      {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &Kelvora::HSM::Module(), &UI::Module(),
       &Economy::Module(), &Managers::Module()},
      [](Zr::ModuleBuilder& m) {
        // ClassSelection is both a namespace and a class in it, hence the doubled name.
        m.Class<ClassSelection::ClassButton>().Class<ClassSelection::ClassSelection>();
        // Types such as NotificationMessagePopup describe their fields and injected members in
        // their own Reflect; this chain only names the types. OverheadIndicator stands ahead of
        // the indicators that give it as their base, so keep a new derived indicator after it.
        m.Class<ChickenOMeter>()
            .Class<HUD>()
            .Class<HUD::Element>()
            .Class<Score>()
            .Class<HealthBar>()
            .Class<ArmorBar>()
            .Class<AmmoBar>()
            .Class<HeatBar>()
            .Class<PreparationBar>()
            .Class<NotificationMessagePopup>()
            .Class<DamageZoneMessageHandler>()
            .Class<ObjectiveReminder>()
            .Class<LocalizedText>()
            .Class<CapturePointIndicator>()
            .Class<CaptureProgressIndicator>()
            .Class<MatchState::TeamScoreUI>()
            .Class<MatchState>()
            .Class<GameModeBasedActivation>()
            .Class<MatchResultDetails>()
            .Class<MatchResultHandler>()
            .Class<VictoryRays>()
            .Class<FPS>()
            .Class<KillFeedPanel>()
            .Class<KillFeed>()
            .Class<AimTargetIndicator>()
            .Class<AimTrajectoryIndicator>()
            .Class<AimTrajectoryIndicatorConfig>()
            .Class<AimingHUD>()
            .Class<UIDistanceScalingSettings>()
            .Class<OverheadIndicator>()
            .Class<CharacterIndicator>()
            .Class<HealthMeter>()
            .Class<HealthIndicator>()
            .Class<RevitalMeter>()
            .Class<VehicleIndicator>()
            .Class<BuildableIndicator>()
            .Class<OwnerIndicator>()
            .Class<OverheadIndicators>();
        // These two types also get a record list registration, on top of their Class entries in
        // the chain above.
        Zr::Engine::RegisterRecordList<MatchState::TeamScoreUI>();
        Zr::Engine::RegisterRecordList<AimTrajectoryIndicatorConfig>();
        // The interface is named before the context class, and the element types before the
        // Scoreboard that uses them.
        m.Class<HSM::Gameplay::Scoreboard::IScoreboardContext>()
            .Class<HSM::Gameplay::Scoreboard::ScoreboardContext>()
            .Class<Scoreboard::PlayerScoreElement>()
            .Class<Scoreboard::Scoreboard::TeamElements>()
            .Class<Scoreboard::Scoreboard>();
      });
}

}  // namespace ZibbleRaiders::UI::HUD
