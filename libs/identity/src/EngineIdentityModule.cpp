// The engine adapter's classes in the registry.
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>

#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "Kelvora/Identity/Client/Engine/EngineTokenStorage.h"
#include "Kelvora/Identity/Client/Extensions/DependencyInjection.h"

namespace Kelvora::Identity::Client::Engine {

// Both dependency modules are obtained as arguments, so their accessors have run before
// DefineModule is entered.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Identity.Client.Engine", {&Client::Module(), &::Kelvora::DependencyInjection::EngineModule()},
      [](Zr::ModuleBuilder& m) {
        // The list holds the token storage, every wrapper that AddEngineIdentity registers and the
        // focus observer that UseEngineIdentity attaches, so a class added there belongs here as
        // well.
        m.Class<IIdentityTime>().Class<EngineTokenStorage>().Class<EngineStatus>().Class<EngineUsernames>();
        m.Class<EngineUserIds>().Class<EngineGuestAccount>().Class<EngineKelvoraAccount>();
        m.Class<EngineGoogleSignIn>().Class<EngineGoogleLink>().Class<EngineGoogleAccount>();
        m.Class<EngineAppleSignIn>().Class<EngineAppleLink>().Class<EngineAppleAccount>();
        m.Class<EngineIdentityService>().Class<IdentityApplicationFocusObserver>();
      });
}

}  // namespace Kelvora::Identity::Client::Engine
