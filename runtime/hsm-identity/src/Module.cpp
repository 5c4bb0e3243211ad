/*
 * Defines the module that registers this library's contexts, states and behaviours with the Zr
 * registry. The call gives the module's name, the modules it depends on, and a function that adds
 * the classes one after another. How a class looks to the registry is described in its own Reflect
 * function.
 */
#include "ZibbleRaiders/HSM/Identity/Module.h"

#include <Kelvora/HSM/Runtime/HSM.h>

#include "ZibbleRaiders/HSM/Identity/GuestSignIn.h"
#include "ZibbleRaiders/HSM/Identity/IdentityDebug.h"
#include "ZibbleRaiders/HSM/Identity/PlatformSignIn.h"
#include "ZibbleRaiders/HSM/Identity/Profile/ProfilePopups.h"
#include "ZibbleRaiders/HSM/Identity/Profile/ProfileStates.h"

#include <Kelvora/Identity/Client/Engine/EngineIdentityService.h>
#include <ZibbleRaiders/Analytics/Module.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/UI/Module.h>
#include <ZibbleRaiders/Utils/HSM/HSMClassStateWithGenericData.h>

namespace ZibbleRaiders::HSM::Identity {

const Zr::Module& Module() {
  // No module object is kept here: each call goes to the registry and returns the reference it
  // gives back.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.HSM.Identity",
      {&::Kelvora::HSM::Module(), &::ZibbleRaiders::HSMModule(),
       &::Kelvora::Identity::Client::Engine::Module(), &::ZibbleRaiders::UI::Module(),
       &::ZibbleRaiders::Settings::Module(), &::ZibbleRaiders::Analytics::Module()},
      [](Zr::ModuleBuilder& m) {
        // Base classes come before the classes built on them: IdentityStateBase before
        // WaitForIdentity, and PlatformStateBase before PlatformSignInState, which in turn
        // precedes GoogleSignIn. Keep to this order when adding a class.
        m.Class<INameChangeContext>().Class<NameChangeContext>();
        m.Class<IdentityStateBase>();
        // The leading colons name the global namespace, where IdentityDebug is defined.
        m.Class<::IdentityDebug>();
        m.Class<WaitForIdentity>().Class<IdentitySignOutListener>().Class<SignOut>();
        m.Class<SetDeleteAccountConfirmationContext>().Class<DeleteAccount>();
        m.Class<Guest::GuestSignIn>();
        m.Class<PlatformStateBase>().Class<PlatformSignInState>().Class<PlatformLinkState>();
        m.Class<Google::GoogleSignIn>().Class<Google::GoogleLink>();
        m.Class<Apple::AppleSignIn>().Class<Apple::AppleLink>();
        m.Class<Apple::PlatformSpecificElement>().Class<Apple::SignInWithAppleManager>();
        m.Class<AccountCheckState>().Class<CheckAccountLinks>().Class<CheckGoogleAccountLink>();
        m.Class<CheckHasDefaultName>().Class<RequestNameChange>();
        m.Class<NameChangePopup>().Class<ProfilePopup>();
      });
}

}  // namespace ZibbleRaiders::HSM::Identity
