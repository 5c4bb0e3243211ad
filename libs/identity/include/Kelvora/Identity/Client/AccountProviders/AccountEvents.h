#pragma once
// The events of the registration and the e-mail verification, for every class that offers them
// (the core's parts and accounts, and the engine wrappers). Each event is shared so that an action
// the engine adapter dispatched can still raise it after its owner is gone.
#include <cstdint>
#include <memory>
#include <string>

#include "Kelvora/Identity/Client/Abstractions/Callbacks.h"
#include "Kelvora/Identity/Client/Event.h"

namespace Kelvora::Identity::Client::AccountProviders {

template <class Interface>
class RegistrationEvents : public Interface {
 public:
  void SubscribeRegistered(const Abstractions::TextHandler& h) override { m_registered->Add(h); }
  void UnsubscribeRegistered(const Abstractions::TextHandler& h) override { m_registered->Remove(h); }
  void SubscribeRegistrationFailed(const Abstractions::ErrorHandler& h) override {
    m_registrationFailed->Add(h);
  }
  void UnsubscribeRegistrationFailed(const Abstractions::ErrorHandler& h) override {
    m_registrationFailed->Remove(h);
  }

 protected:
  std::shared_ptr<Event<void(const std::string&)>> m_registered =
      std::make_shared<Event<void(const std::string&)>>();
  std::shared_ptr<Event<void(std::int64_t, const std::string&)>> m_registrationFailed =
      std::make_shared<Event<void(std::int64_t, const std::string&)>>();
};

template <class Interface>
class VerificationEvents : public Interface {
 public:
  void SubscribeEmailVerified(const Abstractions::EventHandler& h) override { m_emailVerified->Add(h); }
  void UnsubscribeEmailVerified(const Abstractions::EventHandler& h) override { m_emailVerified->Remove(h); }
  void SubscribeEmailVerificationFailed(const Abstractions::TextHandler& h) override {
    m_emailVerificationFailed->Add(h);
  }
  void UnsubscribeEmailVerificationFailed(const Abstractions::TextHandler& h) override {
    m_emailVerificationFailed->Remove(h);
  }

 protected:
  std::shared_ptr<Event<void()>> m_emailVerified = std::make_shared<Event<void()>>();
  std::shared_ptr<Event<void(const std::string&)>> m_emailVerificationFailed =
      std::make_shared<Event<void(const std::string&)>>();
};

}  // namespace Kelvora::Identity::Client::AccountProviders
