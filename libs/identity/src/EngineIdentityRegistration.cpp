// The engine adapter's registration: the wrappers as the identity's interfaces and the start-up
// with its focus observer. Apart from the wrappers (and the module's classes, in
// EngineIdentityModule.cpp) because the container's and the registry's templates make most of the
// adapter's compile time.
#include <fmt/format.h>

#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>

#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "Kelvora/Identity/Client/Engine/EngineTokenStorage.h"
#include "Kelvora/Identity/Client/Extensions/DependencyInjection.h"

namespace Kelvora::Identity::Client::Engine {

using ::Kelvora::DependencyInjection::Abstractions::IServiceCollection;
using ::Kelvora::DependencyInjection::Abstractions::IServiceProvider;

// --- registration -------------------------------------------------------------------------------

namespace {
// Registers T once under its own type, then folds over Interfaces to give each one a factory that
// resolves that same T. All the interfaces of a wrapper therefore lead to one object and share its
// state. EngineGuestAccount, for example, gets four registrations, itself and three interfaces,
// but one instance.
template <class T, class... Interfaces>
void AddWrapper(IServiceCollection& services, const char* name) {
  services.AddSingleton<T>();
  (services.AddSingleton<Interfaces, T>([name](IServiceProvider& provider) {
    auto instance = provider.Resolve<T>();
    // This runs when an interface is resolved, not at registration. The lambda keeps name as a
    // bare pointer, so it must outlive the provider; the callers pass string literals.
    if (!instance) throw Zr::Exception(fmt::format("Failed to resolve '{0}'", name));
    return instance;
  }),
   ...);
}
}  // namespace

void AddEngineIdentity(IServiceCollection& collection) {
  namespace DI = Extensions::DependencyInjection;
  auto builder = DI::AddIdentity(collection);
  DI::AddTokenStorage<EngineTokenStorage>(*builder);

  AddWrapper<EngineStatus, Api::IStatus>(collection, "EngineStatus");
  AddWrapper<EngineUsernames, Api::IUsernames>(collection, "EngineUsernames");
  AddWrapper<EngineUserIds, Api::IUserIds>(collection, "EngineUserIds");
  AddWrapper<EngineGuestAccount, ApiAccounts::Guest::IGuestAccount,
             ApiAccounts::Guest::IGuestAccountRegistration, ApiAccounts::Guest::IGuestAccountSignIn>(
      collection, "EngineGuestAccount");
  AddWrapper<EngineGoogleAccount, ApiAccounts::Google::IGoogleAccount>(collection, "EngineGoogleAccount");
  AddWrapper<EngineGoogleSignIn, ApiAccounts::Google::IGoogleSignIn>(collection, "EngineGoogleSignIn");
  AddWrapper<EngineGoogleLink, ApiAccounts::Google::IGoogleLink>(collection, "EngineGoogleLink");
  AddWrapper<EngineAppleAccount, ApiAccounts::Apple::IAppleAccount>(collection, "EngineAppleAccount");
  AddWrapper<EngineAppleSignIn, ApiAccounts::Apple::IAppleSignIn>(collection, "EngineAppleSignIn");
  AddWrapper<EngineAppleLink, ApiAccounts::Apple::IAppleLink>(collection, "EngineAppleLink");
  AddWrapper<EngineKelvoraAccount, ApiAccounts::Kelvora::IKelvoraAccount,
             ApiAccounts::Kelvora::IEmailVerification, ApiAccounts::Kelvora::IKelvoraAccountRegistration,
             ApiAccounts::Kelvora::IKelvoraAccountSignIn>(collection, "EngineKelvoraAccount");
  // This adds one IIdentityService to the collection. UseEngineIdentity demands at least two, so
  // the other must come from outside this list of wrappers.
  AddWrapper<EngineIdentityService, IIdentityTime, Api::IIdentityService, Api::ISignIn, Api::IIdentities,
             ApiAccounts::IAccountProviders, Api::IIdentity>(collection, "EngineIdentityService");
}

void UseEngineIdentity(IServiceProvider& provider, const std::string& address, const std::string& scope,
                       const std::string& key) {
  // The identity is set up before anything is resolved below. A later throw in this function
  // therefore leaves it set up but without a focus observer.
  Extensions::DependencyInjection::UseIdentity(provider, address, scope, key,
                                               std::make_shared<IdentityLogger>());
  if (provider.ResolveAll<Api::IIdentityService>().size() < 2)
    throw Zr::Exception("identityServices.Length < 2");
  // Resolved by its concrete type, so the observer gets the engine wrapper whichever of the
  // IIdentityService registrations the container would prefer.
  auto identityService = provider.Resolve<EngineIdentityService>();
  auto time = provider.Resolve<ITime>();
  // Our engine has no global scene: the observer goes into the world of the provider's engine.
  auto engine = std::dynamic_pointer_cast<::Kelvora::DependencyInjection::Engine>(
      provider.Resolve<::Kelvora::DependencyInjection::IEngine>());
  // The cast yields null when the registered IEngine is another implementation, and an engine may
  // have no world yet; either way there is nowhere to put the observer.
  if (!engine || !engine->World())
    throw Zr::InvalidOperationException("UseEngineIdentity needs the engine-side service provider");
  // The object is created only after both services and the engine are at hand, so an exception
  // from resolving them leaves no stray object in the world.
  Zr::Engine::GameObject& object = engine->World()->CreateGameObject("IdentityApplicationFocusObserver");
  // The component exists before it has its services, because SetServices runs only once
  // AddComponent has returned.
  object.AddComponent<IdentityApplicationFocusObserver>().SetServices(std::move(time),
                                                                      std::move(identityService));
}

}  // namespace Kelvora::Identity::Client::Engine
