#pragma once
// Registration and start of the identity client.
//
//   auto builder = AddIdentity(services);           // the core's singletons
//   AddTokenStorage<MyStorage>(*builder);            // required before the provider is built
//   auto provider = services.Build();
//   UseIdentity(*provider, "https://id.example/", "zibbleraiders", "", logger);   // starts it
#include <memory>
#include <string>

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>
#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/ITokenStorage.h"
#include "Kelvora/Logging/Abstractions/Logger.h"

namespace Kelvora::Identity::Client::Extensions::DependencyInjection {

using ::Kelvora::DependencyInjection::Abstractions::IServiceCollection;
using ::Kelvora::DependencyInjection::Abstractions::IServiceProvider;

class IConfigurationBuilder {
 public:
  virtual ~IConfigurationBuilder() = default;
  // The collection given to AddIdentity.
  virtual IServiceCollection& ServiceCollection() const = 0;
};

class ConfigurationBuilder final : public IConfigurationBuilder {
 public:
  explicit ConfigurationBuilder(IServiceCollection& collection) : m_collection(&collection) {}
  IServiceCollection& ServiceCollection() const override { return *m_collection; }

 private:
  IServiceCollection* m_collection;
};

// Registers the core's classes as singletons, each followed by its interface, and the worker
// scheduler. The HTTP transport (Zr::Services::IHttpTransport, one per process) and the
// main-thread dispatcher are the composition root's.
std::unique_ptr<IConfigurationBuilder> AddIdentity(IServiceCollection& serviceCollection);

// Registers T as the singleton ITokenStorage; after AddIdentity, before the provider is built.
template <class T>
void AddTokenStorage(IConfigurationBuilder& configurationBuilder) {
  configurationBuilder.ServiceCollection().AddSingleton<ITokenStorage, T>();
}

// Initialises and starts the client: the base address, the sign-in scope every sign-in carries,
// the RSA public key (XML) that verifies id tokens (empty: the built-in default) and the log.
// Starts the first clock synchronisation and the refresh loop.
void UseIdentity(IServiceProvider& serviceProvider, const std::string& address, const std::string& scope,
                 const std::string& key, std::shared_ptr<Logging::Abstractions::Logger> logger);

}  // namespace Kelvora::Identity::Client::Extensions::DependencyInjection

namespace Kelvora::Identity::Client {
// The module "Kelvora.Identity.Client": the client's classes, its body types and the JSON forms
// they need.
const Zr::Module& Module();
}  // namespace Kelvora::Identity::Client
