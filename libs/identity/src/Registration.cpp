/*
 * Registers the identity client with a service container, starts it, and declares its types to the
 * reflection registry. AddIdentity only records registrations; UseIdentity later resolves the
 * concrete singletons, hands them the values known at run time (address, scope, key, logger) and,
 * as its last step, starts the session loop. Both the concrete class and its interface lead to one
 * object, so what UseIdentity sets up is what users of the interfaces receive. The module
 * definition is separate from both calls and names the enumerations, interfaces and classes
 * together with the modules they build on.
 */
#include <fmt/format.h>

#include <Kelvora/DependencyInjection/ServiceCollection.h>
#include <Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h>
#include <Kelvora/Reflection/Extensions/Reflection.h>
#include <Zr/ReflectionJson.h>

#include "Internal.h"
#include "Kelvora/Identity/Client/Extensions/DependencyInjection.h"
#include "Kelvora/Identity/Client/IdentityService.h"
#include "Kelvora/Identity/Client/Time.h"
#include "Kelvora/Identity/Requests/Module.h"

namespace Kelvora::Identity::Client {

namespace {

using ::Kelvora::DependencyInjection::Abstractions::IServiceCollection;
using ::Kelvora::DependencyInjection::Abstractions::IServiceProvider;

// A singleton of the concrete class T built by constructor injection, then `Interface` resolving
// it (with the library's own message when the provider gives nothing).
template <class T, class... Interfaces>
void AddWithAliases(IServiceCollection& services, const char* name) {
  // The concrete type owns the single instance, and each interface below is a factory that
  // forwards to it. Registering the interface directly with T as its implementation could give it
  // a second object, one that UseIdentity never initialised.
  services.AddSingleton<T>();
  (services.AddSingleton<Interfaces, T>([name](IServiceProvider& provider) {
    // Runs when the interface is resolved, not at registration, so the order of registrations does
    // not matter. The lambda keeps only the pointer `name`, which therefore has to outlive the
    // container; the callers pass string literals.
    auto instance = provider.Resolve<T>();
    if (!instance) throw Zr::Exception(fmt::format("Failed to resolve '{0}'", name));
    return instance;
  }),
   ...);
}

// Turns a missing registration into an exception with the caller's text, so the result is never
// null and UseIdentity can chain `->Initialize` on it directly.
template <class T>
std::shared_ptr<T> Require(IServiceProvider& provider, const char* message) {
  std::shared_ptr<T> instance = provider.Resolve<T>();
  if (!instance) throw Zr::Exception(message);
  return instance;
}

}  // namespace

namespace Extensions::DependencyInjection {

// Nothing is connected or started here. No ITokenStorage is registered either: the application has
// to add one itself, since UseIdentity throws without it.
std::unique_ptr<IConfigurationBuilder> AddIdentity(IServiceCollection& services) {
  namespace Api = Abstractions;
  using namespace AccountProviders;
  // The workers of the refresh loop and the clock; a test registers its own after this.
  services.AddSingleton<Threading::IScheduler, Threading::ThreadScheduler>();

  // These two have no interface alias and are resolved by their concrete type, as UseIdentity does
  // with HttpClientProvider.
  services.AddSingleton<HttpClientProvider>();
  services.AddSingleton<UserCache>();
  // The string is used only in the failure text of the alias, so it has no influence on which
  // service is found.
  AddWithAliases<IdentityService, Api::IIdentityService>(services, "IdentityService");
  AddWithAliases<Identities, Api::IIdentities>(services, "Identities");
  AddWithAliases<Time, ITime>(services, "Time");
  AddWithAliases<SignIn, Api::ISignIn>(services, "SignIn");
  AddWithAliases<Status, Api::IStatus>(services, "Status");
  AddWithAliases<Usernames, Api::IUsernames>(services, "Usernames");
  AddWithAliases<UserIds, Api::IUserIds>(services, "UserIds");
  AddWithAliases<SessionHandler, Api::IIdentity>(services, "SessionHandler");
  AddWithAliases<Kelvora::KelvoraAccountRegistration,
                 Api::AccountProviders::Kelvora::IKelvoraAccountRegistration>(services,
                                                                              "KelvoraAccountRegistration");
  AddWithAliases<Kelvora::KelvoraAccountSignIn, Api::AccountProviders::Kelvora::IKelvoraAccountSignIn>(
      services, "KelvoraAccountSignIn");
  AddWithAliases<Kelvora::KelvoraAccount, Api::AccountProviders::Kelvora::IKelvoraAccount>(services,
                                                                                           "KelvoraAccount");
  AddWithAliases<Guest::GuestAccountSignIn, Api::AccountProviders::Guest::IGuestAccountSignIn>(
      services, "GuestAccountSignIn");
  AddWithAliases<Guest::GuestAccountRegistration, Api::AccountProviders::Guest::IGuestAccountRegistration>(
      services, "GuestAccountRegistration");
  AddWithAliases<Guest::GuestAccount, Api::AccountProviders::Guest::IGuestAccount>(services, "GuestAccount");
  AddWithAliases<Google::GoogleSignIn, Api::AccountProviders::Google::IGoogleSignIn>(services,
                                                                                     "GoogleSignIn");
  AddWithAliases<Google::GoogleLink, Api::AccountProviders::Google::IGoogleLink>(services, "GoogleLink");
  AddWithAliases<Google::GoogleAccount, Api::AccountProviders::Google::IGoogleAccount>(services,
                                                                                       "GoogleAccount");
  AddWithAliases<Apple::AppleSignIn, Api::AccountProviders::Apple::IAppleSignIn>(services, "AppleSignIn");
  AddWithAliases<Apple::AppleLink, Api::AccountProviders::Apple::IAppleLink>(services, "AppleLink");
  AddWithAliases<Apple::AppleAccount, Api::AccountProviders::Apple::IAppleAccount>(services, "AppleAccount");
  AddWithAliases<Kelvora::EmailVerification, Api::AccountProviders::Kelvora::IEmailVerification>(
      services, "EmailVerification");
  // The builder receives the same collection, so what it adds joins the registrations above.
  return std::make_unique<ConfigurationBuilder>(services);
}

// The order of the steps matters, because the last one starts work on another thread that uses the
// objects prepared before it. A Require that throws leaves the earlier objects initialised and the
// loop not started; nothing is rolled back.
void UseIdentity(IServiceProvider& provider, const std::string& address, const std::string& scope,
                 const std::string& key, std::shared_ptr<Logging::Abstractions::Logger> logger) {
  using namespace AccountProviders;
  // The result is dropped on purpose: this is only an early check, so that a forgotten storage is
  // reported with a helpful text before any other object has been touched.
  Require<ITokenStorage>(provider,
                         "Failed to resolve 'ITokenStorage'. Make sure you've called `AddTokenStorage. Check "
                         "documentation for reference.");
  // The session loop sends its refresh to a relative path ("api/identity/refresh"), so the address
  // has to be in place before the loop starts.
  Require<HttpClientProvider>(provider, "Failed to resolve 'HttpClientProvider'")->Initialize(address);
  // Initialised before the sign-in providers and the session handler, because all of them are
  // given this object.
  auto signIn = Require<SignIn>(provider, "Failed to resolve 'SignIn'");
  signIn->Initialize(logger);
  Require<Kelvora::KelvoraAccountSignIn>(provider, "Failed to resolve 'KelvoraAccountSignIn'")
      ->Initialize(scope, signIn);
  Require<Guest::GuestAccountSignIn>(provider, "Failed to resolve 'GuestAccountSignIn'")
      ->Initialize(scope, signIn);
  Require<Google::GoogleSignIn>(provider, "Failed to resolve 'GoogleSignIn'")->Initialize(scope, signIn);
  // The link objects get the scope but no SignIn, unlike the sign-in objects around them.
  Require<Google::GoogleLink>(provider, "Failed to resolve 'GoogleLink'")->Initialize(scope);
  Require<Apple::AppleSignIn>(provider, "Failed to resolve 'AppleSignIn'")->Initialize(scope, signIn);
  Require<Apple::AppleLink>(provider, "Failed to resolve 'AppleLink'")->Initialize(scope);
  auto session = Require<SessionHandler>(provider, "Failed to resolve 'SessionHandler'");
  // The handler keeps `signIn` as a weak reference, so the container's singleton has to keep it
  // alive. Without this call EnsureServiceIsRunning would return without starting anything.
  session->Initialize(signIn, key, logger);
  // The loop's first step is to wait for a synchronised clock, so the clock is set up before the
  // loop starts.
  Require<Time>(provider, "Failed to resolve 'Time'")->Initialize(logger);
  // Has to stay last: from here on the loop may run concurrently with the caller, using the clock,
  // the HTTP client and the SignIn object prepared above.
  session->EnsureServiceIsRunning();
}

}  // namespace Extensions::DependencyInjection

// Describes the client's types for reflection. Every concrete class that AddIdentity registers is
// also listed here, so a new service has to be added in both places to keep the lists in step.
const Zr::Module& Module() {
  using namespace AccountProviders;
  namespace Api = Abstractions;
  // The braces name the modules this one depends on. The request and response bodies come from the
  // Requests module and are not repeated here.
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Identity.Client",
      {&Zr::BaseModule(), &::Kelvora::DependencyInjection::Abstractions::Module(),
       &::Kelvora::Logging::Abstractions::Module(), &::Kelvora::Engine::MainThreadDispatcher::Module(),
       &::Kelvora::Identity::Requests::Module()},
      [](Zr::ModuleBuilder& m) {
        // The registered names are plain strings beside the values, so renaming an enumerator in
        // C++ does not change its registered name, and a new enumerator stays without one until it
        // gets an entry here.
        m.Enum<Api::Status>("Kelvora.Identity.Client.Abstractions.Status",
                            {{"Uninitialized", Api::Status::Uninitialized},
                             {"SynchronizingTime", Api::Status::SynchronizingTime},
                             {"TimeSynchronized", Api::Status::TimeSynchronized},
                             {"UnableToConnect", Api::Status::UnableToConnect},
                             {"RefreshingAccessToken", Api::Status::RefreshingAccessToken},
                             {"SignedOut", Api::Status::SignedOut},
                             {"SignedIn", Api::Status::SignedIn}});
        m.Enum<Api::LoginType>("Kelvora.Identity.Client.Abstractions.LoginType",
                               {{"None", Api::LoginType::None},
                                {"Guest", Api::LoginType::Guest},
                                {"Google", Api::LoginType::Google},
                                {"Kelvora", Api::LoginType::Kelvora},
                                {"Apple", Api::LoginType::Apple}});
        m.Class<Api::Models::Identity>().Class<Api::Models::AccessToken>();
        m.Class<Api::IStatus>()
            .Class<Api::IIdentity>()
            .Class<Api::ISignIn>()
            .Class<Api::IUsernames>()
            .Class<Api::IUserIds>();
        m.Class<Api::IIdentities>();
        m.Class<Api::AccountProviders::Guest::IGuestAccountRegistration>()
            .Class<Api::AccountProviders::Guest::IGuestAccountSignIn>()
            .Class<Api::AccountProviders::Guest::IGuestAccount>()
            .Class<Api::AccountProviders::Google::IGoogleSignIn>()
            .Class<Api::AccountProviders::Google::IGoogleLink>()
            .Class<Api::AccountProviders::Google::IGoogleAccount>()
            .Class<Api::AccountProviders::Apple::IAppleSignIn>()
            .Class<Api::AccountProviders::Apple::IAppleLink>()
            .Class<Api::AccountProviders::Apple::IAppleAccount>()
            .Class<Api::AccountProviders::Kelvora::IKelvoraAccountRegistration>()
            .Class<Api::AccountProviders::Kelvora::IKelvoraAccountSignIn>()
            .Class<Api::AccountProviders::Kelvora::IEmailVerification>()
            .Class<Api::AccountProviders::Kelvora::IKelvoraAccount>()
            .Class<Api::AccountProviders::IAccountProviders>();
        m.Class<Api::IIdentityService>();
        m.Class<Api::Providers::ISignInFailureProvider>()
            .Class<Api::Providers::IAccountLinkFailureProvider>()
            .Class<Api::Providers::IUserIdFailureProvider>()
            .Class<Api::Providers::IUserIdsFailureProvider>()
            .Class<Api::Providers::IUsernameFailureProvider>()
            .Class<Api::Providers::IUsernamesFailureProvider>();

        // Both the interface and the default implementation are listed, matching the pair that
        // AddIdentity registers.
        m.Class<Threading::IScheduler>().Class<Threading::ThreadScheduler>();
        // ITokenStorage appears as an interface only, because its implementation comes from the
        // application.
        m.Class<ITime>().Class<ITokenStorage>();
        m.Class<HttpClientProvider>()
            .Class<UserCache>()
            .Class<Status>()
            .Class<Time>()
            .Class<SessionHandler>()
            .Class<SignIn>();
        m.Class<Usernames>().Class<UserIds>().Class<Identities>();
        m.Class<Guest::GuestAccountRegistration>()
            .Class<Guest::GuestAccountSignIn>()
            .Class<Guest::GuestAccount>();
        m.Class<Google::GoogleSignIn>().Class<Google::GoogleLink>().Class<Google::GoogleAccount>();
        m.Class<Apple::AppleSignIn>().Class<Apple::AppleLink>().Class<Apple::AppleAccount>();
        m.Class<Kelvora::KelvoraAccountRegistration>().Class<Kelvora::KelvoraAccountSignIn>();
        m.Class<Kelvora::EmailVerification>().Class<Kelvora::KelvoraAccount>();
        m.Class<IdentityService>();

        // The answer types of the account providers are added by their own function through the
        // same builder, so they become part of this module and not of a separate one.
        RegisterAccountProviderTypes(m);
      });
}

}  // namespace Kelvora::Identity::Client
