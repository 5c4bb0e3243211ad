/*
 * Defines the reflection module that makes the flow states, binders, popups and their contexts
 * known to the registry. The call names the modules this one builds on and passes a callback that
 * lists the classes on a module builder. Classes with their own Reflect describe their fields and
 * points there, while the two abstract check bases are described inline. Graph data names states
 * by their registered strings, so this list ties that data to the C++ types.
 */
#include "ZibbleRaiders/HSM/Flow/FlowModule.h"

#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Utils/HSM/HSMClassStateWithGenericData.h>

#include "ZibbleRaiders/HSM/Flow/CustomGame.h"
#include "ZibbleRaiders/HSM/Flow/FirstRunStates.h"
#include "ZibbleRaiders/HSM/Flow/FlowStates.h"
#include "ZibbleRaiders/HSM/Flow/GameModeWidgets.h"
#include "ZibbleRaiders/HSM/Flow/MatchFlowStates.h"
#include "ZibbleRaiders/HSM/Flow/MessagePopups.h"
#include "ZibbleRaiders/HSM/Flow/OptionsStates.h"

namespace ZibbleRaiders::HSM {

// Returns the registry's reference to the module, so callers do not own it. A new state in this
// library needs its header included above and an entry in the list below, otherwise this module
// does not offer it to graphs by name.
const Zr::Module& FlowModule() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.HSM.Flow",
      {&Kelvora::HSM::Module(), &ZibbleRaiders::HSMModule(), &Managers::ShellModule()},
      [](Zr::ModuleBuilder& m) {
        // The two base states come first, ahead of the classes that name them as a base. Enum
        // values are listed with their text names next to the class that uses them, as TimerAction
        // is just before HSMTimer.
        m.Class<FlowState>()
            .Class<FlowDataState>()
            // building blocks
            .Class<CheckState>([](Zr::ClassBuilder<CheckState>& c) {
              // Abstract, because this is a shared base for checks and not a state to place in a
              // graph. Its name must still be registered for derived classes to refer to it.
              c.Name("ZibbleRaiders.HSM.CheckState").Base<FlowState>().Abstract();
            })
            .Class<CheckDataState>([](Zr::ClassBuilder<CheckDataState>& c) {
              // The counterpart of CheckState for checks built on FlowDataState, also abstract;
              // the two differ in their base.
              c.Name("ZibbleRaiders.HSM.CheckDataState").Base<FlowDataState>().Abstract();
            })
            .Class<CheckBoolean>()
            .Class<SetBoolean>()
            .Class<CheckDoneOnce>()
            .Class<CheckTimer>()
            .Enum<HSMTimer::TimerAction>("ZibbleRaiders.HSM.HSMTimer.TimerAction",
                                         {{"Start", HSMTimer::TimerAction::Start},
                                          {"Stop", HSMTimer::TimerAction::Stop},
                                          {"Reset", HSMTimer::TimerAction::Reset}})
            .Class<HSMTimer>()
            .Class<Interval>()
            .Class<CheckIsDebug>()
            .Class<CheckPlatform>()
            .Class<CheckFirstRunAnswered>()
            .Class<CheckPracticeMatchCompleted>()
            .Class<GetPreferencesBool>()
            .Class<SetPreferencesBool>()
            .Class<SwitchAppState>()
            .Class<ActionContextState>()
            .Class<EnableActionContext>()
            .Class<DisableActionContext>()
            .Class<SelectActionContext>()
            .Class<InputActionBinder>()
            .Class<BackButtonBinder>()
            .Class<TransitionBinder>()
            .Class<TransitionController>()
            // match flow
            .Class<GameModeContext>()
            .Class<GameModeSelection>()
            .Class<UI::GameModeInfo>()
            .Class<UI::GameModeSelectionButton>()
            .Class<UI::CurrentGameMode>()
            .Class<Options::GetRegionList>()
            .Class<CustomGame::ICustomGamePopupContext>()
            .Class<CustomGame::CustomGamePopupContext>()
            .Class<UI::CustomGamePopup>()
            .Class<RoomCodeText>()
            .Class<JoinRandomRoom>()
            .Class<JoinPracticeMatch>()
            .Class<LeaveGame>()
            .Class<CheckMatchResult>()
            .Class<MatchResultHandledListener>()
            .Class<CustomAuthenticationListener>()
            .Class<ServerConnectionCheck>()
            .Class<ServerDisconnectionListener>()
            .Class<Gameplay::SimGameStartListener>()
            .Class<Gameplay::WaitLocalPlayerTeamAssigned>()
            .Class<Gameplay::CheckGameType>()
            .Class<Gameplay::CheckLocalPlayerCharacterExists>()
            .Class<Gameplay::ForcedCharacterSpawn>()
            .Class<Gameplay::GameModeStateChangedListener>()
            .Class<Gameplay::LocalPlayerCharacterInitListener>()
            .Class<Gameplay::LocalPlayerCharacterDestroyedListener>()
            .Class<PauseMenu>()
            .Class<ServerMessageHandler>()
            // popups, links out, service start
            .Class<GenericMessagePopup>()
            .Class<GenericConfirmationPopup>()
            .Class<NotificationConsentPopup>()
            .Class<OpenAppStore>()
            .Class<OpenSupport>()
            .Class<ShouldShowNotificationConsent>()
            .Class<InitializeEngineItemService>()
            .Class<PostLogin>();
      });
}

}  // namespace ZibbleRaiders::HSM
